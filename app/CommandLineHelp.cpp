/*
 * Handles the help and version requests from the command line before any window starts.
 * IsHelpOrVersionCommand only detects the flags. HelpOrVersionMain prints the version line alone,
 * or the whole help text when any help flag is present. The help text is the usage lines, the
 * translated option table and the folders of the help pages and translations. Output goes to
 * standard output as raw bytes in the local 8-bit encoding.
 */
#include "app/CommandLineHelp.h"

#include "BuildInfo.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace varnel {
namespace {

// Exact, case-sensitive match: "--version=1" or "-V" is not a version request.
bool IsVersion(const char* a)
{
    return std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0;
}
// "-?" counts as help as well as "--help" and "-h".
bool IsHelp(const char* a)
{
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "-?") == 0;
}

void Print(const QString& text)
{
    // Converts to the locale's 8-bit encoding so the terminal shows the translated text as it
    // expects.
    const QByteArray bytes = text.toLocal8Bit();
    // Writes exactly the converted bytes; the size excludes the array's terminating zero, so no
    // stray byte is printed.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

bool IsHelpOrVersionCommand(int argc, char** argv)
{
    // Starts at 1 to skip the program name; a flag anywhere counts, so "varnel-home --replay R.ini
    // -v" returns true.
    for (int i = 1; i < argc; ++i)
        if (IsHelp(argv[i]) || IsVersion(argv[i]))
            return true;
    return false;
}

int HelpOrVersionMain(int argc, char** argv)
{
    // Must come before any _() call, or the texts below would stay untranslated.
    InitTranslation();
    bool help = false;
    // Help wins over version: "-v -h" prints the full help, which begins with the version line
    // anyway.
    for (int i = 1; i < argc; ++i)
        help = help || IsHelp(argv[i]);
    // One line "ProductName Version", the whole output when no help flag was given.
    const QString version = QStringLiteral("%1 %2\n").arg(QString::fromUtf8(build::ProductName), QString::fromUtf8(build::Version));
    if (!help) {
        Print(version);
        return 0;
    }
    QString text = version + u'\n';
    text += _("Usage:") + u'\n';
    // The usage lines are command syntax and stay untranslated.
    text += QStringLiteral("  varnel-home [-reminder [--if-due]]\n"
                           "  varnel-home --replay RECORD.ini --out-dir DIR [--report] [--accept-doubtful-fit]\n"
                           "              [--field-search MODE] [--field-nodes FILE] [--save-to-history REGION]\n"
                           "  varnel-home --history list\n"
                           "  varnel-home --history export [--] REGION DIR\n"
                           "  varnel-home --history check | rebuild [--from FILE]\n"
                           "  varnel-home --history which PHOTO\n"
                           "  varnel-home --suggest-markers BASELINE FOLLOWUP\n"
                           "  varnel-home --scale-card FILE.pdf\n"
                           "  varnel-home --measure-scale PHOTO [--marker-side MM]\n"
                           "  varnel-home --help | --version\n\n");
    text += _("Compares two photographs of your skin and finds moles that changed. Without options the window opens.") + u'\n';
    text += u'\n' + _("Options:") + u'\n';
    // N_ only marks the texts for extraction; they are translated at print time by _() below,
    // after InitTranslation has run.
    const struct { const char* option; const char* text; } options[] = {
        {"-reminder", N_("Show the reminder of the next photograph (the reminder job starts the program so).")},
        {"--if-due", N_("With -reminder: end at once unless a region's reminder is due that was not shown yet (the autostart entry starts the program so).")},
        {"--replay RECORD.ini", N_("Run the steps of a comparison from its run record, without any window.")},
        {"--out-dir DIR", N_("Folder into which the replay writes its crops and results.")},
        {"--report", N_("With --replay: also write report.html and report.pdf.")},
        {"--accept-doubtful-fit", N_("With --replay: replay lesion points the lesion page would question.")},
        {"--field-search MODE", N_("With --replay: how the displacement field searches its cells, coarse-to-fine (default) or exhaustive.")},
        {"--field-nodes FILE", N_("With --replay: also write the displacement at every cell of the field to FILE (JSON).")},
        {"--save-to-history REGION", N_("With --replay: save the comparison to the mole history under REGION.")},
        {"--history list", N_("List the regions of the mole history with their visits.")},
        {"--history export [--] REGION DIR", N_("Export one region of the mole history into DIR (new or empty, or an earlier export of REGION, which is replaced). After -- every argument is a name.")},
        {"--history check", N_("Check the mole history without changing it: exit status 0 sound, 5 problems found, 4 busy, 1 unreadable.")},
        {"--history rebuild [--from FILE]", N_("Make the index of the mole history again from its comparison folders; FILE, a backup, supplies folders saved without manifest.")},
        {"--history which PHOTO", N_("Print the region of the mole history whose moles PHOTO shows; exit status 1 when none matches.")},
        {"--suggest-markers BASELINE FOLLOWUP", N_("Suggest the three lesion markers for a pair of photographs.")},
        {"--scale-card FILE.pdf", N_("Write the scale card to print at 100 % as a one-page PDF.")},
        {"--measure-scale PHOTO", N_("Find the scale card in a photograph and print its pixels per millimetre and the marker's corners.")},
        {"--marker-side MM", N_("With --measure-scale: the side of the printed marker as measured (default: as confirmed in the program, else 30 mm).")},
        {"--help", N_("Print these options and exit.")},
        {"--version", N_("Print the version and exit.")},
    };
    for (const auto& o : options)
        text += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(o.option), _(o.text));
    text += u'\n' + _("The manual page varnel-home(1) describes the options in full.") + u'\n';
    // absolutePath gives the folder that contains the "help" entry, not the entry itself.
    text += _("Help pages and manuals: %1").arg(QFileInfo(AppPaths::dataPath(QStringLiteral("help"))).absolutePath()) + u'\n';
    // cleanPath removes doubled separators and "." or ".." parts before the folder is shown.
    text += _("Translations: %1").arg(QDir::cleanPath(TranslationFolder())) + u'\n';
    Print(text);
    // Both the help and the version path always end with status 0.
    return 0;
}

} // namespace varnel
