/*
 * Turns the rectangle's pixel width and the typed width in centimetres into a pixel scale with a
 * verdict, and words the message for each verdict. It also judges separately whether a scale is
 * plausible for skin and phrases the question to ask when it is not. EvaluateRegion stops at the
 * first check that fails and hands a usable width to JudgeRegionResolution. Callers with a scale
 * known otherwise call that function directly.
 */
#include "workflow/RegionScale.h"

#include "platform/core/Translate.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace varnel {

RegionScale EvaluateRegion(int rectWidthPx, const QString& widthText, double scaleFactorBaseline,
                           double scaleFactorFollowup)
{
    using V = RegionScale::Verdict;
    RegionScale r;
    // Checked before the text, so a zero rectangle is reported as such whatever was typed.
    if (rectWidthPx == 0) {
        r.verdict = V::ZeroWidth;
        return r;
    }
    // Only a sign and digits: the number reader would stop at a NUL inside the text.
    const QString digits = widthText.trimmed();
    bool ok = !digits.isEmpty();
    for (qsizetype i = 0; ok && i < digits.size(); ++i)
        ok = digits[i].isDigit() && digits[i].unicode() < 128 ? true : (i == 0 && (digits[i] == u'+' || digits[i] == u'-'));
    // toLongLong clears ok for values beyond 64 bits, which also gives InvalidSize.
    const long long cm = ok ? digits.toLongLong(&ok, 10) : 0;
    if (!ok) {
        r.verdict = V::InvalidSize;
        return r;
    }
    // Beyond this the product overflows; such a width is out of range anyway.
    constexpr long long Huge = 1000000000000LL;
    // Clamped values become ±10^13 mm after the multiplication, far outside the range, so they end
    // as OutOfRange. "25" gives 250 mm and is accepted; "2" gives 20 mm and is refused.
    r.widthMm = (cm > Huge || cm < -Huge) ? (cm > 0 ? Huge : -Huge) : cm * 10;
    if (r.widthMm < 30 || r.widthMm > 2500) {
        r.verdict = V::OutOfRange;
        return r;
    }
    // The width is at least 30 here, so the division is defined. A 1500 px rectangle at 25 cm
    // gives 1500 / 250 = 6 px/mm.
    return JudgeRegionResolution(r, double(rectWidthPx) / double(r.widthMm), scaleFactorBaseline, scaleFactorFollowup);
}

RegionScale& JudgeRegionResolution(RegionScale& r, double pixelsPerMm, double scaleFactorBaseline,
                                   double scaleFactorFollowup)
{
    using V = RegionScale::Verdict;
    r.pixelsPerMm = pixelsPerMm;
    // The minimum of the two quotients is the one with the larger factor. A scale of 6 with
    // factors 4 and 8 gives 1.5 and 0.75, so 0.75, which is LowResolution.
    r.nativeResolution = std::min(r.pixelsPerMm / scaleFactorFollowup, r.pixelsPerMm / scaleFactorBaseline);
    // Both limits are inclusive: exactly 0.5 is too low, and exactly 1.0 is low.
    if (r.nativeResolution <= 0.5)
        r.verdict = V::TooLowResolution;
    else if (r.nativeResolution <= 1.0)
        r.verdict = V::LowResolution;
    else
        r.verdict = V::Ok;
    return r;
}

RegionMessage MessageFor(RegionScale::Verdict verdict)
{
    using V = RegionScale::Verdict;
    switch (verdict) {
    case V::Ok:
        return {};
    case V::ZeroWidth:
        return {QString(), _("Internal error #279 - region width is 0."), false};
    case V::InvalidSize:
        return {QString(), _("Invalid size specifcation."), false};
    case V::OutOfRange:
        return {_("Error - check size specification"),
                _("The size specification can not be used for a meaningful analysis. The required value must be between 3 cm and 250 cm."),
                true};
    case V::TooLowResolution:
        return {_("Error: Low image resolution"), _("The image resolution is too low for analysis."), true};
    case V::LowResolution:
        return {_("Low image resolution"), _("You are using a low image resolution. The results may be inaccurate."), true};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

ScalePlausibility JudgeSkinScale(double pixelsPerMm)
{
    if (pixelsPerMm > MaxPlausiblePixelsPerMm)
        return ScalePlausibility::TooFine;
    // NaN fails both comparisons and falls through, as does -infinity; +infinity is caught above
    // as TooFine.
    if (pixelsPerMm >= MinPlausiblePixelsPerMm && pixelsPerMm <= MaxPlausiblePixelsPerMm)
        return ScalePlausibility::Plausible;
    return ScalePlausibility::TooCoarse; // also NaN
}

RegionMessage ImplausibleScaleQuestion(long long widthMm, double pixelsPerMm)
{
    const ScalePlausibility p = JudgeSkinScale(pixelsPerMm);
    if (p == ScalePlausibility::Plausible)
        return {};
    const QLocale locale;
    // The width in cm, in the user's locale, with up to 6 significant digits: 250 mm gives "25".
    const QString cm = locale.toString(double(widthMm) / 10.0, 'g', 6);
    // One decimal below 10 px/mm, none from 10 on: 2.44 gives "2.4" and 55.3 gives "55".
    const QString scale = locale.toString(pixelsPerMm, 'f', pixelsPerMm < 10 ? 1 : 0);
    // %1 appears twice in each text, and arg fills every occurrence with the width.
    const QString text = p == ScalePlausibility::TooCoarse
        ? _("At %1 cm, one millimetre of skin is only %2 pixels wide in the photograph; photographs of skin usually have 3 to 40 pixels per millimetre. Is the region really %1 cm wide?")
        : _("At %1 cm, one millimetre of skin is %2 pixels wide in the photograph; photographs of skin usually have 3 to 40 pixels per millimetre. Is the region really only %1 cm wide?");
    return {_("Check the width"), text.arg(cm, scale), true};
}

} // namespace varnel
