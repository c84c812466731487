#include "workflow/SkinToneCorrection.h"

#include "QLib/QJobPool.h"
#include "QLib/QROIRGB.h"

#include <algorithm>
#include <array>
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

// The same mean as MeanInSpot, read straight from a 24-bit picture: the pixels of the circle
// that are not on the outermost frame. The sums are of whole numbers, exact in doubles in any
// order, so only the circle's bounding box is visited.
bool MeanInSpot24(const QImage& crop, int cx, int cy, int r, double& R, double& G, double& B)
{
    using ll = long long;
    const int w = crop.width(), h = crop.height();
    // A radius of 0 or less clips no circle: the whole crop inside its frame counts.
    const bool circle = r > 0;
    const ll x0 = circle ? std::max<ll>(1, ll(cx) - r) : 1, x1 = circle ? std::min<ll>(ll(w) - 2, ll(cx) + r) : w - 2;
    const ll y0 = circle ? std::max<ll>(1, ll(cy) - r) : 1, y1 = circle ? std::min<ll>(ll(h) - 2, ll(cy) + r) : h - 2;
    const ll r2 = circle ? ll(r) * r : 0;
    double sr = 0, sg = 0, sb = 0;
    long long n = 0;
    for (ll y = y0; y <= y1; ++y) {
        const uchar* line = crop.constScanLine(int(y));
        const ll dy2 = (y - cy) * (y - cy);
        for (ll x = x0; x <= x1; ++x) {
            if (circle && (x - cx) * (x - cx) + dy2 > r2)
                continue;
            const uchar* p = line + 3 * x;
            sr += p[0];
            sg += p[1];
            sb += p[2];
            ++n;
        }
    }
    if (n == 0)
        return false;
    R = sr / double(n);
    G = sg / double(n);
    B = sb / double(n);
    return true;
}

// Adds (dR, dG, dB) to every pixel of a 24-bit picture, each channel clamped, through one
// table per channel.
void Shift24(QImage& picture, int dR, int dG, int dB)
{
    std::array<std::array<uchar, 256>, 3> lut;
    const int d[3] = {dR, dG, dB};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            lut[std::size_t(c)][std::size_t(v)] = uchar(std::clamp(v + d[c], 0, 255));
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        uchar* p = picture.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = lut[0][p[0]];
            p[1] = lut[1][p[1]];
            p[2] = lut[2][p[2]];
        }
    }
}

} // namespace

SkinToneResult CorrectSkinTone(QImage& baseline, QImage& followup, int cx, int cy, int r)
{
    SkinToneResult result;
    if (baseline.isNull() || followup.isNull() || baseline.size() != followup.size())
        return result;
    if (baseline.format() == QImage::Format_RGB888 && followup.format() == QImage::Format_RGB888) {
        // The crops of the wizard and the replay: measured and shifted in place, without the
        // two full-size colour ROIs (the whole crop loaded, masked and written back), and the two
        // crops shifted at once.
        double R0, G0, B0, R1, G1, B1;
        if (!MeanInSpot24(baseline, cx, cy, r, R0, G0, B0) || !MeanInSpot24(followup, cx, cy, r, R1, G1, B1))
            return result;
        result.dR = static_cast<int>(std::trunc((R1 - R0) / 2));
        result.dG = static_cast<int>(std::trunc((G1 - G0) / 2));
        result.dB = static_cast<int>(std::trunc((B1 - B0) / 2));
        baseline.detach();
        followup.detach();
        TQJobPool::RunPair([&] { Shift24(baseline, result.dR, result.dG, result.dB); },
                           [&] { Shift24(followup, -result.dR, -result.dG, -result.dB); });
        result.success = true;
        return result;
    }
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

QJsonObject SkinToneJson(const SkinToneResult& last, double shift)
{
    return QJsonObject{{"success", last.success}, {"dR", last.dR}, {"dG", last.dG}, {"dB", last.dB}, {"shift", shift}};
}

double RecordedSkinToneShift(const QJsonObject& crops)
{
    const QJsonObject tone = crops.value(QStringLiteral("skin_tone")).toObject();
    if (tone.value(QStringLiteral("shift")).isDouble())
        return tone.value(QStringLiteral("shift")).toDouble();
    if (!tone.value(QStringLiteral("success")).toBool())
        return 0.0;
    return (tone.value(QStringLiteral("dR")).toDouble() + tone.value(QStringLiteral("dG")).toDouble()
            + tone.value(QStringLiteral("dB")).toDouble())
           / 3.0;
}

} // namespace varnel
