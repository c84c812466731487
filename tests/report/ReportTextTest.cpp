// The report without any window: its numbers, its whole text, its pictures and its files.
#include "app/AppTestSupport.h"
#include "report/ReportFixtures.h"

#include "analysis/Thumbnails.h"
#include "report/TFormPrintHtmlGen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::Mole;

namespace {

// Namespace-level locales, so the pointers stored in each FixedCase stay valid for the whole
// suite. English uses "." for decimals and "," for grouping, German the reverse.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

// One call to FormatFixed (value, decimals, locale, grouping on or off) and the exact text it must
// return.
struct FixedCase {
    double value;
    int decimals;
    const QLocale* locale;
    bool grouped;
    const char* text;
};

class FormatFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTest, RoundsFifteenDigitsThenHalfAwayFromZero)
{
    const FixedCase& c = GetParam();
    // The expected text goes through fromUtf8 so the comparison is between two QStrings.
    EXPECT_EQ(FormatFixed(c.value, c.decimals, *c.locale, c.grouped), QString::fromUtf8(c.text));
}

// Worked cases: 2.5 at no decimals becomes "3" and -10.25 at one becomes "-10.3", so ties go away
// from zero on both signs. 149.99999999999997 still gives "150". With grouping, 1234.5 becomes
// "1,235" in English, and 98765.25 becomes "98.765,3" in German.
INSTANTIATE_TEST_SUITE_P(
    Report, FormatFixedTest,
    ::testing::Values(FixedCase{150.0, 0, &English, false, "150"},
                      // 0.35 and 55.55 lie just below the tie in binary; at 15 digits they are ties.
                      FixedCase{0.35, 1, &English, false, "0.4"}, FixedCase{55.55, 1, &German, false, "55,6"},
                      FixedCase{2.5, 0, &English, false, "3"}, FixedCase{-10.25, 1, &English, false, "-10.3"},
                      FixedCase{149.99999999999997, 0, &English, false, "150"},
                      // Nothing left of a small negative number: no "-0".
                      FixedCase{-0.04, 1, &English, false, "0.0"}, FixedCase{-0.4, 0, &English, false, "0"},
                      FixedCase{0.0004, 1, &English, false, "0.0"}, FixedCase{1234567.5, 0, &English, false, "1234568"},
                      FixedCase{1234.5, 0, &English, true, "1,235"}, FixedCase{98765.25, 1, &German, true, "98.765,3"}));

// One table row: which sides have a mole, the area and brightness given to each side's mole, and
// the six cell texts expected. `name` becomes the gtest instance name through the lambda below.
struct CellCase {
    const char* name;
    bool hasA, hasB;
    double areaA, areaB;
    double brightA, brightB;
    TReportCells cells;
};

class ReportCellsTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(ReportCellsTest, CellsOfOneRow)
{
    const CellCase& c = GetParam();
    // Both moles are always built; hasA and hasB only decide whether ReportCells gets the pointer
    // or nullptr.
    const auto a = Mole(10, 10, c.areaA, c.brightA);
    const auto b = Mole(10, 10, c.areaB, c.brightB);
    const TReportCells got = ReportCells(c.hasA ? a.get() : nullptr, c.hasB ? b.get() : nullptr, English);
    // Each cell is compared on its own, so a failure names the field that differs.
    EXPECT_EQ(got.AreaA, c.cells.AreaA);
    EXPECT_EQ(got.BrightnessA, c.cells.BrightnessA);
    EXPECT_EQ(got.AreaB, c.cells.AreaB);
    EXPECT_EQ(got.BrightnessB, c.cells.BrightnessB);
    EXPECT_EQ(got.AreaDiff, c.cells.AreaDiff);
    EXPECT_EQ(got.BrightnessDiff, c.cells.BrightnessDiff);
}

// Grown: area 3 is 150% of 2, so the difference is 50%, and brightness 72.5 - 80 gives -7.5.
// Shrunk: 3 of 4 is 75%, a difference of -25%, and 61 - 60 gives 1.0. A side without a mole shows
// "-", and the difference cell then reads "vanished" or "new".
INSTANTIATE_TEST_SUITE_P(
    Report, ReportCellsTest,
    ::testing::Values(CellCase{"Grown", true, true, 2.0, 3.0, 80.0, 72.5, {"100%", "80.0", "150%", "72.5", "50%", "-7.5"}},
                      CellCase{"Shrunk", true, true, 4.0, 3.0, 60.0, 61.0, {"100%", "60.0", "75%", "61.0", "-25%", "1.0"}},
                      // One photograph only: its own area, never a "100%" of itself.
                      CellCase{"BaselineOnly", true, false, 2.0, 0, 80.0, 0, {"2.0 mm\u00B2", "80.0", "-", "-", "vanished", "-"}},
                      CellCase{"FollowupOnly", false, true, 0, 3.0, 0, 70.0, {"-", "-", "3.0 mm\u00B2", "70.0", "new", "-"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole text of a report with one group: a pair, a baseline mole without partner and a new
// mole, in a German locale.
TEST(ReportText, SmallReportLineByLine)
{
    // Row 1 pairs a1 with b1. a2 exists only in the baseline and b3 only in the follow-up.
    const auto a1 = Mole(10, 10, 2.0, 80.25), b1 = Mole(10, 10, 3.0, 70.0);
    const auto a2 = Mole(10, 10, 1.5, 60.0), b3 = Mole(10, 10, 0.8, 55.55);
    TReportInput input;
    input.DateA = QDateTime(QDate(2024, 1, 17), QTime(10, 0));
    input.DateB = QDateTime(QDate(2024, 3, 5), QTime(9, 30));
    // Each row is {baseline mole, follow-up mole, {}, {}}; nullptr marks the side where the mole
    // is absent.
    input.Rows = {{a1.get(), b1.get(), {}, {}}, {a2.get(), nullptr, {}, {}}, {nullptr, b3.get(), {}, {}}};
    // The words under each table read the contrasts: skin at 160, row 1 darker by 10.25 levels.
    for (TNaevus* n : {a1.get(), b1.get(), a2.get(), b3.get()})
        n->BrightnessSkin = 160.0;
    // Only row 1 is flagged, which gives the verdicts "Check", "Ok", "Ok" below.
    input.Rows[0].Check = true;
    // Two overview paths, then three thumbnail paths for each side. The expected <img src> lines
    // repeat these paths verbatim.
    const TReportPictures pictures{"/t/a.jpg", "/t/b.jpg", {"/t/l0.jpg", "/t/l1.jpg", "/t/l2.jpg"},
                                   {"/t/r0.jpg", "/t/r1.jpg", "/t/r2.jpg"}};
    // Dates are formatted through the same German short format, so the expected header does not
    // depend on how that format looks.
    const QString date1 = German.toString(QDate(2024, 1, 17), QLocale::ShortFormat);
    const QString date2 = German.toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    QStringList expected = {
        "<html>", "<head>", "<style type=\"text/css\">", "<!--",
        "h1   {font-family: tahoma,verdana,arial,sans-serif; font-style: normal; font-size: 14pt; color:#639DDB }",
        "h2   {font-family: tahoma,verdana,arial,sans-serif; font-style: normal; font-size: 12pt; color:#9D9D9D }",
        "p    {font-family: tahoma,verdana,arial,sans-serif; font-size: 11pt;}",
        "ul  {font-family: tahoma,verdana,arial,sans-serif; font-size: 10pt;}",
        "-->",
        "html {height: 100%;}",
        "body {background-color: white; height: 100%}",
        "h1 { text-align: center;  font-size: 200%; font-family: tahoma,verdana,arial,sans-serif;  margin-bottom: 10px; margin-top: 0px; }",
        "p    {font-family: tahoma,verdana,arial,sans-serif; font-size: 9pt;}",
        "table.preview { width: 100%; height: 30%; align:center; vertical-align: middle; }",
        "table.details { width: 100%; align:center; vertical-align: middle; font-family: tahoma, verdana,arial,sans-serif; font-size: 8pt;}",
        "th.previewdate { text-align: center; font-family: tahoma,verdana,arial,sans-serif; font-size: 11pt;}",
        "td.previewimage { width: 100%; text-align: center; border:1px solid #d0d0d0; }",
        "th.detailmainheader { width: 16%; text-align: center; font-size: 140%; font-family: tahoma, verdana,arial,sans-serif; font-size: 10pt;}",
        "th.detailname { text-align: left; font-family: tahoma, verdana,arial,sans-serif; font-size: 10pt;}",
        "td.singlemole { border: solid 1px gray; text-align: center; font-family: verdana,arial,sans-serif; }",
        "td.singlemole img {  }",
        "td.datafield  { border: solid 1px gray; text-align: center; font-family: tahoma, verdana,arial,sans-serif; font-size: 8pt}",
        "td.datafield table {  }",
        "table.datatable { width: 100%; }",
        "table.datatable td, table.datatable th { width:16%; font-family: tahoma, verdana,arial,sans-serif; font-size: 8pt}",
        "</style>", "</head>", "<body>",
        "<h1>Varnel Home</h1>",
        "<table class=\"preview\">", "\t<tr>",
        "\t\t<th class=\"previewdate\" width=\"50%\">Baseline image - " + date1 + "</th>",
        "\t\t<th class=\"previewdate\" width=\"50%\">Follow-up image - " + date2 + "</th>",
        "\t</tr>", "\t<tr>",
        "\t\t<td class=\"previewimage\" width=\"50%\"><img src=\"/t/a.jpg\" width=\"100%\" /></td>",
        "\t\t<td class=\"previewimage\" width=\"50%\"><img src=\"/t/b.jpg\" width=\"100%\" /></td>",
        "\t</tr>", "</table>",
        "<table class=\"details\">",
        "\t<tr>", "\t<td colspan=\"2\">&nbsp;</td>", "\t</tr>", "\t<tr>"};
    // The thumbnail row interleaves the sides: left then right for each mole, giving six cells of
    // 16% each.
    for (int m = 0; m < 3; ++m) {
        expected << QString("\t\t<td class=\"singlemole\" width=\"16%\"><img src=\"/t/l%1.jpg\" width=\"100%\" /></td>").arg(m);
        expected << QString("\t\t<td class=\"singlemole\" width=\"16%\"><img src=\"/t/r%1.jpg\" width=\"100%\" /></td>").arg(m);
    }
    expected << "\t</tr>" << "\t<tr>";
    // Per row, in order: area A, area B, area difference, brightness A, brightness B, brightness
    // difference. The two loops below read indices 0..2 and then 3..5. In German, 80.25 shows as
    // "80,3", and 70 - 80.25 = -10.25 shows as "-10,3".
    const QStringList cells[3] = {{"100%", "150%", "50%", "80,3", "70,0", "-10,3"},
                                  // A mole in one photograph only: its own area, and what became of it.
                                  {"1,5 mm\u00B2", "-", "vanished", "60,0", "-", "-"},
                                  {"-", "0,8 mm\u00B2", "new", "-", "55,6", "-"}};
    const QString verdicts[3] = {"Check", "Ok", "Ok"};
    // The change words per row; they end up in the numbered summary paragraph after the table.
    const QString words[3] = {"darker, 2,0 mm", "no longer found, was 1,4 mm", "new, 1,0 mm"};
    // Each mole gets a datafield cell holding its own small table. The header row has the verdict,
    // n-A, n-B and Diff, followed by an Area row and a Brightness row. n counts from 1.
    for (int m = 0; m < 3; ++m) {
        const QString n = QString::number(m + 1);
        expected << "\t\t\t<td class=\"datafield\" colspan=\"2\">" << "\t\t\t\t<table class=\"datatable\">" << "\t\t\t\t\t<tr>"
                 << "\t  \t\t\t\t\t<th>" + verdicts[m] + "</th>" << "\t\t\t\t\t\t<th>" + n + "-A</th>" << "\t\t\t\t\t\t<th>" + n + "-B</th>"
                 << "\t\t\t\t\t\t<th>Diff</th>" << "\t\t\t\t\t</tr>" << "\t\t\t\t\t<tr>"
                 << "\t\t\t\t\t\t<th class=\"detailname\">Area</th>";
        for (int k = 0; k < 3; ++k)
            expected << "\t\t\t\t\t\t<td>" + cells[m][k] + "</td>";
        expected << "\t\t\t\t\t</tr>" << "\t\t\t\t\t<tr>" << "\t\t\t\t\t\t<th class=\"detailname\">Brightness</th>";
        for (int k = 3; k < 6; ++k)
            expected << "\t\t\t\t\t\t<td>" + cells[m][k] + "</td>";
        expected << "\t\t\t\t\t</tr>" << "\t\t\t\t</table>" << "\t\t\t</td>";
    }
    // The details table closes once, after all three datafields, because all three rows are in a
    // single group.
    expected << "\t\t</tr>" << "</table>";
    // What changed about every numbered row, then the legend.
    expected << "<p style=\"font-size: 7pt; margin-top: 2px; margin-bottom: 0px;\">1 - Check: " + words[0] + "; 2 - Ok: " + words[1]
                    + "; 3 - Ok: " + words[2] + "</p>";
    // The legend, what the numbers mean and the disclaimer of the results page.
    expected << "<p style=\"font-size: 6pt; margin-top: 2px; margin-bottom: 0px;\">Check: changed conspicuously, show it to "
                "your doctor. Ok: no conspicuous change. A: the older photograph, B: the newer one. Area: in percent of the "
                "area in A (in square millimetres for a mole in one photograph only). Brightness: the mole's mean grey level, 0 black to 255 white (lower is darker). Diff: B minus A. ";
    expected << "<span style=\"font-size: 6pt; color: #639DDB;\">Assessment is for informational purpose only and cannot replace a regular "
                "mole check at your skin doctor.</span></p>";
    expected << "</body>" << "</html>";

    // The size is asserted first, so the indexed loop never reads past either list. The
    // line-by-line comparison then reports each differing line by its 1-based position.
    const QStringList got = ReportLines(input, pictures, 3, German);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
}

// Pixels of the picture inside `box` that are white (the numbers), and their count outside
// every box.
int WhiteIn(const QImage& img, QRect box)
{
    // Points of the box outside the image are skipped, so a box may reach past the edges. A grey
    // value above 230 counts as white.
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (img.rect().contains(x, y) && qGray(img.pixel(x, y)) > 230)
                ++n;
    return n;
}

TEST(ReportPictures, NumbersSitBelowRightOfTheMolesOfTheFirstRowsOnly)
{
    // ppmm 4: the numbers are trunc(4 * 15) = 60 pixels high, 5 pixels right of and below the centre.
    test::ReportCase c = test::RowsOnAGrid(6);
    c.input.Rows[3].NaevusL = nullptr; // row 4 has no baseline mole
    // The third argument is 5, while the grid has six rows. The last flag selects the baseline
    // side (true) or the follow-up side (false), and only the baseline side loses row 4, whose
    // mole was removed.
    const QImage a = OverviewWithNumbers(c.input.PictureL, c.input.Rows, 5, true);
    const QImage b = OverviewWithNumbers(c.input.PictureR, c.input.Rows, 5, false);
    ASSERT_EQ(a.size(), c.input.PictureL.size());
    for (int i = 0; i < 6; ++i) {
        // The grid has three columns 120 apart and rows 100 apart, starting at 20. For i = 4, the
        // box corner is x = 20 + 120 + 5 = 145 and y = 20 + 100 + 5 = 125.
        const int x = 20 + 120 * (i % 3) + 5, y = 20 + 100 * (i / 3) + 5;
        const QRect box(x, y, 60, 60);
        // Row 4 (i == 3) has no baseline mole, so A numbers it nowhere, while B does. Row 6 (i ==
        // 5) lies past the limit of 5 on both sides.
        const bool numberedA = i < 5 && i != 3, numberedB = i < 5;
        // More than 40 white pixels in the box counts as a drawn number.
        EXPECT_EQ(WhiteIn(a, box) > 40, numberedA) << "row " << i + 1 << " on A";
        EXPECT_EQ(WhiteIn(b, box) > 40, numberedB) << "row " << i + 1 << " on B";
        // Widening the box by 6 pixels up and to the left must add no white, so each number starts
        // at the corner or below and to the right of it.
        EXPECT_EQ(WhiteIn(a, box.adjusted(-6, -6, 0, 0)), WhiteIn(a, box)) << "nothing left of or above the corner";
    }
    // The boxes never overlap, because they are 60 wide and high while the grid steps are 120 and
    // 100. Subtracting each box once therefore leaves exactly the white found outside all of them.
    int whiteOutside = WhiteIn(a, a.rect());
    for (int i = 0; i < 6; ++i)
        whiteOutside -= WhiteIn(a, QRect(20 + 120 * (i % 3) + 5, 20 + 100 * (i / 3) + 5, 60, 60));
    EXPECT_EQ(whiteOutside, 0);
}

// Each numbered mole has a small yellow ring around it; a mole without a number has none.
TEST(ReportPictures, EachNumberedMoleHasARing)
{
    test::ReportCase c = test::RowsOnAGrid(6);
    const QImage a = OverviewWithNumbers(c.input.PictureL, c.input.Rows, 5, true);
    // Counts yellowish pixels (strong red, fairly strong green, little blue) in a 25 x 25 window
    // centred on the mole. Clipping to the image keeps edge moles in range.
    auto yellowAround = [&](int i) {
        const QPoint centre(20 + 120 * (i % 3), 20 + 100 * (i / 3));
        int n = 0;
        for (int y = centre.y() - 12; y <= centre.y() + 12; ++y)
            for (int x = centre.x() - 12; x <= centre.x() + 12; ++x)
                if (a.rect().contains(x, y)) {
                    const QColor p = a.pixelColor(x, y);
                    n += p.red() > 200 && p.green() > 170 && p.blue() < 90;
                }
        return n;
    };
    // More than 10 yellow pixels counts as a ring. Only the first five rows, the numbered ones,
    // may have one.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(yellowAround(i) > 10, i < 5) << "row " << i + 1;
}

TEST(ReportPictures, SquareCentresThePictureOnWhite)
{
    // 5 x 2 on a square of 5: top margin 1, and the picture one pixel taller (odd margin 3).
    const QImage sq = SquarePicture(test::Plain({5, 2}, QColor(200, 0, 0)));
    ASSERT_EQ(sq.size(), QSize(5, 5));
    EXPECT_EQ(sq.format(), QImage::Format_RGB888);
    for (int y = 0; y < 5; ++y) {
        const bool picture = y >= 1 && y <= 3;
        // Column 2 is the middle; red there marks picture rows. Column 0 is white exactly on
        // margin rows, because a 5-wide picture spans the full width.
        EXPECT_EQ(qRed(sq.pixel(2, y)) > 150 && qGreen(sq.pixel(2, y)) < 100, picture) << "row " << y;
        EXPECT_EQ(sq.pixel(0, y) == qRgb(255, 255, 255), !picture) << "row " << y;
    }
    // Here the square's side comes from the height, so the white margins are on the left and right
    // instead.
    const QImage tall = SquarePicture(test::Plain({3, 8}, QColor(0, 0, 200)));
    ASSERT_EQ(tall.size(), QSize(8, 8));
    EXPECT_EQ(tall.pixel(1, 4), qRgb(255, 255, 255)); // left margin (8 - 3) / 2 = 2
    EXPECT_NE(tall.pixel(2, 4), qRgb(255, 255, 255));
    EXPECT_NE(tall.pixel(5, 4), qRgb(255, 255, 255)); // right edge 8 - 2 = 6: one pixel wider
    EXPECT_EQ(tall.pixel(6, 4), qRgb(255, 255, 255));
}

TEST(ReportPictures, ThumbnailIsTheListPictureWithoutItsFrame)
{
    // FitIntoSquare builds the list picture. The report thumbnail is expected to be that picture
    // shifted by one pixel, so its corner pixels match list pixels (1, 1) and (ThumbSize,
    // ThumbSize).
    QImage listPicture = FitIntoSquare(test::Plain({40, 40}, QColor(10, 120, 10)), ThumbSize);
    const QImage t = ReportThumbnail(listPicture);
    ASSERT_EQ(t.size(), QSize(ThumbSize, ThumbSize));
    EXPECT_EQ(t.pixel(0, 0), listPicture.pixel(1, 1));
    EXPECT_EQ(t.pixel(ThumbSize - 1, ThumbSize - 1), listPicture.pixel(ThumbSize, ThumbSize));
    // A null picture still yields a full-size thumbnail.
    EXPECT_EQ(ReportThumbnail(QImage()).size(), QSize(ThumbSize, ThumbSize));
}

class ReportFiles : public test::AppTest {
protected:
    // QDir::System is included so special entries, not only regular files, count as leftovers.
    QStringList FilesInTemp() const { return QDir(dir.filePath("temp")).entryList(QDir::Files | QDir::System); }
    // Reports use CR LF line ends, so the text is split on "\r\n". `raw` optionally returns the
    // undecoded bytes for byte-level checks.
    static QStringList ReadLines(const QString& path, QByteArray* raw = nullptr)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (raw)
            *raw = bytes;
        return QString::fromLocal8Bit(bytes).split("\r\n");
    }
};

TEST_F(ReportFiles, TenPairsGiveNineThumbnailPairsAndThreeGroups)
{
    // Ten rows go in, but MoleCount, the thumbnail lists and the HTML all stop at nine.
    test::ReportCase c = test::RowsOnAGrid(10);
    TFormPrintHtmlGen gen;
    gen.SetInput(c.input);
    const QString report = tempPath("Print_P1_1.html");
    ASSERT_TRUE(gen.Generate(report));
    EXPECT_EQ(gen.MoleCount, 9);
    ASSERT_EQ(gen.ImgNLPaths.size(), 9);
    ASSERT_EQ(gen.ImgNRPaths.size(), 9);
    // Each thumbnail must sit directly in the temp folder and be named ImgNL or ImgNR with an
    // index from 0 to 8 and a _P<digits>_<digits> suffix.
    const QRegularExpression unique("^" + QRegularExpression::escape(dir.filePath("temp")) + "/ImgN[LR][0-8]_P\\d+_\\d+\\.jpg$");
    for (const QString& p : gen.ImgNLPaths + gen.ImgNRPaths) {
        EXPECT_TRUE(unique.match(p).hasMatch()) << p.toStdString();
        const QImage t(p);
        EXPECT_EQ(t.size(), QSize(ThumbSize, ThumbSize)) << p.toStdString();
        // Group and other read bits must both be clear on every thumbnail.
        EXPECT_EQ(QFileInfo(p).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << "private: " << p.toStdString();
    }
    // Both overviews are square and 500 pixels wide.
    for (const QString& p : {gen.Img1Path, gen.Img2Path}) {
        const QImage o(p);
        EXPECT_EQ(o.width(), o.height()) << "square: " << p.toStdString();
        EXPECT_EQ(o.width(), 500);
    }

    QByteArray raw;
    const QStringList lines = ReadLines(report, &raw);
    EXPECT_TRUE(raw.endsWith("</html>\r\n"));
    // Equal counts mean every '\n' is preceded by '\r'.
    EXPECT_EQ(raw.count('\n'), raw.count("\r\n")) << "every line ends in CR LF";
    // 18 thumbnails = 9 rows x 2 sides, while nine datafields hold the nine rows' tables.
    EXPECT_EQ(lines.filter("class=\"singlemole\"").size(), 18);
    EXPECT_EQ(lines.filter("class=\"datafield\"").size(), 9);
    EXPECT_EQ(lines.filter("<th>9-B</th>").size(), 1);
    EXPECT_TRUE(lines.filter("10-").isEmpty()) << "the tenth pair is not shown";
    // The last follow-up thumbnail, at index 8, is referenced exactly once.
    EXPECT_EQ(lines.filter("src=\"" + gen.ImgNRPaths[8] + "\"").size(), 1);

    // DeleteFiles removes the pictures it wrote. The HTML file itself is left in place.
    gen.DeleteFiles();
    EXPECT_EQ(FilesInTemp(), QStringList{"Print_P1_1.html"}) << "every picture goes, the report stays for its caller";
}

TEST_F(ReportFiles, FivePairsGiveFiveNumbersAndOneGroup)
{
    // With five rows, all five get thumbnails and numbers, but only rows 1 to 3 get datafield
    // entries.
    test::ReportCase c = test::RowsOnAGrid(5);
    TFormPrintHtmlGen gen;
    gen.SetInput(c.input);
    ASSERT_TRUE(gen.Generate(tempPath("report.html")));
    EXPECT_EQ(gen.MoleCount, 5);
    EXPECT_EQ(gen.ImgNLPaths.size(), 5);
    for (const QString& p : gen.ImgNLPaths + gen.ImgNRPaths)
        EXPECT_TRUE(QFileInfo(p).size() > 0) << p.toStdString();
    const QStringList lines = ReadLines(tempPath("report.html"));
    EXPECT_EQ(lines.filter("class=\"datafield\"").size(), 3);
    EXPECT_EQ(lines.filter("<th>3-A</th>").size(), 1);
    EXPECT_TRUE(lines.filter("<th>4-A</th>").isEmpty()) << "rows 4 and 5 have pictures but no entries";
    // The overview is the picture made square (400 x 400 on white), numbers 1..5 drawn in.
    const QImage a(gen.Img1Path);
    ASSERT_EQ(a.size(), QSize(400, 400));
    for (int i = 0; i < 6; ++i) {
        // The horizontal offset stays zero, since the picture already spans the 400-pixel width.
        const QRect box(20 + 120 * (i % 3) + 5, 20 + 100 * (i / 3) + 5 + 50, 60, 60); // 50: (400 - 300) / 2
        EXPECT_EQ(WhiteIn(a, box) > 40, i < 5) << "row " << i + 1;
    }
    gen.DeleteFiles();
}

TEST_F(ReportFiles, ALinkPlantedAtTheReportIsNotFollowed)
{
    // A file outside the temp folder with known content, which a symbolic link at the report path
    // points to.
    const QString victim = dir.filePath("victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    const QString link = tempPath("Print_P1_2.html");
    ASSERT_TRUE(QFile::link(victim, link));
    test::ReportCase c = test::RowsOnAGrid(3);
    TFormPrintHtmlGen gen;
    gen.SetInput(c.input);
    // Both the generator and WriteFileNoFollow must refuse the linked path, and the target must
    // still read "keep" afterwards.
    EXPECT_FALSE(gen.Generate(link));
    EXPECT_FALSE(WriteFileNoFollow(link, "x"));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "keep");
    gen.DeleteFiles();
}

TEST_F(ReportFiles, NoTemporaryFolderMeansNoReport)
{
    // TEMP points to a folder that does not exist, so the generator has nowhere to put its
    // pictures.
    qputenv("TEMP", dir.filePath("missing/folder").toLocal8Bit());
    test::ReportCase c = test::RowsOnAGrid(3);
    TFormPrintHtmlGen gen;
    gen.SetInput(c.input);
    // Generation fails, and no report file appears at the requested path.
    EXPECT_FALSE(gen.Generate(dir.filePath("report.html")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("report.html")));
}

TEST_F(ReportFiles, FolderReportNamesItsPicturesBesideIt)
{
    test::ReportCase c = test::RowsOnAGrid(4);
    const QString out = dir.filePath("out");
    QString error;
    // On failure, `error` carries the reason and is printed with the assertion.
    ASSERT_TRUE(WriteReportFolder(c.input, out, error)) << error.toStdString();
    const QStringList lines = ReadLines(out + "/report.html");
    // Pictures in the folder report are referenced by bare file names relative to report.html, and
    // their indices start at 1 (Img1, ImgNR2, ImgNL3).
    EXPECT_EQ(lines.filter("<img src=\"Img1.jpg\" width=\"100%\" />").size(), 1);
    EXPECT_EQ(lines.filter("<img src=\"ImgNR2.jpg\" width=\"100%\" />").size(), 1);
    for (const char* name : {"Img1.jpg", "Img2.jpg", "ImgNL3.jpg", "ImgNR3.jpg"})
        EXPECT_TRUE(QImage(out + "/" + name).width() > 0) << name;
    // A shorter report later leaves no thumbnails of the longer one.
    test::ReportCase shorter = test::RowsOnAGrid(2);
    // Writing two rows into the same folder must remove ImgNL3 from the four-row report while
    // keeping ImgNL1.
    ASSERT_TRUE(WriteReportFolder(shorter.input, out, error));
    EXPECT_FALSE(QFileInfo::exists(out + "/ImgNL3.jpg"));
    EXPECT_TRUE(QFileInfo::exists(out + "/ImgNL1.jpg"));
}

} // namespace
