#pragma once
// One analysed photograph ("NIL" the baseline, "NIR" the follow-up) with the moles found in it.
//
// TNaevusImage holds the colour raster of the analysis region, its pixel scale, the accepted
// moles (Naevi: shown, paired, scored, counted) and the deselected ones (NaeviDeselected:
// measured but below the acceptance threshold, ready to come back), the mask of pixels still
// free for the search, its partner image, and what it draws into while detection runs.
//
// Detection (FindCandidates, DetectNaevi, SearchPartner) works in three stages:
//  1. candidates: dark blobs on a grey copy reduced to at most 4 pixels per mm, found at six
//     scales c = 2 .. 64 as "ring mean minus centre mean > 6" with box sums on an integral
//     image, first on a grid of step c/2 and then refined around hits; blobs touching the
//     image frame are dropped;
//  2. for every candidate, a window three times its size at full resolution is segmented
//     (TNaeviROI::Segment) into moles, each measured, and sorted by its detection odds into
//     the accepted (> 1.5) or deselected list; its pixels leave the free mask;
//  3. duplicates from different candidates are removed (lowest Score wins), the list is sorted
//     by odds and the threshold 1.5 is applied again.
//
// Ownership: the image owns both lists, which own their moles; moving a mole between the lists
// moves its ownership. Headless callers pass no canvas, no preview controls and no progress
// bar; nothing is drawn then.
#include "analysis/Naevus.h"
#include "platform/core/CoreResult.h"

#include "QLib/QLibImage.h"
#include "QLib/QStatus.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TNaevusImage;

// Owning ordered list of moles.
class TNaevi {
public:
    explicit TNaevi(TNaevusImage* owner) : Owner(owner) {}
    TNaevi(const TNaevi&) = delete;
    TNaevi& operator=(const TNaevi&) = delete;

    int Count() const { return static_cast<int>(Items.size()); }
    TNaevus* Get(int i) const { return Items[static_cast<std::size_t>(i)].get(); }
    void Add(std::unique_ptr<TNaevus> naevus) { Items.push_back(std::move(naevus)); }
    // Removes item i of src without destroying it and appends it here.
    void MoveFrom(TNaevi& src, int i);
    // Removes item i and hands it over.
    std::unique_ptr<TNaevus> Take(int i);
    // Destroys item i.
    void Delete(int i);
    // Writes value into mask.l under every mole pixel of the items from index `from` on
    // (positions outside the mask are skipped).
    void MarkTaken(TQROIL& mask, unsigned char value, int from) const;
    // By ScoreNaevusFind descending / by Score ascending; both through the shared quicksort
    // (ascending), then reversed, so neither is stable.
    void SortByFindScore();
    void SortByScore();
    // Sorts by Score and deletes every mole that overlaps one before it: of overlapping moles
    // the one with the lowest Score stays.
    void RemoveOverlapping();
    // Clears what the matching left: tempint, Partner, the matching point, Translation.
    void ResetMatchData();

    TNaevusImage* Owner = nullptr;
    std::vector<std::unique_ptr<TNaevus>> Items;

private:
    // Reorders by `key` ascending with the shared quicksort, then reverses the list.
    void SortReversed(std::vector<double> key);
};

// A search window of the detection.
class TNaeviROI : public TNaevusAnalyseBase {
public:
    using TNaevusAnalyseBase::TNaevusAnalyseBase;

    // Segments with the grey level below which about `area` of the window's pixels lie
    // (counting every pixel of the window, free or not).
    std::unique_ptr<TNaevi> SegmentForArea(double ppmm, int area);
    // Splits the window into skin and dark regions at the midpoint between the skin median and
    // the median of the largest dark region below `threshold`, and returns every region that
    // is large enough, lies inside the window with a margin of 2 pixels and passes the mole
    // measurement. Changes the window's Grey and SkinGrey masks.
    std::unique_ptr<TNaevi> Segment(double ppmm, int threshold);

    // Regions that reach the window's edge where it is the picture's edge are kept, marked as
    // cut by the edge (the search for moles at the picture's edge), instead of dropped.
    bool KeepAtImageBorder = false;
};

// A dark blob of the candidate search, in working-resolution pixels: origin, size and number of
// pixels.
class TNaeviCandidate : public TQROID {
public:
    using TQROID::TQROID;
    int Area = 0;
};
using TNaeviCandidates = TQListTemplate<TQROID>;

// The full-resolution search window of a candidate (left, top, width, height).
struct TNaeviWindow {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TNaeviWindow&) const = default;
};

// Times of the last DetectNaevi, in milliseconds.
struct TDetectionTimings {
    double CandidatesMs = 0.0;   // FindCandidates
    double SegmentationMs = 0.0; // windows and segmentation, without the measurements
    double MeasurementMs = 0.0;  // TNaevus::Measure
    double TotalMs = 0.0;
    double CpuMs = 0.0;          // processor time of the whole detection (the machine may be shared)
    int Candidates = 0;
};

// The serial numbers of moles, counted per analysis run.
struct TNaevusNumbering {
    int Next = 0;
};

class TNaevusImage {
public:
    static constexpr double AcceptanceThreshold = 1.5;

    explicit TNaevusImage(const QString& name);
    // Clears the partner's back link, then destroys the moles and everything else.
    ~TNaevusImage();
    TNaevusImage(const TNaevusImage&) = delete;
    TNaevusImage& operator=(const TNaevusImage&) = delete;

    // Accepted moles (0 before the first detection).
    int Count() const { return Naevi ? Naevi->Count() : 0; }
    TNaevus* Get(int i) const { return Naevi->Get(i); }

    // Takes the analysis bitmap (every pixel is searched, origin 0, 0), remembers the canvas
    // and the detail bar, and binds the two previews (null: none). False, and the previous
    // raster kept, when bitmap is null.
    bool LoadImage(const QImage* bitmap, TNaevusCanvas* graph, TQImageControl* previewPicture,
                   TQImageControl* naevusPreviewPicture, TQProgressBar* progressBar);
    // Forgets the partner and every mole, frees the search mask and restores the previews.
    void Reset();
    // Returns ppmm > 0.
    bool SetPixelsPerMM(double ppmm);
    double PixelsPerMM() const { return FPpMM; }

    // The blobs of the candidate search (owned by the caller); scaleBack receives the factor
    // from working to full resolution.
    std::unique_ptr<TNaeviCandidates> FindCandidates(double& scaleBack);
    // Fills both lists. After a failure the result carries DetectionFailedMessage() (what was
    // found stays); nothing is shown, so it may run on a worker thread.
    varnel::CoreResult DetectNaevi();
    // "Fatal error #1680: Please close program and try again.", translated.
    static QString DetectionFailedMessage();

    // Serial number for a new mole of this image: from Numbering when set (shared by the images
    // of one analysis run), else from the image's own counter. Numbers start at 0.
    int TakeID() { return Numbering ? Numbering->Next++ : OwnNumbering.Next++; }
    // Adds `by` to the serial number of every mole in both lists.
    void ShiftIDs(int by);
    // Looks for the partner of `naevus` (a mole of the other image) in this image: its window,
    // moved by (dx, dy) pixels, is segmented at its grey threshold; of the moles found there
    // that overlap no mole of this image, the one nearest to its centre moved by (dx, dy) is
    // paired with it (both links) and accepted. The free mask is not changed.
    void SearchPartner(int dx, int dy, TNaevus* naevus);

    // For each accepted mole DrawMarker(colour, radius), then repaints the preview.
    void DrawMarkers(std::uint32_t colour, int radius);

    // Moves moles between the lists by ScoreNaevusFind against `limit`; with keepPaired a mole
    // with a partner stays accepted (or comes back).
    void ApplyFindThreshold(double limit, bool keepPaired);
    // Moves every mole into the list its Accepted flag says.
    void SyncListsWithFlags();
    // Accepts every deselected mole.
    void AcceptAll();
    void DeleteDeselectedMarkers();
    // Takes every mole's marker off the canvas and forgets the canvas (the results page goes
    // while the moles stay).
    void DetachCanvas();
    // The results canvas the markers go on from now on (drawn after the run, not by detection).
    void AttachCanvas(TNaevusCanvas* canvas) { Graph = canvas; }
    // ResetMatchData on both lists.
    void ResetMatches();

    // The window of a candidate at working-resolution (x, y) of size w x h, scale factor k,
    // in an image of maxX x maxY; and the central two thirds tried when it yields nothing.
    static TNaeviWindow CandidateWindow(int x, int y, int w, int h, double k, int maxX, int maxY);
    static TNaeviWindow CentralWindow(const TNaeviWindow& window);

    // Unbinds and destroys both previews (the progress window that showed them is gone); later
    // markers are drawn on the canvas only.
    void ReleasePreviews();

    // Whether the previews are bound to controls (a headless run has none).
    bool HasPreview() const { return Preview && Preview->FImage != nullptr; }
    bool HasNaevusPreview() const { return NaevusPreview && NaevusPreview->FImage != nullptr; }

    std::unique_ptr<TNaevi> Naevi;
    std::unique_ptr<TNaevi> NaeviDeselected;
    std::unique_ptr<TQROIU> FreeMask;
    QString Name;
    QImage PictureBackup1;
    QImage PictureBackup2;
    double FPpMM = -1.0;
    TNaevusCanvas* Graph = nullptr;
    // The conspicuity limit of the run the moles belong to: a score that reaches it is
    // conspicuous. The run keeps both images' limits equal (TAnalysisRun::SetConspicuityLimit).
    double ConspicuityLimit = 0.0;
    std::unique_ptr<TQROIRGB> Image;
    std::unique_ptr<TQROIRGB> ImageAsLoaded;
    TNaevusImage* Partner = nullptr;
    TQProgressBar* ProgressBar = nullptr;
    // Where the detection's progress goes (candidates done, candidates in all) instead of
    // ProgressBar: a detection on a worker thread hands it to its waiting thread.
    std::function<void(int done, int count)> OnProgress;
    // Set while the detection runs on a worker thread: what it would draw into the previews is
    // handed on (to the thread that owns them) instead of drawn.
    std::function<void(std::function<void()>)> Post;
    TNaevusNumbering* Numbering = nullptr;
    TNaevusNumbering OwnNumbering;
    std::unique_ptr<TQImage> Preview;
    std::unique_ptr<TQImage> NaevusPreview;

    // The end of a detection: every mole accepted, duplicates removed (lowest Score stays),
    // sorted by odds, and the threshold 1.5 applied (paired moles stay).
    void FinishDetection();

    // How long the last detection took, by stage (Measure adds its time here).
    TDetectionTimings LastTimings;

private:
    void Detect();
    // The search for moles near the picture's edge that the blob search's frame leaves out
    // (k: working to full resolution).
    void DetectAtEdge(double k);
    void ReportProgress(int done, int count);
    // The previews of an accepted mole (its colours and contour, a circle in the picture).
    void ShowAccepted(TNaevus& naevus);
};
