/*
 * Lays an HTML report out into pages and paints them onto one of two targets. Each Print or
 * PageCountFor builds a fresh document from the kept text, rewrites its style sheets for Qt's
 * rich-text engine, measures it on the target's LayoutDevice at the target's BodyRect size and
 * resizes per-cent pictures. Print then paints each requested page as a clipped slice of that one
 * long layout. TMetaFilePrinter records pages as QPictures against a device that only answers
 * metrics. TvwPrinter paints into a QPrinter and starts the job on its first NewPage.
 */
#include "report/THtmlViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>

namespace varnel {

namespace {

constexpr QPainter::RenderHints PageHints =
    QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;

int MillimetresToPixels(double mm, int dpi)
{
    // There are 25.4 mm per inch: 12 mm at 600 dpi gives lround(283.46) = 283 pixels.
    return int(std::lround(mm / 25.4 * dpi));
}

// A document that finds its pictures on disk: absolute paths as they are, relative ones
// beside the HTML file.
class TReportDocument : public QTextDocument {
public:
    explicit TReportDocument(QString baseDir, QObject* parent = nullptr)
        : QTextDocument(parent), m_baseDir(std::move(baseDir))
    {
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource)
            return QTextDocument::loadResource(type, name);
        // Local file URLs become paths and other names stay as written, so a relative name is
        // joined to the HTML file's folder below.
        QString path = name.isLocalFile() ? name.toLocalFile() : name.toString(QUrl::PreferLocalFile);
        if (QDir::isRelativePath(path) && !m_baseDir.isEmpty())
            path = QDir(m_baseDir).filePath(path);
        QImage picture(path);
        if (picture.isNull())
            return QVariant();
        return picture;
    }

private:
    QString m_baseDir;
};

// The width in per cent of every <img> of the text, in order; empty where an image has none.
std::vector<std::optional<double>> PercentWidths(const QString& html)
{
    static const QRegularExpression img(QStringLiteral("<img\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    // Matches width=50%, width="12.5%" or width='100 %'; a width without % leaves that picture's
    // entry empty.
    static const QRegularExpression width(QStringLiteral("\\bwidth\\s*=\\s*[\"']?\\s*([0-9]+(?:\\.[0-9]*)?)\\s*%"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::vector<std::optional<double>> out;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        // Only the attributes inside each tag are searched, so entry i belongs to the i-th <img>
        // of the text.
        const QRegularExpressionMatch m = width.match(it.next().captured(1));
        out.push_back(m.hasMatch() ? std::optional<double>(m.captured(1).toDouble()) : std::nullopt);
    }
    return out;
}

// The style sheets as Qt's rich-text engine understands them, as browsers read them: the
// comment marks that hide style rules from very old browsers go (the engine would drop the
// rules between them), and border shorthands get the order width, style, colour (the engine
// reads no other order).
QString RichTextStyles(const QString& html)
{
    static const QRegularExpression style(QStringLiteral("(<style\\b[^>]*>)(.*?)(</style\\s*>)"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression border(QStringLiteral("\\b(border(?:-top|-right|-bottom|-left)?)\\s*:\\s*([^;}]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(QStringLiteral("^(?:[0-9.]+[a-z%]*|thin|medium|thick)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lineStyle(
        QStringLiteral("^(?:none|hidden|dotted|dashed|solid|double|groove|ridge|inset|outset)$"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    for (auto it = style.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString sheet = m.captured(2);
        // Removing only the marks keeps the rules between them: `<!-- td {...} -->` becomes ` td
        // {...} `.
        sheet.remove(QStringLiteral("<!--"));
        sheet.remove(QStringLiteral("-->"));
        QString fixed;
        qsizetype at = 0;
        for (auto b = border.globalMatch(sheet); b.hasNext();) {
            const QRegularExpressionMatch d = b.next();
            QStringList w, s, c;
            for (const QString& token : d.captured(2).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                (width.match(token).hasMatch() ? w : lineStyle.match(token).hasMatch() ? s : c) << token;
            // Copies the text since the previous declaration, then the rewritten one; `at` moves
            // past the old value so it is not copied again, while the `;` or `}` after it stays.
            fixed += sheet.mid(at, d.capturedStart() - at) + d.captured(1) + QStringLiteral(": ") + (w + s + c).join(QLatin1Char(' '));
            at = d.capturedEnd();
        }
        fixed += sheet.mid(at);
        // The same splice for the whole text: what comes before this <style>, its opening tag, the
        // fixed sheet and its closing tag.
        out += html.mid(done, m.capturedStart() - done) + m.captured(1) + fixed + m.captured(3);
        done = m.capturedEnd();
    }
    return out + html.mid(done);
}

// Device pixels per picture pixel on `device`: the text layout scales pictures by a factor of
// its own (device resolution over the screen's), measured here on a probe picture.
double PictureScale(QPaintDevice* device)
{
    constexpr double ProbeWidth = 1000.0;
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setHtml(QStringLiteral("<img src=\"probe\" width=\"1000\" height=\"1\" />"));
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    probe.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("probe")), dot);
    probe.documentLayout()->setPaintDevice(device);
    // Wide enough that the probe line does not wrap, and documentSize forces the layout so the
    // line exists.
    probe.setTextWidth(1e7);
    probe.documentLayout()->documentSize();
    const QTextLayout* layout = probe.begin().layout();
    if (layout && layout->lineCount() > 0 && layout->lineAt(0).naturalTextWidth() > 0)
        return layout->lineAt(0).naturalTextWidth() / ProbeWidth;
    // Used when nothing could be measured: logical dpi over 96, or 1 without a device.
    return device ? device->logicalDpiY() / 96.0 : 1.0;
}

// Gives every picture with a width in per cent that share of the width available to it (its
// table cell or the page), keeping its aspect.
void FitPercentImages(QTextDocument& doc, const std::vector<std::optional<double>>& percents)
{
    struct Target {
        int position;
        QTextBlock block;
        QTextImageFormat format;
        double percent;
    };
    std::vector<Target> targets;
    std::size_t index = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            // Each image is one character, so k walks the images of a fragment, and index counts
            // images in document order to pick the PercentWidths entry of the same rank.
            for (int k = 0; k < f.length(); ++k, ++index)
                if (index < percents.size() && percents[index])
                    targets.push_back({f.position() + k, b, f.charFormat().toImageFormat(), *percents[index]});
        }
    if (targets.empty())
        return;
    const auto setWidth = [&doc](const Target& t, double width) {
        QTextImageFormat format = t.format;
        format.setWidth(width);
        // With only a width set, the layout derives the height from the picture's aspect.
        format.clearProperty(QTextFormat::ImageHeight);
        QTextCursor c(&doc);
        c.setPosition(t.position);
        // The cursor selects exactly the one image character whose format is replaced.
        c.setPosition(t.position + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
    };
    // First out of the way, so the cells take the widths the table gives them.
    for (const Target& t : targets)
        setWidth(t, 1);
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const double scale = PictureScale(layout->paintDevice());
    std::vector<double> widths;
    for (const Target& t : targets)
        widths.push_back(std::floor(layout->blockBoundingRect(t.block).width() * t.percent / 100.0 / scale));
    for (std::size_t i = 0; i < targets.size(); ++i)
        setWidth(targets[i], std::max(1.0, widths[i]));
}

void PaintPage(QTextDocument& doc, QPainter& painter, const QRectF& body, int page)
{
    // Pages are consecutive slices one body high: page 3 with a 5000-pixel body covers document y
    // 10000..15000.
    const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
    painter.save();
    // Moves the slice so its top lands on the body's top edge, and the clip keeps the neighbouring
    // pages' lines out.
    painter.translate(body.left(), body.top() - view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace

// ---- the preview's page target

// Measures like a printer of the given resolution and paper; nothing paints on it.
class TMetaFilePrinter::LayoutDeviceImpl : public QPaintDevice {
public:
    LayoutDeviceImpl(QSize paperPx, int dpi) : m_paper(paperPx), m_dpi(dpi) {}
    // With no paint engine the device serves only the layout's measurements.
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_paper.width();
        case PdmHeight:
            return m_paper.height();
        case PdmWidthMM:
            // Millimetres from pixels: 4961 pixels at 600 dpi give lround(210.02) = 210.
            return int(std::lround(m_paper.width() * 25.4 / m_dpi));
        case PdmHeightMM:
            return int(std::lround(m_paper.height() * 25.4 / m_dpi));
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    QSize m_paper;
    int m_dpi;
};

namespace {

struct DefaultPaper {
    QPageSize size{QPageSize::A4};
    QMarginsF printable;
};

DefaultPaper DefaultPrinterPaper()
{
    DefaultPaper paper;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a default printer the paper is A4 with zero printable margins, and the same holds
    // when the printer's paper is invalid.
    if (info.isNull())
        return paper;
    QPrinter printer(info);
    const QPageLayout layout = printer.pageLayout();
    if (layout.pageSize().isValid()) {
        paper.size = layout.pageSize();
        paper.printable = layout.margins(QPageLayout::Millimeter);
    }
    return paper;
}

} // namespace

QPageSize DefaultPaperSize()
{
    return DefaultPrinterPaper().size;
}

TMetaFilePrinter::TMetaFilePrinter()
{
    const DefaultPaper paper = DefaultPrinterPaper();
    Setup(paper.size, paper.printable, 600);
}

TMetaFilePrinter::TMetaFilePrinter(const QPageSize& paper, const QMarginsF& printable, int dpi)
{
    Setup(paper, printable, dpi);
}

void TMetaFilePrinter::Setup(const QPageSize& paper, const QMarginsF& printable, int dpi)
{
    // A resolution of 0 or less falls back to 600, and an invalid paper falls back to A4.
    m_dpi = dpi > 0 ? dpi : 600;
    const QPageSize size = paper.isValid() ? paper : QPageSize(QPageSize::A4);
    m_paperPx = size.sizePixels(m_dpi);
    // The printable area's left and top margins in pixels; a page's painter origin sits at this
    // corner of the paper.
    m_offsetPx = QPoint(MillimetresToPixels(printable.left(), m_dpi), MillimetresToPixels(printable.top(), m_dpi));
    m_printablePx = QRect(QPoint(0, 0), m_paperPx)
                        .adjusted(m_offsetPx.x(), m_offsetPx.y(), -MillimetresToPixels(printable.right(), m_dpi),
                                  -MillimetresToPixels(printable.bottom(), m_dpi));
    // The measuring device is rebuilt to match the current paper and resolution.
    m_device = std::make_unique<LayoutDeviceImpl>(m_paperPx, m_dpi);
}

TMetaFilePrinter::~TMetaFilePrinter()
{
    if (m_painter.isActive())
        m_painter.end();
}

QPaintDevice* TMetaFilePrinter::LayoutDevice()
{
    return m_device.get();
}

QRectF TMetaFilePrinter::BodyRect() const
{
    const int margin = MillimetresToPixels(ReportMarginMM, m_dpi);
    // The paper less ReportMarginMM on each side, cut to the printable area and moved into painter
    // coordinates: at 600 dpi, 5 mm printable margins (118 px) and the 283 px report margin put
    // the body's corner at 165, 165.
    const QRect inner = QRect(QPoint(0, 0), m_paperPx).adjusted(margin, margin, -margin, -margin) & m_printablePx;
    return QRectF(inner.translated(-m_offsetPx));
}

QPainter* TMetaFilePrinter::NewPage()
{
    // Ending the open page completes its picture before the next one is recorded.
    if (m_painter.isActive())
        m_painter.end();
    m_pages.push_back(std::make_unique<QPicture>());
    // A picture that cannot be painted is dropped, so GetLastAvailPage counts only recorded pages.
    if (!m_painter.begin(m_pages.back().get())) {
        m_pages.pop_back();
        return nullptr;
    }
    m_painter.setRenderHints(PageHints);
    return &m_painter;
}

void TMetaFilePrinter::EndDoc()
{
    if (m_painter.isActive())
        m_painter.end();
}

const QPicture* TMetaFilePrinter::GetMetaFile(int n) const
{
    if (n < 0 || n >= GetLastAvailPage())
        return nullptr;
    return m_pages[std::size_t(n)].get();
}

// ---- the printer's page target

TvwPrinter::TvwPrinter(QPrinter& printer)
    : m_printer(printer)
{
}

TvwPrinter::~TvwPrinter()
{
    EndDoc();
}

QPaintDevice* TvwPrinter::LayoutDevice()
{
    return &m_printer;
}

QRectF TvwPrinter::BodyRect() const
{
    const int dpi = m_printer.resolution();
    const QPageLayout layout = m_printer.pageLayout();
    const QRect paper = layout.fullRectPixels(dpi);
    // With fullPage the painter's origin is the paper's corner, otherwise the printable area's,
    // and the body is shifted by that origin below.
    const QRect printable = m_printer.fullPage() ? paper : layout.paintRectPixels(dpi);
    const int margin = MillimetresToPixels(ReportMarginMM, dpi);
    const QRect inner = paper.adjusted(margin, margin, -margin, -margin) & printable;
    return QRectF(inner.translated(-printable.topLeft()));
}

QPainter* TvwPrinter::NewPage()
{
    // After one failure every later call returns null, so a run stops there.
    if (m_failed)
        return nullptr;
    // Opening the painter on the printer starts the job and its first page, so newPage is called
    // only from the second page on.
    if (m_pages == 0) {
        if (!m_painter.begin(&m_printer)) {
            m_failed = true;
            return nullptr;
        }
        m_painter.setRenderHints(PageHints);
    } else if (!m_printer.newPage()) {
        m_failed = true;
        return nullptr;
    }
    ++m_pages;
    return &m_painter;
}

void TvwPrinter::EndDoc()
{
    if (m_painter.isActive())
        m_painter.end();
}

// ---- the viewer

THtmlViewer::THtmlViewer(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("Viewer"));
    setOpenLinks(false);
}

THtmlViewer::~THtmlViewer() = default;

bool THtmlViewer::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_html = QString::fromLocal8Bit(file.readAll());
    // Relative picture paths of this text are later resolved against this folder.
    m_baseDir = QFileInfo(path).absolutePath();
    setHtml(QString()); // the widget is never shown; the pages are laid out by Print
    return true;
}

void THtmlViewer::LoadFromString(const QString& html)
{
    m_html = html;
    // A string has no folder, so relative picture paths are read relative to the working
    // directory.
    m_baseDir.clear();
    setHtml(QString());
}

bool THtmlViewer::Fire(int page)
{
    bool done = false;
    // With no handler set, `done` stays false and nothing stops the printing.
    if (OnPageEvent)
        OnPageEvent(this, page, done);
    return done;
}

std::unique_ptr<QTextDocument> THtmlViewer::LayOut(TViewerPrinter& printer)
{
    // Each call builds a fresh document, so every layout uses the given target's device and paper.
    auto doc = std::make_unique<TReportDocument>(m_baseDir);
    doc->setDocumentMargin(0);
    doc->setHtml(RichTextStyles(m_html));
    // The device is set before the page size and the picture fitting, so every measurement is in
    // the target's pixels.
    doc->documentLayout()->setPaintDevice(printer.LayoutDevice());
    doc->setPageSize(printer.BodyRect().size());
    // The widths are read from the unrewritten text; RichTextStyles changes only the inside of
    // <style> elements, so the <img> tags are the same.
    FitPercentImages(*doc, PercentWidths(m_html));
    return doc;
}

int THtmlViewer::PageCountFor(TViewerPrinter& printer)
{
    // Lays the whole text out only to count its pages; Print lays it out again.
    return LayOut(printer)->pageCount();
}

int THtmlViewer::Print(TViewerPrinter& printer, int fromPage, int toPage)
{
    // A `done` at page 0 prints nothing, not even a layout.
    if (Fire(0))
        return 0;
    const std::unique_ptr<QTextDocument> doc = LayOut(printer);
    const int pages = doc->pageCount();
    const QRectF body = printer.BodyRect();
    int painted = 0;
    // A fromPage below 1 starts at 1 and a toPage past the end stops at the last page: 2..LastPage
    // on a 5-page text paints pages 2 to 5.
    for (int page = std::max(1, fromPage); page <= std::min(toPage, pages); ++page) {
        if (Fire(page))
            break;
        QPainter* painter = printer.NewPage();
        // A null painter from a failed target ends the run, so `painted` counts only the pages
        // actually drawn.
        if (!painter)
            break;
        PaintPage(*doc, *painter, body, page);
        ++painted;
    }
    return painted;
}

} // namespace varnel
