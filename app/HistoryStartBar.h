#pragma once
// The first page's way into the mole history: "Continue <region>" for the region visited last
// (the other regions in its menu) and "History..." for the history window.
//
// Continue makes the region's last follow-up photograph the new baseline, with the capture
// date and the turn it had then, taken from the history's own copy of the photograph, so only
// the new photograph is left to load. The lesion page then starts as for any new pair.
#include <QWidget>
#include <memory>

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

    QString ContinueRegion() const { return m_region; }
    QToolButton* ContinueButton() const { return m_continue; }
    QPushButton* HistoryButton() const { return m_history; }
    TFormHistory* History() const { return m_window.get(); }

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
