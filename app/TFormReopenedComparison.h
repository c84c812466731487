#pragma once
// A saved comparison shown again: the results page of its stored crops, as it was, with its
// Print button making its report. The crops the history keeps are the corrected crops the
// analysis ran on; the page analyses them again with the stored scale and skin-tone shift (the
// analysis of the same crops gives the same moles), the dates are the photographs' stored
// dates and the conspicuity limit is the one set when it was saved. The window owns its own
// comparison; nothing of it is saved again. Its Close button and Esc close it.
#include "history/HistoryTypes.h"

#include <QDialog>
#include <memory>

class QPushButton;

namespace varnel {

class ComparisonSession;
class TFrameShowAnalysis;

class TFormReopenedComparison : public QDialog {
    Q_OBJECT
public:
    explicit TFormReopenedComparison(const StoredComparison& stored, QWidget* parent = nullptr);
    ~TFormReopenedComparison() override;

    // Reads the stored crops and runs the page's analysis; false (and a message through the
    // dialog service) when the crops cannot be read.
    bool Start();

    TFrameShowAnalysis* Page() const { return m_page.get(); }
    ComparisonSession& Session() const { return *m_session; }
    const StoredComparison& Stored() const { return m_stored; }
    QPushButton* CloseButton() const;

private:
    StoredComparison m_stored;
    std::unique_ptr<ComparisonSession> m_session;
    std::unique_ptr<QWidget> m_topBox, m_bottomBox;
    std::unique_ptr<TFrameShowAnalysis> m_page;
};

} // namespace varnel
