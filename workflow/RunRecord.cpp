/*
 * Reads and writes the run record as an INI file through IniFile. Each typed writer goes through
 * Write, which loads the file, sets one key and saves the whole file again. A RunRecord without a
 * path does nothing. ReadRunRecordChoices loads the file once and then pulls each key through
 * RecordReader, which range-checks every integer and keeps only the first problem. WriteChoices
 * instead builds the whole record in memory and saves it once.
 */
#include "workflow/RunRecord.h"

#include "platform/core/AppPaths.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "workflow/ImageLoading.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

namespace varnel {

namespace {

// The ranges a record's numbers are read in. A photograph has at most MaximumImageSide pixels a
// side, so the combined picture of the lesion page is at most 2 * MaximumImageSide + 8 wide.
constexpr int MaxSide = MaximumImageSide;
// This limit applies to the x keys of the markers; their y keys stay within one photograph's side.
constexpr int MaxCombinedX = 2 * MaximumImageSide + 8;
// An angle accumulates 90 degrees per turn to the left and is not wrapped; a thousand turns.
constexpr int MaxAngle = 360 * 1000;
// A skin spot of radius 0 would leave the whole crop in the measurement.
constexpr int MinSpotDiameter = 2;

// Section names used by the writers and WriteChoices. ReadRunRecordChoices spells the same names
// again as char literals, so a rename must be made in both places.
const QString General = QStringLiteral("General");
const QString FormMain = QStringLiteral("FormMain");
const QString MoleMapping = QStringLiteral("FrameMoleMapping");
const QString RegionSize = QStringLiteral("FormEnterRegionSize");
const QString ShowTrafo = QStringLiteral("FrameShowTrafo");
const QString SkinTone = QStringLiteral("FrameShowSkinTone");
const QString ShowAnalysis = QStringLiteral("FrameShowAnalysis");

// One row per marker, A to C, with columns x0, y0, x1, y1. This is the key order MarkerRecord
// produces for captions "A", "B" and "C".
const char* const PointKeys[3][4] = {
    {"A0x", "A0y", "A1x", "A1y"}, {"B0x", "B0y", "B1x", "B1y"}, {"C0x", "C0y", "C1x", "C1y"}};

// Reads the keys of a record and remembers the first problem.
class RecordReader {
public:
    // Keeps a reference to `ini`, so the reader must not outlive it. In ReadRunRecordChoices both
    // are locals of the same call.
    RecordReader(const IniFile& ini, const QString& path) : m_ini(ini), m_path(path) {}

    QString text(const char* section, const char* key)
    {
        const QString s = QString::fromLatin1(section), k = QString::fromLatin1(key);
        // Only a missing key is a failure here. A key present with an empty value returns empty
        // text, and text() itself does not fail.
        if (!m_ini.contains(s, k)) {
            fail(_("The run record %1 lacks the key %2 in section [%3].").arg(m_path, k, s));
            return QString();
        }
        return m_ini.value(s, k);
    }
    // A key a record may leave out: empty then.
    QString optionalText(const char* section, const char* key)
    {
        return m_ini.value(QString::fromLatin1(section), QString::fromLatin1(key));
    }
    // A whole number within lo..hi. Every number of a record passes here before any
    // arithmetic, so no later step meets a value that could overflow.
    int integer(const char* section, const char* key, int lo, int hi)
    {
        const QString t = text(section, key);
        // After any earlier failure, every later number returns 0 and the first message stands.
        if (!m_error.isEmpty())
            return 0;
        // Digits with an optional sign and nothing else: the number reader would stop at a NUL
        // inside the text ("18<NUL>2" read as 18).
        static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        bool ok = false;
        // The anchors demand the whole trimmed text. " 12 " and "+7" pass, while "1 2", "" and
        // "12a" fail. Texts longer than 64 bits match the pattern but fail in toLongLong, giving
        // the same message.
        const qlonglong v = wholeNumber.match(t.trimmed()).hasMatch() ? t.trimmed().toLongLong(&ok) : 0;
        if (!ok) {
            fail(_("The run record %1 has no whole number for %2 in section [%3]: \"%4\".")
                     .arg(m_path, QString::fromLatin1(key), QString::fromLatin1(section), t));
            return 0;
        }
        // Compared in 64 bits before the narrowing to int, so a value such as 5000000000 is
        // reported as out of range instead of wrapping.
        if (v < lo || v > hi) {
            fail(_("The run record %1 has %2 = %3 in section [%4], outside the range %5 to %6.")
                     .arg(m_path, QString::fromLatin1(key), t.trimmed(), QString::fromLatin1(section),
                          QString::number(lo), QString::number(hi)));
            return 0;
        }
        return int(v);
    }
    const QString& error() const { return m_error; }
    void fail(const QString& e)
    {
        // Later problems are dropped, so the message names the first bad key.
        if (m_error.isEmpty())
            m_error = e;
    }

private:
    const IniFile& m_ini;
    QString m_path;
    QString m_error;
};

} // namespace

// Four entries per marker, captions first, so three markers give twelve pairs. Both Write paths
// use this same list.
std::vector<std::pair<QString, int>> MarkerRecord(const LesionMarkers& markers)
{
    std::vector<std::pair<QString, int>> keys;
    for (const LesionMarker& m : markers) {
        keys.emplace_back(m.caption + QStringLiteral("0x"), m.p0.x());
        keys.emplace_back(m.caption + QStringLiteral("0y"), m.p0.y());
        keys.emplace_back(m.caption + QStringLiteral("1x"), m.p1.x());
        keys.emplace_back(m.caption + QStringLiteral("1y"), m.p1.y());
    }
    return keys;
}

RunRecordRead ReadRunRecordChoices(const QString& path)
{
    RunRecordRead out;
    const QFileInfo info(path);
    IniFile ini;
    FileReadStatus status = FileReadStatus::Unreadable;
    // status starts as Unreadable, and only a TooLarge result from load changes the message.
    // Directories, missing files and files without any section all count as unreadable.
    if (!info.isFile() || !ini.load(path, &status) || ini.sections().isEmpty()) {
        out.error = status == FileReadStatus::TooLarge
                        ? _("The run record %1 is larger than 1 MB; a run record holds a few dozen keys.").arg(path)
                        : _("The run record %1 cannot be read.").arg(path);
        return out;
    }
    RecordReader rec(ini, path);
    RunRecordChoices& c = out.choices;
    c.baselineName = rec.text("FormMain", "EditImageL");
    c.followupName = rec.text("FormMain", "EditImageR");
    c.angleBaseline = rec.integer("FormMain", "AngleL", -MaxAngle, MaxAngle);
    c.angleFollowup = rec.integer("FormMain", "AngleR", -MaxAngle, MaxAngle);
    for (int m = 0; m < 3; ++m) {
        LesionMarker& marker = c.markers[std::size_t(m)];
        // Captions "A", "B" and "C", matching the rows of PointKeys.
        marker.caption = QString(QLatin1Char(char('A' + m)));
        // One key after the other, so the first bad key in the file's order is the one named.
        const int x0 = rec.integer("FrameMoleMapping", PointKeys[m][0], 0, MaxCombinedX);
        const int y0 = rec.integer("FrameMoleMapping", PointKeys[m][1], 0, MaxSide);
        const int x1 = rec.integer("FrameMoleMapping", PointKeys[m][2], 0, MaxCombinedX);
        const int y1 = rec.integer("FrameMoleMapping", PointKeys[m][3], 0, MaxSide);
        marker.p0 = QPoint(x0, y0);
        marker.p1 = QPoint(x1, y1);
    }
    // A record whose scale came from the scale card needs no width.
    if (ini.contains(RegionSize, QStringLiteral("ScaleCard"))) {
        c.scaleFromCard = rec.integer("FormEnterRegionSize", "ScaleCard", 0, 1) == 1;
    }
    // Without a width, a replay saved to the history takes the scale of the last visit.
    c.widthText = rec.optionalText("FormEnterRegionSize", "EditEstRegionWidthText");
    const int regionLeft = rec.integer("FrameShowTrafo", "gnLLeft", 0, MaxSide);
    const int regionTop = rec.integer("FrameShowTrafo", "gnLTop", 0, MaxSide);
    const int regionWidth = rec.integer("FrameShowTrafo", "gnLWidth", 0, MaxSide);
    const int regionHeight = rec.integer("FrameShowTrafo", "gnLHeight", 0, MaxSide);
    // Widths and heights of 0 pass the range checks.
    c.region = QRect(regionLeft, regionTop, regionWidth, regionHeight);
    c.spotX = rec.integer("FrameShowSkinTone", "gnLCenterX", 0, MaxSide);
    c.spotY = rec.integer("FrameShowSkinTone", "gnLCenterY", 0, MaxSide);
    c.spotWidth = rec.integer("FrameShowSkinTone", "gnLWidth", MinSpotDiameter, MaxSide);
    // After a failure the later fields hold zeros, so callers must check ok before using the
    // choices.
    out.error = rec.error();
    out.ok = out.error.isEmpty();
    return out;
}

QString RunRecord::DefaultPath()
{
    // An empty folder gives an empty path, and a RunRecord built on it skips every write.
    const QString dir = AppPaths::tempDir();
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/VarnelSettings.ini");
}

RunRecord RunRecord::StartNew(const QString& path)
{
    // unlink() removes a link itself, never its target; a missing file is no error.
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
    return RunRecord(path);
}

void RunRecord::Write(const QString& section, const QString& key, const QString& value) const
{
    if (m_path.isEmpty())
        return;
    IniFile ini;
    // For a missing file, the load finds nothing and the save creates the file with this single
    // key. Each later call reads every key back, so earlier keys persist.
    ini.load(m_path);
    ini.setValue(section, key, value);
    ini.save(m_path);
}

void RunRecord::WriteGeneral(const QString& started, const QString& application, const QString& version,
                             qint64 size) const
{
    Write(General, QStringLiteral("Name"), QStringLiteral("Varnel V1"));
    Write(General, QStringLiteral("Started"), started);
    Write(General, QStringLiteral("Application"), application);
    Write(General, QStringLiteral("Version"), version);
    Write(General, QStringLiteral("Size"), QString::number(size));
}

void RunRecord::WriteSwap(bool swapped) const
{
    Write(FormMain, QStringLiteral("Swap"), swapped ? QStringLiteral("1") : QStringLiteral("0"));
}

void RunRecord::WritePhotographs(const QString names[2], const QString dataTexts[2], const int angles[2]) const
{
    // Row 0 is the baseline (keys ending in L), row 1 the follow-up (R).
    const char* keys[2][3] = {{"EditImageL", "EditImageDataL", "AngleL"}, {"EditImageR", "EditImageDataR", "AngleR"}};
    for (int i = 0; i < 2; ++i) {
        Write(FormMain, QLatin1String(keys[i][0]), names[i]);
        Write(FormMain, QLatin1String(keys[i][1]), dataTexts[i]);
        Write(FormMain, QLatin1String(keys[i][2]), QString::number(angles[i]));
    }
}

void RunRecord::WriteMarkers(const LesionMarkers& markers) const
{
    // Twelve keys, each written with its own load and save.
    for (const auto& [key, value] : MarkerRecord(markers))
        Write(MoleMapping, key, QString::number(value));
}

void RunRecord::WriteRegionWidthText(const QString& text) const
{
    Write(RegionSize, QStringLiteral("EditEstRegionWidthText"), text);
}

void RunRecord::WriteMeasuredScale(double pixelsPerMm) const
{
    // ScaleCard is written before MeasuredPpMM, so a reader always sees the flag when the scale is
    // present.
    Write(RegionSize, QStringLiteral("ScaleCard"), QStringLiteral("1"));
    Write(RegionSize, QStringLiteral("MeasuredPpMM"), FormatFloat(pixelsPerMm));
}

void RunRecord::WriteRegion(const QRect& region) const
{
    Write(ShowTrafo, QStringLiteral("gnLTop"), QString::number(region.top()));
    Write(ShowTrafo, QStringLiteral("gnLLeft"), QString::number(region.left()));
    Write(ShowTrafo, QStringLiteral("gnLWidth"), QString::number(region.width()));
    Write(ShowTrafo, QStringLiteral("gnLHeight"), QString::number(region.height()));
}

void RunRecord::WritePixelsPerMm(double pixelsPerMm) const
{
    Write(ShowTrafo, QStringLiteral("EstPpMM"), FormatFloat(pixelsPerMm));
}

void RunRecord::WriteSkinSpot(int centreX, int centreY, int width) const
{
    Write(SkinTone, QStringLiteral("gnLCenterX"), QString::number(centreX));
    Write(SkinTone, QStringLiteral("gnLCenterY"), QString::number(centreY));
    Write(SkinTone, QStringLiteral("gnLWidth"), QString::number(width));
}

void RunRecord::WriteSkinToneAttempt(int attempt) const
{
    Write(SkinTone, QStringLiteral("NAdaptRGB"), QString::number(attempt));
}

void RunRecord::WriteSkinToneSucceeded(bool ok) const
{
    Write(SkinTone, QStringLiteral("l"), ok ? QStringLiteral("1") : QStringLiteral("0"));
}

void RunRecord::WriteMoleCounts(int baseline, int followup) const
{
    // %i writes the decimal integer, as QString::number would.
    Write(ShowAnalysis, QStringLiteral("NaevusImageL"), QString::asprintf("%i", baseline));
    Write(ShowAnalysis, QStringLiteral("NaevusImageR"), QString::asprintf("%i", followup));
}

void RunRecord::WriteConspicuityLimit(double limit) const
{
    // 15 significant digits, so 0.1 is written as "0.1" and most doubles read back close to their
    // value.
    Write(ShowAnalysis, QStringLiteral("ScoreSuspiciousLimit"), QString::number(limit, 'g', 15));
}

bool RunRecord::WriteChoices(const QString& path, const RunRecordChoices& c)
{
    IniFile ini;
    // Besides Swap, which is always 0, only the keys ReadRunRecordChoices reads are written.
    // EditImageData, EstPpMM, MeasuredPpMM and the analysis section stay out.
    ini.setValue(FormMain, QStringLiteral("Swap"), QStringLiteral("0"));
    ini.setValue(FormMain, QStringLiteral("EditImageL"), c.baselineName);
    ini.setValue(FormMain, QStringLiteral("EditImageR"), c.followupName);
    ini.setValue(FormMain, QStringLiteral("AngleL"), QString::number(c.angleBaseline));
    ini.setValue(FormMain, QStringLiteral("AngleR"), QString::number(c.angleFollowup));
    if (c.hasMarkers)
        for (const auto& [key, value] : MarkerRecord(c.markers))
            ini.setValue(MoleMapping, key, QString::number(value));
    if (c.scaleFromCard)
        ini.setValue(RegionSize, QStringLiteral("ScaleCard"), QStringLiteral("1"));
    // The width is left out only when the scale came from the card and no width was typed. Without
    // the card it is written even when empty.
    if (!c.scaleFromCard || !c.widthText.isEmpty())
        ini.setValue(RegionSize, QStringLiteral("EditEstRegionWidthText"), c.widthText);
    ini.setValue(ShowTrafo, QStringLiteral("gnLTop"), QString::number(c.region.top()));
    ini.setValue(ShowTrafo, QStringLiteral("gnLLeft"), QString::number(c.region.left()));
    ini.setValue(ShowTrafo, QStringLiteral("gnLWidth"), QString::number(c.region.width()));
    ini.setValue(ShowTrafo, QStringLiteral("gnLHeight"), QString::number(c.region.height()));
    ini.setValue(SkinTone, QStringLiteral("gnLCenterX"), QString::number(c.spotX));
    ini.setValue(SkinTone, QStringLiteral("gnLCenterY"), QString::number(c.spotY));
    ini.setValue(SkinTone, QStringLiteral("gnLWidth"), QString::number(c.spotWidth));
    // A single save for the whole record; its result is the return value.
    return ini.save(path);
}

} // namespace varnel
