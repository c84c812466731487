#pragma once
// Page 5 of the wizard: the reminder interval for the next check.
// The main window calls the hook below from its page sequence.
#include <QWidget>

namespace varnel {

class TFrameShowFinish : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowFinish(QWidget* parent = nullptr);

    // Reads the current reminder setting and shows it (on entering page 5).
    void RefreshReminder();
};

} // namespace varnel
