#include "Photogen.h"

#include "Random.h"
#include "workflow/RunRecord.h"
#include "workflow/PairGeometry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace photogen {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int AngleSteps = 256;

struct Vec2 {
    double x = 0, y = 0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double Length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

struct Rgb {
    double r = 0, g = 0, b = 0;
};

double SmoothStep(double e0, double e1, double x)
{
    if (x <= e0)
        return 0;
    if (x >= e1)
        return 1;
    const double t = (x - e0) / (e1 - e0);
    return t * t * (3 - 2 * t);
}

double SrgbToLinear(double v)
{
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Value noise in [-1, 1] on the integer lattice, quintic interpolation.
double ValueNoise(double x, double y, std::uint64_t salt)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::int64_t(fx), iy = std::int64_t(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    const double sy = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    const double a = Hash01(ix, iy, salt), b = Hash01(ix + 1, iy, salt);
    const double c = Hash01(ix, iy + 1, salt), d = Hash01(ix + 1, iy + 1, salt);
    const double top = a + (b - a) * sx, bottom = c + (d - c) * sx;
    return 2 * (top + (bottom - top) * sy) - 1;
}

double Fbm(double x, double y, int octaves, std::uint64_t salt)
{
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(x, y, salt + std::uint64_t(o) * 0x9E37ull);
        norm += amp;
        amp *= 0.5;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
    }
    return sum / norm;
}

// ---- The surface -----------------------------------------------------------------------

// A pigmented spot: a mole (reported) or a freckle (texture only). Its outline is an ellipse
// with a few harmonics; the 50 % level of the soft border lies on that outline.
struct Spot {
    bool mole = true;
    int id = 0;
    QString change = "unchanged";
    Vec2 centre;                       // outline origin, millimetres
    double aspect = 1, angle = 0;
    std::array<double, 5> harmAmp{}, harmPhase{};
    bool exists[2] = {true, true};     // baseline, follow-up
    double scale[2] = {1, 1};          // outline scale per photograph (growth)
    double density[2] = {1, 1};
    double centreBoost = 0;
    double border = 0.2;               // half width of the soft border, millimetres
    Rgb absorb{0.75, 1.05, 1.25};
    std::uint64_t salt = 0;
    // The realistic look (RestyleRealistic): 0 the classic profile, 1 a reticular network,
    // 2 blotches; the mesh of the network in millimetres and its direction.
    int pattern = 0;
    double patternScale = 0.4, patternAngle = 0;
    std::array<double, AngleSteps + 1> unitRadius{}; // outline for scale 1, millimetres
    double unitRmax = 0;
    double unitArea = 0;
    Vec2 unitCentroidOffset;

    double rmax() const { return unitRmax * std::max(scale[0], scale[1]); }
    double radiusAt(double theta, int state) const
    {
        double t = theta / (2 * Pi) * AngleSteps;
        if (t < 0)
            t += AngleSteps;
        int i = int(t);
        if (i >= AngleSteps)
            i = AngleSteps - 1;
        const double f = t - i;
        return (unitRadius[i] + (unitRadius[i + 1] - unitRadius[i]) * f) * scale[state];
    }
    double equivalentDiameter(int state) const { return 2 * std::sqrt(unitArea / Pi) * scale[state]; }
    Vec2 centroid(int state) const { return centre + unitCentroidOffset * scale[state]; }
};

// Builds the outline for an equivalent diameter `diameter` at scale 1.
void ShapeSpot(Spot& s, double diameter)
{
    std::array<double, AngleSteps + 1> raw{};
    for (int i = 0; i <= AngleSteps; ++i) {
        const double th = 2 * Pi * i / AngleSteps;
        const double c = std::cos(th - s.angle), sn = std::sin(th - s.angle);
        // Ellipse with semi-axes sqrt(aspect) and 1/sqrt(aspect).
        const double a = std::sqrt(s.aspect), b = 1 / a;
        double r = 1 / std::sqrt((c * c) / (a * a) + (sn * sn) / (b * b));
        double h = 1;
        for (int k = 0; k < 5; ++k)
            h += s.harmAmp[k] * std::cos((k + 2) * th + s.harmPhase[k]);
        raw[i] = r * h;
    }
    double area = 0, mx = 0, my = 0;
    for (int i = 0; i < AngleSteps; ++i) {
        const double th = 2 * Pi * (i + 0.5) / AngleSteps;
        const double r = 0.5 * (raw[i] + raw[i + 1]);
        const double dA = 0.5 * r * r * (2 * Pi / AngleSteps);
        area += dA;
        mx += dA * (2.0 / 3.0) * r * std::cos(th);
        my += dA * (2.0 / 3.0) * r * std::sin(th);
    }
    const double k = (diameter / 2) / std::sqrt(area / Pi);
    s.unitRmax = 0;
    for (int i = 0; i <= AngleSteps; ++i) {
        s.unitRadius[i] = raw[i] * k;
        s.unitRmax = std::max(s.unitRmax, s.unitRadius[i]);
    }
    s.unitArea = area * k * k;
    s.unitCentroidOffset = Vec2{mx / area, my / area} * k;
}

struct Hair {
    std::vector<Vec2> points;  // polyline, millimetres
    double width = 0.06;
    double opacity = 0.5;
    Rgb colour;
    Vec2 lo, hi;               // bounding box
    bool exists[2] = {true, true}; // baseline, follow-up
};

double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b)
{
    const Vec2 ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Length(p - (a + ab * t));
}

// Skin colours (sRGB) from very light to dark.
Rgb SkinTone(double t)
{
    static const Rgb tones[] = {{236, 206, 184}, {222, 184, 156}, {200, 156, 120},
                                {158, 114, 82},  {102, 72, 52}};
    t = std::clamp(t, 0.0, 1.0) * 4;
    const int i = std::min(3, int(t));
    const double f = t - i;
    const Rgb a = tones[i], b = tones[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// How one camera sees the surface, and how it renders.
struct Camera {
    bool followup = false;
    int width = 0, height = 0;
    double pixelsPerMm = 1;     // nominal
    // Lighting in picture coordinates.
    double gain = 1;
    Rgb whiteBalance{1, 1, 1};
    double gradX = 0, gradY = 0;
    double vignette = 0.2;
    double curveAngle = 0, curve = 0.1;
    double blurSigma = 0.7;
    double noise = 1.5;
};

struct Scene {
    Options opt;
    double ppmB = 1;                 // baseline pixels per millimetre
    double a11 = 1, a12 = 0, a21 = 0, a22 = 1, tx = 0, ty = 0; // baseline px -> follow-up px
    double i11 = 1, i12 = 0, i21 = 0, i22 = 1;                 // inverse of the linear part
    struct Wave {
        double kx, ky, phase, ampX, ampY;
    };
    std::vector<Wave> waves;         // non-rigid part, in follow-up millimetres
    double ppmF = 1;                 // nominal follow-up pixels per millimetre
    Rgb skin;                        // linear base reflectance
    std::uint64_t textureSalt = 0;
    double poreDepth = 0.1, lineStrength = 0.025, lineAngle = 0;
    double lineCos = 1, lineSin = 0; // of lineAngle, once rather than per pixel
    std::vector<Spot> spots;         // moles first, then freckles
    std::vector<Hair> hairs;
    Camera cam[2];
    int quality[2] = {90, 90};       // JPEG quality per photograph
    // The view of each photograph: 0 the straight baseline camera, 1 the follow-up camera. From
    // step 2 on both photographs are follow-up views.
    int view[2] = {0, 1};

    // Grid of objects over the surface.
    Vec2 gridLo;
    double cell = 4;
    int gridW = 0, gridH = 0;
    std::vector<std::vector<int>> grid; // index >= 0 spot, < 0 hair (~i)

    Vec2 deformation(Vec2 pf) const
    {
        const double u = pf.x / ppmF, v = pf.y / ppmF;
        Vec2 d;
        for (const Wave& w : waves) {
            const double s = std::sin(w.kx * u + w.ky * v + w.phase);
            d.x += w.ampX * s;
            d.y += w.ampY * std::cos(w.kx * u - w.ky * v + 0.7 * w.phase);
        }
        return d * ppmB;
    }
    // Follow-up pixel -> baseline pixel (exact, explicit).
    Vec2 followupToBaseline(Vec2 pf) const
    {
        const double x = pf.x - tx, y = pf.y - ty;
        return Vec2{i11 * x + i12 * y, i21 * x + i22 * y} + deformation(pf);
    }
    Vec2 affine(Vec2 pb) const { return {a11 * pb.x + a12 * pb.y + tx, a21 * pb.x + a22 * pb.y + ty}; }
    // Baseline pixel -> follow-up pixel, the inverse of followupToBaseline by fixed-point
    // iteration (the deformation is smooth and small, so this contracts quickly).
    Vec2 baselineToFollowup(Vec2 pb) const
    {
        Vec2 pf = affine(pb);
        for (int i = 0; i < 60; ++i) {
            const Vec2 next = affine(pb - deformation(pf));
            const bool done = Length(next - pf) < 1e-9;
            pf = next;
            if (done)
                break;
        }
        return pf;
    }
    Vec2 pixelToWorld(int state, Vec2 p) const
    {
        return (view[state] == 0 ? p : followupToBaseline(p)) * (1.0 / ppmB);
    }
    Vec2 worldToPixel(int state, Vec2 w) const
    {
        const Vec2 pb = w * ppmB;
        return view[state] == 0 ? pb : baselineToFollowup(pb);
    }
};

// ---- Building the surface --------------------------------------------------------------

bool InsideFrame(Vec2 p, int w, int h, double margin)
{
    return p.x >= margin && p.y >= margin && p.x <= w - 1 - margin && p.y <= h - 1 - margin;
}

Spot MakeMole(Rng& rng, Vec2 centre, double diameter)
{
    Spot s;
    s.centre = centre;
    s.aspect = rng.uniform(1.0, 1.45);
    s.angle = rng.uniform(0, Pi);
    const double rough = rng.uniform(0.03, 0.08);
    for (int k = 0; k < 5; ++k) {
        s.harmAmp[k] = rough * rng.uniform(0.3, 1.0) / (1 + 0.6 * k);
        s.harmPhase[k] = rng.uniform(0, 2 * Pi);
    }
    s.density[0] = s.density[1] = rng.uniform(0.8, 1.8);
    s.centreBoost = rng.chance(0.4) ? rng.uniform(0.3, 0.7) : rng.uniform(0.0, 0.15);
    s.border = rng.uniform(0.1, 0.25) * std::sqrt(diameter / 3);
    const double hue = rng.uniform(-1, 1);
    s.absorb = {0.8 + 0.08 * hue, 1.3, 1.7 - 0.15 * hue};
    s.salt = rng.next();
    ShapeSpot(s, diameter);
    return s;
}

Spot MakeFreckle(Rng& rng, Vec2 centre)
{
    Spot s = MakeMole(rng, centre, rng.uniform(0.9, 2.6));
    s.mole = false;
    s.density[0] = s.density[1] = rng.uniform(0.12, 0.3);
    s.centreBoost = 0.2;
    s.border = rng.uniform(0.25, 0.5);
    s.absorb = {0.55, 0.95, 1.45};
    return s;
}

// The realistic look, the moles at the region's edge and the light of a chain (at the end).
void RestyleRealistic(Spot& s);
double RealisticPigment(const Spot& s, Vec2 w);
void PlaceEdgeMoles(Scene& sc);
double ExposureOf(const Options& o, int photograph);

// Smallest clearance between the outline of `s` (all photographs) and every other spot.
bool SpotFits(const std::vector<Spot>& spots, const Spot& s, double gapMm)
{
    for (const Spot& o : spots)
        if (Length(o.centre - s.centre) < o.rmax() + o.border + s.rmax() + s.border + gapMm)
            return false;
    return true;
}

// The pair of step K (K >= 2): the moles as the follow-up of step K-1 showed them and as one
// more round of changes leaves them, both seen by the follow-up camera. Runs after the freckles
// and hairs are placed, so the skin stays the skin of step 1.
void ChainStep(Scene& sc, std::size_t moleCount)
{
    const int k = sc.opt.step;
    sc.view[0] = 1;
    sc.cam[0] = sc.cam[1];
    if (!sc.opt.exposures.empty()) // the baseline is the follow-up of step K-1, in its light
        sc.cam[0].gain *= std::pow(ExposureOf(sc.opt, k - 1) / ExposureOf(sc.opt, k), 2.4);
    // Diameter after `s` rounds: the first growth, then half of it again per round.
    // Slow growth: the first growth again every round.
    const double later = sc.opt.slowGrowth ? 1.0 : 0.5;
    auto grownScale = [later](const Spot& m, double first, int s) {
        const double d = m.equivalentDiameter(0) / m.scale[0];
        const double delta = (first - 1) * d;
        return s == 0 ? 1.0 : (d + delta * (1 + later * (s - 1))) / d;
    };
    for (std::size_t i = 0; i < moleCount; ++i) {
        Spot& m = sc.spots[i];
        if (m.change == "grown") {
            const double first = m.scale[1];
            m.scale[0] = grownScale(m, first, k - 1);
            m.scale[1] = grownScale(m, first, k);
        } else if (m.change == "darkened") {
            m.density[0] = m.density[1];
            m.change = "unchanged";
        } else if (m.change == "vanished") {
            m.exists[0] = false;
        } else if (m.change == "new") {
            m.exists[0] = true;
            m.change = "unchanged";
        }
    }
    // The moles that appear in rounds 2 .. K, each round from its own random numbers so every
    // step places them alike; away from every mole, freckle and hair.
    const Camera& cf = sc.cam[1];
    const double margin = std::max(0.05 * std::min(cf.width, cf.height), 10.0);
    int nextId = int(moleCount) + 1;
    for (int round = 2; round <= k; ++round) {
        Rng rng(sc.opt.seed * 0x2545F4914F6CDD1Dull + 0x51ED2700ull + std::uint64_t(round));
        const int fresh = rng.range(1, 2);
        for (int n = 0, attempt = 0; n < fresh && attempt < 2000; ++attempt) {
            const Vec2 px{rng.uniform(0, cf.width), rng.uniform(0, cf.height)};
            Spot m = MakeMole(rng, sc.pixelToWorld(1, px), rng.uniform(3.0, 5.0));
            if (sc.opt.look == Options::LookRealistic)
                RestyleRealistic(m);
            m.exists[0] = round < k;
            m.change = round == k ? "new" : "unchanged";
            bool clear = InsideFrame(px, cf.width, cf.height, m.rmax() * sc.ppmF + margin) && SpotFits(sc.spots, m, 2.0);
            for (const Hair& h : sc.hairs)
                for (const Vec2& q : h.points)
                    clear = clear && Length(m.centre - q) > m.rmax() + 1.0;
            if (!clear)
                continue;
            m.id = nextId++;
            sc.spots.push_back(m);
            ++n;
        }
    }
}

// How a hair looks: its length, bend and segments, and the ranges its width, opacity and
// darkness are drawn from (colour = base - span * darkness per channel).
struct HairLook {
    double lengthLo, lengthHi, bend;
    int segments;
    double widthLo, widthHi, opacityLo, opacityHi;
    Rgb base, span;
    double clearanceMm;  // least distance from every mole's rim
};

// Draws one hair from `start` (length, direction, bend, then width, opacity and darkness, in that
// order from `rng`); false when it comes within look.clearanceMm of a mole's rim.
bool MakeHair(Rng& rng, Vec2 start, const HairLook& look, const Scene& sc, std::size_t moleCount, Hair& h)
{
    const double len = rng.uniform(look.lengthLo, look.lengthHi);
    double dir = rng.uniform(0, 2 * Pi);
    const double bend = rng.uniform(-look.bend, look.bend);
    Vec2 p = start;
    h.points.push_back(p);
    for (int s = 0; s < look.segments; ++s) {
        dir += bend;
        p = p + Vec2{std::cos(dir), std::sin(dir)} * (len / look.segments);
        h.points.push_back(p);
    }
    h.width = rng.uniform(look.widthLo, look.widthHi);
    h.opacity = rng.uniform(look.opacityLo, look.opacityHi);
    const double dark = rng.uniform();
    h.colour = {look.base.r - look.span.r * dark, look.base.g - look.span.g * dark, look.base.b - look.span.b * dark};
    for (std::size_t i = 0; i < moleCount; ++i)
        for (const Vec2& q : h.points)
            if (Length(sc.spots[i].centre - q) < sc.spots[i].rmax() + look.clearanceMm)
                return false;
    h.lo = h.hi = h.points[0];
    for (const Vec2& q : h.points) {
        h.lo = {std::min(h.lo.x, q.x), std::min(h.lo.y, q.y)};
        h.hi = {std::max(h.hi.x, q.x), std::max(h.hi.y, q.y)};
    }
    return true;
}

void BuildScene(Scene& sc)
{
    const Options& o = sc.opt;
    Rng root(o.seed * 0x2545F4914F6CDD1Dull + 0x1234567ull);
    Rng rngCam = root.split(), rngMoles = root.split(), rngTex = root.split(), rngHair = root.split(),
        rngWarp = root.split(), rngChange = root.split();

    // The variation's numbers, every one drawn whatever is switched on (Photogen.h).
    Rng rngVar(o.seed * 0x9FB21C651E98DF25ull + 0xA11CE5ull);
    Rng rngVarHair = rngVar.split();
    const double varExposure = rngVar.uniform(0.9, 1.1);
    const double varWbRed = rngVar.uniform(0.93, 1.07), varWbBlue = rngVar.uniform(0.9, 1.1);
    const double varVignette = rngVar.uniform(0.2, 0.45);
    const double varGradDir = rngVar.uniform(0, 2 * Pi), varGradMag = rngVar.uniform(0.15, 0.3);
    const double varCurveAngle = rngVar.uniform(0, Pi), varCurve = rngVar.uniform(0.1, 0.25);
    const double varResolution = rngVar.uniform(0.75, 1.34);
    const double varBlur = rngVar.uniform(1.0, 1.8);
    const int varQuality[2] = {rngVar.range(70, 95), rngVar.range(70, 95)};
    const unsigned vary = o.variation;

    Camera& cb = sc.cam[0];
    Camera& cf = sc.cam[1];
    cb.width = o.width;
    cb.height = o.height;
    cf.followup = true;
    cf.width = o.followupWidth > 0 ? o.followupWidth : o.width;
    cf.height = o.followupHeight > 0 ? o.followupHeight : o.height;
    // Another camera: more or fewer pixels for the same view (a size given stays as given).
    const double resolution = (vary & VaryCamera) ? varResolution : 1.0;
    if ((vary & VaryCamera) && o.followupWidth <= 0) {
        cf.width = std::clamp(int(std::lround(o.width * resolution)), 32, 8000);
        cf.height = std::clamp(int(std::lround(o.height * resolution)), 32, 8000);
    }
    for (int st = 0; st < 2; ++st)
        sc.quality[st] = (vary & VaryJpeg) ? varQuality[st] : o.quality;
    sc.ppmB = o.pixelsPerMm > 0 ? o.pixelsPerMm : o.width / 250.0;
    cb.pixelsPerMm = sc.ppmB;

    // Global map: rotation and scale about the picture centres, and a shift.
    const double rot = (std::isnan(o.rotationDeg) ? rngWarp.uniform(-10, 10) : o.rotationDeg) * Pi / 180;
    double scale = std::isnan(o.scale) ? rngWarp.uniform(0.85, 1.25) : o.scale;
    if (std::isnan(o.scale))
        scale = std::clamp(scale * resolution, 0.5, 2.0);
    const double shiftX = rngWarp.uniform(-0.04, 0.04) * cf.width;
    const double shiftY = rngWarp.uniform(-0.04, 0.04) * cf.height;
    sc.a11 = scale * std::cos(rot);
    sc.a12 = -scale * std::sin(rot);
    sc.a21 = scale * std::sin(rot);
    sc.a22 = scale * std::cos(rot);
    const Vec2 cB{(cb.width - 1) / 2.0, (cb.height - 1) / 2.0};
    const Vec2 cF{(cf.width - 1) / 2.0 + shiftX, (cf.height - 1) / 2.0 + shiftY};
    sc.tx = cF.x - (sc.a11 * cB.x + sc.a12 * cB.y);
    sc.ty = cF.y - (sc.a21 * cB.x + sc.a22 * cB.y);
    const double det = sc.a11 * sc.a22 - sc.a12 * sc.a21;
    sc.i11 = sc.a22 / det;
    sc.i12 = -sc.a12 / det;
    sc.i21 = -sc.a21 / det;
    sc.i22 = sc.a11 / det;
    sc.ppmF = sc.ppmB * scale;
    cf.pixelsPerMm = sc.ppmF;

    // Non-rigid part: three long waves whose amplitudes add up to at most deformMm.
    const double diagMm = std::hypot(cf.width, cf.height) / sc.ppmF;
    for (int k = 0; k < 3; ++k) {
        Scene::Wave w;
        const double lambda = std::max(60.0, diagMm * rngWarp.uniform(0.6, 1.4));
        const double dir = rngWarp.uniform(0, 2 * Pi);
        w.kx = 2 * Pi / lambda * std::cos(dir);
        w.ky = 2 * Pi / lambda * std::sin(dir);
        w.phase = rngWarp.uniform(0, 2 * Pi);
        w.ampX = o.deformMm / 3 * rngWarp.uniform(0.4, 1.0);
        w.ampY = o.deformMm / 3 * rngWarp.uniform(0.4, 1.0);
        sc.waves.push_back(w);
    }

    // Skin.
    double type = o.skinType >= 0 ? o.skinType : rngTex.uniform(0.0, 0.75);
    if (o.look == Options::LookRealistic && o.skinType < 0)
        type *= 0.45; // light skin, on which such nevi are seen most
    const Rgb tone = SkinTone(type);
    const Rgb jitter{rngTex.uniform(-6, 6), rngTex.uniform(-6, 6), rngTex.uniform(-6, 6)};
    sc.skin = {SrgbToLinear(tone.r + jitter.r), SrgbToLinear(tone.g + jitter.g), SrgbToLinear(tone.b + jitter.b)};
    if (o.look == Options::LookRealistic) // pinkish
        sc.skin = {sc.skin.r * 1.04, sc.skin.g * 0.95, sc.skin.b * 0.98};
    sc.textureSalt = rngTex.next();
    sc.poreDepth = rngTex.uniform(0.2, 0.32);
    sc.lineStrength = rngTex.uniform(0.06, 0.1);
    sc.lineAngle = rngTex.uniform(0, Pi);
    sc.lineCos = std::cos(sc.lineAngle);
    sc.lineSin = std::sin(sc.lineAngle);

    // Cameras: lighting, white balance, focus and noise of each photograph.
    for (Camera* c : {&cb, &cf}) {
        c->gain = rngCam.uniform(0.92, 1.06);
        c->whiteBalance = {rngCam.uniform(0.96, 1.04), 1.0, rngCam.uniform(0.93, 1.05)};
        const double gdir = rngCam.uniform(0, 2 * Pi), gmag = rngCam.uniform(0.06, 0.2);
        c->gradX = gmag * std::cos(gdir);
        c->gradY = gmag * std::sin(gdir);
        c->vignette = rngCam.uniform(0.12, 0.3);
        c->curveAngle = rngCam.uniform(0, Pi);
        c->curve = rngCam.uniform(0.05, 0.2);
        c->blurSigma = rngCam.uniform(0.55, 0.9);
        c->noise = rngCam.uniform(1.2, 2.4);
    }
    if ((vary & VaryExposure) && o.exposures.empty())
        cf.gain *= std::pow(varExposure, 2.4); // about the factor on the grey levels of the skin
    if (!o.exposures.empty()) {
        cb.gain *= std::pow(ExposureOf(o, 0), 2.4);
        cf.gain *= std::pow(ExposureOf(o, o.step), 2.4);
    }
    if (vary & VaryWhiteBalance) {
        cf.whiteBalance.r *= varWbRed;
        cf.whiteBalance.b *= varWbBlue;
    }
    if (vary & VaryLight) {
        cf.vignette = varVignette;
        cf.gradX = varGradMag * std::cos(varGradDir);
        cf.gradY = varGradMag * std::sin(varGradDir);
        cf.curveAngle = varCurveAngle;
        cf.curve = varCurve;
    }
    if (vary & VaryFocus)
        cf.blurSigma = varBlur;

    // Moles. Three large anchors spread out like a triangle, then the others.
    const int count = o.moles >= 0 ? o.moles : rngMoles.range(12, 40);
    const double marginB = std::max(0.05 * std::min(cb.width, cb.height), 10.0);
    const double marginF = std::max(0.05 * std::min(cf.width, cf.height), 10.0);
    auto placeable = [&](Vec2 world, double rmaxMm) {
        const double rB = rmaxMm * sc.ppmB + marginB, rF = rmaxMm * sc.ppmF + marginF;
        return InsideFrame(world * sc.ppmB, cb.width, cb.height, rB) &&
               InsideFrame(sc.worldToPixel(1, world), cf.width, cf.height, rF);
    };
    const double growthRoom = 1.3; // keeps room for a mole that grows by up to 2.5 mm
    const Vec2 anchorAt[3] = {{0.24, 0.27}, {0.76, 0.46}, {0.44, 0.76}};
    for (int a = 0; a < 3 && a < std::max(count, 3); ++a) {
        for (int attempt = 0; attempt < 400; ++attempt) {
            const double spread = attempt < 200 ? 0.07 : 0.15;
            const Vec2 px{(anchorAt[a].x + rngMoles.uniform(-spread, spread)) * cb.width,
                          (anchorAt[a].y + rngMoles.uniform(-spread, spread)) * cb.height};
            const double maxD = std::min(7.0, 0.12 * std::min(cb.width, cb.height) / sc.ppmB);
            Spot m = MakeMole(rngMoles, px * (1 / sc.ppmB), rngMoles.uniform(std::min(4.5, maxD), maxD));
            if (o.look == Options::LookRealistic)
                RestyleRealistic(m);
            m.density[0] = m.density[1] = std::max(m.density[0], 1.1);
            if (placeable(m.centre, m.rmax()) && SpotFits(sc.spots, m, 2.0 + growthRoom)) {
                sc.spots.push_back(m);
                break;
            }
        }
    }
    for (int attempt = 0; int(sc.spots.size()) < count && attempt < 4000; ++attempt) {
        const Vec2 px{rngMoles.uniform(0, cb.width), rngMoles.uniform(0, cb.height)};
        const double d = 1.5 + 6.5 * std::pow(rngMoles.uniform(), 1.8);
        Spot m = MakeMole(rngMoles, px * (1 / sc.ppmB), d);
        if (o.look == Options::LookRealistic)
            RestyleRealistic(m);
        if (placeable(m.centre, m.rmax() + growthRoom) && SpotFits(sc.spots, m, 1.5 + growthRoom))
            sc.spots.push_back(m);
    }
    const int anchors = std::min(3, int(sc.spots.size()));
    const int existing = int(sc.spots.size());

    // Changes between the photographs, never on the anchors.
    std::vector<int> pool;
    for (int i = anchors; i < existing; ++i)
        pool.push_back(i);
    for (int i = int(pool.size()) - 1; i > 0; --i)
        std::swap(pool[i], pool[rngChange.range(0, i)]);
    std::size_t next = 0;
    const int grown = std::max(1, int(std::lround(0.12 * (existing - anchors))));
    for (int k = 0; k < grown && next < pool.size(); ++k) {
        Spot& m = sc.spots[pool[next++]];
        const double d = m.equivalentDiameter(0);
        const double growth = rngChange.uniform(1.0, 2.5);
        m.scale[1] = (d + (o.slowGrowth ? 0.4 + (growth - 1.0) / 1.5 * 0.5 : growth)) / d;
        m.change = "grown";
    }
    const int darkened = std::max(1, int(std::lround(0.08 * (existing - anchors))));
    for (int k = 0; k < darkened && next < pool.size(); ++k) {
        Spot& m = sc.spots[pool[next++]];
        m.density[1] = m.density[0] * rngChange.uniform(1.4, 1.8);
        m.centreBoost += 0.2;
        m.change = "darkened";
    }
    const bool vanish = o.vanish >= 0 ? o.vanish == 1 : rngChange.chance(0.5);
    if (vanish && next < pool.size()) {
        Spot& m = sc.spots[pool[next++]];
        m.exists[1] = false;
        m.change = "vanished";
    }
    const int fresh = rngChange.range(1, 3);
    for (int k = 0, attempt = 0; k < fresh && attempt < 2000; ++attempt) {
        const Vec2 px{rngChange.uniform(0, cb.width), rngChange.uniform(0, cb.height)};
        Spot m = MakeMole(rngChange, px * (1 / sc.ppmB), rngChange.uniform(3.0, 5.0));
        if (o.look == Options::LookRealistic)
            RestyleRealistic(m);
        m.exists[0] = false;
        m.change = "new";
        if (placeable(m.centre, m.rmax()) && SpotFits(sc.spots, m, 2.0)) {
            sc.spots.push_back(m);
            ++k;
        }
    }
    if (o.edgeMoles > 0)
        PlaceEdgeMoles(sc);
    for (std::size_t i = 0; i < sc.spots.size(); ++i)
        sc.spots[i].id = int(i) + 1;
    const std::size_t moleCount = sc.spots.size();

    // Freckles and hairs over the union of both views.
    Vec2 lo{1e300, 1e300}, hi{-1e300, -1e300};
    for (int st = 0; st < 2; ++st)
        for (int c = 0; c < 4; ++c) {
            const Vec2 p{(c & 1) ? sc.cam[st].width - 1.0 : 0.0, (c & 2) ? sc.cam[st].height - 1.0 : 0.0};
            const Vec2 w = sc.pixelToWorld(st, p);
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y)};
        }
    lo = lo - Vec2{o.deformMm + 12, o.deformMm + 12};
    hi = hi + Vec2{o.deformMm + 12, o.deformMm + 12};
    const double areaCm2 = (hi.x - lo.x) * (hi.y - lo.y) / 100;
    const int freckles = int(areaCm2 * rngTex.uniform(0.15, 0.6));
    for (int k = 0, attempt = 0; k < freckles && attempt < freckles * 6; ++attempt) {
        const Vec2 w{rngTex.uniform(lo.x, hi.x), rngTex.uniform(lo.y, hi.y)};
        Spot f = MakeFreckle(rngTex, w);
        bool ok = true;
        for (std::size_t i = 0; i < moleCount && ok; ++i)
            ok = Length(sc.spots[i].centre - w) > sc.spots[i].rmax() + f.rmax() + 1.5;
        if (ok) {
            sc.spots.push_back(f);
            ++k;
        }
    }
    const int hairs = std::max(2, int(areaCm2 * rngHair.uniform(0.02, 0.07)));
    const HairLook skinHair{4, 16, 0.08, 10, 0.035, 0.07, 0.35, 0.7, {0.10, 0.065, 0.045}, {0.07, 0.045, 0.032}, 1.0};
    for (int k = 0, attempt = 0; k < hairs && attempt < hairs * 10; ++attempt) {
        Hair h;
        const Vec2 start{rngHair.uniform(lo.x, hi.x), rngHair.uniform(lo.y, hi.y)};
        if (!MakeHair(rngHair, start, skinHair, sc, moleCount, h))
            continue;
        sc.hairs.push_back(h);
        ++k;
    }

    // Hairs of one photograph only: grown, shaved or lying otherwise weeks later.
    if (vary & VaryHairs) {
        const HairLook grownHair{8, 25, 0.06, 12, 0.05, 0.1, 0.6, 0.9, {0.06, 0.04, 0.03}, {0.04, 0.03, 0.02}, 0.8};
        for (int st = 0; st < 2; ++st) {
            const int count = rngVarHair.range(2, 5);
            for (int k = 0, attempt = 0; k < count && attempt < count * 20; ++attempt) {
                Hair h;
                h.exists[1 - st] = false;
                const Vec2 start = sc.pixelToWorld(st, Vec2{rngVarHair.uniform(0, sc.cam[st].width - 1.0),
                                                            rngVarHair.uniform(0, sc.cam[st].height - 1.0)});
                if (!MakeHair(rngVarHair, start, grownHair, sc, moleCount, h))
                    continue;
                sc.hairs.push_back(h);
                ++k;
            }
        }
    }
    if (o.step > 1)
        ChainStep(sc, moleCount);

    // Grid of objects.
    sc.gridLo = lo;
    sc.gridW = int((hi.x - lo.x) / sc.cell) + 1;
    sc.gridH = int((hi.y - lo.y) / sc.cell) + 1;
    sc.grid.assign(std::size_t(sc.gridW) * sc.gridH, {});
    auto add = [&](Vec2 a, Vec2 b, int index) {
        const int x0 = std::clamp(int((a.x - lo.x) / sc.cell), 0, sc.gridW - 1);
        const int x1 = std::clamp(int((b.x - lo.x) / sc.cell), 0, sc.gridW - 1);
        const int y0 = std::clamp(int((a.y - lo.y) / sc.cell), 0, sc.gridH - 1);
        const int y1 = std::clamp(int((b.y - lo.y) / sc.cell), 0, sc.gridH - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                sc.grid[std::size_t(y) * sc.gridW + x].push_back(index);
    };
    for (std::size_t i = 0; i < sc.spots.size(); ++i) {
        const Spot& s = sc.spots[i];
        const double r = s.rmax() + 2 * s.border + 0.6;
        add(s.centre - Vec2{r, r}, s.centre + Vec2{r, r}, int(i));
    }
    for (std::size_t i = 0; i < sc.hairs.size(); ++i)
        add(sc.hairs[i].lo - Vec2{0.5, 0.5}, sc.hairs[i].hi + Vec2{0.5, 0.5}, ~int(i));
}

// ---- Rendering -------------------------------------------------------------------------

// Reflectance (linear RGB) of the surface at `w` seen with pixels of `pxMm` millimetres.
Rgb Surface(const Scene& sc, int state, Vec2 w, double pxMm)
{
    const std::uint64_t salt = sc.textureSalt;
    Rgb c = sc.skin;
    const double broad = Fbm(w.x / 30, w.y / 30, 3, salt + 1);
    const double red = Fbm(w.x / 9, w.y / 9, 3, salt + 11);
    const double blotch = Fbm(w.x / 4, w.y / 4, 2, salt + 15);
    const double fine = Fbm(w.x / 1.1, w.y / 1.1, 3, salt + 21);
    const double lum = (1 + 0.12 * broad) * (1 + 0.035 * blotch) * (1 + 0.08 * fine);
    c.r *= lum * (1 + 0.07 * red);
    c.g *= lum * (1 - 0.05 * red - 0.02 * blotch);
    c.b *= lum * (1 - 0.02 * red - 0.03 * blotch);
    // Skin lines: fine grooves along one direction, broken up.
    const double ca = sc.lineCos, sa = sc.lineSin;
    const double u = w.x * ca + w.y * sa, v = -w.x * sa + w.y * ca;
    const double lines = ValueNoise(u / 0.45, v / 3.5, salt + 31) * (0.5 + 0.5 * ValueNoise(w.x / 6, w.y / 6, salt + 41));
    const double lineWeight = std::min(1.0, 0.25 / pxMm); // fades out when a pixel is much wider
    double shade = 1 - sc.lineStrength * lineWeight * std::max(0.0, lines);
    // Pores: one per 0.6 mm cell at most, a small Gaussian dip, wider than a pixel.
    const double pc = 0.6;
    const double gx = std::floor(w.x / pc), gy = std::floor(w.y / pc);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto ix = std::int64_t(gx) + dx, iy = std::int64_t(gy) + dy;
            const double h = Hash01(ix, iy, salt + 51);
            if (h < 0.2)
                continue;
            const double patch = 0.55 + 0.45 * ValueNoise(w.x / 7, w.y / 7, salt + 55);
            const Vec2 p{(ix + Hash01(ix, iy, salt + 52)) * pc, (iy + Hash01(ix, iy, salt + 53)) * pc};
            const double rp = 0.035 + 0.06 * Hash01(ix, iy, salt + 54);
            const double s = std::max(rp, 0.45 * pxMm);
            const double d2 = (w.x - p.x) * (w.x - p.x) + (w.y - p.y) * (w.y - p.y);
            if (d2 > 9 * s * s)
                continue;
            shade *= 1 - patch * sc.poreDepth * (rp / s) * (rp / s) * std::exp(-d2 / (2 * s * s));
        }
    c.r *= shade;
    c.g *= shade;
    c.b *= shade;

    const int gxC = int((w.x - sc.gridLo.x) / sc.cell), gyC = int((w.y - sc.gridLo.y) / sc.cell);
    if (gxC < 0 || gyC < 0 || gxC >= sc.gridW || gyC >= sc.gridH)
        return c;
    for (int index : sc.grid[std::size_t(gyC) * sc.gridW + gxC]) {
        if (index >= 0) {
            const Spot& s = sc.spots[std::size_t(index)];
            if (!s.exists[state])
                continue;
            const Vec2 d = w - s.centre;
            const double rho = Length(d);
            if (rho > s.rmax() + 2 * s.border + 0.5 * pxMm + 0.1)
                continue;
            const double r = s.radiusAt(std::atan2(d.y, d.x), state);
            const double b = std::max(s.border, 0.6 * pxMm);
            const double alpha = 1 - SmoothStep(r - b, r + b, rho);
            if (alpha <= 0)
                continue;
            const double q = std::min(1.0, rho / r);
            const double tex = (1 + 0.22 * Fbm(w.x / 0.8, w.y / 0.8, 3, s.salt)) *
                               (1 + 0.08 * ValueNoise(w.x / 0.25, w.y / 0.25, s.salt + 5));
            const double profile = (0.72 + 0.28 * (1 - q * q)) * (1 + s.centreBoost * (1 - q * q));
            const double dens = s.pattern != 0 ? alpha * s.density[state] * RealisticPigment(s, w)
                                               : alpha * s.density[state] * profile * tex;
            c.r *= std::exp(-dens * s.absorb.r);
            c.g *= std::exp(-dens * s.absorb.g);
            c.b *= std::exp(-dens * s.absorb.b);
        } else {
            const Hair& h = sc.hairs[std::size_t(~index)];
            if (!h.exists[state])
                continue;
            if (w.x < h.lo.x - 0.5 || w.y < h.lo.y - 0.5 || w.x > h.hi.x + 0.5 || w.y > h.hi.y + 0.5)
                continue;
            double dmin = 1e300;
            for (std::size_t k = 1; k < h.points.size(); ++k)
                dmin = std::min(dmin, DistanceToSegment(w, h.points[k - 1], h.points[k]));
            const double half = h.width / 2, he = std::max(half, 0.5 * pxMm);
            const double cov = h.opacity * (half / he) * (1 - SmoothStep(0.5 * he, 1.5 * he, dmin));
            if (cov <= 0)
                continue;
            c.r += (h.colour.r - c.r) * cov;
            c.g += (h.colour.g - c.g) * cov;
            c.b += (h.colour.b - c.b) * cov;
        }
    }
    return c;
}

// Linear [0, ~1.2] -> sRGB 0..255, through a table.
class ToSrgb {
public:
    ToSrgb()
    {
        for (int i = 0; i <= N; ++i) {
            const double v = double(i) / N * Max;
            const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            m_t[i] = 255 * s;
        }
    }
    double operator()(double v) const
    {
        const double t = std::clamp(v, 0.0, Max) / Max * N;
        const int i = std::min(N - 1, int(t));
        return m_t[i] + (m_t[i + 1] - m_t[i]) * (t - i);
    }

private:
    static constexpr int N = 8192;
    static constexpr double Max = 1.25;
    std::array<double, N + 1> m_t{};
};

// Runs body(y0, y1) on bands of rows, one band per processor. Every pixel is computed from the
// scene alone, so the pictures come out the same byte for byte whatever the number of threads.
template <class Body>
void ForRowBands(int h, const Body& body)
{
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    if (threads == 1 || h < 64) {
        body(0, h);
        return;
    }
    std::vector<std::jthread> workers;
    const int band = (h + threads - 1) / threads;
    for (int t = 1; t < threads; ++t) {
        const int y0 = std::min(h, t * band), y1 = std::min(h, y0 + band);
        if (y0 < y1)
            workers.emplace_back([&body, y0, y1] { body(y0, y1); });
    }
    body(0, std::min(h, band));
}

void GaussianBlur(std::vector<float>& img, int w, int h, double sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> k(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[std::size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k)
        v /= sum;
    std::vector<float> tmp(img.size());
    ForRowBands(h, [&](int yBegin, int yEnd) {
        for (int y = yBegin; y < yEnd; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double acc = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        const int xx = std::clamp(x + i, 0, w - 1);
                        acc += k[std::size_t(i + radius)] * img[(std::size_t(y) * w + xx) * 3 + c];
                    }
                    tmp[(std::size_t(y) * w + x) * 3 + c] = float(acc);
                }
    });
    ForRowBands(h, [&](int yBegin, int yEnd) {
        for (int y = yBegin; y < yEnd; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double acc = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        const int yy = std::clamp(y + i, 0, h - 1);
                        acc += k[std::size_t(i + radius)] * tmp[(std::size_t(yy) * w + x) * 3 + c];
                    }
                    img[(std::size_t(y) * w + x) * 3 + c] = float(acc);
                }
    });
}

QImage Render(const Scene& sc, int state, std::uint64_t noiseSeed)
{
    const Camera& cam = sc.cam[state];
    const int w = cam.width, h = cam.height;
    std::vector<float> img(std::size_t(w) * h * 3);
    static const ToSrgb toSrgb;
    const double pxMm = 1 / cam.pixelsPerMm;
    const double ca = std::cos(cam.curveAngle), sa = std::sin(cam.curveAngle);
    ForRowBands(h, [&](int yBegin, int yEnd) {
        for (int y = yBegin; y < yEnd; ++y)
            for (int x = 0; x < w; ++x) {
                const Vec2 world = sc.pixelToWorld(state, Vec2{double(x), double(y)});
                const Rgb r = Surface(sc, state, world, pxMm);
                const double nx = double(x) / w - 0.5, ny = double(y) / h - 0.5;
                const double r2 = 2 * (nx * nx + ny * ny);
                const double proj = nx * ca + ny * sa;
                double light = cam.gain * (1 + cam.gradX * nx * 2 + cam.gradY * ny * 2);
                light /= (1 + cam.vignette * r2) * (1 + cam.vignette * r2);
                light *= 1 - cam.curve * 4 * proj * proj;
                float* px = &img[(std::size_t(y) * w + x) * 3];
                px[0] = float(toSrgb(r.r * light * cam.whiteBalance.r));
                px[1] = float(toSrgb(r.g * light * cam.whiteBalance.g));
                px[2] = float(toSrgb(r.b * light * cam.whiteBalance.b));
            }
    });
    GaussianBlur(img, w, h, cam.blurSigma);
    Rng noise(noiseSeed);
    QImage out(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float* px = &img[(std::size_t(y) * w + x) * 3];
            const double common = noise.normal() * cam.noise * 0.7;
            for (int c = 0; c < 3; ++c) {
                const double v = px[c];
                const double sigma = cam.noise * std::sqrt(0.4 + v / 160.0);
                const double n = v + common + noise.normal() * sigma * 0.7;
                line[x * 3 + c] = uchar(std::clamp(int(std::floor(n + 0.5)), 0, 255));
            }
        }
    }
    return out;
}

// ---- Truth -----------------------------------------------------------------------------

double Grey(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

// Mean skin grey around a mole minus the mole's mean grey, in the decoded photograph.
double Contrast(const QImage& img, Vec2 centre, double rEqPx, double rMaxPx)
{
    const double inner = std::max(0.8, 0.6 * rEqPx);
    const double a0 = rMaxPx * 1.3 + 2, a1 = a0 + std::max(3.0, 0.8 * rMaxPx);
    double moleSum = 0, skinSum = 0;
    int moleN = 0, skinN = 0;
    const int x0 = std::max(0, int(centre.x - a1) - 1), x1 = std::min(img.width() - 1, int(centre.x + a1) + 1);
    const int y0 = std::max(0, int(centre.y - a1) - 1), y1 = std::min(img.height() - 1, int(centre.y + a1) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            if (d <= inner) {
                moleSum += Grey(img.pixel(x, y));
                ++moleN;
            } else if (d >= a0 && d <= a1) {
                skinSum += Grey(img.pixel(x, y));
                ++skinN;
            }
        }
    if (moleN == 0 || skinN == 0)
        return 0;
    return skinSum / skinN - moleSum / moleN;
}

// The mole's area in the pixels of photograph `state`. The follow-up sees the skin through the
// non-rigid part as well, which stretches it locally (by up to a tenth across on a small
// picture): its area is the baseline one times the local area factor of the map.
double AreaInPixels(const Scene& sc, const Spot& m, int state)
{
    const double r = m.equivalentDiameter(state) / 2 * sc.ppmB;
    const double baseline = Pi * r * r;
    if (sc.view[state] == 0)
        return baseline;
    const Vec2 pb = m.centroid(state) * sc.ppmB;
    const double h = 0.5;
    const Vec2 dx = sc.baselineToFollowup(pb + Vec2{h, 0}) - sc.baselineToFollowup(pb - Vec2{h, 0});
    const Vec2 dy = sc.baselineToFollowup(pb + Vec2{0, h}) - sc.baselineToFollowup(pb - Vec2{0, h});
    return baseline * std::abs(dx.x * dy.y - dx.y * dy.x) / (4 * h * h);
}

QString Num(double v, int decimals = 3)
{
    if (std::abs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0; // no "-0.000"
    return QString::number(v, 'f', decimals);
}

QString PointJson(Vec2 p) { return QString("[%1, %2]").arg(std::lround(p.x)).arg(std::lround(p.y)); }

struct Choice {
    int anchor[3] = {-1, -1, -1};
    int left = 0, top = 0, width = 0, height = 0;
    int widthCm = 0;
    Vec2 spot;
    int spotRadius = 0;
    double spotRadiusMm = 0;
};

// Clearance in millimetres between a surface point and the nearest mole, freckle or hair.
double Clearance(const Scene& sc, Vec2 w)
{
    double best = 1e300;
    for (const Spot& s : sc.spots)
        best = std::min(best, Length(w - s.centre) - s.rmax() - 2 * s.border);
    for (const Hair& h : sc.hairs)
        for (std::size_t k = 1; k < h.points.size(); ++k)
            best = std::min(best, DistanceToSegment(w, h.points[k - 1], h.points[k]) - h.width);
    return best;
}

// The analysis region of `ch` (left, top, width, height, widthCm).
void ChooseRegion(const Scene& sc, Choice& ch)
{
    const Camera& cb = sc.cam[0];
    const Camera& cf = sc.cam[1];
    // The largest centred rectangle of the follow-up whose every point the baseline also shows.
    auto covered = [&](double l, double t, double r, double b) {
        for (int i = 0; i <= 40; ++i) {
            const double f = i / 40.0;
            const Vec2 pts[4] = {{l + (r - l) * f, t}, {l + (r - l) * f, b}, {l, t + (b - t) * f}, {r, t + (b - t) * f}};
            for (const Vec2& p : pts)
                if (!InsideFrame(sc.followupToBaseline(p), cb.width, cb.height, 2))
                    return false;
        }
        return true;
    };
    const double cx = (cf.width - 1) / 2.0, cy = (cf.height - 1) / 2.0;
    double l = 0, t = 0, r = 0, b = 0;
    for (double k = 0.92; k > 0.1; k -= 0.01) {
        l = cx - k * cf.width / 2;
        r = cx + k * cf.width / 2;
        t = cy - k * cf.height / 2;
        b = cy + k * cf.height / 2;
        if (covered(l, t, r, b))
            break;
    }
    const double maxWidthMm = (r - l) / sc.ppmF;
    ch.widthCm = std::max(1, int(maxWidthMm / 10));
    ch.width = int(std::lround(ch.widthCm * 10 * sc.ppmF));
    if (ch.width > r - l) // only for a region narrower than a centimetre
        ch.width = int(r - l);
    ch.left = int(std::lround(cx - ch.width / 2.0));
    ch.top = int(std::lround(t));
    ch.height = int(b - t);
}

Choice Choose(const Scene& sc)
{
    Choice ch;
    for (int a = 0; a < 3 && a < int(sc.spots.size()); ++a)
        if (sc.spots[std::size_t(a)].mole && sc.spots[std::size_t(a)].change == "unchanged")
            ch.anchor[a] = a;
    ChooseRegion(sc, ch);

    // Skin spot: the point of the region farthest from everything, radius a share of that.
    const double inset = 0.12;
    double bestClear = -1e300;
    for (int j = 0; j <= 24; ++j)
        for (int i = 0; i <= 24; ++i) {
            const Vec2 p{ch.left + ch.width * (inset + (1 - 2 * inset) * i / 24.0),
                         ch.top + ch.height * (inset + (1 - 2 * inset) * j / 24.0)};
            const double c = Clearance(sc, sc.pixelToWorld(1, p));
            if (c > bestClear) {
                bestClear = c;
                ch.spot = p;
            }
        }
    const double edgeMm = std::min({ch.spot.x - ch.left, ch.left + ch.width - ch.spot.x, ch.spot.y - ch.top,
                                     ch.top + ch.height - ch.spot.y}) / sc.ppmF;
    ch.spotRadiusMm = std::min({0.6 * bestClear, 8.0, 0.8 * edgeMm});
    ch.spotRadius = std::max(2, int(ch.spotRadiusMm * sc.ppmF));
    ch.spot = {std::round(ch.spot.x), std::round(ch.spot.y)};
    return ch;
}

// The written JPEG decoded again, as a reader of the file sees it: the moles' contrast is
// measured there. Qt refuses to decode pictures above its allocation limit (128 MB by default in
// Qt 6.4, about 5800 x 5800 pixels), so the limit is raised to what this one picture needs; any
// failure is an error, never a silently empty picture.
QImage ReadBack(const QByteArray& jpeg, QSize expected, QString* error)
{
    const qint64 bytes = qint64(expected.width()) * expected.height() * 4;
    const int neededMb = int(bytes / (1024 * 1024)) + 16;
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < neededMb)
        QImageReader::setAllocationLimit(neededMb);
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        if (error)
            *error = QString("cannot decode the written %1 x %2 JPEG again to measure the moles' contrast: %3")
                         .arg(expected.width())
                         .arg(expected.height())
                         .arg(reader.errorString());
        return {};
    }
    if (decoded.size() != expected) {
        if (error)
            *error = QString("the written JPEG decodes to %1 x %2 pixels instead of %3 x %4")
                         .arg(decoded.width())
                         .arg(decoded.height())
                         .arg(expected.width())
                         .arg(expected.height());
        return {};
    }
    decoded = decoded.convertToFormat(QImage::Format_RGB32);
    if (decoded.isNull() && error)
        *error = QString("out of memory converting the decoded %1 x %2 JPEG").arg(expected.width()).arg(expected.height());
    return decoded;
}

// ---- Realistic nevi, moles at the region's edge, the light of a chain --------------------

// Most nevi are no dark discs: light to mid brown, low contrast, an even pigment under a
// network or blotches, and an edge that fades over 0.2 .. 1 mm. The outline and size stay;
// the profile is flat, so the outline (the middle of the fading edge) is where the pigment
// falls to half its mean. Its numbers come from the mole's own salt, so every caller's
// stream stays as it was.
void RestyleRealistic(Spot& s)
{
    Rng rng(s.salt ^ 0x6E657669ull);
    s.density[0] = s.density[1] = rng.uniform(0.16, 0.42);
    s.centreBoost = 0;
    s.border = rng.uniform(0.1, 0.5);
    const double hue = rng.uniform(-1, 1);
    s.absorb = {0.7 + 0.08 * hue, 1.15, 1.5 - 0.1 * hue};
    s.pattern = rng.chance(0.5) ? 1 : 2;
    s.patternScale = rng.uniform(0.3, 0.55);
    s.patternAngle = rng.uniform(0, Pi);
}

// The pigment of a realistic nevus relative to its mean (about 1 over the mole).
double RealisticPigment(const Spot& s, Vec2 w)
{
    if (s.pattern == 1) {
        // A reticular network: darker lines round paler holes, the mesh bent by noise.
        const double c = std::cos(s.patternAngle), sn = std::sin(s.patternAngle);
        const double u = (w.x * c + w.y * sn) / s.patternScale + 0.35 * ValueNoise(w.x / 0.8, w.y / 0.8, s.salt + 7);
        const double v = (-w.x * sn + w.y * c) / s.patternScale + 0.35 * ValueNoise(w.x / 0.8, w.y / 0.8, s.salt + 8);
        const double net = 0.5 * (std::cos(2 * Pi * u) + std::cos(2 * Pi * v));
        return 1 + 0.3 * net + 0.12 * Fbm(w.x / 1.5, w.y / 1.5, 2, s.salt + 9);
    }
    // Blotches: darker and paler patches of about a millimetre.
    return 1 + 0.4 * Fbm(w.x / 0.9, w.y / 0.9, 2, s.salt + 11);
}

// Brightness factor of photograph `photograph` of the chain (0 the first baseline).
double ExposureOf(const Options& o, int photograph)
{
    if (o.exposures.empty())
        return 1.0;
    return o.exposures[std::size_t(std::clamp(photograph, 0, int(o.exposures.size()) - 1))];
}

// Unchanged moles along the edges of the analysis region of step 1: centre 2 .. 3.5 mm inside
// the edge, so most have their rim within about half a millimetre of the crop's edge and a few
// are cut by it. From a stream of their own.
void PlaceEdgeMoles(Scene& sc)
{
    Choice ch;
    ChooseRegion(sc, ch);
    Rng rng(sc.opt.seed * 0x2545F4914F6CDD1Dull + 0xED6Eull);
    const Camera& cb = sc.cam[0];
    for (int n = 0, attempt = 0; n < sc.opt.edgeMoles && attempt < 400 * sc.opt.edgeMoles; ++attempt) {
        const int edge = rng.range(0, 3);
        const double along = rng.uniform(0.12, 0.88);
        const double d = rng.uniform(2.5, 6.0);
        const double inset = std::max(2.0, d / 2 + rng.uniform(-0.6, 0.6)) * sc.ppmF;
        Vec2 px;
        switch (edge) {
        case 0: px = {ch.left + inset, ch.top + along * ch.height}; break;
        case 1: px = {ch.left + ch.width - inset, ch.top + along * ch.height}; break;
        case 2: px = {ch.left + along * ch.width, ch.top + inset}; break;
        default: px = {ch.left + along * ch.width, ch.top + ch.height - inset}; break;
        }
        Spot m = MakeMole(rng, sc.pixelToWorld(1, px), d);
        m.aspect = std::min(m.aspect, 1.2);
        ShapeSpot(m, d);
        if (sc.opt.look == Options::LookRealistic)
            RestyleRealistic(m);
        m.density[0] = m.density[1] = std::max(m.density[0], sc.opt.look == Options::LookRealistic ? 0.2 : 0.9);
        if (!InsideFrame(m.centre * sc.ppmB, cb.width, cb.height, m.rmax() * sc.ppmB + 4) || !SpotFits(sc.spots, m, 1.5))
            continue;
        sc.spots.push_back(m);
        ++n;
    }
}

} // namespace

bool ParseVariation(const QString& text, unsigned* variation)
{
    static const std::pair<const char*, unsigned> names[] = {
        {"exposure", VaryExposure}, {"white-balance", VaryWhiteBalance}, {"light", VaryLight},
        {"camera", VaryCamera},     {"focus", VaryFocus},                {"jpeg", VaryJpeg},
        {"hairs", VaryHairs},       {"all", VaryAll},                    {"none", 0u}};
    unsigned bits = 0;
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        bool known = false;
        for (const auto& [name, bit] : names)
            if (part.trimmed() == QLatin1String(name)) {
                bits |= bit;
                known = true;
            }
        if (!known)
            return false;
    }
    *variation = bits;
    return true;
}

bool Generate(const Options& options, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (options.width < 32 || options.height < 32 || options.width > 8000 || options.height > 8000)
        return fail("the baseline size must lie between 32 and 8000 pixels");
    if (options.followupWidth < 0 || options.followupHeight < 0 || options.followupWidth > 8000 ||
        options.followupHeight > 8000 || (options.followupWidth > 0 && options.followupWidth < 32) ||
        (options.followupHeight > 0 && options.followupHeight < 32))
        return fail("the follow-up size must lie between 32 and 8000 pixels");
    if (!std::isnan(options.scale) && (options.scale < 0.5 || options.scale > 2))
        return fail("the scale must lie between 0.5 and 2");
    if (options.deformMm < 0 || options.deformMm > 10)
        return fail("the deformation must lie between 0 and 10 mm");
    if (options.quality < 1 || options.quality > 100)
        return fail("the JPEG quality must lie between 1 and 100");
    if (options.step < 1 || options.step > 20)
        return fail("the step must lie between 1 and 20");
    if (!QDir().mkpath(options.outDir))
        return fail(QString("cannot create the folder %1").arg(options.outDir));

    Scene sc;
    sc.opt = options;
    BuildScene(sc);
    const Choice ch = Choose(sc);

    QImage decoded[2];
    QByteArray jpeg[2];
    CardTruth card[2];
    const QString names[2] = {options.baselineName, options.followupName};
    for (int st = 0; st < 2; ++st) {
        // Photograph st of step K is the (K - 1 + st)-th of the chain: its noise is that one's.
        QImage img = Render(sc, st, options.seed * 0x9E3779B97F4A7C15ull + 77 + std::uint64_t(st + options.step - 1));
        card[st] = DrawPairCard(img, st, sc.cam[st].pixelsPerMm, options.scaleCard, options.seed);
        if ((st == 0 ? options.scaleCard.baseline : options.scaleCard.followup) && !card[st].drawn)
            return fail("the scale card does not fit into the photograph");
        QBuffer buffer(&jpeg[st]);
        buffer.open(QIODevice::WriteOnly);
        if (!img.save(&buffer, "JPG", sc.quality[st]))
            return fail("the JPEG encoder is not available");
        decoded[st] = ReadBack(jpeg[st], img.size(), error);
        if (decoded[st].isNull())
            return false;
        QFile f(QDir(options.outDir).filePath(names[st]));
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg[st]) != jpeg[st].size())
            return fail(QString("cannot write %1").arg(f.fileName()));
    }

    // truth.json, keys in a fixed order.
    QString j;
    QTextStream s(&j);
    const Camera& cb = sc.cam[0];
    const Camera& cf = sc.cam[1];
    double nonrigid = 0;
    s << "{\n  \"seed\": " << QString::number(options.seed) << ",\n";
    for (int st = 0; st < 2; ++st) {
        const Camera& c = sc.cam[st];
        s << "  \"" << (st == 0 ? "baseline" : "followup") << "\": {\"file\": \"" << names[st]
          << "\", \"width\": " << c.width << ", \"height\": " << c.height << ", \"pixels_per_mm\": "
          << Num(c.pixelsPerMm, 6) << ", \"width_mm\": " << Num(c.width / c.pixelsPerMm, 2)
          << ", \"height_mm\": " << Num(c.height / c.pixelsPerMm, 2) << "},\n";
    }
    if (sc.view[0] == 1) // both photographs are follow-up views: the global map is the identity
        s << "  \"affine\": {\"a11\": 1, \"a12\": 0, \"a21\": 0, \"a22\": 1, \"tx\": 0, \"ty\": 0},\n";
    else
    s << "  \"affine\": {\"a11\": " << Num(sc.a11, 9) << ", \"a12\": " << Num(sc.a12, 9) << ", \"a21\": "
      << Num(sc.a21, 9) << ", \"a22\": " << Num(sc.a22, 9) << ", \"tx\": " << Num(sc.tx, 6)
      << ", \"ty\": " << Num(sc.ty, 6) << "},\n";
    s << "  \"moles\": [";
    bool first = true;
    for (const Spot& m : sc.spots) {
        if (!m.mole || (!m.exists[0] && !m.exists[1]))
            continue;
        s << (first ? "\n" : ",\n") << "    {\"id\": " << m.id << ", \"change\": \"" << m.change << "\"";
        first = false;
        for (int st = 0; st < 2; ++st) {
            s << ", \"" << (st == 0 ? "baseline" : "followup") << "\": ";
            if (!m.exists[st]) {
                s << "null";
                continue;
            }
            const Vec2 p = sc.worldToPixel(st, m.centroid(st));
            const double ppm = sc.cam[st].pixelsPerMm;
            const double dmm = m.equivalentDiameter(st);
            const double contrast = Contrast(decoded[st], p, dmm / 2 * ppm, m.unitRmax * m.scale[st] * ppm);
            s << "{\"x\": " << Num(p.x) << ", \"y\": " << Num(p.y) << ", \"diameter_mm\": " << Num(dmm)
              << ", \"diameter_px\": " << Num(dmm * ppm) << ", \"area_px\": " << Num(AreaInPixels(sc, m, st))
              << ", \"contrast\": " << Num(contrast, 2) << "}";
            if (st == 1 && m.exists[0] && sc.view[0] == 0) {
                const Vec2 pb = sc.worldToPixel(0, m.centroid(0));
                nonrigid = std::max(nonrigid, Length(sc.affine(pb) - p));
            }
        }
        // A mole that a card hides in either photograph, wholly or in part: the analysis leaves
        // it out of both pictures (they are registered), so it is no mole to find or measure.
        // Its whole outline with its soft border and a millimetre more counts, the card's blur
        // and the detection's own outline included.
        bool hidden = false;
        for (int c = 0; c < 2 && !hidden; ++c) {
            const double reach = (m.rmax() + m.border + 1.0) * sc.cam[c].pixelsPerMm;
            const Vec2 at = sc.worldToPixel(c, m.centre);
            hidden = CardCovers(card[c], QPointF(at.x, at.y), reach);
        }
        if (hidden)
            s << ", \"under_card\": true";
        s << "}";
    }
    s << "\n  ],\n";
    s << "  \"nonrigid_max_px\": " << Num(nonrigid) << ",\n";
    const char* labels[3] = {"A", "B", "C"};
    Vec2 pairB[3], pairF[3];
    bool havePairs = true;
    for (int a = 0; a < 3; ++a) {
        if (ch.anchor[a] < 0) {
            havePairs = false;
            break;
        }
        const Spot& m = sc.spots[std::size_t(ch.anchor[a])];
        // Whole pixels, as a person marks them.
        const Vec2 b = sc.worldToPixel(0, m.centroid(0)), f = sc.worldToPixel(1, m.centroid(1));
        pairB[a] = {double(std::lround(b.x)), double(std::lround(b.y))};
        pairF[a] = {double(std::lround(f.x)), double(std::lround(f.y))};
    }
    if (havePairs) {
        s << "  \"lesion_pairs\": {";
        for (int a = 0; a < 3; ++a)
            s << (a ? ",\n                   " : "") << "\"" << labels[a] << "\": {\"id\": "
              << sc.spots[std::size_t(ch.anchor[a])].id << ", \"baseline\": " << PointJson(pairB[a])
              << ", \"followup\": " << PointJson(pairF[a]) << "}";
        s << "},\n";
    } else {
        s << "  \"lesion_pairs\": null,\n";
    }
    s << "  \"region\": {\"left\": " << ch.left << ", \"top\": " << ch.top << ", \"width\": " << ch.width
      << ", \"height\": " << ch.height << ", \"width_cm\": " << Num(ch.width / sc.ppmF / 10, 4)
      << ", \"height_cm\": " << Num(ch.height / sc.ppmF / 10, 4) << "},\n";
    s << "  \"skin_spot\": {\"x\": " << int(ch.spot.x) << ", \"y\": " << int(ch.spot.y) << ", \"radius\": "
      << ch.spotRadius << ", \"radius_mm\": " << Num(ch.spotRadius / sc.ppmF, 3) << "},\n";
    if (options.scaleCard.baseline || options.scaleCard.followup)
        s << "  \"scale_card\": " << ScaleCardTruthJson(card) << ",\n";
    s << "  \"record\": \"" << options.recordName << "\"\n}\n";
    s.flush();
    {
        QFile f(QDir(options.outDir).filePath(options.truthName));
        if (!f.open(QIODevice::WriteOnly) || f.write(j.toUtf8()) < 0)
            return fail(QString("cannot write %1").arg(f.fileName()));
    }

    // The run record a careful person would leave with these choices.
    const varnel::PairLayout layout =
        varnel::ComputePairLayout(QSize(cb.width, cb.height), QSize(cf.width, cf.height));
    varnel::RunRecordChoices record;
    record.baselineName = options.baselineName;
    record.followupName = options.followupName;
    record.hasMarkers = havePairs;
    if (havePairs)
        for (int a = 0; a < 3; ++a) {
            varnel::LesionMarker& m = record.markers[std::size_t(a)];
            m.caption = labels[a];
            m.p0 = varnel::BaselineToCombined(layout, QPointF(pairB[a].x, pairB[a].y));
            m.p1 = varnel::FollowupToCombined(layout, QPointF(pairF[a].x, pairF[a].y));
        }
    record.widthText = QString::number(ch.widthCm);
    // With the scale card in a photograph, a careful person lets the card give the scale.
    if (card[0].drawn || card[1].drawn) {
        record.scaleFromCard = true;
        record.widthText.clear();
    }
    const QPointF tl = varnel::FollowupToPicture(layout, QPointF(ch.left, ch.top));
    const QPointF br = varnel::FollowupToPicture(layout, QPointF(ch.left + ch.width, ch.top + ch.height));
    const int pl = int(std::nearbyint(tl.x())), pt = int(std::nearbyint(tl.y()));
    const int pw = std::min(int(std::nearbyint(br.x())), layout.cx) - pl;
    const int ph = std::min(int(std::nearbyint(br.y())), layout.cy) - pt;
    record.region = QRect(pl, pt, pw, ph);
    const QPointF sp = varnel::FollowupToPicture(layout, QPointF(ch.spot.x, ch.spot.y));
    record.spotX = int(std::nearbyint(sp.x())) - pl;
    record.spotY = int(std::nearbyint(sp.y())) - pt;
    record.spotWidth = 2 * std::max(2, int(ch.spotRadius * layout.scaleR));
    if (!varnel::RunRecord::WriteChoices(QDir(options.outDir).filePath(options.recordName), record))
        return fail(QString("cannot write %1").arg(QDir(options.outDir).filePath(options.recordName)));
    return true;
}

} // namespace photogen
