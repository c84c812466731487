/*
 * Scores one analysis against the generator's truth. Score first carries every true mole end into
 * crop pixels, then reads the accepted naevi of each image side. It matches each detection to its
 * nearest true end and keeps, per end, the closest detection. From these it counts the per-side
 * figures (sensitivity, edge, diameter, area) and, mole by mole across both sides, the field,
 * split, pairing and flag figures. Counts holds raw tallies and lists; its accessors turn them
 * into ratios, medians and worsts, which are NaN when nothing was measured.
 */
#include "Evaluation.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace evaluate {

namespace {

// Takes its own copy because nth_element reorders it. Example: {4, 1, 3, 2} gives mid 2; the first
// call puts 3 there, the second puts 2 at index 1, so the result is 2.5.
double Median(std::vector<double> v)
{
    // NaN marks "nothing measured"; ToJson writes it as null rather than a number.
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    if (v.size() % 2)
        return v[mid];
    // Saved before the second nth_element, which may move another value into v[mid].
    const double upper = v[mid];
    std::nth_element(v.begin(), v.begin() + mid - 1, v.end());
    return (v[mid - 1] + upper) / 2;
}

// A zero denominator yields NaN instead of a division by zero, so a figure with no cases is left
// empty in the JSON.
double Ratio(int num, int den) { return den > 0 ? double(num) / den : std::numeric_limits<double>::quiet_NaN(); }

// One true mole as placed in one side's crop. An end absent from that side keeps diameterMm 0,
// which the matching skips, and inside false, which keeps it out of every figure.
struct TrueEnd {
    int mole = -1;
    QPointF at;          // crop pixels
    double diameterMm = 0;
    double seenDiameterMm = 0; // of the area the photograph shows, in its millimetres
    double edgeMm = 0;   // distance of the centre from the crop's nearest edge
    double contrast = 0;
    bool inside = false; // the whole mole lies in the crop
};

// One accepted naevus of results.json. hit is set by the matching in Score and indexes Side::ends.
struct Detection {
    int id = -1;
    QPointF at;
    double areaMm2 = 0;
    int partner = -1;    // -1: none
    QPointF translationMm;
    double brightness = 0, brightnessSkin = 0;
    bool cut = false;    // the analysis says the crop's edge cuts it
    int hit = -1;        // index of the true end it hits, -1: none
};

struct Side {
    std::vector<TrueEnd> ends;       // index = index of the mole in truth.moles
    std::vector<Detection> found;
    // Where several detections hit one end, only the one closest to its centre is kept here. All
    // of them still count as true detections for precision.
    std::vector<int> endHit;         // per true end: index into found, -1: not found
};

QString Name(const char* side) { return QString::fromLatin1(side); }

} // namespace

// Sums every tally and appends every list of another pair's counts. The two per-mole diameter maps
// and the miss lines are not merged; they stay with the analysis that made them.
void Counts::Add(const Counts& o)
{
    truthEnds += o.truthEnds;
    foundEnds += o.foundEnds;
    accepted += o.accepted;
    acceptedTrue += o.acceptedTrue;
    pairable += o.pairable;
    paired += o.paired;
    changed += o.changed;
    changedFlagged += o.changedFlagged;
    flagged += o.flagged;
    flaggedChanged += o.flaggedChanged;
    areaErrors.insert(areaErrors.end(), o.areaErrors.begin(), o.areaErrors.end());
    fieldErrors.insert(fieldErrors.end(), o.fieldErrors.begin(), o.fieldErrors.end());
    split += o.split;
    splitChanged += o.splitChanged;
    misses += o.misses;
    diameterErrors.insert(diameterErrors.end(), o.diameterErrors.begin(), o.diameterErrors.end());
    diameters.insert(diameters.end(), o.diameters.begin(), o.diameters.end());
    edgeEnds += o.edgeEnds;
    edgeFound += o.edgeFound;
    edgeDiameterErrors.insert(edgeDiameterErrors.end(), o.edgeDiameterErrors.begin(), o.edgeDiameterErrors.end());
    cutEnds += o.cutEnds;
    cutMarked += o.cutMarked;
    unchangedPaired += o.unchangedPaired;
    unchangedChecked += o.unchangedChecked;
    unchangedDiameterDiffs.insert(unchangedDiameterDiffs.end(), o.unchangedDiameterDiffs.begin(),
                                  o.unchangedDiameterDiffs.end());
    samePhotoDiffs.insert(samePhotoDiffs.end(), o.samePhotoDiffs.begin(), o.samePhotoDiffs.end());
}

namespace {
// Largest value, or NaN for an empty list, like Median.
double Worst(const std::vector<double>& v)
{
    return v.empty() ? std::numeric_limits<double>::quiet_NaN() : *std::max_element(v.begin(), v.end());
}
} // namespace

double Counts::MedianDiameterError() const { return Median(diameterErrors); }
double Counts::WorstDiameterError() const { return Worst(diameterErrors); }

// Signed is measured / true - 1, so a negative median means outlines mostly smaller than the
// truth.
double Counts::MedianSignedDiameterError() const
{
    std::vector<double> v;
    for (const DiameterRow& d : diameters)
        v.push_back(d.Signed());
    return Median(v);
}
double Counts::EdgeSensitivity() const { return Ratio(edgeFound, edgeEnds); }
double Counts::WorstSamePhotoDiff() const { return Worst(samePhotoDiffs); }

// Only moles present in both maps are compared. Example: 5.0 mm as follow-up and 5.2 mm as
// baseline gives 0.2 / 5.1 ≈ 0.039, which is above 0.02, so a miss line is added as well.
void CompareSamePhotograph(const Counts& earlier, Counts& later)
{
    for (const auto& [mole, a] : earlier.followupDiameter) {
        const auto it = later.baselineDiameter.find(mole);
        if (it == later.baselineDiameter.end())
            continue;
        const double b = it->second;
        const double diff = std::abs(a - b) / ((a + b) / 2);
        later.samePhotoDiffs.push_back(diff);
        if (diff > 0.02)
            later.misses << QStringLiteral("mole %1 measured %2 mm as follow-up, %3 mm as baseline of the next")
                                .arg(mole)
                                .arg(a, 0, 'f', 2)
                                .arg(b, 0, 'f', 2);
    }
}

double Counts::Sensitivity() const { return Ratio(foundEnds, truthEnds); }
double Counts::Precision() const { return Ratio(acceptedTrue, accepted); }
double Counts::Pairing() const { return Ratio(paired, pairable); }
double Counts::FlagSensitivity() const { return Ratio(changedFlagged, changed); }
double Counts::FlagPpv() const { return Ratio(flaggedChanged, flagged); }

double Counts::MedianAreaError() const { return Median(areaErrors); }
double Counts::MedianFieldErrorMm() const { return Median(fieldErrors); }

double Counts::WorstFieldErrorMm() const
{
    return fieldErrors.empty() ? std::numeric_limits<double>::quiet_NaN()
                               : *std::max_element(fieldErrors.begin(), fieldErrors.end());
}

QJsonObject Counts::ToJson() const
{
    // JSON has no NaN, so figures without cases become null.
    auto num = [](double v) { return std::isnan(v) ? QJsonValue() : QJsonValue(v); };
    return QJsonObject{
        {"detection_sensitivity", num(Sensitivity())},
        {"detection_precision", num(Precision())},
        {"pairing", num(Pairing())},
        {"flag_sensitivity", num(FlagSensitivity())},
        {"flag_ppv", num(FlagPpv())},
        {"median_area_error", num(MedianAreaError())},
        {"field_error_median_mm", num(MedianFieldErrorMm())},
        {"field_error_worst_mm", num(WorstFieldErrorMm())},
        {"field_errors_measured", int(fieldErrors.size())},
        {"split", split},
        {"diameter_error_median", num(MedianDiameterError())},
        {"diameter_error_worst", num(WorstDiameterError())},
        {"diameter_error_median_signed", num(MedianSignedDiameterError())},
        {"diameters_measured", int(diameterErrors.size())},
        {"edge_ends", edgeEnds},
        {"edge_found", edgeFound},
        {"edge_diameter_error_worst", num(Worst(edgeDiameterErrors))},
        {"edge_diameter_error_median", num(Median(edgeDiameterErrors))},
        {"cut_ends", cutEnds},
        {"cut_marked", cutMarked},
        {"unchanged_paired", unchangedPaired},
        {"unchanged_checked", unchangedChecked},
        {"unchanged_diameter_diff_median", num(Median(unchangedDiameterDiffs))},
        {"unchanged_diameter_diff_worst", num(Worst(unchangedDiameterDiffs))},
        {"same_photo_diff_median", num(Median(samePhotoDiffs))},
        {"same_photo_diff_worst", num(WorstSamePhotoDiff())},
        {"same_photo_measured", int(samePhotoDiffs.size())},
        {"split_changed", splitChanged},
        {"true_ends", truthEnds},
        {"found_ends", foundEnds},
        {"accepted", accepted},
        {"accepted_true", acceptedTrue},
        {"pairable", pairable},
        {"paired", paired},
        {"changed", changed},
        {"changed_flagged", changedFlagged},
        {"flagged", flagged},
        {"flagged_changed", flaggedChanged},
        {"misses", QJsonArray::fromStringList(misses)},
    };
}

bool Score(const QJsonObject& truth, const QJsonObject& crops, const QJsonObject& results, Counts& out,
           QString* error)
{
    const QJsonObject region = crops.value("region").toObject();
    const QJsonObject trafo = crops.value("trafo").toObject();
    const double ppmm = results.value("pixels_per_mm").toDouble();
    // !(ppmm > 0) also rejects a missing value, which reads as 0, and a NaN.
    if (region.isEmpty() || trafo.isEmpty() || !(ppmm > 0) || !truth.value("moles").isArray()
        || !results.value("naevi").isArray()) {
        if (error)
            *error = QStringLiteral("truth.json, crops.json or results.json lacks moles, region, trafo or naevi");
        return false;
    }
    const double left = region.value("left").toDouble(), top = region.value("top").toDouble();
    const double width = region.value("width").toDouble(), height = region.value("height").toDouble();
    // The scale factors default to 1 when crops.json omits them.
    const double sL = crops.value("scale_factor_baseline").toDouble(1.0);
    const double sR = crops.value("scale_factor_followup").toDouble(1.0);
    const double a11 = trafo.value("a11").toDouble(), a12 = trafo.value("a12").toDouble();
    const double a21 = trafo.value("a21").toDouble(), a22 = trafo.value("a22").toDouble();
    const double tx = trafo.value("tx").toDouble(), ty = trafo.value("ty").toDouble();
    // Match radius in crop pixels. Example: 1 mm at 10 px per mm gives 10 px.
    const double radiusPx = MatchRadiusMm * ppmm;

    const QJsonArray moles = truth.value("moles").toArray();
    // Keyed by the same strings as a naevus's "image" value, so the lookup at 425 picks the side,
    // and any other image value is dropped.
    std::map<QString, Side> sides{{Name("baseline"), {}}, {Name("followup"), {}}};
    for (auto& [name, side] : sides) {
        const double photoPpm = truth.value(name).toObject().value("pixels_per_mm").toDouble();
        // Sized to all moles, so index m names the same true mole on both sides and in endHit.
        side.ends.resize(moles.size());
        for (int m = 0; m < moles.size(); ++m) {
            const QJsonValue v = moles[m].toObject().value(name);
            TrueEnd& e = side.ends[m];
            e.mole = moles[m].toObject().value("id").toInt();
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            double x = o.value("x").toDouble(), y = o.value("y").toDouble();
            // Baseline points are scaled, then mapped by the affine trafo into the follow-up's
            // picture, then shifted by the crop origin. Example: x 100 with sL 0.5 gives 50; with
            // an identity matrix and tx 3 that is 53; with left 20 it ends at 33.
            if (name == Name("baseline")) {
                x *= sL;
                y *= sL;
                const double fx = a11 * x + a12 * y + tx, fy = a21 * x + a22 * y + ty;
                x = fx;
                y = fy;
            } else {
                x *= sR;
                y *= sR;
            }
            e.at = QPointF(x - left, y - top);
            e.diameterMm = o.value("diameter_mm").toDouble();
            e.contrast = o.value("contrast").toDouble();
            // A mole cut by the crop's edge is out of the analysis.
            const double reach = (e.diameterMm / 2 + MatchRadiusMm) * ppmm;
            e.inside = e.at.x() >= reach && e.at.y() >= reach && e.at.x() < width - reach && e.at.y() < height - reach;
            // This distance is negative when the centre lies outside the crop.
            e.edgeMm = std::min({e.at.x(), e.at.y(), width - e.at.x(), height - e.at.y()}) / ppmm;
            // A mole the scale card hides is out of the analysis: a detection on it is no false
            // one, but it counts nowhere else.
            if (moles[m].toObject().value("under_card").toBool(false)) {
                // inside false keeps the mole out of sensitivity, and edgeMm -1 keeps it out of
                // the edge branch. Its diameterMm stays positive, so detections on it still match
                // and count as true.
                e.inside = false;
                e.edgeMm = -1;
            }
            const double areaPx = o.value("area_px").toDouble();
            // The equivalent circle diameter of the drawn area, in the photograph's own
            // millimetres. Example: area_px 707 at 10 px per mm gives 2 * 15 / 10 = 3.0 mm.
            // Without area_px or a scale it falls back to the nominal diameter.
            e.seenDiameterMm = areaPx > 0 && photoPpm > 0 ? 2 * std::sqrt(areaPx / M_PI) / photoPpm : e.diameterMm;
        }
    }

    for (const QJsonValue& nv : results.value("naevi").toArray()) {
        const QJsonObject n = nv.toObject();
        // A missing "accepted" key counts as accepted; deselected naevi take part in no figure.
        if (!n.value("accepted").toBool(true))
            continue;
        auto it = sides.find(n.value("image").toString());
        if (it == sides.end())
            continue;
        Detection d;
        d.id = n.value("id").toInt();
        d.at = QPointF(n.value("x").toDouble(), n.value("y").toDouble());
        d.areaMm2 = n.value("area_mm2").toDouble();
        // A missing key also ends as -1 through the default of toInt.
        d.partner = n.value("partner").isNull() ? -1 : n.value("partner").toInt(-1);
        const QJsonArray t = n.value("translation_mm").toArray();
        d.translationMm = QPointF(t.at(0).toDouble(), t.at(1).toDouble());
        d.brightness = n.value("brightness").toDouble();
        d.brightnessSkin = n.value("brightness_skin").toDouble();
        d.cut = n.value("cut_by_edge").toBool(false);
        it->second.found.push_back(d);
    }

    for (auto& [name, side] : sides) {
        side.endHit.assign(side.ends.size(), -1);
        for (size_t k = 0; k < side.found.size(); ++k) {
            Detection& d = side.found[k];
            double best = std::numeric_limits<double>::infinity();
            for (size_t m = 0; m < side.ends.size(); ++m) {
                // Skips ends absent from this side, which still have diameter 0.
                if (side.ends[m].diameterMm <= 0)
                    continue;
                const double dist = std::hypot(d.at.x() - side.ends[m].at.x(), d.at.y() - side.ends[m].at.y());
                // The part of a cut mole inside the crop has its centre well off the mole's
                // (by 0.42 radii for a half disc): a detection marked cut hits the mole whose
                // disc it lies on, even when that mole's centre lies outside the crop.
                const double reach = d.cut ? std::max(radiusPx, side.ends[m].diameterMm / 2 * ppmm) : radiusPx;
                if (dist <= reach && dist < best) {
                    best = dist;
                    d.hit = int(m);
                }
            }
            // Every accepted naevus is counted in the precision denominator, whether it hits a
            // mole or not.
            ++out.accepted;
            if (d.hit < 0) {
                out.misses << QStringLiteral("%1 naevus %2 at (%3, %4), %5 mm2, lies on no mole")
                                  .arg(name)
                                  .arg(d.id)
                                  .arg(d.at.x(), 0, 'f', 0)
                                  .arg(d.at.y(), 0, 'f', 0)
                                  .arg(d.areaMm2, 0, 'f', 2);
                continue;
            }
            ++out.acceptedTrue;
            int& hit = side.endHit[d.hit];
            const TrueEnd& e = side.ends[d.hit];
            // Replaces the kept detection only when the new one is strictly nearer the true
            // centre.
            if (hit < 0 || std::hypot(d.at.x() - e.at.x(), d.at.y() - e.at.y())
                               < std::hypot(side.found[hit].at.x() - e.at.x(), side.found[hit].at.y() - e.at.y()))
                hit = int(k);
        }
        for (size_t m = 0; m < side.ends.size(); ++m) {
            const TrueEnd& e = side.ends[m];
            // Edge branch: the mole is not wholly inside, yet its centre is at least EdgeInsetMm
            // in. Under-card moles (edgeMm -1) and ends absent from this side (diameter 0) never
            // qualify.
            if (!e.inside && e.diameterMm >= MinDiameterMm && e.edgeMm >= EdgeInsetMm) {
                ++out.edgeEnds;
                const int hit = side.endHit[m];
                if (hit < 0) {
                    out.misses << QStringLiteral("%1 mole %2 (%3 mm) at the edge, centre %4 mm inside, not found")
                                      .arg(name)
                                      .arg(e.mole)
                                      .arg(e.diameterMm, 0, 'f', 1)
                                      .arg(e.edgeMm, 0, 'f', 1);
                    continue;
                }
                ++out.edgeFound;
                const Detection& d = side.found[hit];
                // Cut when the centre is nearer the edge than the seen radius plus 0.1 mm.
                // Example: a 4 mm mole at 2.05 mm is cut, since 2.05 < 2.1. Cut ends count only
                // for marking, not for diameter error.
                const bool cut = e.edgeMm < e.seenDiameterMm / 2 + 0.1;
                if (cut) {
                    ++out.cutEnds;
                    if (d.cut)
                        ++out.cutMarked;
                    continue;
                }
                // Equivalent diameter of the measured area; a negative area is clamped to 0 before
                // the square root.
                const double dm = 2 * std::sqrt(std::max(d.areaMm2, 0.0) / M_PI);
                out.edgeDiameterErrors.push_back(std::abs(dm - e.seenDiameterMm) / e.seenDiameterMm);
                continue;
            }
            // The remaining ends are wholly inside and large enough; only these feed sensitivity,
            // diameter and area errors.
            if (!e.inside || e.diameterMm < MinDiameterMm)
                continue;
            ++out.truthEnds;
            const int hit = side.endHit[m];
            if (hit < 0) {
                out.misses << QStringLiteral("%1 mole %2 (%3 mm, contrast %4) at (%5, %6) not found")
                                  .arg(name)
                                  .arg(e.mole)
                                  .arg(e.diameterMm, 0, 'f', 1)
                                  .arg(e.contrast, 0, 'f', 0)
                                  .arg(e.at.x(), 0, 'f', 0)
                                  .arg(e.at.y(), 0, 'f', 0);
                continue;
            }
            ++out.foundEnds;
            {
                const double dm = 2 * std::sqrt(std::max(side.found[hit].areaMm2, 0.0) / M_PI);
                const double err = std::abs(dm - e.seenDiameterMm) / e.seenDiameterMm;
                out.diameterErrors.push_back(err);
                out.diameters.push_back({QStringLiteral("%1 mole %2").arg(name).arg(e.mole), e.seenDiameterMm, dm});
                (name == Name("baseline") ? out.baselineDiameter : out.followupDiameter)[e.mole] = dm;
                // Example: 3.2 mm measured against 3.0 mm true is 0.067, above 0.03, so it is
                // listed.
                if (err > DiameterNoteShare)
                    out.misses << QStringLiteral("%1 mole %2 measured %3 mm, truly %4 mm")
                                      .arg(name)
                                      .arg(e.mole)
                                      .arg(dm, 0, 'f', 2)
                                      .arg(e.seenDiameterMm, 0, 'f', 2);
            }
            // The area error uses the nominal diameter, not the seen one, and only for moles of at
            // least MinAreaDiameterMm.
            if (e.diameterMm >= MinAreaDiameterMm) {
                const double trueArea = M_PI * e.diameterMm * e.diameterMm / 4;
                out.areaErrors.push_back(std::abs(side.found[hit].areaMm2 - trueArea) / trueArea);
            }
        }
    }

    // Rows by follow-up naevus id.
    std::map<int, bool> checkOfFollowup;
    // Rows without a follow-up naevus are skipped. "conspicuous" is read as the row's Check flag.
    for (const QJsonValue& pv : results.value("pairs").toArray()) {
        const QJsonObject p = pv.toObject();
        if (!p.value("followup").isNull())
            checkOfFollowup[p.value("followup").toInt()] = p.value("conspicuous").toBool();
    }

    Side& base = sides[Name("baseline")];
    Side& follow = sides[Name("followup")];
    for (int m = 0; m < moles.size(); ++m) {
        const QString change = moles[m].toObject().value("change").toString();
        const TrueEnd& eb = base.ends[m];
        const TrueEnd& ef = follow.ends[m];
        const int hb = base.endHit[m], hf = follow.endHit[m];
        const bool bothSides = change == "unchanged" || change == "grown" || change == "darkened";
        // Needs only the follow-up end found, since the displacement is read from that naevus.
        // Example: true baseline (100, 100) and follow-up (103, 102) at 10 px per mm give a true
        // displacement of (-0.3, -0.2) mm.
        if (bothSides && eb.inside && ef.inside && std::min(eb.diameterMm, ef.diameterMm) >= MinDiameterMm && hf >= 0) {
            // The analysis moves a follow-up point by translation_mm to find its baseline place.
            const QPointF trueMm = (eb.at - ef.at) / ppmm;
            const QPointF err = follow.found[hf].translationMm - trueMm;
            const double errMm = std::hypot(err.x(), err.y());
            out.fieldErrors.push_back(errMm);
            if (errMm > FieldErrorNoteMm)
                out.misses << QStringLiteral("%1 mole %2: displacement off by %3 mm")
                                  .arg(change)
                                  .arg(ef.mole)
                                  .arg(errMm, 0, 'f', 2);
        }
        // Both ends were found, but neither naevus has a partner.
        if (bothSides && eb.inside && ef.inside && std::min(eb.diameterMm, ef.diameterMm) >= MinDiameterMm && hb >= 0
            && hf >= 0 && follow.found[hf].partner < 0
            && base.found[hb].partner < 0) {
            ++out.split;
            if (change != "unchanged")
                ++out.splitChanged;
            out.misses << QStringLiteral("%1 mole %2 shown as a new and a vanished mole").arg(change).arg(ef.mole);
        }
        if (bothSides && eb.inside && ef.inside && std::min(eb.diameterMm, ef.diameterMm) >= MinDiameterMm && hb >= 0
            && hf >= 0) {
            ++out.pairable;
            // Right only when the follow-up naevus names exactly the baseline naevus that the
            // matching kept for this mole.
            const bool pairedRight = follow.found[hf].partner == base.found[hb].id;
            if (pairedRight)
                ++out.paired;
            if (pairedRight && change == "unchanged") {
                ++out.unchangedPaired;
                const auto row = checkOfFollowup.find(follow.found[hf].id);
                if (row != checkOfFollowup.end() && row->second)
                    ++out.unchangedChecked;
                // Square roots of areas, so b / a is the ratio of equivalent diameters. Example:
                // areas 9 and 10.24 mm² give 3.2 / 3 - 1 ≈ 0.067.
                const double a = std::sqrt(std::max(base.found[hb].areaMm2, 0.0));
                const double b = std::sqrt(std::max(follow.found[hf].areaMm2, 0.0));
                if (a > 0)
                    out.unchangedDiameterDiffs.push_back(std::abs(b / a - 1));
            } else if (!pairedRight) {
                out.misses << QStringLiteral("%1 mole %2 not paired with itself").arg(change).arg(ef.mole);
            }
        }
        // Flag figures cover follow-up ends found inside and large enough, including new moles;
        // vanished moles are left out.
        if (!ef.inside || ef.diameterMm < MinDiameterMm || hf < 0 || change == "vanished")
            continue;
        // Every change other than unchanged expects Check. A follow-up naevus with no pairs row
        // counts as Ok.
        const bool shouldCheck = change != "unchanged";
        const auto row = checkOfFollowup.find(follow.found[hf].id);
        const bool check = row != checkOfFollowup.end() && row->second;
        if (shouldCheck) {
            ++out.changed;
            if (check)
                ++out.changedFlagged;
        }
        if (check) {
            ++out.flagged;
            if (shouldCheck)
                ++out.flaggedChanged;
        }
        // A disagreement is listed whichever way it goes: a missed change or a false Check.
        if (check != shouldCheck)
            out.misses << QStringLiteral("%1 mole %2 (%3 mm) shown as %4").arg(change).arg(ef.mole)
                              .arg(ef.diameterMm, 0, 'f', 1).arg(check ? "Check" : "Ok");
    }
    return true;
}

} // namespace evaluate
