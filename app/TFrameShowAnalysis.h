#pragma once
// Page 4 of the wizard: the analysis run and its results. A new page object replaces the old
// one every time the analysis starts (TFormMain::NewAnalysisPage).
#include <QWidget>

namespace varnel {

class TFrameShowAnalysis : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowAnalysis(QWidget* parent = nullptr);

    // "Next" on page 4: writes the conspicuity limit into the run record.
    void WriteLimit();
};

} // namespace varnel
