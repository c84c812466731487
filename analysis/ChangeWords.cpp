/*
 * Turns one result row's moles into flags, diameters and translated text. A row with only one mole
 * is described from that mole alone, as new or no longer found. A full pair reads the change
 * score's quantities from ChangeMeasures and tests them against the score's own yardsticks. The
 * text is then built from at most one size phrase, at most one colour phrase and the edge note.
 */
#include "analysis/ChangeWords.h"

#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"
#include "platform/core/Translate.h"

#include <QStringList>
#include <cmath>

namespace {

// The score's yardsticks: growth counts beyond 1 mm of corrected diameter, and 0.1 per grey
// level of darkening, so 10 grey levels weigh as much as that millimetre.
constexpr double GrowthAllowanceMM = 1.0;
constexpr double DarkeningPerLevel = 0.1;

// The locale is copied so the caller's stays untouched; with group separators omitted and one
// decimal, 12.345 prints as "12.3" in an English locale.
QString Millimetres(double mm, const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(mm, 'f', 1);
}

double Diameter(const TNaevus* n)
{
    // Diameter of the circle with the mole's area: an area of pi mm^2 gives sqrt(4) = 2.0 mm.
    return std::sqrt(4.0 * n->AreaInMM() / M_PI);
}

} // namespace

TChangeWords DescribeChange(const TNaevus* baseline, const TNaevus* followup, double skinToneShift, const QLocale& locale)
{
    TChangeWords w;
    if (!baseline && !followup)
        return w;
    if (!baseline) {
        w.New = true;
        w.ToMM = Diameter(followup);
        w.Text = _("new, %1 mm").arg(Millimetres(w.ToMM, locale));
        w.CutByEdge = followup->CutByEdge;
        if (w.CutByEdge)
            w.Text += QStringLiteral(", ") + _("cut by the edge of the region");
        return w;
    }
    if (!followup) {
        w.Vanished = true;
        w.FromMM = Diameter(baseline);
        w.Text = _("no longer found, was %1 mm").arg(Millimetres(w.FromMM, locale));
        w.CutByEdge = baseline->CutByEdge;
        if (w.CutByEdge)
            w.Text += QStringLiteral(", ") + _("cut by the edge of the region");
        return w;
    }
    // The follow-up mole goes first here; dp and dn are the shown diameters, while dpc and dnc are
    // the corrected ones that measure growth.
    const TChangeMeasures c = ChangeMeasures(followup, baseline, skinToneShift);
    w.FromMM = c.dp;
    w.ToMM = c.dn;
    const QString from = Millimetres(c.dp, locale), to = Millimetres(c.dn, locale);
    const double growth = c.dnc - c.dpc;
    const double contrastRise = c.cn - c.cp;
    // 1.0 / 0.1 = 10 grey levels: the fall in contrast that counts as lighter.
    const double levelsPerAllowance = GrowthAllowanceMM / DarkeningPerLevel;
    // The score compares no size of a cut mole (both corrected diameters are the smaller).
    w.CutByEdge = baseline->CutByEdge || followup->CutByEdge;
    w.Grew = growth >= GrowthAllowanceMM;
    // A pair with a cut end never counts as shrunk, because the part inside the region is no
    // measure of its size.
    w.Shrank = -growth >= GrowthAllowanceMM && !w.CutByEdge;
    w.Darker = c.g >= GrowthAllowanceMM;
    w.Lighter = -contrastRise >= levelsPerAllowance;
    // The "a little" flags are set only when neither yardsticked change is reached and the score
    // is at least 0. Growing a little also needs diameters that print differently: 3.14 and 3.16
    // both show "3.1", so no growth is named.
    if (!w.Grew && !w.Darker && c.Score >= 0.0) {
        w.GrewALittle = growth > 0.0 && c.dn > c.dp && from != to && !w.CutByEdge;
        w.DarkerALittle = contrastRise > 0.0;
    }

    QStringList parts;
    if (w.Grew)
        parts << _("grew from %1 to %2 mm").arg(from, to);
    else if (w.Shrank)
        parts << _("shrank from %1 to %2 mm").arg(from, to);
    else if (w.GrewALittle)
        parts << _("grew a little from %1 to %2 mm").arg(from, to);
    // Records whether a size phrase went in; without one, the follow-up diameter is appended at
    // the end.
    const bool sized = !parts.isEmpty();
    if (w.Darker)
        parts << _("darker");
    else if (w.Lighter)
        parts << _("lighter");
    else if (w.DarkerALittle)
        parts << _("a little darker");
    // With no phrase at all, a cut pair reads "colour unchanged", since its size was never
    // compared.
    if (parts.isEmpty())
        parts << (w.CutByEdge ? _("colour unchanged") : _("unchanged"));
    if (!sized)
        parts << _("%1 mm").arg(to);
    if (w.CutByEdge)
        parts << _("cut by the edge of the region: size not compared");
    w.Text = parts.join(QStringLiteral(", "));
    return w;
}
