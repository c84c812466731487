/*
 * Turns a finished replay's output folder and the run record it replayed into a
 * HistoryComparisonInput. crops.json and results.json are read as JSON, and the record's FormMain
 * section gives both photographs and their turns. Both crop images are loaded. A CropFrame is
 * built from the crops.json region, transformation and scale factors, plus the decoded photograph
 * sizes. AddMolesFromResults then turns each accepted naevus into a mole, with its centre in
 * photograph pixels and a thumbnail made by MoleThumbnail.
 */
#include "history/ReplayHistoryInput.h"

#include "history/PhotographFrame.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "workflow/ImageLoading.h"

#include <QDir>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Caps a JSON file read at 64 MiB.
constexpr qint64 MaxJsonBytes = 64 << 20;

// Returns false on a parse error or when the top level is not an object, leaving `out` untouched.
bool ReadJson(const QString& path, QJsonObject& out)
{
    const QByteArray bytes = ReadRegularFile(path, MaxJsonBytes);
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    out = doc.object();
    return true;
}

} // namespace

// The reported size is transposed for quarter turns. In Qt, TransformationRotate270 also carries
// the Rotate90 bit, so both quarter turns swap width and height.
QSize DecodedPhotographSize(const QString& file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

QImage MoleThumbnail(const QImage& crop, QPointF centre, double diameterPx)
{
    // The side is three diameters, rounded up, with a minimum of 24: 10 px gives 30, and 5 px
    // gives 24.
    const int side = std::max(24, int(std::ceil(3 * diameterPx)));
    QImage square(side, side, QImage::Format_RGB888);
    square.fill(QColor(128, 128, 128));
    {
        // A mole near the crop's edge (often a new one) is shown off centre rather than beside
        // a grey bar: the square moves inside the crop wherever the crop is large enough.
        auto inside = [side](double corner, int extent) {
            // Clamped only when the crop covers the whole side. For example, with width 100, side
            // 30 and centre x 5, the corner -9.5 becomes 0. A narrower crop keeps the corner and
            // leaves grey.
            return extent >= side ? std::clamp(corner, 0.0, double(extent - side)) : corner;
        };
        // The +0.5 takes the centre of the pixel at the given coordinate.
        const double left = inside(centre.x() + 0.5 - side / 2.0, crop.width());
        const double top = inside(centre.y() + 0.5 - side / 2.0, crop.height());
        QPainter p(&square);
        p.drawImage(QPointF(-left, -top), crop);
    }
    // The square is stretched to ThumbnailSide on both axes, whatever its side was.
    return square.scaled(ThumbnailSide, ThumbnailSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool HistoryInputFromReplay(const QString& recordPath, const QString& outDir, const QString& region,
                            HistoryComparisonInput& out, QString& error)
{
    // Resetting first means nothing from an earlier use of `out` survives a failure.
    out = HistoryComparisonInput();
    out.region = region;
    const QDir dir(outDir);
    if (!ReadJson(dir.filePath(QStringLiteral("crops.json")), out.crops)
        || !ReadJson(dir.filePath(QStringLiteral("results.json")), out.results)) {
        error = _("The replay's results in %1 cannot be read.").arg(outDir);
        return false;
    }
    const QFileInfo recordInfo(recordPath);
    IniFile ini;
    if (!ini.load(recordPath)) {
        error = _("The run record %1 cannot be read.").arg(recordPath);
        return false;
    }
    out.record = ReadRegularFile(recordPath, 1 << 20);
    // For a record reached through a link, relative photograph names are taken in the folder of
    // the link's target.
    const QDir recordDir = recordInfo.isSymLink() ? QFileInfo(recordInfo.canonicalFilePath()).absoluteDir()
                                                  : recordInfo.absoluteDir();
    auto photograph = [&](const char* key, const char* angleKey, double scale, HistoryPhotograph& p) {
        const QString name = ini.value(QStringLiteral("FormMain"), QString::fromLatin1(key));
        // A sample's name maps to its resource file. Its date is looked up by that name rather
        // than by the resource path.
        const SamplePicture* sample = FindSample(name);
        p.file = sample ? QString::fromLatin1(sample->resource)
                        : (QDir::isAbsolutePath(name) ? name : recordDir.filePath(name));
        p.captured = PhotographDate(sample ? name : p.file);
        // A missing or non-numeric angle yields 0.
        p.angle = ini.value(QStringLiteral("FormMain"), QString::fromLatin1(angleKey)).trimmed().toInt();
        p.scaleFactor = scale;
    };
    // A missing scale factor defaults to 1.
    photograph("EditImageL", "AngleL", out.crops.value(QStringLiteral("scale_factor_baseline")).toDouble(1), out.baseline);
    photograph("EditImageR", "AngleR", out.crops.value(QStringLiteral("scale_factor_followup")).toDouble(1), out.followup);
    // A missing pixels_per_mm gives 0, so every thumbnail falls back to the 24-pixel minimum
    // square.
    out.pixelsPerMm = out.crops.value(QStringLiteral("pixels_per_mm")).toDouble();

    out.cropBaselineFile = dir.filePath(out.crops.value(QStringLiteral("baseline_crop")).toString(QStringLiteral("baseline_crop.png")));
    out.cropFollowupFile = dir.filePath(out.crops.value(QStringLiteral("followup_crop")).toString(QStringLiteral("followup_crop.png")));
    // This is a process-wide Qt limit, and it also holds for decodes elsewhere after this call.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    const QImage crops[2] = {QImage(out.cropBaselineFile), QImage(out.cropFollowupFile)};
    if (crops[0].isNull() || crops[1].isNull()) {
        error = _("The replay's crops in %1 cannot be read.").arg(outDir);
        return false;
    }

    CropFrame frame;
    const QJsonObject r = out.crops.value(QStringLiteral("region")).toObject();
    // The crop region's top-left in the combined image. A missing region gives (0, 0).
    frame.regionTopLeft = QPoint(r.value(QStringLiteral("left")).toInt(), r.value(QStringLiteral("top")).toInt());
    const QJsonObject t = out.crops.value(QStringLiteral("trafo")).toObject();
    // A missing transformation or coefficient defaults to the identity.
    frame.a11 = t.value(QStringLiteral("a11")).toDouble(1);
    frame.a12 = t.value(QStringLiteral("a12")).toDouble(0);
    frame.a21 = t.value(QStringLiteral("a21")).toDouble(0);
    frame.a22 = t.value(QStringLiteral("a22")).toDouble(1);
    frame.tx = t.value(QStringLiteral("tx")).toDouble(0);
    frame.ty = t.value(QStringLiteral("ty")).toDouble(0);
    frame.scaleBaseline = out.baseline.scaleFactor;
    frame.scaleFollowup = out.followup.scaleFactor;
    frame.angleBaseline = out.baseline.angle;
    frame.angleFollowup = out.followup.angle;
    frame.photoBaseline = DecodedPhotographSize(out.baseline.file);
    frame.photoFollowup = DecodedPhotographSize(out.followup.file);
    // An empty decoded size means a photograph cannot be read, and crop centres cannot be carried
    // back without it.
    if (frame.photoBaseline.isEmpty() || frame.photoFollowup.isEmpty()) {
        error = _("The photographs of the run record %1 cannot be read.").arg(recordPath);
        return false;
    }

    if (!AddMolesFromResults(out, frame, crops)) {
        error = _("The transformation of the replay in %1 cannot be inverted.").arg(outDir);
        return false;
    }
    return true;
}

bool AddMolesFromResults(HistoryComparisonInput& out, const CropFrame& frame, const QImage crops[2])
{
    // A naevus without "accepted" counts as accepted. Only an explicit false is skipped.
    for (const QJsonValue& v : out.results.value(QStringLiteral("naevi")).toArray()) {
        const QJsonObject n = v.toObject();
        if (!n.value(QStringLiteral("accepted")).toBool(true))
            continue;
        HistoryMoleInput m;
        // Any "image" other than "followup" counts as baseline.
        m.followup = n.value(QStringLiteral("image")).toString() == QLatin1String("followup");
        m.id = n.value(QStringLiteral("id")).toInt();
        // The partner is set only when it is numeric, and is left unset otherwise.
        if (n.value(QStringLiteral("partner")).isDouble())
            m.partner = n.value(QStringLiteral("partner")).toInt();
        m.cropCentre = QPointF(n.value(QStringLiteral("x")).toDouble(), n.value(QStringLiteral("y")).toDouble());
        // On failure the function returns false at once. Moles pushed before that stay in
        // out.moles.
        const std::optional<QPointF> photo = CropToPhotograph(frame, m.followup, m.cropCentre);
        if (!photo)
            return false;
        m.photoCentre = *photo;
        m.areaMm2 = n.value(QStringLiteral("area_mm2")).toDouble();
        // This is the diameter of a circle with that area. An area of pi mm² gives 2 mm. A
        // negative area counts as 0.
        m.diameterMm = 2 * std::sqrt(std::max(0.0, m.areaMm2) / M_PI);
        // Skin brightness minus mole brightness, so a mole darker than its skin has a positive
        // contrast.
        m.contrast = n.value(QStringLiteral("brightness_skin")).toDouble() - n.value(QStringLiteral("brightness")).toDouble();
        m.state = n.value(QStringLiteral("state")).toInt();
        if (n.value(QStringLiteral("score_suspicious")).isDouble())
            m.scoreSuspicious = n.value(QStringLiteral("score_suspicious")).toDouble();
        // The thumbnail is cut from the crop of the mole's own side. The diameter is converted
        // from millimetres to crop pixels.
        m.thumbnail = MoleThumbnail(crops[m.followup ? 1 : 0], m.cropCentre, m.diameterMm * out.pixelsPerMm);
        out.moles.push_back(std::move(m));
    }
    return true;
}

} // namespace varnel
