#pragma once
// The results page's save control: the body region the comparison shows (typed, or picked from
// the regions of the history and a few common ones) and "Save to history". One click saves the
// session's finished comparison (history/SessionHistoryInput.h) into the history
// (history/MoleHistory.h); the photographs are hashed and the crops encoded on a worker thread
// behind a progress window, and the bar then says where it was saved. Encoding the two large
// crops is the slow part of a save (seconds for 24-megapixel photographs), so the page has the
// bar start it in the background once the analysis has finished (not while it runs, which
// needs both cores); the click then only waits for what is left. Messages of the history
// (read-only, moved-aside file, failure) go through the dialog service. A comparison is saved
// once; a new analysis makes a new page and so a new bar. Nothing can be saved while the
// analysis runs. The region box starts with the region this comparison continues (the baseline
// is a region's last photograph in the history) and empty otherwise, so an unrelated pair is
// never filed under the region saved last by one click.
#include <QFuture>
#include <QImage>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace varnel {

class ComparisonSession;

class HistorySaveBar : public QWidget {
    Q_OBJECT
public:
    explicit HistorySaveBar(ComparisonSession& session, QWidget* parent = nullptr);
    ~HistorySaveBar() override;

    // The regions a person picks from: those of the history, then common ones not yet used.
    static QStringList RegionChoices(const QStringList& historyRegions);

    // Saves under the region in the box; false when nothing was saved (and the person was told).
    bool Save();
    // "Save to history" is enabled only while the session holds a finished analysis that was not
    // saved yet; the results page calls this when its analysis starts and when it ends.
    void UpdateReady();
    // Starts encoding the session's crops for a later save; nothing when the bar is hidden.
    void EncodeCropsAhead();
    std::optional<qint64> SavedId() const { return m_saved; }

    QComboBox* RegionBox() const { return m_region; }
    QPushButton* SaveButton() const { return m_save; }
    QLabel* StatusLabel() const { return m_status; }

signals:
    void Saved(qint64 comparisonId, const QString& region);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillRegions();

    // A crop encoded ahead of the save, and the picture it was encoded from.
    struct EncodedCrop {
        qint64 key = 0;
        QFuture<QByteArray> png;
    };

    ComparisonSession& m_session;
    QComboBox* m_region = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_status = nullptr;
    std::optional<qint64> m_saved;
    bool m_filled = false;
    EncodedCrop m_crops[2];
};

} // namespace varnel
