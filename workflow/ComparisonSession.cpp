/*
 * Holds one comparison's state through its steps: photographs, pairing, transformation, region,
 * crops, skin tone and analysis. Done judges each step only from the members that step fills.
 * Photographs are decoded and turned, then combined into a picture pair. Markers fit the
 * transformation, and the region takes its scale from a typed width, a carried last visit or a
 * measured card. Crops are cut and tone-corrected before an analysis runs on them. Most steps also
 * write to the run record. Scale cards are found per photograph on demand and cached by picture
 * key and marker side.
 */
#include "workflow/ComparisonSession.h"

#include "QLib/QJobPool.h"

#include "platform/core/Translate.h"
#include "registration/TrafoWarp.h"
#include "workflow/ImageLoading.h"

#include <QDir>
#include <QFileInfo>

namespace varnel {

ComparisonSession::ComparisonSession(RunRecord record)
    : m_record(std::move(record))
{
}

ComparisonSession::~ComparisonSession() = default;

// Each case reads only its own step's state, so a later step can report done while an earlier one
// does not.
bool ComparisonSession::Done(Step step) const
{
    switch (step) {
    case Step::Photographs:
        return BothLoaded();
    case Step::Pairing:
        return !m_pair.pictureL.isNull() && !m_pair.pictureR.isNull();
    case Step::Transformation:
        return m_fitted;
    case Step::Region:
        return m_scale.accepted();
    case Step::Crops:
        return !m_cropL.isNull() && !m_cropR.isNull();
    case Step::SkinTone:
        return m_toneDone;
    case Step::Analysis:
        return m_run && m_analysed;
    }
    return false;
}

// ---- Photographs

namespace {

// The same picture turned clockwise by quarter * 90 degrees: pixel (x, y) of `a` is pixel
// at(x, y) of `b`. Compared pixel by pixel, so two different photographs part at once.
bool SameTurned(const QImage& a, const QImage& b, int quarter)
{
    // For quarter 1, b is h x w and a's (x, y) sits at b's (h - 1 - y, x). For a 4 x 3 picture,
    // a's (0, 0) is b's (2, 0).
    const int w = a.width(), h = a.height();
    const bool across = quarter % 2 == 1;
    // Checking the size first keeps the indexing below inside b.
    if ((across ? QSize(h, w) : QSize(w, h)) != b.size())
        return false;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int bx = x, by = y;
            switch (quarter) {
            case 1: bx = h - 1 - y; by = x; break;
            case 2: bx = w - 1 - x; by = h - 1 - y; break;
            case 3: bx = y; by = w - 1 - x; break;
            default: break;
            }
            if (line[x] != reinterpret_cast<const QRgb*>(b.constScanLine(by))[bx])
                return false;
        }
    }
    return true;
}

} // namespace

bool ComparisonSession::SamePixels(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return false;
    // Both are converted to one 32-bit format, so pixels compare as QRgb values whatever format
    // each was decoded in.
    const QImage a32 = a.convertToFormat(QImage::Format_RGB32), b32 = b.convertToFormat(QImage::Format_RGB32);
    // All four turns are tried, so the same photograph loaded with a different rotation still
    // counts as the same.
    for (int quarter = 0; quarter < 4; ++quarter)
        if (SameTurned(a32, b32, quarter))
            return true;
    return false;
}

bool ComparisonSession::SamePhotographTwice() const
{
    if (!BothLoaded())
        return false;
    const QString& a = m_photographs[0].sourceName;
    const QString& b = m_photographs[1].sourceName;
    if (!a.isEmpty() && a == b)
        return true;
    // canonicalFilePath is empty for a file that does not exist, so samples and missing files fall
    // through to the pixel comparison.
    const QString fileA = QFileInfo(a).canonicalFilePath(), fileB = QFileInfo(b).canonicalFilePath();
    if (!fileA.isEmpty() && fileA == fileB)
        return true;
    return SamePixels(m_photographs[0].picture, m_photographs[1].picture);
}

bool ComparisonSession::BothLoaded() const
{
    return !m_photographs[0].picture.isNull() && !m_photographs[1].picture.isNull();
}

bool ComparisonSession::DatesReversed() const
{
    return m_photographs[0].date > m_photographs[1].date;
}

StepResult ComparisonSession::LoadPhotograph(bool followup, const QString& name, int angle, const QDir& relativeTo)
{
    // Samples, empty names and absolute paths are used as given. Other names are taken relative to
    // `relativeTo`.
    const QString source =
        FindSample(name) || name.isEmpty() || QDir::isAbsolutePath(name) ? name : relativeTo.filePath(name);
    const DecodedPhotograph d = DecodePhotograph(source);
    switch (d.status) {
    case DecodeStatus::Ok:
        break;
    case DecodeStatus::Unreadable:
        return StepResult::Failed(_("The photograph %1 cannot be read.").arg(source));
    case DecodeStatus::Undecodable:
        return StepResult::Failed(_("The photograph %1 is no picture that can be decoded.").arg(source));
    case DecodeStatus::TooLarge:
        // The decoder's real limit is the longer side, not a 6016 x 4000 frame: a 6040 x 100
        // picture loads, a 6041 x 100 one does not.
        return StepResult::Failed(
            _("The photograph %1 is %2 x %3 pixels; a photograph may be at most %4 pixels on its longer side.")
                .arg(source)
                .arg(d.claimedSize.width())
                .arg(d.claimedSize.height())
                .arg(MaximumImageSide));
    }
    // The angle is checked only after decoding, so an unreadable file is reported first. Neither
    // failure touches the stored photograph.
    if (angle % 90 != 0)
        return StepResult::Failed(
            _("The rotation %1 of the photograph %2 is no multiple of 90 degrees.").arg(angle).arg(source));
    SessionPhotograph& p = m_photographs[followup ? 1 : 0];
    p.picture = d.picture;
    for (int turns = NormalisedAngle(angle) / 90; turns > 0; --turns)
        p.picture = RotatePicture(p.picture, 90);
    // The name is kept as given, not resolved, while the date is read from the resolved source.
    p.sourceName = name;
    p.angle = angle;
    p.date = PhotographDate(source);
    return {};
}

void ComparisonSession::RecordPhotographs(const QString dataTexts[2]) const
{
    const QString names[2] = {m_photographs[0].sourceName, m_photographs[1].sourceName};
    const int angles[2] = {m_photographs[0].angle, m_photographs[1].angle};
    m_record.WritePhotographs(names, dataTexts, angles);
}

// ---- Pairing

bool ComparisonSession::CombinePhotographs(bool withCombined, bool* resized)
{
    return CombinePhotographs(m_photographs[0].picture, m_photographs[1].picture, withCombined, resized);
}

bool ComparisonSession::CombinePhotographs(const QImage& baseline, const QImage& followup, bool withCombined,
                                           bool* resized)
{
    LesionPictures pictures;
    if (!CombinePictures(baseline, followup, pictures, withCombined))
        return false;
    // Markers made for pictures of another size (a photograph turned by 90 degrees since the
    // last build) could lie outside their halves.
    if (resized)
        *resized = pictures.combined.size() != m_pair.combined.size() || pictures.layout.offset != m_pair.layout.offset;
    // The pair is replaced only on success; a failed combine keeps the old pair.
    m_pair = std::move(pictures);
    return true;
}

void ComparisonSession::SetRegionPictures(const QImage& baseline, const QImage& followup, double scaleBaseline,
                                          double scaleFollowup)
{
    // Only the region pictures and their scales change; the combined picture and the offset stay.
    m_pair.pictureL = baseline;
    m_pair.pictureR = followup;
    m_pair.layout.scaleL = scaleBaseline;
    m_pair.layout.scaleR = scaleFollowup;
}

void ComparisonSession::ReleasePictures()
{
    // After this BothLoaded is false, and Card() clears its cache for the released photographs.
    for (SessionPhotograph& p : m_photographs)
        p.picture = QImage();
    m_pair.pictureL = m_pair.pictureR = m_pair.combined = QImage();
}

// ---- Transformation

void ComparisonSession::RecordMarkers(const LesionMarkers& markers)
{
    m_markers = markers;
    m_record.WriteMarkers(markers);
}

bool ComparisonSession::FitTransformation(const LesionMarkers& markers)
{
    // m_markers and m_fitted change only when the fit succeeds.
    if (!FitMarkers(m_trafo, markers, m_pair.layout.offset))
        return false;
    m_markers = markers;
    m_fitted = true;
    return true;
}

QImage ComparisonSession::WarpedBaseline() const
{
    return WarpBaseline(m_pair.pictureL, m_trafo, m_pair.pictureL.size());
}

// ---- Region and crops

RegionScale ComparisonSession::EvaluateRegion(const QRect& region, const QString& widthText)
{
    m_record.WriteRegionWidthText(widthText);
    m_record.WriteRegion(region);
    m_region = region;
    m_widthText = widthText;
    m_scaleFromCard = false;
    // A typed width always wins. The carried scale is used only when the field is blank and a last
    // visit exists.
    const std::optional<CarriedRegion> carried = widthText.trimmed().isEmpty() ? Carried() : std::nullopt;
    m_scaleCarried = carried.has_value();
    m_scale = carried ? EvaluateCarriedRegion(region.width(), carried->pixelsPerMm, m_pair.layout.scaleL, m_pair.layout.scaleR)
                      : varnel::EvaluateRegion(region.width(), widthText, m_pair.layout.scaleL, m_pair.layout.scaleR);
    return m_scale;
}

std::optional<CarriedRegion> ComparisonSession::Carried() const
{
    if (!m_lastVisit)
        return std::nullopt;
    BaselineFrame frame;
    frame.angle = Baseline().angle;
    // The baseline picture is already turned. An odd number of quarter turns transposes the size
    // back, so a 3000 x 4000 picture turned by 90 gives decoded 4000 x 3000.
    frame.decoded = Baseline().picture.size();
    if ((((frame.angle % 360) + 360) % 360) / 90 % 2 == 1)
        frame.decoded.transpose();
    frame.scale = m_pair.layout.scaleL;
    // The follow-up region picture gives the size the carried region is clipped to.
    return CarryLastVisit(*m_lastVisit, m_trafo, frame, m_pair.pictureR.size());
}

void ComparisonSession::CutCrops(const QImage& warpedBaseline, const QImage& followup)
{
    // Both crops use the same region: the baseline crop comes from the warped picture, so it lines
    // up with the follow-up.
    TQJobPool::RunPair([&] { m_cropL = CropPicture(warpedBaseline, m_region); },
                       [&] { m_cropR = CropPicture(followup, m_region); });
    // New crops invalidate the tone correction: the shift is zeroed and the undo snapshot dropped.
    m_toneShift = 0.0;
    m_beforeTone.reset();
    // The scale comes from the last region evaluation, so EvaluateRegion or EvaluateRegionMeasured
    // must run first.
    m_pixelsPerMm = m_scale.pixelsPerMm;
    m_record.WritePixelsPerMm(m_scale.pixelsPerMm);
    // Where the cards lie in the crops, while the photographs are still there.
    for (int side = 0; side < 2; ++side)
        m_cardAreas[std::size_t(side)] = CardAreaInCrop(Card(side == 1), side == 1, m_pair.layout, m_trafo, m_region);
}

void ComparisonSession::SetCrops(const QImage& baseline, const QImage& followup)
{
    m_cropL = baseline;
    m_cropR = followup;
    m_cardAreas = {}; // crops from elsewhere: no card of these photographs lies in them
    m_toneShift = 0.0;
    m_beforeTone.reset();
}

// ---- Skin tone

SkinToneResult ComparisonSession::CorrectSkinTone(int centreX, int centreY, int width,
                                                  const std::function<void()>& beforeRetry)
{
    // QImage shares its pixels: the copy costs nothing until the correction writes.
    m_beforeTone = ToneState{m_cropL, m_cropR, m_spotCentre, m_spotRadius, m_tone, m_toneDone, m_toneShift};
    m_record.WriteSkinSpot(centreX, centreY, width);
    m_spotCentre = QPoint(centreX, centreY);
    // Integer halving: a width of 41 gives a radius of 20.
    m_spotRadius = width / 2;
    m_tone = varnel::CorrectSkinTone(m_cropL, m_cropR, centreX, centreY, m_spotRadius);
    m_record.WriteSkinToneAttempt(0);
    if (!m_tone.success) {
        // The second attempt follows the caller's hook; the record notes attempt 0 and, if needed,
        // attempt 1.
        if (beforeRetry)
            beforeRetry();
        m_tone = varnel::CorrectSkinTone(m_cropL, m_cropR, centreX, centreY, m_spotRadius);
        m_record.WriteSkinToneAttempt(1);
    }
    m_record.WriteSkinToneSucceeded(m_tone.success);
    if (m_tone.success)
        m_toneShift += (m_tone.dR + m_tone.dG + m_tone.dB) / 3.0;
    // The step counts as done even when both attempts fail.
    m_toneDone = true;
    return m_tone;
}

// ---- Analysis

TAnalysisRun& ComparisonSession::StartAnalysis(const QImage& baseline, const QImage& followup, double pixelsPerMm)
{
    m_analysed = false;
    m_timelineNotes.clear();
    // The old run is freed before the new one is built, so two runs never coexist.
    m_run.reset();
    m_run = std::make_unique<TAnalysisRun>(baseline, followup, pixelsPerMm);
    m_run->SkinToneShift = m_toneShift;
    // The scale card is no mole: its area in the crops of this comparison's region is left out.
    if (!m_region.isEmpty() && baseline.size() == m_region.size() && followup.size() == m_region.size())
        m_run->ExcludedAreas = m_cardAreas;
    return *m_run;
}

TAnalysisRun& ComparisonSession::Analyse(TSearchMode fieldSearch)
{
    TAnalysisRun& run = StartAnalysis(m_cropL, m_cropR, m_pixelsPerMm);
    run.FieldSearch = fieldSearch;
    run.Run();
    FinishAnalysis();
    return run;
}

void ComparisonSession::FinishAnalysis()
{
    if (!m_run)
        return;
    m_analysed = true;
    // Once finished, the tone snapshot is gone, and AbandonAnalysis can no longer undo the
    // correction.
    m_beforeTone.reset();
    m_record.WriteMoleCounts(m_run->ImageL->Count(), m_run->ImageR->Count());
}

void ComparisonSession::DropAnalysis()
{
    m_analysed = false;
    m_run.reset();
}

void ComparisonSession::AbandonAnalysis()
{
    DropAnalysis();
    // Without a snapshot only the run is dropped, and the crops stay as they are.
    if (!m_beforeTone)
        return;
    ToneState& t = *m_beforeTone;
    m_cropL = std::move(t.cropL);
    m_cropR = std::move(t.cropR);
    m_spotCentre = t.spotCentre;
    m_spotRadius = t.spotRadius;
    m_tone = t.tone;
    m_toneDone = t.toneDone;
    m_toneShift = t.toneShift;
    m_beforeTone.reset();
}

void ComparisonSession::SetMarkerSideMm(double sideMm)
{
    // Sides outside the range, and NaN, are ignored, and the previous side is kept.
    if (sideMm >= scalecard::MinMarkerSideMm && sideMm <= scalecard::MaxMarkerSideMm)
        m_markerSideMm = sideMm;
}

const ScaleCardFind& ComparisonSession::Card(bool followup) const
{
    FoundCard& card = m_cards[followup ? 1 : 0];
    const QImage& picture = m_photographs[followup ? 1 : 0].picture;
    if (picture.isNull()) {
        card = FoundCard();
    } else if (card.pictureKey != picture.cacheKey() || card.sideMm != m_markerSideMm) {
        card.find = FindScaleCard(picture, m_markerSideMm);
        card.pictureKey = picture.cacheKey();
        card.sideMm = m_markerSideMm;
    }
    return card.find;
}

CardScales ComparisonSession::CardScalesOfRegion() const
{
    return CombineCardScales(Card(false), Card(true), m_pair.layout, m_trafo);
}

RegionScale ComparisonSession::EvaluateRegionMeasured(const QRect& region, double pixelsPerMm)
{
    // The width text is derived from the measured scale. Text, scale and region are all written to
    // the record.
    const QString widthText = MeasuredWidthText(region.width(), pixelsPerMm);
    m_record.WriteRegionWidthText(widthText);
    m_record.WriteMeasuredScale(pixelsPerMm);
    m_record.WriteRegion(region);
    m_region = region;
    m_widthText = widthText;
    // Marks the scale as measured from a card, for the comparison's later use.
    m_scaleFromCard = true;
    m_scaleCarried = false;
    m_scale = EvaluateMeasuredRegion(region.width(), pixelsPerMm, m_pair.layout.scaleL, m_pair.layout.scaleR);
    return m_scale;
}

const TimelineNote* ComparisonSession::TimelineNoteFor(int followupNaevusId) const
{
    const auto it = m_timelineNotes.find(followupNaevusId);
    // Returns nullptr when the follow-up naevus has no timeline note.
    return it == m_timelineNotes.end() ? nullptr : &it->second;
}

} // namespace varnel
