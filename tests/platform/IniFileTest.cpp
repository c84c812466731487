#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using varnel::IniFile;

TEST(IniFile, KeepsSectionsInFirstWriteOrderAndReplacesValues)
{
    IniFile ini;
    ini.setValue("General", "Name", "Varnel V1");
    ini.setValue("FormMain", "Swap", "0");
    ini.setValue("general", "Size", "12");
    ini.setValue("FormMain", "swap", "1");
    EXPECT_EQ(ini.toText().toStdString(),
              "[General]\nName=Varnel V1\nSize=12\n\n[FormMain]\nSwap=1\n\n");
    IniFile back;
    back.parse(ini.toText());
    EXPECT_EQ(back.value("FORMMAIN", "SWAP"), "1");
    EXPECT_EQ(back.sections(), QStringList({"General", "FormMain"}));
}

TEST(IniFile, SaveReplacesALinkInsteadOfFollowingIt)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const QString path = dir.filePath("record.ini");
    ASSERT_TRUE(QFile::link(victim, path));

    IniFile linked;
    EXPECT_FALSE(linked.load(path)) << "a link is not read through";
    linked.setValue("General", "Name", "x");
    ASSERT_TRUE(linked.save(path));

    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

TEST(IniFile, FloatTextIsShortestUpTo15Digits)
{
    const struct { double v; const char* text; } cases[] = {
        {0.1, "0.1"}, {2.0, "2"}, {1.0 / 3.0, "0.333333333333333"}, {-12.5, "-12.5"}, {1e-5, "1e-05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnel::FormatFloat(c.v).toStdString(), c.text);
}

TEST(Translation, GermanCatalogueWorksUnderPlainCLocale)
{
    setenv("LC_ALL", "C", 1);
    varnel::InitTranslation();
    EXPECT_EQ(_("Cancel"), "Cancel");
    varnel::SetLanguage("DE");
    EXPECT_EQ(_("Cancel"), "Abbrechen");
    EXPECT_EQ(varnel::CurrentLanguage(), "DE");
    varnel::SetLanguage("EN");
    EXPECT_EQ(_("Cancel"), "Cancel");
}
