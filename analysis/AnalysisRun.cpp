#include "analysis/AnalysisRun.h"

#include "analysis/ShadingCorrection.h"
#include "registration/Displacement.h"
#include "analysis/NaevMatch.h"
#include "registration/VisionBridge.h"

#include "QLib/QStatus.h"

#include <QElapsedTimer>
#include <climits>
#include <cmath>

namespace {

// The library's progress index of the shading correction's median filter.
constexpr int ShadingProgressIndex = 0;
constexpr std::uint32_t MarkerBlue = 0xFF0000;

double Elapsed(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The field's displacement at a mole's truncated centre.
TDisplacementVector DisplacementAt(TDisplacement& field, const TNaevus& n)
{
    return field.GetDisplacement(static_cast<int>(std::trunc(n.CMInPixel->x)),
                                 static_cast<int>(std::trunc(n.CMInPixel->y)));
}

} // namespace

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

void TAnalysisRun::Run(const TAnalysisSinks& sinks)
{
    Sinks = sinks;
    Timings = {};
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
    stage.restart();
    DetectBoth();
    Timings.DetectionMs = Elapsed(stage);
    stage.restart();
    MatchNaevi();
    Timings.MatchingMs = Elapsed(stage);
    stage.restart();
    Assess();
    SetConspicuityLimit(0.0);
    UpdateStates(*ImageL, *ImageR, false);
    Timings.AssessmentMs = Elapsed(stage);
    Timings.TotalMs = Elapsed(total);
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
    const int radius = ShadingMedianRadius(PixelsPerMM);
    cv::Mat corrected[2];
    const QImage* bitmaps[2] = {&BitmapL, &BitmapR};
    QStatus.SetProgressBar(ShadingProgressIndex, Sinks.DetailBar);
    for (int side = 0; side < 2; ++side) {
        std::unique_ptr<TQROIRGB> roi = IplToQLib(BitmapToIpl(*bitmaps[side]), 0);
        CorrectShading(*roi, radius);
        if (Sinks.DetailBar)
            Sinks.DetailBar->SetPosition(INT_MAX);
        SetStep(side == 0 ? 20 : 40);
        corrected[side] = QLibToIpl(*roi);
    }
    QStatus.SetProgressBar(ShadingProgressIndex, nullptr);
    SetStep(50);
    SmoothL = GaussianSmooth11(corrected[0]);
    SmoothR = GaussianSmooth11(corrected[1]);

    Displacement.reset();
    Displacement = std::make_unique<TDisplacement>(SmoothL, SmoothR, PixelsPerMM, Sinks.DetailBar);
    Displacement->PreviewSearch = Sinks.PreviewNI;
    Displacement->PreviewTemplate = Sinks.PreviewNaevus;
    Displacement->Compute();
}

void TAnalysisRun::DetectBoth()
{
    SetStep(60);
    // The previous run's rows point into its moles.
    Assessment = {};
    ImageL.reset();
    ImageR.reset();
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

    int step = 90;
    for (TNaevusImage* image : {ImageL.get(), ImageR.get()}) {
        image->DetectNaevi();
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
}

void TAnalysisRun::Assess()
{
    Assessment = AssessAll(*ImageL, *ImageR);
}

void TAnalysisRun::ReleasePreviews()
{
    for (TNaevusImage* image : {ImageL.get(), ImageR.get()})
        if (image)
            image->ReleasePreviews();
}
