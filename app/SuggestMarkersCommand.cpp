/*
 * Runs the marker suggestion without a window. It decodes the baseline and follow-up photographs
 * and joins them into one combined picture. It finds a scale card in each so that moles on a card
 * are left out, then prints the suggested markers as run-record lines on standard output.
 * Diagnostics go to standard error, and the exit status tells success, no trustworthy suggestion
 * or bad input.
 */
#include "app/SuggestMarkersCommand.h"

#include "platform/core/Translate.h"
#include "workflow/LesionPairing.h"
#include "workflow/ImageLoading.h"
#include "workflow/RunRecord.h"
#include "workflow/MarkerSuggestion.h"
#include "workflow/MeasuredScale.h"
#include "workflow/ScaleCard.h"
#include "app/ScaleCardSettings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstring>

namespace varnel {

bool IsSuggestMarkersCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--suggest-markers") == 0)
            return true;
    return false;
}

int SuggestMarkersMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-home"));
    InitTranslation();
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList args = QCoreApplication::arguments();
    QStringList files;
    bool flag = false;
    // Every argument except the flag is a file, taken in order: first the baseline, then the
    // follow-up; more or fewer than two is a usage error.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--suggest-markers"))
            flag = true;
        else
            files << args[i];
    }
    if (!flag || files.size() != 2) {
        err << _("Usage: varnel-home --suggest-markers BASELINE FOLLOWUP") << '\n';
        return 2;
    }
    QImage photos[2];
    for (int i = 0; i < 2; ++i) {
        DecodedPhotograph d = DecodePhotograph(files[i]);
        if (d.status != DecodeStatus::Ok) {
            err << _("Error: %1").arg(_("cannot read the photograph %1").arg(files[i])) << '\n';
            return 2;
        }
        photos[i] = std::move(d.picture);
    }
    LesionPictures pictures;
    // A failure to join the photographs is reported with the program's internal error text and
    // status 2.
    if (!CombinePictures(photos[0], photos[1], pictures)) {
        err << _("Error: %1").arg(_("Internal error #187: Missing bitmap")) << '\n';
        return 2;
    }
    // A scale card in a photograph is no skin: the moles on or under it are left out.
    const std::array<QPolygonF, 2> cards = CardsInPictures(FindScaleCard(photos[0], MarkerSideForFinding()),
                                                           FindScaleCard(photos[1], MarkerSideForFinding()),
                                                           pictures.layout);
    const MarkerSuggestion s = SuggestMarkers(pictures, cards);
    // The detection's texts are written even when the suggestion succeeds.
    for (const QString& text : s.detection.Texts())
        err << text << '\n';
    if (s.result != SuggestionResult::Placed) {
        err << SuggestionMessage(s) << '\n';
        return 1;
    }
    // Standard output carries only these key lines, so a script can read them straight into a run
    // record.
    for (const auto& [key, value] : MarkerRecord(s.markers))
        out << key << '=' << value << '\n';
    return 0;
}

} // namespace varnel
