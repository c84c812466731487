#pragma once
// Shows the hourglass for as long as it lives, so a long step restores the normal cursor
// however it ends (return, message, exception).
#include <QApplication>

namespace varnel {

class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace varnel
