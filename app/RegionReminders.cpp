/*
 * Keeps one reminder interval per region in an INI file, plus the login autostart entry that goes
 * with it. Every change reads all entries with entries(), edits the list in memory and hands it
 * whole to write(), which builds a new file beside the old one and renames it over. No state is
 * kept between calls except the file name. updateAutostart() looks at the file as it is at the
 * time of the call, so it must come after the set() that may have emptied or filled it.
 */
#include "app/RegionReminders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace varnel {

namespace {

QString ConfigFolder()
{
    // The generic folder needs no application name, so the start-up check can read it before
    // the application object exists.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Region names may hold slashes, which QSettings reads as nested groups, and other punctuation.
// Percent-encoding leaves only unreserved characters, so "Back, upper left" becomes
// "Back%2C%20upper%20left". The name is read back from the region key, never from the group.
QString Group(const QString& region)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(region));
}

} // namespace

QString RegionReminders::DefaultFile()
{
    // A non-empty environment value replaces the default path; an empty one is ignored.
    const QString env = qEnvironmentVariable("VARNEL_REMINDERS_FILE");
    if (!env.isEmpty())
        return env;
    return ConfigFolder() + QStringLiteral("/varnel-home/reminders.ini");
}

QString RegionReminders::AutostartFile()
{
    return ConfigFolder() + QStringLiteral("/autostart/varnel-home-reminder.desktop");
}

RegionReminders::RegionReminders(QString file)
    : m_file(std::move(file))
{
}

std::vector<RegionReminders::Entry> RegionReminders::entries() const
{
    std::vector<Entry> out;
    // A missing file yields an empty list, which counts as no reminders.
    if (!QFileInfo::exists(m_file))
        return out;
    QSettings ini(m_file, QSettings::IniFormat);
    for (const QString& group : ini.childGroups()) {
        ini.beginGroup(group);
        Entry e;
        // A name with a comma, written by hand without quotes, reads as a list.
        const QVariant name = ini.value(QStringLiteral("region"));
        e.region = name.typeId() == QMetaType::QStringList ? name.toStringList().join(QStringLiteral(", ")) : name.toString();
        e.days = ini.value(QStringLiteral("days")).toInt();
        e.since = QDateTime::fromString(ini.value(QStringLiteral("since")).toString(), Qt::ISODate);
        e.shown = QDateTime::fromString(ini.value(QStringLiteral("shown")).toString(), Qt::ISODate);
        ini.endGroup();
        // A hand-edited or damaged group is no reminder.
        if (!e.region.isEmpty() && e.days > 0 && e.since.isValid())
            out.push_back(e);
    }
    return out;
}

std::optional<RegionReminders::Entry> RegionReminders::entry(const QString& region) const
{
    // When hand edits have left two groups with the same region value, the first in childGroups
    // order is returned.
    for (const Entry& e : entries())
        if (e.region == region)
            return e;
    return std::nullopt;
}

bool RegionReminders::write(const std::vector<Entry>& entries) const
{
    // Written whole under a temporary name, so a crash never leaves half a file.
    const QString temporary = m_file + QStringLiteral(".new");
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // QSettings would load a leftover file from an interrupted write and merge its groups into the
    // new entries.
    QFile::remove(temporary);
    {
        QSettings ini(temporary, QSettings::IniFormat);
        for (const Entry& e : entries) {
            ini.beginGroup(Group(e.region));
            ini.setValue(QStringLiteral("region"), e.region);
            ini.setValue(QStringLiteral("days"), e.days);
            ini.setValue(QStringLiteral("since"), e.since.toString(Qt::ISODate));
            if (e.shown.isValid())
                ini.setValue(QStringLiteral("shown"), e.shown.toString(Qt::ISODate));
            ini.endGroup();
        }
        // The status is checked only after sync() has written the file. The block then ends the
        // QSettings object before the file is touched again.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    // QSettings may write no file when it holds no values, which would leave the rename nothing to
    // move.
    if (entries.empty())
        QFile(temporary).open(QIODevice::WriteOnly);  // an empty file says "no reminders"
    // The file gets owner-only rights before the rename, so the final file never appears with
    // wider ones.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // std::rename replaces an existing target, whereas QFile::rename refuses when the target
    // exists.
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_file).constData()) == 0;
}

bool RegionReminders::set(const QString& region, int days, const QDateTime& now)
{
    std::vector<Entry> all = entries();
    // Any earlier entry of the region goes first, so a new interval counts from `now` with shown
    // cleared. With days <= 0 or an empty region nothing is added back, which removes the
    // reminder.
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Entry& e) { return e.region == region; }), all.end());
    if (days > 0 && !region.isEmpty())
        all.push_back({region, days, now, QDateTime()});
    return write(all);
}

bool RegionReminders::visited(const QString& region, const QDateTime& when)
{
    std::vector<Entry> all = entries();
    bool changed = false;
    for (Entry& e : all)
        if (e.region == region && when > e.since) {
            e.since = when;
            e.shown = QDateTime();
            changed = true;
        }
    // There is no write when nothing changed, including for a region without a reminder, and that
    // case counts as success.
    return !changed || write(all);
}

QStringList RegionReminders::due(const QDateTime& now, bool unshownOnly) const
{
    std::vector<Entry> all = entries();
    // Ascending next date puts the most overdue first; stable_sort keeps file order among equal
    // dates.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.next() < b.next(); });
    QStringList out;
    // Example: since 1 Mar 10:00 and days 56 give next 26 Apr 10:00, so at 27 Apr the region is
    // due. With unshownOnly it is skipped if shown is 26 Apr 10:00 or later.
    for (const Entry& e : all)
        if (e.next() <= now && !(unshownOnly && e.shown.isValid() && e.shown >= e.next()))
            out << e.region;
    return out;
}

bool RegionReminders::markShown(const QStringList& regions, const QDateTime& now)
{
    std::vector<Entry> all = entries();
    // Regions without a reminder are ignored, and the file is rewritten even when none matched.
    for (Entry& e : all)
        if (regions.contains(e.region))
            e.shown = now;
    return write(all);
}

bool RegionReminders::updateAutostart(const QString& program, const QString& autostartFile) const
{
    // With no reminders, including a missing file, the autostart entry goes; an entry that is
    // already absent counts as success.
    if (entries().empty()) {
        // Only our own entry is ever removed.
        return !QFileInfo::exists(autostartFile) || QFile::remove(autostartFile);
    }
    QDir().mkpath(QFileInfo(autostartFile).absolutePath());
    // QSaveFile replaces the entry only on commit, so a failed write leaves the old entry.
    QSaveFile f(autostartFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString quoted = program;
    // Backslash, double quote, backtick and dollar each get a backslash in front, so the path
    // stays one quoted Exec argument. Backslashes are handled first so the added ones are not
    // doubled again; /opt/a$b becomes /opt/a\$b.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")).replace(QLatin1Char('`'), QStringLiteral("\\`")).replace(QLatin1Char('$'), QStringLiteral("\\$"));
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Varnel Home reminder\n"
                                        "Comment=Shows a mole check that fell due while the computer was off\n"
                                        "Exec=\"%1\" -reminder --if-due\nIcon=varnel-home\nNoDisplay=true\nTerminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quoted);
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace varnel
