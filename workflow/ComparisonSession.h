#pragma once
// One comparison of two photographs, without any window: everything the wizard's pages choose
// and compute, and the steps that compute it. The pages show and edit a session; the replay
// fills one from a run record and runs its steps; the report reads its results from it.
//
// The steps, in the order of the pages (each writes what it chose into the run record, when the
// session has one):
//   Photographs      the baseline and the follow-up photograph as shown (turned), with names,
//                    dates and accumulated angles (LoadPhotograph decodes and turns one);
//   Pairing          both photographs joined as the lesion page joins them (CombinePhotographs):
//                    two equal-sized pictures, their layout and scale factors;
//   Transformation   the map from baseline to follow-up pixels, fitted from the markers A, B, C
//                    (FitTransformation);
//   Region           the analysis rectangle and its width in cm, checked and turned into a pixel
//                    scale (EvaluateRegion);
//   Crops            both pictures cut to the region, the baseline laid over the follow-up first
//                    (CutCrops);
//   SkinTone         the skin spot and the colour shift that evens out the crops, one retry
//                    (CorrectSkinTone);
//   Analysis         the analysis run of the corrected crops (StartAnalysis / Analyse) and the
//                    conspicuity limit its flags follow.
// Done(step) says which steps have a result. A session is used on one thread at a time.
#include "analysis/AnalysisRun.h"
#include "workflow/CarriedScale.h"
#include "workflow/LesionPairing.h"
#include "workflow/MeasuredScale.h"
#include "registration/Trafo.h"
#include "workflow/RegionScale.h"
#include "workflow/RunRecord.h"
#include "workflow/SkinToneCorrection.h"
#include "platform/core/CoreResult.h"

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDir;

namespace varnel {

// One photograph of the comparison.
struct SessionPhotograph {
    QImage picture;        // as shown (after rotation), 24 bits per pixel; null = not loaded
    QString sourceName;    // name under which the photograph was loaded (sample name or path)
    QDateTime date;        // the photograph's date
    int angle = 0;         // accumulated rotation in degrees
};

// What a follow-up mole's time line in the history says (history/TimelineVerdict.h): "Check"
// when it changed conspicuously since it was first measured (or since a year ago), in words.
struct TimelineNote {
    bool check = false;
    QString words;
};

// The outcome of a step that can fail: the core's result (platform/core/CoreResult.h), whose
// error text says why, translated, for the caller to show or print.
using StepResult = CoreResult;

class ComparisonSession {
public:
    enum class Step { Photographs, Pairing, Transformation, Region, Crops, SkinTone, Analysis };

    // `record`: where the steps write what they chose (a default record writes nothing).
    explicit ComparisonSession(RunRecord record = RunRecord());
    ~ComparisonSession();
    ComparisonSession(const ComparisonSession&) = delete;
    ComparisonSession& operator=(const ComparisonSession&) = delete;

    const RunRecord& Record() const { return m_record; }
    bool Done(Step step) const;

    // ---- Photographs
    std::array<SessionPhotograph, 2>& Photographs() { return m_photographs; }
    const SessionPhotograph& Baseline() const { return m_photographs[0]; }
    const SessionPhotograph& Followup() const { return m_photographs[1]; }
    bool BothLoaded() const;
    // True when the baseline is dated later than the follow-up.
    bool DatesReversed() const;
    // True when both sides show one photograph: the same sample, the same file (after links),
    // or the same pixels, also when one of them was turned by 90, 180 or 270 degrees.
    bool SamePhotographTwice() const;
    static bool SamePixels(const QImage& a, const QImage& b);
    // Decodes the photograph `name` (a sample name, an absolute path or a path relative to
    // `relativeTo`) and turns it by `angle` (a multiple of 90 degrees) as the first page does;
    // its date is taken as the first page finds it.
    StepResult LoadPhotograph(bool followup, const QString& name, int angle, const QDir& relativeTo);
    // Writes both photographs' names, information texts and angles.
    void RecordPhotographs(const QString dataTexts[2]) const;
    void RecordSwap(bool swapped) const { m_record.WriteSwap(swapped); }

    // ---- Pairing
    // Joins the two photographs. False, with the pair unchanged, when a photograph is missing.
    // `resized` (when given) tells whether the pictures took another size than before. Without
    // `withCombined` the combined picture of the lesion page stays null.
    bool CombinePhotographs(bool withCombined = true, bool* resized = nullptr);
    // The same for two pictures given as shown (the lesion page joins what the first page shows).
    bool CombinePhotographs(const QImage& baseline, const QImage& followup, bool withCombined, bool* resized);
    const LesionPictures& Pair() const { return m_pair; }
    // The two pictures of the region page and the factors by which each photograph was
    // resampled, when they come from elsewhere than CombinePhotographs.
    void SetRegionPictures(const QImage& baseline, const QImage& followup, double scaleBaseline, double scaleFollowup);
    // Both full-size pictures are dropped once the crops are cut (a replay needs no more).
    void ReleasePictures();

    // ---- Transformation
    const LesionMarkers& Markers() const { return m_markers; }
    // Writes the twelve marker keys and keeps the markers.
    void RecordMarkers(const LesionMarkers& markers);
    // Fits the transformation from the markers; false (transformation unchanged) when the points
    // of one photograph lie on a line.
    bool FitTransformation(const LesionMarkers& markers);
    TTrafo& Trafo() { return m_trafo; }
    const TTrafo& Trafo() const { return m_trafo; }
    // The baseline picture laid over the follow-up picture.
    QImage WarpedBaseline() const;

    // ---- Region
    // What the history knows of the baseline photograph (workflow/CarriedScale.h): set when it
    // was a visit's follow-up photograph, by whoever reads the history (the main window, the
    // replay); none otherwise.
    void SetLastVisit(std::optional<LastVisit> last) { m_lastVisit = std::move(last); }
    const std::optional<LastVisit>& Previous() const { return m_lastVisit; }
    // The last visit's scale and region on this comparison's pictures, with the transformation
    // as it is now (the identity before the lesion page fits one); none without a last visit.
    std::optional<CarriedRegion> Carried() const;
    // Writes the width text and the rectangle, then checks them (workflow/RegionScale.h). An
    // empty width text with a last visit takes the last visit's scale (the same checks).
    RegionScale EvaluateRegion(const QRect& region, const QString& widthText);
    // True when the last region step took the last visit's scale.
    bool ScaleCarried() const { return m_scaleCarried; }
    const QRect& Region() const { return m_region; }
    const QString& WidthText() const { return m_widthText; }
    const RegionScale& Scale() const { return m_scale; }
    double PixelsPerMm() const { return m_pixelsPerMm; }
    void SetPixelsPerMm(double v) { m_pixelsPerMm = v; }

    // ---- Crops
    // Cuts the region out of the warped baseline and the follow-up picture, both at once, and
    // takes the region's scale as the analysis scale (written as EstPpMM).
    void CutCrops(const QImage& warpedBaseline, const QImage& followup);
    // The crops; the skin-tone step corrects them in place.
    const QImage& CropBaseline() const { return m_cropL; }
    const QImage& CropFollowup() const { return m_cropR; }
    void SetCrops(const QImage& baseline, const QImage& followup);

    // ---- Skin tone
    // Writes the spot (centre and diameter), then corrects both crops (radius width / 2); when
    // that fails, `beforeRetry` runs and the correction is tried once more. The attempt and the
    // outcome are written too. A failed correction leaves the crops as they were.
    SkinToneResult CorrectSkinTone(int centreX, int centreY, int width, const std::function<void()>& beforeRetry = {});
    const SkinToneResult& Tone() const { return m_tone; }
    QPoint SpotCentre() const { return m_spotCentre; }
    // Grey levels the successful corrections since the crops were cut added to every baseline
    // pixel and took from every follow-up pixel ((dR + dG + dB) / 3, summed).
    double SkinToneShift() const { return m_toneShift; }
    int SpotRadius() const { return m_spotRadius; }
    // A stored comparison shown again: its crops were corrected before they were kept, and this
    // is the shift its corrections made.
    void RestoreSkinToneShift(double shift) { m_toneShift = shift; }

    // ---- Analysis
    // A new run of the given pictures (the previous run goes first). The run compares contrasts
    // at the skins' levels as photographed: it is handed SkinToneShift().
    TAnalysisRun& StartAnalysis(const QImage& baseline, const QImage& followup, double pixelsPerMm);
    // The whole analysis of the corrected crops, without a window; the run once it finished.
    TAnalysisRun& Analyse(TSearchMode fieldSearch = TSearchMode::CoarseToFine);
    // Marks the current run finished and writes the mole counts.
    void FinishAnalysis();
    void DropAnalysis();
    // A run that was cancelled (or failed): the run goes, and the crops, the skin spot and the
    // colour shift go back to what they were before the last CorrectSkinTone, so the next start
    // evens out the same crops the same way. Nothing else of the session changes.
    void AbandonAnalysis();
    TAnalysisRun* Run() const { return m_run.get(); }
    // The time lines of the run's follow-up moles, by naevus ID, when the baseline photograph is
    // in the history (whoever reads the history sets them; a new run clears them).
    void SetTimelineNotes(std::map<int, TimelineNote> notes) { m_timelineNotes = std::move(notes); }
    const TimelineNote* TimelineNoteFor(int followupNaevusId) const;

    // ---- Scale card (workflow/ScaleCard.h, workflow/MeasuredScale.h)
    // The side of the printed marker the cards are measured with (the card's own 30 mm until
    // the person confirms another).
    void SetMarkerSideMm(double sideMm);
    double MarkerSideMm() const { return m_markerSideMm; }
    // The card in a photograph as shown, found once for each picture.
    const ScaleCardFind& Card(bool followup) const;
    // What the cards say about the region pictures' scale, with the current transformation.
    CardScales CardScalesOfRegion() const;
    // The region step with the cards' scale instead of a typed width: writes the rectangle, the
    // width text the dialog showed and ScaleCard/MeasuredPpMM, then checks them.
    RegionScale EvaluateRegionMeasured(const QRect& region, double pixelsPerMm);
    bool ScaleFromCard() const { return m_scaleFromCard; }

private:
    RunRecord m_record;
    std::array<SessionPhotograph, 2> m_photographs;
    LesionPictures m_pair;
    LesionMarkers m_markers;
    TTrafo m_trafo;
    bool m_fitted = false;
    QRect m_region;
    QString m_widthText;
    RegionScale m_scale;
    std::optional<LastVisit> m_lastVisit;
    std::map<int, TimelineNote> m_timelineNotes;
    bool m_scaleCarried = false;
    double m_pixelsPerMm = 0.0;
    QImage m_cropL, m_cropR;
    QPoint m_spotCentre;
    int m_spotRadius = 0;
    SkinToneResult m_tone;
    bool m_toneDone = false;
    double m_toneShift = 0.0;
    // The skin-tone step as it was before the last correction (for AbandonAnalysis).
    struct ToneState {
        QImage cropL, cropR;
        QPoint spotCentre;
        int spotRadius = 0;
        SkinToneResult tone;
        bool toneDone = false;
        double toneShift = 0.0;
    };
    std::optional<ToneState> m_beforeTone;
    std::unique_ptr<TAnalysisRun> m_run;
    bool m_analysed = false;
    double m_markerSideMm = scalecard::MarkerSideMm;
    bool m_scaleFromCard = false;
    struct FoundCard {
        qint64 pictureKey = 0;
        double sideMm = 0.0;
        ScaleCardFind find;
    };
    mutable std::array<FoundCard, 2> m_cards;
    std::array<QPolygonF, 2> m_cardAreas; // the cards in the crops, for the detection to leave out
};

} // namespace varnel
