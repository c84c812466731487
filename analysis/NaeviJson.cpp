/*
 * Serialises moles to JSON, one object per mole tagged with its image name. NaevusToJson writes
 * position, size, brightness, scores, flags and the partner's ID. NaeviToJson appends the Naevi
 * list, then the deselected list when asked.
 */
#include "analysis/NaeviJson.h"

#include "analysis/NaevusImage.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

QJsonObject NaevusToJson(const TNaevus& n, const QString& image)
{
    QJsonObject o;
    o["image"] = image;
    o["id"] = n.ID;
    o["x"] = n.CMInPixel->x;
    o["y"] = n.CMInPixel->y;
    o["area_px"] = n.AreaInPixel;
    o["area_mm2"] = n.AreaInMM();
    o["perimeter_px"] = n.PerimeterInPixel;
    o["form"] = n.Form;
    o["brightness"] = n.Brightness;
    o["brightness_p10"] = n.BrightnessP10;
    o["brightness_skin"] = n.BrightnessSkin;
    o["score_find"] = n.ScoreNaevusFind;
    o["score"] = n.Score;
    o["accepted"] = n.Accepted;
    o["state"] = n.NaevusState;
    // The partner is written by its ID, or null when there is none.
    o["partner"] = n.Partner ? QJsonValue(n.Partner->ID) : QJsonValue(QJsonValue::Null);
    // Never computed: the initial value.
    o["score_suspicious"] = n.ScoreSuspicious <= -1e99 ? QJsonValue(QJsonValue::Null) : QJsonValue(n.ScoreSuspicious);
    o["translation_mm"] = QJsonArray{n.Translation->x, n.Translation->y};
    o["threshold"] = n.Threshold;
    // Negative areas are clamped to 0 before the equal-area diameter: 2 * sqrt(area / pi).
    o["diameter_mm"] = 2.0 * std::sqrt(std::max(n.AreaInMM(), 0.0) / 3.14159265358979323846);
    o["cut_by_edge"] = n.CutByEdge;
    return o;
}

QJsonArray NaeviToJson(const TNaevusImage& image, const QString& imageName, bool withDeselected)
{
    QJsonArray a;
    // A nullptr placeholder stands in when deselected moles are not wanted and is skipped below,
    // so deselected moles always follow the Naevi list.
    for (const TNaevi* list : {image.Naevi.get(), withDeselected ? image.NaeviDeselected.get() : nullptr}) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i)
            a.append(NaevusToJson(*list->Get(i), imageName));
    }
    return a;
}
