#pragma once
// TDisplacement: how far the skin moved between the two analysis images once the affine
// registration has done its part: a dense displacement field over the follow-up image.
//
// Use (headless; progress bar and preview controls are optional and never touched by a worker):
//
//   TDisplacement field(baseline, followUp, pixelsPerMM, progressBar);  // progressBar may be null
//   field.PreviewSearch = searchControl;      // optional: every s-th cell's baseline search window
//   field.PreviewTemplate = templateControl;  // optional: ... and its follow-up template
//   field.Compute();                          // blocks until the field is complete
//   const auto [dx, dy] = field.GetDisplacement(x, y);
//
//  - baseline, followUp: cv::Mat, 8 bits, 3 channels (B, G, R), of equal size W x H; the
//    analysis passes its two smoothed images (GaussianSmooth11, VisionBridge.h). The pixels are
//    shared, not copied; the caller must not change them during Compute.
//  - pixelsPerMM: the analysis scale; it sets the cell size (about 2 cm of skin).
//  - The displacement at follow-up pixel c is d(c) = c - b, b being where the skin seen at c lies
//    in the baseline; so the baseline pixel showing the skin of follow-up pixel c is c - d(c).
//  - GetDisplacement(x, y) returns d rounded to whole pixels (halves to even), (0, 0) outside
//    0 <= x < W, 0 <= y < H and before Compute.
//  - Compute waits on the calling thread in 50 ms slices; between slices it stores the cells the
//    workers finished, shows the preview pictures of every s-th cell (s = cells div 50 + 1),
//    moves the progress bar (range 0 .. number of cells, position = cells stored) and lets the
//    application process pending events (QStatus.ProcessPendingEvents, nothing headless).
//  - Faults are kept in Outcome (platform/core/CoreResult.h), translated, and Compute returns
//    it; nothing is shown. "Internal error #35: ..." when the two
//    images differ in size (the field then stays 0 everywhere and nothing is read; images of
//    different types, or of a depth other than 8 bits or float, are treated alike without a
//    message), "Internal
//    error #39: ..." when a side is below 50 pixels (the computation goes on), "Internal error
//    #172: ..." when a position lies beside no cell on an axis (the grid is empty).
//  - An exception of a worker (OpenCV out of memory, say) ends every worker and is rethrown by
//    Compute on the calling thread.
//
// How the field is computed (Compute):
//  1. Fields DX, DY, Quality of W x H, values 0, masks clear (mask set = value present).
//  2. Grid: nx = clamp(trunc(W / (20 * pixelsPerMM)), 5, 50), ny likewise with H; cell size
//     T = min(W div nx, H div ny) made odd upwards (2 * (T div 2) + 1); W div T x H div T cells,
//     centred (the spare pixels split between both ends, the odd one at the far end).
//  3. Every cell's T x T follow-up template is searched, by normalised correlation coefficient
//     (method 5, threshold -1e100, ties rejected), in the baseline window (sx, sy, 3T, 3T),
//     sx = min(max(0, x0 - T), W - 1 - 3T) and sy likewise: one cell beyond the template on
//     every side, shifted (not shrunk) at the border. A found score q > 0.5 stores d at the cell
//     centre; a lower score stores 0; either way Quality = q and the node counts as present. A
//     tied maximum stores nothing. With Search = CoarseToFine the same search is narrowed first
//     (TSearchMode below). Cells are matched on a pool of workers (TQJobPool, one per processor
//     by default), each with buffers of its own reused from cell to cell; the calling thread
//     stores the finished cells, so the result does not depend on the pool size or the
//     finishing order.
// 3a. With RejectOutlierNodes (on by default): a node that disagrees with the nodes around it
//     matched something else, usually a mole that appeared, grew or left the template: it is
//     cleared, like a tie, and filled from its neighbours in step 5 (RejectFieldOutliers,
//     FieldOutliers.h: more than 0.75 mm off what its neighbours predict). Fold correction alone
//     keeps such a node on the image border (no quadrilateral there) and inside (a shift of less
//     than a cell folds nothing), where it can put the field millimetres off. A field in which
//     no node disagrees is not changed by this step.
//  4. Fold correction, at most 101 passes while a pass changes something: an interior node whose
//     displaced position lies outside the quadrilateral of its four displaced neighbours (left,
//     up, right, down; on an edge counts as inside) moves to their centroid.
//  5. Every pixel gets the quality-weighted mean of its (up to four) surrounding nodes,
//     w = Quality / (distance + 0.001), pixels visited columns outer, rows inner (a node without
//     a match is filled when visited and counts from then on). Computed on the worker pool with
//     the same result.
//  6. DX and DY are smoothed by the library's box mean with radius T div 2.
// With NoSkin set, a cell whose follow-up template holds a pixel of it is not matched in step 3
// and counts as absent, like a tie: the card lies elsewhere on the skin in each photograph, so
// its cells would lock onto the other photograph's card and carry that shift into the field
// around them. Step 3a judges the nodes left, and step 5 fills the absent ones from their
// neighbours. Without NoSkin (the default) nothing changes.
#include "QLib/QROID.h"
#include "registration/SearchMode.h"
#include "registration/VisionBridge.h"
#include "platform/core/CoreResult.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TQProgressBar;
class TQImageControl;

// One segment of a coverage axis: segment Index of Size pixels after Offset pixels.
struct TCovSegment {
    int Index = -1;  // -1: no such segment
    int Size = 0;
    int Offset = 0;

    // First pixel, or -1.
    int Start() const { return Index < 0 ? -1 : Index * Size + Offset; }
    // Centre pixel (Size div 2 after the start), or -1.
    int Center() const { return Index < 0 ? -1 : Index * Size + Offset + Size / 2; }
};

// Segments of SegmentSize laid side by side over Length pixels, the remainder split between both
// ends (Offset = remainder div 2 before the first, the rest after the last).
class TCoverage1D {
public:
    TCoverage1D(int length, int segmentSize) : Length(length), SegmentSize(segmentSize) {}

    // Count = Length div SegmentSize (0 for a size <= 0); true when there is a segment.
    bool Init();
    // Segment k, or the missing segment when k is outside 0 .. Count-1.
    TCovSegment SegmentAt(int k) const;
    // Index (p - SegmentSize div 2 - Offset) / SegmentSize, truncated toward zero, and the next
    // one: the segments whose centres lie at or before p and after p. Before the first centre
    // they are 0 and 1, after the last centre the last and none.
    TCovSegment SegmentBelow(int p) const;
    TCovSegment SegmentAbove(int p) const;
    int GetCount() const { return Count; }
    int GetSegmentSize() const { return SegmentSize; }

    int Length = 0;
    int SegmentSize = 0;
    int Offset = 0;
    int Count = 0;

private:
    int BelowIndex(int p) const;
};

class TCoverage2D {
public:
    TCoverage2D(int width, int height, int segmentWidth, int segmentHeight)
        : X(std::make_unique<TCoverage1D>(width, segmentWidth)), Y(std::make_unique<TCoverage1D>(height, segmentHeight))
    {
    }

    // Both axes; true only when both have segments.
    bool Init();
    TCovSegment SegmentX(int k) const { return X->SegmentAt(k); }
    TCovSegment SegmentY(int k) const { return Y->SegmentAt(k); }
    TCovSegment BelowX(int p) const { return X->SegmentBelow(p); }
    TCovSegment AboveX(int p) const { return X->SegmentAbove(p); }
    TCovSegment BelowY(int p) const { return Y->SegmentBelow(p); }
    TCovSegment AboveY(int p) const { return Y->SegmentAbove(p); }
    int CountX() const { return X->GetCount(); }
    int CountY() const { return Y->GetCount(); }
    int SizeX() const { return X->GetSegmentSize(); }
    int SizeY() const { return Y->GetSegmentSize(); }

    std::unique_ptr<TCoverage1D> X;
    std::unique_ptr<TCoverage1D> Y;
};

// Where one cell is matched: its node (centre), its template in the follow-up image and its
// search window in the baseline image, both in image pixels.
struct TCellGeometry {
    int CenterX = 0;
    int CenterY = 0;
    cv::Rect Template;
    cv::Rect Search;
};

// One cell's job: its own copies of template and search window, and where to store the result.
struct TMatchData {
    cv::Mat Template;
    cv::Mat Search;
    int CenterX = 0;
    int CenterY = 0;
    cv::Rect SearchRect;
    class TDisplacement* Owner = nullptr;
    bool ShowPreview = false;
    int Index = 0;  // n = j + CountY * i
};

struct TDisplacementVector {
    int dx = 0;
    int dy = 0;
};

class TDisplacement {
public:
    TDisplacement(const cv::Mat& baseline, const cv::Mat& followUp, double pixelsPerMM,
                  TQProgressBar* progress = nullptr);
    TDisplacement(const TDisplacement&) = delete;
    TDisplacement& operator=(const TDisplacement&) = delete;
    ~TDisplacement();

    // The whole computation above; once per instance. Returns Outcome.
    varnel::CoreResult Compute();
    // d at (x, y), rounded half to even; (0, 0) outside or without a field. A position without a
    // value yet is interpolated (and stored) first.
    TDisplacementVector GetDisplacement(int x, int y);

    // ---- the stages of Compute, in order (public for tests and the benchmark) -----------------
    // The cell size T for an image of width x height at pixelsPerMM (step 2 above). A scale of 0
    // gives 50 cells per axis, a negative or NaN scale 5.
    static int CellSize(int width, int height, double pixelsPerMM);
    // Step 1: fresh fields of the baseline's size; false (no fields) for an empty image.
    bool ClearFields();
    // The grid of step 2 on the follow-up image; false when it has no cell.
    bool CreateGrid();
    // Cell (i, j) of the grid. Search windows are clipped to the image only when the image is
    // too small to hold 3T + 1 pixels (below about 10 pixels).
    TCellGeometry CellAt(int i, int j) const;
    // Step 3: creates the grid and, when there are none of the baseline's size, the fields.
    void MatchGrid();
    // A coarser check than step 3a's: clears every node whose displacement differs, in x or in
    // y, by more than T / 10 from the median of its present neighbour nodes (the up to 8 around
    // it, at least 3 needed), all judged on the values as matched. Returns how many were cleared.
    int RejectOutliers();
    // One pass of step 4 over the grid nodes (before densification the only positions with
    // values); true when a value changed.
    bool CorrectFolds();
    // Step 5.
    void Densify();
    // Step 6.
    void Smooth();

    // Once the field is complete (every pixel of DX and DY has its value), keeps only what
    // GetDisplacement returns: d rounded to whole pixels, two 16-bit values per pixel (4 bytes
    // instead of the 27 of DX, DY and Quality with their masks). DX, DY and Quality are then null
    // and GetDisplacement answers as before, position for position. Nothing changes (false) when
    // a value is missing or a side exceeds 32767 pixels; a field of values can then still be
    // interpolated on demand. Grid, Nodes and Timings stay.
    bool KeepRoundedOnly();

    cv::Mat Baseline;
    cv::Mat FollowUp;
    double PixelsPerMM = 0.0;
    std::unique_ptr<TCoverage2D> Grid;
    std::unique_ptr<TQROID> DX;
    std::unique_ptr<TQROID> DY;
    std::unique_ptr<TQROID> Quality;
    TQProgressBar* Progress = nullptr;
    int JobsDone = 0;  // cells matched and stored by the last MatchGrid
    // Every cell's node as MatchGrid stored it (before outliers, folds and the fill),
    // [i * CountY + j]; Present false for a tie.
    struct TNode {
        bool Present = false;
        double DX = 0.0, DY = 0.0, Quality = 0.0;
    };
    std::vector<TNode> Nodes;
    // After KeepRoundedOnly: the rounded d of every pixel, column-major ([x * RoundedHeight + y]),
    // dx and dy alternating; empty before.
    std::vector<std::int16_t> Rounded;
    int RoundedWidth = 0, RoundedHeight = 0;
    // The faults of the last Compute, and of the interpolations of GetDisplacement since; the
    // caller shows them (or takes and clears them).
    varnel::CoreResult Outcome;
    // Wall-clock milliseconds of the last Compute's stages.
    struct TTimings {
        double MatchMs = 0, CorrectMs = 0, DensifyMs = 0, SmoothMs = 0;
    } Timings;
    TQImageControl* PreviewSearch = nullptr;
    TQImageControl* PreviewTemplate = nullptr;
    // Workers of MatchGrid, Densify and Smooth; 0 or less: one per processor (QLibGetThreadCount).
    int ThreadCount = 0;
    // When set and true, cells not yet matched are skipped and Compute stops after the
    // matching: the field is then incomplete and must not be used (the analysis run drops it).
    const std::atomic<bool>* Cancel = nullptr;
    bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
    // How each cell is searched (step 3); exhaustive unless the caller asks for the faster way.
    TSearchMode Search = TSearchMode::Exhaustive;

    // Coarse-to-fine search: the largest power of two f with f / pixelsPerMM <= 0.5 mm (1 when
    // even 2 is too coarse: the search is then exhaustive).
    static int CoarseFactor(double pixelsPerMM);
    // The coarse maxima refined at full size: up to CoarsePeakCount local maxima (each at least
    // its 8 neighbours) scoring within CoarsePeakMargin of the best, best first, none within 2
    // coarse pixels of one taken before (a plateau or ridge counts once).
    static constexpr int CoarsePeakCount = 4;
    static constexpr double CoarsePeakMargin = 0.05;
    static std::vector<cv::Point> CoarsePeaks(const cv::Mat& map, int count, double margin);
    // Whether Compute runs step 3a.
    bool RejectOutlierNodes = true;
    // Where either picture shows no skin (a scale card; the two pictures are registered, so one
    // mask serves both): 8 bits, one channel, the pictures' size, non-zero = no skin. Empty: skin
    // everywhere.
    // A cell whose template touches it is absent (see above). Set before Compute.
    cv::Mat NoSkin;
    // Whether cell (i, j) is left out for NoSkin.
    bool CellHoldsNoSkin(const TCellGeometry& cell) const;

private:
    struct TCoarsePair {
        int Factor = 1;
        cv::Mat Baseline, FollowUp;
    };
    // What one worker reuses from cell to cell.
    struct TCellBuffers {
        THalvorOpenCVMatch Match{cv::Mat(), cv::Mat()};
        cv::Mat Template, Search;
        cv::Mat CoarseMap, FineMap, TemplateF, SearchF;
    };
    struct FoundMatch {
        std::unique_ptr<TPointTM> Best;
        TMatchData Job;
    };
    // For densification: corner nodes per column (X0, X1, their indices I0, I1) and per row
    // (Y0, Y1, J0, J1); what the nodes without a match held before it, [i * CountY + j]; and a
    // table of distance + 0.001 for coordinate differences below ReachX, ReachY.
    struct DensifyTables {
        std::vector<int> X0, X1, I0, I1, Y0, Y1, J0, J1;
        int CountY = 0;
        bool AnyOpen = false;
        std::vector<unsigned char> Open;
        std::vector<double> DX, DY, Quality;
        int ReachX = 0, ReachY = 0;
        std::vector<double> Reach;
    };

    // Step 3; clearFields makes the fields (step 1) while the workers match.
    void MatchCells(bool clearFields);
    // Both pictures averaged over blocks of factor x factor pixels (the incomplete blocks at the
    // right and bottom edges left out); Factor stays 1 when nothing is left.
    TCoarsePair MakeCoarse(int factor) const;
    // On a worker: the coarse-to-fine search of one cell, with the result FindBest would give.
    std::unique_ptr<TPointTM> MatchCoarseToFine(const TCellGeometry& g, const TCoarsePair& coarse,
                                                TCellBuffers& b) const;
    // On a worker: the best match of the job's template in its search window.
    std::unique_ptr<TPointTM> MatchWorker(TMatchData& job, THalvorOpenCVMatch& match);
    // On the calling thread, for every finished cell.
    void StoreMatch(TMatchData& job, const TPointTM* best);
    void Interpolate(int x, int y, int x0, int x1, int y0, int y1);
    // Densification of one column on a worker: Interpolate's arithmetic, from the tables.
    void FillColumn(int x, const DensifyTables& t);
};
