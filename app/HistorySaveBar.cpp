/*
 * Implements the results page's save row. The constructor builds the widgets and sends a click to
 * Save, showing any exception as an error dialog. fillRegions runs on the first show only.
 * EncodeCropsAhead starts one background PNG encode per crop, keyed by the image's cacheKey. Save
 * reuses a finished encode when its key still matches, then does the save on a worker behind a
 * progress window. The destructor waits for outstanding encodes. m_saved is set after a successful
 * save, and UpdateReady, EncodeCropsAhead and Save all stop once it is set.
 */
#include "app/HistorySaveBar.h"

#include "app/TWorkWithProgress.h"
#include "history/MoleHistory.h"
#include "history/SessionHistoryInput.h"
#include "platform/DialogService.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace varnel {

namespace {

QString Caption()
{
    return _("Mole history");
}

} // namespace

HistorySaveBar::HistorySaveBar(ComparisonSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("HistorySaveBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(_("Body region:"), this);
    m_region = new QComboBox(this);
    m_region->setObjectName(QStringLiteral("ComboRegion"));
    // Editable so a new region can be typed; NoInsert keeps typed text out of the list.
    m_region->setEditable(true);
    m_region->setInsertPolicy(QComboBox::NoInsert);
    m_region->setMinimumContentsLength(22);
    m_region->lineEdit()->setPlaceholderText(_("e.g. Back, upper left"));
    label->setBuddy(m_region);
    m_save = new QPushButton(_("Save to history"), this);
    m_save->setObjectName(QStringLiteral("ButtonSaveToHistory"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelHistoryStatus"));
    row->addWidget(label);
    row->addWidget(m_region);
    row->addWidget(m_save);
    row->addWidget(m_status, 1);
    UpdateReady();
    // An exception must not leave the slot, so it becomes an error dialog.
    connect(m_save, &QPushButton::clicked, this, [this] {
        try {
            Save();
        } catch (const std::exception& e) {
            DialogService::instance().message(this, QString::fromLocal8Bit(e.what()), DialogService::Icon::Error, Caption());
        }
    });
}

HistorySaveBar::~HistorySaveBar()
{
    // The encodings hold copies of the crops, never the bar; waiting keeps a closed page from
    // leaving work behind it.
    for (EncodedCrop& c : m_crops)
        c.png.waitForFinished();
}

QStringList HistorySaveBar::RegionChoices(const QStringList& historyRegions)
{
    // History regions come first, then each common region not already listed. The match is exact,
    // so "chest" and "Chest" both appear.
    QStringList choices = historyRegions;
    const QString common[] = {_("Back, upper left"), _("Back, upper right"), _("Back, lower left"),
                              _("Back, lower right"), _("Chest"),           _("Abdomen"),
                              _("Face"),             _("Neck"),             _("Left arm"),
                              _("Right arm"),        _("Left leg"),         _("Right leg")};
    for (const QString& c : common)
        if (!choices.contains(c))
            choices << c;
    return choices;
}

void HistorySaveBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_filled limits the history lookup to the first show.
    if (!m_filled)
        fillRegions();
}

void HistorySaveBar::UpdateReady()
{
    // Disabled after a save and while no finished analysis exists.
    m_save->setEnabled(!m_saved && m_session.Done(ComparisonSession::Step::Analysis));
}

void HistorySaveBar::EncodeCropsAhead()
{
    if (isHidden() || m_saved)
        return;
    const QImage crops[2] = {m_session.CropBaseline(), m_session.CropFollowup()};
    for (int s = 0; s < 2; ++s) {
        // Skips empty crops and crops already being encoded from the same picture. A changed crop
        // has a new cacheKey and is encoded again.
        if (crops[s].isNull() || (m_crops[s].png.isValid() && m_crops[s].key == crops[s].cacheKey()))
            continue;
        // The previous encode is waited for before its future is replaced, so each side runs at
        // most one encode.
        m_crops[s].png.waitForFinished();
        m_crops[s].key = crops[s].cacheKey();
        // The lambda captures its own QImage, so the worker never reaches into the bar or the
        // session.
        m_crops[s].png = QtConcurrent::run([crop = crops[s]] { return MoleHistory::encodeCrop(crop); });
    }
}

void HistorySaveBar::fillRegions()
{
    // Set first, so a history that fails to open is not retried on every show.
    m_filled = true;
    QStringList names;
    // Showing the results page alone never creates a history; the regions are listed only
    // when there is one. The history is closed again at once, so its lock stays free.
    if (MoleHistory::Exists()) {
        MoleHistory history;
        if (history.open())
            for (const HistoryRegion& r : history.regions())
                names << r.name;
    }
    // Text the person typed survives refilling the list.
    const QString typed = m_region->currentText();
    m_region->clear();
    m_region->addItems(RegionChoices(names));
    // Only a comparison that continues a region of the history names it ahead.
    m_region->setCurrentIndex(-1);
    // With an empty box and a session that continues "Back, upper left", the box shows that
    // region; otherwise the typed text stays.
    m_region->setEditText(typed.isEmpty() && m_session.Previous() ? m_session.Previous()->region : typed);
}

bool HistorySaveBar::Save()
{
    DialogService& dialogs = DialogService::instance();
    // Refuses a second save and a save before the analysis has finished.
    if (m_saved || !m_session.Done(ComparisonSession::Step::Analysis))
        return false;
    // simplified() trims and collapses inner whitespace, so "  Back ,  left " becomes "Back ,
    // left", and blank input counts as empty.
    const QString region = m_region->currentText().simplified();
    if (region.isEmpty()) {
        dialogs.message(this, _("Please name or pick the body region these photographs show, e.g. \"Back, upper left\"."),
                        DialogService::Icon::Warning, Caption());
        m_region->setFocus();
        return false;
    }
    HistoryComparisonInput input;
    QString error;
    if (!HistoryInputFromSession(m_session, region, input, error)) {
        dialogs.message(this, error, DialogService::Icon::Warning, Caption());
        return false;
    }
    // The database connection belongs to the thread that opens it: the whole save, opening
    // included, runs on the worker.
    std::optional<qint64> id;
    QStringList messages;
    bool readOnly = false;
    RunWithProgress(window(), _("Saving the comparison to the history ..."), [&] {
        // Crops encoded while the page was shown are used when they are of the very pictures
        // being saved.
        const QImage* crops[2] = {&input.cropBaseline, &input.cropFollowup};
        QByteArray* encoded[2] = {&input.cropBaselinePng, &input.cropFollowupPng};
        for (int s = 0; s < 2; ++s)
            if (m_crops[s].png.isValid() && !crops[s]->isNull() && m_crops[s].key == crops[s]->cacheKey())
                *encoded[s] = m_crops[s].png.result();
        MoleHistory history;
        if (!history.open()) {
            error = history.error();
            messages = history.messages();
            return;
        }
        messages = history.messages();
        readOnly = history.isReadOnly();
        // A read-only history stops before saving; the person is told below instead of seeing an
        // error text.
        if (readOnly)
            return;
        id = history.save(input);
        if (!id)
            error = history.error();
    });
    // Each history message gets its own dialog.
    for (const QString& m : messages)
        dialogs.message(this, m, DialogService::Icon::Warning, Caption());
    if (readOnly) {
        dialogs.message(this, _("The history is open read-only, so this comparison cannot be saved now. Close the other "
                                "Varnel Home and save again."),
                        DialogService::Icon::Warning, Caption());
        return false;
    }
    if (!id) {
        dialogs.message(this, error, DialogService::Icon::Error, Caption());
        return false;
    }
    // Setting m_saved also makes later UpdateReady and Save calls refuse.
    m_saved = id;
    m_save->setEnabled(false);
    m_region->setEnabled(false);
    m_status->setText(_("Saved to the history under \"%1\".").arg(region));
    emit Saved(*id, region);
    return true;
}

} // namespace varnel
