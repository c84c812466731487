/*
 * Turns a finished analysis run into report input. The two pictures, the dates and the skin tone
 * shift are copied, and each pair in ResultOrder becomes one row with its two thumbnails.
 * ReportInputFromSession gives only the dates before a run; after a run it folds each follow-up
 * mole's time line note into that mole's row.
 */
#include "report/ReportInput.h"

#include "analysis/AnalysisRun.h"
#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"
#include "analysis/Thumbnails.h"
#include "workflow/ComparisonSession.h"

namespace varnel {

TReportInput ReportInputFromRun(TAnalysisRun& run, const QDateTime& dateA, const QDateTime& dateB)
{
    TReportInput input;
    input.PictureL = run.BitmapL;
    input.PictureR = run.BitmapR;
    input.DateA = dateA;
    input.DateB = dateB;
    input.SkinToneShift = run.SkinToneShift;
    for (TNaevusPair* pair : ResultOrder(run.Assessment.Pairs)) {
        TReportRow row{pair->NaevusL, pair->NaevusR, {}, {}, pair->IsSuspicious()};
        // A side without its own mole gets a placeholder cut from that side's image at the other
        // mole's place. With no such image, its thumbnail stays empty.
        if (pair->NaevusL)
            row.ThumbL = MoleThumbnail(*pair->NaevusL, StateColour(pair->NaevusL));
        else if (pair->NaevusR && run.ImageL)
            row.ThumbL = PlaceholderThumbnail(*pair->NaevusR, *run.ImageL, run.Displacement.get(), false, run.PixelsPerMM);
        if (pair->NaevusR)
            row.ThumbR = MoleThumbnail(*pair->NaevusR, StateColour(pair->NaevusR));
        else if (pair->NaevusL && run.ImageR)
            row.ThumbR = PlaceholderThumbnail(*pair->NaevusL, *run.ImageR, run.Displacement.get(), true, run.PixelsPerMM);
        input.Rows.push_back(std::move(row));
    }
    return input;
}

TReportInput ReportInputFromSession(const ComparisonSession& session)
{
    if (!session.Run()) {
        TReportInput input;
        input.DateA = session.Baseline().date;
        input.DateB = session.Followup().date;
        return input;
    }
    TReportInput input = ReportInputFromRun(*session.Run(), session.Baseline().date, session.Followup().date);
    // A mole whose time line changed conspicuously is "Check" even when this visit's step alone
    // is not.
    for (TReportRow& row : input.Rows)
        if (row.NaevusR)
            if (const TimelineNote* note = session.TimelineNoteFor(row.NaevusR->ID)) {
                // The note can only raise Check, never clear it, and its words set the row's time
                // line.
                row.Check = row.Check || note->check;
                row.Timeline = note->words;
            }
    return input;
}

} // namespace varnel
