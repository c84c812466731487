#pragma once
// From the analysis rectangle and the width the person states for it to the pixel scale, with
// the checks that keep the analysis meaningful. No widgets: the region page shows the message,
// a replay prints it.
//
// In this order (the first that applies decides):
//   1. rectangle width 0 pixels                                  -> ZeroWidth (stop)
//   2. the width text is not a decimal integer (empty, letters, a
//      NUL or blank inside, beyond 64 bits)                      -> InvalidSize (stop)
//   3. width in mm = text * 10 outside 30..2500 (3..250 cm)      -> OutOfRange (stop)
//   4. scale = rectangle width px / width mm (pixels per millimetre of the region pictures);
//      native = min(scale / followup factor, scale / baseline factor), the resolution of the
//      coarser photograph in its own pixels:
//      native <= 0.5                                             -> TooLowResolution (stop)
//      native <= 1.0                                             -> LowResolution (go on)
//      otherwise                                                 -> Ok
// Surrounding blanks of the text are ignored; a sign is read as such ("-5" is out of range).
#include <QString>

namespace varnel {

struct RegionScale {
    enum class Verdict { Ok, LowResolution, ZeroWidth, InvalidSize, OutOfRange, TooLowResolution };
    Verdict verdict = Verdict::InvalidSize;
    long long widthMm = 0;        // valid from OutOfRange on
    double pixelsPerMm = 0.0;     // valid for Ok, LowResolution and TooLowResolution
    double nativeResolution = 0.0;

    // The region may be cut out and used.
    bool accepted() const { return verdict == Verdict::Ok || verdict == Verdict::LowResolution; }
};

RegionScale EvaluateRegion(int rectWidthPx, const QString& widthText, double scaleFactorBaseline,
                           double scaleFactorFollowup);

// Step 4 alone, for a scale known otherwise (the last visit's, the scale card's): sets
// `r.pixelsPerMm`, `r.nativeResolution` and the resolution verdict; returns `r`.
RegionScale& JudgeRegionResolution(RegionScale& r, double pixelsPerMm, double scaleFactorBaseline,
                                   double scaleFactorFollowup);

// What the person is told for a verdict, translated now. Ok gives an empty text.
struct RegionMessage {
    QString caption;  // window title, may be empty
    QString text;
    bool warningIcon = false;
};
RegionMessage MessageFor(RegionScale::Verdict verdict);

// Whether a scale fits a photograph of skin: a phone or camera photograph of a body region has
// about 3 to 40 pixels per millimetre; outside that the stated width is most likely wrong (a
// region of 19 cm called 50 cm, or 5 cm called 5 mm). Both limits are plausible; NaN and
// infinities are not (TooFine for +inf, TooCoarse otherwise).
inline constexpr double MinPlausiblePixelsPerMm = 3.0;
inline constexpr double MaxPlausiblePixelsPerMm = 40.0;
enum class ScalePlausibility { Plausible, TooCoarse, TooFine };
ScalePlausibility JudgeSkinScale(double pixelsPerMm);

// The question asked before an implausible scale is used, translated now; `widthMm` as stated.
// Empty for a plausible scale.
RegionMessage ImplausibleScaleQuestion(long long widthMm, double pixelsPerMm);

} // namespace varnel
