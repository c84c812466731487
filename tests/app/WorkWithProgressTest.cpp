// Slow picture work of a wizard step runs beside a turning event loop, and its result and its
// failure reach the caller as if it had run directly.
#include "app/TWorkWithProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using varnel::RunWithProgress;

TEST(WorkWithProgress, WindowKeepsTurningAndTheDialogShowsOnlyForLongWork)
{
    QWidget window;
    window.show();
    int ticks = 0;
    bool dialogSeen = false;
    QTimer timer;
    timer.setInterval(10);
    // Ticks advance only while the event loop turns, and each tick records whether a visible
    // progress dialog exists under the window.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (window.findChild<QProgressDialog*>() && window.findChild<QProgressDialog*>()->isVisible())
            dialogSeen = true;
    });
    timer.start();
    int result = 0;
    RunWithProgress(&window, QStringLiteral("Working ..."), [&] {
        // At a 10 ms interval, 900 ms allows about 90 ticks, and the test requires more than 20.
        // This is also long enough for the dialog to appear.
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        result = 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_GT(ticks, 20) << "the event loop stood still during the work";
    EXPECT_TRUE(dialogSeen);
    // The dialog is deleted once the work is done, not merely hidden.
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);

    ticks = 0;
    dialogSeen = false;
    // Work that ends at once never shows the dialog.
    RunWithProgress(&window, QStringLiteral("Working ..."), [&] { result = 7; });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(dialogSeen);
}

TEST(WorkWithProgress, FailureOfTheWorkReachesTheCaller)
{
    QWidget window;
    // An exception thrown by the work reaches the caller with its own type.
    EXPECT_THROW(RunWithProgress(&window, QStringLiteral("Working ..."), [] { throw std::runtime_error("no memory"); }),
                 std::runtime_error);
}

} // namespace
