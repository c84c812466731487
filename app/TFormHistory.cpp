/*
 * Shows the mole history as a dialog: a list of body regions, the chosen region's visits in one
 * horizontal row, a table with one row per mole track and one column per photograph, and a chart
 * of the chosen track's diameter and contrast. Reload fills the region list; a region change runs
 * fillRegion, which fills the visits and reads the tracks, then fillStrip builds the table and
 * calls ShowTrack. Every action opens its own MoleHistory through openHistory and drops it at the
 * end of its scope; openHistory also refreshes m_readOnly, which updateButtons reads to disable
 * deleting. Deletions go through confirm and removeFromHistory, which reloads afterwards, and a
 * reopened visit is placed beside the dialog by BesideLayout. m_regions, m_tracks and m_checked
 * are shared between these steps, and m_tracks must belong to the current region whenever
 * fillStrip or ShowTrack runs.
 */
#include "app/TFormHistory.h"
#include "history/TimelineVerdict.h"

#include "app/Language.h"
#include "app/TFormReopenedComparison.h"
#include "app/TFormShowHtml.h"
#include "history/MoleHistory.h"
#include "platform/DialogService.h"
#include "platform/core/Translate.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Edge in pixels of each strip thumbnail; a row is this plus 8 high and a column this plus 70
// wide, leaving room for the text beside the icon.
constexpr int StripThumbnail = 56;
// The cells of a conspicuous pair ("Check").
const QColor CheckColour(255, 224, 178);

// The translated title of the window and of every message and question this dialog sends through
// the dialog service.
QString Caption()
{
    return _("Mole history");
}

// Date only, in the locale's short format; an invalid date reads as the translated "no date"
// rather than an empty cell.
QString DateText(const QDateTime& d)
{
    return d.isValid() ? QLocale().toString(d.date(), QLocale::ShortFormat) : _("no date");
}

// A photograph's date as a column or visit names it; with its time when another photograph of
// the same list was taken that day, so visits of one day are told apart.
QString DateText(const std::vector<QDateTime>& all, std::size_t i)
{
    const QDateTime& d = all[i];
    if (!d.isValid())
        return DateText(d);
    // Example: with 3 May 10:00 and 3 May 15:00 in the list, both get their time; a date found
    // alone, or only beside an identical date-time (excluded by the != test), shows the date only.
    for (std::size_t j = 0; j < all.size(); ++j)
        if (j != i && all[j].isValid() && all[j].date() == d.date() && all[j] != d)
            return DateText(d) + QLatin1Char(' ') + QLocale().toString(d.time(), QLocale::ShortFormat);
    return DateText(d);
}

// A thumbnail that looks the same in a selected row: the style would tint a selected icon.
QIcon SteadyIcon(const QImage& picture)
{
    const QPixmap pixmap = QPixmap::fromImage(picture);
    QIcon icon;
    // Registering the one pixmap for each of these modes stops QIcon from generating tinted
    // variants for them.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Active})
        icon.addPixmap(pixmap, mode);
    return icon;
}

// The photographs of a region in time order: the first visit's baseline, then every visit's
// follow-up. A chained history has one photograph per column.
std::vector<QDateTime> PhotographDates(const HistoryRegion& region)
{
    std::vector<QDateTime> dates;
    // A region without visits gives no columns; otherwise there are visits + 1 dates, so a visit's
    // baseline sits in column visitIndex and its follow-up in visitIndex + 1. Example: visits
    // (A→B) and (B→C) give [A, B, C].
    if (region.visits.empty())
        return dates;
    dates.push_back(region.visits.front().baselineDate);
    for (const HistoryVisit& v : region.visits)
        dates.push_back(v.followupDate);
    return dates;
}

} // namespace

// Builds a left pane (regions, export and delete-region buttons), a right pane (heading, visits,
// visit buttons, mole strip, plot) and a bottom row (status, help, close), then wires the signals.
TFormHistory::TFormHistory(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHistory"));
    setWindowTitle(Caption());
    auto* outer = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split, 1);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(_("Body regions"), left));
    m_regionList = new QListWidget(left);
    m_regionList->setObjectName(QStringLiteral("ListRegions"));
    leftLayout->addWidget(m_regionList, 1);
    m_export = new QPushButton(_("Export region..."), left);
    m_export->setObjectName(QStringLiteral("ButtonExportRegion"));
    m_deleteRegion = new QPushButton(_("Delete region"), left);
    m_deleteRegion->setObjectName(QStringLiteral("ButtonDeleteRegion"));
    leftLayout->addWidget(m_export);
    leftLayout->addWidget(m_deleteRegion);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_regionHeading = new QLabel(right);
    QFont bold = m_regionHeading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_regionHeading->setFont(bold);
    rightLayout->addWidget(m_regionHeading);
    rightLayout->addWidget(new QLabel(_("Visits (oldest first)"), right));
    m_visitList = new QListWidget(right);
    m_visitList->setObjectName(QStringLiteral("ListVisits"));
    // Visits run left to right in a single unwrapped row of fixed height; each item holds two text
    // lines, the date and the counts.
    m_visitList->setFlow(QListView::LeftToRight);
    m_visitList->setWrapping(false);
    m_visitList->setFixedHeight(64);
    m_visitList->setSpacing(4);
    rightLayout->addWidget(m_visitList);
    auto* visitButtons = new QHBoxLayout();
    m_reopen = new QPushButton(_("Open comparison"), right);
    m_reopen->setObjectName(QStringLiteral("ButtonReopen"));
    m_deleteVisit = new QPushButton(_("Delete visit"), right);
    m_deleteVisit->setObjectName(QStringLiteral("ButtonDeleteVisit"));
    visitButtons->addWidget(m_reopen);
    visitButtons->addWidget(m_deleteVisit);
    visitButtons->addStretch(1);
    rightLayout->addLayout(visitButtons);
    rightLayout->addWidget(new QLabel(_("Moles of the region across its photographs (choose one for its plot)"), right));
    m_strip = new QTableWidget(right);
    m_strip->setObjectName(QStringLiteral("TableMoles"));
    // Read-only cells, whole-row selection and one row at a time make the current row a direct
    // index into m_tracks.
    m_strip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_strip->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_strip->setSelectionMode(QAbstractItemView::SingleSelection);
    m_strip->setIconSize(QSize(StripThumbnail, StripThumbnail));
    m_strip->verticalHeader()->setDefaultSectionSize(StripThumbnail + 8);
    m_strip->horizontalHeader()->setDefaultSectionSize(StripThumbnail + 70);
    rightLayout->addWidget(m_strip, 2);
    m_plot = new QChartView(right);
    m_plot->setObjectName(QStringLiteral("PlotMole"));
    m_plot->setRenderHint(QPainter::Antialiasing);
    m_plot->setMinimumHeight(280);
    // A placeholder chart with a prompt until ShowTrack replaces it.
    m_plot->setChart(new QChart());
    m_plot->chart()->setTitle(_("Choose a mole to see its diameter and contrast over time."));
    rightLayout->addWidget(m_plot, 1);
    // Extra width from the splitter goes to the right pane.
    split->setStretchFactor(1, 1);

    auto* bottom = new QHBoxLayout();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelHistoryStatus"));
    m_status->setWordWrap(true);
    auto* close = new QPushButton(_("Close"), this);
    auto* help = new QPushButton(_("Help"), this);
    help->setObjectName(QStringLiteral("ButtonHelp"));
    // The help window is made on the first click and kept in m_help for later clicks.
    connect(help, &QPushButton::clicked, this, [this] {
        if (!m_help)
            m_help = std::make_unique<TFormShowHtml>(this);
        m_help->ShowHelp(HelpPagePath(CurrentLanguage(), QStringLiteral("History.html")));
    });
    bottom->addWidget(m_status, 1);
    bottom->addWidget(help);
    bottom->addWidget(close);
    outer->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // A region change refills visits, tracks, strip and plot; Reload and fillRegion block the
    // lists' signals while filling and call what they need themselves.
    connect(m_regionList, &QListWidget::currentRowChanged, this, [this] { fillRegion(); });
    connect(m_visitList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // currentCellChanged passes the current row first; the lambda takes only that, so moving
    // between columns of one row redraws the same track.
    connect(m_strip, &QTableWidget::currentCellChanged, this, [this](int row) { ShowTrack(row); });
    // No exception may leave a slot: a button's work that throws is told, not fatal.
    auto guarded = [this](auto work) {
        return [this, work] {
            try {
                work();
            } catch (const std::exception& e) {
                // The exception text is read as local 8-bit and shown as an error; the dialog
                // stays open.
                DialogService::instance().message(this, QString::fromLocal8Bit(e.what()), DialogService::Icon::Error, Caption());
            }
        };
    };
    connect(m_reopen, &QPushButton::clicked, this, guarded([this] { ReopenCurrentVisit(); }));
    connect(m_deleteVisit, &QPushButton::clicked, this, guarded([this] { DeleteCurrentVisit(); }));
    connect(m_deleteRegion, &QPushButton::clicked, this, guarded([this] { DeleteCurrentRegion(); }));
    connect(m_export, &QPushButton::clicked, this, guarded([this] { ExportCurrentRegion(); }));
    // The default folder chooser; SetFolderPicker replaces it.
    m_folderPicker = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, _("Export the region into folder"));
    };
    resize(1100, 940);
}

// Defined here, where MoleHistory, TFormReopenedComparison and TFormShowHtml are complete, as the
// unique_ptr members need to destroy them.
TFormHistory::~TFormHistory() = default;

// Each call builds a fresh MoleHistory and opens it. On failure the error is shown, null returned
// and m_readOnly left as it was.
std::unique_ptr<MoleHistory> TFormHistory::openHistory()
{
    auto history = std::make_unique<MoleHistory>();
    if (!history->open()) {
        DialogService::instance().message(this, history->error(), DialogService::Icon::Error, Caption());
        return nullptr;
    }
    // Messages are shown whenever the read-only state changes, and on every open while writable.
    // Example: the first read-only open shows them, further read-only opens stay quiet, and
    // returning to writable shows them again.
    const bool wasReadOnly = m_readOnly;
    m_readOnly = history->isReadOnly();
    // Each message once per change, not on every action.
    if (m_readOnly != wasReadOnly || !m_readOnly)
        for (const QString& m : history->messages())
            DialogService::instance().message(this, m, DialogService::Icon::Warning, Caption());
    // The first message says why it is read-only (another program, a lock file that cannot be made).
    m_status->setText(m_readOnly ? history->messages().value(0, _("The history is read-only here: another Varnel Home program is using it. "
                                                                  "Nothing can be deleted until it is closed."))
                                 : QString());
    return history;
}

void TFormHistory::Reload()
{
    // The name is taken before the list is cleared; if it no longer exists the first region is
    // chosen, or none when the list is empty.
    const QString keep = CurrentRegion();
    m_regions.clear();
    m_tracks.clear();
    // When the history cannot be opened m_regions stays empty, so the list and everything below it
    // end empty.
    if (auto history = openHistory())
        m_regions = history->regions();
    // Without this block every added item and setCurrentRow would fire fillRegion; it runs once
    // instead, at the end.
    const QSignalBlocker block(m_regionList);
    m_regionList->clear();
    int row = m_regions.empty() ? -1 : 0;
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
        const HistoryRegion& r = m_regions[i];
        // The label shows the count, e.g. "Back (visits: 3)"; the plain name goes in UserRole so
        // lookups never depend on the translated label. With duplicate names the last match
        // becomes the row.
        auto* item = new QListWidgetItem(_("%1 (visits: %2)").arg(r.name).arg(r.visits.size()), m_regionList);
        item->setData(Qt::UserRole, r.name);
        if (r.name == keep)
            row = int(i);
    }
    m_regionList->setCurrentRow(row);
    fillRegion();
}

// Matches on the stored name. Changing the row triggers fillRegion through the signal; choosing
// the row already current emits nothing, but the call still returns true.
bool TFormHistory::SelectRegion(const QString& name)
{
    for (int i = 0; i < m_regionList->count(); ++i)
        if (m_regionList->item(i)->data(Qt::UserRole).toString() == name) {
            m_regionList->setCurrentRow(i);
            return true;
        }
    return false;
}

// An empty string means no region is chosen; fillRegion and updateButtons treat it as none.
QString TFormHistory::CurrentRegion() const
{
    const QListWidgetItem* item = m_regionList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// The UserRole value is the comparisonId stored by fillRegion.
std::optional<qint64> TFormHistory::CurrentVisit() const
{
    const QListWidgetItem* item = m_visitList->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

// -1 clears the choice; the row change reaches updateButtons through the signal.
void TFormHistory::SelectVisit(int index)
{
    m_visitList->setCurrentRow(index);
}

void TFormHistory::fillRegion()
{
    const QString name = CurrentRegion();
    m_regionHeading->setText(name);
    m_tracks.clear();
    {
        const QSignalBlocker block(m_visitList);
        m_visitList->clear();
        // The region is found by its name; with no match the visit list and m_tracks stay empty.
        const auto region = std::find_if(m_regions.begin(), m_regions.end(), [&](const HistoryRegion& r) { return r.name == name; });
        if (region != m_regions.end()) {
            // Only follow-up dates label the visits, so two visits on one day show their times.
            std::vector<QDateTime> followups;
            for (const HistoryVisit& v : region->visits)
                followups.push_back(v.followupDate);
            for (std::size_t i = 0; i < region->visits.size(); ++i) {
                const HistoryVisit& v = region->visits[i];
                // Gives e.g. the date line, then "moles: 12, to check: 2"; the second part appears
                // only when some mole was conspicuous, and then the text turns red.
                QString text = DateText(followups, i) + QLatin1Char('\n')
                               + _("moles: %1").arg(v.moleCount);
                if (v.conspicuousCount > 0)
                    text += QStringLiteral(", ") + _("to check: %1").arg(v.conspicuousCount);
                auto* item = new QListWidgetItem(text, m_visitList);
                item->setData(Qt::UserRole, v.comparisonId);
                item->setToolTip(_("Baseline of %1, follow-up of %2").arg(DateText(v.baselineDate), DateText(v.followupDate)));
                if (v.conspicuousCount > 0)
                    item->setForeground(QColor(190, 0, 0));
            }
            // The newest visit is chosen while signals are blocked; updateButtons runs at the end
            // instead.
            m_visitList->setCurrentRow(m_visitList->count() - 1);
            // A second open, this one for the tracks; if it fails m_tracks stays empty and the
            // strip has no rows.
            if (auto history = openHistory())
                m_tracks = history->tracks(name);
        }
    }
    // Called outside the blocker's scope, so the visit list's signals are live again.
    fillStrip();
    updateButtons();
}

// Rebuilds the table from m_regions and m_tracks with its signals blocked, then selects and plots
// the first track.
void TFormHistory::fillStrip()
{
    const QSignalBlocker block(m_strip);
    m_strip->clear();
    m_strip->setRowCount(0);
    m_strip->setColumnCount(0);
    const auto region = std::find_if(m_regions.begin(), m_regions.end(),
                                     [&](const HistoryRegion& r) { return r.name == CurrentRegion(); });
    if (region == m_regions.end()) {
        ShowTrack(-1);
        return;
    }
    const std::vector<QDateTime> dates = PhotographDates(*region);
    m_strip->setColumnCount(int(dates.size()));
    QStringList headers;
    for (std::size_t i = 0; i < dates.size(); ++i)
        headers << DateText(dates, i);
    m_strip->setHorizontalHeaderLabels(headers);
    m_strip->setRowCount(int(m_tracks.size()));
    // Rebuilt in row order here; TrackChecked reads it.
    m_checked.clear();
    QStringList rows;
    // Each mole's time line against its first measurement (and a year ago).
    std::vector<TimelineVerdict> timelines;
    for (std::size_t t = 0; t < m_tracks.size(); ++t) {
        // The verdict's check flag starts the row flag, and its assessed flag later decides the
        // header tooltip.
        timelines.push_back(JudgeTimeline(TrackPoints(m_tracks[t])));
        // "Check" in the row: the time line's verdict, or the region's last comparison flagged
        // the mole. An earlier visit's flag stays in its own cell: a mole that was new two
        // visits ago and has not changed since is no longer to check.
        bool flagged = timelines.back().check;
        for (const MoleTrackVisit& v : m_tracks[t].visits)
            flagged = flagged
                      || (v.followup && v.followup->state == MoleState::Conspicuous
                          && v.visitIndex + 2 == int(dates.size()));
        m_checked.push_back(flagged);
        rows << (flagged ? _("Mole %1").arg(t + 1) + QStringLiteral(" - ") + _("Check") : _("Mole %1").arg(t + 1));
        for (const MoleTrackVisit& v : m_tracks[t].visits) {
            // A cell out of range or already filled is left alone, so of a visit's follow-up and
            // the next visit's baseline, both aimed at the same column, whichever comes first
            // keeps it.
            auto put = [&](int column, const MoleObservation& o, QString mark, QColor colour) {
                if (column < 0 || column >= m_strip->columnCount() || m_strip->item(int(t), column))
                    return;
                // Column 0, the first baseline, never gets "Check"; elsewhere "Check" joins any
                // mark and its colour replaces the mark's colour.
                if (o.state == MoleState::Conspicuous && column > 0) {
                    mark = mark.isEmpty() ? _("Check") : mark + QStringLiteral(", ") + _("Check");
                    colour = CheckColour;
                }
                // One decimal in the cell and two in the tooltip: 3.14 mm reads "3.1 mm" and
                // "Diameter 3.14 mm".
                QString text = _("%1 mm").arg(o.diameterMm, 0, 'f', 1);
                if (!mark.isEmpty())
                    text += QLatin1Char('\n') + mark;
                auto* item = new QTableWidgetItem(SteadyIcon(MoleHistory::thumbnail(o)), text);
                if (colour.isValid())
                    item->setBackground(colour);
                item->setToolTip(_("Diameter %1 mm, contrast %2").arg(o.diameterMm, 0, 'f', 2).arg(o.contrast, 0, 'f', 1));
                m_strip->setItem(int(t), column, item);
            };
            if (v.baseline)
                put(v.visitIndex, *v.baseline, QString(), QColor());
            // A follow-up marked New gets the "new" mark and a pink background.
            if (v.followup)
                put(v.visitIndex + 1, *v.followup, v.mark == MoleTrackVisit::Mark::New ? _("new") : QString(),
                    v.mark == MoleTrackVisit::Mark::New ? QColor(255, 215, 215) : QColor());
            // "vanished" fills the follow-up column only when no observation occupies it already.
            if (v.mark == MoleTrackVisit::Mark::Vanished && v.visitIndex + 1 < m_strip->columnCount()
                && !m_strip->item(int(t), v.visitIndex + 1)) {
                auto* item = new QTableWidgetItem(_("vanished"));
                item->setBackground(QColor(215, 225, 255));
                item->setTextAlignment(Qt::AlignCenter);
                m_strip->setItem(int(t), v.visitIndex + 1, item);
            }
        }
    }
    // Set after the row count, so every row gets its "Mole n" label.
    m_strip->setVerticalHeaderLabels(rows);
    for (std::size_t t = 0; t < timelines.size(); ++t)
        if (QTableWidgetItem* header = m_strip->verticalHeaderItem(int(t)); header && (timelines[t].assessed || m_checked[t])) {
            if (timelines[t].assessed)
                header->setToolTip(TimelineWords(timelines[t]));
            if (m_checked[t])
                header->setForeground(QColor(0xC0, 0x39, 0x2B));
        }
    // The table's signals are blocked here, so the first track is plotted by the explicit call
    // below.
    if (!m_tracks.empty())
        m_strip->setCurrentCell(0, 0);
    ShowTrack(m_tracks.empty() ? -1 : 0);
}

// Builds a new chart on every call and hands it to the view; an out-of-range row, including -1,
// gives the prompt chart.
void TFormHistory::ShowTrack(int row)
{
    auto* chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (row < 0 || row >= int(m_tracks.size())) {
        chart->setTitle(_("Choose a mole to see its diameter and contrast over time."));
        m_plot->setChart(chart);  // the view owns the chart and lets the old one go
        return;
    }
    chart->setTitle(_("Mole %1").arg(row + 1));
    auto* diameter = new QLineSeries(chart);
    diameter->setName(_("Diameter (mm)"));
    auto* contrast = new QLineSeries(chart);
    contrast->setName(_("Contrast"));
    // Starting at 1 gives each value axis at least 0 to ceil(1.2) = 2, even for tiny values.
    double maxDiameter = 1, maxContrast = 1;
    // first stays 0 until a point is added and last only grows; with no point both stay 0.
    qint64 first = 0, last = 0;
    // One point per photograph, as the strip has one column per photograph: a baseline that is
    // the previous visit's follow-up is that same photograph.
    const auto region = std::find_if(m_regions.begin(), m_regions.end(),
                                     [&](const HistoryRegion& r) { return r.name == CurrentRegion(); });
    const std::vector<QDateTime> dates = region != m_regions.end() ? PhotographDates(*region) : std::vector<QDateTime>();
    // One point per strip column: the next visit's baseline shares its column with the previous
    // follow-up and is skipped.
    std::vector<bool> plotted(dates.size(), false);
    auto add = [&](int column, const MoleObservation& o) {
        // Photographs without a valid date are not plotted.
        if (column < 0 || column >= int(dates.size()) || plotted[std::size_t(column)] || !dates[std::size_t(column)].isValid())
            return;
        plotted[std::size_t(column)] = true;
        const qint64 ms = dates[std::size_t(column)].toMSecsSinceEpoch();
        diameter->append(double(ms), o.diameterMm);
        contrast->append(double(ms), o.contrast);
        maxDiameter = std::max(maxDiameter, o.diameterMm);
        maxContrast = std::max(maxContrast, o.contrast);
        first = first == 0 ? ms : std::min(first, ms);
        last = std::max(last, ms);
    };
    for (const MoleTrackVisit& v : m_tracks[std::size_t(row)].visits) {
        if (v.baseline)
            add(v.visitIndex, *v.baseline);
        if (v.followup)
            add(v.visitIndex + 1, *v.followup);
    }
    for (QLineSeries* s : {diameter, contrast})
        s->setPointsVisible(true);
    chart->addSeries(diameter);
    chart->addSeries(contrast);
    auto* time = new QDateTimeAxis(chart);
    time->setTitleText(_("Date"));
    const TimeAxisRange axis = FitTimeAxis(first, last);
    time->setFormat(axis.format);
    time->setTickCount(axis.ticks);
    time->setRange(QDateTime::fromMSecsSinceEpoch(axis.from), QDateTime::fromMSecsSinceEpoch(axis.to));
    auto* mm = new QValueAxis(chart);
    mm->setTitleText(_("Diameter (mm)"));
    // 20% headroom, rounded up: a largest diameter of 5.0 gives 0 to 6, and 4.1 gives 4.92, then
    // 5.
    mm->setRange(0, std::ceil(maxDiameter * 1.2));
    auto* grey = new QValueAxis(chart);
    grey->setTitleText(_("Contrast"));
    grey->setRange(0, std::ceil(maxContrast * 1.2));
    // Axes join the chart before the series attach to them; each series uses the shared time axis
    // and its own value axis.
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(mm, Qt::AlignLeft);
    chart->addAxis(grey, Qt::AlignRight);
    diameter->attachAxis(time);
    diameter->attachAxis(mm);
    contrast->attachAxis(time);
    contrast->attachAxis(grey);
    m_plot->setChart(chart);
}

// QRect::right() is left + width - 1, hence the + 1 in the edge tests. Example: screen 0 to 1919,
// history 1100 wide at 0, window 900 wide: right needs 2007 and left goes below 0; historyWidth =
// max(720, min(1100, 1012)) = 1012, rest = 900 ≥ 760, so the history becomes 0 to 1011 and the
// comparison starts at 1020, 900 wide.
TFormHistory::SideBySide TFormHistory::BesideLayout(const QRect& history, const QSize& window, const QRect& screen)
{
    constexpr int Gap = 8;
    // The default, returned as is without a valid screen: the comparison just right of the history
    // at its own size.
    SideBySide r{history, QRect(history.topRight() + QPoint(Gap, 0), window)};
    if (!screen.isValid())
        return r;
    // Moves a rect only vertically so its bottom fits; one taller than the screen is held at the
    // top.
    auto fitHeight = [&screen](QRect rect) {
        rect.moveTop(std::clamp(rect.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - rect.height())));
        return rect;
    };
    // Right of the history, else left of it, as they are.
    if (history.right() + Gap + window.width() <= screen.right() + 1) {
        r.comparison = fitHeight(QRect(QPoint(history.right() + Gap, history.top()), window));
        return r;
    }
    if (history.left() - Gap - window.width() >= screen.left()) {
        r.comparison = fitHeight(QRect(QPoint(history.left() - Gap - window.width(), history.top()), window));
        return r;
    }
    // Else the history moves to the left edge, narrower where it must, and the comparison takes
    // the rest of the screen's width when that is enough to read it.
    const int historyWidth = std::max(MinimumHistoryWidth, std::min(history.width(), screen.width() - Gap - window.width()));
    const int rest = screen.width() - Gap - historyWidth;
    if (rest >= MinimumComparisonWidth) {
        r.history = QRect(screen.left(), history.top(), historyWidth, history.height());
        r.comparison = fitHeight(QRect(screen.left() + historyWidth + Gap, history.top(), std::min(rest, window.width()), window.height()));
        return r;
    }
    // A small screen: over the history's right part, its list of regions left in view.
    r.comparison = fitHeight(QRect(QPoint(std::max(screen.left(), screen.right() + 1 - window.width()), history.top()), window));
    return r;
}

// Example: a 10-day span gives a 12-hour pad, "d MMM yy" and 4 ticks; a 30-minute span pads 5
// minutes, since 90 s is below the floor; last before first counts as span 0.
TFormHistory::TimeAxisRange TFormHistory::FitTimeAxis(qint64 first, qint64 last)
{
    constexpr qint64 hour = 3600LL * 1000;
    constexpr qint64 day = 24 * hour;
    TimeAxisRange r;
    const qint64 span = std::max<qint64>(0, last - first);
    // A twentieth of the span on either side, so the first and last points stand clear of the
    // frame; one hour around a single photograph.
    const qint64 pad = span == 0 ? hour : std::max<qint64>(span / 20, 5 * 60 * 1000);
    r.from = first - pad;
    r.to = last + pad;
    // Visits within two days read by their time, longer spans by their dates.
    // Short labels: the plot may be narrow when a comparison stands beside the window.
    r.format = span < 2 * day ? QStringLiteral("d MMM hh:mm") : span < 400 * day ? QStringLiteral("d MMM yy")
                                                                               : QStringLiteral("MMM yyyy");
    r.ticks = span == 0 ? 3 : 4;
    return r;
}

// Reopening and exporting only read, so they stay enabled when read-only; both deletions need
// write access.
void TFormHistory::updateButtons()
{
    const bool region = !CurrentRegion().isEmpty();
    const bool visit = CurrentVisit().has_value();
    m_reopen->setEnabled(visit);
    m_deleteVisit->setEnabled(visit && !m_readOnly);
    m_deleteRegion->setEnabled(region && !m_readOnly);
    m_export->setEnabled(region);
}

// The default answer is No, and only an explicit Yes returns true.
bool TFormHistory::confirm(const QString& text)
{
    DialogService::Request r;
    r.caption = Caption();
    r.text = text;
    r.icon = DialogService::Icon::Question;
    r.commonButtons = DialogService::ButtonYes | DialogService::ButtonNo;
    r.defaultResult = DialogService::No;
    return DialogService::instance().ask(this, r) == DialogService::Yes;
}

// openHistory refreshes m_readOnly first, so a history that became read-only since the buttons
// were set is caught here: the buttons are updated and nothing is removed.
bool TFormHistory::removeFromHistory(const std::function<bool(MoleHistory&)>& remove)
{
    auto history = openHistory();
    if (!history)
        return false;
    if (m_readOnly) {
        updateButtons();
        return false;
    }
    if (!remove(*history)) {
        DialogService::instance().message(this, history->error(), DialogService::Icon::Error, Caption());
        return false;
    }
    // Closed before the window reads the history again.
    history.reset();
    Reload();
    return true;
}

bool TFormHistory::DeleteCurrentVisit()
{
    const std::optional<qint64> id = CurrentVisit();
    if (!id)
        return false;
    // The first line of the visit's label is its date, as fillRegion built it.
    const QString date = m_visitList->currentItem()->text().section(QLatin1Char('\n'), 0, 0);
    if (!confirm(_("Delete the visit of %1 of \"%2\" from the history, with its photographs and crops? This cannot "
                   "be undone.")
                     .arg(date, CurrentRegion())))
        return false;
    // The id is captured by value for the removal.
    return removeFromHistory([id](MoleHistory& history) { return history.deleteVisit(*id); });
}

bool TFormHistory::DeleteCurrentRegion()
{
    const QString name = CurrentRegion();
    if (name.isEmpty())
        return false;
    if (!confirm(_("Delete the region \"%1\" from the history, with all its visits, photographs and crops? This "
                   "cannot be undone.")
                     .arg(name)))
        return false;
    return removeFromHistory([name](MoleHistory& history) { return history.deleteRegion(name); });
}

bool TFormHistory::ExportCurrentRegion()
{
    const QString name = CurrentRegion();
    if (name.isEmpty())
        return false;
    // An empty result, like a cancelled chooser, exports nothing.
    QString folder = m_folderPicker ? m_folderPicker(this) : QString();
    if (folder.isEmpty())
        return false;
    // A chosen folder that holds other things gets a new sub-folder named after the region,
    // so an export never mixes with them.
    if (!MoleHistory::IsExportTarget(folder, name)) {
        // Example: "Left/arm" becomes "Left_arm", ".back" becomes "back", a name of only dots or
        // dashes becomes "export"; then "Left_arm (2)", "Left_arm (3)" and so on are tried until
        // IsExportTarget accepts one.
        QString base = name;
        base.replace(QLatin1Char('/'), QLatin1Char('_'));
        while (base.startsWith(QLatin1Char('.')) || base.startsWith(QLatin1Char('-')))
            base.remove(0, 1);
        if (base.isEmpty())
            base = QStringLiteral("export");
        QString candidate = QDir(folder).filePath(base);
        for (int n = 2; !MoleHistory::IsExportTarget(candidate, name); ++n)
            candidate = QDir(folder).filePath(QStringLiteral("%1 (%2)").arg(base).arg(n));
        folder = candidate;
    }
    // The history is opened only once the target folder is settled.
    auto history = openHistory();
    if (!history)
        return false;
    if (!history->exportRegion(name, folder)) {
        DialogService::instance().message(this, history->error(), DialogService::Icon::Error, Caption());
        return false;
    }
    DialogService::instance().message(this, _("The region \"%1\" was exported to %2.").arg(name, folder),
                                      DialogService::Icon::Information, Caption());
    return true;
}

TFormReopenedComparison* TFormHistory::ReopenCurrentVisit()
{
    const std::optional<qint64> id = CurrentVisit();
    if (!id)
        return nullptr;
    // A failed open and an unreadable comparison both end in the same message.
    std::optional<StoredComparison> stored;
    if (auto history = openHistory())
        stored = history->comparison(*id);
    if (!stored) {
        DialogService::instance().message(this, _("This comparison cannot be read from the history."),
                                          DialogService::Icon::Error, Caption());
        return nullptr;
    }
    // The earlier comparison window is destroyed before the new one is built, so at most one is
    // open.
    m_reopened.reset();
    m_reopened = std::make_unique<TFormReopenedComparison>(*stored, this);
    // A window of its own beside the history, which stays open to choose the next one.
    m_reopened->setWindowFlag(Qt::Window);
    // An invalid rect when no screen is known keeps the default place right of the history.
    const SideBySide places = BesideLayout(geometry(), m_reopened->size(), screen() ? screen()->availableGeometry() : QRect());
    // The history moves only when the layout changed its rectangle.
    if (places.history != geometry())
        setGeometry(places.history);
    m_reopened->setGeometry(places.comparison);
    m_reopened->show();
    // Esc and the keys go to the comparison, not to the history behind it.
    m_reopened->raise();
    m_reopened->activateWindow();
    // If Start reports failure the result is null, while the window stays in m_reopened.
    if (!m_reopened->Start())
        return nullptr;
    return m_reopened.get();
}

} // namespace varnel
