#include "analysis/Naevus.h"

#include "analysis/NaevusImage.h"

#include "QLib/QColourSpace.h"
#include "QLib/QConvexHull.h"
#include "QLib/QRegions.h"

#include <algorithm>
#include <array>
#include <cmath>


TNaevus::TNaevus(TNaevusImage* owner, double ppmm)
    : TNaevusAnalyseBase(owner), ID(owner ? owner->TakeID() : 0), FPpMM(ppmm),
      CMInPixel(std::make_unique<TQPointDouble>(0, 0, -1.0, -1.0)),
      MatchPoint(std::make_unique<TQPointDouble>()), Translation(std::make_unique<TQPointDouble>())
{
}

TNaevus::~TNaevus()
{
    if (Partner && Partner->Partner == this)
        Partner->Partner = nullptr;
    // The canvas keeps this naevus as the marker's data; the marker must not outlive it.
    if (Marker && Owner && Owner->Graph) {
        try {
            Owner->Graph->RemoveMarker(Marker);
        } catch (...) {
        }
    }
}

// ---- the formulas --------------------------------------------------------------------------

double TNaevus::LogArea(double areaMM)
{
    return std::log(areaMM <= 0.01 ? 0.01 : areaMM);
}

double TNaevus::Implausibility(double dB, double t, double form)
{
    return 0.268669789533387 * dB - 3.06682355480029 - 0.927626586034847 * t + 3.51678978319666 * std::log(form);
}

bool TNaevus::Plausible(double dB, double t, double form, double dP, double dGR)
{
    if (Implausibility(dB, t, form) > 3.5)
        return false;
    if (dP < 15)
        return false;
    // Skin greener than red is no skin.
    if (dGR > 10)
        return false;
    return !(form > 4.0);
}

double TNaevus::FindExponent(double C, double dV, double t, double ppmm)
{
    return 0.63257512560959 * std::log(C) - 1.915474371834 + 0.0161486127127473 * dV + 0.251003300411765 * t
         + 0.0422318107412401 * t * t + 0.00584059090326006 * ppmm;
}

double TNaevus::FindOdds(double A)
{
    if (std::abs(A) < 50)
        return std::min(std::exp(A), 10.0);
    return A < 0 ? 0.0 : 10.0;
}

double TNaevus::HullRatio(double hullPixels, double area)
{
    return area > 2 ? hullPixels / area : 1.0;
}

double TNaevus::ScoreFormula(double t, double form, double grad, double hullRatio, double C, double dB)
{
    const double g = std::log(hullRatio);
    return 6.16215489299179 - 0.447769611320509 * t + 1.20180014030109 * std::log(form)
         - 0.969010731057593 * std::log(std::max(grad, 0.5)) - 3.19340845018464 * g + 21.9192215178794 * g * g
         - 25.9150562396295 * g * g * g + 0.0204207003759424 * C - 0.0249985889704546 * dB
         + 0.0039915892351769 * dB * dB;
}

// ---- measuring -----------------------------------------------------------------------------

namespace {

// The twelve colour statistics of the pixels of `c` under `mask` (same size) within `box`
// (ROI coordinates; no masked pixel lies outside it): means of R, G, B;
// their standard deviations; means of the HSV bytes (ConvertColourSpace(6)); their standard
// deviations. Mean = sum / n (0 for none), sd = sqrt(sum of squared deviations / (n - 1)) for
// n > 1, else -1. The values are bytes, so each plane is counted into a histogram once and the
// deviations are summed per grey level; only the masked pixels are converted.
void ColourStats(const TQROIRGB& c, const TQROIL& mask, const QRect& box, double* out)
{
    std::array<std::array<int, 256>, 6> hist{};
    long long n = 0;
    for (int x = box.left(); x <= box.right(); ++x) {
        const unsigned char* l = mask.l[x];
        const std::uint32_t* rgb = c.RGB32[x];
        for (int y = box.top(); y <= box.bottom(); ++y) {
            if (l[y] == 0)
                continue;
            const int r = TQROIRGB::Red(rgb[y]), g = TQROIRGB::Green(rgb[y]), b = TQROIRGB::Blue(rgb[y]);
            const auto hsv = qlib_colour::Hsv(r, g, b);
            ++hist[0][static_cast<std::size_t>(r)];
            ++hist[1][static_cast<std::size_t>(g)];
            ++hist[2][static_cast<std::size_t>(b)];
            for (int k = 0; k < 3; ++k)
                ++hist[static_cast<std::size_t>(3 + k)][static_cast<std::size_t>(hsv[static_cast<std::size_t>(k)] & 255)];
            ++n;
        }
    }
    for (std::size_t k = 0; k < 6; ++k) {
        long long sum = 0;
        for (std::size_t v = 0; v < 256; ++v)
            sum += static_cast<long long>(v) * hist[k][v];
        const double mean = n > 0 ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
        double sq = 0.0;
        for (std::size_t v = 0; v < 256; ++v)
            if (hist[k][v] != 0) {
                const double d = static_cast<double>(v) - mean;
                sq += d * d * hist[k][v];
            }
        // Output order: RM GM BM RSD GSD BSD HM SM VM HSD SSD VSD.
        const std::size_t group = k / 3, channel = k % 3;
        out[group * 6 + channel] = mean;
        out[group * 6 + 3 + channel] = n > 1 ? std::sqrt(sq / static_cast<double>(n - 1)) : -1.0;
    }
}

// The value a copy of `grey` holds at (x, y) after Gradient(all = true): the larger absolute
// central difference along x or y over the neighbour pairs inside the ROI, or the grey value
// itself where there is no such pair.
int GradientAt(const TQROIU& grey, int x, int y)
{
    bool any = false;
    int v = 0;
    if (x > 0 && x < grey.maxX - 1) {
        v = std::abs(grey.g[x - 1][y] - grey.g[x + 1][y]);
        any = true;
    }
    if (y > 0 && y < grey.maxY - 1) {
        const int d = std::abs(grey.g[x][y - 1] - grey.g[x][y + 1]);
        v = any ? std::max(v, d) : d;
        any = true;
    }
    return any ? v : grey.g[x][y];
}

// The number of pixels of the filled convex hull of the mask. The hull only depends on the set
// pixels; a cut-out of their box with a one-pixel empty frame gives the same outline and
// filling as the whole mask at a fraction of the work.
int HullPixels(const TQROIL& mask)
{
    int x0, x1, y0, y1;
    if (!mask.BoundingBox(x0, x1, y0, y1, 1) || x0 < 1 || y0 < 1 || x1 > mask.maxX - 2 || y1 > mask.maxY - 2)
        return ConvexHull(mask)->CountL(false);
    const TQROIL box(&mask, x0 - 1, y0 - 1, x1 - x0 + 3, y1 - y0 + 3);
    return ConvexHull(box)->CountL(false);
}

} // namespace

bool TNaevus::Measure()
{
    if (!Grey || !Colour || !SkinGrey)
        return false;
    // The mole's pixels fill a small part of its window. What depends on them alone is taken over
    // their box with a frame of one pixel (where the window has room), which holds every mole
    // pixel and every neighbour of one: shape, border and statistics come out as on the window.
    int x0 = 0, x1 = Grey->maxX - 1, y0 = 0, y1 = Grey->maxY - 1;
    if (Grey->BoundingBox(x0, x1, y0, y1, 1)) {
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(Grey->maxX - 1, x1 + 1);
        y1 = std::min(Grey->maxY - 1, y1 + 1);
    } else {
        x0 = y0 = 0;
        x1 = Grey->maxX - 1;
        y1 = Grey->maxY - 1;
    }
    const QRect box(QPoint(x0, y0), QPoint(x1, y1));
    const TQROIU mole(Grey.get(), x0, y0, box.width(), box.height());

    double area = -1.0, perimeter = -1.0, form = -1.0;
    const bool any = ShapeMeasures(mole, area, perimeter, form);
    AreaInPixel = area;
    PerimeterInPixel = perimeter;
    Form = form;
    // A region without pixels has no shape; the logarithms below would be NaN and let it pass.
    if (!any || form <= 0.0)
        return false;
    // The rejection rules are checked as soon as their inputs are known: a rejected region is
    // destroyed at once, so the measurements it would have got are never seen.
    if (form > 4.0)
        return false;

    mole.MeanG(Brightness, false);
    int p10 = mole.Percentile(0.1, false);
    unsigned char lo = 0, hi = 0;
    if (mole.MinMaxG(lo, hi, false))
        p10 = std::max(p10, static_cast<int>(lo));
    BrightnessP10 = p10;
    SkinGrey->MeanG(BrightnessSkin, false);
    const double dP = BrightnessSkin - BrightnessP10;
    if (dP < 15)
        return false;
    // CenterOfGravity of Grey: the window's column and row numbers, summed in its order.
    double sx = 0.0, sy = 0.0;
    long long n = 0;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (Grey->l[x][y] != 0) {
                sx += x;
                sy += y;
                ++n;
            }
    CMInPixel->x = (n > 0 ? sx / static_cast<double>(n) : 0.0) + Grey->X0;
    CMInPixel->y = (n > 0 ? sy / static_cast<double>(n) : 0.0) + Grey->Y0;

    double moleStats[12], skinStats[12];
    ColourStats(*Colour, *Colour, box, moleStats);
    ColourStats(*Colour, *SkinGrey, QRect(0, 0, Colour->maxX, Colour->maxY), skinStats);
    double* const moleFields[12] = {&RM, &GM, &BM, &RSD, &GSD, &BSD, &HM, &SM, &VM, &HSD, &SSD, &VSD};
    double* const skinFields[12] = {&SkinRM, &SkinGM, &SkinBM, &SkinRSD, &SkinGSD, &SkinBSD,
                                    &SkinHM, &SkinSM, &SkinVM, &SkinHSD, &SkinSSD, &SkinVSD};
    for (int k = 0; k < 12; ++k) {
        *moleFields[k] = moleStats[k];
        *skinFields[k] = skinStats[k];
    }

    const double C = FlooredContrast(BrightnessSkin - Brightness);
    const double dV = SkinVSD - VSD;
    const double dB = SkinBSD - BSD;
    const double t = LogArea(AreaInPixel / (FPpMM * FPpMM));
    const double dGR = SkinGM - SkinRM;
    if (!Plausible(dB, t, Form, dP, dGR))
        return false;
    ScoreNaevusFind = FindOdds(FindExponent(C, dV, t, FPpMM));
    ComputeScore(mole, x0, y0, t, C, dB);
    return true;
}

void TNaevus::ComputeScore(const TQROIU& mole, int x0, int y0, double t, double C, double dB)
{
    // Contour(0, 0): the border points of the mole, in window coordinates.
    TQEdge border;
    ExtractBorder(mole, border);
    double sum = 0.0;
    for (const auto& p : border.FList)
        sum += GradientAt(*Grey, p->x + x0, p->y + y0);
    const int n = border.Count();
    const double grad = n > 0 ? FPpMM * (sum / n) : 0.0;

    double hullPixels = 0.0;
    if (AreaInPixel > 2)
        hullPixels = HullPixels(mole);
    Score = ScoreFormula(t, Form, grad, HullRatio(hullPixels, AreaInPixel), C, dB);
}

// ---- geometry ------------------------------------------------------------------------------

double TNaevus::DistanceMM(double x, double y) const
{
    return Distance(x, y, CMInMM_X(), CMInMM_Y());
}

bool TNaevus::Overlaps(const TNaevus* other) const
{
    if (other == this || !other || !Colour || !other->Colour)
        return false;
    const TQROIRGB& a = *Colour;
    const TQROIRGB& b = *other->Colour;
    if (std::max(a.X0, b.X0) >= std::min(a.X0 + a.maxX, b.X0 + b.maxX)
        || std::max(a.Y0, b.Y0) >= std::min(a.Y0 + a.maxY, b.Y0 + b.maxY))
        return false;
    bool hit = false;
    // Only the common rectangle can hold a shared pixel.
    const int d = a.X0 - b.X0, e = a.Y0 - b.Y0;
    const int xlo = std::max(0, -d), xhi = std::min(a.maxX, b.maxX - d);
    const int ylo = std::max(0, -e), yhi = std::min(a.maxY, b.maxY - e);
    for (int x = xlo; x < xhi && !hit; ++x) {
        const unsigned char* la = a.l[x];
        const unsigned char* lb = b.l[x + d];
        for (int y = ylo; y < yhi; ++y)
            if (la[y] != 0 && lb[y + e] != 0) {
                hit = true;
                break;
            }
    }
    return hit;
}

// ---- drawing -------------------------------------------------------------------------------

void TNaevus::DrawPreviewCircle(std::uint32_t colour, int radius)
{
    if (!Owner || !Owner->HasPreview())
        return;
    const int r = radius <= 0 ? DefaultRadius() : radius;
    Owner->Preview->DrawCircleAndRepaint(static_cast<int>(CMInPixel->x), static_cast<int>(CMInPixel->y), r, colour);
}

bool TNaevus::IsConspicuous() const
{
    return ScoreSuspicious >= (Owner ? Owner->ConspicuityLimit : 0.0);
}

void TNaevus::DrawMarker(std::uint32_t colour, int radius)
{
    if (!Owner)
        return;
    const int r = radius <= 0 ? DefaultRadius() : radius;
    if (Owner->HasPreview() && Visible)
        Owner->Preview->DrawCircle(static_cast<int>(CMInPixel->x), static_cast<int>(CMInPixel->y), r, colour);
    if (!Owner->Graph)
        return;
    if (!Marker) {
        const int cx = static_cast<int>(std::nearbyint(CMInPixel->x));
        const int cy = static_cast<int>(std::nearbyint(CMInPixel->y));
        Marker = Owner->Graph->AddCircleMarker(QRect(QPoint(cx - r, cy - r), QPoint(cx + r, cy + r)), 1, this);
    }
    if (!Marker)
        return;
    Owner->Graph->SetMarkerColour(Marker, colour);
    Owner->Graph->SetMarkerVisible(Marker, Visible);
}

bool TNaevus::MakeThumbnail(QImage& picture, double halfSideMM, bool withContour, std::uint32_t colour,
                            int thumbSize) const
{
    if (!CMInPixel || !Owner || !Owner->Image || !Colour || !Grey)
        return false;
    const TQROIRGB& image = *Owner->Image;
    int a = static_cast<int>(halfSideMM * FPpMM);
    a = std::max({a, Colour->maxX / 2, Colour->maxY / 2});
    const int left = std::max(0, static_cast<int>(CMInPixel->x - a));
    const int top = std::max(0, static_cast<int>(CMInPixel->y - a));
    const int right = std::min(image.maxX - 1, static_cast<int>(CMInPixel->x + a));
    const int bottom = std::min(image.maxY - 1, static_cast<int>(CMInPixel->y + a));
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return false;
    QImage bmp = TQROIRGB(&image, left - image.X0, top - image.Y0, w, h).ToBitmap();
    if (withContour) {
        std::unique_ptr<TQEdge> contour = Contour(Grey->X0 - left, Grey->Y0 - top);
        contour->SetColor(colour);
        const int side = thumbSize > 0 ? thumbSize : 1;
        const double s = std::ceil(std::max({1.0, static_cast<double>(w) / side, static_cast<double>(h) / side}));
        contour->DrawToBitmap(&bmp, s, s);
    }
    picture = std::move(bmp);
    return true;
}
