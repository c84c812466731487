#pragma once
// What the main window hands a wizard page when it makes it: the boxes of the page's sheet for
// its own controls, the sheet's heading, its Back and Next buttons and the status bar. A page
// made on its own (a test) gets an empty one and keeps its controls to itself.
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace varnel {

struct TPageChrome {
    QWidget* topExtras = nullptr;     // empty box (horizontal layout) left of the help button
    QWidget* bottomExtras = nullptr;  // empty box (horizontal layout) left of Back and Next
    QLabel* heading = nullptr;
    QAbstractButton* next = nullptr;
    QAbstractButton* back = nullptr;
    // Puts a text into a panel of the status bar (nothing while there is no status bar).
    std::function<void(int panel, const QString& text)> status;
};

} // namespace varnel
