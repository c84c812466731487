#pragma once
// Moles with chosen measurements and plain-coloured pictures, so a test knows what every cell,
// number and picture of a report must be.
#include "analysis/Naevus.h"
#include "report/TFormPrintHtmlGen.h"

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

namespace varnel::test {

// A mole at (x, y) with `areaMM` square millimetres and the given brightness.
inline std::unique_ptr<TNaevus> Mole(double x, double y, double areaMM, double brightness, double ppmm = 4.0)
{
    auto n = std::make_unique<TNaevus>(nullptr, ppmm);
    n->CMInPixel->x = x;
    n->CMInPixel->y = y;
    n->AreaInPixel = areaMM * ppmm * ppmm;
    n->Brightness = brightness;
    return n;
}

inline QImage Plain(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

// `count` rows, each with a baseline and a follow-up mole on a 3-column grid, 100 pixels
// apart; the input owns nothing, `moles` keeps them.
struct ReportCase {
    std::vector<std::unique_ptr<TNaevus>> moles;
    TReportInput input;
};

inline ReportCase RowsOnAGrid(int count)
{
    ReportCase c;
    // 400 x 300 up to six rows, 400 x 500 for more.
    const QSize size(400, count <= 6 ? 300 : 500);
    c.input.PictureL = Plain(size, QColor(40, 60, 200));
    c.input.PictureR = Plain(size, QColor(40, 60, 200));
    for (int i = 0; i < count; ++i) {
        const double x = 20 + 120 * (i % 3), y = 20 + 100 * (i / 3);
        c.moles.push_back(Mole(x, y, 2.0, 80.0));
        c.moles.push_back(Mole(x, y, 3.0, 70.0));
        c.input.Rows.push_back({c.moles[c.moles.size() - 2].get(), c.moles.back().get(), Plain({132, 132}, QColor(20, 180, 40)),
                                Plain({132, 132}, QColor(20, 180, 40))});
    }
    return c;
}

} // namespace varnel::test

#include "platform/core/UniqueTempFileName.h"
#include "report/TFormPrintStatus.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace varnel::test {

// A report of `rows` grid rows written by the generator into the temporary folder; the
// generator keeps the picture paths.
inline QString WriteReport(TFormPrintHtmlGen& gen, const ReportCase& c)
{
    gen.SetInput(c.input);
    const QString path = UniqueTempFileName(QStringLiteral("Print"), QStringLiteral(".html"));
    return gen.Generate(path) ? path : QString();
}

// An HTML file of `paragraphs` numbered paragraphs (several pages for a few hundred).
inline QString WriteLongText(const QString& path, int paragraphs)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p>Paragraph %1 of a long text that needs more than one page.</p>").arg(i);
    html += QStringLiteral("</body></html>");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(html.toLocal8Bit());
    return path;
}

// What the print status window says while the pages are made: read every time the event loop
// turns (which the status window lets it do at every page); `onTick` may act on the window.
class StatusWatch {
public:
    StatusWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* s = qobject_cast<TFormPrintStatus*>(w);
                if (!s || !s->isVisible())
                    continue;
                Add(infos, s->InfoLabel()->text());
                Add(statuses, s->StatusLabel()->text());
                if (onTick)
                    onTick(s);
            }
        });
        m_timer.start();
    }
    QStringList infos, statuses;
    std::function<void(TFormPrintStatus*)> onTick;

private:
    static void Add(QStringList& list, const QString& text)
    {
        if (!text.isEmpty() && (list.isEmpty() || list.last() != text))
            list << text;
    }
    QTimer m_timer;
};

struct PdfInfo {
    int pages = 0;
    QString pageSize;
};

inline PdfInfo ReadPdfInfo(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    PdfInfo info;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+) pts")).match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    if (size.hasMatch())
        info.pageSize = size.captured(1);
    return info;
}

// Page 1 of the PDF as a picture, `dpi` pixels per inch (pdftoppm).
inline QImage RenderPdfPage(const QString& path, int dpi)
{
    QProcess p;
    const QString prefix = path + QStringLiteral(".page");
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-singlefile"), path, prefix});
    p.waitForFinished(30000);
    return QImage(prefix + QStringLiteral(".png"));
}

// How many pixels of `box` are close to `colour`.
inline int PixelsNear(const QImage& img, QRect box, QColor colour, int tolerance = 40)
{
    int n = 0;
    box &= img.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - colour.red()) < tolerance && std::abs(qGreen(c) - colour.green()) < tolerance
                && std::abs(qBlue(c) - colour.blue()) < tolerance)
                ++n;
        }
    return n;
}

// The smallest rectangle holding every pixel close to `colour`.
inline QRect Extent(const QImage& img, QColor colour)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (PixelsNear(img, QRect(x, y, 1, 1), colour) == 1)
                r |= QRect(x, y, 1, 1);
    return r;
}

inline const QColor OverviewColour(40, 60, 200);
inline const QColor ThumbColour(20, 180, 40);

} // namespace varnel::test
