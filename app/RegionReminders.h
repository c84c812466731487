#pragma once
// Reminders per body region: each region its own interval ("Back, upper left" every 8 weeks),
// counted from the region's last saved visit or from when the interval was chosen, whichever
// is later. A region is due once that many days have passed; it stays due until its next
// visit is saved or its interval is changed.
//
// The reminders live in one INI file (DefaultFile(): reminders.ini in the program's folder of
// the user's configuration), one group per region:
//   [<region, percent-encoded>]  region=<name>  days=<n>  since=<ISO date-time>  shown=<ISO date-time>
// The program looks at it whenever it starts, so a reminder that fell due while the computer
// was off is shown at the next start. To start the program at all, an entry in the desktop's
// autostart folder (AutostartFile()) runs "varnel-home -reminder --if-due" at every login; with
// "--if-due" the program ends at once, before any window, when no reminder is due that was not
// shown yet. Clocks are always passed in, so tests can fake them.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace varnel {

class RegionReminders {
public:
    struct Entry {
        QString region;
        int days = 0;
        QDateTime since;  // the last visit, or when the interval was chosen
        QDateTime shown;  // when the person was last told that it is due (invalid: never)
        QDateTime next() const { return since.addDays(days); }
    };

    // $VARNEL_REMINDERS_FILE, else <configuration>/varnel-home/reminders.ini.
    static QString DefaultFile();
    // <configuration>/autostart/varnel-home-reminder.desktop.
    static QString AutostartFile();

    explicit RegionReminders(QString file = DefaultFile());

    std::vector<Entry> entries() const;
    std::optional<Entry> entry(const QString& region) const;
    // Sets the region's interval from `now` on; days <= 0 removes its reminder. False when the
    // file cannot be written.
    bool set(const QString& region, int days, const QDateTime& now);
    // A visit of the region was saved at `when`: the interval counts from there.
    bool visited(const QString& region, const QDateTime& when);
    // The regions due at `now`, most overdue first; with `unshownOnly` only those the person
    // was not told of since they fell due.
    QStringList due(const QDateTime& now, bool unshownOnly = false) const;
    // The person was told at `now` that these regions are due.
    bool markShown(const QStringList& regions, const QDateTime& now);

    // Writes the autostart entry that starts `program` at login while any reminder is set, and
    // removes it when none is. False when it cannot be written.
    bool updateAutostart(const QString& program, const QString& autostartFile = AutostartFile()) const;

    QString file() const { return m_file; }

private:
    bool write(const std::vector<Entry>& entries) const;
    QString m_file;
};

} // namespace varnel
