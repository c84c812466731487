#pragma once
// Evening out the colours of the two analysis crops, measured on a spot of plain skin.
//
// CorrectSkinTone(baseline, followup, cx, cy, r):
//   1. Each crop becomes a TQROIRGB (LoadFromBitmap, channel 1); its mask keeps only the pixels
//      with (x - cx)^2 + (y - cy)^2 <= r^2 that are not on the crop's outermost one-pixel frame
//      (FillL(1), ClipCircle(cx, cy, r, 1, 1, 1, 1)).
//   2. (R0, G0, B0), (R1, G1, B1) = MeanRGB over that mask of the baseline and the follow-up.
//   3. dR = trunc((R1 - R0) / 2), likewise dG and dB (toward zero: a difference of 11 gives 5,
//      of -11 gives -5).
//   4. Every pixel of the whole crop: baseline + (dR, dG, dB), follow-up - (dR, dG, dB), each
//      channel clamped into 0..255 (253 + 5 gives 255).
//   5. Both crops are replaced by the corrected pictures, 24 bits per pixel (Format_RGB888).
// Failure (returns success = false, both crops untouched): a null or empty crop, crops of
// different sizes, or a spot without a single pixel inside the mask.
//
// SkinToneSpot(size) is where the spot starts on a crop of that size: centre (W div 2, H div 2),
// radius trunc(0.2 * min(W div 2, H div 2)); 400 x 300 gives radius 30 at (200, 150).
#include <QImage>
#include <QJsonObject>
#include <QPoint>

namespace varnel {

struct SkinToneResult {
    bool success = false;
    int dR = 0, dG = 0, dB = 0;
};

SkinToneResult CorrectSkinTone(QImage& baseline, QImage& followup, int cx, int cy, int r);

struct SkinToneCircle {
    QPoint centre;
    int radius = 0;
};
SkinToneCircle SkinToneSpot(QSize cropSize);

// The "skin_tone" entry of crops.json: the last correction ("success", "dR", "dG", "dB") and
// "shift", the grey levels every successful correction since the crops were cut added to each
// baseline pixel and took from each follow-up pixel, summed ((dR + dG + dB) / 3 each). Going back
// to the skin-tone page and on again corrects the corrected crops once more, so the last
// correction alone does not say how the crops were scored.
QJsonObject SkinToneJson(const SkinToneResult& last, double shift);
// The shift a crops.json records: its "shift"; in files written before that key, the one
// correction it names ((dR + dG + dB) / 3 when it succeeded), else 0.
double RecordedSkinToneShift(const QJsonObject& crops);

} // namespace varnel
