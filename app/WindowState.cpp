/*
 * Saves and restores a top-level window's geometry and maximized state in an INI file, with one
 * section per window name and keys that repeat the name, such as FormMainTop. Saving records
 * either only the maximized state or the normal position and size. Restoring reads them back, fits
 * the size to the desktop and the window's limits, keeps at least half of the window on the
 * desktop, then maximizes if the saved state says so. The overloads without a file use
 * WindowStateFilePath, and std::exceptions from the file work are swallowed.
 */
#include "app/WindowState.h"

#include "platform/core/AppPaths.h"
#include "platform/core/IniFile.h"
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

QRect desktopRect(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen, a fixed 1024x768 area at the origin stands in as the desktop.
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// A decimal value of the file, or `fallback` when it is missing or not a number.
int readInt(const IniFile& ini, const QString& section, const QString& key, int fallback)
{
    bool ok = false;
    const qlonglong v = ini.value(section, key).trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // Values are clamped to plus or minus one billion so the conversion to int cannot overflow.
    return int(std::clamp<qlonglong>(v, -1000000000LL, 1000000000LL));
}

} // namespace

QString WindowStateFilePath()
{
    // The program's base name names the folder; the file name comes from the product name, or from
    // the same base name when the product name is empty.
    const QString program = QFileInfo(AppPaths::programFile()).completeBaseName();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString product = QString::fromUtf8(build::ProductName);
    const QString file = product.isEmpty() ? QFileInfo(AppPaths::programFile()).completeBaseName() + QStringLiteral(".ini")
                                           : product + QStringLiteral(".ini");
    if (base.isEmpty())
        return QString();
    const QString dir = base + QStringLiteral("/Halvor/") + program;
    // An empty path makes every save and restore return without doing anything.
    if (!QDir().mkpath(dir))
        return QString(); // never a file in whatever the current folder happens to be
    return dir + QLatin1Char('/') + file;
}

QRect KeepHalfOnDesktop(QRect wanted, QRect desktop)
{
    // 64-bit arithmetic keeps sums such as top + h from overflowing for large saved values.
    const qint64 h = wanted.height(), w = wanted.width();
    qint64 top = qint64(wanted.top()) - desktop.top();
    qint64 left = qint64(wanted.left()) - desktop.left();
    // Example on a 1920-wide desktop at x 0: a 400-wide window at left 1800 ends at 2200, more
    // than 1920 + 200, so left becomes 1720 and half the window stays visible.
    if (top < -(h / 2))
        top = -(h / 2);
    if (left < -(w / 2))
        left = -(w / 2);
    if (top + h > desktop.height() + h / 2)
        top = desktop.height() - h / 2;
    if (left + w > desktop.width() + w / 2)
        left = desktop.width() - w / 2;
    return QRect(int(left + desktop.left()), int(top + desktop.top()), int(w), int(h));
}

void SaveWindowState(QWidget* window, const QString& name, const QString& file)
{
    if (!window || file.isEmpty())
        return;
    try {
        IniFile ini;
        ini.load(file);
        // A maximized window saves only its state, so the last normal geometry in the file stays
        // there for the next restore.
        if (window->isMaximized()) {
            ini.setValue(name, name + QStringLiteral("WindowState"), QStringLiteral("wsMaximized"));
        } else {
            const QRect g(window->pos(), window->size());
            ini.setValue(name, name + QStringLiteral("WindowState"), QStringLiteral("wsNormal"));
            ini.setValue(name, name + QStringLiteral("Top"), QString::number(g.top()));
            ini.setValue(name, name + QStringLiteral("Left"), QString::number(g.left()));
            ini.setValue(name, name + QStringLiteral("Height"), QString::number(g.height()));
            ini.setValue(name, name + QStringLiteral("Width"), QString::number(g.width()));
        }
        ini.save(file);
    } catch (const std::exception&) {
    }
}

bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable, const QString& file)
{
    if (!window || file.isEmpty() || !QFileInfo::exists(file))
        return false;
    try {
        IniFile ini;
        // The section name is matched without regard to case.
        if (!ini.load(file) || !ini.sections().contains(name, Qt::CaseInsensitive))
            return false;
        const QRect desktop = desktopRect(window);
        QRect g(window->pos(), window->size());
        // Missing or non-numeric keys keep the window's current position and size.
        g.moveTop(readInt(ini, name, name + QStringLiteral("Top"), g.top()));
        g.moveLeft(readInt(ini, name, name + QStringLiteral("Left"), g.left()));
        if (sizeable) {
            int h = readInt(ini, name, name + QStringLiteral("Height"), g.height());
            int w = readInt(ini, name, name + QStringLiteral("Width"), g.width());
            // A zero or negative saved size falls back to the current size.
            if (h <= 0)
                h = g.height();
            if (w <= 0)
                w = g.width();
            // The desktop cap comes first, so the window's minimum wins on a small desktop;
            // max(..., 1) keeps the cap above zero.
            h = std::clamp(std::min(h, std::max(desktop.height(), 1)), window->minimumHeight(), window->maximumHeight());
            w = std::clamp(std::min(w, std::max(desktop.width(), 1)), window->minimumWidth(), window->maximumWidth());
            g.setSize(QSize(w, h));
        }
        // Runs after the sizing, so the half-on-desktop rule uses the final size.
        g = KeepHalfOnDesktop(g, desktop);
        window->resize(g.size());
        window->move(g.topLeft());
        const QString state = ini.value(name, name + QStringLiteral("WindowState"), QStringLiteral("wsNormal"));
        // Maximized is added to the window's state only after its normal geometry has been set.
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

bool RestoreWindowState(QWidget* window, const QString& name, bool sizeable)
{
    return RestoreWindowState(window, name, sizeable, WindowStateFilePath());
}

} // namespace varnel
