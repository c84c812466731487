// One mole, one measurement: the outline of a mole with a soft edge does not depend on the
// threshold its window started from, on the picture's brightness, nor on whether the mole lies
// near the picture's edge.
#include "analysis/AnalysisSupport.h"

#include "../tools/photogen/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace analysis_test;

namespace {

double SmoothStep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct SoftMole {
    double cx, cy, radius;   // the outline: where the pigment is half its inside level
    double fade = 4.0;       // half width of the fading edge, pixels
    double contrast = 40.0;  // grey levels below the skin inside
};

// Skin of grey 180 (a little warm) with noise of about 2 levels, the moles darkening it, every
// grey level times `exposure`.
QImage SkinWith(int w, int h, const std::vector<SoftMole>& moles, double exposure = 1.0)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 180.0 + 4.0 * (photogen::Hash01(x, y, 7) - 0.5) + 3.0 * (photogen::Hash01(x, y, 8) - 0.5);
            for (const SoftMole& m : moles)
                v -= m.contrast * (1 - SmoothStep(m.radius - m.fade, m.radius + m.fade, std::hypot(x - m.cx, y - m.cy)));
            v *= exposure;
            auto c = [](double u) { return std::clamp(int(std::lround(u)), 0, 255); };
            img.setPixel(x, y, qRgb(c(v + 12), c(v), c(v - 10)));
        }
    return img;
}

std::unique_ptr<TNaevi> SegmentAt(const QImage& picture, double ppmm, const QRect& window, int threshold,
                                  std::unique_ptr<TNaevusImage>& owner)
{
    owner = Loaded(picture, ppmm);
    owner->FreeMask = std::make_unique<TQROIU>(static_cast<const TQROIU&>(*owner->Image));
    TNaeviROI roi(owner.get());
    roi.SetWindow(owner->Image.get(), owner->Image.get(), owner->FreeMask.get(), window.x(), window.y(), window.width(),
                  window.height());
    return roi.Segment(ppmm, threshold);
}

TEST(Outline, TheSameWhereverTheThresholdFalls)
{
    // 3 mm at 10 px/mm, its edge fading over 0.8 mm. Thresholds from just under the skin (where
    // the skin's noise joins the dark blob) down to deep inside the mole.
    const SoftMole mole{100, 100, 15, 4, 40};
    const QImage picture = SkinWith(200, 200, {mole});
    const double truth = M_PI * mole.radius * mole.radius;
    std::vector<double> areas;
    for (int threshold : {176, 172, 165, 160, 155, 150}) {
        std::unique_ptr<TNaevusImage> owner;
        const auto found = SegmentAt(picture, 10.0, QRect(40, 40, 120, 120), threshold, owner);
        ASSERT_EQ(found->Count(), 1) << threshold;
        areas.push_back(found->Get(0)->AreaInPixel);
        EXPECT_NEAR(found->Get(0)->AreaInPixel, truth, 0.03 * truth) << threshold;
    }
    const auto [lo, hi] = std::minmax_element(areas.begin(), areas.end());
    EXPECT_LT(*hi / *lo - 1, 0.01);
}

TEST(Outline, BrightnessMovesNeitherSizeNorContrast)
{
    std::vector<double> areas, contrasts;
    for (double exposure : {0.9, 1.0, 1.1}) {
        const QImage picture = SkinWith(300, 220, {{150, 110, 20, 5, 35}}, exposure);
        auto image = Loaded(picture, 10.0);
        ASSERT_TRUE(image->DetectNaevi());
        ASSERT_EQ(image->Count(), 1) << exposure;
        const TNaevus& n = *image->Get(0);
        areas.push_back(n.AreaInPixel);
        contrasts.push_back((n.BrightnessSkin - n.Brightness) / exposure);
    }
    for (int i : {0, 2}) {
        EXPECT_NEAR(areas[i] / areas[1], 1.0, 0.02) << i;
        EXPECT_NEAR(contrasts[i] / contrasts[1], 1.0, 0.02) << i;
    }
}

TEST(DetectNaevi, MolesAtThePictureEdgeAreFoundAndACutOneIsMarked)
{
    // 5 mm moles at 10 px/mm: one with its centre 2.8 mm inside the left edge (its rim 0.3 mm
    // from it), one whose centre lies 1.5 mm inside the bottom edge, so the edge cuts it.
    const SoftMole whole{28, 80, 25, 2, 60};
    const SoftMole cut{200, 205, 25, 2, 60};
    const QImage picture = SkinWith(320, 220, {whole, cut});
    auto image = Loaded(picture, 10.0);
    ASSERT_TRUE(image->DetectNaevi());
    const TNaevus* foundWhole = nullptr;
    const TNaevus* foundCut = nullptr;
    for (int i = 0; i < image->Count(); ++i) {
        const TNaevus* n = image->Get(i);
        if (std::hypot(n->CMInPixel->x - whole.cx, n->CMInPixel->y - whole.cy) < 5)
            foundWhole = n;
        else if (std::abs(n->CMInPixel->x - cut.cx) < 5 && n->CMInPixel->y > 180)
            foundCut = n;
    }
    ASSERT_TRUE(foundWhole);
    EXPECT_FALSE(foundWhole->CutByEdge);
    EXPECT_NEAR(foundWhole->AreaInPixel, M_PI * 25 * 25, 0.03 * M_PI * 25 * 25);
    ASSERT_TRUE(foundCut);
    EXPECT_TRUE(foundCut->CutByEdge);
    EXPECT_LT(foundCut->AreaInPixel, M_PI * 25 * 25 * 0.9);
}

} // namespace
