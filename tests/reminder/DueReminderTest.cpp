// Reminders per region, checked against a faked clock: a reminder that fell due while the
// program was not running is shown at the next start (once), the greeting names the region and
// its Start continues it, and every way back from the greeting leads somewhere sound.
#include "app/AppTestSupport.h"

#include "app/RegionReminders.h"
#include "app/TFormMain.h"
#include "app/TFrameShowFinish.h"
#include "platform/TStatusBarPro.h"
#include "workflow/ComparisonSession.h"

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace varnel;
using varnel::test::AppTest;

namespace {

const QDateTime T0(QDate(2026, 12, 14), QTime(9, 30));
const QString Back = QStringLiteral("Back, upper left");
const QString Arm = QStringLiteral("Left forearm");

class DueReminder : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARNEL_HISTORY_DIR", dir.filePath("history").toLocal8Bit());
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    }
    void TearDown() override
    {
        form.reset();
        session.reset();
        qunsetenv("VARNEL_HISTORY_DIR");
        AppTest::TearDown();
    }
    QString file() const { return dir.filePath("reminders.ini"); }

    // Starts the program at `now` and waits until it has looked at the reminders.
    void start(const QDateTime& now, QStringList arguments = {"varnel-home"})
    {
        if (form)
            form->close();
        form.reset();
        TFormMain::StartOptions options;
        options.arguments = arguments;
        options.langIni = dir.filePath("no-Lang.ini");
        options.session = session.get();
        options.reminderFile = file();
        options.now = now;
        form = TFormMain::Create(options);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StatusBarPro()->PanelText(3).isEmpty(); }));
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFormMain> form;
};

TEST_F(DueReminder, ADueReminderIsShownAtTheNextStartOnce)
{
    RegionReminders reminders(file());
    ASSERT_TRUE(reminders.set(Back, 28, T0));
    ASSERT_TRUE(reminders.set(Arm, 56, T0));

    // Not due yet.
    start(T0.addDays(10));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages);

    // Back fell due on day 28 while the program was not running: the start on day 30 shows it.
    start(T0.addDays(30));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageShowReminder);
    EXPECT_EQ(form->DueRegions(), QStringList{Back});
    EXPECT_EQ(form->LabelDue()->text(), "Back, upper left is due");
    EXPECT_TRUE(form->LabelDue()->isVisible());

    // Told once: the next plain start opens on the first page.
    start(T0.addDays(31));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages);

    // The arm falls due on day 56; only what was not shown yet is news.
    start(T0.addDays(60));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageShowReminder);
    EXPECT_EQ(form->DueRegions(), QStringList{Arm});

    // Started by a reminder job, the greeting names every region that is due, most overdue first.
    start(T0.addDays(61), {"varnel-home", "-reminder"});
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageShowReminder);
    EXPECT_EQ(form->DueRegions(), (QStringList{Back, Arm}));
    EXPECT_EQ(form->LabelDue()->text(), "Back, upper left is due\nLeft forearm is due");

    // A saved visit of the region starts its interval anew.
    ASSERT_TRUE(reminders.visited(Back, T0.addDays(62)));
    EXPECT_EQ(reminders.due(T0.addDays(63)), QStringList{Arm});
    EXPECT_EQ(reminders.entry(Back)->next(), T0.addDays(62 + 28));
}

TEST_F(DueReminder, StartContinuesTheDueRegion)
{
    ASSERT_TRUE(RegionReminders(file()).set(Back, 28, T0));
    start(T0.addDays(29));
    auto* startButton = form->findChild<QCommandLinkButton*>("ButtonStart");
    ASSERT_NE(startButton, nullptr);
    EXPECT_EQ(startButton->description(), "Continue \"Back, upper left\" with a new photograph");
    // The history here has no visit of the region: Continue says so, and the first page opens.
    startButton->click();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "The history has no visit of \"Back, upper left\".");
    EXPECT_FALSE(form->NextButton(TFormMain::PageLoadImages)->isEnabled());
}

// Every button of the greeting, and every Back after it: never an empty page with Next enabled.
TEST_F(DueReminder, EveryWayFromTheGreetingStaysSound)
{
    start(T0, {"varnel-home", "-reminder"});
    ASSERT_EQ(form->CurrentPage(), TFormMain::PageShowReminder);
    EXPECT_FALSE(form->LabelDue()->isVisible());  // nothing is due: the plain greeting
    ASSERT_NE(form->HelpButton(TFormMain::PageShowReminder), nullptr);

    auto* settings = form->findChild<QCommandLinkButton*>("ButtonGoToReminder");
    auto* startButton = form->findChild<QCommandLinkButton*>("ButtonStart");
    // Reminder settings, then Back: the greeting again, as often as it is done.
    for (int round = 0; round < 2; ++round) {
        settings->click();
        ASSERT_EQ(form->CurrentPage(), TFormMain::PageShowFinish);
        form->BackButton(TFormMain::PageShowFinish)->click();
        EXPECT_EQ(form->CurrentPage(), TFormMain::PageShowReminder);
    }
    // Reminder settings, then Restart: the empty first page, Next disabled, no Back.
    settings->click();
    form->NextButton(TFormMain::PageShowFinish)->click();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages);
    EXPECT_FALSE(form->NextButton(TFormMain::PageLoadImages)->isEnabled());
    EXPECT_EQ(form->BackButton(TFormMain::PageLoadImages), nullptr);

    // Start: the first page, empty, Next disabled.
    form->ShowPage(TFormMain::PageShowReminder);
    startButton->click();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages);
    EXPECT_FALSE(form->NextButton(TFormMain::PageLoadImages)->isEnabled());

    // Reached from the results page, the reminder page's Back leads back there as before.
    form->ShowPage(TFormMain::PageShowAnalysis);
    ASSERT_TRUE(form->RunStep(TFormMain::PageShowAnalysis, TFormMain::Action::Next));
    ASSERT_EQ(form->CurrentPage(), TFormMain::PageShowFinish);
    form->BackButton(TFormMain::PageShowFinish)->click();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageShowAnalysis);
}

TEST_F(DueReminder, ThePageSetsTheRegionsReminderAndTheAutostartEntry)
{
    const QString autostart = dir.filePath("autostart/varnel-home-reminder.desktop");
    TFrameShowFinish page;
    page.SetReminderFile(file(), autostart);
    page.RefreshReminder();
    EXPECT_TRUE(page.LabelNextReminder->text().isEmpty());

    page.SetRegion(Back);
    page.ButtonReminder8Weeks->click();
    const auto entry = RegionReminders(file()).entry(Back);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->days, 56);
    EXPECT_TRUE(page.LabelNextReminder->text().startsWith("Back, upper left: next reminder "))
        << page.LabelNextReminder->text().toStdString();
    QFile desktop(autostart);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(text.contains("-reminder --if-due\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    desktop.close();

    page.ButtonNoReminder->click();
    EXPECT_FALSE(RegionReminders(file()).entry(Back));
    EXPECT_FALSE(QFile::exists(autostart));  // no region has a reminder any more
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST(ReminderNextRun, TheCommonJobsNextDateFollowsItsInterval)
{
    const struct {
        int daysAfterStart;
        int interval;
        int expectedDay;
    } cases[] = {{0, 28, 0}, {1, 28, 28}, {28, 28, 28}, {29, 56, 56}, {100, 28, 112}};
    for (const auto& c : cases)
        EXPECT_EQ(TFrameShowFinish::NextRun(T0, c.interval, T0.addDays(c.daysAfterStart)), T0.addDays(c.expectedDay))
            << c.daysAfterStart << " " << c.interval;
    EXPECT_FALSE(TFrameShowFinish::NextRun(T0, 0, T0).isValid());
}

} // namespace
