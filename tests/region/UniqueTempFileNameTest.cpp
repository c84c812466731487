// Unique temporary file names: the pattern, exclusive creation and the length limit.
#include "platform/core/UniqueTempFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// Every test points TEMP at its own fresh folder, so the names it makes land there; TearDown
// restores the old value, or unsets TEMP if it was not set before.
class UniqueTempFileNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldTemp = qgetenv("TEMP");
        m_hadTemp = qEnvironmentVariableIsSet("TEMP");
        ASSERT_TRUE(m_dir.isValid());
        qputenv("TEMP", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override
    {
        if (m_hadTemp)
            qputenv("TEMP", m_oldTemp);
        else
            qunsetenv("TEMP");
    }
    // The counter part of a name made by UniqueTempFileName.
    static long long Counter(const QString& path)
    {
        // Takes the digits after the last underscore, before an optional extension; the test uses
        // it to predict the next counters.
        static const QRegularExpression re(QStringLiteral("_(\\d+)(\\.[^/]*)?$"));
        return re.match(path).captured(1).toLongLong();
    }
    QTemporaryDir m_dir;
    QByteArray m_oldTemp;
    bool m_hadTemp = false;
};

TEST_F(UniqueTempFileNameTest, NameProcessCounterAndExtension)
{
    const QString pid = QString::number(getpid());
    // A missing dot is added, blanks around the extension are trimmed, and an empty extension adds
    // nothing; names take the form <TEMP>/<name>_P<pid>_<counter><ext>.
    struct { const char* ext; const char* expected; } cases[] = {
        {".bmp", ".bmp"}, {"bmp", ".bmp"}, {"  .htm ", ".htm"}, {"", ""}};
    for (const auto& c : cases) {
        const QString path = varnel::UniqueTempFileName(QStringLiteral("tmp"), QString::fromUtf8(c.ext));
        const QRegularExpression re(QRegularExpression::escape(m_dir.path() + "/tmp_P" + pid + "_")
                                    + QStringLiteral("\\d+") + QRegularExpression::escape(QString::fromUtf8(c.expected)) + "$");
        EXPECT_TRUE(re.match(path).hasMatch()) << path.toStdString();
        const QFileInfo fi(path);
        // The name is also created on disk as an empty regular file, not a link, that the group
        // and others cannot read and others cannot write.
        EXPECT_TRUE(fi.isFile() && !fi.isSymLink());
        EXPECT_EQ(fi.size(), 0);
        EXPECT_EQ(fi.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
}

// Counters go up by one per name: with n + 1 taken by an existing file and n + 2 a link to another
// file, the next call must return n + 3 and leave both files' contents untouched.
TEST_F(UniqueTempFileNameTest, ExistingNamesAndPlantedLinksAreSkipped)
{
    const QString first = varnel::UniqueTempFileName("rep", ".jpg");
    const long long n = Counter(first);
    const QString pid = QString::number(getpid());
    auto nameFor = [&](long long k) { return m_dir.path() + "/rep_P" + pid + "_" + QString::number(k) + ".jpg"; };
    // Another program took the next name; a link points the one after that at a victim file.
    QFile taken(nameFor(n + 1));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    const QString victim = m_dir.path() + "/victim";
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    ASSERT_TRUE(QFile::link(victim, nameFor(n + 2)));

    const QString next = varnel::UniqueTempFileName("rep", ".jpg");
    EXPECT_EQ(next, nameFor(n + 3));
    QFile check(nameFor(n + 1));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "someone else's");
    QFile vc(victim);
    ASSERT_TRUE(vc.open(QIODevice::ReadOnly));
    EXPECT_EQ(vc.readAll(), "keep");
}

TEST_F(UniqueTempFileNameTest, ThreadsNeverShareAName)
{
    // 4 threads × 50 calls give 200 names; the set must hold all 200, so no two calls returned the
    // same name.
    std::vector<std::vector<QString>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                got[t].push_back(varnel::UniqueTempFileName("par", "tmp"));
        });
    for (auto& th : threads)
        th.join();
    std::set<QString> all;
    for (const auto& v : got)
        for (const QString& p : v) {
            EXPECT_FALSE(p.isEmpty());
            all.insert(p);
        }
    EXPECT_EQ(all.size(), 200u);
}

TEST_F(UniqueTempFileNameTest, LongNamesAreCutToTheLimit)
{
    const QString longName(300, QLatin1Char('n'));
    const QString path = varnel::UniqueTempFileName(longName, ".html");
    // A long name is shortened until the whole path is exactly UniqueTempPathLimit long, and the
    // extension is kept; the file is still created.
    EXPECT_EQ(path.size(), varnel::UniqueTempPathLimit);
    EXPECT_TRUE(path.endsWith(".html"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    const QString shortPath = varnel::UniqueTempFileName("x", ".html");
    EXPECT_LT(shortPath.size(), varnel::UniqueTempPathLimit);
}

TEST_F(UniqueTempFileNameTest, NoFolderNoName)
{
    // When TEMP names a folder that does not exist, the function returns an empty string instead
    // of a path.
    qputenv("TEMP", QFile::encodeName(m_dir.path() + "/missing"));
    EXPECT_TRUE(varnel::UniqueTempFileName("tmp", ".bmp").isEmpty());
}

} // namespace
