#pragma once
// The history window: every body region of the mole history with its visits on a time line,
// and for the chosen region every mole it ever had: a strip of its thumbnails across the
// photographs of the region (the first visit's baseline, then each visit's follow-up), marked
// where it was new or vanished or a comparison flagged it "Check", its row marked "Check" when
// its time line or the last comparison says so (photographs of one day named with their time),
// and a plot of its diameter (mm) and contrast over time on an axis fitted to the photographs.
// Moles are numbered "Mole 1", "Mole 2", ... in the order of the history's tracks, as the
// export's moles.csv numbers them.
//
// From here a past comparison opens again (its results page and report, as they were) in a
// window beside this one, which stays open (BesideLayout); a visit
// or a whole region is deleted with its files (asked first) and a region is exported to a
// folder. The history is opened for each action and closed again, so the results page can save
// while this window is open; a history another program holds opens read-only, and then
// deleting is disabled and the window says why. Every question and message goes through the
// dialog service.
#include "history/HistoryTypes.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>

class QChartView;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace varnel {

class MoleHistory;
class TFormReopenedComparison;
class TFormShowHtml;

class TFormHistory : public QDialog {
    Q_OBJECT
public:
    explicit TFormHistory(QWidget* parent = nullptr);
    ~TFormHistory() override;

    // Reads the history again and keeps the chosen region when it still exists.
    void Reload();
    bool SelectRegion(const QString& name);
    QString CurrentRegion() const;
    // The chosen visit's comparison, when a visit is chosen.
    std::optional<qint64> CurrentVisit() const;
    void SelectVisit(int index);
    // Shows the plot of the region's track at `row` of the mole strip.
    void ShowTrack(int row);

    // The buttons' work; each asks or tells through the dialog service.
    bool DeleteCurrentVisit();
    bool DeleteCurrentRegion();
    bool ExportCurrentRegion();
    TFormReopenedComparison* ReopenCurrentVisit();

    const std::vector<HistoryRegion>& Regions() const { return m_regions; }
    const std::vector<MoleTrack>& Tracks() const { return m_tracks; }
    bool IsReadOnly() const { return m_readOnly; }

    QListWidget* RegionList() const { return m_regionList; }
    QListWidget* VisitList() const { return m_visitList; }
    QTableWidget* MoleStrip() const { return m_strip; }
    QChartView* Plot() const { return m_plot; }
    QPushButton* ReopenButton() const { return m_reopen; }
    QPushButton* DeleteVisitButton() const { return m_deleteVisit; }
    QPushButton* DeleteRegionButton() const { return m_deleteRegion; }
    QPushButton* ExportButton() const { return m_export; }
    QLabel* StatusLabel() const { return m_status; }
    TFormReopenedComparison* Reopened() const { return m_reopened.get(); }

    // Whether the strip marks the track at `row` "Check" in its row header: its time line says
    // so, or the region's last comparison flagged it (each visit's flag is in its own cell).
    bool TrackChecked(int row) const { return row >= 0 && std::size_t(row) < m_checked.size() && m_checked[std::size_t(row)]; }

    // The plot's time axis for photographs from `first` to `last` (ms since the epoch): a
    // little room either side, the time of day shown when they lie within two days.
    struct TimeAxisRange {
        qint64 from = 0, to = 0;
        QString format;
        int ticks = 5;
    };
    static TimeAxisRange FitTimeAxis(qint64 first, qint64 last);
    // Where a reopened comparison of size `window` and the history go on `screen`: the
    // comparison beside the history as it stands when there is room; else the history moves to
    // the left edge (narrowed to no less than MinimumHistoryWidth) and the comparison takes the
    // rest when that is at least MinimumComparisonWidth wide; else it lies over the history's
    // right part.
    static constexpr int MinimumHistoryWidth = 720;
    static constexpr int MinimumComparisonWidth = 760;
    struct SideBySide {
        QRect history, comparison;
    };
    static SideBySide BesideLayout(const QRect& history, const QSize& window, const QRect& screen);

    // Replaceable for tests: the folder chooser of the export.
    using FolderPicker = std::function<QString(QWidget*)>;
    void SetFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }

private:
    // Opens the history for one action; null (and the person told) when it cannot be opened.
    std::unique_ptr<MoleHistory> openHistory();
    void fillRegion();
    void fillStrip();
    void updateButtons();
    bool confirm(const QString& text);
    // Opens the history, runs a removal and shows the window again; false with the person told.
    bool removeFromHistory(const std::function<bool(MoleHistory&)>& remove);

    std::vector<HistoryRegion> m_regions;
    std::vector<MoleTrack> m_tracks;
    std::vector<bool> m_checked;
    bool m_readOnly = false;
    QListWidget* m_regionList = nullptr;
    QListWidget* m_visitList = nullptr;
    QTableWidget* m_strip = nullptr;
    QChartView* m_plot = nullptr;
    QPushButton* m_reopen = nullptr;
    QPushButton* m_deleteVisit = nullptr;
    QPushButton* m_deleteRegion = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_regionHeading = nullptr;
    FolderPicker m_folderPicker;
    std::unique_ptr<TFormReopenedComparison> m_reopened;
    std::unique_ptr<TFormShowHtml> m_help;
};

} // namespace varnel
