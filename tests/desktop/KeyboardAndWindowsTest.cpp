// Keyboard and windows: Alt mnemonics on the wizard buttons (unique on every page, in every
// language), Enter on a focused button, F1 for the page's help, Esc closing the help window,
// and where the help window opens.
#include "app/AppTestSupport.h"

#include "app/TFormMain.h"
#include "app/TFormShowHtml.h"
#include "app/TPanelLoadImages.h"
#include "workflow/ComparisonSession.h"
#include "platform/core/Translate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace varnel;
using varnel::test::AppTest;

namespace {

// Each test gets a fresh session whose settings file lies in the test folder, but a main window
// only once it calls create, so a test that never does has no form; TearDown destroys the form
// before the session it was handed and sets the language back to English, so the next test starts
// in English.
class KeyboardAndWindows : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InitTranslation();
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    }
    void TearDown() override
    {
        // The form holds only the raw pointer from session.get(), so it has to go before the
        // session does.
        form.reset();
        session.reset();
        SetLanguage("EN");
        AppTest::TearDown();
    }
    // Writes a Lang.ini naming `language` under [Settings] and starts the main window from it; an
    // ASSERT failing inside this void helper ends only the helper, leaving form unset while the
    // test itself goes on.
    void create(const char* language)
    {
        const QString ini = dir.filePath("Lang.ini");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Settings]\nLang=") + language + "\n");
        f.close();
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home"};
        options.langIni = ini;
        options.session = session.get();
        form = TFormMain::Create(options);
    }
    // Showing a window does not make it active at once, so this waits up to two seconds for
    // activation; the Alt and F1 key clicks sent later must reach the active form.
    void showActive()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }, 2000));
    }
    // Runs `action`, which should open the modal help window, and closes that window with
    // `close` once it shows; a window still open after two seconds is closed by force and
    // reported.
    bool helpOpenedBy(const std::function<void()>& action, const std::function<void(TFormShowHtml*)>& close)
    {
        // The help window belongs to the form, so this is the same object the callers read
        // afterwards through FormShowHtml().
        TFormShowHtml* help = form->FormShowHtml();
        bool shown = false, forced = false;
        // The help window is modal, so action() returns only once it closes; this timer ticks
        // every 10 ms inside that modal loop and calls `close` just once, on the first tick that
        // finds the window shown.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (help->isVisible() && !shown) {
                shown = true;
                close(help);
            }
        });
        closer.start();
        QTimer guard; // ends with this call, so it never fires into a later test
        guard.setSingleShot(true);
        // If `close` failed to shut the window, the guard rejects it after two seconds, so the
        // modal loop ends instead of hanging the test, and `forced` makes it fail.
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (help->isVisible()) {
                forced = true;
                help->reject();
            }
        });
        guard.start(2000);
        action();
        closer.stop();
        EXPECT_FALSE(forced) << "the help window did not close";
        EXPECT_FALSE(help->isVisible());
        // False when the window never showed while `action` ran.
        return shown;
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFormMain> form;
};

// Gives the lowercased letter after the first single '&' and passes over each '&&'; for "Save &&
// &Next" the pair at index 5 moves i to 6, the lone '&' at index 8 gives 'n'. A text with no
// mnemonic, or ending in a lone '&' (the loop stops one short of the end), gives a null QChar.
QChar Mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The same fixture, run once for each language string given by INSTANTIATE_TEST_SUITE_P.
class Mnemonics : public KeyboardAndWindows, public ::testing::WithParamInterface<const char*> {};

TEST_P(Mnemonics, WizardButtonsCarryThemAndNoPageRepeatsOne)
{
    create(GetParam());
    const bool english = QString(GetParam()) == "EN";
    // Per page, emplace fails for a letter already taken and its iterator names the earlier
    // button, so the message shows both texts; afterwards Next and Back, where the page has them,
    // must carry a mnemonic of their own.
    for (int page = 0; page < TFormMain::PageCount; ++page) {
        std::map<QChar, QString> seen;
        for (QAbstractButton* b : form->TabSheet(page)->findChildren<QAbstractButton*>()) {
            const QChar m = Mnemonic(b->text());
            if (m.isNull())
                continue;
            const auto [it, fresh] = seen.emplace(m, b->text());
            EXPECT_TRUE(fresh) << "page " << page << ": \"" << b->text().toStdString() << "\" and \""
                               << it->second.toStdString() << "\" share Alt+" << QString(m).toStdString();
        }
        for (QAbstractButton* b : {form->NextButton(page), form->BackButton(page)}) {
            if (b) {
                EXPECT_FALSE(Mnemonic(b->text()).isNull()) << "page " << page << " " << b->objectName().toStdString();
            }
        }
    }
    // Only the English texts are checked for their letters: N for Next and B for Back on page 1.
    if (english) {
        EXPECT_EQ(Mnemonic(form->NextButton(1)->text()), u'n');
        EXPECT_EQ(Mnemonic(form->BackButton(1)->text()), u'b');
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, Mnemonics, ::testing::Values("EN", "DE"));

TEST_F(KeyboardAndWindows, AltNWalksForwardAltBBackEnterClicksTheFocusedButton)
{
    create("EN");
    showActive();
    // With no photographs loaded Alt+N must leave the first page in place.
    QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
    QTest::qWait(250); // a mnemonic clicks the way a mouse click looks, a moment later
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages) << "Next is disabled until both photographs are in";
    form->PanelLoadImages()->LoadSample(1);
    QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
    // qWaitFor rather than a fixed wait, since the mnemonic's click lands a moment after the key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->CurrentPage() == TFormMain::PageMoleMapping; }, 2000));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->CurrentPage() == TFormMain::PageLoadImages; }, 2000));

    QAbstractButton* next = form->NextButton(TFormMain::PageLoadImages);
    next->setFocus();
    ASSERT_TRUE(next->hasFocus());
    // The key goes to the focused button itself; Return here and keypad Enter below must each
    // click it.
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageMoleMapping);
    QAbstractButton* back = form->BackButton(TFormMain::PageMoleMapping);
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages) << "Enter of the number block";
    form->hide();
}

TEST_F(KeyboardAndWindows, F1OpensTheHelpOfThePageInViewAndEscClosesIt)
{
    create("EN");
    showActive();
    const struct { int page; const char* file; } cases[] = {
        {TFormMain::PageLoadImages, "/help/EN/LoadImage.html"},
        {TFormMain::PageShowSkinTone, "/help/EN/SkinTone.html"},
        {TFormMain::PageShowFinish, "/help/EN/Reminder.html"},
    };
    // For each page F1 must open the help window, and PagePath must end in that page's English
    // help file.
    for (const auto& c : cases) {
        form->ShowPage(c.page);
        showActive(); // the main window is active again once the help window is gone
        // Esc reaches the window from the page text, where the focus is.
        const bool shown = helpOpenedBy([&] { QTest::keyClick(form.get(), Qt::Key_F1); },
                                        [](TFormShowHtml* h) {
                                            h->Viewer()->setFocus();
                                            QTest::keyClick(h->Viewer(), Qt::Key_Escape);
                                        });
        EXPECT_TRUE(shown) << c.file;
        EXPECT_TRUE(form->FormShowHtml()->PagePath().endsWith(c.file)) << form->FormShowHtml()->PagePath().toStdString();
    }
    // The greeting of a reminder opens the reminder's help page.
    form->ShowPage(TFormMain::PageShowReminder);
    showActive();
    // Here the window is closed directly with reject; only the page it opened matters.
    EXPECT_TRUE(helpOpenedBy([&] { QTest::keyClick(form.get(), Qt::Key_F1); }, [](TFormShowHtml* h) { h->reject(); }));
    EXPECT_TRUE(form->FormShowHtml()->PagePath().endsWith("Reminder.html"));
    form->hide();
}

TEST(HelpWindowPlacement, InsideTheScreenAndNoTallerThanTheMainWindow)
{
    const QSize minimum(640, 480);
    const QRect screen(0, 0, 1280, 1024), small(0, 0, 800, 600), second(1280, 0, 1920, 1080);
    // Placement takes the wanted rectangle, the main window, whether to centre, the screens and
    // the minimum size. Saved at 1100,900 the 700x520 window comes back to 580,504, that is
    // 1280-700 and 1024-520; centred on a main window 300 high the height stays at the 480 minimum
    // and x is 0+(800-760)/2 = 20; centred on a main window at x -200 it is pushed to 0 and up to
    // 404 = 1024-620.
    const struct { const char* name; QRect wanted; QRect main; bool centre; QList<QRect> screens; QRect expected; } cases[] = {
        {"centred, cut to the main window's height", {0, 0, 760, 620}, {100, 100, 891, 591}, true, {screen},
         {166, 100, 760, 591}},
        {"a saved placement that fits stays", {300, 200, 700, 520}, {100, 100, 891, 591}, false, {screen},
         {300, 200, 700, 520}},
        {"saved beyond the screen comes back", {1100, 900, 700, 520}, {100, 100, 891, 591}, false, {screen},
         {580, 504, 700, 520}},
        {"saved on a screen that is gone", {3500, 200, 700, 520}, {100, 100, 891, 591}, false, {screen},
         {580, 200, 700, 520}},
        {"saved on the second screen stays", {1500, 100, 700, 520}, {100, 100, 891, 591}, false, {screen, second},
         {1500, 100, 700, 520}},
        {"a main window below the minimum leaves the minimum", {0, 0, 760, 620}, {0, 0, 800, 300}, true, {screen},
         {20, 0, 760, 480}},
        {"centred on a main window at the screen's edge", {0, 0, 760, 620}, {-200, 400, 891, 700}, true, {screen},
         {0, 404, 760, 620}},
        {"a screen smaller than the window", {0, 0, 900, 620}, {0, 0, 891, 591}, true, {small}, {0, 0, 800, 591}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormShowHtml::Placement(c.wanted, c.main, c.centre, c.screens, minimum), c.expected) << c.name;
}

TEST_F(KeyboardAndWindows, HelpWindowOpensOnScreenNoTallerThanTheMainWindow)
{
    // A small main window at the screen's corner, so a 900-high help window could fit neither the
    // main window nor most screens.
    create("EN");
    form->resize(800, 560);
    form->move(0, 0);
    showActive();
    TFormShowHtml* help = form->FormShowHtml();
    help->resize(700, 900); // taller than the screen and the main window
    QRect seen;
    helpOpenedBy([&] { form->ShowHelp("LoadImage.html"); },
                 [&](TFormShowHtml* h) {
                     seen = h->geometry();
                     h->reject();
                 });
    // The screen of the main window is the one the help window must fit in.
    const QRect available = form->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(seen)) << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
    EXPECT_LE(seen.height(), form->geometry().height());
    form->hide();
}

} // namespace
