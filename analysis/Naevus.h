#pragma once
// TNaevus: one mole found in one photograph, with its measurements, its two scores, its pair
// partner in the other photograph and how the results show it.
//
// The segmentation cuts a window around a dark region and the mole measures itself (Measure):
// Colour and Grey hold exactly the mole's pixels, SkinGrey the skin pixels of the window, Free
// the skin pixels plus the mole. Measure computes
//  - shape: bit-quad area, perimeter and Form = perimeter^2 / (4 pi area) (1 for a disc);
//  - grey: mean of the mole, its 10 % quantile (at least its minimum), mean of the skin;
//  - centre of mass in image pixels;
//  - 24 colour statistics (means and standard deviations of R, G, B and of the integer HSV
//    bytes, for the mole and for the skin);
//  - a plausibility test that rejects what is not a mole (Measure returns false), and
//  - ScoreNaevusFind, the odds that the region is a mole (0 to 10), and Score, which decides
//    between overlapping detections of one mole (the lowest wins).
// The formulas are the static functions below, with the features they take:
//   C  = skin brightness - mole brightness, at least 2 (contrast);
//   t  = ln(area in mm^2), the area at least 0.01 mm^2;
//   dV = skin V sd - mole V sd; dB = skin blue sd - mole blue sd;
//   dP = skin brightness - mole P10; dGR = skin green mean - skin red mean.
#include "analysis/NaevusAnalyseBase.h"
#include "analysis/NaevusCanvas.h"

#include "QLib/QLibGeometry.h"

#include <QImage>
#include <QObject>
#include <cstdint>
#include <memory>

class TNaevusPair;

class TNaevus : public TNaevusAnalyseBase {
public:
    // Every field at its value before measurement; ID from the program-wide counter.
    TNaevus(TNaevusImage* owner, double ppmm);
    // Clears the partner's link back to this naevus and removes the canvas marker.
    ~TNaevus() override;

    // Computes every measurement; false when the region is not taken for a mole (no scores are
    // set then, and the caller destroys the naevus).
    bool Measure();

    double AreaInMM() const { return AreaInPixel / (FPpMM * FPpMM); }
    double CMInMM_X() const { return CMInPixel->x / FPpMM; }
    double CMInMM_Y() const { return CMInPixel->y / FPpMM; }
    // Distance in mm between (x, y) in mm and the centre.
    double DistanceMM(double x, double y) const;
    // Some pixel of this mole is a pixel of the other (never for the same object).
    bool Overlaps(const TNaevus* other) const;
    // The score reaches the conspicuity limit of the owner's run (0.0 without an owner).
    bool IsConspicuous() const;

    // The marker on the owner's results canvas (radius <= 0: 5 mm), created on first use and
    // recoloured afterwards; also circled in the owner's preview while it is shown.
    void DrawMarker(std::uint32_t colour, int radius);
    // A circle about the centre in the owner's preview, repainted (radius <= 0: 5 mm).
    void DrawPreviewCircle(std::uint32_t colour, int radius);
    // A picture of the mole's surroundings, at least halfSideMM about the centre, with the
    // contour drawn in `colour` thick enough to survive shrinking to thumbSize. False (picture
    // unchanged) when there is nothing to show.
    bool MakeThumbnail(QImage& picture, double halfSideMM, bool withContour, std::uint32_t colour, int thumbSize) const;

    // ---- the formulas ------------------------------------------------------------------
    static double FlooredContrast(double c) { return c < 2.0 ? 2.0 : c; }
    // t = ln(areaMM), the area floored at 0.01 mm^2.
    static double LogArea(double areaMM);
    // The shape/texture value of the first rejection rule (rejected above 3.5).
    static double Implausibility(double dB, double t, double form);
    // All four rejection rules passed.
    static bool Plausible(double dB, double t, double form, double dP, double dGR);
    // The exponent A of the detection odds.
    static double FindExponent(double C, double dV, double t, double ppmm);
    // exp(A) capped at 10; 0 or 10 when |A| >= 50.
    static double FindOdds(double A);
    // Convex hull pixels / area, 1 for an area of at most 2 pixels.
    static double HullRatio(double hullPixels, double area);
    static double ScoreFormula(double t, double form, double grad, double hullRatio, double C, double dB);

    // Serial number, counted per analysis run (TNaevusImage::TakeID).
    int ID = 0;
    double FPpMM = -1.0;
    std::unique_ptr<TQPointDouble> CMInPixel;
    double ScoreNaevusFind = -1.0;
    double Score = -1.0;
    double AreaInPixel = -1.0;
    double PerimeterInPixel = -1.0;
    double Form = -1.0;
    // The grey level that split mole from skin when the mole was segmented.
    int Threshold = -1;
    // The picture's edge cuts the mole: its outline, and so its size, is only the part inside.
    bool CutByEdge = false;
    double Brightness = -1.0;
    double BrightnessP10 = -1.0;
    double BrightnessSkin = -1.0;

    double RM = 0.0, GM = 0.0, BM = 0.0;
    double RSD = 0.0, GSD = 0.0, BSD = 0.0;
    double HM = 0.0, SM = 0.0, VM = 0.0;
    double HSD = 0.0, SSD = 0.0, VSD = 0.0;
    double SkinRM = 0.0, SkinGM = 0.0, SkinBM = 0.0;
    double SkinRSD = 0.0, SkinGSD = 0.0, SkinBSD = 0.0;
    double SkinHM = 0.0, SkinSM = 0.0, SkinVM = 0.0;
    double SkinHSD = 0.0, SkinSSD = 0.0, SkinVSD = 0.0;

    // The mole of the other photograph forming a pair with this one (links are symmetric).
    TNaevus* Partner = nullptr;
    // 1 when the last matching run paired this mole.
    int tempint = 0;
    // The matching's second point.
    std::unique_ptr<TQPointDouble> MatchPoint;
    // Change score of the pair, written into both moles of a pair; -1e100 until computed.
    double ScoreSuspicious = -1e100;
    // Displacement of the mole between the photographs, in mm.
    std::unique_ptr<TQPointDouble> Translation;
    bool Accepted = false;
    // Owned by the canvas.
    TNaevusMarker* Marker = nullptr;
    // 0 not assessed, 1 paired and unchanged, 2 conspicuous, 3 without partner.
    int NaevusState = 0;
    // The result row showing this mole (owned by the results list).
    TNaevusPair* Pair = nullptr;
    bool Visible = true;
    // Which thumbnail the results list last made (list, colour, image index).
    QObject* ThumbView = nullptr;
    int ThumbColour = 0;
    int ThumbIndex = -1;


private:
    // Score from the mole's box `mole` (a cut of Grey at x0, y0 holding every mole pixel and
    // its neighbours) and the features of Measure.
    void ComputeScore(const TQROIU& mole, int x0, int y0, double t, double C, double dB);
    int DefaultRadius() const { return static_cast<int>(5.0 * FPpMM); }
};
