#include "app/TWorkWithProgress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace varnel {

void RunWithProgress(QWidget* parent, const QString& label, const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QProgressDialog dialog(label, QString(), 0, 0, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setCancelButton(nullptr);
    // Shown by a timer of its own: the dialog's minimum duration only counts from value changes,
    // and a busy bar has none.
    QTimer showLater;
    showLater.setSingleShot(true);
    showLater.setInterval(500);
    QObject::connect(&showLater, &QTimer::timeout, &dialog, [&] {
        if (!done)
            dialog.show();
    });
    {
        std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        });
        // Polled rather than signalled: a quit posted before the loop runs would be lost.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(15);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start();
        showLater.start();
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    showLater.stop();
    dialog.hide();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace varnel
