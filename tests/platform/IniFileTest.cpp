/*
 * Tests a case-insensitive INI store that keeps the first spelling and first-write order of
 * sections and keys, and its text round trip through toText and parse. Parsing accepts any mix of
 * line endings and drops lines that have no key or come before any section. Lookups stay fast on
 * large inputs. Loading refuses oversized files and non-files, and saving through a symbolic link
 * replaces the link instead of writing to its target. The last two tests cover FormatFloat and
 * switching the translation catalogue under the C locale.
 */
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using varnel::IniFile;

TEST(IniFile, KeepsSectionsInFirstWriteOrderAndReplacesValues)
{
    IniFile ini;
    ini.setValue("General", "Name", "Varnel V1");
    ini.setValue("FormMain", "Swap", "0");
    // "general" matches "General", so Size joins that section under the spelling written first.
    ini.setValue("general", "Size", "12");
    // "swap" finds Swap and replaces its value, but the key keeps the spelling "Swap", as the
    // expected text shows.
    ini.setValue("FormMain", "swap", "1");
    // Each section is written as its header, its key=value lines and one blank line.
    EXPECT_EQ(ini.toText().toStdString(),
              "[General]\nName=Varnel V1\nSize=12\n\n[FormMain]\nSwap=1\n\n");
    IniFile back;
    back.parse(ini.toText());
    EXPECT_EQ(back.value("FORMMAIN", "SWAP"), "1");
    EXPECT_EQ(back.sections(), QStringList({"General", "FormMain"}));
}

TEST(IniFile, ReadsThroughALinkButSaveReplacesTheLink)
{
    QTemporaryDir dir;
    // The link target holds content that a save through the link must leave untouched.
    const QString victim = dir.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Precious]\nKey=kept\n");
    }
    const QString path = dir.filePath("record.ini");
    ASSERT_TRUE(QFile::link(victim, path));

    IniFile linked;
    EXPECT_TRUE(linked.load(path)) << "reading through a link is harmless";
    EXPECT_EQ(linked.value("Precious", "Key"), "kept");
    linked.setValue("General", "Name", "x");
    // The save must put a regular file at path rather than writing through the link into victim.
    ASSERT_TRUE(linked.save(path));

    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("[Precious]\nKey=kept\n"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    // Exactly two files are expected: victim and the new record.ini.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

TEST(IniFile, EveryLineEndReadsTheSame)
{
    // The four texts carry the same data with LF, CRLF, lone CR and mixed endings, the last also
    // with empty lines between records.
    const char* texts[] = {
        "[A]\nx=1\ny= 2 \n[B]\nz=3\n",
        "[A]\r\nx=1\r\ny= 2 \r\n[B]\r\nz=3\r\n",
        "[A]\rx=1\ry= 2 \r[B]\rz=3",          // old Mac line ends
        "[A]\r\nx=1\ry= 2 \n\n\r\r[B]\n\rz=3", // mixed
    };
    for (const char* t : texts) {
        IniFile ini;
        ini.parse(QString::fromLatin1(t));
        EXPECT_EQ(ini.sections(), QStringList({"A", "B"})) << t;
        EXPECT_EQ(ini.keys("A"), QStringList({"x", "y"})) << t;
        // Spaces around the value are kept: "y= 2 " yields " 2 ", while the lookup ignores case in
        // both names.
        EXPECT_EQ(ini.value("a", "Y"), " 2 ") << t;
        EXPECT_EQ(ini.value("B", "z"), "3") << t;
    }
}

TEST(IniFile, LinesWithoutAKeyOrSectionAreSkippedSoTheTextReadsBackTheSame)
{
    IniFile ini;
    // Traced: " = no key" and "  =blank key" have empty keys, "before=any section" precedes any
    // header, and ";x=comment" is skipped. " k = v=w " trims its key to k, splits at the first
    // '=', and keeps " v=w " with its spaces.
    ini.parse(" = no key\nbefore=any section\n[S]\n  =blank key\n;x=comment\n k = v=w \n");
    EXPECT_EQ(ini.keys("S"), QStringList({"k"}));
    EXPECT_EQ(ini.value("S", "k"), " v=w ");
    IniFile back;
    back.parse(ini.toText());
    // Whatever the parser kept, writing it out and parsing it again must give identical text.
    EXPECT_EQ(back.toText(), ini.toText());
}

// 100 000 keys in one section and as many sections of one key each, as in a hostile record of
// about 1 MB: every lookup is hashed, so this takes a fraction of a second (it took the better
// part of a minute with lookups that scanned lists).
TEST(IniFile, HundredThousandKeysKeepTheirOrderAndAreAllFound)
{
    constexpr int N = 100000;
    QString oneSection = QStringLiteral("[Big]\n"), manySections;
    for (int i = 0; i < N; ++i) {
        oneSection += QStringLiteral("k%1=%2\n").arg(i).arg(i * 7);
        manySections += QStringLiteral("[s%1]\nk=%1\n").arg(i);
    }
    // K17 matches k17 without regard to case, so its value changes in place: the count stays N and
    // the last key stays k99999.
    oneSection += QStringLiteral("K17=last\n");
    IniFile keys;
    keys.parse(oneSection);
    const QStringList k = keys.keys("big");
    ASSERT_EQ(k.size(), N);
    EXPECT_EQ(k.front(), "k0");
    EXPECT_EQ(k.back(), QStringLiteral("k%1").arg(N - 1));
    EXPECT_EQ(keys.value("Big", "k17"), "last") << "a repeated key replaces the value in place";
    // Samples every 997th key, with upper-case section and key names, to check case-insensitive
    // hashed lookup.
    for (int i = 0; i < N; i += 997)
        EXPECT_EQ(keys.value("BIG", QStringLiteral("K%1").arg(i)).toInt(), i == 17 ? 0 : i * 7);

    IniFile sections;
    sections.parse(manySections);
    const QStringList s = sections.sections();
    ASSERT_EQ(s.size(), N);
    EXPECT_EQ(s[12345], "s12345");
    EXPECT_EQ(sections.value("S99999", "k"), "99999");
    // Removing the only key of a section, by names in another case, leaves the section itself in
    // place.
    sections.removeKey("s5", "K");
    EXPECT_FALSE(sections.contains("s5", "k"));
    EXPECT_TRUE(sections.containsSection("s5"));
}

TEST(IniFile, FilesAboveOneMegabyteAndNonFilesAreRefused)
{
    QTemporaryDir dir;
    // Pads the 8-byte "[S]\nk=v\n" with ';' lines up to exactly size bytes, so the file size is
    // exact.
    auto write = [&](const QString& name, qint64 size) {
        QByteArray text = "[S]\nk=v\n";
        text += QByteArray(size - text.size(), ';');
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    varnel::FileReadStatus status{};
    IniFile ini;
    // A file of exactly MaximumFileSize bytes is still accepted.
    EXPECT_TRUE(ini.load(write("limit.ini", IniFile::MaximumFileSize), &status));
    EXPECT_EQ(status, varnel::FileReadStatus::Ok);
    EXPECT_EQ(ini.value("S", "k"), "v");
    // One byte more is refused with TooLarge, and the failed load leaves the store empty.
    EXPECT_FALSE(ini.load(write("above.ini", IniFile::MaximumFileSize + 1), &status));
    EXPECT_EQ(status, varnel::FileReadStatus::TooLarge);
    EXPECT_TRUE(ini.sections().isEmpty());

    // A folder, and a FIFO nobody writes to: refused at once rather than waited on.
    EXPECT_FALSE(ini.load(dir.path(), &status));
    EXPECT_EQ(status, varnel::FileReadStatus::Unreadable);
    const QString fifo = dir.filePath("fifo.ini");
    // Nothing ever opens this FIFO for writing, so a load that tried to read it would block.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ini.load(fifo, &status));
    EXPECT_EQ(status, varnel::FileReadStatus::Unreadable);
    EXPECT_FALSE(ini.load(dir.filePath("missing.ini"), &status));
    EXPECT_EQ(status, varnel::FileReadStatus::Unreadable);
}

TEST(IniFile, FloatTextIsShortestUpTo15Digits)
{
    // The expected texts are what printf's %.15g gives: 1/3 stops at 15 significant digits, and
    // 1e-5 switches to exponent form with a two-digit exponent.
    const struct { double v; const char* text; } cases[] = {
        {0.1, "0.1"}, {2.0, "2"}, {1.0 / 3.0, "0.333333333333333"}, {-12.5, "-12.5"}, {1e-5, "1e-05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnel::FormatFloat(c.v).toStdString(), c.text);
}

TEST(Translation, GermanCatalogueWorksUnderPlainCLocale)
{
    // The process locale is forced to C before initialising, so the German text at
    // SetLanguage("DE") can come only from that call.
    setenv("LC_ALL", "C", 1);
    varnel::InitTranslation();
    EXPECT_EQ(_("Cancel"), "Cancel");
    varnel::SetLanguage("DE");
    EXPECT_EQ(_("Cancel"), "Abbrechen");
    EXPECT_EQ(varnel::CurrentLanguage(), "DE");
    varnel::SetLanguage("EN");
    EXPECT_EQ(_("Cancel"), "Cancel");
}
