/*
 * Builds the last wizard page, where the user picks how often to be reminded. It shows a fixed
 * grey panel with four interval buttons, a "No reminder" button and three labels, and centres that
 * panel on resize. Each choice is written to two places: the region's entry in the reminders file
 * (with the autostart file updated too), and a named task in `m_scheduler`. After a change the
 * labels are re-read through RefreshCurrentSetting. A region entry outranks the common task when
 * the page decides what to show, and the page only shows region entries after SetRegion has been
 * given a non-empty name.
 */
#include "app/TFrameShowFinish.h"

#include "app/RegionReminders.h"
#include "platform/DialogService.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>

namespace varnel {
namespace {

struct Interval {
    int days;
    const char* caption; // of the button
    const char* setting; // shown in LabelCurrentSetting
};

// The order must match the `targets` and `names` arrays in the constructor, because entry i
// becomes button i. The day counts must also match the cases in buttonFor, or no button gets focus
// for that interval.
const Interval Intervals[] = {
    {28, N_("Reminder for every 4 weeks"), N_("Every 4 weeks")},
    {56, N_("Reminder for every 8 weeks"), N_("Every 8 weeks")},
    {91, N_("Reminder for every 3 months"), N_("Every 3 months")},
    {182, N_("Reminder for every 6 months"), N_("Every 6 months")},
};

constexpr int CenterWidth = 459;
constexpr int CenterHeight = 426;
constexpr int ButtonWidth = 429;
constexpr int ButtonHeight = 57;
constexpr int ButtonMargin = 12;
constexpr int ButtonGap = 6;
constexpr int InnerWidth = ButtonMargin + ButtonWidth + ButtonMargin;
// Worked numbers: the inner panel is 12 + 429 + 12 = 453 wide and 24 + 285 + 24 = 333 high. That
// leaves a 3-pixel grey border inside the 459-wide background.
constexpr int InnerHeight = 2 * ButtonMargin + 5 * ButtonHeight + 4 * ButtonGap;

void showMessage(QWidget* parent, const QString& text)
{
    DialogService::instance().message(parent, text, DialogService::Icon::Error);
}

} // namespace

TFrameShowFinish::TFrameShowFinish(QWidget* parent)
    : QWidget(parent)
    , m_taskName(_("Varnel reminder"))
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowFinish"));
    // A plain QWidget paints its style-sheet background only with this attribute, so without it
    // the white and grey rules would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#FrameShowFinish, QWidget#PanelInner { background: white; }"
        "QWidget#PanelCenterBackground { background: #F4F4F4; }"
        "QLabel#LabelCaption { color: #808080; font-size: 13px; font-weight: bold; }"
        "QLabel#LabelCurrentSetting { color: #808080; }"));

    PanelCenterBackground = new QWidget(this);
    PanelCenterBackground->setObjectName(QStringLiteral("PanelCenterBackground"));
    PanelCenterBackground->setAttribute(Qt::WA_StyledBackground);
    PanelCenterBackground->setFixedSize(CenterWidth, CenterHeight);

    auto* inner = new QWidget(PanelCenterBackground);
    inner->setObjectName(QStringLiteral("PanelInner"));
    inner->setAttribute(Qt::WA_StyledBackground);
    // Border = (459 − 453) / 2 = 3. The same border is used on top, so the inner panel ends at y =
    // 335.
    const int border = (CenterWidth - InnerWidth) / 2; // the grey frame around the white panel
    inner->setGeometry(border, border, InnerWidth, InnerHeight);

    QCommandLinkButton** targets[] = {&ButtonReminder4Weeks, &ButtonReminder8Weeks,
                                    &ButtonReminder13Weeks, &ButtonReminder26Weeks};
    const char* names[] = {"ButtonReminder4Weeks", "ButtonReminder8Weeks", "ButtonReminder13Weeks",
                           "ButtonReminder26Weeks"};
    int top = ButtonMargin;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QCommandLinkButton(_(Intervals[i].caption), inner);
        b->setObjectName(QLatin1String(names[i]));
        b->setGeometry(ButtonMargin, top, ButtonWidth, ButtonHeight);
        const int days = Intervals[i].days;
        // `days` is copied into each lambda, so every button keeps its own interval after the loop
        // moves on.
        connect(b, &QAbstractButton::clicked, this, [this, days] { setReminder(days); });
        *targets[i] = b;
        top += ButtonHeight + ButtonGap;
    }
    ButtonNoReminder = new QCommandLinkButton(_("No reminder"), inner);
    ButtonNoReminder->setObjectName(QStringLiteral("ButtonNoReminder"));
    ButtonNoReminder->setGeometry(ButtonMargin, top, ButtonWidth, ButtonHeight);
    ButtonNoReminder->setDefault(true);
    connect(ButtonNoReminder, &QAbstractButton::clicked, this, &TFrameShowFinish::noReminder);

    // With the numbers above, `below` is 336. The labels then sit at 352, 376 and 400, and the
    // last one ends at 424, inside the 426-high background.
    const int below = inner->geometry().bottom() + 1;
    auto* caption = new QLabel(_("Current reminder settings"), PanelCenterBackground);
    caption->setObjectName(QStringLiteral("LabelCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, below + 16, CenterWidth, 20);

    LabelCurrentSetting = new QLabel(_("No reminder"), PanelCenterBackground);
    LabelCurrentSetting->setObjectName(QStringLiteral("LabelCurrentSetting"));
    LabelCurrentSetting->setAlignment(Qt::AlignCenter);
    LabelCurrentSetting->setGeometry(0, below + 40, CenterWidth, 24);

    LabelNextReminder = new QLabel(PanelCenterBackground);
    LabelNextReminder->setObjectName(QStringLiteral("LabelNextReminder"));
    LabelNextReminder->setAlignment(Qt::AlignCenter);
    LabelNextReminder->setStyleSheet(QStringLiteral("color: #639DDB;"));
    LabelNextReminder->setGeometry(0, below + 64, CenterWidth, 24);
    // These defaults hold until SetReminderFile replaces them.
    m_reminderFile = RegionReminders::DefaultFile();
    m_autostartFile = RegionReminders::AutostartFile();
}

void TFrameShowFinish::SetRegion(const QString& region)
{
    m_region = region;
}

void TFrameShowFinish::SetReminderFile(const QString& file, const QString& autostartFile)
{
    m_reminderFile = file;
    // Only the autostart path falls back to the default when it is empty. An empty reminder file
    // name is kept as given.
    m_autostartFile = autostartFile.isEmpty() ? RegionReminders::AutostartFile() : autostartFile;
}

QDateTime TFrameShowFinish::NextRun(const QDateTime& start, int days, const QDateTime& now)
{
    if (!start.isValid() || days <= 0)
        return {};
    const qint64 passed = start.daysTo(now);
    // The start date is jumped forward by whole intervals, and the loop then covers the time of
    // day. Example: days 28, now 60 days after a 09:00 start at 10:00. Then passed = 60, and
    // 60/28·28 = 56, so next is day 56 at 09:00. That is still before now, so it becomes day 84. A
    // start in the future is returned unchanged.
    QDateTime next = start.addDays(passed > 0 ? (passed / days) * days : 0);
    while (next < now)
        next = next.addDays(days);
    return next;
}

namespace {

QString WhenText(const QDateTime& when)
{
    const QLocale locale;
    return locale.toString(when.date(), QStringLiteral("ddd d MMM yyyy")) + QStringLiteral(", ")
        + locale.toString(when.time(), QStringLiteral("HH:mm"));
}

} // namespace

QString TFrameShowFinish::IntervalText(int days)
{
    for (const Interval& i : Intervals)
        if (i.days == days)
            return _(i.setting);
    // Any interval not in the table is shown through the translated "%d days" format, so intervals
    // set elsewhere still get a caption.
    return QString::asprintf(_("Every %d days").toUtf8().constData(), days);
}

QCommandLinkButton* TFrameShowFinish::buttonFor(int days) const
{
    switch (days) {
    case 28: return ButtonReminder4Weeks;
    case 56: return ButtonReminder8Weeks;
    case 91: return ButtonReminder13Weeks;
    case 182: return ButtonReminder26Weeks;
    default: return nullptr;
    }
}

// The return value tells whether the scheduler task exists. It does not depend on a region entry,
// even though a region entry decides both labels when there is one.
bool TFrameShowFinish::RefreshCurrentSetting(bool focus)
{
    bool found = false;
    QString application;
    QDateTime start;
    int days = 0;
    if (m_scheduler.ReadTask(m_taskName, found, application, start, days) != 0) {
        // Whatever the label said before is no longer known to be true.
        LabelCurrentSetting->setText(_("Reminder settings could not be read"));
        showMessage(this, m_scheduler.LastMessage);
        // `found` is whatever ReadTask left in it before failing.
        return found;
    }
    // The region's own reminder, when the page has one, says more than the common job.
    const std::optional<RegionReminders::Entry> own
        = m_region.isEmpty() ? std::nullopt : RegionReminders(m_reminderFile).entry(m_region);
    // A reminder whose time has already come, including one due exactly now, is reported as "due
    // since" rather than as the next one.
    if (own && own->next() <= QDateTime::currentDateTime())
        LabelNextReminder->setText(_("%1: due since %2").arg(m_region, WhenText(own->next())));
    else if (own)
        LabelNextReminder->setText(_("%1: next reminder %2").arg(m_region, WhenText(own->next())));
    else if (found)
        LabelNextReminder->setText(_("Next reminder: %1").arg(WhenText(NextRun(start, days, QDateTime::currentDateTime()))));
    else
        LabelNextReminder->clear();
    if (own) {
        // The region's own interval is what this page sets for it.
        LabelCurrentSetting->setText(IntervalText(own->days));
        if (focus)
            if (QCommandLinkButton* b = buttonFor(own->days))
                b->setFocus();
        return found;
    }
    if (!found) {
        LabelCurrentSetting->setText(_("No reminder"));
        return false;
    }
    LabelCurrentSetting->setText(IntervalText(days));
    if (focus)
        if (QCommandLinkButton* b = buttonFor(days))
            b->setFocus();
    return true;
}

void TFrameShowFinish::RefreshReminder()
{
    layoutPage();
    RefreshCurrentSetting(true);
}

void TFrameShowFinish::setRegionReminder(int days)
{
    if (m_region.isEmpty())
        return;
    RegionReminders reminders(m_reminderFile);
    // Because of the short-circuit, the autostart file is left alone when saving the entry fails.
    // Either failure gives the same message.
    if (!reminders.set(m_region, days, QDateTime::currentDateTime())
        || !reminders.updateAutostart(AppPaths::programFile(), m_autostartFile))
        showMessage(this, _("The reminder of \"%1\" could not be saved.").arg(m_region));
}

void TFrameShowFinish::setReminder(int days)
{
    // The region entry is written before the task, so it stays written even when CreateTask fails.
    // In that case the labels are not refreshed.
    setRegionReminder(days);
    if (m_scheduler.CreateTask(m_taskName, days) != 0) {
        showMessage(this, m_scheduler.LastMessage);
        return;
    }
    RefreshCurrentSetting(false);
}

void TFrameShowFinish::noReminder()
{
    // The region entry is cleared only if one exists. The labels are refreshed right away, because
    // the task steps below may return early.
    if (!m_region.isEmpty() && RegionReminders(m_reminderFile).entry(m_region)) {
        setRegionReminder(0);
        RefreshCurrentSetting(false);
    }
    bool found = false;
    // A failed lookup and a missing task both end silently, with no message shown.
    if (m_scheduler.FindTask(m_taskName, found) != 0 || !found)
        return;
    if (m_scheduler.DeleteTask(m_taskName) != 0) {
        showMessage(this, m_scheduler.LastMessage);
        return;
    }
    RefreshCurrentSetting(false);
}

// Centred horizontally, at a third of the free height. Only placement: reading the crontab on
// every resize would start a process per step of a window drag.
void TFrameShowFinish::layoutPage()
{
    const int left = (width() - CenterWidth) / 2;
    const int top = (height() - CenterHeight) / 3;
    PanelCenterBackground->move(left, top);
}

void TFrameShowFinish::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPage();
}

} // namespace varnel
