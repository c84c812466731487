// varnel-manual INPUT.html OUTPUT.pdf
// Lays an HTML manual out on A4 pages and prints it into a PDF file, with the page number
// at the foot of every page. Pictures are looked up relative to the HTML file. Runs without a
// screen (QT_QPA_PLATFORM=offscreen).
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: varnel-manual INPUT.html OUTPUT.pdf\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "varnel-manual: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(args[2]);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 22),
                                      QPageLayout::Millimeter));
    printer.setCreator(QStringLiteral("Varnel Home"));

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args[1]).absoluteFilePath()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setHtml(QString::fromUtf8(in.readAll()));
    printer.setDocName(doc.metaInformation(QTextDocument::DocumentTitle));

    // Lay the document out in page-sized pieces (in printer pixels) and draw each piece with a
    // page number under it.
    const QRectF body = printer.pageLayout().paintRectPixels(printer.resolution());
    const qreal footer = printer.resolution() * 0.35;
    const QSizeF pageSize(body.width(), body.height() - footer);
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setPageSize(pageSize);
    QPainter p;
    if (!p.begin(&printer)) {
        std::fprintf(stderr, "varnel-manual: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    const int pages = doc.pageCount();
    QFont small = font;
    small.setPointSizeF(8.5);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        p.save();
        p.translate(0, -i * pageSize.height());
        const QRectF clip(0, i * pageSize.height(), pageSize.width(), pageSize.height());
        doc.drawContents(&p, clip);
        p.restore();
        p.setFont(QFont(small, &printer));
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawText(QRectF(0, pageSize.height(), pageSize.width(), footer), Qt::AlignCenter,
                   QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
    }
    p.end();
    return QFileInfo(args[2]).size() > 0 ? 0 : 1;
}
