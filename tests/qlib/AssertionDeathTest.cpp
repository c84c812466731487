// Broken preconditions end the program with the library's assertion line.
#include "QLibTestSupport.h"

#include "QLib/QLibImage.h"
#include "QLib/QListTemplate.h"

#include <gtest/gtest.h>

namespace {
// Builds the regular expression EXPECT_DEATH matches against stderr. For this reason the
// conditions below escape '+' as "\\+", and the line number is matched by [0-9]+.
std::string Message(const char* condition, const char* path)
{
    return std::string("Assertion failed: ") + condition + ", file " + path + ", line [0-9]+";
}
} // namespace

TEST(QLibAssertionDeathTest, BrokenPreconditionsEndTheProgram)
{
    struct Case { const char* condition; const char* path; std::function<void()> run; };
    // Each case breaks one precondition. For example, a sub-ROI starting at column 2 with width 3
    // needs 5 columns of a 4-wide source.
    const std::vector<Case> cases{
        {"maxX != 0", "QLib/QROIL", [] { TQROIU roi(0, 5); }},
        {"maxY != 0", "QLib/QROIL", [] { TQROIRGB roi(5, 0); }},
        {"ptemp->maxX >= pX0 \\+ pmaxX", "QLib/QROIL", [] { TQROIU src(4, 4); TQROIU sub(&src, 2, 0, 3, 1); }},
        {"ptemp->maxY >= pY0 \\+ pmaxY", "QLib/QROIL", [] { TQROIL src(4, 4); TQROIL sub(&src, 0, 1, 1, 4); }},
        {"maxX == ptemp->maxX && maxY == ptemp->maxY", "QLib/QROIU",
         [] { TQROIU a(2, 2), b(2, 3); a.SubG(&b, true); }},
        {"maxX == ptemp->maxX && maxY == ptemp->maxY", "QLib/QROIRGB",
         [] { TQROIRGB a(2, 2), b(3, 2); a.SubtractWithOffset(&b, 0, 0, 0, true); }},
        {"mult > 0.0", "QLib/QROIU", [] { TQROIU a(1, 1); a.MulScalarG(0.0, true); }},
        {"pBMP != 0", "QLib/QROIL", [] { TQROIL a(1, 1); a.DrawToBitmap(nullptr, 1, 1); }},
        {"n >= 0 && n < FList->Count", "QLib/QListTemplate", [] { TQListPoint p; p.Get(0); }},
        {"Index1 >= 0 && Index1 < FList->Count", "QLib/QListTemplate",
         [] { TQListPoint p; p.AddPoint(0, 0, 0, 0); p.Exchange(-1, 0); }},
        {"Index2 >= 0 && Index2 < FList->Count", "QLib/QListTemplate",
         [] { TQListPoint p; p.AddPoint(0, 0, 0, 0); p.Exchange(0, 1); }},
        {"FImage != 0", "QLib/QImage", [] { TQImage view; view.SetControl(nullptr); }},
        {"Image != 0", "QLib/QImage", [] { TQROIL a(1, 1); a.DrawToImage(true); }},
    };
    // EXPECT_DEATH runs each lambda in a child process, so every case can end its process and the
    // loop still goes on.
    for (const Case& c : cases)
        EXPECT_DEATH(c.run(), Message(c.condition, c.path)) << c.condition;
}
