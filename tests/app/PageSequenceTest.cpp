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

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QFile>
#include <QTest>

using namespace varnel;
using varnel::test::WizardTest;

namespace {

TPanelLoadImages::Side side(const char* name, QDateTime date, QColor colour)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    return {img, QString::fromLatin1(name), date, 0};
}

const QDateTime Older(QDate(2026, 3, 1), QTime(10, 0));
const QDateTime Newer(QDate(2026, 5, 1), QTime(10, 0));

class PageSequence : public WizardTest {
protected:
    void load(QDateTime baseline, QDateTime followup)
    {
        form->PanelLoadImages()->SetPicture(false, side("/photos/arm-march.jpg", baseline, Qt::red));
        form->PanelLoadImages()->SetPicture(true, side("/photos/arm-may.jpg", followup, Qt::blue));
    }
    QString record(const char* section, const char* key)
    {
        IniFile ini;
        ini.load(session->Record().Path());
        return ini.value(section, key, "<missing>");
    }
    QAbstractButton* named(const char* name) { return form->findChild<QAbstractButton*>(name); }
};

} // namespace

TEST_F(PageSequence, EveryButtonLeadsWhereTheTableSays)
{
    load(Older, Newer);
    // The region page needs pictures to cut a region from, and a width for it: the 45-pixel
    // start rectangle of a 64-pixel picture at 3 cm is 1.5 pixels per millimetre.
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    form->FrameShowTrafo()->SetPictures(picture, picture, 1.0, 1.0);
    varnel::test::RegionWidthAnswer width(QStringLiteral("3"));
    using P = TFormMain;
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
        ASSERT_EQ(form->CurrentPage(), s.from);
        QAbstractButton* b = QByteArray(s.button) == "next" ? form->NextButton(s.from) : form->BackButton(s.from);
        ASSERT_TRUE(b && b->isEnabled()) << s.from << " " << s.button;
        b->click();
        EXPECT_EQ(form->CurrentPage(), s.to) << "from page " << s.from << " by " << s.button;
    }
    EXPECT_EQ(form->NextButton(P::PageShowFinish)->objectName(), "SpeedButtonRestart");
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
    QPointer<QWidget> first = form->FrameShowAnalysis();
    QImage crop(40, 30, QImage::Format_RGB888);
    crop.fill(Qt::gray);
    form->FrameShowSkinTone()->SetCrops(crop, crop);
    form->FrameShowSkinTone()->PrepareSkinTone();
    form->ShowPage(TFormMain::PageShowSkinTone);
    ASSERT_TRUE(form->RunStep(TFormMain::PageShowSkinTone, TFormMain::Action::Next));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(form->FrameShowAnalysis(), nullptr);
    EXPECT_EQ(form->FrameShowAnalysis()->parentWidget(), form->TabSheet(TFormMain::PageShowAnalysis)->findChild<QWidget*>("PanelContent"));
}

TEST_F(PageSequence, NextOfTheFirstPageWaitsForBothPhotographs)
{
    QAbstractButton* next = form->NextButton(TFormMain::PageLoadImages);
    EXPECT_FALSE(next->isEnabled());
    form->PanelLoadImages()->SetPicture(false, side("a.jpg", Older, Qt::red));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(form->RunStep(TFormMain::PageLoadImages, TFormMain::Action::Next));
    form->PanelLoadImages()->SetPicture(true, side("b.jpg", Newer, Qt::blue));
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(PageSequence, ImageDatesQuestion)
{
    const struct { QDateTime baseline, followup; int answer; bool asked; int page; const char* swap; bool swapped; } cases[] = {
        {Older, Newer, 0, false, 1, "0", false},
        {Older, Older, 0, false, 1, "0", false},
        {Newer, Older, 100, true, 1, "1", true},    // Swap
        {Newer, Older, 101, true, 1, "0", false},   // No swapping
        {Newer, Older, DialogService::Cancel, true, 0, "0", false},
        {Newer, Older, DialogService::Closed, true, 0, "0", false},
    };
    for (const auto& c : cases) {
        form->ShowPage(TFormMain::PageLoadImages);
        load(c.baseline, c.followup);
        dialogs->asked.clear();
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
        EXPECT_EQ(left, c.swapped ? "/photos/arm-may.jpg" : "/photos/arm-march.jpg");
        if (c.page == 1) {
            EXPECT_EQ(record("FormMain", "EditImageL"), left);
            EXPECT_EQ(record("FormMain", "AngleR"), "0");
        }
    }
}

TEST(ReminderSwitch, AnyLetterCaseAmongOtherArguments)
{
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
    for (const bool withSwitch : {true, false}) {
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home", "--lang-test"};
        if (withSwitch)
            options.arguments << "-Reminder";
        options.langIni = dir.filePath("no-Lang.ini");
        options.session = session.get();
        form = TFormMain::Create(options);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StatusBarPro()->PanelText(3).isEmpty(); }));
        EXPECT_EQ(form->CurrentPage(), withSwitch ? TFormMain::PageShowReminder : TFormMain::PageLoadImages);
        EXPECT_EQ(form->StatusBarPro()->PanelText(3), "Varnel Home");
        EXPECT_EQ(form->StatusBarPro()->PanelText(0), "Varnel Home V1.0.0");
        form->close();
    }
}

TEST(ReminderPanel, ButtonsAreCentredUnderTheLabel)
{
    const struct { int panel, buttons, labelTop, labelHeight; QPoint at; } cases[] = {
        {800, 380, 100, 30, {210, 160}}, {801, 380, 0, 25, {210, 50}}, {375, 380, 10, 20, {-2, 50}}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormMain::ButtonsPosition(c.panel, c.buttons, c.labelTop, c.labelHeight), c.at);
}
