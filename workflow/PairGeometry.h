#pragma once
// Where the two photographs lie in the pictures of the lesion page and the region page.
//
// The lesion page joins the photographs into one combined picture: the reference photograph is
// the follow-up, unless it has fewer pixels (w2*h2 < w1*h1), then it is the baseline. The
// reference keeps its size cx x cy; the other photograph (w x h) is resampled by
// f = min(cx/w, cy/h) to the integer parts of w*f x h*f and laid on a black cx x cy picture at
// its top-left corner. Equal sizes are never resampled. In the combined picture, (2*cx + 8) x cy,
// the baseline half starts at x = 0 and the follow-up half at offset = cx + 8.
// The region page works on the two cx x cy pictures; a photograph pixel (x, y) is picture pixel
// (x*f, y*f) with that side's factor (1.0 for the reference).
// Conversions to integer points round to the nearest integer, halves to even; a result beyond
// the range of int (nonsense input only) saturates rather than overflowing.
#include <QPoint>
#include <QPointF>
#include <QSize>

namespace varnel {

struct PairLayout {
    QSize baseline;              // photograph sizes as shown on the first page
    QSize followup;
    bool baselineIsReference = false;
    int cx = 0, cy = 0;          // size of the reference, and of both pictures
    int gap = 8;                 // blank columns between the halves
    int offset = 0;              // x where the follow-up half begins
    double scaleL = 1.0;         // factor the baseline is resampled by
    double scaleR = 1.0;         // factor the follow-up is resampled by
    QSize scaledL, scaledR;      // drawn size of each photograph in its half

    int combinedWidth() const { return 2 * cx + gap; }
    int combinedHeight() const { return cy; }
};

// The layout for a baseline and a follow-up photograph of the given sizes.
PairLayout ComputePairLayout(QSize baseline, QSize followup);

// A baseline photograph point in the combined picture (integer, as the markers hold it).
QPoint BaselineToCombined(const PairLayout& layout, QPointF photo);
// A follow-up photograph point in the combined picture; x includes the offset.
QPoint FollowupToCombined(const PairLayout& layout, QPointF photo);
// A photograph point in that side's picture of the region page (not rounded).
QPointF BaselineToPicture(const PairLayout& layout, QPointF photo);
QPointF FollowupToPicture(const PairLayout& layout, QPointF photo);

} // namespace varnel
