#pragma once
// What the benchmarks that work on generated photographs share: drawing the pair and taking
// their own options out of the command line before Google Benchmark reads it.
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

// Draws a pair with varnel-photogen (built next to the benchmark) into `dir`. A benchmark
// without its pair measures nothing, so a failure ends the program with the generator's words.
inline void DrawPair(const char* bench, const QString& dir, QStringList arguments)
{
    arguments << "--quiet" << "--out-dir" << dir;
    QProcess gen;
    gen.start(QCoreApplication::applicationDirPath() + "/varnel-photogen", arguments);
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "%s: varnel-photogen failed: %s\n", bench, gen.readAllStandardError().constData());
        std::exit(1);
    }
}

// Stores the value of every "--name value" in `options` and returns the other arguments
// (argv[0] first) for Google Benchmark.
inline std::vector<char*> TakeOptions(int argc, char** argv,
                                      std::initializer_list<std::pair<const char*, QString*>> options)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        for (const auto& [name, value] : options)
            if (!taken && std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
                *value = QString::fromLocal8Bit(argv[++i]);
                taken = true;
            }
        if (!taken)
            rest.push_back(argv[i]);
    }
    return rest;
}
