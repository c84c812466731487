/*
 * Drives the main form's wizard through its pages and checks where each button leads and which
 * questions it asks. Loading both photographs enables Next on the first page. Next there asks
 * first about dates in the wrong order and about the same photograph twice, and writes its choices
 * into the session record. Starting the analysis builds a fresh analysis frame each time, and
 * cancelling a run returns to the skin-tone page with its crops and the session untouched. Pure
 * layout helpers are checked with worked numbers: the reminder switch, the reminder buttons' place
 * and the first window size. The fixture supplies the form, the session and the scripted dialogs,
 * and records every question asked.
 */
#include "AppTestSupport.h"
#include "WizardTestSupport.h"

#include "app/TFormMain.h"
#include "app/TFrameShowAnalysis.h"
#include "app/TFrameShowSkinTone.h"
#include "app/TFrameShowTrafo.h"
#include "app/TPanelLoadImages.h"
#include "workflow/ComparisonSession.h"
#include "platform/TStatusBarPro.h"
#include "platform/core/IniFile.h"
#include "support/RegionWidthAnswer.h"
#include "support/SyntheticSkin.h"
#include "analysis/view/TFormProgressAnalysis.h"
#include "platform/CoreMessageBridge.h"
#include "QLib/QStatus.h"

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace varnel;
using varnel::test::WizardTest;

namespace {

// 640 x 480: the 448-pixel start rectangle of the region page at 3 cm is 14.9 pixels per
// millimetre, a scale the page takes without a question.
TPanelLoadImages::Side side(const char* name, QDateTime date, QColor colour)
{
    // Each side is filled with one plain colour, enough for pages that need only a picture of the
    // right size.
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(colour);
    // The fields are the picture, the source name, the date and a last value, 0 here and 90 for
    // the picture turned by 90 degrees below.
    return {img, QString::fromLatin1(name), date, 0};
}

// Only the order of the two dates matters: baseline before follow-up is accepted silently.
const QDateTime Older(QDate(2026, 3, 1), QTime(10, 0));
const QDateTime Newer(QDate(2026, 5, 1), QTime(10, 0));

// Adds helpers on top of the wizard fixture's form, session and scripted dialogs.
class PageSequence : public WizardTest {
protected:
    void load(QDateTime baseline, QDateTime followup)
    {
        // Different names and colours keep the two sides from being taken for the same photograph.
        form->PanelLoadImages()->SetPicture(false, side("/photos/arm-march.jpg", baseline, Qt::red));
        form->PanelLoadImages()->SetPicture(true, side("/photos/arm-may.jpg", followup, Qt::blue));
    }
    QString record(const char* section, const char* key)
    {
        IniFile ini;
        ini.load(session->Record().Path());
        return ini.value(section, key, "<missing>");
    }
    // Returns null when no child has that object name.
    QAbstractButton* named(const char* name) { return form->findChild<QAbstractButton*>(name); }
};

} // namespace

TEST_F(PageSequence, EveryButtonLeadsWhereTheTableSays)
{
    load(Older, Newer);
    // The region page needs pictures to cut a region from, and a width for it: the 448-pixel
    // start rectangle of a 640-pixel picture at 3 cm is 14.9 pixels per millimetre.
    QImage picture(640, 480, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    // The trafo page gets its own pictures because the first page's pictures are not checked to
    // reach it.
    form->FrameShowTrafo()->SetPictures(picture, picture, 1.0, 1.0);
    // Answers the region page's width question with 3 cm while it lives.
    varnel::test::RegionWidthAnswer width(QStringLiteral("3"));
    using P = TFormMain;
    // Each step starts where the one before ended, so the table is one walk through all pages and
    // back. It ends with the finish page's Next restarting at the first page.
    const struct { int from; const char* button; int to; } steps[] = {
        {P::PageLoadImages, "next", P::PageMoleMapping},   {P::PageMoleMapping, "back", P::PageLoadImages},
        {P::PageLoadImages, "next", P::PageMoleMapping},   {P::PageMoleMapping, "next", P::PageShowTrafo},
        {P::PageShowTrafo, "back", P::PageMoleMapping},    {P::PageMoleMapping, "next", P::PageShowTrafo},
        {P::PageShowTrafo, "next", P::PageShowSkinTone},   {P::PageShowSkinTone, "back", P::PageShowTrafo},
        {P::PageShowTrafo, "next", P::PageShowSkinTone},   {P::PageShowSkinTone, "next", P::PageShowAnalysis},
        {P::PageShowAnalysis, "back", P::PageShowSkinTone}, {P::PageShowSkinTone, "next", P::PageShowAnalysis},
        {P::PageShowAnalysis, "next", P::PageShowFinish},  {P::PageShowFinish, "back", P::PageShowAnalysis},
        {P::PageShowAnalysis, "next", P::PageShowFinish},  {P::PageShowFinish, "next", P::PageLoadImages},
    };
    for (const auto& s : steps) {
        // An assertion and not an expectation, because after a wrong page every later step would
        // start from the wrong place.
        ASSERT_EQ(form->CurrentPage(), s.from);
        QAbstractButton* b = QByteArray(s.button) == "next" ? form->NextButton(s.from) : form->BackButton(s.from);
        // A missing or disabled button fails here rather than giving a null-pointer click.
        ASSERT_TRUE(b && b->isEnabled()) << s.from << " " << s.button;
        b->click();
        EXPECT_EQ(form->CurrentPage(), s.to) << "from page " << s.from << " by " << s.button;
    }
    EXPECT_EQ(form->NextButton(P::PageShowFinish)->objectName(), "SpeedButtonRestart");
    // The first page has no Back, and the reminder page has no Next.
    EXPECT_EQ(form->BackButton(P::PageLoadImages), nullptr);
    EXPECT_EQ(form->NextButton(P::PageShowReminder), nullptr);
    // The only question: the lesion page doubts its default markers (answered "Yes"). The only
    // other box: the analysis of this small pair reports its too small pictures after each run,
    // as the program always showed it (now through the dialog service the test answers).
    for (const auto& r : dialogs->asked) {
        if (r.text != "Internal error #39: Images too small for template matching.") {
            EXPECT_EQ(r.text, "The markers do not seem to sit on matching moles. Continue anyway?");
        }
    }

    // The reminder page is not on the button walk, so it is entered directly; its two buttons lead
    // to the finish page and to the first page.
    form->ShowPage(P::PageShowReminder);
    named("ButtonGoToReminder")->click();
    EXPECT_EQ(form->CurrentPage(), P::PageShowFinish);
    form->ShowPage(P::PageShowReminder);
    named("ButtonStart")->click();
    EXPECT_EQ(form->CurrentPage(), P::PageLoadImages);
}

TEST_F(PageSequence, EachAnalysisStartGetsAFreshPage)
{
    load(Older, Newer);
    // A guarded pointer turns null when the old frame is deleted, which shows that the frame is
    // replaced and not reused.
    QPointer<QWidget> first = form->FrameShowAnalysis();
    QImage crop(40, 30, QImage::Format_RGB888);
    crop.fill(Qt::gray);
    // The skin-tone step needs both crops before it can start the analysis.
    form->FrameShowSkinTone()->SetCrops(crop, crop);
    form->FrameShowSkinTone()->PrepareSkinTone();
    form->ShowPage(TFormMain::PageShowSkinTone);
    // RunStep performs the Next action without a click and returns whether the form moved on.
    ASSERT_TRUE(form->RunStep(TFormMain::PageShowSkinTone, TFormMain::Action::Next));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(form->FrameShowAnalysis(), nullptr);
    // The new frame must sit inside the analysis tab's content panel, not float on its own.
    EXPECT_EQ(form->FrameShowAnalysis()->parentWidget(), form->TabSheet(TFormMain::PageShowAnalysis)->findChild<QWidget*>("PanelContent"));
}

TEST_F(PageSequence, NextOfTheFirstPageWaitsForBothPhotographs)
{
    QAbstractButton* next = form->NextButton(TFormMain::PageLoadImages);
    EXPECT_FALSE(next->isEnabled());
    form->PanelLoadImages()->SetPicture(false, side("a.jpg", Older, Qt::red));
    EXPECT_FALSE(next->isEnabled());
    // RunStep refuses as well, so a single picture is stopped by more than the disabled button.
    EXPECT_FALSE(form->RunStep(TFormMain::PageLoadImages, TFormMain::Action::Next));
    form->PanelLoadImages()->SetPicture(true, side("b.jpg", Newer, Qt::blue));
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(PageSequence, ImageDatesQuestion)
{
    // Equal or ordered dates ask nothing. Reversed dates ask, and answer 100 swaps the sides and
    // records Swap 1, 101 goes on unswapped, and Cancel or closing the box keeps page 0. The page
    // field is compared with CurrentPage as a number.
    const struct { QDateTime baseline, followup; int answer; bool asked; int page; const char* swap; bool swapped; } cases[] = {
        {Older, Newer, 0, false, 1, "0", false},
        {Older, Older, 0, false, 1, "0", false},
        {Newer, Older, 100, true, 1, "1", true},    // Swap
        {Newer, Older, 101, true, 1, "0", false},   // No swapping
        {Newer, Older, DialogService::Cancel, true, 0, "0", false},
        {Newer, Older, DialogService::Closed, true, 0, "0", false},
    };
    for (const auto& c : cases) {
        // Each case starts from the first page with freshly loaded pictures and an empty question
        // log.
        form->ShowPage(TFormMain::PageLoadImages);
        load(c.baseline, c.followup);
        dialogs->asked.clear();
        // The scripted service gives these answers in turn to the questions asked.
        dialogs->answers = {c.answer};
        form->NextButton(TFormMain::PageLoadImages)->click();
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(dialogs->asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const auto& r = dialogs->asked[0];
            EXPECT_EQ(r.caption, "Image dates");
            EXPECT_EQ(r.title, "Baseline & Follow-up image");
            ASSERT_EQ(r.custom.size(), 2u);
            EXPECT_EQ(r.custom[0].text, "Swap");
            EXPECT_EQ(r.custom[0].result, 100);
            EXPECT_EQ(r.custom[1].text, "No swapping");
            EXPECT_EQ(r.custom[1].result, 101);
            EXPECT_EQ(r.defaultResult, 100);
            EXPECT_TRUE(r.commonButtons & DialogService::ButtonCancel);
        }
        EXPECT_EQ(form->CurrentPage(), c.page);
        EXPECT_EQ(record("FormMain", "Swap"), c.swap);
        const QString left = form->PanelLoadImages()->Baseline().sourceName;
        // After a swap the follow-up photograph has become the baseline.
        EXPECT_EQ(left, c.swapped ? "/photos/arm-may.jpg" : "/photos/arm-march.jpg");
        // Only when the form went on are the baseline's name and an angle of 0 checked in the
        // record.
        if (c.page == 1) {
            EXPECT_EQ(record("FormMain", "EditImageL"), left);
            EXPECT_EQ(record("FormMain", "AngleR"), "0");
        }
    }
}

TEST(ReminderSwitch, AnyLetterCaseAmongOtherArguments)
{
    // The switch counts in any letter case but only as the exact word with one dash; other
    // spellings are ignored, and so is the first argument, which is the program's name.
    const struct { QStringList args; bool reminder; } cases[] = {
        {{"varnel-home"}, false},
        {{"varnel-home", "-reminder"}, true},
        {{"varnel-home", "--style", "fusion", "-REMINDER"}, true},
        {{"varnel-home", "-ReMinDer", "photo.jpg"}, true},
        {{"varnel-home", "reminder", "--reminder", "-reminders"}, false},
        {{"-reminder"}, false}, // the program's own name is no switch
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormMain::HasReminderSwitch(c.args), c.reminder) << c.args.join(' ').toStdString();
}

TEST_F(PageSequence, StartedWithTheSwitchTheWindowOpensOnTheGreeting)
{
    // Each round replaces the fixture's form with one started with or without the switch.
    for (const bool withSwitch : {true, false}) {
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home", "--lang-test"};
        if (withSwitch)
            options.arguments << "-Reminder";
        // The named Lang.ini does not exist, so the language follows the defaults.
        options.langIni = dir.filePath("no-Lang.ini");
        options.session = session.get();
        form = TFormMain::Create(options);
        form->show();
        // The status bar is filled only after showing, so the test waits before reading it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StatusBarPro()->PanelText(3).isEmpty(); }));
        EXPECT_EQ(form->CurrentPage(), withSwitch ? TFormMain::PageShowReminder : TFormMain::PageLoadImages);
        EXPECT_EQ(form->StatusBarPro()->PanelText(3), "Varnel Home");
        EXPECT_EQ(form->StatusBarPro()->PanelText(0), "Varnel Home V1.0.0");
        form->close();
    }
}

TEST(ReminderPanel, ButtonsAreCentredUnderTheLabel)
{
    // Arguments are panel width, buttons width, label top and label height. x is (800 - 380) / 2 =
    // 210, and y is the top plus twice the height, 100 + 2 * 30 = 160. A width of 801 gives 210.5,
    // cut to 210; a panel narrower than the buttons gives -2.5, cut to -2.
    const struct { int panel, buttons, labelTop, labelHeight; QPoint at; } cases[] = {
        {800, 380, 100, 30, {210, 160}}, {801, 380, 0, 25, {210, 50}}, {375, 380, 10, 20, {-2, 50}}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormMain::ButtonsPosition(c.panel, c.buttons, c.labelTop, c.labelHeight), c.at);
}

TEST_F(PageSequence, TheSamePhotographTwiceIsQuestioned)
{
    // A picture patterned in both directions, so its mirror image and its rotation differ from it
    // in pixels.
    QImage photo(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            photo.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
    const QImage other = photo.mirrored(true, false);
    const QImage turned = photo.transformed(QTransform().rotate(90));
    // The same file, an identical copy under another name, the same picture turned and given angle
    // 90, and one sample name twice all count as the same photograph; two different pictures under
    // two names do not.
    const struct {
        const char* name;
        TPanelLoadImages::Side baseline, followup;
        bool same;
    } cases[] = {
        {"one file twice", {photo, "/photos/a.jpg", Older, 0}, {photo, "/photos/a.jpg", Newer, 0}, true},
        {"a copy under another name", {photo, "/photos/a.jpg", Older, 0}, {photo, "/photos/copy.jpg", Newer, 0}, true},
        {"turned by 90 degrees", {photo, "/photos/a.jpg", Older, 0}, {turned, "/photos/b.jpg", Newer, 90}, true},
        {"a sample twice", {photo, "Image 1 L", Older, 0}, {other, "Image 1 L", Newer, 0}, true},
        {"two photographs", {photo, "/photos/a.jpg", Older, 0}, {other, "/photos/b.jpg", Newer, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with Cancel and with 101 ("Go on anyway") so both outcomes are seen.
        for (const int answer : {int(DialogService::Cancel), 101}) {
            form->ShowPage(TFormMain::PageLoadImages);
            form->PanelLoadImages()->SetPicture(false, c.baseline);
            form->PanelLoadImages()->SetPicture(true, c.followup);
            // The session decides sameness by itself, before any dialog is asked.
            EXPECT_EQ(session->SamePhotographTwice(), c.same);
            dialogs->asked.clear();
            dialogs->answers = {answer};
            form->NextButton(TFormMain::PageLoadImages)->click();
            ASSERT_EQ(dialogs->asked.size(), c.same ? 1u : 0u);
            if (c.same) {
                EXPECT_EQ(dialogs->asked[0].caption, "Same photograph");
                // Cancel is the default answer, so pressing Enter keeps the user on the first
                // page.
                EXPECT_EQ(dialogs->asked[0].defaultResult, DialogService::Cancel);
            }
            // Cancel (the default) keeps the first page; "Go on anyway" goes on.
            const bool stays = c.same && answer != 101;
            EXPECT_EQ(form->CurrentPage(), stays ? TFormMain::PageLoadImages : TFormMain::PageMoleMapping);
        }
    }
}

TEST_F(PageSequence, APageMessageGoesWithItsPage)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StatusBarPro()->PanelText(3).isEmpty(); }));
    load(Older, Newer);
    // Panel 1 belongs to the comparison and must survive every page change below.
    form->SetStatusText(1, "arm-march.jpg");
    form->ShowPage(TFormMain::PageMoleMapping);
    form->SetStatusText(3, "12 moles matched.");
    // Showing the page already shown keeps its message in panel 3.
    form->ShowPage(TFormMain::PageMoleMapping); // the same page: the message stays
    EXPECT_EQ(form->StatusBarPro()->PanelText(3), "12 moles matched.");
    // Entering another page resets panel 3 to the program's name, so a message set on one page is
    // gone on the next.
    for (int page : {TFormMain::PageShowTrafo, TFormMain::PageLoadImages}) {
        form->ShowPage(page);
        EXPECT_EQ(form->StatusBarPro()->PanelText(3), "Varnel Home") << page;
        form->SetStatusText(3, "a message of page " + QString::number(page));
    }
    // The photograph's name belongs to the comparison, not to a page.
    EXPECT_EQ(form->StatusBarPro()->PanelText(1), "arm-march.jpg");
    form->close();
}

TEST(MainWindow, OpensAtASizeThatUsesTheScreen)
{
    // The window takes 85 % of the available area, centred, e.g. 1600 x 1000 gives 1360 x 850 at
    // 120, 75; fractions are cut, so 776 * 0.85 = 659.6 gives 659. It is never below 800 x 600,
    // even when that leaves the screen at -80, -60.
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {{0, 0, 1600, 1000}, {120, 75, 1360, 850}},
        {{0, 0, 1920, 1080}, {144, 81, 1632, 918}},
        {{0, 24, 1280, 776}, {96, 82, 1088, 659}},    // a panel at the top
        {{1600, 0, 1024, 768}, {1677, 58, 870, 652}}, // the second screen
        {{0, 0, 800, 600}, {0, 0, 800, 600}},         // the minimum fills a small screen
        {{0, 0, 640, 480}, {-80, -60, 800, 600}},     // ... and is kept on a smaller one
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormMain::FirstPlacement(c.available), c.expected) << c.available.width();
}

TEST_F(PageSequence, CancelDuringTheAnalysisReturnsToTheSkinTonePage)
{
    // The windows paint and buttons answer while the run works, as in the program.
    InstallCoreEventPump();
    // Both sides carry two discs at nearly the same places, so the run has moles to find and pair.
    const QImage l = test::SkinWithDiscs({900, 700}, {{{300, 300}, 12, 60}, {{600, 400}, 10, 50}}, 1);
    QImage r = test::SkinWithDiscs({900, 700}, {{{302, 301}, 15, 70}, {{601, 402}, 10, 50}}, 2);
    for (int y = 0; y < r.height(); ++y) // redder than the baseline: the correction changes both crops
        for (int x = 0; x < r.width(); ++x)
            r.setPixel(x, y, qRgb(std::min(255, qRed(r.pixel(x, y)) + 20), qGreen(r.pixel(x, y)), qBlue(r.pixel(x, y))));
    form->FrameShowSkinTone()->SetCrops(l, r);
    // The analysis reads its scale from the session.
    session->SetPixelsPerMm(10.0);
    form->FrameShowSkinTone()->PrepareSkinTone();
    form->ShowPage(TFormMain::PageShowSkinTone);
    form->show();

    QString stageWhenCancelled;
    // The timer polls every millisecond during the blocking click below. Once a progress window
    // shows a stage and an enabled Cancel, it notes the stage and presses Cancel.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormProgressAnalysis* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFormProgressAnalysis*>(w); p && p->isVisible())
                progress = p;
        if (!progress || progress->LabelStage()->text().isEmpty() || !progress->ButtonCancel()->isEnabled())
            return;
        stageWhenCancelled = progress->LabelStage()->text();
        progress->ButtonCancel()->click();
        // The label must change at once, before the run reaches its next check.
        EXPECT_EQ(progress->LabelStage()->text(), "Stopping the analysis ...");
    });
    poll.start();
    form->NextButton(TFormMain::PageShowSkinTone)->click();
    poll.stop();
    // Without removing the pump, later code would keep pumping events through the core.
    QStatus.SetEventPump(nullptr);

    // Cancel can land in any stage, so the test accepts each of them.
    const QStringList stages = {"Evening out the lighting", "Finding the displacement", "Finding moles", "Pairing", "Scoring"};
    EXPECT_TRUE(stages.contains(stageWhenCancelled)) << stageWhenCancelled.toStdString();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageShowSkinTone);
    EXPECT_TRUE(form->FrameShowAnalysis()->WasCancelled());
    EXPECT_TRUE(form->FrameShowAnalysis()->Rows().empty());
    // A cancelled run leaves no run in the session and the analysis step not done.
    EXPECT_EQ(session->Run(), nullptr);
    EXPECT_FALSE(session->Done(ComparisonSession::Step::Analysis));
    // The crops as they were before Next: the next start evens them out the same way.
    EXPECT_EQ(form->FrameShowSkinTone()->CropBaseline(), l);
    EXPECT_EQ(form->FrameShowSkinTone()->CropFollowup(), r);
    EXPECT_TRUE(form->NextButton(TFormMain::PageShowSkinTone)->isEnabled());
    // After a cancel, no progress window may stay on screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TFormProgressAnalysis*>(w) && w->isVisible()) << "the progress window went";
    form->close();
}
