#pragma once
// Reducing a photograph that is larger than the analysis takes (a longer side above
// MaximumImageSide, as 48- and 50-megapixel phone photographs are) to the largest size it
// takes, so the user need not reduce it elsewhere first.
//
// Contract:
//   - ReducedSize(w x h): the longer side becomes MaximumImageSide, the shorter one keeps the
//     aspect, rounded to the nearest pixel (halves up), at least 1. Sizes that fit are returned
//     unchanged.
//   - Only photographs up to MaximumReducibleSide on their longer side and MaximumReduciblePixels
//     in all are reduced (CanReduce); larger claims are refused before any pixel is decoded.
//   - The photograph is decoded upright (its orientation applied), converted to 8-bit sRGB,
//     resampled by pixel-area averaging (OpenCV INTER_AREA) and written as a JPEG of quality 95
//     into a new file of the program's private temporary folder (UniqueTempFileName: mode 0600,
//     exclusive creation, no links followed). The original is only read.
//   - The copy carries the photograph's date (PhotographDate of the original: its Exif capture
//     date, else its file time) as Exif DateTimeOriginal and DateTime, orientation 1 (its pixels
//     already stand upright), and the original's last-write time.
#include "workflow/ImageLoading.h"

#include <QSize>
#include <QString>

namespace varnel {

inline constexpr int MaximumReducibleSide = 20000;
inline constexpr qint64 MaximumReduciblePixels = 210'000'000; // 200-megapixel phones and a margin
inline constexpr int ReducedJpegQuality = 95;

QSize ReducedSize(QSize original);
bool CanReduce(QSize claimed);

struct ReducedPhotograph {
    QString path;  // the reduced copy; empty on failure
    QSize size;    // its size
    QString error; // on failure: the reason, in words for the user (translated)
};

// Reduces the photograph file `source` (see above).
ReducedPhotograph ReducePhotograph(const QString& source);

// The APP1 "Exif" segment the reduced copy carries: orientation 1 and `date` (local time) as
// DateTime and DateTimeOriginal. Inserted after a JPEG's SOI and JFIF segment.
QByteArray ExifSegmentWithDate(const QDateTime& date);
QByteArray InsertExifSegment(const QByteArray& jpeg, const QByteArray& segment);

} // namespace varnel
