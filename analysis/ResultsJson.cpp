/*
 * Builds the analysis part of the results JSON from a finished run: both images' moles, the result
 * rows in display order with each row's score and conspicuity, mole counts, the limit, the slider
 * range and the stage timings.
 */
#include "analysis/ResultsJson.h"

#include "analysis/AnalysisRun.h"
#include "analysis/NaeviJson.h"

#include <QJsonArray>
#include <cmath>

namespace {

// A missing side of a row becomes JSON null instead of an ID.
QJsonValue IdOf(const TNaevus* n) { return n ? QJsonValue(n->ID) : QJsonValue(); }

} // namespace

QJsonObject AnalysisResultsJson(const TAnalysisRun& run)
{
    QJsonArray naevi;
    QJsonArray pairs;
    int baseline = 0, followup = 0;
    // With either image missing, naevi and pairs stay empty and both counts are 0. The limit,
    // slider range and timings are still written.
    if (run.ImageL && run.ImageR) {
        for (const QJsonValue& v : NaeviToJson(*run.ImageL, QStringLiteral("baseline"), false))
            naevi.append(v);
        for (const QJsonValue& v : NaeviToJson(*run.ImageR, QStringLiteral("followup"), false))
            naevi.append(v);
        baseline = run.ImageL->Count();
        followup = run.ImageR->Count();
        int row = 1;
        for (const TNaevusPair* p : ResultOrder(run.Assessment.Pairs)) {
            const double s = p->ScoreSuspicious();
            // Scores above -1e99 are written as numbers. The unset sentinel -1e100 becomes null.
            pairs.append(QJsonObject{{"row", row++},
                                     {"baseline", IdOf(p->NaevusL)},
                                     {"followup", IdOf(p->NaevusR)},
                                     {"score_suspicious", s > -1e99 ? QJsonValue(s) : QJsonValue()},
                                     {"conspicuous", p->IsSuspicious()}});
        }
    }
    // Rounds to whole milliseconds with halves away from zero: 12.5 becomes 13.
    const auto ms = [](double v) { return static_cast<qint64>(std::llround(v)); };
    return QJsonObject{
        {"limit", run.ConspicuityLimit()},
        {"naevi", naevi},
        {"pairs", pairs},
        {"counts", QJsonObject{{"baseline", baseline}, {"followup", followup}}},
        {"slider_range", run.Assessment.SliderRange},
        {"timings_ms", QJsonObject{{"registration", ms(run.Timings.RegistrationMs)},
                                   {"detection", ms(run.Timings.DetectionMs)},
                                   {"matching", ms(run.Timings.MatchingMs)},
                                   {"assessment", ms(run.Timings.AssessmentMs)},
                                   {"total", ms(run.Timings.TotalMs)}}},
    };
}
