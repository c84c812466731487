#pragma once
// The first page's offer to continue a region it recognised: when a photograph is loaded on
// either side, its moles are matched against the last photograph of every region of the
// history (workflow/RegionRecognition.h) off the GUI thread; when one region is recognised the
// bar reads "This looks like <region> (last visit <date>) - continue there?" with a button that
// continues that region (HistoryStartBar::Continue) and keeps the new photograph as the
// follow-up. Photographs that come from the history itself (Continue's baseline) are not
// looked at. The bar is hidden while it has nothing to offer.
#include "workflow/RegionRecognition.h"

#include <QFutureWatcher>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace varnel {

class HistoryStartBar;
class TPanelLoadImages;

class RegionRecognitionBar : public QWidget {
    Q_OBJECT
public:
    RegionRecognitionBar(TPanelLoadImages& panel, HistoryStartBar& history, QWidget* parent = nullptr);
    ~RegionRecognitionBar() override;

    // Looks at the photograph of one side now (the page does so after every load).
    void Recognise(bool followup);
    // The region on offer; empty when none.
    QString OfferedRegion() const { return m_region; }
    // What the button does: continues the offered region with the new photograph as follow-up.
    bool ContinueThere();
    // True while a recognition runs.
    bool IsBusy() const { return m_watcher.isRunning(); }

    QLabel* Label() const { return m_label; }
    QPushButton* Button() const { return m_button; }

signals:
    // A recognition ended (with or without a region on offer).
    void Finished();

private:
    void showOffer(bool on);
    void picturesChanged();
    void finished();

    struct Job {
        qint64 pictureKey = 0;
        bool followup = false;
        QString sourceName;
        std::vector<RegionCandidate> candidates;
        RegionRecognition result;
    };

    TPanelLoadImages& m_panel;
    HistoryStartBar& m_history;
    QLabel* m_label = nullptr;
    QPushButton* m_button = nullptr;
    QFutureWatcher<Job> m_watcher;
    qint64 m_shown[2] = {0, 0};  // cache keys of the pictures last looked at
    bool m_pending[2] = {false, false};
    QString m_region;
    QString m_newPhotograph;  // the source name of the recognised photograph
    QString m_continued;      // the photograph last continued with (not looked at again)
};

} // namespace varnel
