/*
 * Draws a printed scale card (border line, marker grid, grey and white patches, millimetre ruler)
 * into an RGB888 photograph as a tilted plane seen by a pinhole camera, and reports where it
 * landed. CardView maps card millimetres to picture points and back. DrawScaleCard walks the
 * card's bounding box, unprojects 4 x 4 subsamples per pixel, reads reflectance from CardInk,
 * converts it to sRGB and blends it over the photo by coverage, with noise. DrawPairCard chooses
 * the placement for the baseline (state 0) or the follow-up from a stream of its own, CardCovers
 * tests whether a circle touches the drawn card, and ScaleCardTruthJson writes both truths.
 */
#include "ScaleCardDrawing.h"

#include "Random.h"
#include "workflow/ScaleCard.h"

#include <QRectF>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace photogen {

using namespace varnel::scalecard;

namespace {

// Millimetres in camera space: the camera sits at the origin and looks along +z.
struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The card's plane seen by the camera: card millimetres (origin the marker's centre) to 3-D
// millimetres in front of the camera, and back from a picture point.
struct CardView {
    double f = 1.0;          // focal length in pixels
    double cx = 0, cy = 0;   // the picture point of the marker's centre
    V3 centre{0, 0, 1};
    V3 eu{1, 0, 0}, ev{0, 1, 0}, normal{0, 0, 1}; // the card's axes and its normal in 3-D

    explicit CardView(const CardPlacement& p)
    {
        // At the card's distance one card millimetre spans pixelsPerMm pixels, so the focal length
        // is their product, e.g. 10 px/mm at 300 mm gives f = 3000.
        f = p.pixelsPerMm * p.distanceMm;
        cx = p.markerCentre.x();
        cy = p.markerCentre.y();
        // The marker's centre lies on the optical axis; cx and cy shift that axis to its picture
        // point.
        centre = {0, 0, p.distanceMm};
        const double th = p.turnDeg * M_PI / 180, t = p.tiltDeg * M_PI / 180, phi = p.tiltAxisDeg * M_PI / 180;
        // The turned card axes in the picture plane, then tilted about the axis (cos phi, sin phi, 0)
        // by Rodrigues' formula.
        const V3 u0{std::cos(th), std::sin(th), 0}, v0{-std::sin(th), std::cos(th), 0};
        const V3 k{std::cos(phi), std::sin(phi), 0};
        // Rodrigues' rotation of a by angle t about the unit axis k.
        auto rotate = [&](V3 a) {
            const V3 kxa{k.y * a.z - k.z * a.y, k.z * a.x - k.x * a.z, k.x * a.y - k.y * a.x};
            return a * std::cos(t) + kxa * std::sin(t) + k * (Dot(k, a) * (1 - std::cos(t)));
        };
        eu = rotate(u0);
        ev = rotate(v0);
        // The normal is turned with the axes, so unproject intersects the tilted plane, not the
        // picture plane.
        normal = rotate(V3{0, 0, 1});
    }
    // Card millimetres -> picture; false behind the camera.
    bool project(double u, double v, QPointF& at) const
    {
        const V3 p = centre + eu * u + ev * v;
        // Points nearer than 1 mm in depth count as behind the camera, which also keeps the
        // division by p.z away from zero.
        if (p.z < 1.0)
            return false;
        at = QPointF(cx + f * p.x / p.z, cy + f * p.y / p.z);
        return true;
    }
    // Picture -> card millimetres; false where the ray misses the plane.
    bool unproject(double x, double y, double& u, double& v) const
    {
        // The ray through the picture point, scaled to unit depth.
        const V3 d{(x - cx) / f, (y - cy) / f, 1.0};
        const double den = Dot(normal, d);
        if (std::abs(den) < 1e-9)
            return false;
        // Ray-plane intersection: the plane holds centre, so lambda = (n . centre) / (n . d);
        // lambda <= 0 means the plane lies behind the camera along this ray.
        const double lambda = Dot(normal, centre) / den;
        if (lambda <= 0)
            return false;
        // The hit point relative to the marker's centre, read along the card axes to give card
        // millimetres.
        const V3 q = d * lambda - centre;
        u = Dot(q, eu);
        v = Dot(q, ev);
        return true;
    }
};

// Reflectance of the printed card at card millimetres (origin the card's top-left corner);
// negative outside the card.
double CardInk(double x, double y, const std::array<std::array<bool, MarkerCells>, MarkerCells>& cells)
{
    if (x < 0 || y < 0 || x > CardWidthMm || y > CardHeightMm)
        return -1;
    // Reflectances in linear light, converted by ToSrgb only after averaging.
    const double paper = 0.92, ink = 0.05, line = 0.45;
    // A 0.3 mm outline around the card's edge.
    if (x < 0.3 || y < 0.3 || x > CardWidthMm - 0.3 || y > CardHeightMm - 0.3)
        return line;
    const double cell = MarkerSideMm / MarkerCells;
    if (x >= MarkerLeftMm && x < MarkerLeftMm + MarkerSideMm && y >= MarkerTopMm && y < MarkerTopMm + MarkerSideMm) {
        // The clamp keeps a cell index in range when rounding puts x exactly on the grid's far
        // edge.
        const int cx = std::min(MarkerCells - 1, int((x - MarkerLeftMm) / cell));
        const int cy = std::min(MarkerCells - 1, int((y - MarkerTopMm) / cell));
        return cells[std::size_t(cy)][std::size_t(cx)] ? ink : paper;
    }
    if (y >= PatchTopMm && y < PatchTopMm + PatchSideMm) {
        if (x >= GreyPatchLeftMm && x < GreyPatchLeftMm + PatchSideMm)
            return 0.216; // sRGB 128 in linear light
        if (x >= WhitePatchLeftMm && x < WhitePatchLeftMm + PatchSideMm) {
            // The white patch has a 0.2 mm outline.
            const bool edge = x < WhitePatchLeftMm + 0.2 || x > WhitePatchLeftMm + PatchSideMm - 0.2
                || y < PatchTopMm + 0.2 || y > PatchTopMm + PatchSideMm - 0.2;
            return edge ? line : paper;
        }
    }
    // The ruler: its line and a tick every millimetre.
    if (x >= RulerLeftMm - 0.1 && x <= RulerLeftMm + RulerLengthMm + 0.1) {
        if (y >= RulerYMm - 0.15 && y <= RulerYMm + 0.15)
            return ink;
        // k is the nearest whole millimetre; a tick is 0.2 mm wide, 4.5 mm long every 10 mm, 3 mm
        // every 5 mm, else 2 mm. E.g. x - RulerLeftMm = 25.05 gives k = 25 and a 3 mm tick.
        const double k = std::round(x - RulerLeftMm);
        if (std::abs(x - RulerLeftMm - k) <= 0.1 && k >= 0 && k <= RulerLengthMm) {
            const int mm = int(k);
            const double length = mm % 10 == 0 ? 4.5 : mm % 5 == 0 ? 3.0 : 2.0;
            if (y >= RulerYMm && y <= RulerYMm + length)
                return ink;
        }
    }
    return paper;
}

double ToSrgb(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    // The sRGB transfer curve scaled to 0 .. 255; the grey patch's 0.216 comes out near 128.
    return 255.0 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

} // namespace

QRectF ScaleCardExtent(const CardPlacement& placement)
{
    const CardView view(placement);
    // The card's top-left corner in marker-centred coordinates, as CardView expects.
    const double left = -(MarkerLeftMm + MarkerSideMm / 2), top = -(MarkerTopMm + MarkerSideMm / 2);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& c : {std::pair{left, top}, std::pair{left + CardWidthMm, top}, std::pair{left + CardWidthMm, top + CardHeightMm},
                          std::pair{left, top + CardHeightMm}}) {
        QPointF p;
        // A null rectangle when any corner is behind the camera; callers treat that as nothing
        // drawn.
        if (!view.project(c.first, c.second, p))
            return QRectF();
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

CardTruth DrawScaleCard(QImage& photo, const CardPlacement& placement, std::uint64_t noiseSeed)
{
    CardTruth truth;
    const QRectF extent = ScaleCardExtent(placement);
    // Nothing is drawn unless the whole card lies at least one pixel inside the photo and the
    // format is the three-byte RGB the loop indexes.
    if (extent.isNull() || photo.format() != QImage::Format_RGB888 || !QRectF(photo.rect()).adjusted(1, 1, -1, -1).contains(extent))
        return truth;
    const CardView view(placement);
    const auto cells = varnel::ScaleCardMarkerCells();
    const double toCardX = MarkerLeftMm + MarkerSideMm / 2, toCardY = MarkerTopMm + MarkerSideMm / 2;
    // The order of draws (light, slope, then one normal per channel per pixel touched) fixes the
    // noise, so the same seed gives the same pixels.
    Rng noise(noiseSeed);
    // The light on the card: a little brighter towards one corner.
    const double light = 0.9 + 0.1 * noise.uniform(), slope = noise.uniform(-0.15, 0.15);
    // One pixel of slack, because subsamples reach 0.625 px beyond the pixel's centre.
    const QRect box = extent.toAlignedRect().adjusted(-1, -1, 1, 1) & photo.rect();
    constexpr int S = 4;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        uchar* line = photo.scanLine(y);
        for (int x = box.left(); x <= box.right(); ++x) {
            double sum = 0;
            int on = 0;
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx) {
                    // Sample spacing over 1.25 pixels: the lens' slight blur.
                    const double px = x + (sx + 0.5) / S * 1.25 - 0.625, py = y + (sy + 0.5) / S * 1.25 - 0.625;
                    double u = 0, v = 0;
                    if (!view.unproject(px, py, u, v))
                        continue;
                    const double ink = CardInk(u + toCardX, v + toCardY, cells);
                    if (ink < 0)
                        continue;
                    // The light changes linearly across the card's diagonal, by up to 15 % per
                    // card width.
                    sum += ink * light * (1 + slope * (u + v) / CardWidthMm);
                    ++on;
                }
            if (on == 0)
                continue;
            // Coverage blends edge pixels with what lies beneath: 8 of 16 subsamples on the card
            // give half card, half skin.
            const double cover = double(on) / (S * S);
            const double value = ToSrgb(sum / on);
            for (int c = 0; c < 3; ++c) {
                // Sensor noise with a standard deviation of 2 grey levels, each channel drawn
                // separately.
                const double shown = cover * value + (1 - cover) * line[x * 3 + c] + noise.normal() * 2.0;
                line[x * 3 + c] = uchar(std::clamp(int(std::lround(shown)), 0, 255));
            }
        }
    }
    truth.drawn = true;
    truth.pixelsPerMm = placement.pixelsPerMm;
    truth.tiltDeg = placement.tiltDeg;
    const double h = MarkerSideMm / 2;
    // Marker corners in the order top-left, top-right, bottom-right, bottom-left of the card's
    // axes.
    const double corner[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int i = 0; i < 4; ++i)
        view.project(corner[i][0], corner[i][1], truth.corners[std::size_t(i)]);
    const double left = -toCardX, top = -toCardY;
    for (const auto& [u, v] : {std::pair{left, top}, std::pair{left + CardWidthMm, top},
                               std::pair{left + CardWidthMm, top + CardHeightMm}, std::pair{left, top + CardHeightMm}}) {
        QPointF p;
        view.project(u, v, p);
        truth.outline << p;
    }
    return truth;
}

bool CardCovers(const CardTruth& truth, QPointF centre, double radius)
{
    if (!truth.drawn || truth.outline.size() < 3)
        return false;
    // A circle counts as covered when its centre is inside the outline or the circle reaches any
    // outline edge.
    if (truth.outline.containsPoint(centre, Qt::OddEvenFill))
        return true;
    for (qsizetype i = 0; i < truth.outline.size(); ++i) {
        const QPointF a = truth.outline[i], b = truth.outline[(i + 1) % truth.outline.size()];
        const QPointF ab = b - a, ac = centre - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        // The projection onto the edge is clamped to the segment; a zero-length edge uses its
        // start point.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(ac, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF nearest = a + ab * t;
        if (std::hypot(centre.x() - nearest.x(), centre.y() - nearest.y()) <= radius)
            return true;
    }
    return false;
}

CardTruth DrawPairCard(QImage& photo, int state, double pixelsPerMm, const ScaleCardOptions& options, std::uint64_t seed)
{
    // State 0 is the baseline, any other state the follow-up; a photograph whose option is off
    // gets an undrawn truth.
    if (!(state == 0 ? options.baseline : options.followup))
        return CardTruth();
    // A stream of its own: the card changes nothing else of the pair.
    Rng rng(seed * 0xD1B54A32D192ED03ull + 4242 + std::uint64_t(state));
    CardPlacement p;
    p.pixelsPerMm = pixelsPerMm;
    p.turnDeg = std::isnan(options.turnDeg) ? rng.uniform(0, 360) : options.turnDeg;
    p.tiltDeg = std::isnan(options.tiltDeg) ? rng.uniform(0, 20) : options.tiltDeg;
    // The tilt axis is always drawn, so fixing turn or tilt does not change it.
    p.tiltAxisDeg = rng.uniform(0, 180);
    // Negative coordinates ask for automatic placement.
    if (options.at.x() >= 0 && options.at.y() >= 0) {
        p.markerCentre = options.at;
    } else {
        // Its box in the lower left corner, a few millimetres from the edges.
        const QRectF box = ScaleCardExtent(p);
        const double margin = 4 * pixelsPerMm;
        // Shifts the marker centre so the card's box ends 4 mm from the left and bottom edges,
        // e.g. 40 px at 10 px/mm.
        p.markerCentre = QPointF(margin - box.left(), photo.height() - margin - box.bottom());
    }
    return DrawScaleCard(photo, p, seed * 31 + 7 + std::uint64_t(state));
}

QString ScaleCardTruthJson(const CardTruth truth[2])
{
    // JSON with baseline and followup keys; an undrawn card is null, and numbers have fixed
    // decimals, so equal truths give equal text.
    QString j;
    QTextStream s(&j);
    s << "{";
    for (int st = 0; st < 2; ++st) {
        s << (st ? ", " : "") << "\"" << (st == 0 ? "baseline" : "followup") << "\": ";
        const CardTruth& t = truth[st];
        if (!t.drawn) {
            s << "null";
            continue;
        }
        s << "{\"pixels_per_mm\": " << QString::number(t.pixelsPerMm, 'f', 6) << ", \"marker_side_mm\": "
          << QString::number(MarkerSideMm, 'f', 1) << ", \"tilt_deg\": " << QString::number(t.tiltDeg, 'f', 2)
          << ", \"corners\": [";
        for (int i = 0; i < 4; ++i)
            s << (i ? ", " : "") << "[" << QString::number(t.corners[std::size_t(i)].x(), 'f', 3) << ", "
              << QString::number(t.corners[std::size_t(i)].y(), 'f', 3) << "]";
        s << "]}";
    }
    s << "}";
    s.flush();
    return j;
}

} // namespace photogen
