#pragma once
// A progress bar the headless core can move: the widget side of TQProgressBar.
//
// SetPosition repaints at once, because the core moves it from long steps on the GUI thread
// that process pending events only at fixed points.
#include "QLib/QStatus.h"

#include <QProgressBar>

namespace varnel {

class TLinkedProgressBar : public QProgressBar, public TQProgressBar {
    Q_OBJECT
public:
    explicit TLinkedProgressBar(QWidget* parent = nullptr);

    void SetRange(int min, int max) override;
    void SetPosition(int position) override;
};

} // namespace varnel
