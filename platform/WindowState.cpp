/*
 * Saves and restores a window's placement in the per-user window-state INI file. The two-argument
 * Save and Restore overloads get the path from WindowStateFilePath and pass it to the overloads
 * that take an explicit file. Saving loads whatever the file holds, overwrites this window's keys
 * in its section and rewrites the whole file. Restoring reads the same keys, using the window's
 * current geometry as defaults, and fits the result to every screen's available area through
 * FitOnScreens. It then resizes, moves and, last of all, maximises the window.
 */
#include "platform/WindowState.h"

#include "platform/core/AppPaths.h"
#include "platform/core/IniFile.h"
#include "platform/core/Translate.h"
#include "BuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <exception>

namespace varnel {
namespace {

// The available areas of all screens, the window's own screen first.
QList<QRect> availableAreas(const QWidget* window)
{
    // The window's own screen goes first because FitOnScreens falls back to the first area when a
    // placement overlaps none.
    QList<QRect> areas;
    QScreen* own = window->screen();
    if (!own)
        own = QGuiApplication::primaryScreen();
    if (own)
        areas << own->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != own)
            areas << s->availableGeometry();
    // With no screen known at all, a 1024x768 area at the origin still gives FitOnScreens
    // somewhere to place the window.
    if (areas.isEmpty())
        areas << QRect(0, 0, 1024, 768);
    return areas;
}

qint64 OverlapArea(const QRect& a, const QRect& b)
{
    const QRect i = a.intersected(b);
    // Zero when the rectangles do not meet, so such an area never beats a starting best of 0. The
    // product is taken in 64 bits because sides up to readInt's clamp of a billion would overflow
    // int.
    return i.isEmpty() ? 0 : qint64(i.width()) * i.height();
}

// A decimal value of the file, or `fallback` when it is missing or not a number.
int readInt(const IniFile& ini, const QString& section, const QString& key, int fallback)
{
    bool ok = false;
    const qlonglong v = ini.value(section, key).trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // Clamped to plus or minus a billion so a huge number in the file cannot wrap when narrowed to
    // int. A value like "abc" or an empty one gives the fallback.
    return int(std::clamp<qlonglong>(v, -1000000000LL, 1000000000LL));
}

} // namespace

QString WindowStateFilePath()
{
    const QString program = QFileInfo(AppPaths::programFile()).completeBaseName();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString product = QString::fromUtf8(build::ProductName);
    const QString file = product.isEmpty() ? QFileInfo(AppPaths::programFile()).completeBaseName() + QStringLiteral(".ini")
                                           : product + QStringLiteral(".ini");
    // With no config location the path is empty, and Save and Restore then return at once because
    // they refuse an empty file name.
    if (base.isEmpty())
        return QString();
    const QString dir = base + QStringLiteral("/Halvor/") + program;
    if (!QDir().mkpath(dir))
        return QString(); // never a file in whatever the current folder happens to be
    return dir + QLatin1Char('/') + file;
}

QRect FitOnScreens(QRect wanted, const QList<QRect>& available, bool mayResize)
{
    if (available.isEmpty())
        return wanted;
    // A placement wholly inside any one area comes back unchanged, even if it also reaches onto
    // other screens.
    for (const QRect& a : available)
        if (a.contains(wanted))
            return wanted;
    // The screen that shows most of it; the first when it is on none.
    QRect area = available.front();
    // Only a strictly larger overlap replaces the best. A placement touching no area therefore
    // goes to the first one, and a tie keeps the earlier area.
    qint64 best = 0;
    for (const QRect& a : available)
        if (const qint64 o = OverlapArea(a, wanted); o > best) {
            best = o;
            area = a;
        }
    QSize size = wanted.size();
    if (mayResize)
        size = size.boundedTo(area.size());
    // Least move into the area; a window larger than the area keeps its top-left corner in it.
    auto place = [](qint64 pos, qint64 extent, qint64 lo, qint64 areaExtent) {
        // Clamps the start so the window's far edge stays inside the area, then clamps again so
        // the start is never before the area. Example: a 2000-pixel-wide window in a 1920-pixel
        // area at 0 gives min(pos, -80), then max(0, ...) = 0.
        return std::max(lo, std::min(pos, lo + areaExtent - extent));
    };
    // Example: area (0,0) 1920x1080, wanted at (1800,100) sized 400x300. The overlap is 120x300,
    // so this area wins. left = max(0, min(1800, 1520)) = 1520, and top stays 100.
    const qint64 left = place(wanted.left(), size.width(), area.left(), area.width());
    const qint64 top = place(wanted.top(), size.height(), area.top(), area.height());
    return QRect(QPoint(int(left), int(top)), size);
}

void SaveWindowState(QWidget* window, const QString& name, const QString& file)
{
    if (!window || file.isEmpty())
        return;
    // Any exception from the INI code or Qt is swallowed, so saving never interrupts closing the
    // window.
    try {
        IniFile ini;
        // A file too large to read is replaced by one with this window's keys.
        ini.load(file);
        if (window->isMaximized()) {
            ini.setValue(name, name + QStringLiteral("WindowState"), QStringLiteral("wsMaximized"));
        } else {
            // Uses the same pos() and size() pair that RestoreWindowState reads back, so a save
            // followed by a restore lands the window in the same place.
            const QRect g(window->pos(), window->size());
            ini.setValue(name, name + QStringLiteral("WindowState"), QStringLiteral("wsNormal"));
            ini.setValue(name, name + QStringLiteral("Top"), QString::number(g.top()));
            ini.setValue(name, name + QStringLiteral("Left"), QString::number(g.left()));
            ini.setValue(name, name + QStringLiteral("Height"), QString::number(g.height()));
            ini.setValue(name, name + QStringLiteral("Width"), QString::number(g.width()));
        }
        // The save result is ignored; when writing fails, the old file stays as it was.
        ini.save(file);
    } catch (const std::exception&) {
    }
}

bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable, const QString& file, CoreResult* outcome)
{
    if (!window || file.isEmpty() || !QFileInfo::exists(file))
        return false;
    try {
        IniFile ini;
        FileReadStatus status = FileReadStatus::Unreadable;
        if (!ini.load(file, &status)) {
            // Said once per file and run: the main window, the help window and the print
            // preview all read the same file.
            static QStringList warned;
            // Only an oversized file is reported; an unreadable one just leaves the window where
            // it is.
            if (status == FileReadStatus::TooLarge && !warned.contains(file)) {
                warned << file;
                if (outcome)
                    outcome->Fail(_("The window-state file %1 is larger than 1 MB and is not read; "
                                    "the windows take their default places.")
                                      .arg(file));
            }
            return false;
        }
        // A missing section means this window was never saved; returning false keeps its current
        // placement.
        if (!ini.containsSection(name))
            return false;
        const QList<QRect> areas = availableAreas(window);
        QRect g(window->pos(), window->size());
        // Each coordinate falls back to the current one on its own, so a file missing only Left
        // still applies Top.
        g.moveTop(readInt(ini, name, name + QStringLiteral("Top"), g.top()));
        g.moveLeft(readInt(ini, name, name + QStringLiteral("Left"), g.left()));
        if (sizeable) {
            int h = readInt(ini, name, name + QStringLiteral("Height"), g.height());
            int w = readInt(ini, name, name + QStringLiteral("Width"), g.width());
            // A zero or negative size from the file falls back to the current size, just as a
            // missing or non-numeric one does.
            if (h <= 0)
                h = g.height();
            if (w <= 0)
                w = g.width();
            // Kept within the window's own minimum and maximum so that resize() gets a size the
            // window accepts.
            h = std::clamp(h, window->minimumHeight(), window->maximumHeight());
            w = std::clamp(w, window->minimumWidth(), window->maximumWidth());
            g.setSize(QSize(w, h));
        }
        // A window that is not sizeable passes mayResize false, so only its position is moved onto
        // a screen.
        g = FitOnScreens(g, areas, sizeable);
        window->resize(g.size());
        window->move(g.topLeft());
        const QString state = ini.value(name, name + QStringLiteral("WindowState"), QStringLiteral("wsNormal"));
        // Maximising comes after the normal geometry is set, so un-maximising returns the window
        // to the restored placement.
        if (state == QLatin1String("wsMaximized"))
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return true;
    } catch (const std::exception&) {
    }
    return false;
}

void SaveWindowState(QWidget* window, const QString& name)
{
    SaveWindowState(window, name, WindowStateFilePath());
}

bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable, CoreResult* outcome)
{
    return RestoreWindowState(window, name, sizeable, WindowStateFilePath(), outcome);
}

} // namespace varnel
