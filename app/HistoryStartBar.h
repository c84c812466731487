#pragma once
// The first page's way into the mole history: "Continue <region>" for the region visited last
// (the other regions in its menu) and "History..." for the history window.
//
// Continue makes the region's last follow-up photograph the new baseline, with the capture
// date and the turn it had then, taken from the history's own copy of the photograph and
// named by its region and date ("Back, upper left, last visit 14 Dec 2026"); a follow-up side
// that still holds a photograph of the history (last time's) is emptied, so only the new
// photograph is left to load. Continued then hands the follow-up ends of last time's
// markers (in that photograph as shown) to whoever sets up the lesion page's markers.
#include "history/HistoryTypes.h"

#include <QPointF>
#include <QWidget>
#include <memory>
#include <vector>

class QPushButton;
class QToolButton;

namespace varnel {

class TFormHistory;
class TPanelLoadImages;

class HistoryStartBar : public QWidget {
    Q_OBJECT
public:
    explicit HistoryStartBar(TPanelLoadImages& panel, QWidget* parent = nullptr);
    ~HistoryStartBar() override;

    // Reads the regions again (the bar does so whenever it is shown).
    void Refresh();
    // Puts the region's last follow-up photograph on the baseline side; false (the person told
    // through the dialog service) when there is none or it cannot be loaded.
    bool Continue(const QString& region);
    // Opens (or raises) the history window.
    TFormHistory* ShowHistory();

    // The follow-up ends of the markers A, B, C of a stored comparison's run record, in the
    // pixels of its follow-up photograph as shown (turned): the combined picture's x less the
    // follow-up half's offset, divided by the follow-up's scale factor. Empty when the record
    // has no complete markers.
    // What the baseline of a continued region is called: region and that visit's date.
    static QString BaselineName(const QString& region, const QDateTime& date);
    static std::vector<QPointF> FollowupMarkerEnds(const StoredComparison& stored);

    QString ContinueRegion() const { return m_region; }
    QToolButton* ContinueButton() const { return m_continue; }
    QPushButton* HistoryButton() const { return m_history; }
    TFormHistory* History() const { return m_window.get(); }

signals:
    // A region was continued: `baselineName` is now the baseline, `markerEnds` as above.
    void Continued(const QString& baselineName, const std::vector<QPointF>& markerEnds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPanelLoadImages& m_panel;
    QToolButton* m_continue = nullptr;
    QPushButton* m_history = nullptr;
    QString m_region;
    std::unique_ptr<TFormHistory> m_window;
};

} // namespace varnel
