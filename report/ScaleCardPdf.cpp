/*
 * Draws the printable scale card with a painter and writes it as a one-page PDF. DrawScaleCardPage
 * converts card millimetres into device units from the given resolution, then draws the title, cut
 * line, marker, patches, ruler and instructions. WriteScaleCardPdf sets up a full-page PDF printer
 * on a scratch file beside the target and lets DrawScaleCardPage paint it. It then checks the
 * result with CompletePdf and renames the scratch file over the target.
 */
#include "report/ScaleCardPdf.h"

#include "platform/core/Translate.h"
#include "report/PrintReport.h"
#include "report/THtmlViewer.h"
#include "workflow/ScaleCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextOption>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

using namespace scalecard;

void DrawScaleCardPage(QPainter& painter, double dotsPerInch, double pageWidthMm)
{
    // At 1200 dots per inch one millimetre is 1200 / 25.4 ≈ 47.2 device units.
    const double unit = dotsPerInch / 25.4; // device pixels per millimetre
    auto mm = [unit](double v) { return v * unit; };
    // Card coordinates are millimetres from the card's top-left corner; at() shifts them by the
    // card's place on the page before converting.
    auto at = [&](double x, double y) { return QPointF(mm(CardPageLeftMm + x), mm(CardPageTopMm + y)); };
    auto rect = [&](double x, double y, double w, double h) { return QRectF(at(x, y), QSizeF(mm(w), mm(h))); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    QFont title = painter.font();
    title.setFamily(QStringLiteral("DejaVu Sans"));
    title.setPointSizeF(16);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x63, 0x9D, 0xDB));
    // The title spans the page between the two side margins, e.g. 210 − 2 × 20 = 170 mm on A4
    // paper, 14 mm below the paper's top.
    painter.drawText(QRectF(mm(CardPageLeftMm), mm(14), mm(pageWidthMm - 2 * CardPageLeftMm), mm(10)),
                     Qt::AlignLeft | Qt::AlignVCenter, _("Varnel Home scale card"));

    // The card: its cut line, the marker as one filled outline (no seams between cells), the
    // patches and the ruler.
    painter.setPen(QPen(QColor(150, 150, 150), mm(0.25), Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect(0, 0, CardWidthMm, CardHeightMm));
    const auto cells = ScaleCardMarkerCells();
    const double cell = MarkerSideMm / MarkerCells;
    QPainterPath marker;
    // Under winding fill, simplified() merges the touching cell squares into one outline, and
    // antialiasing is switched off while it is filled.
    marker.setFillRule(Qt::WindingFill);
    for (int y = 0; y < MarkerCells; ++y)
        for (int x = 0; x < MarkerCells; ++x)
            if (cells[std::size_t(y)][std::size_t(x)])
                marker.addRect(rect(MarkerLeftMm + x * cell, MarkerTopMm + y * cell, cell, cell));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(marker.simplified(), Qt::black);
    // The grey patch is filled; the white patch is only outlined, the paper giving its white.
    painter.fillRect(rect(GreyPatchLeftMm, PatchTopMm, PatchSideMm, PatchSideMm), QColor(GreyLevel, GreyLevel, GreyLevel));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(150, 150, 150), mm(0.2)));
    painter.drawRect(rect(WhitePatchLeftMm, PatchTopMm, PatchSideMm, PatchSideMm));

    painter.setPen(QPen(Qt::black, mm(0.2), Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(at(RulerLeftMm, RulerYMm), at(RulerLeftMm + RulerLengthMm, RulerYMm));
    QFont small = title;
    small.setBold(false);
    small.setPointSizeF(6.5);
    painter.setFont(small);
    // One tick per millimetre, the end included. Every 10 mm the tick is 4.5 mm long and thicker
    // and carries a centimetre number (k = 30 gives "3"); every 5 mm it is 3 mm long, the rest 2
    // mm.
    for (int k = 0; k <= RulerLengthMm; ++k) {
        const double length = k % 10 == 0 ? 4.5 : k % 5 == 0 ? 3.0 : 2.0;
        painter.setPen(QPen(Qt::black, mm(k % 10 == 0 ? 0.25 : 0.15), Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(at(RulerLeftMm + k, RulerYMm), at(RulerLeftMm + k, RulerYMm + length));
        if (k % 10 == 0) {
            const QString label = k == 0 ? _("0 cm") : QString::number(k / 10);
            // The number's 10 mm box starts 5 mm left of the tick, so the number is centred under
            // it.
            painter.drawText(QRectF(at(RulerLeftMm + k - 5, RulerYMm + 4.6), QSizeF(mm(10), mm(3.4))), Qt::AlignCenter, label);
        }
    }
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(rect(GreyPatchLeftMm, PatchTopMm + PatchSideMm + 1.5, WhitePatchLeftMm + PatchSideMm - GreyPatchLeftMm, 8),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     _("Varnel Home scale card. Black square: %1 mm a side.").arg(QLocale().toString(MarkerSideMm, 'f', 0)));

    // What to do with it, in words.
    QTextDocument text;
    QFont body = title;
    body.setBold(false);
    body.setPointSizeF(10.5);
    text.setDefaultFont(body);
    text.setDocumentMargin(0);
    const QString side = QLocale().toString(MarkerSideMm, 'f', 0);
    // Each translated text is escaped for HTML on its own, the measuring text after its %1 is
    // filled in, so quotes in a translation cannot break the markup.
    QString html = QStringLiteral("<h3>%1</h3><p>%2</p><h3>%3</h3><p>%4</p><h3>%5</h3><p>%6</p>")
                       .arg(_("Printing").toHtmlEscaped(),
                            _("Print this page at 100 % (\"Actual size\"). Do not choose \"Fit to page\", \"Shrink to fit\" or "
                              "\"Scale to fit\" in the print dialog: they change the size of the card.")
                                .toHtmlEscaped(),
                            _("Checking the print").toHtmlEscaped(),
                            _("Measure the black square with a ruler: each side must be %1 mm, and the ruler on the card must "
                              "match your ruler from 0 to 8 cm. If your print differs a little, keep it: the program asks once "
                              "for the side you measured and works with that.")
                                .arg(side)
                                .toHtmlEscaped(),
                            _("Photographing").toHtmlEscaped(),
                            _("Cut the card out along its grey line. Lay it flat on the skin beside the region, or hold it "
                              "flat against the skin, fully in the picture and away from the moles, and photograph straight "
                              "on. The program finds the card, takes the pixels per millimetre from the black square and "
                              "leaves the card out when it looks for moles.")
                                .toHtmlEscaped());
    text.setHtml(html);
    // Laid out for the painter's device, so its point sizes are the page's.
    text.documentLayout()->setPaintDevice(painter.device());
    // The text wraps at the same width as the title.
    text.setTextWidth(mm(pageWidthMm - 2 * CardPageLeftMm));
    // The text starts 12 mm below the card's bottom edge; restore() afterwards undoes this shift
    // together with the font, pen and render hints.
    painter.translate(at(0, CardHeightMm + 12));
    text.drawContents(&painter);
    painter.restore();
}

bool WriteScaleCardPdf(const QString& pdfPath, QString& error)
{
    // The error is set first so every early return carries it; it is cleared only on success.
    error = _("The scale card cannot be written into %1.").arg(pdfPath);
    const QFileInfo target(pdfPath);
    // An empty path or a folder cannot take the card.
    if (pdfPath.isEmpty() || target.isDir())
        return false;
    // Printed into a new file beside the target and renamed over it: the target is replaced
    // whole, and a half-written card never stands under its name.
    QByteArray scratch = QFile::encodeName(QDir(target.absolutePath()).filePath(QStringLiteral(".scale-card.pdf.XXXXXX")));
    // mkstemp replaces the XXXXXX, creates the file with mode 0600 and opens it.
    const int fd = mkstemp(scratch.data());
    if (fd < 0)
        return false;
    // umask can only be read by setting it, so it is set to 0 and restored at once; with a mask of
    // 022 the file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const bool usable = fchmod(fd, 0666 & ~mask) == 0;
    ::close(fd);
    // Only the name is kept; the printer opens the file by that name.
    const QString scratchPath = QFile::decodeName(scratch);
    bool written = false;
    if (usable) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(scratchPath);
        // Full page puts the painter's origin at the paper's corner, which the card's millimetre
        // offsets are measured from.
        printer.setFullPage(true);
        printer.setPageLayout(QPageLayout(DefaultPaperSize(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        printer.setCreator(QStringLiteral("Varnel Home"));
        printer.setDocName(_("Varnel Home scale card"));
        QPainter painter;
        if (painter.begin(&printer)) {
            DrawScaleCardPage(painter, printer.resolution(), printer.pageLayout().fullRect(QPageLayout::Millimeter).width());
            // end() finishes the PDF and reports whether painting ended successfully.
            written = painter.end();
        }
        // rename replaces the target in one step, and it only runs when the scratch file passes
        // CompletePdf.
        written = written && CompletePdf(scratchPath)
                  && ::rename(scratch.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
    }
    // Any failure, a failed rename included, removes the scratch file.
    if (!written)
        QFile::remove(scratchPath);
    else
        error.clear();
    return written;
}

} // namespace varnel
