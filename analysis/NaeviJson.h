#pragma once
// The moles of an analysed image as the `naevi` entries of results.json (docs/FORMATS.md:
// keys never renamed or dropped).
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class TNaevus;
class TNaevusImage;

// One entry; `image` is "baseline" or "followup".
QJsonObject NaevusToJson(const TNaevus& naevus, const QString& image);
// Every accepted mole of the image, then (withDeselected) every deselected one.
QJsonArray NaeviToJson(const TNaevusImage& image, const QString& imageName, bool withDeselected);
