#include "workflow/ScaleCard.h"

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace varnel {

using namespace scalecard;

namespace {

// The longest side of the reduced copy the marker is searched on.
constexpr int SearchSide = 1600;

const cv::Ptr<cv::aruco::Dictionary>& CardDictionary()
{
    static const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
    return dictionary;
}

// Bilinear grey value at a sub-pixel position of a grey picture; false outside.
bool Sample(const cv::Mat& grey, double x, double y, double& value)
{
    if (!(x >= 0.0 && y >= 0.0 && x <= grey.cols - 1.001 && y <= grey.rows - 1.001))
        return false;
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    const uchar* r0 = grey.ptr<uchar>(y0);
    const uchar* r1 = grey.ptr<uchar>(y0 + 1);
    value = (r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy;
    return true;
}

struct Line {
    cv::Point2d p, d; // a point and the unit direction
};

bool Intersect(const Line& a, const Line& b, cv::Point2d& at)
{
    const double den = a.d.x * b.d.y - a.d.y * b.d.x;
    if (std::abs(den) < 1e-9)
        return false;
    const cv::Point2d w = b.p - a.p;
    const double t = (w.x * b.d.y - w.y * b.d.x) / den;
    at = a.p + a.d * t;
    return true;
}

// One pass of the edge refinement: every side of the quadrilateral (clockwise, the marker dark
// inside) is sampled across at points along its middle; the edge lies where the profile crosses
// half-way between the dark plateau inside and the bright one outside. `reach` pixels each way.
bool RefineCorners(const cv::Mat& grey, std::array<cv::Point2d, 4>& c, double reach)
{
    std::array<Line, 4> lines;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = c[i], b = c[(i + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length < 8.0)
            return false;
        const cv::Point2d dir = (b - a) / length;
        // Clockwise in image coordinates (y down): the outside is to the left of a -> b.
        const cv::Point2d out(dir.y, -dir.x);
        const int samples = std::clamp(int(length / 2.0), 12, 120);
        const double step = 0.25;
        const int n = int(std::ceil(reach / step));
        std::vector<cv::Point2f> points;
        points.reserve(std::size_t(samples));
        std::vector<double> profile(std::size_t(2 * n + 1));
        for (int s = 0; s < samples; ++s) {
            // The middle 70 %: near the corners the neighbouring edge bends the profile.
            const double t = 0.15 + 0.7 * (s + 0.5) / samples;
            const cv::Point2d base = a + (b - a) * t;
            bool inside = true;
            for (int k = -n; k <= n && inside; ++k) {
                const cv::Point2d q = base + out * (k * step);
                inside = Sample(grey, q.x, q.y, profile[std::size_t(k + n)]);
            }
            if (!inside)
                continue;
            const int quarter = std::max(1, n / 3);
            double dark = 0.0, bright = 0.0;
            for (int k = 0; k < quarter; ++k) {
                dark += profile[std::size_t(k)];
                bright += profile[std::size_t(2 * n - k)];
            }
            dark /= quarter;
            bright /= quarter;
            if (bright - dark < 20.0)
                continue;
            // The steepest rise, then the mid-level crossing next to it.
            int steepest = 1;
            double rise = -1e9;
            for (int k = 1; k < 2 * n; ++k) {
                const double g = profile[std::size_t(k + 1)] - profile[std::size_t(k - 1)];
                if (g > rise) {
                    rise = g;
                    steepest = k;
                }
            }
            const double mid = 0.5 * (dark + bright);
            int k = steepest;
            while (k > 0 && profile[std::size_t(k)] > mid)
                --k;
            while (k < 2 * n - 1 && profile[std::size_t(k + 1)] < mid)
                ++k;
            const double v0 = profile[std::size_t(k)], v1 = profile[std::size_t(k + 1)];
            if (!(v0 <= mid && v1 >= mid) || v1 - v0 < 1e-6)
                continue;
            const double offset = (k - n + (mid - v0) / (v1 - v0)) * step;
            const cv::Point2d at = base + out * offset;
            points.emplace_back(float(at.x), float(at.y));
        }
        if (points.size() < 6)
            return false;
        cv::Vec4f fit;
        cv::fitLine(points, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
        lines[std::size_t(i)] = {cv::Point2d(fit[2], fit[3]), cv::Point2d(fit[0], fit[1])};
    }
    std::array<cv::Point2d, 4> refined;
    for (int i = 0; i < 4; ++i)
        if (!Intersect(lines[std::size_t((i + 3) % 4)], lines[std::size_t(i)], refined[std::size_t(i)]))
            return false;
    // A refinement that moved a corner farther than it searched found another edge.
    for (int i = 0; i < 4; ++i)
        if (cv::norm(refined[std::size_t(i)] - c[std::size_t(i)]) > 2.0 * reach + 1.0)
            return false;
    c = refined;
    return true;
}

// Mean grey along a closed ring of the marker: `inset` in marker units (0 = the edge, positive
// inwards, negative outwards), sampled through the homography.
double RingMean(const cv::Mat& grey, const cv::Matx33d& h, double inset)
{
    double sum = 0.0;
    int count = 0;
    const double lo = inset, hi = 1.0 - inset;
    for (int i = 0; i < 64; ++i) {
        const double t = lo + (hi - lo) * (i + 0.5) / 64.0;
        const cv::Point2d unit[4] = {{t, lo}, {hi, t}, {t, hi}, {lo, t}};
        for (const cv::Point2d& u : unit) {
            const cv::Vec3d p = h * cv::Vec3d(u.x, u.y, 1.0);
            double v = 0.0;
            if (std::abs(p[2]) > 1e-12 && Sample(grey, p[0] / p[2], p[1] / p[2], v)) {
                sum += v;
                ++count;
            }
        }
    }
    return count ? sum / count : -1.0;
}

} // namespace

std::array<std::array<bool, MarkerCells>, MarkerCells> ScaleCardMarkerCells()
{
    // Drawn by the dictionary at one pixel a cell, so the cells are exactly the marker's bits.
    cv::Mat bits;
    CardDictionary()->drawMarker(MarkerId, MarkerCells, bits, 1);
    std::array<std::array<bool, MarkerCells>, MarkerCells> cells{};
    for (int y = 0; y < MarkerCells; ++y)
        for (int x = 0; x < MarkerCells; ++x)
            cells[std::size_t(y)][std::size_t(x)] = bits.at<uchar>(y, x) < 128;
    return cells;
}

ScaleCardFind FindScaleCard(const QImage& photo, double markerSideMm)
{
    ScaleCardFind result;
    if (photo.isNull() || photo.width() < 16 || photo.height() < 16 || !(markerSideMm >= MinMarkerSideMm)
        || !(markerSideMm <= MaxMarkerSideMm))
        return result;
    const QImage rgb = photo.format() == QImage::Format_RGB888 ? photo : photo.convertToFormat(QImage::Format_RGB888);
    const cv::Mat full(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));

    // 1. The marker on a reduced copy.
    const int longer = std::max(rgb.width(), rgb.height());
    const int factor = std::max(1, (longer + SearchSide - 1) / SearchSide);
    cv::Mat reduced, small;
    if (factor > 1)
        cv::resize(full, reduced, cv::Size(rgb.width() / factor, rgb.height() / factor), 0, 0, cv::INTER_AREA);
    else
        reduced = full;
    cv::cvtColor(reduced, small, cv::COLOR_RGB2GRAY);

    const cv::Ptr<cv::aruco::DetectorParameters> params = cv::aruco::DetectorParameters::create();
    params->cornerRefinementMethod = cv::aruco::CORNER_REFINE_NONE;
    // Skin, moles and hairs make few squares; of those, none may pass for the card's marker.
    params->errorCorrectionRate = 0.3;
    params->minMarkerPerimeterRate = std::max(0.01, 4.0 * 24.0 / std::max(small.cols, small.rows));
    std::vector<std::vector<cv::Point2f>> found;
    std::vector<int> ids;
    cv::aruco::detectMarkers(small, CardDictionary(), found, ids, params);
    int best = -1;
    double bestArea = 0.0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != MarkerId)
            continue;
        const double area = std::abs(cv::contourArea(found[i]));
        if (area > bestArea) {
            bestArea = area;
            best = int(i);
        }
    }
    if (best < 0)
        return result;

    // 2. Full resolution, only around the marker: its corners in full-size pixels (the centre of
    // reduced pixel x covers full pixels f x .. f x + f - 1).
    std::array<cv::Point2d, 4> c;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f p = found[std::size_t(best)][std::size_t(i)];
        c[std::size_t(i)] = cv::Point2d((p.x + 0.5) * factor - 0.5, (p.y + 0.5) * factor - 0.5);
    }
    double side = 0.0;
    for (int i = 0; i < 4; ++i)
        side += cv::norm(c[std::size_t(i)] - c[std::size_t((i + 1) % 4)]) / 4.0;
    const double cell = side / MarkerCells;
    const int margin = int(std::ceil(cell * 1.5 + 2.0 * factor + 4.0));
    cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>{c[0], c[1], c[2], c[3]});
    box = cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin)
        & cv::Rect(0, 0, full.cols, full.rows);
    cv::Mat grey;
    cv::cvtColor(full(box), grey, cv::COLOR_RGB2GRAY);
    for (cv::Point2d& p : c)
        p -= cv::Point2d(box.x, box.y);
    // Two passes: the first from the reduced copy's corners (off by up to a reduced pixel or
    // two), the second close around the first's lines.
    const double reach1 = std::min(2.0 * factor + 3.0, 0.45 * cell);
    if (!RefineCorners(grey, c, reach1) || !RefineCorners(grey, c, std::min(3.0, 0.45 * cell)))
        return result;

    // 3. A printed card: the dark border against the white quiet zone around it.
    const std::vector<cv::Point2f> unitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<cv::Point2f> corners = {c[0], c[1], c[2], c[3]};
    const cv::Matx33d toPixels(cv::getPerspectiveTransform(unitSquare, corners));
    const double border = RingMean(grey, toPixels, 0.5 / MarkerCells);
    const double quiet = RingMean(grey, toPixels, -0.4 / MarkerCells);
    if (border < 0.0 || quiet < 0.0 || quiet - border < 40.0)
        return result;

    // 4. The scale at the marker's centre.
    const std::vector<cv::Point2f> markerMm = {{0, 0}, {float(markerSideMm), 0}, {float(markerSideMm), float(markerSideMm)},
                                               {0, float(markerSideMm)}};
    const cv::Matx33d h(cv::getPerspectiveTransform(markerMm, corners));
    const double u = markerSideMm / 2, v = markerSideMm / 2;
    const double w = h(2, 0) * u + h(2, 1) * v + h(2, 2);
    const double x = (h(0, 0) * u + h(0, 1) * v + h(0, 2)) / w;
    const double y = (h(1, 0) * u + h(1, 1) * v + h(1, 2)) / w;
    const cv::Matx22d jacobian((h(0, 0) - x * h(2, 0)) / w, (h(0, 1) - x * h(2, 1)) / w, (h(1, 0) - y * h(2, 0)) / w,
                               (h(1, 1) - y * h(2, 1)) / w);
    cv::Mat singular;
    cv::SVD::compute(cv::Mat(jacobian), singular, cv::SVD::NO_UV);
    const double s1 = singular.at<double>(0), s2 = singular.at<double>(1);
    if (!(s1 > 0.0) || !std::isfinite(s1))
        return result;

    result.found = true;
    result.pixelsPerMm = s1;
    result.obliquityDeg = std::acos(std::clamp(s2 / s1, 0.0, 1.0)) * 180.0 / M_PI;
    result.trusted = result.obliquityDeg <= MaxTrustedObliquityDeg;
    for (int i = 0; i < 4; ++i)
        result.corners[std::size_t(i)] = QPointF(c[std::size_t(i)].x + box.x, c[std::size_t(i)].y + box.y);

    // 5. The card around the marker, in marker units of the print.
    const double unit = markerSideMm / MarkerSideMm;
    const double cardMm[4][2] = {{-MarkerLeftMm, -MarkerTopMm},
                                 {CardWidthMm - MarkerLeftMm, -MarkerTopMm},
                                 {CardWidthMm - MarkerLeftMm, CardHeightMm - MarkerTopMm},
                                 {-MarkerLeftMm, CardHeightMm - MarkerTopMm}};
    for (const auto& m : cardMm) {
        const cv::Vec3d p = h * cv::Vec3d(m[0] * unit, m[1] * unit, 1.0);
        result.card << QPointF(p[0] / p[2] + box.x, p[1] / p[2] + box.y);
    }
    const QRectF bounds = result.card.boundingRect();
    const double grow = 0.02 * std::max(bounds.width(), bounds.height());
    result.cardBounds = bounds.adjusted(-grow, -grow, grow, grow).toAlignedRect() & rgb.rect();
    return result;
}

} // namespace varnel
