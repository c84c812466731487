/*
 * Writes the one-page HTML report and the JPEG pictures it shows. FormatFixed and ReportCells turn
 * a row's moles into table texts, and ReportLines builds the HTML from the input and a
 * TReportPictures that names every picture file. OverviewWithNumbers rings and numbers the moles
 * on each analysis picture through LayOutLabels, and SquarePicture then pads it square.
 * TFormPrintHtmlGen::Generate writes everything under unique temporary names that DeleteFiles
 * removes afterwards; WriteReportFolder writes the same set under fixed names into one folder.
 * Both take at most ReportMaxRows rows and write the HTML last.
 */
#include "report/TFormPrintHtmlGen.h"

#include "analysis/ChangeWords.h"
#include "analysis/Naevus.h"
#include "analysis/Thumbnails.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "platform/core/UniqueTempFileName.h"
#include "report/LabelLayout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <numbers>
#include <string>
#include <unistd.h>

namespace varnel {

namespace {

// Adds one to a string of decimal digits.
void IncrementDigits(std::string& digits)
{
    // Carries from the last digit: "199" becomes "200", and "999" turns into "000" before the loop
    // ends and then gets a leading "1".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

QString Grouped(const QString& digits, const QString& separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes before each digit whose count of digits still to come, itself included,
        // is a multiple of three: "1234567" gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

QString Percent(double value, const QLocale& locale)
{
    // Non-finite values, such as a ratio against a zero area, show as "-". Other values get no
    // decimals, e.g. 12.5 gives "13%".
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return FormatFixed(value, 0, locale) + _("%");
}

QString ShortDate(const QDateTime& dt, const QLocale& locale)
{
    // An invalid date gives an empty string, so the heading ends after the dash.
    return dt.isValid() ? locale.toString(dt.date(), QLocale::ShortFormat) : QString();
}

// A font whose text cell (ascent + descent) is `height` pixels, as a bitmap canvas sizes its
// font by a positive height.
QFont CellHeightFont(QFont font, int height)
{
    font.setPixelSize(height);
    const QFontMetricsF fm(font);
    if (fm.height() > 0)
        font.setPixelSize(std::max(1, int(std::lround(double(height) * height / fm.height()))));
    return font;
}

// Pixels kept free between two numbers: a tenth of their height, at least two.
int LabelGap(int height)
{
    // Height 150 gives 15, height 15 gives 2.
    return std::max(2, height / 10);
}

// A line from just outside the mole (`clearance` from its centre) to the nearest point of the
// number's box.
void DrawLeader(QPainter& p, QPoint anchor, const QRect& box, double clearance, double width)
{
    // Clamping the anchor into the box gives the box point nearest to it. right() + 1 and bottom()
    // + 1 are the box's outer edges because QRect's right and bottom are inclusive.
    const QPointF target(std::clamp(double(anchor.x()), double(box.left()), double(box.right() + 1)),
                         std::clamp(double(anchor.y()), double(box.top()), double(box.bottom() + 1)));
    const QPointF d = target - QPointF(anchor);
    const double length = std::hypot(d.x(), d.y());
    // No leader is drawn when the box comes within the clearance plus a pixel of the centre, which
    // includes an anchor inside the box.
    if (length <= clearance + 1.0)
        return;
    // The line starts `clearance` along the direction from the centre to the box.
    const QPointF start = QPointF(anchor) + d * (clearance / length);
    // A dark line two pixels wider is drawn first and the white one over it, giving a white leader
    // with a dark edge.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), width + 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(start, target);
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(start, target);
}

// "Check" or "Ok" as the results lists caption the row.
QString Verdict(const TReportRow& row)
{
    return row.Check ? _("Check") : _("Ok");
}

// What changed about the row's moles.
QString Words(const TReportRow& row, const TReportInput& input, const QLocale& locale)
{
    const QString change = DescribeChange(row.NaevusL, row.NaevusR, input.SkinToneShift, locale).Text;
    // Escaping comes last, so the change words and the time line both come out HTML-escaped.
    return (row.Timeline.isEmpty() ? change : change + QStringLiteral(" (") + row.Timeline + QLatin1Char(')')).toHtmlEscaped();
}

QString PictureName(const QString& stem, int m)
{
    // e.g. "ImgNL" and 3 give "ImgNL3".
    return stem + QString::asprintf("%i", m);
}

} // namespace

QString FormatFixed(double value, int decimals, const QLocale& locale, bool grouped)
{
    // Rounds on the 15 significant decimal digits that %.14e prints rather than on the binary
    // value, so 2.675 with two decimals gives "2.68".
    if (!std::isfinite(value))
        return locale.toString(value);
    decimals = std::clamp(decimals, 0, 18);
    // 15 significant digits: value = D * 10^(exponent - 14) with D the 15 digits.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    // The buffer reads "d.dddddddddddddde±XX": the leading digit, the 14 after the point, and the
    // exponent read from the sign after 'e' onwards.
    digits += buffer[0];
    digits.append(buffer + 2, 14);
    const int exponent = std::atoi(buffer + 17);
    // Values of 10^15 or more have integer digits beyond the 15 kept.
    if (exponent >= 15) // more integer digits than the precision: the scientific form
        return locale.toString(value, 'E', 14);
    // The integer round(|value| * 10^decimals), ties away from zero, as digits.
    const int shift = exponent - 14 + decimals;
    std::string whole;
    // Appending zeros multiplies by 10^shift; e.g. 123456789012345 with one decimal has shift 14 −
    // 14 + 1 = 1.
    if (shift >= 0) {
        whole = digits + std::string(std::size_t(shift), '0');
    } else if (-shift <= 15) {
        const std::size_t keep = std::size_t(15 + shift);
        whole = digits.substr(0, keep);
        if (digits[keep] >= '5')
            IncrementDigits(whole);
    }
    const auto firstNonZero = whole.find_first_not_of('0');
    // Leading zeros go, and an all-zero result becomes empty, so a negative value that rounds to
    // zero prints without a minus: −0.001 with one decimal gives "0.0".
    whole = firstNonZero == std::string::npos ? std::string() : whole.substr(firstNonZero);
    const bool negative = value < 0 && !whole.empty();
    // Padded to one more digit than the decimals, so an integer digit is always there: "5" with
    // two decimals becomes "005", printed "0.05".
    if (whole.size() < std::size_t(decimals) + 1)
        whole.insert(0, std::size_t(decimals) + 1 - whole.size(), '0');
    const QString text = QString::fromLatin1(whole);
    QString integer = text.left(text.size() - decimals);
    if (grouped)
        integer = Grouped(integer, locale.groupSeparator());
    QString out = negative ? QStringLiteral("-") : QString();
    out += integer;
    if (decimals > 0)
        out += locale.decimalPoint() + text.right(decimals);
    return out;
}

TReportCells ReportCells(const TNaevus* a, const TNaevus* b, const QLocale& locale)
{
    TReportCells c;
    // A mole of one photograph only has no area to compare with: its own area in mm2, and the
    // change column says what happened to it ("new", "vanished").
    auto ownArea = [&locale](const TNaevus* n) { return FormatFixed(n->AreaInMM(), 1, locale) + QStringLiteral(" mm\u00B2"); };
    if (a) {
        // A paired A mole is the 100 % reference; a mole in one photograph only shows its own area
        // in mm².
        c.AreaA = b ? Percent(100.0, locale) : ownArea(a);
        c.BrightnessA = FormatFixed(a->Brightness, 1, locale);
    }
    if (b) {
        // B is a percentage of A: 4 mm² to 5 mm² gives "125%" here and "25%" as the difference. A
        // zero A area gives "-" through Percent.
        c.AreaB = a ? Percent(b->AreaInMM() * 100 / a->AreaInMM(), locale) : ownArea(b);
        c.BrightnessB = FormatFixed(b->Brightness, 1, locale);
    }
    if (a && !b)
        c.AreaDiff = _("vanished");
    if (b && !a)
        c.AreaDiff = _("new");
    if (a && b) {
        c.AreaDiff = Percent((b->AreaInMM() / a->AreaInMM() - 1) * 100, locale);
        // The brightness difference is B minus A with one decimal; a row with neither mole leaves
        // every cell empty.
        c.BrightnessDiff = FormatFixed(b->Brightness - a->Brightness, 1, locale);
    }
    return c;
}

QStringList ReportLines(const TReportInput& input, const TReportPictures& pictures, int moleCount, const QLocale& locale)
{
    QStringList l;
    // Each entry is one line of the HTML; the callers join them with CRLF.
    l << "<html>" << "<head>" << "<style type=\"text/css\">" << "<!--";
    l << "h1   {font-family: tahoma,verdana,arial,sans-serif; font-style: normal; font-size: 14pt; color:#639DDB }";
    l << "h2   {font-family: tahoma,verdana,arial,sans-serif; font-style: normal; font-size: 12pt; color:#9D9D9D }";
    l << "p    {font-family: tahoma,verdana,arial,sans-serif; font-size: 11pt;}";
    l << "ul  {font-family: tahoma,verdana,arial,sans-serif; font-size: 10pt;}";
    l << "-->";
    l << "html {height: 100%;}";
    l << "body {background-color: white; height: 100%}";
    l << "h1 { text-align: center;  font-size: 200%; font-family: tahoma,verdana,arial,sans-serif;  margin-bottom: 10px; margin-top: 0px; }";
    l << "p    {font-family: tahoma,verdana,arial,sans-serif; font-size: 9pt;}";
    l << "table.preview { width: 100%; height: 30%; align:center; vertical-align: middle; }";
    l << "table.details { width: 100%; align:center; vertical-align: middle; font-family: tahoma, verdana,arial,sans-serif; font-size: 8pt;}";
    l << "th.previewdate { text-align: center; font-family: tahoma,verdana,arial,sans-serif; font-size: 11pt;}";
    l << "td.previewimage { width: 100%; text-align: center; border:1px solid #d0d0d0; }";
    l << "th.detailmainheader { width: 16%; text-align: center; font-size: 140%; font-family: tahoma, verdana,arial,sans-serif; font-size: 10pt;}";
    l << "th.detailname { text-align: left; font-family: tahoma, verdana,arial,sans-serif; font-size: 10pt;}";
    l << "td.singlemole { border: solid 1px gray; text-align: center; font-family: verdana,arial,sans-serif; }";
    l << "td.singlemole img {  }";
    l << "td.datafield  { border: solid 1px gray; text-align: center; font-family: tahoma, verdana,arial,sans-serif; font-size: 8pt}";
    l << "td.datafield table {  }";
    l << "table.datatable { width: 100%; }";
    l << "table.datatable td, table.datatable th { width:16%; font-family: tahoma, verdana,arial,sans-serif; font-size: 8pt}";
    l << "</style>" << "</head>" << "<body>";

    // A path with a quote or an ampersand would end the attribute early.
    const auto src = [](const QString& path) { return path.toHtmlEscaped(); };

    l << "<h1>Varnel Home</h1>";
    l << "<table class=\"preview\">" << "\t<tr>";
    l << "\t\t<th class=\"previewdate\" width=\"50%\">" + _("Baseline image") + " - " + ShortDate(input.DateA, locale) + "</th>";
    l << "\t\t<th class=\"previewdate\" width=\"50%\">" + _("Follow-up image") + " - " + ShortDate(input.DateB, locale) + "</th>";
    l << "\t</tr>" << "\t<tr>";
    l << "\t\t<td class=\"previewimage\" width=\"50%\"><img src=\"" + src(pictures.Img1) + "\" width=\"100%\" /></td>";
    l << "\t\t<td class=\"previewimage\" width=\"50%\"><img src=\"" + src(pictures.Img2) + "\" width=\"100%\" /></td>";
    l << "\t</tr>" << "</table>";

    l << "<table class=\"details\">";
    // The smallest of the four counts, so Rows, NL and NR are only indexed within range.
    const int rows = std::min({moleCount, int(input.Rows.size()), int(pictures.NL.size()), int(pictures.NR.size())});
    // Moles go in groups of three, each a spacer row, a row of six thumbnails (A then B per mole)
    // and a row of three data tables. Only whole groups are laid out here, so 8 rows give two
    // groups.
    for (int g = 0; g < rows / 3; ++g) {
        l << "\t<tr>" << "\t<td colspan=\"2\">&nbsp;</td>" << "\t</tr>" << "\t<tr>";
        for (int m = 3 * g; m < 3 * g + 3; ++m) {
            l << "\t\t<td class=\"singlemole\" width=\"16%\"><img src=\"" + src(pictures.NL[m]) + "\" width=\"100%\" /></td>";
            l << "\t\t<td class=\"singlemole\" width=\"16%\"><img src=\"" + src(pictures.NR[m]) + "\" width=\"100%\" /></td>";
        }
        l << "\t</tr>" << "\t<tr>";
        for (int m = 3 * g; m < 3 * g + 3; ++m) {
            const TReportRow& row = input.Rows[std::size_t(m)];
            const TReportCells c = ReportCells(row.NaevusL, row.NaevusR, locale);
            // Row numbers start at 1, matching the numbers drawn on the overview pictures.
            const QString number = QString::number(m + 1);
            l << "\t\t\t<td class=\"datafield\" colspan=\"2\">" << "\t\t\t\t<table class=\"datatable\">" << "\t\t\t\t\t<tr>";
            // The corner names the row's verdict, so a grey print keeps it.
            l << "\t  \t\t\t\t\t<th>" + Verdict(row) + "</th>";
            l << "\t\t\t\t\t\t<th>" + number + "-" + _("A") + "</th>";
            l << "\t\t\t\t\t\t<th>" + number + "-" + _("B") + "</th>";
            l << "\t\t\t\t\t\t<th>Diff</th>" << "\t\t\t\t\t</tr>" << "\t\t\t\t\t<tr>";
            l << "\t\t\t\t\t\t<th class=\"detailname\">" + _("Area") + "</th>";
            for (const QString* v : {&c.AreaA, &c.AreaB, &c.AreaDiff})
                l << "\t\t\t\t\t\t<td>" + *v + "</td>";
            l << "\t\t\t\t\t</tr>" << "\t\t\t\t\t<tr>";
            l << "\t\t\t\t\t\t<th class=\"detailname\">" + _("Brightness") + "</th>";
            for (const QString* v : {&c.BrightnessA, &c.BrightnessB, &c.BrightnessDiff})
                l << "\t\t\t\t\t\t<td>" + *v + "</td>";
            l << "\t\t\t\t\t</tr>" << "\t\t\t\t</table>" << "\t\t\t</td>";
        }
    }
    l << "\t\t</tr>" << "</table>";
    // What changed about every numbered row, in one small paragraph: the report stays one page.
    if (rows > 0) {
        QStringList changes;
        for (int m = 0; m < rows; ++m) {
            const TReportRow& row = input.Rows[std::size_t(m)];
            // e.g. "1 - Check: …; 2 - Ok: …" for every row up to `rows`.
            changes << QString::number(m + 1) + " - " + Verdict(row) + ": " + Words(row, input, locale);
        }
        l << "<p style=\"font-size: 7pt; margin-top: 2px; margin-bottom: 0px;\">" + changes.join("; ") + "</p>";
    }
    // Legend, meanings and disclaimer in one small paragraph: the report stays one page.
    l << "<p style=\"font-size: 6pt; margin-top: 2px; margin-bottom: 0px;\">"
             + _("Check: changed conspicuously, show it to your doctor. Ok: no conspicuous change. A: the older "
                 "photograph, B: the newer one.").toHtmlEscaped()
             + " "
             + _("Area: in percent of the area in A (in square millimetres for a mole in one photograph only). "
                 "Brightness: the mole's mean grey level, 0 black to 255 white (lower is darker). Diff: B minus A.").toHtmlEscaped()
             + " ";
    // The disclaimer's translation is trimmed before escaping, which drops its trailing space.
    l << "<span style=\"font-size: 6pt; color: #639DDB;\">"
             + _("Assessment is for informational purpose only and cannot replace a regular mole check at your skin doctor. ")
                   .trimmed()
                   .toHtmlEscaped()
             + "</span></p>";
    l << "</body>" << "</html>";
    return l;
}

namespace {
// The yellow of the rings around numbered moles.
const QColor RingColour(0xFF, 0xD6, 0x00);
} // namespace

QImage OverviewWithNumbers(const QImage& picture, const std::vector<TReportRow>& rows, int count, bool baseline)
{
    // RGB32 gives the painter a format it draws on; a null picture is returned as it is.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    if (out.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // Every number's box at full height, then a layout that keeps them apart and inside.
    struct Number {
        int row;
        int height;
        double ppmm;
        TLabelRequest request;
    };
    std::vector<Number> numbers;
    const int n = std::min(count, int(rows.size()));
    for (int m = 0; m < n; ++m) {
        const TNaevus* naevus = baseline ? rows[std::size_t(m)].NaevusL : rows[std::size_t(m)].NaevusR;
        // Moles missing from this photograph, or without a centre, get no number and no ring.
        if (!naevus || !naevus->CMInPixel)
            continue;
        const double ppmm = naevus->FPpMM;
        // The number is 15 mm tall at full size: 10 pixels per mm give 150 pixels.
        const int height = int(std::trunc(ppmm * 3 * 5.0));
        if (height <= 0)
            continue;
        const QFontMetrics fm(CellHeightFont(font, height));
        // Anchor and corner are truncated. With 10 pixels per mm and a centre at (100.7, 200.2),
        // the anchor is (100, 200) and the corner, 12.5 pixels further, is (113, 212).
        const QPoint anchor(int(std::trunc(naevus->CMInPixel->x)), int(std::trunc(naevus->CMInPixel->y)));
        const QPoint corner(int(std::trunc(ppmm * 5.0 * 0.25 + naevus->CMInPixel->x)),
                            int(std::trunc(ppmm * 5.0 * 0.25 + naevus->CMInPixel->y)));
        // The box is the number's advance width by the font's cell height, at least a pixel each.
        const QSize size(std::max(1, fm.horizontalAdvance(QString::number(m + 1))), std::max(1, fm.height()));
        numbers.push_back({m, height, ppmm, {anchor, corner, size}});
    }
    std::vector<TLabelRequest> requests;
    int tallest = 0;
    for (const Number& number : numbers) {
        requests.push_back(number.request);
        tallest = std::max(tallest, number.request.Size.height());
    }
    // Gap and minimum height follow the tallest box: 150 pixels give a 15-pixel gap and a 37-pixel
    // minimum.
    const TLabelLayout layout = LayOutLabels(out.size(), requests, LabelGap(tallest), std::max(8, tallest / 4));
    // A small ring around each numbered mole says which mole a number means, also in a cluster:
    // yellow with a dark edge, a little wider than the mole (at least 1.5 mm across its radius).
    for (const Number& number : numbers) {
        const TNaevus* naevus = baseline ? rows[std::size_t(number.row)].NaevusL : rows[std::size_t(number.row)].NaevusR;
        // The mole's radius is that of a circle of its area: 314 pixels give about 10. With 10
        // pixels per mm the ring radius is max(15, 14 + 3) = 17 and its width 2.5.
        const double moleRadius = naevus->AreaInPixel > 0 ? std::sqrt(naevus->AreaInPixel / std::numbers::pi) : 0.0;
        const double radius = std::max(number.ppmm * 1.5, moleRadius * 1.4 + number.ppmm * 0.3);
        const double width = std::max(1.5, number.ppmm * 0.25);
        const QPointF centre(naevus->CMInPixel->x, naevus->CMInPixel->y);
        p.setBrush(Qt::NoBrush);
        // A dark ring of double width under the yellow one leaves a dark edge of half a width on
        // each side; rings come before numbers, so numbers lie on top.
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), width * 2));
        p.drawEllipse(centre, radius, radius);
        p.setPen(QPen(RingColour, width));
        p.drawEllipse(centre, radius, radius);
    }
    // Boxes come back in request order, which is the order of `numbers`.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const QRect& box = layout.Boxes[i];
        if (box.isEmpty())
            continue;
        const Number& number = numbers[i];
        // The font shrinks with the layout's scale: 150 pixels at 0.8 become 120.
        const QFont f = CellHeightFont(font, std::max(1, int(std::trunc(number.height * layout.Scale))));
        const QFontMetrics fm(f);
        // A number moved away from its mole points to it.
        if (box.topLeft() != number.request.Preferred)
            DrawLeader(p, number.request.Anchor, box, number.ppmm * 5.0 * 0.25, std::max(1.0, box.height() / 16.0));
        p.save();
        // Clipped to the box, so neither the glyphs nor their edge are drawn outside it.
        p.setClipRect(box);
        QPainterPath text;
        // The baseline lies the font's ascent below the box top.
        text.addText(QPointF(box.left(), box.top() + fm.ascent()), f, QString::number(number.row + 1));
        // A thin dark edge keeps the white number readable on light skin and in grey print.
        p.strokePath(text, QPen(QColor(0x30, 0x30, 0x30), std::max(1.0, box.height() / 24.0)));
        // Filled after stroking, so only the outer half of the dark edge stays visible.
        p.fillPath(text, Qt::white);
        p.restore();
    }
    return out;
}

QImage SquarePicture(const QImage& picture)
{
    const int w = picture.width(), h = picture.height();
    // Pads to a white square with the picture centred: 800 × 600 gives an 800-pixel square with
    // the picture from y = 100 to 700.
    const int s = std::max(w, h);
    QImage square(s, s, QImage::Format_RGB888);
    square.fill(Qt::white);
    // An empty picture gives an empty square.
    if (s == 0)
        return square;
    const int left = (s - w) / 2, top = (s - h) / 2;
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(left, top, s - 2 * left, s - 2 * top), picture);
    return square;
}

QImage ReportThumbnail(const QImage& listPicture)
{
    const int s = ThumbSize;
    // List pictures of ThumbSize + 2 a side are used as they are, and others go through
    // FitIntoSquare first. Then the ThumbSize square inside a one-pixel border is cut out.
    const QImage framed = listPicture.size() == QSize(s + 2, s + 2) ? listPicture : FitIntoSquare(listPicture, s);
    return framed.copy(1, 1, s, s).convertToFormat(QImage::Format_RGB888);
}

QByteArray JpegBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A failed encoding gives empty bytes, which WriteFileNoFollow refuses, so it counts as a
    // failed write.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB888)))
        return QByteArray();
    return bytes;
}

bool WriteFileNoFollow(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link; new files get
    // 0600 and existing ones are truncated.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool good = WriteAll(fd, bytes);
    // A failing close fails the write as well.
    return ::close(fd) == 0 && good;
}

bool TFormPrintHtmlGen::Generate(const QString& reportPath)
{
    try {
        ImgNLPaths.clear();
        ImgNRPaths.clear();
        Img1Path = UniqueTempFileName(QStringLiteral("Img1"), QStringLiteral(".jpg"));
        Img2Path = UniqueTempFileName(QStringLiteral("Img2"), QStringLiteral(".jpg"));
        // At most ReportMaxRows rows get pictures and lines.
        MoleCount = std::min(int(m_input.Rows.size()), ReportMaxRows);
        if (Img1Path.isEmpty() || Img2Path.isEmpty())
            return false;
        for (int m = 0; m < MoleCount; ++m) {
            // Each path is recorded before its file is written, so DeleteFiles also finds the
            // files of a generation that stopped halfway.
            ImgNLPaths << UniqueTempFileName(PictureName(QStringLiteral("ImgNL"), m), QStringLiteral(".jpg"));
            ImgNRPaths << UniqueTempFileName(PictureName(QStringLiteral("ImgNR"), m), QStringLiteral(".jpg"));
            const TReportRow& row = m_input.Rows[std::size_t(m)];
            if (!WriteFileNoFollow(ImgNRPaths.last(), JpegBytes(ReportThumbnail(row.ThumbR)))
                || !WriteFileNoFollow(ImgNLPaths.last(), JpegBytes(ReportThumbnail(row.ThumbL))))
                return false;
        }
        // The overviews are numbered for the same MoleCount rows as the tables.
        if (!WriteFileNoFollow(Img1Path, JpegBytes(SquarePicture(OverviewWithNumbers(m_input.PictureL, m_input.Rows, MoleCount, true))))
            || !WriteFileNoFollow(Img2Path, JpegBytes(SquarePicture(OverviewWithNumbers(m_input.PictureR, m_input.Rows, MoleCount, false)))))
            return false;
        const TReportPictures pictures{Img1Path, Img2Path, ImgNLPaths, ImgNRPaths};
        const QStringList lines = ReportLines(m_input, pictures, MoleCount);
        // Lines are joined with CRLF and encoded in the local 8-bit encoding.
        return WriteFileNoFollow(reportPath, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit());
    } catch (const std::exception&) {
        return false;
    }
}

void TFormPrintHtmlGen::DeleteFiles()
{
    // Empty names, left where no name could be made, are skipped.
    for (const QString& path : QStringList{Img1Path, Img2Path} + ImgNLPaths + ImgNRPaths)
        if (!path.isEmpty())
            QFile::remove(path);
}

bool WriteReportFolder(const TReportInput& input, const QString& dir, QString& error)
{
    const QDir folder(dir);
    // Every failure names the file it stopped at; a folder that cannot be made names the folder
    // itself.
    const auto fail = [&](const QString& name) {
        error = _("The report cannot be written into %1.").arg(folder.filePath(name));
        return false;
    };
    if (!QDir().mkpath(dir))
        return fail(QString());
    const int count = std::min(int(input.Rows.size()), ReportMaxRows);
    // The names are relative to the folder, so report.html finds its pictures wherever the folder
    // lies.
    TReportPictures pictures{QStringLiteral("Img1.jpg"), QStringLiteral("Img2.jpg"), {}, {}};
    for (int m = 0; m < count; ++m) {
        pictures.NL << PictureName(QStringLiteral("ImgNL"), m) + QStringLiteral(".jpg");
        pictures.NR << PictureName(QStringLiteral("ImgNR"), m) + QStringLiteral(".jpg");
        const TReportRow& row = input.Rows[std::size_t(m)];
        if (!WriteFileReplacing(folder.filePath(pictures.NR.last()), JpegBytes(ReportThumbnail(row.ThumbR))))
            return fail(pictures.NR.last());
        if (!WriteFileReplacing(folder.filePath(pictures.NL.last()), JpegBytes(ReportThumbnail(row.ThumbL))))
            return fail(pictures.NL.last());
    }
    // Thumbnails of an earlier, longer report would otherwise look like part of this one.
    for (int m = count; m < ReportMaxRows; ++m)
        for (const char* stem : {"ImgNL", "ImgNR"})
            QFile::remove(folder.filePath(PictureName(QLatin1String(stem), m) + QStringLiteral(".jpg")));
    if (!WriteFileReplacing(folder.filePath(pictures.Img1),
                            JpegBytes(SquarePicture(OverviewWithNumbers(input.PictureL, input.Rows, count, true)))))
        return fail(pictures.Img1);
    if (!WriteFileReplacing(folder.filePath(pictures.Img2),
                            JpegBytes(SquarePicture(OverviewWithNumbers(input.PictureR, input.Rows, count, false)))))
        return fail(pictures.Img2);
    // The HTML is written last, after every picture it names.
    const QStringList lines = ReportLines(input, pictures, count);
    if (!WriteFileReplacing(folder.filePath(QStringLiteral("report.html")),
                            (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit()))
        return fail(QStringLiteral("report.html"));
    return true;
}

} // namespace varnel
