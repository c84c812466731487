// varnel-detect PICTURE --pixels-per-mm P --out FILE.json: runs the mole detection on one
// analysis picture (a skin-tone corrected crop, or any photograph at a known scale) and writes
// the accepted and deselected moles with the keys of the `naevi` entries of results.json.
#include "analysis/NaeviJson.h"
#include "analysis/NaevusImage.h"
#include "platform/core/Translate.h"
#include "workflow/ImageLoading.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QSaveFile>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("varnel-detect");
    varnel::InitTranslation();

    QCommandLineParser p;
    p.setApplicationDescription("Finds the moles of one analysis picture and writes them as JSON.");
    p.addHelpOption();
    p.addPositionalArgument("picture", "The analysis picture (PNG, JPEG, BMP, TIFF, ...).");
    const QCommandLineOption ppm("pixels-per-mm", "Pixels per millimetre of the picture (required).", "P");
    const QCommandLineOption out("out", "The JSON file to write (required).", "FILE.json");
    const QCommandLineOption image("image", "Value of the entries' \"image\" key (default followup).",
                                   "baseline|followup", "followup");
    const QCommandLineOption accepted("accepted-only", "Leave the deselected moles out.");
    p.addOptions({ppm, out, image, accepted});
    p.process(app);

    auto fail = [](const QString& text) {
        std::fprintf(stderr, "varnel-detect: %s\n", qPrintable(text));
        return 1;
    };
    if (p.positionalArguments().size() != 1)
        return fail("give exactly one picture");
    if (!p.isSet(out))
        return fail("--out is required");
    bool ok = false;
    const double pixelsPerMM = p.value(ppm).toDouble(&ok);
    // "inf" and "nan" read as numbers; neither is a scale, and JSON has no way to write them.
    if (!ok || !std::isfinite(pixelsPerMM) || !(pixelsPerMM > 0))
        return fail("--pixels-per-mm needs a positive number");

    // Loaded as the replay loads a photograph: only a regular file (a FIFO would block the
    // reader forever), its size checked before decoding, a damaged or cut picture refused.
    const QString path = p.positionalArguments().front();
    if (!QFileInfo(path).isFile())
        return fail(QString("cannot read %1: not a regular file").arg(path));
    QImageReader::setAllocationLimit(varnel::AllocationLimitMb);
    const varnel::DecodedPhotograph decoded = varnel::DecodePhotograph(path);
    switch (decoded.status) {
    case varnel::DecodeStatus::Ok:
        break;
    case varnel::DecodeStatus::Unreadable:
        return fail(QString("cannot read %1").arg(path));
    case varnel::DecodeStatus::Undecodable:
        return fail(QString("cannot read %1: no picture that can be decoded, or a damaged one").arg(path));
    case varnel::DecodeStatus::TooLarge:
        return fail(QString("cannot read %1: %2 x %3 pixels, more than %4 on the longer side")
                        .arg(path)
                        .arg(decoded.claimedSize.width())
                        .arg(decoded.claimedSize.height())
                        .arg(varnel::MaximumImageSide));
    }
    const QImage& picture = decoded.picture;

    TNaevusImage naevi(p.value(image) == "baseline" ? "NIL" : "NIR");
    naevi.LoadImage(&picture, nullptr, nullptr, nullptr, nullptr);
    naevi.Reset();
    naevi.SetPixelsPerMM(pixelsPerMM);
    const varnel::CoreResult detection = naevi.DetectNaevi();
    const bool detected = detection.ok;
    if (!detected)
        std::fprintf(stderr, "%s\n", qPrintable(detection.error));

    QJsonObject doc;
    doc["picture"] = QFileInfo(path).fileName();
    doc["width"] = picture.width();
    doc["height"] = picture.height();
    doc["pixels_per_mm"] = pixelsPerMM;
    doc["success"] = detected;
    doc["naevi"] = NaeviToJson(naevi, p.value(image), !p.isSet(accepted));
    doc["counts"] = QJsonObject{{"accepted", naevi.Count()},
                                {"deselected", naevi.NaeviDeselected ? naevi.NaeviDeselected->Count() : 0},
                                {"candidates", naevi.LastTimings.Candidates}};
    const TDetectionTimings& t = naevi.LastTimings;
    doc["timings_ms"] = QJsonObject{{"candidates", t.CandidatesMs}, {"segmentation", t.SegmentationMs},
                                    {"measurement", t.MeasurementMs}, {"detection", t.TotalMs},
                                    {"detection_cpu", t.CpuMs}};

    QSaveFile file(p.value(out));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(doc).toJson()) < 0 || !file.commit())
        return fail(QString("cannot write %1").arg(p.value(out)));
    return detected ? 0 : 2;
}
