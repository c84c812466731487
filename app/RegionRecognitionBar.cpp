#include "app/RegionRecognitionBar.h"

#include "app/HistoryCommand.h"
#include "app/HistoryStartBar.h"
#include "app/TPanelLoadImages.h"
#include "history/MoleHistory.h"
#include "platform/core/Translate.h"
#include "QLib/QStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace varnel {

namespace {

QString HistoryDatabase()
{
    return QDir(MoleHistory::DefaultFolder()).filePath(QStringLiteral("history.db"));
}

bool FromHistory(const QString& sourceName)
{
    const QString folder = QFileInfo(MoleHistory::DefaultFolder()).absoluteFilePath() + QLatin1Char('/');
    return QFileInfo(sourceName).absoluteFilePath().startsWith(folder);
}

// The detection's progress and event calls belong to the GUI thread; on this worker they must
// do nothing, as on the workers of the library's own job pool.
struct WorkerThreadMark {
    WorkerThreadMark() { QLibSetOnPoolWorker(true); }
    ~WorkerThreadMark() { QLibSetOnPoolWorker(false); }
};

} // namespace

RegionRecognitionBar::RegionRecognitionBar(TPanelLoadImages& panel, HistoryStartBar& history, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_history(history)
{
    setObjectName(QStringLiteral("RegionRecognitionBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#RegionRecognitionBar { background: #EEF4FB; border: 1px solid #BBD4EF; border-radius: 4px; }"
                                 "QLabel { color: #333333; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 4, 2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("LabelRecognisedRegion"));
    m_button = new QPushButton(_("Continue there"), this);
    m_button->setObjectName(QStringLiteral("ButtonContinueRecognised"));
    m_button->setToolTip(_("The region's last photograph becomes the baseline, the new one the follow-up"));
    m_label->setStyleSheet(QStringLiteral("color: #333333; font-size: 14px;"));
    row->addWidget(m_label);
    row->addWidget(m_button);
    row->addStretch(1);
    showOffer(false);
    connect(m_button, &QPushButton::clicked, this, [this] {
        try {
            ContinueThere();
        } catch (const std::exception&) {
            showOffer(false);
        }
    });
    connect(&m_panel, &TPanelLoadImages::PicturesChanged, this, &RegionRecognitionBar::picturesChanged);
    connect(&m_watcher, &QFutureWatcher<Job>::finished, this, &RegionRecognitionBar::finished);
}

RegionRecognitionBar::~RegionRecognitionBar()
{
    // The job holds copies of all it reads; waiting keeps the thread from outliving the program.
    m_watcher.waitForFinished();
}

void RegionRecognitionBar::showOffer(bool on)
{
    setVisible(on);
    // The page's hint gives way to the offer, which is what the person should read now.
    if (parentWidget())
        if (auto* hint = parentWidget()->findChild<QLabel*>(QStringLiteral("LabelHint"), Qt::FindDirectChildrenOnly))
            hint->setVisible(!on);
}

void RegionRecognitionBar::picturesChanged()
{
    // The side whose picture is new; the follow-up side first, where a new visit's photograph goes.
    for (const bool followup : {true, false}) {
        const TPanelLoadImages::Side& side = followup ? m_panel.Followup() : m_panel.Baseline();
        const qint64 key = side.picture.isNull() ? 0 : side.picture.cacheKey();
        if (key != m_shown[followup ? 1 : 0]) {
            m_shown[followup ? 1 : 0] = key;
            if (key && !FromHistory(side.sourceName) && side.sourceName != m_continued) {
                Recognise(followup);
                return;
            }
        }
    }
}

void RegionRecognitionBar::Recognise(bool followup)
{
    const TPanelLoadImages::Side& side = followup ? m_panel.Followup() : m_panel.Baseline();
    m_region.clear();
    showOffer(false);
    if (side.picture.isNull() || !QFileInfo::exists(HistoryDatabase()))
        return;
    if (m_watcher.isRunning()) {
        // One at a time; the newest picture is looked at when the running one ends.
        m_pending[followup ? 1 : 0] = true;
        return;
    }
    Job job;
    job.pictureKey = side.picture.cacheKey();
    job.followup = followup;
    job.sourceName = side.sourceName;
    {
        MoleHistory history;
        if (!history.open())
            return;
        job.candidates = HistoryRegionCandidates(history);
    }
    if (job.candidates.empty())
        return;
    const QImage picture = side.picture;
    m_watcher.setFuture(QtConcurrent::run([job, picture]() mutable {
        WorkerThreadMark mark;
        try {
            job.result = RecogniseRegion(picture, job.candidates);
        } catch (const std::exception&) {
            job.result = {};  // nothing recognised: the person continues by hand
        }
        return job;
    }));
}

void RegionRecognitionBar::finished()
{
    const Job job = m_watcher.result();
    const TPanelLoadImages::Side& side = job.followup ? m_panel.Followup() : m_panel.Baseline();
    // An answer for a photograph that was replaced meanwhile would name the wrong region.
    const RegionCandidate* c = job.result.region ? &job.candidates[*job.result.region] : nullptr;
    // Continued already: the baseline is that region's last photograph.
    if (c && QFileInfo(m_panel.Baseline().sourceName) == QFileInfo(c->photograph))
        c = nullptr;
    if (c && !side.picture.isNull() && side.picture.cacheKey() == job.pictureKey) {
        m_region = c->region;
        m_newPhotograph = job.sourceName;
        const QString date = c->lastVisit.isValid() ? QLocale().toString(c->lastVisit.date(), QStringLiteral("d MMM yyyy"))
                                                    : QStringLiteral("-");
        m_label->setText(_("This looks like %1 (last visit %2) - continue there?").arg(c->region, date));
        showOffer(true);
    }
    for (const bool followup : {true, false})
        if (m_pending[followup ? 1 : 0]) {
            m_pending[0] = m_pending[1] = false;
            Recognise(followup);
            break;
        }
    emit Finished();
}

bool RegionRecognitionBar::ContinueThere()
{
    const QString region = m_region;
    const QString photograph = m_newPhotograph;
    if (region.isEmpty())
        return false;
    m_region.clear();
    showOffer(false);
    m_continued = photograph;
    if (!m_history.Continue(region))
        return false;
    // Continue fills the baseline; the new photograph belongs on the follow-up side.
    if (m_panel.Followup().sourceName != photograph)
        return m_panel.Load(true, photograph, true);
    return true;
}

} // namespace varnel
