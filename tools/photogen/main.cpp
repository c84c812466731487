// varnel-photogen: writes a synthetic baseline and follow-up skin photograph with moles, their
// truth.json and a run record. See tools/README.md.
#include "Photogen.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSize>
#include <cstdio>

namespace {

// Lower-cases first, so "1600X1200" is accepted as 1600 and 1200. More or fewer than two parts
// fail. Only the form is checked: each side must convert to an int.
bool ParseSize(const QString& text, int* w, int* h)
{
    const QStringList parts = text.toLower().split('x');
    if (parts.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    *w = parts[0].toInt(&ok1);
    *h = parts[1].toInt(&ok2);
    return ok1 && ok2;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures and fonts only; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this constructor, which chooses the platform
    // plugin.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("varnel-photogen");

    QCommandLineParser p;
    p.setApplicationDescription("Writes a synthetic baseline and follow-up skin photograph with moles, "
                                "truth.json and record.ini.");
    p.addHelpOption();
    // Options with a default, such as seed, size and quality, always yield a value. Options
    // without one are read only when isSet.
    const QCommandLineOption seed("seed", "Random seed (default 1).", "n", "1");
    const QCommandLineOption outDir("out-dir", "Folder for the files (required).", "dir");
    const QCommandLineOption size("size", "Baseline size in pixels (default 1600x1200).", "WxH", "1600x1200");
    // Left unset, the follow-up size fields of Options are not written here.
    const QCommandLineOption fsize("followup-size", "Follow-up size in pixels (default: as the baseline).", "WxH");
    const QCommandLineOption ppm("pixels-per-mm", "Baseline pixels per millimetre (default: width / 250).", "v");
    const QCommandLineOption moles("moles", "Number of moles before the changes (default 12 to 40).", "n");
    const QCommandLineOption skin("skin-type", "Skin tone, 0 very light to 1 dark (default from the seed).", "t");
    const QCommandLineOption rot("rotation", "Follow-up rotation in degrees (default -10 to 10).", "deg");
    const QCommandLineOption scale("scale", "Follow-up pixels per baseline pixel (default 0.85 to 1.25).", "s");
    const QCommandLineOption deform("deform-mm", "Largest non-rigid displacement in mm (default 2.5).", "mm", "2.5");
    const QCommandLineOption vanish("vanish", "1: one mole vanishes, 0: none (default from the seed).", "0|1");
    const QCommandLineOption quality("quality", "JPEG quality (default 90).", "q", "90");
    const QCommandLineOption names("names", "File names of the two photographs (default baseline.jpg,followup.jpg).",
                                   "a,b");
    const QCommandLineOption variation(
        "variation",
        "How the follow-up differs from the baseline beyond the usual: all, none (default) or a list of exposure, "
        "white-balance, light, camera, focus, jpeg, hairs.",
        "list", "none");
    const QCommandLineOption quiet("quiet", "Print nothing on success.");
    const QCommandLineOption step("step", "K >= 2: the baseline is the follow-up of step K-1, the follow-up one more round of changes (default 1).", "k", "1");
    const QCommandLineOption look("look", "How the moles look: classic (default) or realistic (light-brown, low-contrast "
                                          "nevi with fading edges on pinkish skin).", "name", "classic");
    const QCommandLineOption exposures("exposures", "Brightness factors of the photographs of a chain, from the first "
                                                    "baseline on, e.g. 1,1.1,0.9 (the last one repeats).", "list");
    const QCommandLineOption edgeMoles("edge-moles", "Number of moles along the analysis region's edge (default 0).", "n", "0");
    const QCommandLineOption slowGrowth("slow-growth", "Grown moles grow 0.4 to 0.9 mm per visit.");
    p.addOptions({seed, outDir, size, fsize, ppm, moles, skin, rot, scale, deform, vanish, quality, variation, names, quiet, step,
                  look, exposures, edgeMoles, slowGrowth});
    // The printed scale card in the photographs (ScaleCardDrawing.h).
    const QCommandLineOption card("scale-card", "Draw the scale card into the baseline, the followup or both photographs.",
                                  "which");
    const QCommandLineOption cardTurn("card-turn", "The card's turn in degrees (default 0 to 360 from the seed).", "deg");
    const QCommandLineOption cardTilt("card-tilt", "The card's tilt away from the camera in degrees (default 0 to 20).", "deg");
    const QCommandLineOption cardAt("card-at", "The marker's centre in pixels (default: the card in the lower left corner).",
                                    "x,y");
    p.addOptions({card, cardTurn, cardTilt, cardAt});
    // Handles --help and unknown options itself, ending the program before any of the checks
    // below.
    p.process(app);

    photogen::Options o;
    bool ok = true;
    auto number = [&](const QCommandLineOption& opt, double* out) {
        if (!p.isSet(opt))
            return;
        bool good = false;
        const double v = p.value(opt).toDouble(&good);
        if (!good) {
            std::fprintf(stderr, "varnel-photogen: --%s needs a number\n", qPrintable(opt.names().first()));
            ok = false;
        }
        *out = v;
    };
    bool good = false;
    // The default "1" makes this parse even without --seed. Text that is not an unsigned integer
    // exits with 2, the code for bad arguments.
    o.seed = p.value(seed).toULongLong(&good);
    if (!good) {
        std::fprintf(stderr, "varnel-photogen: --seed needs a non-negative integer\n");
        return 2;
    }
    if (!p.isSet(outDir)) {
        std::fprintf(stderr, "varnel-photogen: --out-dir is required (see --help)\n");
        return 2;
    }
    o.outDir = p.value(outDir);
    if (!ParseSize(p.value(size), &o.width, &o.height)) {
        std::fprintf(stderr, "varnel-photogen: --size needs WxH\n");
        return 2;
    }
    if (p.isSet(fsize) && !ParseSize(p.value(fsize), &o.followupWidth, &o.followupHeight)) {
        std::fprintf(stderr, "varnel-photogen: --followup-size needs WxH\n");
        return 2;
    }
    if (!photogen::ParseVariation(p.value(variation), &o.variation)) {
        std::fprintf(stderr, "varnel-photogen: --variation needs all, none or a list of exposure, white-balance, "
                             "light, camera, focus, jpeg, hairs\n");
        return 2;
    }
    // The start values equal the option defaults for quality, step and edge-moles. Moles and
    // vanish stay -1 when not given and reach Options as int(-1).
    double molesValue = -1, vanishValue = -1, qualityValue = 90, stepValue = 1, edgeValue = 0;
    number(ppm, &o.pixelsPerMm);
    number(moles, &molesValue);
    number(skin, &o.skinType);
    number(rot, &o.rotationDeg);
    number(scale, &o.scale);
    number(deform, &o.deformMm);
    number(vanish, &vanishValue);
    number(quality, &qualityValue);
    number(step, &stepValue);
    number(edgeMoles, &edgeValue);
    // Given turns and tilts go straight into the card options. Otherwise these keep what Options
    // holds.
    number(cardTurn, &o.scaleCard.turnDeg);
    number(cardTilt, &o.scaleCard.tiltDeg);
    if (p.isSet(card)) {
        const QString which = p.value(card);
        // Only the exact lower-case words count: "Both" sets neither flag and fails below.
        o.scaleCard.baseline = which == "baseline" || which == "both";
        o.scaleCard.followup = which == "followup" || which == "both";
        if (!o.scaleCard.baseline && !o.scaleCard.followup) {
            std::fprintf(stderr, "varnel-photogen: --scale-card needs baseline, followup or both\n");
            return 2;
        }
    }
    if (p.isSet(cardAt)) {
        // "120,900" gives (120, 900). Any other number of parts leaves gx and gy false, which is
        // an error. Negative points are refused, which keeps a given point apart from the default
        // (-1, -1).
        const QStringList xy = p.value(cardAt).split(',');
        bool gx = false, gy = false;
        if (xy.size() == 2)
            o.scaleCard.at = QPointF(xy[0].toDouble(&gx), xy[1].toDouble(&gy));
        if (!gx || !gy || o.scaleCard.at.x() < 0 || o.scaleCard.at.y() < 0) {
            std::fprintf(stderr, "varnel-photogen: --card-at needs x,y in pixels\n");
            return 2;
        }
    }
    // This is the deferred failure of any number parsed by `number` above.
    if (!ok)
        return 2;
    if (p.value(look) == "realistic")
        o.look = photogen::Options::LookRealistic;
    else if (p.value(look) != "classic") {
        std::fprintf(stderr, "varnel-photogen: --look needs classic or realistic\n");
        return 2;
    }
    if (p.isSet(exposures))
        for (const QString& part : p.value(exposures).split(',')) {
            bool good = false;
            const double v = part.toDouble(&good);
            if (!good || !(v >= 0.5 && v <= 2.0)) {
                std::fprintf(stderr, "varnel-photogen: --exposures needs factors between 0.5 and 2\n");
                return 2;
            }
            o.exposures.push_back(v);
        }
    // The negated test rejects NaN as well. Fractions pass and truncate below, so 3.7 gives 3 edge
    // moles.
    if (!(edgeValue >= 0 && edgeValue <= 40)) {
        std::fprintf(stderr, "varnel-photogen: --edge-moles needs 0 to 40\n");
        return 2;
    }
    o.edgeMoles = int(edgeValue);
    o.slowGrowth = p.isSet(slowGrowth);
    // Plain int conversion truncates: --moles 12.9 gives 12, and an unset value gives -1.
    o.moles = int(molesValue);
    o.vanish = int(vanishValue);
    o.quality = int(qualityValue);
    o.step = int(stepValue);
    if (p.isSet(names)) {
        const QStringList n = p.value(names).split(',');
        // Equal names are refused because the second photograph would overwrite the first in the
        // same folder.
        if (n.size() != 2 || n[0].isEmpty() || n[1].isEmpty() || n[0] == n[1]) {
            std::fprintf(stderr, "varnel-photogen: --names needs two different file names\n");
            return 2;
        }
        o.baselineName = n[0];
        o.followupName = n[1];
    }
    QString error;
    // A generation failure exits with 1, apart from the 2 used for bad arguments.
    if (!photogen::Generate(o, &error)) {
        std::fprintf(stderr, "varnel-photogen: %s\n", qPrintable(error));
        return 1;
    }
    if (!p.isSet(quiet))
        std::printf("varnel-photogen: wrote %s, %s, truth.json and record.ini to %s\n", qPrintable(o.baselineName),
                    qPrintable(o.followupName), qPrintable(o.outDir));
    return 0;
}
