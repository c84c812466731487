#pragma once
// Where the row numbers go on an overview picture of the report, so that none covers another
// and none is cut off at the picture's edge.
//
// Each label has an anchor (its mole's centre), a preferred top-left corner (1.25 mm right of
// and below the centre) and its box size at full height. Labels are placed in the order given
// (row 1 first, so the most conspicuous rows keep their preferred places):
//  1. the preferred corner, when the box lies inside the picture and keeps `gap` pixels from
//     every box placed before;
//  2. otherwise the first free place of rings around the anchor, each ring `step` = half a box
//     height further out: right below, left below, right above, left above, right, left, above,
//     below the anchor, each moved into the picture; places that cover another label's anchor
//     are tried only after every place that does not;
//  3. when some label finds no place within four box heights, every label is laid out again at
//     0.8 times the height, down to `minHeight` pixels; at that height a label that still finds
//     no place takes the free place of the whole picture nearest its anchor (a scan in steps of
//     a quarter box height);
//  4. a label whose box does not fit at all is left out (empty box).
// Every box returned lies inside the picture, and any two boxes keep `gap` pixels apart.
// Positions are whole pixels: boxes are QRects, corners truncated as the preferred corner is.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace varnel {

struct TLabelRequest {
    QPoint Anchor;     // the mole's centre
    QPoint Preferred;  // the preferred top-left corner of the box
    QSize Size;        // the box at full height
};

struct TLabelLayout {
    double Scale = 1.0;        // the box sizes used: Size times Scale (rounded up)
    std::vector<QRect> Boxes;  // one per request; empty where the label was left out
};

TLabelLayout LayOutLabels(QSize picture, const std::vector<TLabelRequest>& labels, int gap = 2, int minHeight = 8);

// Size times scale, each side rounded up and at least one pixel (for a non-empty size).
QSize ScaledLabelSize(QSize size, double scale);

} // namespace varnel
