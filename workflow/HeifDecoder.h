#pragma once
// HEIC/HEIF photographs (the default of many phones), decoded with libheif.
//
// Contract:
//   - LooksLikeHeif looks only at the first bytes (the "ftyp" box and its brands); nothing
//     else is decoded by DecodeHeif.
//   - The primary image is decoded with its transformations (rotation and mirroring boxes)
//     applied, so the photograph stands as the phone showed it; the size given is the size
//     after them.
//   - The size is checked before any pixel is decoded: a longer side above `maximumSide`
//     gives HeifStatus::TooLarge with the claimed size and no picture.
//   - The result is Format_RGB888 in sRGB: an embedded ICC profile or a Display P3 colour
//     description is converted with QColorSpace; alpha is dropped.
//   - The capture date comes from the Exif block the phone stores beside the image
//     (HeifExifDate); invalid when there is none.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>

namespace varnel {

// True when the data starts like a HEIF file that libheif can read (HEIC, HEIF, AVIF).
bool LooksLikeHeif(const QByteArray& head);

enum class HeifStatus { Ok, Undecodable, TooLarge };

struct HeifPicture {
    HeifStatus status = HeifStatus::Undecodable;
    QImage picture;     // RGB888, sRGB, when Ok
    QSize claimedSize;  // after the transformations, when known
};

// Decodes the primary image of a whole HEIF file. `maximumSide` <= 0 decodes any size
// libheif itself accepts.
HeifPicture DecodeHeif(const QByteArray& data, int maximumSide);

// The size of the primary image after its transformations; invalid when it cannot be read.
QSize HeifSize(const QByteArray& data);

// The capture date of the primary image's Exif block; invalid when there is none.
QDateTime HeifExifDate(const QByteArray& data);

} // namespace varnel
