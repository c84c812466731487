/*
 * Converts between integer zoom bar positions and logarithmic zoom factors. It derives each
 * picture's zoom limits and fit zoom, and gives the fixed zoom bar style. ZoomBarRangeFor turns
 * the three factors into bar positions.
 */
#include "platform/core/ZoomScale.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace varnel {

double BarPositionToZoom(int position)
{
    // Position 0 gives 1.0, 1000 gives 10, -1000 gives 0.1, and 301 gives about 2.0.
    return std::pow(10.0, position / 1000.0);
}

int ZoomToBarPosition(double zoom)
{
    // The upper bound keeps every position at or below 5000; a bad factor maps to 1000, the
    // position of factor 10.
    if (!std::isfinite(zoom) || zoom <= 0.0 || zoom >= 100000.0)
        return 1000;
    // std::nearbyint rounds with the current mode; force ties-to-even whatever a caller set.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(1000.0 * std::log10(zoom));
    // Puts back the caller's rounding mode so nothing outside this function notices the switch.
    std::fesetround(saved);
    return static_cast<int>(r);
}

double MinimumZoom(QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1.0;
    // A 480 x 320 picture gets 240 / 320 = 0.75, which is position round(-124.94) = -125.
    return 240.0 / std::min(picture.width(), picture.height());
}

double MaximumZoom(QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1.0;
    // A 480 x 320 picture gets 32768 / 480 ≈ 68.27, which is position 1834.
    return 32768.0 / std::max(picture.width(), picture.height());
}

double FitZoom(QSize picture, QSize area)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1.0;
    // A 480 x 320 picture in a 960 x 480 area gets min(1.5, 2.0) = 1.5, position 176. An area with
    // a zero side gives 0, which becomes position 1000.
    return std::min(double(area.height()) / picture.height(), double(area.width()) / picture.width());
}

ZoomBarRange ZoomBarRangeFor(QSize picture, QSize area)
{
    // The fit position is returned as computed; nothing here clamps it between minimum and
    // maximum.
    return {ZoomToBarPosition(MinimumZoom(picture)), ZoomToBarPosition(MaximumZoom(picture)),
            ZoomToBarPosition(FitZoom(picture, area))};
}

FatScrollBarStyle ZoomBarStyle()
{
    FatScrollBarStyle s;
    s.horizontal = true;
    s.arrowWidth = 24;
    s.scrollerWidth = 12;
    s.trackBorder = QColor(0xFF, 0xFF, 0xFF);
    s.arrowBorderIdle = QColor(0xFF, 0xFF, 0xFF);
    s.arrowBorderHot = QColor(0xC8, 0xC8, 0xC8);
    s.arrowBorderPressed = QColor(0xA0, 0xA0, 0xA0);
    s.scrollerBorderIdle = QColor(0x63, 0x9D, 0xDB);
    s.scrollerBorderHot = QColor(0x96, 0x96, 0x96);
    s.scrollerBorderPressed = QColor(0x96, 0x96, 0x96);
    s.scrollerFillIdle = QColor(0xBB, 0xD4, 0xEF);
    s.scrollerFillHot = QColor(0x63, 0x9D, 0xDB);
    s.scrollerFillPressed = QColor(0x63, 0x9D, 0xDB);
    s.trackFill = QColor(0xEE, 0xF3, 0xF9);
    s.arrowFill = QColor(0xF4, 0xF7, 0xFB);
    s.arrowGlyph = QColor(0x63, 0x9D, 0xDB);
    return s;
}

} // namespace varnel
