// The accepted and deselected lists of an image: ownership, thresholds, overlap and order.
#include "analysis/AnalysisSupport.h"
#include "analysis/QuickSort.h"

#include <gtest/gtest.h>

using namespace analysis_test;

namespace {

class NaeviLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        image.Reset();
        image.SetPixelsPerMM(10.0);
    }
    // Appends a mole to the accepted (or deselected) list and returns it.
    TNaevus* Add(const QRect& pixels, double find, double score = 1.0, bool accepted = true)
    {
        auto n = Mole(&image, pixels, find, score);
        n->Accepted = accepted;
        TNaevus* p = n.get();
        (accepted ? image.Naevi : image.NaeviDeselected)->Add(std::move(n));
        return p;
    }
    static bool Holds(const TNaevi& list, const TNaevus* n)
    {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Get(i) == n)
                return true;
        return false;
    }

    TNaevusImage image{"NIR"};
    TNaevusImage other{"NIL"};
};

TEST_F(NaeviLists, MovingBetweenListsNeverDestroys)
{
    TNaevus* a = Add({10, 10, 5, 5}, 0.3);
    TNaevus* b = Add({30, 10, 5, 5}, 3.0);
    // A partner in the other image notices when its mole is destroyed.
    other.Reset();
    auto watcher = Mole(&other, {10, 10, 5, 5});
    a->Partner = watcher.get();
    watcher->Partner = a;

    image.ApplyFindThreshold(1.5, false);
    EXPECT_TRUE(Holds(*image.NaeviDeselected, a));
    EXPECT_FALSE(a->Accepted);
    EXPECT_EQ(watcher->Partner, a);
    image.AcceptAll();
    EXPECT_TRUE(Holds(*image.Naevi, a));
    EXPECT_TRUE(a->Accepted);
    EXPECT_EQ(watcher->Partner, a);
    EXPECT_EQ(image.Count(), 2);

    image.Naevi->Delete(0); // a came back last; b is first
    EXPECT_EQ(image.Get(0), a);
    EXPECT_EQ(watcher->Partner, a);
    (void)b;
    image.Reset();
    EXPECT_EQ(watcher->Partner, nullptr);
    EXPECT_EQ(image.Count(), 0);
}

struct ThresholdCase {
    const char* name;
    double find;
    bool paired, keepPaired, startAccepted;
    double limit;
    bool endsAccepted;
};
class FindThreshold : public NaeviLists, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(FindThreshold, SortsByOddsAndKeepsPairs)
{
    const ThresholdCase& c = GetParam();
    TNaevus* n = Add({10, 10, 5, 5}, c.find, 1.0, c.startAccepted);
    other.Reset();
    auto partner = Mole(&other, {10, 10, 5, 5});
    if (c.paired) {
        n->Partner = partner.get();
        partner->Partner = n;
    }
    image.ApplyFindThreshold(c.limit, c.keepPaired);
    EXPECT_EQ(Holds(*image.Naevi, n), c.endsAccepted) << c.name;
    EXPECT_EQ(Holds(*image.NaeviDeselected, n), !c.endsAccepted) << c.name;
    EXPECT_EQ(n->Accepted, c.endsAccepted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    NaeviLists, FindThreshold,
    ::testing::Values(ThresholdCase{"paired stays", 0.3, true, true, true, 1.5, true},
                      ThresholdCase{"paired without keepPaired goes", 0.3, true, false, true, 1.5, false},
                      ThresholdCase{"unpaired below goes", 1.49, false, true, true, 1.5, false},
                      ThresholdCase{"exactly at the limit stays", 1.5, false, true, true, 1.5, true},
                      ThresholdCase{"exactly at the limit comes back", 1.5, false, true, false, 1.5, true},
                      ThresholdCase{"paired comes back", 0.3, true, true, false, 2.0, true},
                      ThresholdCase{"raised limit", 1.9, false, true, true, 2.0, false}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST_F(NaeviLists, SyncFollowsTheFlags)
{
    TNaevus* a = Add({10, 10, 5, 5}, 3.0);
    TNaevus* b = Add({30, 10, 5, 5}, 0.5, 1.0, false);
    a->Accepted = false;
    b->Accepted = true;
    image.SyncListsWithFlags();
    EXPECT_TRUE(Holds(*image.NaeviDeselected, a));
    EXPECT_TRUE(Holds(*image.Naevi, b));
}

TEST_F(NaeviLists, OverlapNeedsASharedPixel)
{
    auto a = Mole(&image, {10, 10, 6, 6});
    auto touching = Mole(&image, {16, 10, 6, 6});   // windows overlap, the pixels only touch
    auto sharing = Mole(&image, {15, 15, 4, 4});    // (15, 15) is a pixel of both
    auto diagonal = Mole(&image, {16, 16, 4, 4});   // windows overlap, pixels do not
    EXPECT_FALSE(a->Overlaps(a.get()));
    EXPECT_FALSE(a->Overlaps(touching.get()));
    EXPECT_TRUE(a->Overlaps(sharing.get()));
    EXPECT_TRUE(sharing->Overlaps(a.get()));
    EXPECT_FALSE(a->Overlaps(diagonal.get()));

    // Windows whose rectangles only touch at an edge are never compared pixel by pixel.
    auto left = Mole(&image, {10, 40, 4, 4}), right = Mole(&image, {18, 40, 4, 4});
    ASSERT_EQ(left->Colour->X0 + left->Colour->maxX, right->Colour->X0);
    EXPECT_FALSE(left->Overlaps(right.get()));
}

TEST_F(NaeviLists, RemoveOverlappingKeepsTheLowestScore)
{
    TNaevus* a = Add({10, 10, 8, 8}, 3.0, 2.0);
    TNaevus* b = Add({12, 12, 8, 8}, 3.0, 0.5);
    TNaevus* c = Add({11, 14, 8, 8}, 3.0, 1.0);
    TNaevus* apart = Add({60, 60, 5, 5}, 3.0, 3.0);
    (void)a;
    (void)c;
    image.Naevi->RemoveOverlapping();
    ASSERT_EQ(image.Count(), 2);
    EXPECT_EQ(image.Get(0), b);
    EXPECT_EQ(image.Get(1), apart);
}

TEST_F(NaeviLists, SortsRunTheQuicksortThenReverse)
{
    const double finds[] = {2.0, 7.5, 1.5, 7.5, 3.0};
    const double scores[] = {0.7, -1.0, 2.5, 0.1, 0.7};
    std::vector<TNaevus*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(Add({10 + 10 * i, 10, 4, 4}, finds[i], scores[i]));
    image.Naevi->SortByFindScore();
    for (int i = 1; i < image.Count(); ++i)
        EXPECT_GE(image.Get(i - 1)->ScoreNaevusFind, image.Get(i)->ScoreNaevusFind);
    // Equal odds come out in the reverse of the quicksort's order.
    double keys[] = {2.0, 7.5, 1.5, 7.5, 3.0};
    int index[] = {0, 1, 2, 3, 4};
    QuickSortByKey(keys, index, 0, 4);
    EXPECT_EQ(image.Get(0), made[static_cast<std::size_t>(index[4])]);
    EXPECT_EQ(image.Get(1), made[static_cast<std::size_t>(index[3])]);

    image.Naevi->SortByScore();
    for (int i = 1; i < image.Count(); ++i)
        EXPECT_LE(image.Get(i - 1)->Score, image.Get(i)->Score);
}

TEST(QuickSort, OrderOfEqualKeys)
{
    // The sort of the matching: pivot in the middle, both scans stop at equal keys.
    double key[] = {3, 1, 3, 2, 1};
    int index[] = {0, 1, 2, 3, 4};
    QuickSortByKey(key, index, 0, 4);
    const double sortedKeys[] = {1, 1, 2, 3, 3};
    const int order[] = {1, 4, 3, 0, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(key[i], sortedKeys[i]);
        EXPECT_EQ(index[i], order[i]) << i;
    }
}

TEST_F(NaeviLists, MarkTakenClearsTheMolePixelsFromAnIndexOn)
{
    TQROIU mask(20, 20);
    mask.FillL(1);
    Add({2, 2, 3, 3}, 3.0);
    Add({18, 18, 5, 5}, 3.0); // partly outside the mask
    image.Naevi->MarkTaken(mask, 0, 1);
    EXPECT_EQ(mask.l[2][2], 1);
    EXPECT_EQ(mask.l[18][18], 0);
    EXPECT_EQ(mask.l[19][19], 0);
    EXPECT_EQ(mask.l[17][17], 1);
    EXPECT_EQ(mask.CountL(false), 400 - 4);
}

TEST_F(NaeviLists, ResetMatchDataClearsTheMatching)
{
    TNaevus* a = Add({10, 10, 5, 5}, 3.0);
    TNaevus* b = Add({30, 10, 5, 5}, 0.5, 1.0, false);
    other.Reset();
    auto p = Mole(&other, {10, 10, 5, 5});
    for (TNaevus* n : {a, b}) {
        n->tempint = 1;
        n->Partner = p.get();
        n->MatchPoint->x = 4;
        n->Translation->y = -2;
    }
    image.ResetMatches();
    for (TNaevus* n : {a, b}) {
        EXPECT_EQ(n->tempint, 0);
        EXPECT_EQ(n->Partner, nullptr);
        EXPECT_EQ(n->MatchPoint->x, 0.0);
        EXPECT_EQ(n->Translation->y, 0.0);
    }
}

TEST(NaevusImagePair, DestroyingOneClearsTheOthersLinks)
{
    auto left = std::make_unique<TNaevusImage>("NIL");
    TNaevusImage right("NIR");
    left->Reset();
    right.Reset();
    left->Partner = &right;
    right.Partner = left.get();
    auto l = Mole(left.get(), {10, 10, 5, 5});
    auto r = Mole(&right, {12, 10, 5, 5});
    l->Partner = r.get();
    r->Partner = l.get();
    TNaevus* rp = r.get();
    left->Naevi->Add(std::move(l));
    right.Naevi->Add(std::move(r));
    left.reset();
    EXPECT_EQ(right.Partner, nullptr);
    EXPECT_EQ(rp->Partner, nullptr);
}

TEST(NaevusImage, CountBeforeTheFirstDetection)
{
    TNaevusImage image("NIL");
    EXPECT_EQ(image.Count(), 0);
    EXPECT_FALSE(image.SetPixelsPerMM(0.0));
    EXPECT_TRUE(image.SetPixelsPerMM(9.5));
    EXPECT_FALSE(image.LoadImage(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(image.Image, nullptr);
}

// Serial numbers run through the images that share a numbering (one per analysis run); an
// image without one counts on its own from 0.
TEST(NaevusIdentity, SerialNumbersAreSharedByTheImagesOfARun)
{
    TNaevusNumbering run;
    TNaevusImage a("NIL"), b("NIR");
    a.Numbering = &run;
    b.Numbering = &run;
    TNaevus first(&a, 10.0), second(&b, 10.0), third(&a, 10.0);
    EXPECT_EQ(first.ID, 0);
    EXPECT_EQ(second.ID, 1);
    EXPECT_EQ(third.ID, 2);
    TNaevusImage alone("NIL");
    TNaevus own(&alone, 10.0), next(&alone, 10.0);
    EXPECT_EQ(own.ID, 0);
    EXPECT_EQ(next.ID, 1);
    alone.Numbering = &run;
    TNaevus joined(&alone, 10.0);
    EXPECT_EQ(joined.ID, 3);
}

TEST(NaevusMarkers, DrawnOnceThenRecolouredAndRemovedWithTheMole)
{
    FakeCanvas canvas;
    const QImage picture = Flat(100, 80, qRgb(200, 170, 150));
    TNaevusImage image("NIR");
    image.LoadImage(&picture, &canvas, nullptr, nullptr, nullptr);
    image.Reset();
    image.SetPixelsPerMM(4.2);
    auto n = Mole(&image, {40, 30, 6, 6});
    n->FPpMM = 4.2;
    n->CMInPixel->x = 42.5; // halves round to even: 42
    n->CMInPixel->y = 33.5; // and 34
    n->DrawMarker(0xFF0000, 0);
    ASSERT_EQ(canvas.circles.size(), 1u);
    const FakeCanvas::Circle& c = *canvas.circles[0];
    // Default radius trunc(5 mm * 4.2) = 21.
    EXPECT_EQ(c.bounds, QRect(QPoint(42 - 21, 34 - 21), QPoint(42 + 21, 34 + 21)));
    EXPECT_EQ(c.pen, 1);
    EXPECT_EQ(c.naevus, n.get());
    EXPECT_EQ(c.colour, 0xFF0000u);
    EXPECT_TRUE(c.visible);

    n->Visible = false;
    n->DrawMarker(0x00FF00, 0);
    EXPECT_EQ(canvas.circles.size(), 1u);
    EXPECT_EQ(c.colour, 0x00FF00u);
    EXPECT_FALSE(c.visible);

    n.reset();
    EXPECT_TRUE(c.removed);
}

TEST(NaevusMarkers, DeselectedMarkersAreDeleted)
{
    FakeCanvas canvas;
    const QImage picture = Flat(100, 80, qRgb(200, 170, 150));
    TNaevusImage image("NIR");
    image.LoadImage(&picture, &canvas, nullptr, nullptr, nullptr);
    image.Reset();
    image.SetPixelsPerMM(10);
    image.Naevi->Add(Mole(&image, {10, 10, 5, 5}, 3.0));
    image.Naevi->Add(Mole(&image, {40, 10, 5, 5}, 1.0));
    image.DrawMarkers(0xFF0000, 0);
    ASSERT_EQ(canvas.circles.size(), 2u);
    image.ApplyFindThreshold(1.5, true);
    image.DeleteDeselectedMarkers();
    EXPECT_FALSE(canvas.circles[0]->removed);
    EXPECT_TRUE(canvas.circles[1]->removed);
    EXPECT_EQ(image.NaeviDeselected->Get(0)->Marker, nullptr);
}

} // namespace
