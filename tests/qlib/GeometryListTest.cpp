// Points, lines, owning lists, text dumps and progress reporting.
#include "QLibTestSupport.h"

#include "QLib/QLibGeometry.h"
#include "QLib/QListTemplate.h"
#include "QLib/QLibImage.h"
#include "QLib/QStatus.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace qlibtest;

namespace {
// Returns the file's bytes, or an empty array if it cannot be opened, so a missing file shows up
// as a failed comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// TQPoint takes (x, y, X0, Y0), and GetExtent gives origin plus position: 10+3 and 20+4.
// TQPointDouble takes its origin first and then the double position.
TEST(QLibGeometry, PointsStartBlueAndCopyEverything)
{
    TQPoint p(3, 4, 10, 20);
    EXPECT_EQ(p.Color, 0xFF0000u);
    int w, h;
    p.GetExtent(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(13, 24));
    p.Color = 7;
    const TQPoint q(p);
    EXPECT_EQ(std::tuple(q.x, q.y, q.X0, q.Y0, q.Color), std::tuple(3, 4, 10, 20, 7u));
    const TQPointDouble d(1, 2, 0.5, 0.25);
    EXPECT_EQ(std::tuple(d.X0, d.Y0, d.x, d.y, d.Color), std::tuple(1, 2, 0.5, 0.25, 0xFF0000u));

    // Color keeps red in its low byte: 0x0000FF is drawn as qRgb(255,0,0). Only pixels 1..3 of row
    // 1 change.
    QImage bmp(6, 6, QImage::Format_RGB32);
    bmp.fill(Qt::black);
    TQPoint red(1, 1, 0, 0);
    red.Color = 0x0000FF;
    red.DrawToBitmap(&bmp, 2.6, 0.2);  // a 3 x 1 square
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(bmp.pixel(x, y), (y == 1 && x >= 1 && x <= 3) ? qRgb(255, 0, 0) : qRgb(0, 0, 0)) << x << "," << y;
}

// The line from (1,1) to (4,5) has length 5 and unit direction (0.6, 0.8). PointAt(10) goes 10
// along it: 1+6 = 7, 1+8 = 9. GetExtent adds the origin to the larger end: 5+4 and 6+5. A
// zero-length line gets direction 0,0.
TEST(QLibGeometry, LineDirectionPointAtAndExtent)
{
    TQLine line(5, 6, 1.0, 1.0, 4.0, 5.0);
    EXPECT_DOUBLE_EQ(line.Length, 5.0);
    EXPECT_DOUBLE_EQ(line.DirX, 0.6);
    EXPECT_DOUBLE_EQ(line.DirY, 0.8);
    double x, y;
    line.PointAt(10.0, x, y);
    EXPECT_DOUBLE_EQ(x, 7.0);
    EXPECT_DOUBLE_EQ(y, 9.0);
    int w, h;
    line.GetExtent(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(9, 11));
    line.SetLine(2, 2, 2, 2);
    EXPECT_EQ(std::tuple(line.Length, line.DirX, line.DirY), std::tuple(0.0, 0.0, 0.0));
    const TQLine empty;
    EXPECT_EQ(std::tuple(empty.Length, empty.Color), std::tuple(0.0, 0xFF0000u));
    EXPECT_DOUBLE_EQ(Distance(1, 1, 4, 5), 5.0);
    EXPECT_DOUBLE_EQ(SquaredDistance(1, 1, 4, 5), 25.0);
}

// A finite line measures to the nearest end once the point lies past either end; an infinite line
// measures perpendicularly. Example: (-3,4) from the 0..10 segment is 5 from the end (0,0), but 4
// from the infinite line. From (0,0)-(0,10), point (3,20) is sqrt(9+100) from (0,10).
TEST(QLibGeometry, DistanceToPointCases)
{
    struct Case { double xi, yi, xf, yf, px, py; bool infinite, isSigned; double expected; };
    const Case cases[] = {
        {0, 0, 10, 0, 5, 5, false, false, 5.0},
        {0, 0, 10, 0, 5, 5, false, true, 5.0},     // -DirY*5 + DirX*5 = 5 > 0
        {0, 0, 10, 0, 5, -5, false, true, -5.0},
        {0, 0, 10, 0, 15, 0, false, false, 5.0},   // nearest end
        {0, 0, 10, 0, 15, 0, true, false, 0.0},    // on the infinite line
        {0, 0, 10, 0, -3, 4, false, false, 5.0},   // before the start
        {0, 0, 10, 0, -3, 4, true, false, 4.0},
        {10, 0, 0, 0, 5, 5, false, true, -5.0},    // reversed direction flips the side
        {0, 0, 0, 10, 3, 20, false, false, std::sqrt(109.0)},
        {2, 2, 2, 2, 5, 6, false, false, 5.0},     // a point-like line
    };
    for (const Case& c : cases) {
        TQLine line(0, 0, c.xi, c.yi, c.xf, c.yf);
        EXPECT_DOUBLE_EQ(line.DistanceToPoint(c.px, c.py, c.infinite, c.isSigned), c.expected)
            << "(" << c.px << "," << c.py << ") from (" << c.xi << "," << c.yi << ")-(" << c.xf << "," << c.yf << ")";
    }
}

// AddPoint uses the list colour. Insert(0) shifts the others, and Exchange(0,2) brings (3,4,5,6)
// first. GetExtent takes the largest item extents: 9 from (9,9) and 10 from 6+4.
TEST(QLibLists, OwnAddInsertExchangeDeleteAndAssign)
{
    TQListPoint list;
    list.SetColor(0x123456);
    list.AddPoint(1, 2, 0, 0);
    list.AddPoint(3, 4, 5, 6);
    list.Insert(0, std::make_unique<TQPoint>(9, 9, 0, 0));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0)->x, 9);
    EXPECT_EQ(list.Get(1)->Color, 0x123456u);
    list.Exchange(0, 2);
    EXPECT_EQ(list.Get(0)->x, 3);
    int w, h;
    list.GetExtent(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(9, 10));

    // SetImage gives every item the same image pointer.
    TQImage view;
    list.SetImage(&view);
    EXPECT_EQ(list.Get(1)->Image, &view);

    // Assign replaces copy's single point with separate copies of all three items and takes the
    // list colour.
    TQListPoint copy;
    copy.AddPoint(0, 0, 0, 0);
    ASSERT_TRUE(copy.Assign(&list));
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_NE(copy.Get(0), list.Get(0));
    EXPECT_EQ(std::tuple(copy.Get(0)->x, copy.Get(0)->X0, copy.Color), std::tuple(3, 5, 0x123456u));

    // Take removes item 1 and hands ownership to the caller; the other two are then dropped by
    // Delete and Clear.
    std::unique_ptr<TQPoint> taken = list.Take(1);
    EXPECT_EQ(taken->x, 1);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    // Assign copies items by their dynamic class, so a TQROIRGB stored in a TQROIU list comes back
    // as TQROIRGB with its colour data.
    TQListROIU rois;
    auto colour = std::make_unique<TQROIRGB>(2, 2);
    colour->RGB32.Fill(0xABCDEF);
    colour->FillL(1);
    rois.Add(std::move(colour));
    TQListROIU roisCopy;
    ASSERT_TRUE(roisCopy.Assign(&rois));
    const auto* c = dynamic_cast<const TQROIRGB*>(roisCopy.Get(0));
    ASSERT_NE(c, nullptr) << "items keep their class";
    EXPECT_EQ(c->RGB32[1][1], 0xABCDEFu);
}

// Each dump is a tab-separated header followed by one line per pixel, with x changing fastest.
// 0x0A141F splits into R 10, G 20 and B 31, taken from the high byte down, and doubles are printed
// with six decimals.
TEST(QLibTextFiles, DumpsAndPointListsRoundTrip)
{
    QTemporaryDir dir;
    TQROIRGB roi(2, 2);
    roi.FillL(1);
    roi.l[1][0] = 0;
    roi.FillG(5, true);
    roi.RGB32.Fill(0x0A141F);
    ASSERT_TRUE(roi.SaveToTextFile(dir.filePath("rgb.txt")));
    EXPECT_EQ(ReadAll(dir.filePath("rgb.txt")), "i\tj\tl\tg\tRrgb\tGrgb\tBrgb\tGREYrgb\n"
                                               "0\t0\t1\t5\t10\t20\t31\t20\n1\t0\t0\t5\t10\t20\t31\t20\n"
                                               "0\t1\t1\t5\t10\t20\t31\t20\n1\t1\t1\t5\t10\t20\t31\t20\n");
    TQROID values(1, 2);
    values.FillL(1);
    values.g[0][0] = -1.25;
    values.g[0][1] = 1e6 / 3;
    ASSERT_TRUE(values.SaveToTextFile(dir.filePath("d.txt")));
    EXPECT_EQ(ReadAll(dir.filePath("d.txt")), "i\tj\tl\tg\n0\t0\t1\t-1.250000\n0\t1\t1\t333333.333333\n");
    TQROIL mask(1, 1);
    mask.FillL(1);
    ASSERT_TRUE(mask.SaveToTextFile(dir.filePath("l.txt")));
    EXPECT_EQ(ReadAll(dir.filePath("l.txt")), "i\tj\tl\n0\t0\t1\n");
    TQLine line(3, 4, 0.5, 1, 2, 3);
    ASSERT_TRUE(line.SaveToTextFile(dir.filePath("line.txt")));
    EXPECT_EQ(ReadAll(dir.filePath("line.txt")), "Xi\tYi\tXf\tYf\tX0\tY0\n0.500000\t1.000000\t2.000000\t3.000000\t3\t4\n");

    TQListPoint points;
    points.AddPoint(7, 8, 1, 1);
    points.AddPoint(-2, 30, 0, 0);
    ASSERT_TRUE(points.SaveToTextFile(dir.filePath("p.txt")));
    EXPECT_EQ(ReadAll(dir.filePath("p.txt")), "i\tx\ty\n0\t7\t8\n1\t-2\t30\n");
    TQListPoint back;
    // Loading skips the header and reads x and y from each line; every point gets origin 0,0.
    ASSERT_TRUE(back.LoadFromTextFile(dir.filePath("p.txt")));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(std::tuple(back.Get(1)->x, back.Get(1)->y, back.Get(0)->X0), std::tuple(-2, 30, 0));

    // The first line counts as a header even though it holds numbers. The lines with two or four
    // fields are skipped, so the load succeeds with no points; a missing file returns false.
    QFile two(dir.filePath("two.txt"));
    ASSERT_TRUE(two.open(QIODevice::WriteOnly));
    two.write("0\t1\t2\n5\t6\n7\t8\n1\t2\t3\t4\n");
    two.close();
    TQListPoint none;
    EXPECT_TRUE(none.LoadFromTextFile(dir.filePath("two.txt")));
    EXPECT_EQ(none.Count(), 0) << "the first line is a header; others lack exactly three fields";
    EXPECT_FALSE(none.LoadFromTextFile(dir.filePath("missing.txt")));
}

namespace {
// RecordingBar keeps the last range and position, both -1 until called.
struct RecordingBar : TQProgressBar {
    void SetRange(int lo, int hi) override { range = {lo, hi}; }
    void SetPosition(int p) override { position = p; }
    std::pair<int, int> range{-1, -1};
    int position = -1;
};
struct CountingPump : TQEventPump {
    void ProcessPendingEvents() override { ++calls; }
    int calls = 0;
};
} // namespace

// A one-hour MinIntervalMs holds back the second pump call until the interval is set to -1. Slot
// 100 is ignored while slot 3 is accepted. BeginProgress(3, 2, 90, 1) gives range (1,90) and
// position 2. Once the bar is detached, the position stays at 41. The global QStatus defaults are
// 200 ms and 20.
TEST(QLibStatus, BarsAreOptionalAndEventsArePumpedAtMostEveryInterval)
{
    RecordingBar bar;
    CountingPump pump;
    TQStatus status;
    status.MinIntervalMs = 60 * 60 * 1000;
    status.SetEventPump(&pump);
    status.StepProgress(5, 1);  // no bar: only the pump
    EXPECT_EQ(pump.calls, 1) << "the first call always qualifies";
    status.SetProgressBar(3, &bar);
    status.SetProgressBar(100, &bar);  // out of range: ignored
    status.BeginProgress(3, 2, 90, 1);
    EXPECT_EQ(bar.range, std::pair(1, 90));
    EXPECT_EQ(bar.position, 2);
    status.StepProgress(3, 40);
    EXPECT_EQ(bar.position, 40);
    EXPECT_EQ(pump.calls, 1) << "within the interval";
    status.MinIntervalMs = -1;
    status.StepProgress(3, 41);
    EXPECT_EQ(pump.calls, 2);
    status.SetProgressBar(3, nullptr);
    status.StepProgress(3, 50);
    EXPECT_EQ(bar.position, 41);
    EXPECT_EQ(QStatus.MinIntervalMs, 200);
    EXPECT_EQ(QStatus.CheckEvery, 20);
}
