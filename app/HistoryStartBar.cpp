/*
 * Runs the start page's history bar. Each show calls Refresh, which reads an existing history
 * without creating one and sorts its regions by their latest save. The first region with a visit
 * becomes the "Continue" button and the others become its menu entries. Continue loads a region's
 * last follow-up photograph into the panel as the baseline and restores its date, rotation and
 * shown name. It clears a follow-up that is itself an old history photograph, then emits Continued
 * with the marker ends read from the stored run record. ShowHistory creates the history window
 * once and reloads it on every call.
 */
#include "app/HistoryStartBar.h"

#include "app/TFormHistory.h"
#include "app/TPanelLoadImages.h"
#include "history/LastVisitLookup.h"
#include "history/MoleHistory.h"
#include "workflow/ImageLoading.h"
#include "platform/DialogService.h"
#include "platform/core/Translate.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <map>

namespace varnel {

namespace {

QString Caption()
{
    return _("Mole history");
}

bool HistoryExists()
{
    return MoleHistory::Exists();
}

// The latest valid savedAt among the visits; visits without a valid time are ignored.
QDateTime LastSaved(const HistoryRegion& region)
{
    QDateTime last;
    for (const HistoryVisit& v : region.visits)
        if (v.savedAt.isValid() && (!last.isValid() || v.savedAt > last))
            last = v.savedAt;
    return last;
}

// A photograph the history holds as a visit's follow-up: last time's, not a new one.
bool InHistory(const QString& sourceName)
{
    // An empty name holds no photograph, so it is never in the history.
    if (sourceName.isEmpty())
        return false;
    // A sample picture is looked up by its resource path, the name the history would have
    // recorded.
    const SamplePicture* sample = FindSample(sourceName);
    return FindLastVisitInDefaultHistory(sample ? QString::fromLatin1(sample->resource) : sourceName).has_value();
}

} // namespace

HistoryStartBar::HistoryStartBar(TPanelLoadImages& panel, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("HistoryStartBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_continue = new QToolButton(this);
    m_continue->setObjectName(QStringLiteral("ButtonContinueRegion"));
    m_continue->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_continue->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu is parented to the button, which owns it.
    m_continue->setMenu(new QMenu(m_continue));
    m_continue->hide();
    m_history = new QPushButton(_("History..."), this);
    m_history->setObjectName(QStringLiteral("ButtonHistory"));
    m_history->setToolTip(_("Regions, visits and every mole over time"));
    row->addWidget(m_continue);
    row->addWidget(m_history);
    connect(m_continue, &QToolButton::clicked, this, [this] {
        try {
            Continue(m_region);
        } catch (const std::exception& e) {
            DialogService::instance().message(this, QString::fromLocal8Bit(e.what()), DialogService::Icon::Error, Caption());
        }
    });
    connect(m_history, &QPushButton::clicked, this, [this] {
        try {
            ShowHistory();
        } catch (const std::exception& e) {
            DialogService::instance().message(this, QString::fromLocal8Bit(e.what()), DialogService::Icon::Error, Caption());
        }
    });
}

HistoryStartBar::~HistoryStartBar() = default;

void HistoryStartBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
}

void HistoryStartBar::Refresh()
{
    // Clearing first keeps repeated shows from piling up menu actions.
    m_region.clear();
    m_continue->menu()->clear();
    // Starting the program never creates a history; only an existing one is read.
    std::vector<HistoryRegion> regions;
    if (HistoryExists()) {
        MoleHistory history;
        if (history.open())
            regions = history.regions();
    }
    // The region saved last first: the photographs' dates can mislead (a sample photograph or
    // a copied file carries the time it was made, not when the person came).
    std::stable_sort(regions.begin(), regions.end(), [](const HistoryRegion& a, const HistoryRegion& b) {
        return LastSaved(a) > LastSaved(b);
    });
    for (const HistoryRegion& r : regions) {
        if (r.visits.empty())
            continue;
        // The first region with a visit becomes the button itself; every later one becomes a menu
        // entry.
        if (m_region.isEmpty())
            m_region = r.name;
        else
            connect(m_continue->menu()->addAction(_("Continue \"%1\"").arg(r.name)), &QAction::triggered, this,
                    [this, name = r.name] { Continue(name); });
    }
    m_continue->setVisible(!m_region.isEmpty());
    m_continue->setText(_("Continue \"%1\"").arg(m_region));
    m_continue->setToolTip(_("The last follow-up photograph of this region becomes the baseline; load only the new one"));
    // MenuButtonPopup draws a separate arrow; with an empty menu, DelayedPopup avoids offering it.
    m_continue->setPopupMode(m_continue->menu()->isEmpty() ? QToolButton::DelayedPopup : QToolButton::MenuButtonPopup);
}

bool HistoryStartBar::Continue(const QString& region)
{
    DialogService& dialogs = DialogService::instance();
    std::optional<StoredComparison> last;
    {
        MoleHistory history;
        if (!history.open()) {
            dialogs.message(this, history.error(), DialogService::Icon::Error, Caption());
            return false;
        }
        // If two regions share a name, the last one with a visit wins.
        for (const HistoryRegion& r : history.regions())
            if (r.name == region && !r.visits.empty())
                last = history.comparison(r.visits.back().comparisonId);
    }
    if (!last) {
        dialogs.message(this, _("The history has no visit of \"%1\".").arg(region), DialogService::Icon::Warning, Caption());
        return false;
    }
    // The false side is the one read back below as Baseline(); a failed load ends here with false.
    if (!m_panel.Load(false, last->followupPhotograph, true))
        return false;
    // The history's copy has its own file date; the baseline keeps the date it was taken.
    TPanelLoadImages::Side side = m_panel.Baseline();
    side.date = last->followupDate;
    m_panel.SetPicture(false, side);
    // Reduces any angle to 0 to 3 right turns: -90 gives ((-1 % 4) + 4) % 4 = 3, and 450 gives 5 %
    // 4 = 1.
    const int turns = ((last->followupAngle / 90) % 4 + 4) % 4;
    for (int i = 0; i < turns; ++i)
        m_panel.RotateRight(false);
    // The person knows the photograph by its region and day, not by the history's file name.
    m_panel.SetShownName(false, BaselineName(region, last->followupDate));
    // Last time's follow-up (still there after the last comparison) is the baseline now; a
    // photograph the history does not hold yet is the new one and stays.
    if (InHistory(m_panel.Followup().sourceName))
        m_panel.ClearSide(true);
    emit Continued(m_panel.Baseline().sourceName, FollowupMarkerEnds(*last));
    return true;
}

QString HistoryStartBar::BaselineName(const QString& region, const QDateTime& date)
{
    // Without a valid date only the region is shown.
    if (!date.isValid())
        return region;
    return _("%1, last visit %2").arg(region, QLocale().toString(date.date(), QStringLiteral("d MMM yyyy")));
}

std::vector<QPointF> HistoryStartBar::FollowupMarkerEnds(const StoredComparison& stored)
{
    // The record is an INI text; only section [FrameMoleMapping] is read.
    std::map<QString, int> keys;
    bool inSection = false;
    // A header switches the section, matched case-insensitively; only lines with an integer value
    // inside [FrameMoleMapping] are kept, so "A1x = 1200" stores keys["A1x"] = 1200.
    for (const QByteArray& raw : stored.record.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[FrameMoleMapping]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        // eq > 0 also rejects lines that start with "=", which have no key.
        const int value = eq > 0 ? line.mid(eq + 1).trimmed().toInt(&ok) : 0;
        if (inSection && ok)
            keys[line.left(eq).trimmed()] = value;
    }
    // A missing offset reads as 0, and a missing scale reads as 1.
    const double offset = stored.crops.value(QStringLiteral("combined_offset")).toDouble();
    const double scale = stored.crops.value(QStringLiteral("scale_factor_followup")).toDouble(1);
    // A scale of zero or below cannot be divided by, so no ends are returned.
    if (scale <= 0)
        return {};
    std::vector<QPointF> ends;
    // All three markers A, B and C must have both coordinates, or the result is empty.
    for (const char* caption : {"A", "B", "C"}) {
        const auto x = keys.find(QLatin1String(caption) + QStringLiteral("1x"));
        const auto y = keys.find(QLatin1String(caption) + QStringLiteral("1y"));
        if (x == keys.end() || y == keys.end())
            return {};
        // The offset applies to x only: A1x = 1200, A1y = 800, offset 200 and scale 2 give (500,
        // 400).
        ends.emplace_back((x->second - offset) / scale, y->second / scale);
    }
    return ends;
}

TFormHistory* HistoryStartBar::ShowHistory()
{
    // The window is made once, with this bar's top-level window as parent, and reused after that.
    if (!m_window)
        m_window = std::make_unique<TFormHistory>(window());
    m_window->Reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window.get();
}

} // namespace varnel
