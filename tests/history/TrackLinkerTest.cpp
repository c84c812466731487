// Which track each mole of a comparison being saved joins (history/TrackLinker.h), case by case:
// a previous visit's tracks continued by distance in the photograph, pairs sharing a track, a
// grown mole found again by distance in the crops, and the numbering of new tracks.
#include "history/TrackLinker.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

struct Mole {
    bool followup;
    int id;
    int partner; // -1: none
    QPointF photo; // centre in its photograph
    QPointF crop; // centre in the crops; the photograph's centre when not given
};

// Builds a baseline mole. The default crop (-1, -1) is the marker that Inputs replaces with the
// photograph centre, so a crop centre of exactly (-1, -1) cannot be given.
Mole B(int id, QPointF photo, QPointF crop = QPointF(-1, -1))
{
    return {false, id, -1, photo, crop};
}
// Builds a follow-up mole. A partner of -1 leaves HistoryMoleInput::partner unset.
Mole F(int id, int partner, QPointF photo, QPointF crop = QPointF(-1, -1))
{
    return {true, id, partner, photo, crop};
}

// One row of the table. earlierLimitPx bounds photograph distances to the previous visit's moles,
// and cropLimitPx bounds crop distances between moles the pairing left unlinked.
struct Case {
    const char* name;
    std::vector<Mole> moles;
    std::vector<EarlierMole> earlier;
    double earlierLimitPx;
    double cropLimitPx;
    qint64 nextTrack;
    // One track per mole, in the order the moles are listed.
    std::vector<qint64> expected;
};

std::vector<HistoryMoleInput> Inputs(const std::vector<Mole>& moles)
{
    std::vector<HistoryMoleInput> out;
    for (const Mole& m : moles) {
        HistoryMoleInput in;
        in.followup = m.followup;
        in.id = m.id;
        // Only a non-negative id is stored, so an unpaired mole reaches LinkTracks with no partner
        // at all.
        if (m.partner >= 0)
            in.partner = m.partner;
        in.photoCentre = m.photo;
        // An unset crop centre falls back to the photograph centre.
        in.cropCentre = m.crop == QPointF(-1, -1) ? m.photo : m.crop;
        out.push_back(in);
    }
    return out;
}

// For example, in the first row B1 and B2 open tracks 1 and 2 from nextTrack 1. F3 follows its
// partner 2 and F5 follows its partner 1. F4 is unpaired and far from everything, so it takes 3.
// In the "closest pair first" row, B2 is 1 px from (5, 0) and takes 7, which leaves B1 (5 px away)
// with the new track 9.
const Case Cases[] = {
    {"first visit: pairs share a track, new moles number on after the baseline",
        {B(1, {10, 10}), B(2, {100, 10}), F(3, 2, {100, 12}), F(4, -1, {300, 300}), F(5, 1, {10, 11})}, {}, 10, 10, 1,
        {1, 2, 2, 3, 1}},
    {"numbering starts at the first free track", {B(1, {10, 10}), F(2, -1, {300, 300})}, {}, 10, 10, 41, {41, 42}},
    {"a baseline mole continues the earlier follow-up mole within the limit, inclusive",
        {B(1, {10, 10}), B(2, {60, 50}), B(3, {200, 200})}, {{{10, 13}, 7}, {{50, 50}, 8}}, 10, 1, 9, {7, 8, 9}},
    {"just beyond the limit starts a new track", {B(1, {10, 10})}, {{{10, 20.001}, 7}}, 10, 1, 9, {9}},
    {"closest pair first, each earlier mole taken once", {B(1, {0, 0}), B(2, {4, 0})}, {{{5, 0}, 7}}, 10, 1, 9, {9, 7}},
    {"a tie goes to the mole listed first", {B(1, {0, 0}), B(2, {10, 0})}, {{{5, 0}, 7}}, 10, 1, 9, {7, 9}},
    {"one baseline mole between two earlier ones takes the closer", {B(1, {0, 0})}, {{{6, 0}, 7}, {{-3, 0}, 8}}, 10, 1,
        9, {8}},
    {"the previous visit is matched in photograph pixels, not in crop pixels", {B(1, {10, 10}, {500, 500})},
        {{{11, 10}, 7}}, 5, 1, 9, {7}},
    {"the follow-up partner of a continued mole keeps the continued track", {B(1, {10, 10}), F(2, 1, {12, 10})},
        {{{10, 10}, 7}}, 5, 1, 9, {7, 7}},
    {"a grown mole the pairing missed is found again in the crops",
        {B(1, {50, 50}), F(2, -1, {900, 900}, {50.5, 50.5})}, {}, 1, 1, 1, {1, 1}},
    {"crop distance beyond the limit: vanished and new", {B(1, {50, 50}), F(2, -1, {52, 50})}, {}, 1, 1, 1, {1, 2}},
    {"a paired baseline mole is not taken again by an unpaired follow-up mole",
        {B(1, {50, 50}), F(2, 1, {70, 50}), F(3, -1, {50, 50})}, {}, 1, 1, 1, {1, 1, 2}},
    {"unpaired moles in the crops: closest first, each once", {B(1, {0, 0}), F(2, -1, {0.9, 0}), F(3, -1, {0.2, 0})},
        {}, 1, 1, 1, {1, 2, 1}},
    {"a partner naming no baseline mole counts as none", {B(1, {0, 0}), F(2, 9, {40, 0})}, {}, 1, 1, 1, {1, 2}},
    {"two follow-up moles naming one baseline mole: the first shares its track",
        {B(1, {0, 0}), F(2, 1, {40, 0}), F(3, 1, {80, 0})}, {}, 1, 1, 1, {1, 1, 2}},
    {"the order of the moles does not matter to what is linked",
        {F(3, 1, {10, 11}), F(4, -1, {300, 300}), B(1, {10, 10})}, {}, 10, 10, 1, {1, 2, 1}},
};

TEST(TrackLinkerTest, LinksEveryCaseOfTheTable)
{
    for (const Case& c : Cases) {
        // A fresh TrackLinking for each row keeps one case's settings from reaching the next.
        TrackLinking linking;
        linking.earlier = c.earlier;
        linking.earlierLimitPx = c.earlierLimitPx;
        linking.cropLimitPx = c.cropLimitPx;
        linking.nextTrack = c.nextTrack;
        EXPECT_EQ(LinkTracks(Inputs(c.moles), linking), c.expected) << c.name;
    }
}

TEST(TrackLinkerTest, NoMolesNoTracks)
{
    // Even with an earlier mole available to continue, an empty input yields no tracks.
    EXPECT_TRUE(LinkTracks({}, TrackLinking{{{{1, 1}, 3}}, 10, 10, 5}).empty());
}

} // namespace
