#pragma once
// The whole analysis of two analysis pictures, without any window.
//
// Input: the two corrected crops of the skin-tone step (baseline and follow-up, the same size,
// 24 bits per pixel) and their scale in pixels per mm. Run() then does, in this order:
//  1. registration: both pictures shading-corrected (ShadingCorrection.h with radius
//     trunc(20 * ppmm) div 2) and smoothed by an 11 x 11 Gaussian, then the displacement field
//     between the smoothed pictures (which are released once the field is complete);
//  2. detection in the baseline ("NIL"), then in the follow-up ("NIR"), on the pictures as they
//     came (not the shading-corrected ones);
//  3. matching: every accepted follow-up mole gets Translation = -(displacement at its truncated
//     centre) / ppmm in mm; TNMLocal pairs within 5 mm; unpaired moles then need detection odds
//     of at least 2.0 to stay; markers of deselected moles go; for every unpaired follow-up mole
//     the baseline is searched where the field says its partner should be; last, an unpaired
//     follow-up and an unpaired baseline mole that are each other's only candidate where the
//     neighbouring pairs put them become one mole that changed (GrowthPairing.h);
//  4. assessment: change scores, states, slider range and rows (NaevusPair.h, given
//     SkinToneShift); the run's conspicuity limit becomes 0.0 and the states follow it.
// The step bar shows 20 and 40 after the shading correction of each picture, 50 after the
// smoothing, moves on to 60 with the matching of the field's cells, 70 and 80 after loading each
// picture, moves on to 90 with the candidates of both detections, which run at the same time,
// and shows 90 and 100 once each detection is finished; the detail bar shows the shading
// correction, the matching of the field's cells and the candidates of both detections together.
// The field is searched coarse to fine unless FieldSearch says otherwise (TSearchMode,
// registration/Displacement.h). Moles are numbered from 0 in every run, the baseline's first:
// the same numbers whichever detection finishes first. Everything in TAnalysisSinks is optional;
// a headless run passes none. The run draws on no results canvas: the results page puts the
// markers of the finished run on its canvases (TNaevusImage::AttachCanvas).
//
// Cancelling: Cancel() may be called at any time from the thread that runs Run (a button
// pressed while the run lets the application process its events) or from any other thread.
// The run looks at the flag between the stages, between the two pictures of the shading
// correction, before every cell of the displacement field and before every candidate of both
// detections; workers that are busy finish their cell or candidate and take no further one.
// A cancelled Run returns TRunOutcome::Cancelled and leaves nothing half-made: no field, no
// smoothed pictures, no images, no moles, no rows (BitmapL and BitmapR, the input, stay). A run
// cancelled before it starts does not start.
#include "analysis/NaevusImage.h"
#include "analysis/NaevusPair.h"
#include "registration/Displacement.h"

#include <QImage>
#include <QPolygonF>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>

class TNaevusCanvas;
class TQImageControl;
class TQProgressBar;

// The stages of a run, in their order, as the progress window names them.
enum class TAnalysisStage { Lighting, Displacement, Moles, Pairing, Scoring };

enum class TRunOutcome { Finished, Cancelled };

struct TAnalysisSinks {
    // Told on the calling thread whenever a stage begins.
    std::function<void(TAnalysisStage)> StageBegins;
    TQProgressBar* StepBar = nullptr;
    TQProgressBar* DetailBar = nullptr;
    // Left and right preview of the progress window.
    TQImageControl* PreviewNI = nullptr;
    TQImageControl* PreviewNaevus = nullptr;
};

// Wall-clock milliseconds of the stages of the last Run.
struct TAnalysisTimings {
    double RegistrationMs = 0;  // shading correction, smoothing and the displacement field
    double ShadingMs = 0;       // of which the shading correction of both pictures
    double FieldMs = 0;         // ... and the displacement field
    double DetectionMs = 0;     // loading and detecting both pictures
    double MatchingMs = 0;      // pairing, thresholds and the partner search
    double AssessmentMs = 0;
    double TotalMs = 0;
};

// The areas of both pictures that hold no skin (TAnalysisRun::ExcludedAreas) as one mask of
// `size` for TDisplacement::NoSkin: each polygon of at least 3 points filled, its outline
// included, 255 inside and 0 elsewhere. Empty when no area has 3 points or the size is empty.
cv::Mat NoSkinMask(const std::array<QPolygonF, 2>& areas, cv::Size size);

// A progress bar that moves a second bar along: position min .. max of the first shows as
// from .. to on the second.
class TStepFollower : public TQProgressBar {
public:
    TStepFollower(TQProgressBar* detail, TQProgressBar* step, int from, int to)
        : fDetail(detail), fStep(step), fFrom(from), fTo(to)
    {
    }
    void SetRange(int min, int max) override;
    void SetPosition(int position) override;

private:
    TQProgressBar* fDetail;
    TQProgressBar* fStep;
    int fFrom, fTo;
    int fMin = 0, fMax = 0;
};

class TAnalysisRun {
public:
    static constexpr double MatchRadiusMm = 5.0;
    static constexpr double UnpairedAcceptance = 2.0;

    TAnalysisRun(const QImage& baseline, const QImage& followup, double pixelsPerMM);
    ~TAnalysisRun();
    TAnalysisRun(const TAnalysisRun&) = delete;
    TAnalysisRun& operator=(const TAnalysisRun&) = delete;

    // The whole run; may be called again, which starts from new images and moles. A cancelled
    // run stays cancelled: every later Run returns Cancelled at once.
    TRunOutcome Run(const TAnalysisSinks& sinks = {});
    // Asks the run to stop as soon as it can (see above). Safe from any thread.
    void Cancel() { CancelFlag.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return CancelFlag.load(std::memory_order_relaxed); }
    // The faults the field and the detections reported during the last Run, in the order they
    // happened (translated, shown by nobody here). The run goes on after them, so its moles,
    // pairs and flags are there either way; the program shows the texts, the replay fails with
    // them.
    varnel::CoreResult Result;

    void PrepareRegistration();
    void DetectBoth();
    void MatchNaevi();
    void Assess();

    // The conspicuity limit of this run's flags (0.0 after Run); the states follow on the next
    // UpdateStates.
    void SetConspicuityLimit(double limit);
    double ConspicuityLimit() const;

    // Unbinds the progress window's previews from both images (the window goes after the run).
    void ReleasePreviews();

    QImage BitmapL, BitmapR;
    double PixelsPerMM = 550.0;
    // Areas of the baseline and the follow-up picture that hold no skin (the scale card): a
    // mole of either picture whose centre or rim lies in either area is dropped (the pictures
    // are registered, so what one card hides cannot be compared), and a cell of the displacement
    // field that holds part of either area is absent from the field (TDisplacement::NoSkin).
    std::array<QPolygonF, 2> ExcludedAreas;
    // Grey levels the skin-tone step added to every baseline pixel and took from every follow-up
    // pixel ((dR + dG + dB) / 3, summed over every correction of these crops); the change scores
    // compare contrasts at the skins' levels as photographed (NaevusPair.h). 0: none.
    double SkinToneShift = 0.0;
    cv::Mat SmoothL, SmoothR;
    std::unique_ptr<TDisplacement> Displacement;
    std::unique_ptr<TNaevusImage> ImageL, ImageR;
    TAssessment Assessment;
    TAnalysisTimings Timings;
    // How the field's cells are searched.
    TSearchMode FieldSearch = TSearchMode::CoarseToFine;
    // Workers of the field and of the detections; 0: one per processor.
    int ThreadCount = 0;
    TNaevusNumbering Numbering;

private:
    std::unique_ptr<TStepFollower> FieldProgress;
    std::atomic<bool> CancelFlag{false};
    void SetStep(int position);
    void Begin(TAnalysisStage stage);
    // Drops everything a cancelled run made; returns Cancelled.
    TRunOutcome DropPartial();
    TAnalysisSinks Sinks;
};
