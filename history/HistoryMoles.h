#pragma once
// The moles of an analysed comparison as the history keeps them (history/HistoryTypes.h), made
// from its results.json: every accepted naevus becomes a mole; its diameter is that of the
// circle of its area (area_mm2), its contrast brightness_skin - brightness, its centre is
// carried from crop pixels back into its photograph's own pixels (history/PhotographFrame.h),
// and its thumbnail is cut from its crop.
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

} // namespace varnel
