#pragma once
// Page 5 of the wizard: how often the program reminds the user of the next mole check.
//
// Four command links set the reminder job (every 28, 56, 91 or 182 days, TTaskScheduler),
// "No reminder" removes it, and LabelCurrentSetting shows what the crontab holds now;
// LabelNextReminder says when the next reminder comes. Once the comparison was saved under a
// body region, the interval is also that region's own (app/RegionReminders.h): the program
// then looks at it at every start and, through an autostart entry, at every login, so a
// reminder that fell due while the computer was off is not lost. The heading and the
// Back/Restart buttons belong to the main window's page frame.
#include "app/TTaskScheduler.h"

#include <QWidget>

class QCommandLinkButton;
class QLabel;

namespace varnel {

class TFrameShowFinish : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowFinish(QWidget* parent = nullptr);

    // Show preparation (on entering page 5 from page 4 or 6): lays the page out and shows the
    // current setting, focusing the button of the stored interval.
    void RefreshReminder();

    // Reads the job and shows its interval; a read failure (no crontab command, a table that
    // cannot be listed, a damaged job line) shows its message and the label says "Reminder
    // settings could not be read", since the stored setting is then unknown. With `focus`, the button of a known interval receives the keyboard
    // focus. Returns whether the job was found.
    bool RefreshCurrentSetting(bool focus);

    // The text the label shows for an interval in days (translated).
    static QString IntervalText(int days);

    // The region whose reminder the page sets (empty: the one reminder job only).
    void SetRegion(const QString& region);
    QString Region() const { return m_region; }
    // Where the regions' reminders and the autostart entry are kept (tests put their own).
    void SetReminderFile(const QString& file, const QString& autostartFile = QString());
    // When the next reminder comes after `now` for a job started at `start` every `days` days.
    static QDateTime NextRun(const QDateTime& start, int days, const QDateTime& now);

    QString TaskName() const { return m_taskName; }
    TTaskScheduler& TaskScheduler() { return m_scheduler; }

    QCommandLinkButton* ButtonReminder4Weeks = nullptr;
    QCommandLinkButton* ButtonReminder8Weeks = nullptr;
    QCommandLinkButton* ButtonReminder13Weeks = nullptr;
    QCommandLinkButton* ButtonReminder26Weeks = nullptr;
    QCommandLinkButton* ButtonNoReminder = nullptr;
    QLabel* LabelCurrentSetting = nullptr;
    QLabel* LabelNextReminder = nullptr;
    QWidget* PanelCenterBackground = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCommandLinkButton* buttonFor(int days) const;
    void setReminder(int days);
    void noReminder();
    void layoutPage();

    void setRegionReminder(int days);

    TTaskScheduler m_scheduler;
    const QString m_taskName;
    QString m_region;
    QString m_reminderFile;
    QString m_autostartFile;
};

} // namespace varnel
