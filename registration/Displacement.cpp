#include "registration/Displacement.h"

#include "QLib/QFilters.h"
#include "QLib/QLibImage.h"
#include "QLib/QStatus.h"
#include "platform/core/CoreMessages.h"
#include "platform/core/Translate.h"
#include "registration/VisionBridge.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

std::mutex TDisplacement::MatchMutex;
std::condition_variable TDisplacement::MatchDoneEvent;

namespace {

void ShowError(const char* text)
{
    varnel::CoreMessages().show(_(text), varnel::CoreMessageSink::Kind::Error);
}

// Joins every started worker however the waiting thread leaves, after telling them to stop.
class WorkerPool {
public:
    explicit WorkerPool(std::atomic<int>& next, int jobs) : fNext(next), fJobs(jobs) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() { JoinAll(); }

    template <class F>
    void Start(F&& f)
    {
        fThreads.emplace_back(std::forward<F>(f));
    }
    void JoinAll()
    {
        fNext.store(fJobs);
        for (std::thread& t : fThreads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<int>& fNext;
    int fJobs;
    std::vector<std::thread> fThreads;
};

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
    DX.reset();
    DY.reset();
    Quality.reset();
    if (Baseline.cols <= 0 || Baseline.rows <= 0)
        return false;
    DX = std::make_unique<TQROID>(Baseline.cols, Baseline.rows);
    DX->FillG(0.0, true);
    DX->FillL(0);
    DY = std::make_unique<TQROID>(*DX);
    Quality = std::make_unique<TQROID>(*DX);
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

void TDisplacement::Compute()
{
    const int w = Baseline.cols, h = Baseline.rows;
    const bool sameSize = FollowUp.cols == w && FollowUp.rows == h;
    if (!sameSize)
        ShowError(N_("Internal error #35: Left and ricght image are differnt in size - no template matching can be performed."));
    else if (w < 50 || h < 50)
        ShowError(N_("Internal error #39: Images too small for template matching."));
    // Different sizes (or images OpenCV cannot match against each other): nothing is read, and
    // the field is 0 everywhere, so later queries neither interpolate nor read outside.
    const int depth = Baseline.depth();
    if (!sameSize || Baseline.type() != FollowUp.type() || (depth != CV_8U && depth != CV_32F)) {
        if (ClearFields()) {
            DX->FillL(1);
            DY->FillL(1);
            Quality->FillL(1);
        }
        return;
    }
    if (w <= 0 || h <= 0) {
        ClearFields();
        return;
    }
    MatchCells(true);
    if (!Grid || Grid->CountX() <= 0 || Grid->CountY() <= 0)
        return;
    if (RejectOutlierNodes)
        RejectOutliers();
    for (int pass = 0; pass < 101 && CorrectFolds(); ++pass) {
    }
    Densify();
    Smooth();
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
    const int previewStep = cells / 50 + 1;
    std::vector<TCellGeometry> geometry;
    geometry.reserve(static_cast<std::size_t>(cells));
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j)
            geometry.push_back(CellAt(i, j));  // index n = j + countY * i

    const int threads = std::clamp(ThreadCount > 0 ? ThreadCount : QLibGetThreadCount(), 1, cells);
    std::atomic<int> next{0};
    int running = threads;  // guarded by MatchMutex
    std::exception_ptr error;
    std::vector<FoundMatch> found;  // guarded by MatchMutex
    auto work = [&] {
        try {
            for (int n = next.fetch_add(1); n < cells; n = next.fetch_add(1)) {
                const TCellGeometry& g = geometry[static_cast<std::size_t>(n)];
                TMatchData job;
                job.Template = CropIpl(FollowUp, g.Template.x, g.Template.y, g.Template.width, g.Template.height);
                job.Search = CropIpl(Baseline, g.Search.x, g.Search.y, g.Search.width, g.Search.height);
                job.CenterX = g.CenterX;
                job.CenterY = g.CenterY;
                job.SearchRect = g.Search;
                job.Owner = this;
                job.ShowPreview = n % previewStep == 0;
                FoundMatch result{MatchWorker(job), std::move(job)};
                {
                    std::lock_guard<std::mutex> lock(MatchMutex);
                    found.push_back(std::move(result));
                }
                MatchDoneEvent.notify_all();
            }
        } catch (...) {
            next.store(cells);
            std::lock_guard<std::mutex> lock(MatchMutex);
            if (!error)
                error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(MatchMutex);
            --running;
        }
        MatchDoneEvent.notify_all();
    };

    WorkerPool pool(next, cells);
    {
        // Counted as running before any of them can finish.
        std::lock_guard<std::mutex> lock(MatchMutex);
        for (int k = 0; k < threads; ++k)
            pool.Start(work);
    }
    // The fields are made while the first cells are matched: fresh memory of three W x H
    // fields costs as much as a good part of the matching.
    if (clearFields)
        ClearFields();
    for (bool finished = false; !finished;) {
        std::vector<FoundMatch> ready;
        {
            std::unique_lock<std::mutex> lock(MatchMutex);
            MatchDoneEvent.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0 || !found.empty(); });
            ready.swap(found);
            finished = running == 0;
        }
        for (FoundMatch& f : ready)
            StoreMatch(f.Job, f.Best.get());
        if (Progress && !ready.empty())
            Progress->SetPosition(JobsDone);
        QStatus.ProcessPendingEvents();
    }
    pool.JoinAll();
    if (error)
        std::rethrow_exception(error);
}

std::unique_ptr<TPointTM> TDisplacement::MatchWorker(TMatchData& job)
{
    std::unique_ptr<TPointTM> best;
    {
        THalvorOpenCVMatch match(job.Search, job.Template);
        best = match.FindBest(-1e100, cv::TM_CCOEFF_NORMED, true);
    }
    // Only the preview cells keep their pictures until they are shown.
    if (!job.ShowPreview) {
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

void TDisplacement::Interpolate(int x, int y, int x0, int x1, int y0, int y1, const PendingNodes* pending)
{
    if ((x0 == -1 && x1 == -1) || (y0 == -1 && y1 == -1))
        ShowError(N_("Internal error #172: Coverage problem"));
    const int cx[4] = {x0, x0, x1, x1};
    const int cy[4] = {y0, y1, y0, y1};
    double sw = 0.0, sx = 0.0, sy = 0.0, sq = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int xk = cx[k], yk = cy[k];
        if (xk < 0 || yk < 0)
            continue;
        double q = Quality->g[xk][yk], dx = DX->g[xk][yk], dy = DY->g[xk][yk];
        // A node without a match that the visiting order reaches after (x, y) still holds what
        // it held before densification.
        if (pending && (xk > x || (xk == x && yk > y))) {
            const std::size_t n = pending->Index(xk, yk);
            if (pending->Open[n]) {
                q = pending->Quality[n];
                dx = pending->DX[n];
                dy = pending->DY[n];
            }
        }
        const double ddx = x - xk, ddy = y - yk;
        const double r = std::sqrt(ddx * ddx + ddy * ddy);
        const double wk = q / (r + 0.001);
        sw += wk;
        sx += wk * dx;
        sy += wk * dy;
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
    if (!DX || !DY || !Quality || x < 0 || y < 0 || x >= DX->maxX || y >= DX->maxY)
        return {};
    if (!DX->l[x][y] || !DY->l[x][y]) {
        if (!Grid)
            return {};
        Interpolate(x, y, Grid->BelowX(x).Center(), Grid->AboveX(x).Center(), Grid->BelowY(y).Center(),
                    Grid->AboveY(y).Center(), nullptr);
    }
    // nearbyint rounds halves to even under the default rounding mode.
    return {static_cast<int>(std::nearbyint(DX->g[x][y])), static_cast<int>(std::nearbyint(DY->g[x][y]))};
}

void TDisplacement::Densify()
{
    if (!Grid || !DX || !DY || !Quality)
        return;
    const int w = DX->maxX, h = DX->maxY;
    // The corner nodes depend on one coordinate each: looked up once per column and per row.
    std::vector<int> x0(static_cast<std::size_t>(w)), x1(static_cast<std::size_t>(w));
    std::vector<int> y0(static_cast<std::size_t>(h)), y1(static_cast<std::size_t>(h));
    bool covered = Grid->CountX() > 0 && Grid->CountY() > 0;
    for (int x = 0; x < w; ++x) {
        x0[static_cast<std::size_t>(x)] = Grid->BelowX(x).Center();
        x1[static_cast<std::size_t>(x)] = Grid->AboveX(x).Center();
        covered = covered && (x0[static_cast<std::size_t>(x)] != -1 || x1[static_cast<std::size_t>(x)] != -1);
    }
    for (int y = 0; y < h; ++y) {
        y0[static_cast<std::size_t>(y)] = Grid->BelowY(y).Center();
        y1[static_cast<std::size_t>(y)] = Grid->AboveY(y).Center();
        covered = covered && (y0[static_cast<std::size_t>(y)] != -1 || y1[static_cast<std::size_t>(y)] != -1);
    }
    auto missing = [this](int x, int y) { return !DX->l[x][y] || !DY->l[x][y]; };
    auto fillColumns = [&](int from, int to, const PendingNodes* pending) {
        for (int x = from; x < to; ++x) {
            const auto i = static_cast<std::size_t>(x);
            for (int y = 0; y < h; ++y)
                if (missing(x, y))
                    Interpolate(x, y, x0[i], x1[i], y0[static_cast<std::size_t>(y)], y1[static_cast<std::size_t>(y)], pending);
        }
    };
    if (!covered) {
        // Only here can the coverage message come up; it stays on this thread.
        fillColumns(0, w, nullptr);
        return;
    }

    // Visiting every position columns outer, rows inner, a node without a match is filled when
    // reached; its own corners are itself and later nodes, so its value does not depend on the
    // positions before it. The nodes are therefore filled first, in that order, and the other
    // positions then in parallel, each treating a node it would have reached before that node
    // was filled as it was before.
    PendingNodes pending;
    pending.CountY = Grid->CountY();
    pending.FirstX = Grid->SegmentX(0).Center();
    pending.FirstY = Grid->SegmentY(0).Center();
    pending.Size = Grid->SizeX();
    pending.SizeY = Grid->SizeY();
    const std::size_t nodes = static_cast<std::size_t>(Grid->CountX()) * static_cast<std::size_t>(Grid->CountY());
    pending.Open.assign(nodes, 0);
    pending.DX.assign(nodes, 0.0);
    pending.DY.assign(nodes, 0.0);
    pending.Quality.assign(nodes, 0.0);
    for (int i = 0; i < Grid->CountX(); ++i)
        for (int j = 0; j < Grid->CountY(); ++j) {
            const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
            const std::size_t n = pending.Index(x, y);
            pending.Open[n] = missing(x, y) ? 1 : 0;
            pending.DX[n] = DX->g[x][y];
            pending.DY[n] = DY->g[x][y];
            pending.Quality[n] = Quality->g[x][y];
        }
    for (int i = 0; i < Grid->CountX(); ++i)
        for (int j = 0; j < Grid->CountY(); ++j) {
            const int x = Grid->SegmentX(i).Center(), y = Grid->SegmentY(j).Center();
            if (pending.Open[pending.Index(x, y)])
                Interpolate(x, y, x0[static_cast<std::size_t>(x)], x1[static_cast<std::size_t>(x)],
                            y0[static_cast<std::size_t>(y)], y1[static_cast<std::size_t>(y)], nullptr);
        }

    const int threads = std::clamp(ThreadCount > 0 ? ThreadCount : QLibGetThreadCount(), 1, std::max(1, w / 64));
    std::vector<std::thread> pool;
    struct Joiner {
        std::vector<std::thread>& Threads;
        ~Joiner()
        {
            for (std::thread& t : Threads)
                if (t.joinable())
                    t.join();
        }
    } joiner{pool};
    for (int k = 1; k < threads; ++k)
        pool.emplace_back(fillColumns, static_cast<int>(static_cast<long long>(w) * k / threads),
                          static_cast<int>(static_cast<long long>(w) * (k + 1) / threads), &pending);
    fillColumns(0, w / threads, &pending);
}

void TDisplacement::Smooth()
{
    if (!Grid || !DX || !DY)
        return;
    DX->FilterMean(Grid->SizeX() / 2, false);
    DY->FilterMean(Grid->SizeY() / 2, false);
}
