#include "app/TFormReopenedComparison.h"

#include "app/HistorySaveBar.h"
#include "app/TFrameShowAnalysis.h"
#include "platform/DialogService.h"
#include "platform/TFatScrollBar.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"
#include "workflow/ImageLoading.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {

TFormReopenedComparison::TFormReopenedComparison(const StoredComparison& stored, QWidget* parent)
    : QDialog(parent)
    , m_stored(stored)
    , m_session(std::make_unique<ComparisonSession>())
{
    setObjectName(QStringLiteral("FormReopenedComparison"));
    const QLocale locale;
    setWindowTitle(_("%1: comparison of %2 and %3")
                       .arg(stored.region, locale.toString(stored.baselineDate.date(), QLocale::ShortFormat),
                            locale.toString(stored.followupDate.date(), QLocale::ShortFormat)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_topBox = std::make_unique<QWidget>(this);
    m_bottomBox = std::make_unique<QWidget>(this);
    for (QWidget* box : {m_topBox.get(), m_bottomBox.get()}) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(4, 2, 4, 2);
    }
    // Which comparison this is, also where no window title shows.
    auto* heading = new QLabel(windowTitle(), m_topBox.get());
    heading->setObjectName(QStringLiteral("LabelComparison"));
    heading->setStyleSheet(QStringLiteral("color: #639DDB; font-size: 18px;"));
    m_topBox->layout()->addWidget(heading);
    TPageChrome chrome;
    chrome.topExtras = m_topBox.get();
    chrome.bottomExtras = m_bottomBox.get();
    m_page = std::make_unique<TFrameShowAnalysis>(*m_session, chrome, this);
    // A comparison of the history is in the history already.
    if (auto* bar = m_page->findChild<HistorySaveBar*>())
        bar->hide();
    // Close and Esc, as every window of the program: the page's own widgets take most keys, so
    // Esc is a shortcut of the whole window.
    auto* close = new QPushButton(_("Close"), m_bottomBox.get());
    close->setObjectName(QStringLiteral("ButtonClose"));
    close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_bottomBox->layout()->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QDialog::close);
    layout->addWidget(m_topBox.get());
    layout->addWidget(m_page.get(), 1);
    layout->addWidget(m_bottomBox.get());
    resize(1100, 800);
}

TFormReopenedComparison::~TFormReopenedComparison()
{
    // The page refers to the session and to the boxes: it goes first.
    m_page.reset();
}

QPushButton* TFormReopenedComparison::CloseButton() const
{
    return findChild<QPushButton*>(QStringLiteral("ButtonClose"));
}

bool TFormReopenedComparison::Start()
{
    QImageReader::setAllocationLimit(AllocationLimitMb);
    const QImage baseline = QImage(m_stored.cropBaselineFile).convertToFormat(QImage::Format_RGB888);
    const QImage followup = QImage(m_stored.cropFollowupFile).convertToFormat(QImage::Format_RGB888);
    if (baseline.isNull() || followup.isNull()) {
        DialogService::instance().message(this, _("The crops of this comparison cannot be read from the history."),
                                          DialogService::Icon::Error, _("Mole history"));
        return false;
    }
    std::array<SessionPhotograph, 2>& photos = m_session->Photographs();
    photos[0].date = m_stored.baselineDate;
    photos[1].date = m_stored.followupDate;
    photos[0].angle = m_stored.baselineAngle;
    photos[1].angle = m_stored.followupAngle;
    m_session->SetCrops(baseline, followup);
    m_session->SetPixelsPerMm(m_stored.pixelsPerMm);
    // The shift the stored crops were scored with, summed over every correction they had.
    m_session->RestoreSkinToneShift(RecordedSkinToneShift(m_stored.crops));
    m_page->SetInput(m_stored.pixelsPerMm, baseline, followup);
    m_page->StartRun();
    if (!m_page->Run())
        return false;
    // The conspicuity limit the person had set when the comparison was saved.
    const QJsonValue limit = m_stored.results.value(QStringLiteral("limit"));
    if (limit.isDouble()) {
        m_page->LimitBar()->SetPosition(int(std::lround(-limit.toDouble() * 100)));
        m_page->ApplyLimit();
    }
    return true;
}

} // namespace varnel
