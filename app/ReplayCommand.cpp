#include "app/ReplayCommand.h"

#include "platform/core/Translate.h"
#include "report/PrintReport.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunReplay.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstring>
#include <memory>

namespace varnel {

bool IsReplayCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--replay") == 0 || std::strncmp(argv[i], "--replay=", 9) == 0)
            return true;
    return false;
}

int ReplayMain(int argc, char** argv)
{
    // The report needs fonts and a widget to lay its pages out, but never a screen.
    bool wantReport = false;
    for (int i = 1; i < argc; ++i)
        wantReport = wantReport || std::strcmp(argv[i], "--report") == 0;
    if (wantReport && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = wantReport ? std::make_unique<QApplication>(argc, argv)
                                                       : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-home"));
    InitTranslation();
    QTextStream err(stderr);

    QCommandLineParser parser;
    const QCommandLineOption replay(QStringLiteral("replay"), QStringLiteral("Run record to replay."), QStringLiteral("RECORD.ini"));
    const QCommandLineOption outDir(QStringLiteral("out-dir"), QStringLiteral("Folder for the crops and crops.json."), QStringLiteral("DIR"));
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Also write report.html and report.pdf."));
    parser.addOption(replay);
    parser.addOption(outDir);
    parser.addOption(report);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.isSet(replay) || !parser.isSet(outDir)
        || parser.value(replay).isEmpty() || parser.value(outDir).isEmpty() || !parser.positionalArguments().isEmpty()) {
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << '\n';
        err << _("Usage: varnel-home --replay RECORD.ini --out-dir DIR [--report]") << '\n';
        return 2;
    }
    const ReplayOutcome r = ReplayToFolder(parser.value(replay), parser.value(outDir));
    for (const QString& w : r.warnings)
        err << _("Warning: %1").arg(w) << '\n';
    if (!r.ok) {
        err << _("Error: %1").arg(r.error) << '\n';
        return r.cropBaseline.isNull() ? 1 : 3;
    }
    if (parser.isSet(report)) {
        QString error;
        if (!r.run || !WriteReplayReport(*r.session, parser.value(outDir), error)) {
            err << _("Error: %1").arg(error) << '\n';
            return 3;
        }
    }
    return 0;
}

} // namespace varnel
