#pragma once
// The zoom scale shared by every picture view with a zoom bar (photographs page, lesion page,
// results view). No widget code here: the maths and the look of a zoom bar as plain values.
//
// Contract:
//   A bar position p is an integer; the zoom factor is z = 10^(p/1000).
//   BarPositionToZoom(p) = 10^(p/1000)                                  (exact pow, no rounding)
//   ZoomToBarPosition(z) = 1000*log10(z) rounded to nearest, halves to the even neighbour;
//                          1000 when z is not a finite value with 0 < z < 100000
//                          (z = 0 has no position; it gets 1000 like every other bad factor).
//   MinimumZoom(picture)  = 240 / shorter side     (the shorter side shows at 240 screen pixels)
//   MaximumZoom(picture)  = 32768 / longer side
//   FitZoom(picture,area) = min(area.h / picture.h, area.w / picture.w)
//   All three give 1 for a picture without pixels (a side <= 0).
#include <QColor>
#include <QSize>

namespace varnel {

double BarPositionToZoom(int position);
int ZoomToBarPosition(double zoom);
double MinimumZoom(QSize picture);
double MaximumZoom(QSize picture);
double FitZoom(QSize picture, QSize area);

// Limits and position of a zoom bar for a picture shown in an area of the given client size.
struct ZoomBarRange {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
};
ZoomBarRange ZoomBarRangeFor(QSize picture, QSize area);

// The look of a large-arrow scroll bar, per element and state.
struct FatScrollBarStyle {
    bool horizontal = true;
    int arrowWidth = 24;
    int scrollerWidth = 12;
    QColor trackBorder;
    QColor arrowBorderIdle, arrowBorderHot, arrowBorderPressed;
    QColor scrollerBorderIdle, scrollerBorderHot, scrollerBorderPressed;
    QColor scrollerFillIdle, scrollerFillHot, scrollerFillPressed;
    // Background patterns of track and arrow buttons (the artwork of the bar).
    QColor trackFill, arrowFill, arrowGlyph;
};

// The look of every zoom bar: horizontal, arrows 24 wide, scroller 12 wide, white track border,
// arrow borders white / #C8C8C8 hot / #A0A0A0 pressed, scroller border #639DDB idle and
// #969696 hot or pressed, scroller fill #BBD4EF idle and #639DDB hot or pressed.
FatScrollBarStyle ZoomBarStyle();

} // namespace varnel
