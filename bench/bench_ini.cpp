// Reading INI files of growing size: one section of n keys, and n sections of one key. The
// fitted complexity (printed as "BigO") must stay linear; lookups that scan lists made a run
// record of 100 000 keys take most of a minute.
#include "platform/core/IniFile.h"

#include <benchmark/benchmark.h>

namespace {

QString Keys(int n)
{
    QString text = QStringLiteral("[Big]\n");
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("k%1=%2\n").arg(i).arg(i * 7);
    return text;
}

QString Sections(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("[s%1]\nk=%1\n").arg(i);
    return text;
}

void BM_ParseKeys(benchmark::State& state)
{
    const QString text = Keys(int(state.range(0)));
    for (auto _ : state) {
        varnel::IniFile ini;
        ini.parse(text);
        benchmark::DoNotOptimize(ini.value(QStringLiteral("big"), QStringLiteral("K1")));
    }
    state.SetComplexityN(state.range(0));
}

void BM_ParseSections(benchmark::State& state)
{
    const QString text = Sections(int(state.range(0)));
    for (auto _ : state) {
        varnel::IniFile ini;
        ini.parse(text);
        benchmark::DoNotOptimize(ini.value(QStringLiteral("S1"), QStringLiteral("k")));
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ParseKeys)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ParseSections)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
