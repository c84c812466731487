#include "registration/Displacement.h"
#include "registration/FieldOutliers.h"
#include "registration/PreparedTemplate.h"

#include "QLib/QFilters.h"
#include "QLib/QJobPool.h"
#include "QLib/QLibImage.h"
#include "QLib/QStatus.h"
#include "platform/core/Translate.h"
#include "registration/VisionBridge.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <exception>
#include <thread>

#include <sys/mman.h>

namespace {

// A field of a 3000 x 2000 image is 48 MB that nothing has touched yet; in 4 KB pages its first
// writes cost tens of thousands of page faults, as much as a good part of the matching on a
// virtual machine. Large pages, where the system offers them on request, take that to a few
// hundred. Only advice: without it the memory works the same.
void AdviseLargePages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t page = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(block) + bytes;
    if (bytes >= (std::size_t{4} << 20) && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace

// ---- coverage ------------------------------------------------------------------------------------

bool TCoverage1D::Init()
{
    Count = SegmentSize > 0 ? Length / SegmentSize : 0;
    Offset = SegmentSize > 0 ? (Length % SegmentSize) / 2 : 0;
    return Count > 0;
}

TCovSegment TCoverage1D::SegmentAt(int k) const
{
    return TCovSegment{k >= 0 && k < Count ? k : -1, SegmentSize, Offset};
}

int TCoverage1D::BelowIndex(int p) const
{
    return SegmentSize > 0 ? (p - SegmentSize / 2 - Offset) / SegmentSize : -1;
}

TCovSegment TCoverage1D::SegmentBelow(int p) const
{
    return SegmentAt(BelowIndex(p));
}

TCovSegment TCoverage1D::SegmentAbove(int p) const
{
    return SegmentAt(BelowIndex(p) + 1);
}

bool TCoverage2D::Init()
{
    const bool x = X->Init();
    const bool y = Y->Init();
    return x && y;
}

// ---- the field -----------------------------------------------------------------------------------

TDisplacement::TDisplacement(const cv::Mat& baseline, const cv::Mat& followUp, double pixelsPerMM,
                             TQProgressBar* progress)
    : Baseline(baseline), FollowUp(followUp), PixelsPerMM(pixelsPerMM), Progress(progress)
{
}

TDisplacement::~TDisplacement() = default;

int TDisplacement::CellSize(int width, int height, double pixelsPerMM)
{
    // Clamped as doubles first, so a zero, negative or NaN scale cannot overflow the conversion.
    auto cells = [pixelsPerMM](int length) {
        const double n = std::trunc(length / (20.0 * pixelsPerMM));
        if (!(n >= 5.0))
            return 5;
        return n > 50.0 ? 50 : static_cast<int>(n);
    };
    const int t = std::min(width / cells(width), height / cells(height));
    return 2 * (t / 2) + 1;
}

bool TDisplacement::ClearFields()
{
    Rounded = {};
    RoundedWidth = RoundedHeight = 0;
    DX.reset();
    DY.reset();
    Quality.reset();
    if (Baseline.cols <= 0 || Baseline.rows <= 0)
        return false;
    // Three fresh fields of their own, each advised before its first write (see AdviseLargePages).
    auto field = [this] {
        auto f = std::make_unique<TQROID>(Baseline.cols, Baseline.rows);
        AdviseLargePages(f->g.Data(), f->g.Count() * sizeof(double));
        f->FillG(0.0, true);
        f->FillL(0);
        return f;
    };
    DX = field();
    DY = field();
    Quality = field();
    return true;
}

bool TDisplacement::CreateGrid()
{
    const int w = FollowUp.cols, h = FollowUp.rows;
    if (w <= 0 || h <= 0) {
        Grid.reset();
        return false;
    }
    const int t = CellSize(w, h, PixelsPerMM);
    Grid = std::make_unique<TCoverage2D>(w, h, t, t);
    return Grid->Init();
}

TCellGeometry TDisplacement::CellAt(int i, int j) const
{
    const int t = Grid->SizeX();
    const int w = Baseline.cols, h = Baseline.rows;
    TCellGeometry c;
    const TCovSegment sx = Grid->SegmentX(i), sy = Grid->SegmentY(j);
    c.CenterX = sx.Center();
    c.CenterY = sy.Center();
    c.Template = cv::Rect(sx.Start(), sy.Start(), t, Grid->SizeY());
    // An image narrower than 3T + 1 would put the window before pixel 0; there it starts at 0
    // and ends at the border instead.
    auto window = [t](int start, int length, int& from, int& size) {
        from = std::min(std::max(0, start - t), length - 1 - 3 * t);
        size = 3 * t;
        if (from < 0) {
            from = 0;
            size = std::min(size, length);
        }
    };
    window(c.Template.x, w, c.Search.x, c.Search.width);
    window(c.Template.y, h, c.Search.y, c.Search.height);
    return c;
}

varnel::CoreResult TDisplacement::Compute()
{
    Outcome = {};
    const int w = Baseline.cols, h = Baseline.rows;
    const bool sameSize = FollowUp.cols == w && FollowUp.rows == h;
    if (!sameSize)
        Outcome.Fail(_("Internal error #35: Left and ricght image are differnt in size - no template matching can be performed."));
    else if (w < 50 || h < 50)
        Outcome.Fail(_("Internal error #39: Images too small for template matching."));
    // Different sizes (or images OpenCV cannot match against each other): nothing is read, and
    // the field is 0 everywhere, so later queries neither interpolate nor read outside.
    const int depth = Baseline.depth();
    if (!sameSize || Baseline.type() != FollowUp.type() || (depth != CV_8U && depth != CV_32F)) {
        if (ClearFields()) {
            DX->FillL(1);
            DY->FillL(1);
            Quality->FillL(1);
        }
        return Outcome;
    }
    if (w <= 0 || h <= 0) {
        ClearFields();
        return Outcome;
    }
    Timings = {};
    auto clock = std::chrono::steady_clock::now();
    auto lap = [&clock](double& ms) {
        const auto now = std::chrono::steady_clock::now();
        ms = std::chrono::duration<double, std::milli>(now - clock).count();
        clock = now;
    };
    MatchCells(true);
    lap(Timings.MatchMs);
    if (Cancelled())
        return {};
    if (!Grid || Grid->CountX() <= 0 || Grid->CountY() <= 0)
        return Outcome;
    // The matched nodes are judged here, before fold correction and fill.
    if (RejectOutlierNodes)
        RejectFieldOutliers(*Grid, *DX, *DY, *Quality, PixelsPerMM);
    for (int pass = 0; pass < 101 && CorrectFolds(); ++pass) {
    }
    lap(Timings.CorrectMs);
    Densify();
    lap(Timings.DensifyMs);
    Smooth();
    lap(Timings.SmoothMs);
    return Outcome;
}

void TDisplacement::MatchGrid()
{
    MatchCells(!DX || DX->maxX != Baseline.cols || DX->maxY != Baseline.rows);
}

void TDisplacement::MatchCells(bool clearFields)
{
    if (!CreateGrid()) {
        if (clearFields)
            ClearFields();
        return;
    }
    const int countX = Grid->CountX(), countY = Grid->CountY();
    const int cells = countX * countY;
    if (Progress) {
        Progress->SetRange(0, cells);
        Progress->SetPosition(0);
    }
    JobsDone = 0;
    Nodes.assign(static_cast<std::size_t>(cells), TNode{});
    const int previewStep = cells / 50 + 1;
    std::vector<TCellGeometry> geometry;
    geometry.reserve(static_cast<std::size_t>(cells));
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j)
            geometry.push_back(CellAt(i, j));  // index n = j + countY * i

    const int factor = Search == TSearchMode::CoarseToFine ? CoarseFactor(PixelsPerMM) : 1;
    TCoarsePair coarse;
    if (factor > 1)
        coarse = MakeCoarse(factor);

    TQJobPool pool(ThreadCount);
    // Every cell of a worker has the same sizes: its copies, its score maps and its match object
    // reuse one allocation each instead of fresh memory per cell.
    std::vector<TCellBuffers> buffers(static_cast<std::size_t>(pool.Workers(cells)));
    bool fieldsMade = !clearFields;
    auto work = [&](int n, int worker) {
        if (Cancelled())
            return;
        TCellBuffers& b = buffers[static_cast<std::size_t>(worker)];
        const TCellGeometry& g = geometry[static_cast<std::size_t>(n)];
        auto found = std::make_shared<FoundMatch>();
        TMatchData& job = found->Job;
        job.CenterX = g.CenterX;
        job.CenterY = g.CenterY;
        job.SearchRect = g.Search;
        job.Owner = this;
        job.ShowPreview = n % previewStep == 0;
        job.Index = n;
        if (CellHoldsNoSkin(g)) {
            // Absent, as a tie: nothing of this cell is matched or shown.
            job.ShowPreview = false;
        } else if (coarse.Factor > 1) {
            found->Best = MatchCoarseToFine(g, coarse, b);
            if (job.ShowPreview) {
                job.Search = Baseline(g.Search).clone();
                job.Template = FollowUp(g.Template).clone();
            }
        } else {
            FollowUp(g.Template).copyTo(b.Template);
            Baseline(g.Search).copyTo(b.Search);
            job.Template = b.Template;
            job.Search = b.Search;
            found->Best = MatchWorker(job, b.Match);
        }
        // Stored on the calling thread, in the order the cells finish; each cell writes only
        // its own node, so the order does not change the field.
        pool.Post([this, found, &fieldsMade] {
            if (!fieldsMade) {
                ClearFields();
                fieldsMade = true;
            }
            StoreMatch(found->Job, found->Best.get());
            if (Progress)
                Progress->SetPosition(JobsDone);
        });
    };
    // The fields are made by the first store, while the workers match: fresh memory of three
    // W x H fields costs as much as a good part of the matching.
    pool.Run(cells, work);
    if (!fieldsMade)
        ClearFields();
}

bool TDisplacement::CellHoldsNoSkin(const TCellGeometry& cell) const
{
    if (NoSkin.empty())
        return false;
    const cv::Rect r = cell.Template & cv::Rect(0, 0, NoSkin.cols, NoSkin.rows);
    return !r.empty() && cv::countNonZero(NoSkin(r)) > 0;
}

int TDisplacement::CoarseFactor(double pixelsPerMM)
{
    // A coarse pixel of f / pixelsPerMM mm; at most 0.5 mm.
    int f = 1;
    while (f < (1 << 20) && 2.0 * f <= 0.5 * pixelsPerMM)
        f *= 2;
    return f;
}

TDisplacement::TCoarsePair TDisplacement::MakeCoarse(int factor) const
{
    TCoarsePair c;
    const int w = (Baseline.cols / factor) * factor, h = (Baseline.rows / factor) * factor;
    if (w < factor || h < factor)
        return c;
    // Whole blocks of factor x factor pixels, each averaged (OpenCV's exact integer area path).
    const cv::Size size(w / factor, h / factor);
    cv::resize(Baseline(cv::Rect(0, 0, w, h)), c.Baseline, size, 0, 0, cv::INTER_AREA);
    cv::resize(FollowUp(cv::Rect(0, 0, w, h)), c.FollowUp, size, 0, 0, cv::INTER_AREA);
    c.Factor = factor;
    return c;
}

std::unique_ptr<TPointTM> TDisplacement::MatchCoarseToFine(const TCellGeometry& g, const TCoarsePair& coarse,
                                                           TCellBuffers& b) const
{
    const int k = coarse.Factor;
    const int t = g.Template.width, th = g.Template.height;
    // The coarse template and window: the whole coarse pixels inside the full-size ones.
    auto inner = [k](int from, int length, int limit, int& cFrom, int& cLength) {
        cFrom = (from + k - 1) / k;
        cLength = std::min((from + length) / k, limit) - cFrom;
    };
    cv::Rect ct, cs;
    inner(g.Template.x, t, coarse.FollowUp.cols, ct.x, ct.width);
    inner(g.Template.y, th, coarse.FollowUp.rows, ct.y, ct.height);
    inner(g.Search.x, g.Search.width, coarse.Baseline.cols, cs.x, cs.width);
    inner(g.Search.y, g.Search.height, coarse.Baseline.rows, cs.y, cs.height);
    const int mapW = g.Search.width - t + 1, mapH = g.Search.height - th + 1;
    // Too few coarse pixels to say anything: the cell is searched exhaustively.
    if (ct.width < 4 || ct.height < 4 || cs.width < ct.width || cs.height < ct.height || mapW <= 0 || mapH <= 0) {
        FollowUp(g.Template).copyTo(b.Template);
        Baseline(g.Search).copyTo(b.Search);
        b.Match.SearchImage = b.Search;
        b.Match.TemplateImage = b.Template;
        auto best = b.Match.FindBest(-1e100, cv::TM_CCOEFF_NORMED, true);
        b.Match.SearchImage.release();
        b.Match.TemplateImage.release();
        return best;
    }
    cv::matchTemplate(coarse.Baseline(cs), coarse.FollowUp(ct), b.CoarseMap, cv::TM_CCOEFF_NORMED);
    const std::vector<cv::Point> peaks = CoarsePeaks(b.CoarseMap, CoarsePeakCount, CoarsePeakMargin);

    // Full-size map positions around each peak, joined where they overlap.
    std::vector<cv::Rect> regions;
    const int reach = k + 1;
    for (const cv::Point& p : peaks) {
        // The full-size template's position whose coarse pixels sit where the peak put them.
        const int u = (cs.x + p.x - ct.x) * k + g.Template.x - g.Search.x;
        const int v = (cs.y + p.y - ct.y) * k + g.Template.y - g.Search.y;
        cv::Rect r(u - reach, v - reach, 2 * reach + 1, 2 * reach + 1);
        r &= cv::Rect(0, 0, mapW, mapH);
        if (r.empty())
            continue;
        for (bool merged = true; merged;) {
            merged = false;
            for (auto it = regions.begin(); it != regions.end(); ++it)
                if ((*it & r).area() > 0) {
                    r |= *it;
                    regions.erase(it);
                    merged = true;
                    break;
                }
        }
        regions.push_back(r);
    }

    // Template and windows with their means taken off per channel, in floating point: the
    // correlation then sums small numbers and its rounding no longer decides between
    // positions that score within a thousandth.
    const cv::Mat templ = FollowUp(g.Template);
    templ.convertTo(b.TemplateF, CV_32F);
    b.TemplateF -= cv::mean(templ);
    // The cell's template for all its fine searches: its spectrum is made once, not per peak.
    // One per worker thread (the pool's threads end with the run), reused from cell to cell.
    thread_local TPreparedTemplate fine;
    fine.Prepare(b.TemplateF);
    bool any = false, tied = false;
    double best = 0;
    cv::Point at;
    for (const cv::Rect& r : regions) {
        const cv::Rect window(g.Search.x + r.x, g.Search.y + r.y, r.width + t - 1, r.height + th - 1);
        const cv::Mat search = Baseline(window);
        search.convertTo(b.SearchF, CV_32F);
        b.SearchF -= cv::mean(search);
        // The scores cv::matchTemplate gives, bit for bit.
        fine.Match(b.SearchF, b.FineMap);
        for (int y = 0; y < b.FineMap.rows; ++y) {
            const float* row = b.FineMap.ptr<float>(y);
            for (int x = 0; x < b.FineMap.cols; ++x) {
                const double s = row[x];
                if (!(s >= -1e100))
                    continue;
                if (!any || s > best) {
                    any = true;
                    tied = false;
                    best = s;
                    at = cv::Point(r.x + x, r.y + y);
                } else if (s == best) {
                    tied = true;
                }
            }
        }
    }
    if (!any || tied)
        return nullptr;
    return std::make_unique<TPointTM>(TPointTM{at.x + t / 2, at.y + th / 2, best});
}

std::vector<cv::Point> TDisplacement::CoarsePeaks(const cv::Mat& map, int count, double margin)
{
    struct Peak {
        float Score;
        cv::Point At;
    };
    // Only maxima within the margin of the best can be chosen, and the best value is itself a
    // maximum: the neighbours are looked at only where a value comes that close to it.
    float top = 0.0f;
    bool anyValue = false;
    for (int y = 0; y < map.rows; ++y) {
        const float* row = map.ptr<float>(y);
        for (int x = 0; x < map.cols; ++x)
            if (row[x] >= -2.0f && (!anyValue || row[x] > top)) {
                top = row[x];
                anyValue = true;
            }
    }
    std::vector<Peak> peaks;
    for (int y = 0; anyValue && y < map.rows; ++y) {
        const float* row = map.ptr<float>(y);
        for (int x = 0; x < map.cols; ++x) {
            const float s = row[x];
            if (!(s >= -2.0f) || s < top - margin)
                continue;
            bool top = true;
            for (int dy = -1; dy <= 1 && top; ++dy)
                for (int dx = -1; dx <= 1 && top; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if ((dx || dy) && xx >= 0 && yy >= 0 && xx < map.cols && yy < map.rows)
                        top = !(map.ptr<float>(yy)[xx] > s);
                }
            if (top)
                peaks.push_back({s, {x, y}});
        }
    }
    // Best first; equal scores in scan order.
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.Score > b.Score; });
    std::vector<cv::Point> chosen;
    for (const Peak& p : peaks) {
        if (static_cast<int>(chosen.size()) >= count || p.Score < peaks.front().Score - margin)
            break;
        // A plateau or ridge gives neighbouring maxima whose full-size searches overlap: one of
        // them stands for all.
        const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const cv::Point& c) {
            return std::abs(c.x - p.At.x) <= 2 && std::abs(c.y - p.At.y) <= 2;
        });
        if (!near)
            chosen.push_back(p.At);
    }
    return chosen;
}

std::unique_ptr<TPointTM> TDisplacement::MatchWorker(TMatchData& job, THalvorOpenCVMatch& match)
{
    match.SearchImage = job.Search;
    match.TemplateImage = job.Template;
    std::unique_ptr<TPointTM> best = match.FindBest(-1e100, cv::TM_CCOEFF_NORMED, true);
    match.SearchImage.release();
    match.TemplateImage.release();
    // Only the preview cells keep pictures of their own, until they are shown; the others give
    // the worker's buffers back.
    if (job.ShowPreview) {
        job.Search = job.Search.clone();
        job.Template = job.Template.clone();
    } else {
        job.Search.release();
        job.Template.release();
    }
    return best;
}

void TDisplacement::StoreMatch(TMatchData& job, const TPointTM* best)
{
    const int cx = job.CenterX, cy = job.CenterY;
    if (best) {
        if (best->MatchScore > 0.5) {
            DX->g[cx][cy] = cx - (best->X + job.SearchRect.x);
            DY->g[cx][cy] = cy - (best->Y + job.SearchRect.y);
        }
        Quality->g[cx][cy] = best->MatchScore;
        if (job.Index >= 0 && static_cast<std::size_t>(job.Index) < Nodes.size())
            Nodes[static_cast<std::size_t>(job.Index)] = {true, DX->g[cx][cy], DY->g[cx][cy], best->MatchScore};
        DX->l[cx][cy] = 1;
        DY->l[cx][cy] = 1;
        Quality->l[cx][cy] = 1;
    }
    if (job.ShowPreview) {
        // The library keeps control pictures at 32 bits per pixel (TQImage relies on it).
        auto show = [](TQImageControl* control, const cv::Mat& image) {
            if (!control || !control->Picture())
                return;
            *control->Picture() = IplToBitmap(image).convertToFormat(QImage::Format_RGB32);
            control->Repaint();
        };
        show(PreviewSearch, job.Search);
        show(PreviewTemplate, job.Template);
    }
    ++JobsDone;
}

int TDisplacement::RejectOutliers()
{
    if (!Grid || !DX || !DY || !Quality)
        return 0;
    const int countX = Grid->CountX(), countY = Grid->CountY();
    const double limit = Grid->SizeX() / 10.0;
    auto present = [&](int x, int y) { return DX->l[x][y] != 0 && DY->l[x][y] != 0; };
    std::vector<cv::Point> rejected;
    std::vector<double> nx, ny;
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j) {
            const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
            if (!present(x, y))
                continue;
            nx.clear();
            ny.clear();
            for (int a = std::max(0, i - 1); a <= std::min(countX - 1, i + 1); ++a)
                for (int b = std::max(0, j - 1); b <= std::min(countY - 1, j + 1); ++b) {
                    const int u = Grid->SegmentX(a).Center(), v = Grid->SegmentY(b).Center();
                    if ((a != i || b != j) && present(u, v)) {
                        nx.push_back(DX->g[u][v]);
                        ny.push_back(DY->g[u][v]);
                    }
                }
            if (nx.size() < 3)
                continue;
            // The lower median for an even count: any value of the middle pair would do.
            auto median = [](std::vector<double>& v) {
                const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
                std::nth_element(v.begin(), mid, v.end());
                return *mid;
            };
            if (std::abs(DX->g[x][y] - median(nx)) > limit || std::abs(DY->g[x][y] - median(ny)) > limit)
                rejected.emplace_back(x, y);
        }
    // Cleared only after all were judged, so the order of the nodes does not matter.
    for (const cv::Point& p : rejected) {
        DX->g[p.x][p.y] = DY->g[p.x][p.y] = Quality->g[p.x][p.y] = 0.0;
        DX->l[p.x][p.y] = DY->l[p.x][p.y] = Quality->l[p.x][p.y] = 0;
    }
    return static_cast<int>(rejected.size());
}

bool TDisplacement::CorrectFolds()
{
    if (!Grid || !DX || !DY)
        return false;
    const int countX = Grid->CountX(), countY = Grid->CountY();
    const int w = DX->maxX, h = DX->maxY;
    // Snapshot of the nodes, [i * countY + j].
    struct Node {
        double dx, dy;
        bool hasX, both;
    };
    std::vector<Node> snap(static_cast<std::size_t>(countX) * static_cast<std::size_t>(countY));
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j) {
            const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
            snap[static_cast<std::size_t>(i * countY + j)] = {DX->g[x][y], DY->g[x][y], DX->l[x][y] != 0,
                                                              DX->l[x][y] != 0 && DY->l[x][y] != 0};
        }
    const int tx = Grid->SizeX(), ty = Grid->SizeY();
    const int firstX = Grid->SegmentX(0).Center(), firstY = Grid->SegmentY(0).Center();
    auto at = [&](int x, int y) -> const Node& {
        return snap[static_cast<std::size_t>(((x - firstX) / tx) * countY + (y - firstY) / ty)];
    };

    bool changed = false;
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j) {
            const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
            const Node& self = snap[static_cast<std::size_t>(i * countY + j)];
            if (!self.both)
                continue;
            const int xl = Grid->BelowX(x - tx).Center(), xr = Grid->AboveX(x + 1).Center();
            const int yu = Grid->BelowY(y - ty).Center(), yd = Grid->AboveY(y + 1).Center();
            if (xl < 0 || xl >= w || xr < 0 || xr >= w || yu < 0 || yu >= h || yd < 0 || yd >= h)
                continue;
            const int nx[4] = {xl, x, xr, x};
            const int ny[4] = {y, yu, y, yd};
            double px[4], py[4];
            bool complete = true;
            for (int k = 0; k < 4 && complete; ++k) {
                const Node& n = at(nx[k], ny[k]);
                complete = n.hasX;
                px[k] = nx[k] + n.dx;
                py[k] = ny[k] + n.dy;
            }
            if (!complete)
                continue;
            const double cx = x + self.dx, cy = y + self.dy;
            bool inside = true;
            for (int k = 0; k < 4 && inside; ++k) {
                const int k1 = (k + 1) % 4;
                const double ex = px[k1] - px[k], ey = py[k1] - py[k];
                inside = ex * (cy - py[k]) - ey * (cx - px[k]) >= 0.0;
            }
            if (inside)
                continue;
            const double ndx = (px[0] + px[1] + px[2] + px[3]) / 4 - x;
            const double ndy = (py[0] + py[1] + py[2] + py[3]) / 4 - y;
            DX->g[x][y] = ndx;
            DY->g[x][y] = ndy;
            if (ndx != self.dx || ndy != self.dy)
                changed = true;
        }
    return changed;
}

void TDisplacement::Interpolate(int x, int y, int x0, int x1, int y0, int y1)
{
    if ((x0 == -1 && x1 == -1) || (y0 == -1 && y1 == -1))
        Outcome.Fail(_("Internal error #172: Coverage problem"));
    const int cx[4] = {x0, x0, x1, x1};
    const int cy[4] = {y0, y1, y0, y1};
    double sw = 0.0, sx = 0.0, sy = 0.0, sq = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int xk = cx[k], yk = cy[k];
        if (xk < 0 || yk < 0)
            continue;
        const double ddx = x - xk, ddy = y - yk;
        const double r = std::sqrt(ddx * ddx + ddy * ddy);
        const double q = Quality->g[xk][yk];
        const double wk = q / (r + 0.001);
        sw += wk;
        sx += wk * DX->g[xk][yk];
        sy += wk * DY->g[xk][yk];
        sq += wk * q;
    }
    if (sw == 0.0)
        sw = 1.0;
    DX->g[x][y] = sx / sw;
    DY->g[x][y] = sy / sw;
    Quality->g[x][y] = sq / sw;
    DX->l[x][y] = 1;
    DY->l[x][y] = 1;
    Quality->l[x][y] = 1;
}

TDisplacementVector TDisplacement::GetDisplacement(int x, int y)
{
    if (!Rounded.empty()) {
        if (x < 0 || y < 0 || x >= RoundedWidth || y >= RoundedHeight)
            return {};
        const std::size_t k = 2 * (static_cast<std::size_t>(x) * static_cast<std::size_t>(RoundedHeight) + static_cast<std::size_t>(y));
        return {Rounded[k], Rounded[k + 1]};
    }
    if (!DX || !DY || !Quality || x < 0 || y < 0 || x >= DX->maxX || y >= DX->maxY)
        return {};
    if (!DX->l[x][y] || !DY->l[x][y]) {
        if (!Grid)
            return {};
        Interpolate(x, y, Grid->BelowX(x).Center(), Grid->AboveX(x).Center(), Grid->BelowY(y).Center(),
                    Grid->AboveY(y).Center());
    }
    // nearbyint rounds halves to even under the default rounding mode.
    return {static_cast<int>(std::nearbyint(DX->g[x][y])), static_cast<int>(std::nearbyint(DY->g[x][y]))};
}

void TDisplacement::Densify()
{
    if (!Grid || !DX || !DY || !Quality)
        return;
    const int w = DX->maxX, h = DX->maxY;
    const int countX = Grid->CountX(), countY = Grid->CountY();
    DensifyTables t;
    // The corner nodes depend on one coordinate each: looked up once per column and per row,
    // with their node indices.
    auto axis = [](int length, int count, const TCoverage1D& c, std::vector<int>& lo, std::vector<int>& hi,
                   std::vector<int>& loIndex, std::vector<int>& hiIndex) {
        lo.resize(static_cast<std::size_t>(length));
        hi.resize(lo.size());
        loIndex.resize(lo.size());
        hiIndex.resize(lo.size());
        bool covered = count > 0;
        for (int p = 0; p < length; ++p) {
            const TCovSegment a = c.SegmentBelow(p), b = c.SegmentAbove(p);
            const auto k = static_cast<std::size_t>(p);
            lo[k] = a.Center();
            hi[k] = b.Center();
            loIndex[k] = a.Index;
            hiIndex[k] = b.Index;
            covered = covered && (lo[k] != -1 || hi[k] != -1);
        }
        return covered;
    };
    const bool coveredX = axis(w, countX, *Grid->X, t.X0, t.X1, t.I0, t.I1);
    const bool coveredY = axis(h, countY, *Grid->Y, t.Y0, t.Y1, t.J0, t.J1);
    auto missing = [this](int x, int y) { return !DX->l[x][y] || !DY->l[x][y]; };
    if (!coveredX || !coveredY) {
        // Only here can the coverage message come up; it stays on this thread.
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (missing(x, y))
                    Interpolate(x, y, t.X0[static_cast<std::size_t>(x)], t.X1[static_cast<std::size_t>(x)],
                                t.Y0[static_cast<std::size_t>(y)], t.Y1[static_cast<std::size_t>(y)]);
        return;
    }

    // Visiting every position columns outer, rows inner, a node without a match is filled when
    // reached; its own corners are itself and later nodes, so its value does not depend on the
    // positions before it. The nodes are therefore filled first, in that order, and the other
    // positions then in parallel, each treating a node it would have reached before that node
    // was filled as it was before.
    t.CountY = countY;
    const std::size_t nodes = static_cast<std::size_t>(countX) * static_cast<std::size_t>(countY);
    t.Open.assign(nodes, 0);
    t.DX.assign(nodes, 0.0);
    t.DY.assign(nodes, 0.0);
    t.Quality.assign(nodes, 0.0);
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j) {
            const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
            const std::size_t n = static_cast<std::size_t>(i) * static_cast<std::size_t>(countY) + static_cast<std::size_t>(j);
            t.Open[n] = missing(x, y) ? 1 : 0;
            t.AnyOpen = t.AnyOpen || t.Open[n];
            t.DX[n] = DX->g[x][y];
            t.DY[n] = DY->g[x][y];
            t.Quality[n] = Quality->g[x][y];
        }
    // Distances between a position and its corners repeat from cell to cell: one table, with
    // the values the direct computation gives.
    for (int x = 0; x < w; ++x) {
        const auto k = static_cast<std::size_t>(x);
        t.ReachX = std::max({t.ReachX, std::abs(x - t.X0[k]) + 1, std::abs(x - t.X1[k]) + 1});
    }
    for (int y = 0; y < h; ++y) {
        const auto k = static_cast<std::size_t>(y);
        t.ReachY = std::max({t.ReachY, std::abs(y - t.Y0[k]) + 1, std::abs(y - t.Y1[k]) + 1});
    }
    if (static_cast<long long>(t.ReachX) * t.ReachY > (1LL << 22))
        t.ReachX = t.ReachY = 0;
    t.Reach.resize(static_cast<std::size_t>(t.ReachX) * static_cast<std::size_t>(t.ReachY));
    for (int ax = 0; ax < t.ReachX; ++ax)
        for (int ay = 0; ay < t.ReachY; ++ay) {
            const double ddx = ax, ddy = ay;
            t.Reach[static_cast<std::size_t>(ax) * static_cast<std::size_t>(t.ReachY) + static_cast<std::size_t>(ay)] =
                std::sqrt(ddx * ddx + ddy * ddy) + 0.001;
        }

    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j)
            if (t.Open[static_cast<std::size_t>(i) * static_cast<std::size_t>(countY) + static_cast<std::size_t>(j)]) {
                const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
                Interpolate(x, y, t.X0[static_cast<std::size_t>(x)], t.X1[static_cast<std::size_t>(x)],
                            t.Y0[static_cast<std::size_t>(y)], t.Y1[static_cast<std::size_t>(y)]);
            }

    // Blocks of 64 columns, handed out in order: the fill of one column does not depend on another.
    constexpr int Block = 64;
    TQJobPool pool(ThreadCount);
    pool.Run((w + Block - 1) / Block, [&](int k, int) {
        for (int x = k * Block, to = std::min(w, x + Block); x < to; ++x)
            FillColumn(x, t);
    });
}

void TDisplacement::FillColumn(int x, const DensifyTables& t)
{
    const auto xs = static_cast<std::size_t>(x);
    const int cx[2] = {t.X0[xs], t.X1[xs]};
    const int ci[2] = {t.I0[xs], t.I1[xs]};
    const double* cdx[2] = {cx[0] >= 0 ? DX->g[cx[0]] : nullptr, cx[1] >= 0 ? DX->g[cx[1]] : nullptr};
    const double* cdy[2] = {cx[0] >= 0 ? DY->g[cx[0]] : nullptr, cx[1] >= 0 ? DY->g[cx[1]] : nullptr};
    const double* cq[2] = {cx[0] >= 0 ? Quality->g[cx[0]] : nullptr, cx[1] >= 0 ? Quality->g[cx[1]] : nullptr};
    double* gx = DX->g[x];
    double* gy = DY->g[x];
    double* gq = Quality->g[x];
    unsigned char* lx = DX->l[x];
    unsigned char* ly = DY->l[x];
    unsigned char* lq = Quality->l[x];
    const int h = DX->maxY;
    for (int y = 0; y < h; ++y) {
        if (lx[y] && ly[y])
            continue;
        const auto ys = static_cast<std::size_t>(y);
        const int cy[2] = {t.Y0[ys], t.Y1[ys]};
        const int cj[2] = {t.J0[ys], t.J1[ys]};
        double sw = 0.0, sx = 0.0, sy = 0.0, sq = 0.0;
        // Corners in the order (x0, y0), (x0, y1), (x1, y0), (x1, y1), as Interpolate.
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                const int xk = cx[a], yk = cy[b];
                if (xk < 0 || yk < 0)
                    continue;
                double q = cq[a][yk], dx = cdx[a][yk], dy = cdy[a][yk];
                if (t.AnyOpen && (xk > x || (xk == x && yk > y))) {
                    const std::size_t n = static_cast<std::size_t>(ci[a]) * static_cast<std::size_t>(t.CountY) +
                                          static_cast<std::size_t>(cj[b]);
                    if (t.Open[n]) {
                        q = t.Quality[n];
                        dx = t.DX[n];
                        dy = t.DY[n];
                    }
                }
                const int ax = std::abs(x - xk), ay = std::abs(y - yk);
                double reach;  // distance + 0.001
                if (ax < t.ReachX && ay < t.ReachY) {
                    reach = t.Reach[static_cast<std::size_t>(ax) * static_cast<std::size_t>(t.ReachY) + static_cast<std::size_t>(ay)];
                } else {
                    const double ddx = x - xk, ddy = y - yk;
                    reach = std::sqrt(ddx * ddx + ddy * ddy) + 0.001;
                }
                const double wk = q / reach;
                sw += wk;
                sx += wk * dx;
                sy += wk * dy;
                sq += wk * q;
            }
        if (sw == 0.0)
            sw = 1.0;
        gx[y] = sx / sw;
        gy[y] = sy / sw;
        gq[y] = sq / sw;
        lx[y] = ly[y] = lq[y] = 1;
    }
}

void TDisplacement::Smooth()
{
    if (!Grid || !DX || !DY)
        return;
    // The two fields are independent: one on each processor.
    TQJobPool pool(ThreadCount);
    pool.Run(2, [this](int k, int) {
        if (k == 0)
            DX->FilterMean(Grid->SizeX() / 2, false);
        else
            DY->FilterMean(Grid->SizeY() / 2, false);
    });
}

bool TDisplacement::KeepRoundedOnly()
{
    if (!DX || !DY || DX->maxX != DY->maxX || DX->maxY != DY->maxY || DX->maxX <= 0 || DX->maxY <= 0)
        return false;
    // |d| stays below the image's sides (nodes lie in the image; fill, fold correction and
    // smoothing only average them), so 16 bits hold it whenever the sides do.
    const int w = DX->maxX, h = DX->maxY;
    if (w > 32767 || h > 32767)
        return false;
    for (int x = 0; x < w; ++x) {
        const unsigned char* lx = DX->l[x];
        const unsigned char* ly = DY->l[x];
        for (int y = 0; y < h; ++y)
            if (!lx[y] || !ly[y])
                return false;
    }
    // Quality goes first: the rounded field is made while only DX and DY are held.
    Quality.reset();
    std::vector<std::int16_t> rounded(2 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        const double* gx = DX->g[x];
        const double* gy = DY->g[x];
        std::int16_t* out = rounded.data() + 2 * static_cast<std::size_t>(x) * static_cast<std::size_t>(h);
        // nearbyint rounds halves to even, as GetDisplacement does.
        for (int y = 0; y < h; ++y) {
            out[2 * y] = static_cast<std::int16_t>(std::nearbyint(gx[y]));
            out[2 * y + 1] = static_cast<std::int16_t>(std::nearbyint(gy[y]));
        }
    }
    DX.reset();
    DY.reset();
    Rounded = std::move(rounded);
    RoundedWidth = w;
    RoundedHeight = h;
    return true;
}
