#pragma once
// The affine map from baseline pixel coordinates (x, y) to follow-up pixel coordinates:
//
//   x' = a11*x + a12*y + tx
//   y' = a21*x + a22*y + ty
//
// Both in full-image pixels, x to the right, y downwards. A new TTrafo is the identity.
//
// Fit takes the three lesion pairs A, B, C (k0 = baseline, k1 = follow-up position) and solves
// exactly, with C as the origin of both difference systems. It refuses a flat triangle: for
// the difference rows (k0 - C0) of k = A, B the baseline matrix passes when
// |det| > 0.05 * (sum of squares of its four elements), strictly; the same for the follow-up.
// That is |sin| > 0.1 of the angle between the two edges for equal edge lengths, independent
// of scale; coincident points, NaN and infinities fail it too. The follow-up triangle is
// tested first. On failure the coefficients keep their previous values.
#include "platform/core/CoreResult.h"

#include <QString>

class TTrafo {
public:
    TTrafo() { Reset(); }
    virtual ~TTrafo();

    // Back to the identity.
    void Reset();

    // Fits the map carrying A0 to A1, B0 to B1 and C0 to C1. Fails for a flat triangle in
    // either photograph, with the text "Internal error #147: TTrafo::Fit, singular matrix."
    // (SingularMessage) for the caller to show or not.
    varnel::CoreResult Fit(double A0x, double A0y, double A1x, double A1y,
                           double B0x, double B0y, double B1x, double B1y,
                           double C0x, double C0y, double C1x, double C1y);

    // The failure message of Fit, translated into the current language.
    static QString SingularMessage();

    double a11 = 1.0;
    double a12 = 0.0;
    double a21 = 0.0;
    double a22 = 1.0;
    double tx = 0.0;
    double ty = 0.0;
};
