// Fuzz target: a run record replayed as `varnel-home --replay` does, beside small photographs.
#include "FuzzTargets.h"

#include "platform/core/IniFile.h"
#include "workflow/RunReplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

namespace varnel::fuzz {

namespace {

// Different sizes, so the baseline is resampled and turns change which one is the reference.
QImage Pattern(int w, int h, int seed)
{
    // Each channel is a whole-number function of x, y and seed taken modulo 256, so the picture
    // has texture everywhere and different seeds give different pictures; at (3, 2) with seed 1
    // the colour is (22, 25, 5).
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 7 + seed) % 256, (y * 11 + 3 * seed) % 256, ((x ^ y) * 5) % 256));
    return img;
}

// Creates the scratch folder on the first call only, with the three photographs a record can name,
// and keeps it in a function-local static; the record and output of every later run are written
// beside those photographs.
const QDir& Folder()
{
    static const auto dir = [] {
        auto d = std::make_unique<QTemporaryDir>(ScratchFolderTemplate());
        Pattern(64, 48, 1).save(d->filePath(QStringLiteral("l.png")));
        Pattern(72, 54, 2).save(d->filePath(QStringLiteral("r.png")));
        // s.jpg is saved as JPEG at quality 90, so a record naming it goes through the lossy
        // decoder rather than PNG.
        Pattern(40, 56, 3).save(d->filePath(QStringLiteral("s.jpg")), "JPG", 90);
        return d;
    }();
    // A second static wraps the path so callers get a reference that stays valid; it is built
    // after dir, because the lambda above runs first in the same function.
    static const QDir folder(dir->path());
    return folder;
}

// Returns an empty array when the file cannot be opened, so a crops.json that never existed
// compares equal before and after a refused replay.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Writes the fuzzer bytes as record.ini, replays them into out, then checks one of two outcomes: a
// refusal explains itself and leaves crops.json alone, or every value of the accepted crops is in
// range and crops.json holds exactly those crops.
int RunRecord(const std::uint8_t* data, std::size_t size)
{
    Setup();
    const QString record = Folder().filePath(QStringLiteral("record.ini"));
    const QString out = Folder().filePath(QStringLiteral("out"));
    {
        // The inner scope closes the file before the replay opens it.
        QFile f(record);
        // A short write counts as a failure too, found by comparing the byte count with size.
        const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                             && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
        Check(written, "the record can be written");
    }
    // Read before the replay because out is shared between runs: the crops.json of an earlier
    // accepted input is what a refusal must leave in place.
    const QByteArray before = ReadAll(out + QStringLiteral("/crops.json"));
    const ReplayOutcome r = ReplayToFolder(record, out);
    if (!r.ok) {
        Check(!r.error.isEmpty(), "a refusal says why");
        Check(ReadAll(out + QStringLiteral("/crops.json")) == before, "a refusal leaves earlier results alone");
        return 0;
    }
    const QJsonObject region = r.crops[QStringLiteral("region")].toObject();
    const QJsonObject spot = r.crops[QStringLiteral("skin_spot")].toObject();
    // In 64 bits: the checks must not overflow on whatever a faulty replay lets through.
    const qint64 left = region[QStringLiteral("left")].toInt(-1), top = region[QStringLiteral("top")].toInt(-1);
    // A missing width or height reads as 0 and a missing left or top as -1, so an absent key fails
    // the first check below.
    const qint64 w = region[QStringLiteral("width")].toInt(), h = region[QStringLiteral("height")].toInt();
    // With 64-pixel-wide pictures an offset of 72 gives cx = 64, so left + w may reach 64.
    const qint64 cx = qint64(r.crops[QStringLiteral("combined_offset")].toInt()) - 8; // width of the pictures
    Check(w > 0 && h > 0 && left >= 0 && top >= 0 && left + w <= cx, "the region lies inside the pictures");
    Check(r.cropBaseline.width() == w && r.cropBaseline.height() == h && r.cropFollowup.size() == r.cropBaseline.size(),
          "the crops have the region's size");
    const qint64 x = spot[QStringLiteral("x")].toInt(), y = spot[QStringLiteral("y")].toInt();
    const qint64 radius = spot[QStringLiteral("radius")].toInt();
    Check(radius >= 1, "the skin spot has a radius");
    // The spot is a circle around (x, y) in crop coordinates and must fit whole: radius 5 at (5,
    // 5) in a 50 by 50 crop touches the top-left edges and passes.
    Check(x - radius >= 0 && y - radius >= 0 && x + radius <= w && y + radius <= h, "the skin spot lies in the crops");
    Check(r.crops[QStringLiteral("pixels_per_mm")].toDouble() > 0, "the scale is positive");
    // What the analysis needs, and what the lesion page would not question.
    Check(w >= 50 && h >= 50, "the crops leave the template matching room");
    Check(r.crops[QStringLiteral("skin_tone")].toObject()[QStringLiteral("success")].toBool(), "the skin tone was corrected");
    const QJsonObject t = r.crops[QStringLiteral("trafo")].toObject();
    // The determinant of the 2 by 2 part is the area scale: a uniform scale s gives s squared, so
    // 0.25 to 4 is s from 0.5 to 2, and a negative value is a mirror.
    const double det = t[QStringLiteral("a11")].toDouble() * t[QStringLiteral("a22")].toDouble()
                       - t[QStringLiteral("a12")].toDouble() * t[QStringLiteral("a21")].toDouble();
    Check(det >= 0.25 && det <= 4.0, "the transformation neither mirrors nor scales beyond 0.5 to 2");
    // Every number the replay used reads as written: digits and a sign, nothing after.
    IniFile ini;
    // The raw bytes are parsed again on their own, so the lesion points are checked as the record
    // holds them, not as the replay read them.
    ini.parse(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    // \A and \z anchor the whole string, so values such as 12px or 1.5 fail, while spaces around
    // the number pass because the value is trimmed first.
    static const QRegularExpression whole(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    for (const char* key : {"A0x", "A0y", "A1x", "A1y", "B0x", "B0y", "B1x", "B1y", "C0x", "C0y", "C1x", "C1y"})
        Check(whole.match(ini.value(QStringLiteral("FrameMoleMapping"), QLatin1String(key)).trimmed()).hasMatch(),
              "the lesion points are whole numbers");
    // Compares parsed objects, so key order and layout in the file do not matter.
    Check(QJsonDocument::fromJson(ReadAll(out + QStringLiteral("/crops.json"))).object() == r.crops,
          "crops.json holds what the replay computed");
    return 0;
}

void WarmUpRunRecord()
{
    // A record that passes every check above; it names l.png and r.png from Folder, so this first
    // call also creates the scratch folder.
    static const char record[] =
        "[FormMain]\nEditImageL=l.png\nEditImageR=r.png\nAngleL=0\nAngleR=0\n"
        "[FrameMoleMapping]\nA0x=10\nA0y=10\nA1x=92\nA1y=12\nB0x=60\nB0y=15\nB1x=141\nB1y=18\n"
        "C0x=30\nC0y=45\nC1x=110\nC1y=47\n"
        "[FrameShowTrafo]\ngnLTop=2\ngnLLeft=5\ngnLWidth=60\ngnLHeight=50\n"
        "[FormEnterRegionSize]\nEditEstRegionWidthText=3\n"
        "[FrameShowSkinTone]\ngnLCenterX=30\ngnLCenterY=20\ngnLWidth=10\n";
    // sizeof minus 1 leaves out the terminating zero, so the target sees exactly the record text.
    RunRecord(reinterpret_cast<const std::uint8_t*>(record), sizeof record - 1);
}

} // namespace varnel::fuzz
