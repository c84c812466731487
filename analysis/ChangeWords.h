#pragma once
// What changed about one result row, in words and millimetres, for the results page and the
// report: "grew from 3.1 to 4.4 mm, darker", "new, 3.3 mm", "no longer found, was 2.5 mm",
// "unchanged, 4.0 mm".
//
// The words read the quantities of the change score (TChangeMeasures, NaevusPair.h) and use its
// own yardsticks, so that they say what the score weighs:
//   - sizes are equivalent diameters sqrt(4 area / pi), shown with one decimal;
//   - grew:    dn' - dp' >= 1 mm (the corrected diameter grew by the millimetre the score
//              allows before growth counts); shrank: dp' - dn' >= 1 mm;
//   - darker:  g >= 1, i.e. the contrast rose by at least 10 grey levels (the score weighs 10
//              grey levels of darkening like 1 mm of growth); lighter: the contrast fell by at
//              least 10 grey levels (the score ignores lightening; the words still say it);
//   - when neither growth nor darkening reaches its yardstick alone but the score is at least 0
//     (they count together), the parts that add to it are named "a little": "grew a little from
//     3.1 to 3.6 mm" (only when the shown diameters differ) and "a little darker" (contrast up);
//   - a paired mole without a size phrase gets its follow-up size: "darker, 4.0 mm"; without any
//     phrase it is "unchanged, 4.0 mm";
//   - a follow-up mole without partner is "new, <size>", a baseline mole without partner
//     "no longer found, was <size>"; a row without moles has no words;
//   - a mole cut by the edge of the region shows only its part inside, so its size is no
//     measure of it: a pair with either end cut has no size phrase (the score compares no
//     size either), is "colour unchanged" rather than "unchanged" when its contrast did not
//     change, gives the size of the part inside, and ends "cut by the edge of the region: size
//     not compared"; a new or vanished mole cut by the edge ends "cut by the edge of the region".
// The words do not depend on the conspicuity limit: they describe the measurements, the
// "Check"/"Ok" of a row says whether the change reaches the limit the person chose.
// Every phrase is translated when the words are made; numbers follow `locale`.
#include <QLocale>
#include <QString>

class TNaevus;

struct TChangeWords {
    bool New = false, Vanished = false;
    bool Grew = false, Shrank = false, Darker = false, Lighter = false;
    // Growth and darkening below their yardsticks that count together.
    bool GrewALittle = false, DarkerALittle = false;
    bool CutByEdge = false;  // either mole is cut by the edge of the region
    double FromMM = 0.0, ToMM = 0.0;  // equivalent diameters (0 for a missing side)
    QString Text;
};

// `baseline` and `followup` are the row's moles (either may be null); skinToneShift as the run
// scored them.
TChangeWords DescribeChange(const TNaevus* baseline, const TNaevus* followup, double skinToneShift = 0.0,
                            const QLocale& locale = QLocale());
