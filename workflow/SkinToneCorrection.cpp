#include "workflow/SkinToneCorrection.h"

#include "QLib/QROIRGB.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

bool MeanInSpot(const QImage& crop, int cx, int cy, int r, TQROIRGB& roi, double& R, double& G, double& B)
{
    roi.LoadFromBitmap(&crop, 1);
    roi.FillL(1);
    roi.ClipCircle(cx, cy, r, 1, 1, 1, 1);
    return roi.MeanRGB(R, G, B, false);
}

void Shift(TQROIRGB& roi, int dR, int dG, int dB)
{
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    for (int x = 0; x < roi.maxX; ++x) {
        std::uint32_t* col = roi.RGB32[x];
        for (int y = 0; y < roi.maxY; ++y) {
            const std::uint32_t c = col[y];
            col[y] = TQROIRGB::Pack(clamp(TQROIRGB::Red(c) + dR), clamp(TQROIRGB::Green(c) + dG),
                                    clamp(TQROIRGB::Blue(c) + dB));
        }
    }
    roi.FillL(1);
}

} // namespace

SkinToneResult CorrectSkinTone(QImage& baseline, QImage& followup, int cx, int cy, int r)
{
    SkinToneResult result;
    if (baseline.isNull() || followup.isNull() || baseline.size() != followup.size())
        return result;
    TQROIRGB roiL, roiR;
    double R0, G0, B0, R1, G1, B1;
    if (!MeanInSpot(baseline, cx, cy, r, roiL, R0, G0, B0) || !MeanInSpot(followup, cx, cy, r, roiR, R1, G1, B1))
        return result;
    result.dR = static_cast<int>(std::trunc((R1 - R0) / 2));
    result.dG = static_cast<int>(std::trunc((G1 - G0) / 2));
    result.dB = static_cast<int>(std::trunc((B1 - B0) / 2));
    Shift(roiL, result.dR, result.dG, result.dB);
    Shift(roiR, -result.dR, -result.dG, -result.dB);
    baseline = roiL.ToBitmap().convertToFormat(QImage::Format_RGB888);
    followup = roiR.ToBitmap().convertToFormat(QImage::Format_RGB888);
    result.success = true;
    return result;
}

SkinToneCircle SkinToneSpot(QSize cropSize)
{
    const int hw = cropSize.width() / 2;
    const int hh = cropSize.height() / 2;
    return {QPoint(hw, hh), static_cast<int>(0.2 * std::min(hw, hh))};
}

} // namespace varnel
