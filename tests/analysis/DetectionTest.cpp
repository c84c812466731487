// Finding moles in small drawn pictures: candidate search, windows, segmentation rules,
// acceptance, failure handling and the partner search.
#include "analysis/AnalysisSupport.h"
#include "analysis/NaeviJson.h"

#include "QLib/QStatus.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace analysis_test;

namespace {

const QRgb Skin = qRgb(200, 160, 140);
const QRgb Brown = qRgb(95, 60, 45);

TEST(CandidateWindow, WorkedExample)
{
    // k 2.5, candidate at (100, 50) of 10 x 8 working pixels.
    const TNaeviWindow w = TNaevusImage::CandidateWindow(100, 50, 10, 8, 2.5, 1000, 1000);
    EXPECT_EQ(w, (TNaeviWindow{222, 102, 83, 68})); // R(222.5) = 222, R(102.5) = 102, right 305, bottom 170
    EXPECT_EQ(TNaevusImage::CentralWindow(w), (TNaeviWindow{235, 113, 55, 45}));
}

TEST(CandidateWindow, ClippedToTheImage)
{
    const TNaeviWindow w = TNaevusImage::CandidateWindow(3, 2, 10, 8, 2.5, 60, 40);
    EXPECT_EQ(w, (TNaeviWindow{0, 0, 60, 40}));
}

TEST(FindCandidates, WorkingResolutionIsAtMostFourPixelsPerMm)
{
    const QImage picture = Flat(400, 300, Skin);
    for (const auto& [ppmm, back] : {std::pair{3.0, 1.0}, {4.0, 1.0}, {8.0, 2.0}, {10.0, 2.5}}) {
        auto image = Loaded(picture, ppmm);
        double k = 0.0;
        image->FindCandidates(k);
        EXPECT_DOUBLE_EQ(k, back) << ppmm;
    }
}

TEST(DetectNaevi, UniformSkinHasNoMoles)
{
    RecordedMessages messages;
    auto image = Loaded(Flat(300, 200, Skin), 10.0);
    EXPECT_TRUE(image->DetectNaevi());
    EXPECT_EQ(image->Count(), 0);
    EXPECT_EQ(image->NaeviDeselected->Count(), 0);
    EXPECT_EQ(image->LastTimings.Candidates, 0);
    EXPECT_TRUE(messages.texts.empty());
}

TEST(DetectNaevi, FindsAndMeasuresADisc)
{
    QImage picture = Flat(300, 220, Skin);
    Disc(picture, 140, 100, 15, Brown);
    auto image = Loaded(picture, 10.0);
    ASSERT_TRUE(image->DetectNaevi());
    ASSERT_EQ(image->Count(), 1);
    const TNaevus& n = *image->Get(0);
    EXPECT_NEAR(n.CMInPixel->x, 140, 0.01);
    EXPECT_NEAR(n.CMInPixel->y, 100, 0.01);
    EXPECT_NEAR(n.AreaInPixel, M_PI * 15 * 15, 0.03 * M_PI * 15 * 15);
    EXPECT_LT(n.Form, 1.2); // a digital disc is a little rough
    EXPECT_EQ(n.Brightness, (95 + 60 + 45) / 3);
    EXPECT_EQ(n.BrightnessSkin, (200 + 160 + 140) / 3);
    EXPECT_EQ(n.RM, 95);
    EXPECT_EQ(n.SkinGM, 160);
    EXPECT_EQ(n.RSD, 0.0);
    EXPECT_TRUE(n.Accepted);
    EXPECT_GT(n.ScoreNaevusFind, 1.5);
    // Its pixels are no longer free.
    EXPECT_EQ(image->FreeMask->l[140][100], 0);
    EXPECT_EQ(image->FreeMask->l[10][10], 1);
}

TEST(DetectNaevi, ABlobAtTheBorderIsNoCandidateButIsFoundAsCutByTheEdge)
{
    QImage picture = Flat(300, 220, Skin);
    Disc(picture, 0, 110, 15, Brown);
    auto image = Loaded(picture, 10.0);
    double k;
    EXPECT_EQ(image->FindCandidates(k)->Count(), 0);
    // The search along the picture's edge finds the half that lies inside, and says so.
    EXPECT_TRUE(image->DetectNaevi());
    ASSERT_EQ(image->Count(), 1);
    EXPECT_TRUE(image->Get(0)->CutByEdge);
    EXPECT_NEAR(image->Get(0)->CMInPixel->y, 110, 0.5);
}

struct SkinCase {
    int greenOverRed;
    bool found;
};
class GreenSkin : public ::testing::TestWithParam<SkinCase> {};

TEST_P(GreenSkin, IsNoSkin)
{
    QImage picture = Flat(300, 220, qRgb(150, 150 + GetParam().greenOverRed, 140));
    Disc(picture, 140, 100, 15, Brown);
    auto image = Loaded(picture, 10.0);
    ASSERT_TRUE(image->DetectNaevi());
    EXPECT_EQ(image->Count() + image->NaeviDeselected->Count() > 0, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(DetectNaevi, GreenSkin, ::testing::Values(SkinCase{10, true}, SkinCase{11, false}));

// A window of a loaded picture, as the detection cuts it.
struct Window {
    std::unique_ptr<TNaevusImage> image;
    std::unique_ptr<TNaeviROI> roi;
};

Window Cut(const QImage& picture, double ppmm, const QRect& r)
{
    Window w{Loaded(picture, ppmm), nullptr};
    w.image->FreeMask = std::make_unique<TQROIU>(static_cast<const TQROIU&>(*w.image->Image));
    w.roi = std::make_unique<TNaeviROI>(w.image.get());
    w.roi->SetWindow(w.image->Image.get(), w.image->Image.get(), w.image->FreeMask.get(), r.x(), r.y(), r.width(),
                     r.height());
    return w;
}

TEST(Segment, MinimumAreaIsThreeTenthsOfASquareMillimetre)
{
    // At 10 px/mm the smallest mole has trunc(0.3 * 100) = 30 pixels.
    for (int missing : {0, 1}) {
        QImage picture = Flat(60, 60, Skin);
        Fill(picture, {27, 27, 5, 6}, Brown);
        if (missing)
            picture.setPixel(27, 27, Skin);
        Window w = Cut(picture, 10.0, {10, 10, 40, 40});
        std::unique_ptr<TNaevi> found = w.roi->SegmentForArea(10.0, 30);
        ASSERT_EQ(found->Count(), missing ? 0 : 1) << missing;
        if (!missing) {
            EXPECT_EQ(found->Get(0)->AreaInPixel, 30.0);
            EXPECT_EQ(found->Get(0)->Threshold, ((200 + 160 + 140) / 3 + 1 + (95 + 60 + 45) / 3 + 1) / 2);
        }
    }
}

struct MarginCase {
    int left, right; // free pixels between the window edge and the region
    bool kept;
};
class Margin : public ::testing::TestWithParam<MarginCase> {};

TEST_P(Margin, RegionsCloserThanTwoPixelsToTheWindowEdgeAreDropped)
{
    QImage picture = Flat(80, 60, Skin);
    Fill(picture, {30, 20, 10, 10}, Brown);
    const int left = 30 - GetParam().left, right = 40 + GetParam().right;
    Window w = Cut(picture, 10.0, QRect(left, 10, right - left, 30));
    EXPECT_EQ(w.roi->Segment(10.0, 100)->Count(), GetParam().kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Segment, Margin,
                         ::testing::Values(MarginCase{2, 2, true}, MarginCase{1, 5, false}, MarginCase{5, 1, false},
                                           MarginCase{5, 5, true}));

TEST(DetectNaevi, OddsOfExactlyOneAndAHalfEndAccepted)
{
    TNaevusImage image("NIR");
    image.Reset();
    image.NaeviDeselected->Add(Mole(&image, {10, 10, 5, 5}, 1.5, 1.0));
    image.NaeviDeselected->Add(Mole(&image, {30, 10, 5, 5}, 1.4999, 1.0));
    image.Naevi->Add(Mole(&image, {50, 10, 5, 5}, 4.0, 1.0));
    image.FinishDetection();
    ASSERT_EQ(image.Count(), 2);
    EXPECT_EQ(image.Get(0)->ScoreNaevusFind, 4.0);
    EXPECT_EQ(image.Get(1)->ScoreNaevusFind, 1.5);
    EXPECT_TRUE(image.Get(1)->Accepted);
    ASSERT_EQ(image.NaeviDeselected->Count(), 1);
    EXPECT_FALSE(image.NaeviDeselected->Get(0)->Accepted);
}

TEST(DetectNaevi, FailureIsReportedAndKeepsWhatWasFound)
{
    RecordedMessages messages;
    auto image = Loaded(Flat(100, 80, Skin), 10.0);
    image->Naevi->Add(Mole(image.get(), {10, 10, 5, 5}));
    image->SetPixelsPerMM(-1.0); // no scale: the search cannot run
    const varnel::CoreResult r = image->DetectNaevi();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Fatal error #1680: Please close program and try again.");
    EXPECT_TRUE(messages.texts.empty()) << "the detection shows nothing itself";
    EXPECT_EQ(image->Count(), 1);
}

class RecordingBar : public TQProgressBar {
public:
    void SetRange(int min, int max) override { range = {min, max}; }
    void SetPosition(int p) override { positions.push_back(p); }
    std::pair<int, int> range{-1, -1};
    std::vector<int> positions;
};

TEST(DetectNaevi, DetailBarStepsOncePerCandidate)
{
    QImage picture = Flat(300, 220, Skin);
    Disc(picture, 80, 100, 12, Brown);
    Disc(picture, 200, 120, 9, Brown);
    RecordingBar bar;
    TNaevusImage image("NIL");
    image.LoadImage(&picture, nullptr, nullptr, nullptr, &bar);
    image.Reset();
    image.SetPixelsPerMM(10.0);
    bar.positions.clear();
    ASSERT_TRUE(image.DetectNaevi());
    const int n = image.LastTimings.Candidates;
    ASSERT_GT(n, 0);
    EXPECT_EQ(bar.range, std::make_pair(0, n));
    ASSERT_EQ(static_cast<int>(bar.positions.size()), 1 + n); // BeginProgress, then one per candidate
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(bar.positions[static_cast<std::size_t>(i + 1)], i);
    // The detection's progress belongs to its image: nothing is left in the program-wide status.
    for (TQProgressBar* registered : QStatus.Bars)
        EXPECT_EQ(registered, nullptr);
    EXPECT_EQ(image.Count(), 2);
}

TEST(DetectNaevi, PreviewsShowTheFoundMoles)
{
    QImage picture = Flat(300, 220, Skin);
    Disc(picture, 140, 100, 15, Brown);
    TQOffscreenImageControl preview, naevusPreview;
    TNaevusImage image("NIR");
    ASSERT_TRUE(image.LoadImage(&picture, nullptr, &preview, &naevusPreview, nullptr));
    EXPECT_EQ(preview.Picture()->size(), picture.size());
    EXPECT_EQ(image.PictureBackup2, *preview.Picture());
    image.Reset();
    image.SetPixelsPerMM(10.0);
    ASSERT_TRUE(image.DetectNaevi());
    ASSERT_EQ(image.Count(), 1);
    // A white circle of 5 mm about the mole, and the mole's window with a green contour.
    EXPECT_EQ(preview.Picture()->pixel(140 + 50, 100), qRgb(255, 255, 255));
    const QImage& window = *naevusPreview.Picture();
    bool green = false;
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            green |= window.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_TRUE(green);
    image.Reset();
    EXPECT_EQ(*preview.Picture(), image.PictureBackup2);
}

TEST(SearchPartner, TakesTheMoleWhereTheDisplacementPoints)
{
    QImage followup = Flat(240, 200, Skin);
    Disc(followup, 100, 80, 8, Brown);
    auto right = Loaded(followup, 10.0);
    ASSERT_TRUE(right->DetectNaevi());
    ASSERT_EQ(right->Count(), 1);
    TNaevus* n = right->Get(0);

    // In the baseline the mole lies 10 px right and 6 px down; a smaller one sits close to where
    // the follow-up mole is, inside the same window.
    QImage baseline = Flat(240, 200, Skin);
    Disc(baseline, 110, 86, 8, Brown);
    Disc(baseline, 94, 75, 5, Brown);
    auto left = Loaded(baseline, 10.0, "NIL");
    left->SearchPartner(10, 6, n);
    ASSERT_EQ(left->Count(), 1);
    TNaevus* p = left->Get(0);
    EXPECT_NEAR(p->CMInPixel->x, 110, 0.01);
    EXPECT_NEAR(p->CMInPixel->y, 86, 0.01);
    EXPECT_EQ(p->Partner, n);
    EXPECT_EQ(n->Partner, p);
    EXPECT_TRUE(p->Accepted);
}

TEST(SearchPartner, OutsideThePictureChangesNothing)
{
    QImage followup = Flat(240, 200, Skin);
    Disc(followup, 100, 80, 8, Brown);
    auto right = Loaded(followup, 10.0);
    ASSERT_TRUE(right->DetectNaevi());
    auto left = Loaded(followup, 10.0, "NIL");
    left->SearchPartner(1000, 0, right->Get(0));
    EXPECT_EQ(left->Count(), 0);
    EXPECT_EQ(right->Get(0)->Partner, nullptr);
}

TEST(MakeThumbnail, CutsAroundTheMoleWithItsContour)
{
    QImage picture = Flat(300, 220, Skin);
    Disc(picture, 140, 100, 15, Brown);
    auto image = Loaded(picture, 10.0);
    ASSERT_TRUE(image->DetectNaevi());
    ASSERT_EQ(image->Count(), 1);
    const TNaevus& n = *image->Get(0);
    // Half side: 2 mm (20 px), but at least half the mole's window.
    const int a = std::max({20, n.Colour->maxX / 2, n.Colour->maxY / 2});
    QImage thumb;
    ASSERT_TRUE(n.MakeThumbnail(thumb, 2.0, true, 0x0000FF, 130));
    EXPECT_EQ(thumb.size(), QSize(2 * a, 2 * a));
    EXPECT_EQ(thumb.pixel(a + 15, a), qRgb(255, 0, 0)); // the right edge of the disc, in red
    EXPECT_EQ(thumb.pixel(a, a), Brown);
    // 20 mm about the mole reaches past the picture: cut at its last row and column.
    ASSERT_TRUE(n.MakeThumbnail(thumb, 20.0, false, 0x0000FF, 130));
    EXPECT_EQ(thumb.size(), QSize(299, 219));
    EXPECT_EQ(thumb.pixel(140 + 15, 100), Brown);
}

TEST(LoadImage, GreyIsTheMeanOfTheChannels)
{
    const QImage picture = Flat(7, 5, qRgb(10, 20, 31));
    auto image = Loaded(picture, 10.0);
    EXPECT_EQ(image->Image->g[3][2], 20);
    EXPECT_EQ(image->Image->CountL(false), 35);
    EXPECT_EQ(image->Image->X0, 0);
    EXPECT_EQ(image->ImageAsLoaded->RGB32[6][4], image->Image->RGB32[6][4]);
}

TEST(NaeviJson, EntriesCarryTheResultKeys)
{
    QImage picture = Flat(300, 220, Skin);
    Disc(picture, 140, 100, 15, Brown);
    auto image = Loaded(picture, 10.0);
    ASSERT_TRUE(image->DetectNaevi());
    TNaevusImage other("NIL");
    auto partner = Mole(&other, {10, 10, 5, 5});
    image->Get(0)->Partner = partner.get();
    partner->Partner = image->Get(0);
    const QJsonArray a = NaeviToJson(*image, "followup", true);
    ASSERT_EQ(a.size(), 1);
    const QJsonObject o = a[0].toObject();
    for (const char* key : {"image", "id", "x", "y", "area_px", "area_mm2", "perimeter_px", "form", "brightness",
                            "brightness_p10", "brightness_skin", "score_find", "score", "accepted", "state", "partner",
                            "score_suspicious", "translation_mm"})
        EXPECT_TRUE(o.contains(key)) << key;
    EXPECT_EQ(o["image"].toString(), "followup");
    EXPECT_EQ(o["partner"].toInt(), partner->ID);
    EXPECT_TRUE(o["score_suspicious"].isNull());
    EXPECT_NEAR(o["area_mm2"].toDouble(), o["area_px"].toDouble() / 100.0, 1e-12);
    EXPECT_EQ(o["translation_mm"].toArray().size(), 2);
}

} // namespace
