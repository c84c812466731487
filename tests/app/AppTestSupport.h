#pragma once
// A private temporary folder and config folder for each test, a scripted dialog service, and
// a check that no window outlives the test. A stand-in crontab keeps the reminder page off the
// user's real one.
#include "platform/DialogService.h"
#include "support/FakeCrontab.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace varnel::test {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("TEMP", dir.filePath("temp").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
        QDir().mkpath(dir.filePath("temp"));
        auto s = std::make_unique<ScriptedDialogService>();
        dialogs = s.get();
        previous = DialogService::setInstance(std::move(s));
        windowsBefore = QApplication::topLevelWidgets().size();
    }
    void TearDown() override
    {
        DialogService::setInstance(std::move(previous));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << "a window outlived the test";
    }
    QString tempPath(const QString& name) const { return dir.filePath("temp/" + name); }

    QTemporaryDir dir;
    FakeCrontab crontab;
    ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<DialogService> previous;
    qsizetype windowsBefore = 0;
};

} // namespace varnel::test
