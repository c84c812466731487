#pragma once
// The marker side of the person's own print of the scale card, as they measured it with a ruler
// once and confirmed: kept in "ScaleCard.ini" (section ScaleCard, key MarkerSideMm) beside the
// window-state file, read by the first page and by `--measure-scale`.
#include <QString>

namespace varnel {

// The file; empty when there is no configuration folder.
QString ScaleCardSettingsPath();
// The side the person confirmed, in millimetres; 0 when none was confirmed (or the file holds
// no usable side: outside 5 .. 200 mm).
double ConfirmedMarkerSideMm();
// Keeps the side; false when it is outside 5 .. 200 mm or cannot be written.
bool SaveConfirmedMarkerSideMm(double sideMm);
// The side to find cards with: the confirmed one, else the card's own 30 mm.
double MarkerSideForFinding();

} // namespace varnel
