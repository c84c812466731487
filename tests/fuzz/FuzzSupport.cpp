// Once-per-process setup of the fuzz targets and the handler of broken checks.
#include "FuzzTargets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace varnel::fuzz {

namespace {

FailureHandler& Handler()
{
    static FailureHandler handler;
    return handler;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void SetFailureHandler(FailureHandler handler)
{
    Handler() = std::move(handler);
}

void Check(bool condition, const char* what)
{
    if (condition)
        return;
    if (Handler()) {
        Handler()(what);
        return;
    }
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

QString ScratchFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/varnel-fuzz-XXXXXX");
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qInstallMessageHandler(Quiet);
    if (!QCoreApplication::instance()) {
        // libFuzzer's own main runs the targets: the application object lives until the end.
        static int argc = 1;
        static char name[] = "varnel-fuzz";
        static char* argv[] = {name, nullptr};
        static const auto app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The first input through each target loads image plugins and builds caches that live
    // until the end; doing that here keeps libFuzzer's leak check on what an input leaves.
    static const unsigned char ini[] = "[S]\nk=v\n";
    IniReader(ini, sizeof ini - 1);
    WarmUpPhotographs();
    WarmUpRunRecord();
}

} // namespace varnel::fuzz
