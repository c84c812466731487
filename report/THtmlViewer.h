#pragma once
// The HTML viewer of the print preview and the two page targets it prints to.
//
// THtmlViewer holds an HTML text (from a file, pictures found relative to it, or from a string)
// and prints it onto pages: Print(target, from, to) lays the text out for the target's paper
// and resolution, then paints pages from..to (1-based, `to` beyond the last page meaning the
// last page). OnPageEvent is called with page 0 before the layout and with each page number
// before that page is painted; setting `done` stops the printing there.
//
// Pictures of the text that are given a width in per cent (<img width="100%">) are made that
// share of the width of the table cell (or page) holding them, keeping their aspect.
//
// Targets (TViewerPrinter):
//  - TMetaFilePrinter records every page as a QPicture, for the preview; its paper is the
//    default printer's (A4 when there is none) at 600 pixels per inch, and a page's picture
//    is drawn in coordinates whose origin is the printable area's corner (OffsetX, OffsetY
//    from the paper's corner).
//  - TvwPrinter prints into a QPrinter (a CUPS printer or a PDF file), as set up by the print
//    dialog.
// Both put the text into the paper less ReportMarginMM on every side (within the printable
// area), so the preview shows each page as it prints.
#include <QPageLayout>
#include <QPainter>
#include <QPicture>
#include <QString>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QTextDocument;

namespace varnel {

inline constexpr double ReportMarginMM = 12.0;

// The default printer's paper, A4 when there is no printer.
QPageSize DefaultPaperSize();

class TViewerPrinter {
public:
    virtual ~TViewerPrinter() = default;
    // Fonts and pictures are measured for this device.
    virtual QPaintDevice* LayoutDevice() = 0;
    // Where the text of a page goes, in the coordinates of the painter NewPage returns.
    virtual QRectF BodyRect() const = 0;
    // Begins the document with its first page on the first call and a new page on every
    // later one; null when the target cannot be painted.
    virtual QPainter* NewPage() = 0;
    // Ends the document (the file or print job is complete).
    virtual void EndDoc() = 0;
};

class TMetaFilePrinter : public TViewerPrinter {
public:
    // The default printer's paper and printable area, A4 without margins when there is none.
    TMetaFilePrinter();
    // A given paper: `printable` is the printable area's margins in millimetres.
    TMetaFilePrinter(const QPageSize& paper, const QMarginsF& printable, int dpi = 600);
    ~TMetaFilePrinter() override;

    QPaintDevice* LayoutDevice() override;
    QRectF BodyRect() const override;
    QPainter* NewPage() override;
    void EndDoc() override;

    // The number of recorded pages.
    int GetLastAvailPage() const { return int(m_pages.size()); }
    // Page n (0-based); null outside 0 .. GetLastAvailPage() - 1.
    const QPicture* GetMetaFile(int n) const;
    // Printer pixels.
    int PaperWidth() const { return m_paperPx.width(); }
    int PaperHeight() const { return m_paperPx.height(); }
    int OffsetX() const { return m_offsetPx.x(); }
    int OffsetY() const { return m_offsetPx.y(); }
    int PixelsPerInchX() const { return m_dpi; }
    int PixelsPerInchY() const { return m_dpi; }

private:
    class LayoutDeviceImpl;
    void Setup(const QPageSize& paper, const QMarginsF& printable, int dpi);
    int m_dpi = 600;
    QSize m_paperPx;
    QPoint m_offsetPx;
    QRect m_printablePx; // in paper coordinates
    std::unique_ptr<LayoutDeviceImpl> m_device;
    std::vector<std::unique_ptr<QPicture>> m_pages;
    QPainter m_painter;
};

class TvwPrinter : public TViewerPrinter {
public:
    explicit TvwPrinter(QPrinter& printer);
    ~TvwPrinter() override;

    QPaintDevice* LayoutDevice() override;
    QRectF BodyRect() const override;
    QPainter* NewPage() override;
    void EndDoc() override;
    // Pages started so far.
    int PagesPrinted() const { return m_pages; }

private:
    QPrinter& m_printer;
    QPainter m_painter;
    int m_pages = 0;
    bool m_failed = false;
};

class THtmlViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit THtmlViewer(QWidget* parent = nullptr);
    ~THtmlViewer() override;

    // False (and nothing loaded) when the file cannot be read. The text is taken in the
    // locale's 8-bit encoding, in which the report writes it.
    bool LoadFromFile(const QString& path);
    void LoadFromString(const QString& html);
    const QString& Html() const { return m_html; }

    using PageEvent = std::function<void(THtmlViewer* sender, int page, bool& done)>;
    PageEvent OnPageEvent;

    // Prints pages fromPage..toPage; returns the number of pages painted.
    int Print(TViewerPrinter& printer, int fromPage, int toPage);
    // The number of pages the text takes on the printer's paper.
    int PageCountFor(TViewerPrinter& printer);

private:
    std::unique_ptr<QTextDocument> LayOut(TViewerPrinter& printer);
    bool Fire(int page);

    QString m_html;
    QString m_baseDir;
};

} // namespace varnel
