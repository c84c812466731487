#pragma once
// The history's view of a finished replay: what varnel-home --replay RECORD --out-dir DIR
// wrote (the two crops, crops.json, results.json) and the run record it replayed, turned into
// one comparison to save (history/HistoryTypes.h).
//
// Every accepted naevus of results.json becomes a mole: its diameter is that of the circle of
// its area (area_mm2), its contrast brightness_skin - brightness, its centre is carried from
// crop pixels back into its photograph's own pixels (history/PhotographFrame.h) with the
// region, transformation and scale factors of crops.json and the turns of the record, and its
// thumbnail is cut from its crop. The photographs are those the record names (relative to the
// record's folder, through a link as the replay does), their dates as the first page finds them.
#include "history/HistoryTypes.h"
#include "history/PhotographFrame.h"

namespace varnel {

// Side of a mole's thumbnail in pixels.
inline constexpr int ThumbnailSide = 96;

// A square of the crop around `centre`, three diameters wide (at least 24 pixels), scaled to
// ThumbnailSide. Near the crop's edge the square moves inside the crop (the mole off centre);
// only a crop smaller than the square leaves grey parts.
QImage MoleThumbnail(const QImage& crop, QPointF centre, double diameterPx);

// The size of a photograph as the program decodes it (orientation tag applied); empty when it
// cannot be read.
QSize DecodedPhotographSize(const QString& file);

// Every accepted naevus of out.results becomes one of out.moles (crops[0] baseline, crops[1]
// follow-up, scale out.pixelsPerMm). False when the frame's transformation cannot be inverted.
bool AddMolesFromResults(HistoryComparisonInput& out, const CropFrame& frame, const QImage crops[2]);

// Fills `out` (region included) from the replay's output folder. False with a translated `error`.
bool HistoryInputFromReplay(const QString& recordPath, const QString& outDir, const QString& region,
                            HistoryComparisonInput& out, QString& error);

} // namespace varnel
