/*
 * Stores and reads the confirmed marker side in an ini file beside the window-state file. Any side
 * outside the card's limits is rejected on both read and write. It also supplies the side used for
 * finding cards.
 */
#include "app/ScaleCardSettings.h"

#include "platform/WindowState.h"
#include "platform/core/IniFile.h"
#include "workflow/ScaleCard.h"

#include <QFileInfo>
#include <cmath>

namespace varnel {

namespace {
const QString Section = QStringLiteral("ScaleCard");
const QString Key = QStringLiteral("MarkerSideMm");

// isfinite rejects NaN and the infinities before the range test.
bool Usable(double side)
{
    return std::isfinite(side) && side >= scalecard::MinMarkerSideMm && side <= scalecard::MaxMarkerSideMm;
}
} // namespace

QString ScaleCardSettingsPath()
{
    const QString windowState = WindowStateFilePath();
    if (windowState.isEmpty())
        return QString();
    return QFileInfo(windowState).absolutePath() + QStringLiteral("/ScaleCard.ini");
}

double ConfirmedMarkerSideMm()
{
    const QString path = ScaleCardSettingsPath();
    IniFile ini;
    // No folder, no file and an unreadable file all mean that no side was confirmed.
    if (path.isEmpty() || !ini.load(path))
        return 0.0;
    bool ok = false;
    const double side = ini.value(Section, Key).trimmed().toDouble(&ok);
    return ok && Usable(side) ? side : 0.0;
}

bool SaveConfirmedMarkerSideMm(double sideMm)
{
    const QString path = ScaleCardSettingsPath();
    if (path.isEmpty() || !Usable(sideMm))
        return false;
    IniFile ini;
    // Loading first keeps the other entries already in the file when it is saved again.
    ini.load(path);
    ini.setValue(Section, Key, FormatFloat(sideMm));
    return ini.save(path);
}

double MarkerSideForFinding()
{
    const double side = ConfirmedMarkerSideMm();
    // Falls back to the card's nominal side whenever nothing usable is stored.
    return side > 0.0 ? side : scalecard::MarkerSideMm;
}

} // namespace varnel
