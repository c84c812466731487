#include "AppTestSupport.h"

#include "app/Language.h"
#include "app/TFormMain.h"
#include "app/TFormShowHtml.h"
#include "platform/WindowState.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTimer>

using namespace varnel;
using varnel::test::AppTest;

namespace {

class LanguageAndHelp : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InitTranslation(); // what main() does before any window
    }
    void TearDown() override
    {
        SetLanguage("EN");
        AppTest::TearDown();
    }
    QString langIni(const QByteArray& text)
    {
        const QString path = dir.filePath("Lang.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    std::unique_ptr<TFormMain> formWith(const QString& ini)
    {
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home"};
        options.langIni = ini;
        return TFormMain::Create(options);
    }
    const QString bin = QString::fromUtf8(VARNEL_BINARY_DIR);
};

} // namespace

TEST_F(LanguageAndHelp, LangIniChoosesTheCode)
{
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
    EXPECT_EQ(form->windowTitle(), "Varnel Home");
    EXPECT_EQ(form->NextButton(TFormMain::PageMoleMapping)->text(), "&Weiter");
    EXPECT_TRUE(QFileInfo(TFormShowHtml::ManualPath()).isFile()) << "the German manual is "
                                                                 << TFormShowHtml::ManualPath().toStdString();
    EXPECT_TRUE(TFormShowHtml::ManualPath().endsWith("/Handbuch.pdf"));
}

TEST_F(LanguageAndHelp, WithoutLangIniEverythingIsEnglish)
{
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
    form->HelpButton(TFormMain::PageShowTrafo)->click();
    EXPECT_TRUE(help->PagePath().endsWith("/help/DE/Region.html"));
    EXPECT_TRUE(help->Viewer()->toPlainText().contains("Analysebereich"));
    EXPECT_EQ(form->HelpButton(TFormMain::PageShowReminder), nullptr);
}

TEST_F(LanguageAndHelp, MissingManualIsReported)
{
    TFormShowHtml help;
    const QString missing = dir.filePath("nowhere/Manual.pdf");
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
        help.done(0);
    }
    TFormShowHtml again;
    EXPECT_EQ(again.pos(), QPoint(60, 40));
    EXPECT_EQ(again.size(), QSize(700, 520));
}
