#pragma once
// Synthetic skin photographs with known truth: one baseline and one follow-up photograph of the
// same patch of skin with moles, and a description of what changed between them.
//
// The skin is a procedural surface in millimetres. The baseline camera looks straight at it
// (baseline pixel = millimetres * pixels_per_mm); the follow-up camera sees it through a global
// affine map, a smooth non-rigid deformation, other lighting and white balance, and some moles
// have grown, darkened, appeared or vanished. Every picture is rendered from the surface, so
// texture, freckles and hairs stay the same skin in both photographs.
// The same options and seed give the same files byte for byte.
//
// Variation: two real photographs weeks apart differ more than the lighting above. Each bit of
// Options::variation adds one such difference to the follow-up (its numbers drawn from a stream
// of their own, so switching one off leaves the others as they were); with none set the files
// are those of the generator without variation, byte for byte:
//   exposure      the follow-up's brightness times 0.9 .. 1.1 (grey levels, not linear light);
//   white balance red and blue of the follow-up times 0.93 .. 1.07 and 0.9 .. 1.1;
//   light         stronger vignetting (0.2 .. 0.45) and uneven light (a gradient of 15 .. 30 %
//                 across the picture and a curved fall-off of 10 .. 25 %) of its own;
//   camera        another camera: the follow-up has 0.75 .. 1.34 times the baseline's pixels per
//                 side (and sees the skin that much finer), on top of the distance (--scale);
//   focus         mild defocus of the follow-up: blur sigma 1.0 .. 1.8 pixels;
//   jpeg          JPEG quality 70 .. 95, drawn for each photograph;
//   hairs         2 to 5 darker hairs in each photograph that the other one does not show.
#include "ScaleCardDrawing.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

namespace photogen {

enum Variation : unsigned {
    VaryExposure = 1u << 0,
    VaryWhiteBalance = 1u << 1,
    VaryLight = 1u << 2,
    VaryCamera = 1u << 3,
    VaryFocus = 1u << 4,
    VaryJpeg = 1u << 5,
    VaryHairs = 1u << 6,
    VaryAll = (1u << 7) - 1,
};

// "all", "none" or a comma-separated list of exposure, white-balance, light, camera, focus,
// jpeg, hairs. False for an unknown name.
bool ParseVariation(const QString& text, unsigned* variation);

struct Options {
    std::uint64_t seed = 1;
    QString outDir;
    int width = 1600, height = 1200;        // baseline photograph
    int followupWidth = 0, followupHeight = 0; // 0: as the baseline
    double pixelsPerMm = 0;                  // baseline; 0: the width covers 25 cm
    int moles = -1;                          // -1: 12 to 40 from the seed
    double skinType = -1;                    // 0 very light .. 1 dark; -1: from the seed
    double rotationDeg = NAN;                // follow-up rotation; NaN: from the seed
    double scale = NAN;                      // follow-up pixels per baseline pixel; NaN: from the seed
    double deformMm = 2.5;                   // largest non-rigid displacement
    int vanish = -1;                         // 1 one mole vanishes, 0 none, -1 from the seed
    int quality = 90;                        // JPEG quality (VaryJpeg draws its own)
    unsigned variation = 0;                  // Variation bits; 0: none
    // Which follow-up of the skin to draw. 1: the baseline and its follow-up as described above.
    // K >= 2: the baseline is the (K-1)-th follow-up photograph, byte for byte as the run with
    // step K-1 wrote it (same camera, light and noise), and the follow-up shows one more round
    // of changes: grown moles grow by half their first growth again, darkened, new and vanished
    // moles stay as they became, and one to two moles are new. Truth and record describe the
    // pair the run wrote, so consecutive steps chain comparisons of one region.
    int step = 1;
    // How the moles look. Classic: mid-brown to dark discs with a darker centre, contrasted and
    // sharp-edged. Realistic: light-to-mid brown nevi on pinkish skin, low contrast, an even
    // pigment under a reticular network or blotches, edges fading over 0.2 .. 1 mm; their
    // outline (diameter_mm) is where the pigment has fallen to half the mole's mean.
    enum Look { LookClassic = 0, LookRealistic = 1 };
    int look = LookClassic;
    // Brightness of the photographs of a chain, one factor per photograph: the first baseline,
    // then the follow-up of step 1, 2, ... (the last factor repeats). Grey levels times the
    // factor, as VaryExposure; it replaces that variation's draw. Empty: as drawn.
    std::vector<double> exposures;
    // Unchanged moles of 2.5 .. 6 mm whose centre lies 2 .. 3.5 mm inside the edge of the
    // analysis region of step 1, most with their rim close to the crop's edge, some cut by it.
    int edgeMoles = 0;
    // Grown moles grow slowly: 0.4 .. 0.9 mm per visit (instead of 1 .. 2.5 mm first and half
    // of that per later round), so each step stays below the score's allowance.
    bool slowGrowth = false;
    QString baselineName = "baseline.jpg";
    QString followupName = "followup.jpg";
    QString truthName = "truth.json";
    QString recordName = "record.ini";
    bool quiet = false;
    ScaleCardOptions scaleCard;              // the printed scale card in the photographs (none by default)
};

// Writes the two photographs, truth.json and record.ini into options.outDir (created when
// missing). False with a message in `error` when something cannot be written.
bool Generate(const Options& options, QString* error);

} // namespace photogen
