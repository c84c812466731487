/*
 * Tests how the program picks its language and what that choice changes. A Lang.ini chooses it
 * first; a missing one or an empty Lang value leaves the choice to the desktop's language
 * variables, and failing those it is English. The chosen code then picks the help-page folder, the
 * translated messages and button texts, the manual's file name and the locale of dates and
 * numbers. Other tests check that the help window opens the page of the wizard page whose Help was
 * pressed, reports a missing manual and returns where it was left. Translation is global state, so
 * the fixture sets it up before every test and returns it to English afterwards.
 */
#include "AppTestSupport.h"

#include "app/Language.h"
#include "app/TFormMain.h"
#include "app/TFormShowHtml.h"
#include "app/TPanelLoadImages.h"
#include "platform/TStatusBarPro.h"
#include "platform/WindowState.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

using namespace varnel;
using varnel::test::AppTest;

namespace {

class LanguageAndHelp : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Without this, the global catalogue state would differ from the program's own start.
        InitTranslation(); // what main() does before any window
    }
    void TearDown() override
    {
        // The language is process-wide, so resetting it keeps a German test from leaking into the
        // next one.
        SetLanguage("EN");
        AppTest::TearDown();
    }
    // Every call writes the same Lang.ini in the test's private folder, overwriting the last one.
    QString langIni(const QByteArray& text)
    {
        const QString path = dir.filePath("Lang.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Only the program name is passed, so the form starts without the reminder switch and on its
    // normal first page.
    std::unique_ptr<TFormMain> formWith(const QString& ini)
    {
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home"};
        options.langIni = ini;
        return TFormMain::Create(options);
    }
    // Help pages and manuals are looked up under the build folder, so the paths below are compared
    // against it.
    const QString bin = QString::fromUtf8(VARNEL_BINARY_DIR);
};

} // namespace

TEST_F(LanguageAndHelp, LangIniChoosesTheCode)
{
    // Section and key match in any letter case, and the value is upper-cased ("de" gives "DE"). An
    // empty value gives an empty code, meaning no choice, while a missing key or section gives
    // "EN".
    const struct { QByteArray text; const char* code; } cases[] = {
        {"[Settings]\nLang=DE\n", "DE"},
        {"[settings]\nlang=de\n", "DE"},
        {"[Settings]\nLang=\n", ""},
        {"[Settings]\nOther=1\n", "EN"},
        {"[Other]\nLang=DE\n", "EN"},
        {"", "EN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadLanguageCode(langIni(c.text)), c.code) << c.text.toStdString();
    // A missing file reads as no choice (""), unlike an empty file, which gives "EN".
    EXPECT_EQ(ReadLanguageCode(dir.filePath("missing.ini")), "");
}

TEST_F(LanguageAndHelp, GermanLangIniGivesGermanHelpAndMessages)
{
    auto form = formWith(langIni("[Settings]\nLang=DE\n"));
    EXPECT_EQ(form->LanguageCode(), "DE");
    EXPECT_EQ(CurrentLanguage(), "DE");
    const QString region = form->HelpPath("Region.html");
    EXPECT_EQ(QFileInfo(region).absoluteFilePath(), QFileInfo(bin + "/help/DE/Region.html").absoluteFilePath());
    EXPECT_TRUE(QFileInfo(region).isFile());
    EXPECT_EQ(_("Error# 71: Manual not found:"), "Fehler# 71: Handbuch nicht gefunden:");
    // The window title stays untranslated in German.
    EXPECT_EQ(form->windowTitle(), "Varnel Home");
    EXPECT_EQ(form->NextButton(TFormMain::PageMoleMapping)->text(), "&Weiter");
    EXPECT_TRUE(QFileInfo(TFormShowHtml::ManualPath()).isFile()) << "the German manual is "
                                                                 << TFormShowHtml::ManualPath().toStdString();
    EXPECT_TRUE(TFormShowHtml::ManualPath().endsWith("/Handbuch.pdf"));
}

TEST_F(LanguageAndHelp, WithoutLangIniEverythingIsEnglish)
{
    // Neither a missing file nor an empty Lang value chooses a language; with no system language
    // given in the options, both end in English here.
    for (const QByteArray& text : {QByteArray("missing"), QByteArray("[Settings]\nLang=\n")}) {
        auto form = formWith(text == "missing" ? dir.filePath("missing.ini") : langIni(text));
        EXPECT_EQ(form->LanguageCode(), "EN");
        EXPECT_EQ(CurrentLanguage(), "EN");
        EXPECT_TRUE(form->HelpPath("LoadImage.html").endsWith("/help/EN/LoadImage.html"));
        EXPECT_EQ(form->FontName(), "Tahoma");
        EXPECT_TRUE(QFileInfo(TFormShowHtml::ManualPath()).isFile());
    }
}

TEST_F(LanguageAndHelp, EveryPageHasItsHelpPageInEveryLanguage)
{
    // Both catalogues must ship all six help pages of the wizard.
    const char* pages[] = {"LoadImage.html", "MatchLesions.html", "Region.html", "SkinTone.html", "Analysis.html", "Reminder.html"};
    for (const char* lang : {"EN", "DE"})
        for (const char* page : pages)
            EXPECT_TRUE(QFileInfo(HelpPagePath(lang, page)).isFile()) << lang << "/" << page;
}

TEST_F(LanguageAndHelp, HelpButtonOpensThePageOfItsWizardPage)
{
    auto form = formWith(langIni("[Settings]\nLang=DE\n"));
    TFormShowHtml* help = form->FormShowHtml();
    // The help window is modal: close it as soon as it shows.
    QTimer::singleShot(0, help, [help] { help->close(); });
    // The trafo page's help is the Region page.
    form->HelpButton(TFormMain::PageShowTrafo)->click();
    EXPECT_TRUE(help->PagePath().endsWith("/help/DE/Region.html"));
    EXPECT_TRUE(help->Viewer()->toPlainText().contains("Analysebereich"));
    // The greeting of a reminder explains the reminders.
    QTimer::singleShot(0, help, [help] { help->close(); });
    // A second timer is needed because the first one fired already.
    form->HelpButton(TFormMain::PageShowReminder)->click();
    EXPECT_TRUE(help->PagePath().endsWith("/help/DE/Reminder.html"));
}

TEST_F(LanguageAndHelp, MissingManualIsReported)
{
    TFormShowHtml help;
    const QString missing = dir.filePath("nowhere/Manual.pdf");
    // The failure is reported through the dialog service and not thrown: one box, its text the
    // message, a newline and the path.
    help.OpenManual(missing);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Error# 71: Manual not found:\n" + missing);
}

TEST_F(LanguageAndHelp, HelpWindowComesBackWhereItWasLeft)
{
    {
        TFormShowHtml help;
        EXPECT_GE(help.minimumWidth(), 640);
        EXPECT_GE(help.minimumHeight(), 480);
        help.resize(700, 520);
        help.move(60, 40); // wholly on the 800 x 600 offscreen screen, so kept as it is
        // Ending the dialog stores its geometry in the test's private config folder, where the
        // next instance reads it.
        help.done(0);
    }
    TFormShowHtml again;
    EXPECT_EQ(again.pos(), QPoint(60, 40));
    EXPECT_EQ(again.size(), QSize(700, 520));
}

TEST_F(LanguageAndHelp, TheDesktopsLanguageWhenLangIniChoosesNone)
{
    const QStringList available = {"EN", "DE"};
    // The fields are, in order, LANGUAGE, LC_ALL, LC_MESSAGES and LANG. The first one set decides,
    // C and POSIX mean English, and region, encoding and modifier are ignored. A LANGUAGE list
    // takes its first entry with a catalogue and otherwise gives English without looking at LANG,
    // so "en_GB:de" stops at English.
    const struct {
        LanguageEnvironment env;
        const char* code;
    } cases[] = {
        {{"", "", "", ""}, "EN"},
        {{"", "", "", "C"}, "EN"},
        {{"", "", "", "C.UTF-8"}, "EN"},
        {{"", "", "", "POSIX"}, "EN"},
        {{"", "", "", "de_DE.UTF-8"}, "DE"},
        {{"", "", "", "de_AT@euro"}, "DE"},
        {{"", "", "", "fr_FR.UTF-8"}, "EN"},       // no French catalogue
        {{"", "", "de_CH.UTF-8", "en_GB.UTF-8"}, "DE"}, // LC_MESSAGES before LANG
        {{"", "en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8"}, "EN"}, // LC_ALL before both
        {{"de", "", "", "en_US.UTF-8"}, "DE"},      // LANGUAGE first
        {{"fr:de:en", "", "", "C"}, "DE"},           // its first entry with a catalogue
        {{"fr:it", "", "", "de_DE.UTF-8"}, "EN"},    // a LANGUAGE without one: English
        {{"en_GB:de", "", "", "de_DE.UTF-8"}, "EN"},
        {{" : ", "", "", "de_DE.UTF-8"}, "EN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFromEnvironment(c.env, available), c.code)
            << c.env.language.toStdString() << "|" << c.env.lcAll.toStdString() << "|"
            << c.env.lcMessages.toStdString() << "|" << c.env.lang.toStdString();
    // The catalogues the build made.
    EXPECT_TRUE(AvailableLanguages().contains("DE"));
    EXPECT_TRUE(AvailableLanguages().contains("EN"));

    // The program's own choice wins; an empty or missing Lang.ini takes the desktop's.
    const struct {
        // A missing Lang.ini or an empty Lang value takes the system language; an explicit Lang
        // overrides it both ways.
        QByteArray ini; // "missing": no file
        const char* system;
        const char* code;
        const char* next;
        QLocale::Language dates; // the language of dates and numbers under an English desktop locale
    } forms[] = {
        {"missing", "DE", "DE", "&Weiter", QLocale::German},
        {"[Settings]\nLang=\n", "DE", "DE", "&Weiter", QLocale::German},
        {"[Settings]\nLang=EN\n", "DE", "EN", "&Next", QLocale::English},
        {"[Settings]\nLang=DE\n", "EN", "DE", "&Weiter", QLocale::German},
        {"missing", "EN", "EN", "&Next", QLocale::English},
    };
    const QLocale savedLocale;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.ini.toStdString() + " / " + f.system);
        // Resetting the default locale each round lets the check below see only what the form
        // itself set.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home"};
        options.langIni = f.ini == "missing" ? dir.filePath("missing.ini") : langIni(f.ini);
        options.systemLanguage = f.system;
        auto form = TFormMain::Create(options);
        EXPECT_EQ(form->LanguageCode(), f.code);
        EXPECT_EQ(form->NextButton(TFormMain::PageMoleMapping)->text(), f.next);
        EXPECT_TRUE(form->HelpPath("Region.html").endsWith(QString("/help/") + f.code + "/Region.html"));
        EXPECT_EQ(QLocale().language(), f.dates);
        // The form is destroyed and the language reset before the next round, so no case starts in
        // German from the one before it.
        form.reset();
        SetLanguage("EN");
    }
    // The saved default locale is restored so later tests keep it.
    QLocale::setDefault(savedLocale);
}

TEST_F(LanguageAndHelp, SampleNamesInTheStatusBarSpeakTheLanguage)
{
    auto form = formWith(langIni("[Settings]\nLang=DE\n"));
    form->show();
    // Panel 3 is filled only after the window shows, so the test waits for it before loading
    // pictures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StatusBarPro()->PanelText(3).isEmpty(); }));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // A sample is named by the name given here, and panel 1 shows that name translated; a file is
    // shown in panel 2 by its file name alone, without folders.
    form->PanelLoadImages()->SetPicture(false, {picture, "Image 2 L", QDateTime::currentDateTime(), 0});
    form->PanelLoadImages()->SetPicture(true, {picture, dir.filePath("photos/arm.jpg"), QDateTime::currentDateTime(), 0});
    form->PanelLoadImages()->RecomputeZoomLimits();
    EXPECT_EQ(form->StatusBarPro()->PanelText(1), "Bild 2 L");
    EXPECT_EQ(form->StatusBarPro()->PanelText(2), "arm.jpg");
    form->close();
}
