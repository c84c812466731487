/*
 * Tests the finish page's reminder controls against a fake crontab and a scripted dialog service,
 * checking the label text, keyboard focus, the crontab bytes and every message shown. The fixture
 * installs the scripted service as the global DialogService before it builds and shows the frame.
 * TearDown destroys the frame first, then uninstalls the service, so each message lands in
 * `dialogs->asked` instead of opening a window. The last test has no fixture: it builds frames
 * before and after a language switch, to show that texts and the task name follow the language.
 */
#include "support/FakeCrontab.h"

#include "app/TFrameShowFinish.h"
#include "platform/DialogService.h"
#include "platform/core/Translate.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using varnel::DialogService;
using varnel::ScriptedDialogService;
using varnel::TFrameShowFinish;

namespace {

class FrameShowFinish : public ::testing::Test {
protected:
    // Declared before `frame`, so it exists before the frame is built and, because members are
    // destroyed in reverse order, outlives it.
    FakeCrontab cron;
    // Non-owning view of the scripted service; ownership moves to DialogService in SetUp, and
    // tests read `asked` only while that instance is installed.
    ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<TFrameShowFinish> frame;

    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedDialogService>();
        // The pointer must be taken before the move, since `scripted` is empty afterwards.
        dialogs = scripted.get();
        DialogService::setInstance(std::move(scripted));
        // Built only after the scripted service is installed, so any message the frame shows while
        // it is constructed is recorded too.
        frame = std::make_unique<TFrameShowFinish>();
        frame->resize(891, 462);
        frame->show();
        frame->activateWindow();
        // Focus checks rely on an active window, because QApplication::focusWidget reports only
        // the active window's focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    void TearDown() override
    {
        // The frame goes before the service is cleared, so nothing it does while closing finds no
        // dialog service.
        frame.reset();
        DialogService::setInstance(nullptr);
        // Any dialog or window still open after the frame is gone fails the test here.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window leaked";
    }
    QString label() const { return frame->LabelCurrentSetting->text(); }
    // Writes a job under the frame's own task name through its scheduler; 0 means success.
    int create(int days) { return frame->TaskScheduler().CreateTask(frame->TaskName(), days); }
};

TEST_F(FrameShowFinish, WithoutJobShowsNoReminderAndNoReminderDoesNothing)
{
    frame->RefreshReminder();
    EXPECT_EQ(label(), "No reminder");
    frame->ButtonNoReminder->click();
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_FALSE(cron.exists());
}

TEST_F(FrameShowFinish, ShowsTheStoredIntervalAndFocusesItsButton)
{
    struct Case {
        int days;
        const char* text;
        // A pointer-to-member, applied to the current frame with `->*` in the check at the end of
        // the loop.
        QCommandLinkButton* TFrameShowFinish::*button; // null: focus stays where it was
    };
    // 91 days is shown as "3 months" and owns the 13-week button. 30 days matches no button, so
    // focus must stay on ButtonNoReminder.
    const Case cases[] = {
        {28, "Every 4 weeks", &TFrameShowFinish::ButtonReminder4Weeks},
        {56, "Every 8 weeks", &TFrameShowFinish::ButtonReminder8Weeks},
        {91, "Every 3 months", &TFrameShowFinish::ButtonReminder13Weeks},
        {182, "Every 6 months", &TFrameShowFinish::ButtonReminder26Weeks},
        {30, "Every 30 days", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // Each create replaces the previous job, so every case sees only its own interval.
        ASSERT_EQ(create(c.days), 0) << frame->TaskScheduler().LastMessage.toStdString();
        frame->ButtonNoReminder->setFocus();
        // With `false`, the refresh reports the job but must not move focus; RefreshReminder is
        // the step that focuses the matching button.
        EXPECT_TRUE(frame->RefreshCurrentSetting(false));
        EXPECT_EQ(QApplication::focusWidget(), frame->ButtonNoReminder) << "no focus unless asked";
        frame->RefreshReminder();
        EXPECT_EQ(label(), c.text);
        EXPECT_EQ(QApplication::focusWidget(),
                  c.button ? frame.get()->*c.button : frame->ButtonNoReminder);
    }
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(FrameShowFinish, ButtonsWriteAndRemoveExactlyTheJob)
{
    const QByteArray before = "# mine\n15 4 * * 1 /usr/local/bin/weekly\n";
    cron.setTable(before);
    QTest::mouseClick(frame->ButtonReminder8Weeks, Qt::LeftButton);
    EXPECT_EQ(label(), "Every 8 weeks");
    // The appended part ends in '\n', so splitting gives the marker, the job line and a trailing
    // empty element: three entries.
    const QList<QByteArray> lines = cron.table().mid(before.size()).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], TTaskScheduler::MarkerLine("Varnel reminder"));
    TTaskScheduler::Job job;
    ASSERT_TRUE(TTaskScheduler::ParseJobLine(lines[1], job));
    EXPECT_EQ(job.daysInterval, 56);

    QTest::mouseClick(frame->ButtonReminder4Weeks, Qt::LeftButton);
    EXPECT_EQ(label(), "Every 4 weeks");
    // Two more newlines than `before`, not four: the 8-week job was replaced, not joined by a
    // second one.
    EXPECT_EQ(cron.table().count('\n'), before.count('\n') + 2) << "the job was replaced";

    QTest::mouseClick(frame->ButtonNoReminder, Qt::LeftButton);
    EXPECT_EQ(label(), "No reminder");
    // Removing the reminder restores the table byte for byte, including the unrelated comment and
    // weekly job.
    EXPECT_EQ(cron.table(), before);
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(FrameShowFinish, FailuresShowTheirMessageAndChangeNothing)
{
    ASSERT_EQ(create(28), 0);
    frame->RefreshReminder();
    ASSERT_EQ(label(), "Every 4 weeks");
    const QByteArray withJob = cron.table();

    // A damaged job line: a job exists, its interval is unknown.
    cron.setTable(QByteArray(withJob).replace(" '28' ", " "));
    // With `true` the refresh still reports a job but shows the read error. The label then reads
    // as unknown instead of keeping "Every 4 weeks".
    EXPECT_TRUE(frame->RefreshCurrentSetting(true));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Internal error #448: Invalid trigger count.");
    EXPECT_EQ(label(), "Reminder settings could not be read");
    cron.setTable(withJob);
    frame->RefreshReminder();
    ASSERT_EQ(label(), "Every 4 weeks");

    // The crontab cannot be written: the change and the deletion say so, nothing changes.
    cron.failWrite(true);
    // Both clicks fail while writing. Each one adds one message, giving three in all with the
    // earlier read error.
    frame->ButtonReminder26Weeks->click();
    frame->ButtonNoReminder->click();
    ASSERT_EQ(dialogs->asked.size(), 3u);
    EXPECT_TRUE(dialogs->asked[1].text.startsWith("Error #463: "));
    EXPECT_TRUE(dialogs->asked[2].text.startsWith("Internal error #317: Failed calling Delete, error = 0x2"));
    EXPECT_EQ(cron.table(), withJob);
    EXPECT_EQ(label(), "Every 4 weeks");
    cron.failWrite(false);

    // The crontab cannot be read: "No reminder" stops silently.
    cron.failRead(true);
    // While reading fails, "No reminder" adds no message, so the count stays at three.
    frame->ButtonNoReminder->click();
    EXPECT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(cron.table(), withJob);
}

// Without a crontab command, or with a table that cannot be listed, the stored setting is
// unknown: the page says so instead of "No reminder", the start text of its label.
TEST_F(FrameShowFinish, UnreadableCrontabIsNotShownAsNoReminder)
{
    // No crontab command: the refresh shows message #217 and the unknown-setting label.
    cron.hide();
    frame->RefreshReminder();
    EXPECT_EQ(label(), "Reminder settings could not be read");
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_TRUE(dialogs->asked[0].text.startsWith("Internal error #217: ")) << dialogs->asked[0].text.toStdString();

    FakeCrontab refusing;
    // A second fake, set to fail every read.
    refusing.failRead(true);
    // Reset to the start text, so the check after the refresh proves the refresh rewrote it.
    frame->LabelCurrentSetting->setText("No reminder");
    // Unlike a damaged job, a failed read returns false and shows message #236.
    EXPECT_FALSE(frame->RefreshCurrentSetting(false));
    EXPECT_EQ(label(), "Reminder settings could not be read");
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_TRUE(dialogs->asked[1].text.startsWith("Internal error #236: ")) << dialogs->asked[1].text.toStdString();
}

TEST(FrameShowFinishLanguage, TextsAndTaskNameFollowTheLanguage)
{
    FakeCrontab cron;
    varnel::InitTranslation();
    {
        TFrameShowFinish english;
        // Created in its own scope, so the English frame is destroyed before the language changes.
        ASSERT_EQ(english.TaskScheduler().CreateTask(english.TaskName(), 56), 0);
    }
    varnel::SetLanguage("DE");
    {
        TFrameShowFinish german;
        EXPECT_EQ(german.TaskName(), "Varnel-Erinnerung");
        EXPECT_EQ(german.ButtonReminder8Weeks->text(), "Erinnerung alle 8 Wochen");
        EXPECT_EQ(TFrameShowFinish::IntervalText(56), "Alle 8 Wochen");
        EXPECT_EQ(TFrameShowFinish::IntervalText(30), "Alle 30 Tage");
        // A job made in another language is not this language's job.
        EXPECT_FALSE(german.RefreshCurrentSetting(false));
        EXPECT_EQ(german.LabelCurrentSetting->text(), "Keine Erinnerung");
    }
    // Restores English so tests that follow see the English texts.
    varnel::SetLanguage("EN");
}

} // namespace
