#include "analysis/AnalysisRun.h"

#include "analysis/GrowthPairing.h"
#include "analysis/ShadingCorrection.h"
#include "registration/Displacement.h"
#include "analysis/NaevMatch.h"
#include "registration/VisionBridge.h"

#include "QLib/QJobPool.h"
#include "QLib/QStatus.h"

#include <QElapsedTimer>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The library's progress index of the shading correction's median filter.
constexpr int ShadingProgressIndex = 0;
constexpr std::uint32_t MarkerBlue = 0xFF0000;

// Ends a detection of a cancelled run (caught by TNaevusImage::DetectNaevi).
struct TRunCancelledError {};

double Elapsed(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The field's displacement at a mole's truncated centre.
TDisplacementVector DisplacementAt(TDisplacement& field, const TNaevus& n)
{
    return field.GetDisplacement(static_cast<int>(std::trunc(n.CMInPixel->x)),
                                 static_cast<int>(std::trunc(n.CMInPixel->y)));
}

} // namespace

cv::Mat NoSkinMask(const std::array<QPolygonF, 2>& areas, cv::Size size)
{
    cv::Mat mask;
    for (const QPolygonF& area : areas) {
        if (area.size() < 3 || size.empty())
            continue;
        if (mask.empty())
            mask = cv::Mat::zeros(size, CV_8UC1);
        std::vector<cv::Point> points;
        for (const QPointF& p : area)
            points.emplace_back(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255));
        cv::polylines(mask, std::vector<std::vector<cv::Point>>{points}, true, cv::Scalar(255));
    }
    return mask;
}

void TStepFollower::SetRange(int min, int max)
{
    fMin = min;
    fMax = max;
    if (fDetail)
        fDetail->SetRange(min, max);
}

void TStepFollower::SetPosition(int position)
{
    if (fDetail)
        fDetail->SetPosition(position);
    if (fStep && fMax > fMin)
        fStep->SetPosition(fFrom + (fTo - fFrom) * (std::clamp(position, fMin, fMax) - fMin) / (fMax - fMin));
}

TAnalysisRun::TAnalysisRun(const QImage& baseline, const QImage& followup, double pixelsPerMM)
    : BitmapL(baseline.convertToFormat(QImage::Format_RGB888)),
      BitmapR(followup.convertToFormat(QImage::Format_RGB888)),
      PixelsPerMM(pixelsPerMM)
{
}

TAnalysisRun::~TAnalysisRun()
{
    // Rows first (they point into the moles), then the moles, then the field.
    Assessment.Pairs.clear();
    ImageL.reset();
    ImageR.reset();
}

void TAnalysisRun::SetStep(int position)
{
    if (Sinks.StepBar)
        Sinks.StepBar->SetPosition(position);
}

void TAnalysisRun::Begin(TAnalysisStage stage)
{
    if (Sinks.StageBegins)
        Sinks.StageBegins(stage);
}

TRunOutcome TAnalysisRun::DropPartial()
{
    // Rows first (they point into the moles), then the moles, then the field; a cancelled run
    // reports no faults.
    Result = {};
    Assessment = {};
    ImageL.reset();
    ImageR.reset();
    Numbering = {};
    Displacement.reset();
    FieldProgress.reset();
    SmoothL.release();
    SmoothR.release();
    return TRunOutcome::Cancelled;
}

TRunOutcome TAnalysisRun::Run(const TAnalysisSinks& sinks)
{
    Sinks = sinks;
    if (Cancelled())
        return DropPartial();
    Timings = {};
    Result = {};
    QElapsedTimer total, stage;
    total.start();
    if (Sinks.StepBar) {
        Sinks.StepBar->SetRange(0, 100);
        Sinks.StepBar->SetPosition(0);
    }
    if (Sinks.DetailBar)
        Sinks.DetailBar->SetPosition(0);

    stage.start();
    PrepareRegistration();
    Timings.RegistrationMs = Elapsed(stage);
    if (Cancelled())
        return DropPartial();
    stage.restart();
    DetectBoth();
    Timings.DetectionMs = Elapsed(stage);
    if (Cancelled())
        return DropPartial();
    stage.restart();
    Begin(TAnalysisStage::Pairing);
    if (Cancelled())
        return DropPartial();
    MatchNaevi();
    // Positions the field had to interpolate while the moles were matched.
    Result.Take(Displacement->Outcome);
    Displacement->Outcome = {};
    Timings.MatchingMs = Elapsed(stage);
    if (Cancelled())
        return DropPartial();
    stage.restart();
    Begin(TAnalysisStage::Scoring);
    if (Cancelled())
        return DropPartial();
    Assess();
    SetConspicuityLimit(0.0);
    UpdateStates(*ImageL, *ImageR, false);
    Timings.AssessmentMs = Elapsed(stage);
    Timings.TotalMs = Elapsed(total);
    return TRunOutcome::Finished;
}

void TAnalysisRun::SetConspicuityLimit(double limit)
{
    for (TNaevusImage* image : {ImageL.get(), ImageR.get()})
        if (image)
            image->ConspicuityLimit = limit;
}

double TAnalysisRun::ConspicuityLimit() const
{
    return ImageR ? ImageR->ConspicuityLimit : 0.0;
}

void TAnalysisRun::PrepareRegistration()
{
    QElapsedTimer clock;
    clock.start();
    Begin(TAnalysisStage::Lighting);
    const int radius = ShadingMedianRadius(PixelsPerMM);
    const QImage* bitmaps[2] = {&BitmapL, &BitmapR};
    cv::Mat* smooth[2] = {&SmoothL, &SmoothR};
    for (int side = 0; side < 2; ++side) {
        if (Cancelled())
            return;
        // The step bar follows the median filter from 0 to 20 (baseline) or 20 to 40 (follow-up).
        TStepFollower follower(Sinks.DetailBar, Sinks.StepBar, 20 * side, 20 * side + 20);
        QStatus.SetProgressBar(ShadingProgressIndex, Sinks.DetailBar || Sinks.StepBar ? &follower : nullptr);
        cv::Mat corrected = CorrectShading(*bitmaps[side], radius);
        QStatus.SetProgressBar(ShadingProgressIndex, nullptr);
        if (Sinks.DetailBar)
            Sinks.DetailBar->SetPosition(INT_MAX);
        SetStep(side == 0 ? 20 : 40);
        // Smoothed at once, so only one corrected picture is held at a time.
        *smooth[side] = GaussianSmooth11(corrected);
    }
    Timings.ShadingMs = Elapsed(clock);
    if (Cancelled())
        return;
    SetStep(50);
    Begin(TAnalysisStage::Displacement);

    Displacement.reset();
    // The step bar follows the matching of the cells from 50 to 60 as the detail bar does.
    FieldProgress = std::make_unique<TStepFollower>(Sinks.DetailBar, Sinks.StepBar, 50, 60);
    Displacement = std::make_unique<TDisplacement>(SmoothL, SmoothR, PixelsPerMM,
                                                   Sinks.DetailBar || Sinks.StepBar ? FieldProgress.get() : nullptr);
    Displacement->PreviewSearch = Sinks.PreviewNI;
    Displacement->PreviewTemplate = Sinks.PreviewNaevus;
    Displacement->Search = FieldSearch;
    Displacement->ThreadCount = ThreadCount;
    Displacement->Cancel = &CancelFlag;
    Displacement->NoSkin = NoSkinMask(ExcludedAreas, SmoothL.size());
    clock.restart();
    Result.Take(Displacement->Compute());
    Displacement->Outcome = {};
    Timings.FieldMs = Elapsed(clock);
    // The field holds all it needs; the smoothed pictures are not looked at again, and of the
    // field only its rounded displacements are read from now on (while both detections hold
    // their pictures).
    Displacement->KeepRoundedOnly();
    Displacement->Baseline.release();
    Displacement->FollowUp.release();
    SmoothL.release();
    SmoothR.release();
}

void TAnalysisRun::DetectBoth()
{
    Begin(TAnalysisStage::Moles);
    SetStep(60);
    // The previous run's rows point into its moles.
    Assessment = {};
    ImageL.reset();
    ImageR.reset();
    Numbering = {};
    ImageL = std::make_unique<TNaevusImage>(QStringLiteral("NIL"));
    ImageR = std::make_unique<TNaevusImage>(QStringLiteral("NIR"));
    ImageL->LoadImage(&BitmapL, nullptr, Sinks.PreviewNI, Sinks.PreviewNaevus, Sinks.DetailBar);
    SetStep(70);
    QStatus.ProcessPendingEvents();
    ImageR->LoadImage(&BitmapR, nullptr, Sinks.PreviewNaevus, Sinks.PreviewNaevus, Sinks.DetailBar);
    SetStep(80);
    QStatus.ProcessPendingEvents();
    if (Sinks.PreviewNI)
        ImageR->Preview->SetControl(Sinks.PreviewNI);

    ImageL->Reset();
    ImageR->Reset();
    ImageL->Partner = ImageR.get();
    ImageR->Partner = ImageL.get();
    ImageL->SetPixelsPerMM(PixelsPerMM);
    ImageR->SetPixelsPerMM(PixelsPerMM);

    // Both pictures at once, one worker each. Each numbers its moles from 0 on its own counter;
    // afterwards the follow-up's numbers are moved behind the baseline's, so every mole gets the
    // number it would get with the baseline detected first. Progress and previews are handed to
    // this thread, which owns the bars and the pictures.
    TNaevusImage* images[2] = {ImageL.get(), ImageR.get()};
    TQJobPool pool(ThreadCount);
    int done[2] = {0, 0}, count[2] = {0, 0}, shown = 80;  // this thread only
    for (int side = 0; side < 2; ++side) {
        TNaevusImage& image = *images[side];
        image.Numbering = nullptr;
        image.OwnNumbering = {};
        image.OnProgress = [this, &pool, &done, &count, &shown, side](int d, int c) {
            // A cancelled run stops the detection at its next candidate: the exception ends
            // Detect on this worker, and the run drops the half-made image afterwards.
            if (Cancelled())
                throw TRunCancelledError();
            pool.Post([this, &done, &count, &shown, side, d, c] {
                done[side] = d;
                count[side] = c;
                const int all = count[0] + count[1];
                if (Sinks.DetailBar) {
                    Sinks.DetailBar->SetRange(0, std::max(1, all));
                    Sinks.DetailBar->SetPosition(done[0] + done[1]);
                }
                // Until both detections know their candidates the share can fall back: the bar
                // only moves forward.
                const int step = all > 0 ? 80 + 10 * (done[0] + done[1]) / all : 80;
                if (step > shown) {
                    shown = step;
                    SetStep(step);
                }
            });
        };
        image.Post = [&pool](std::function<void()> f) { pool.Post(std::move(f)); };
    }
    varnel::CoreResult detected[2];
    try {
        pool.Run(2, [&](int k, int) { detected[k] = images[k]->DetectNaevi(); });
    } catch (...) {
        for (TNaevusImage* image : images)
            image->OnProgress = nullptr, image->Post = nullptr;
        throw;
    }
    for (TNaevusImage* image : images) {
        image->OnProgress = nullptr;
        image->Post = nullptr;
        image->ShiftIDs(Numbering.Next);
        Numbering.Next += image->OwnNumbering.Next;
        image->Numbering = &Numbering;
    }
    // A cancelled detection ends as a failed one; its text is not a fault to show.
    if (Cancelled())
        return;
    for (const varnel::CoreResult& d : detected)
        Result.Take(d);
    // The two pictures are registered, so a card in either one hides that skin from the
    // comparison: a mole it covers in one photograph would read as new, vanished or changed.
    // A mole goes when its centre or its rim (the circle of its area) lies under either card.
    const auto underACard = [this](const TNaevus& n) {
        const double r = n.AreaInPixel > 0 ? std::sqrt(n.AreaInPixel / M_PI) : 0.0;
        for (const QPolygonF& area : ExcludedAreas) {
            if (area.isEmpty())
                continue;
            for (int k = 0; k <= 8; ++k) {
                const double a = k * M_PI / 4;
                const QPointF p = k == 8 ? QPointF(n.CMInPixel->x, n.CMInPixel->y)
                                         : QPointF(n.CMInPixel->x + r * std::cos(a), n.CMInPixel->y + r * std::sin(a));
                if (area.containsPoint(p, Qt::OddEvenFill))
                    return true;
            }
        }
        return false;
    };
    for (TNaevusImage* image : images)
        for (TNaevi* list : {image->Naevi.get(), image->NaeviDeselected.get()})
            for (int i = list ? list->Count() - 1 : -1; i >= 0; --i)
                if (underACard(*list->Get(i)))
                    list->Delete(i);

    int step = 90;
    for (TNaevusImage* image : images) {
        if (image->HasPreview()) {
            // The detection circles go; the markers of what was accepted are drawn instead.
            image->Preview->Clear();
            image->ImageAsLoaded->DrawToBitmap(image->Preview->Bitmap(), 1.0, 1.0);
        }
        image->DrawMarkers(MarkerBlue, 0);
        if (Sinks.DetailBar)
            Sinks.DetailBar->SetPosition(0);
        SetStep(step);
        step += 10;
    }
}

void TAnalysisRun::MatchNaevi()
{
    for (int i = 0; i < ImageR->Count(); ++i) {
        TNaevus* n = ImageR->Get(i);
        const auto [dx, dy] = DisplacementAt(*Displacement, *n);
        n->Translation->x = -dx / PixelsPerMM;
        n->Translation->y = -dy / PixelsPerMM;
    }
    {
        TNMLocal matcher(ImageR.get());
        Result.Take(matcher.Outcome);
        matcher.PairNaevi(MatchRadiusMm);
    }
    ImageR->ApplyFindThreshold(UnpairedAcceptance, true);
    ImageL->ApplyFindThreshold(UnpairedAcceptance, true);
    ImageR->DeleteDeselectedMarkers();
    ImageL->DeleteDeselectedMarkers();
    // SearchPartner may add to the baseline only; the follow-up list stays as it is.
    for (int i = 0; i < ImageR->Count(); ++i) {
        TNaevus* n = ImageR->Get(i);
        if (n->Partner)
            continue;
        const auto [dx, dy] = DisplacementAt(*Displacement, *n);
        ImageL->SearchPartner(-dx, -dy, n);
    }
    PairAfterGrowth(*ImageL, *ImageR, MatchRadiusMm);
}

void TAnalysisRun::Assess()
{
    Assessment = AssessAll(*ImageL, *ImageR, SkinToneShift);
    Result.Take(Assessment.Outcome);
}

void TAnalysisRun::ReleasePreviews()
{
    for (TNaevusImage* image : {ImageL.get(), ImageR.get()})
        if (image)
            image->ReleasePreviews();
}
