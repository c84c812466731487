#pragma once
// The run record: "VarnelSettings.ini" in the temporary folder, what one run of the wizard chose
// and computed, section by section in the order of the pages. This file is its only reader and
// writer: the wizard writes it through the comparison session, the replay reads it back, and the
// photograph generator writes the record of the choices a careful person would make.
//
// Sections and keys (names fixed for outside tools):
//   [General]             Name, Started, Application, Version, Size
//   [FormMain]            Swap, EditImageL, EditImageDataL, AngleL, EditImageR, EditImageDataR, AngleR
//   [FrameMoleMapping]    A0x A0y A1x A1y B0x ... C1y (points of the lesion page's combined picture)
//   [FormEnterRegionSize] EditEstRegionWidthText, ScaleCard (1: the scale came from the scale card,
//                         and the width text may be missing), MeasuredPpMM (the card's scale)
//   [FrameShowTrafo]      gnLTop, gnLLeft, gnLWidth, gnLHeight, EstPpMM
//   [FrameShowSkinTone]   gnLCenterX, gnLCenterY, gnLWidth, NAdaptRGB, l
//   [FrameShowAnalysis]   NaevusImageL, NaevusImageR, ScoreSuspiciousLimit
// Sections stay in first-write order. Each write loads the file, sets one value and replaces the
// whole file (a link planted at the path is replaced, never followed). A writer without a path
// (no safe temporary folder, or a comparison without a record) skips every write; writes report
// nothing to the user.
//
// Reading (ReadRunRecordChoices): a record above 1 MB is refused; every number is range-checked
// before it is used (angles within 1000 turns, coordinates within the largest pictures); the first
// bad key in the file's order is the one named, translated.
#include "workflow/LesionPairing.h"

#include <QRect>
#include <QString>
#include <utility>
#include <vector>

namespace varnel {

// What a replay needs of a record: the choices of the pages.
struct RunRecordChoices {
    QString baselineName, followupName;  // sample names or paths, as the first page shows them
    int angleBaseline = 0, angleFollowup = 0;
    bool hasMarkers = true;              // the generator leaves them out when it has no pairs
    LesionMarkers markers;               // captions "A", "B", "C"
    QString widthText;                   // the region's width in cm, as typed; empty when left out
    bool scaleFromCard = false;          // ScaleCard=1: measure the scale card instead of the width
    QRect region;                        // in the pictures of the region page
    int spotX = 0, spotY = 0;            // the skin spot's centre in the crop
    int spotWidth = 0;                   // the spot's diameter
};

struct RunRecordRead {
    bool ok = false;
    QString error;  // why the record cannot be replayed, translated, when !ok
    RunRecordChoices choices;
};

// The run-record keys of section "FrameMoleMapping" with their values, in the order
// A0x, A0y, A1x, A1y, B0x, ..., C1y (point 1 x in combined-picture coordinates).
std::vector<std::pair<QString, int>> MarkerRecord(const LesionMarkers& markers);

RunRecordRead ReadRunRecordChoices(const QString& path);

class RunRecord {
public:
    // The temporary folder + "/VarnelSettings.ini"; empty when there is no safe temporary folder.
    static QString DefaultPath();
    // The record of this program run: the previous run's record at `path` is deleted (a link
    // there is removed itself, never its target) and later writes go to `path`.
    static RunRecord StartNew(const QString& path = DefaultPath());

    // No file: every write is skipped (a page or a replay without a record).
    RunRecord() = default;
    // Writes go to `path`; nothing is deleted.
    explicit RunRecord(const QString& path) : m_path(path) {}

    QString Path() const { return m_path; }
    bool IsWritten() const { return !m_path.isEmpty(); }

    // One key; the typed writers below name every key the program writes.
    void Write(const QString& section, const QString& key, const QString& value) const;

    void WriteGeneral(const QString& started, const QString& application, const QString& version, qint64 size) const;
    void WriteSwap(bool swapped) const;
    // EditImage*, EditImageData* and Angle* of both photographs, baseline first.
    void WritePhotographs(const QString names[2], const QString dataTexts[2], const int angles[2]) const;
    void WriteMarkers(const LesionMarkers& markers) const;
    void WriteRegionWidthText(const QString& text) const;
    // ScaleCard=1 and MeasuredPpMM: the region's scale was taken from the scale card.
    void WriteMeasuredScale(double pixelsPerMm) const;
    void WriteRegion(const QRect& region) const;
    void WritePixelsPerMm(double pixelsPerMm) const;
    void WriteSkinSpot(int centreX, int centreY, int width) const;
    // NAdaptRGB: 0 for the first attempt, 1 for the retry.
    void WriteSkinToneAttempt(int attempt) const;
    void WriteSkinToneSucceeded(bool ok) const;
    void WriteMoleCounts(int baseline, int followup) const;
    void WriteConspicuityLimit(double limit) const;

    // The record of `choices` in one file, as the photograph generator leaves it beside its
    // pictures (Swap 0, names and angles, markers when there are any, width, region, spot).
    static bool WriteChoices(const QString& path, const RunRecordChoices& choices);

private:
    QString m_path;
};

} // namespace varnel
