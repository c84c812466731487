// Every input kept under tests/fuzz/corpus/<target>/ (the seeds and the inputs that once found
// a fault) run once through its fuzz target, without fuzzing: the checks of the targets become
// test failures here, and the sanitizer build catches undefined behaviour on the same inputs.
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>

namespace {

class Corpus : public ::testing::TestWithParam<varnel::fuzz::Target> {};

TEST_P(Corpus, EveryInputPassesItsTarget)
{
    const varnel::fuzz::Target target = GetParam();
    const QDir dir(QStringLiteral(VARNEL_SOURCE_DIR "/tests/fuzz/corpus/") + QLatin1String(target.name));
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.path().toStdString();
    varnel::fuzz::Setup();
    std::string current;
    varnel::fuzz::SetFailureHandler([&](const std::string& what) { ADD_FAILURE() << current << ": " << what; });
    for (const QString& name : files) {
        current = name.toStdString();
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << current;
        const QByteArray bytes = f.readAll();
        target.run(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
    varnel::fuzz::SetFailureHandler({});
}

INSTANTIATE_TEST_SUITE_P(Targets, Corpus, ::testing::ValuesIn(varnel::fuzz::Targets),
                         [](const ::testing::TestParamInfo<varnel::fuzz::Target>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
