// Entry of Varnel Home.
#include "app/CommandLineHelp.h"
#include "app/HistoryCommand.h"
#include "app/RegionReminders.h"
#include "app/ReplayCommand.h"
#include "app/ScaleCardCommand.h"
#include "app/SuggestMarkersCommand.h"
#include "app/TFormMain.h"
#include "platform/CoreMessageBridge.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"

#include <QApplication>
#include <cstring>

int main(int argc, char** argv)
{
    // --help and --version print and end before anything else, the run record included.
    if (varnel::IsHelpOrVersionCommand(argc, argv))
        return varnel::HelpOrVersionMain(argc, argv);
    // A replay of a run record (varnel-home --replay RECORD.ini --out-dir DIR) opens no window
    // and must not delete this program's own run record, which it may be replaying.
    if (varnel::IsReplayCommand(argc, argv))
        return varnel::ReplayMain(argc, argv);
    // So does a suggestion of lesion markers (varnel-home --suggest-markers BASELINE FOLLOWUP).
    if (varnel::IsSuggestMarkersCommand(argc, argv))
        return varnel::SuggestMarkersMain(argc, argv);
    if (varnel::IsHistoryCommand(argc, argv))
        return varnel::HistoryMain(argc, argv);
    // The scale card: its PDF to print, or the scale it gives a photograph.
    if (varnel::IsScaleCardCommand(argc, argv))
        return varnel::ScaleCardMain(argc, argv);

    // Started at login to catch up on reminders: with nothing due, nothing opens and the last
    // run's record stays.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--if-due") == 0
            && varnel::RegionReminders().due(QDateTime::currentDateTime(), true).isEmpty())
            return 0;
    // 1. The comparison and its run record come before any window; the previous run's record
    // is deleted.
    varnel::ComparisonSession session(varnel::RunRecord::StartNew());
    // 2. The text domain.
    varnel::InitTranslation();
    // 3. The application.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnel-home"));
    QApplication::setApplicationDisplayName(_("Varnel Home"));
    QApplication::setDesktopFileName(QStringLiteral("varnel-home"));
    // The headless core's messages become message boxes; its long steps keep windows painting.
    varnel::InstallCoreMessageBridge();
    varnel::InstallCoreEventPump();
    // 4. The main window, then the pages and the other windows, all living until the end.
    varnel::TFormMain::StartOptions options;
    options.session = &session;
    auto formMain = varnel::TFormMain::Create(options);
    formMain->show();
    // 5. Until the main window closes.
    return app.exec();
}
