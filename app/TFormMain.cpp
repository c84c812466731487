/*
 * Builds the main window as a wizard of seven sheets inside a tab widget whose tab bar stays
 * hidden, so pages change only through ShowPage. Each sheet has a top panel with heading, help and
 * info buttons, a content area and, except on the reminder greeting, a bottom panel with Back and
 * Next. Create makes the page frames after the sheets exist and places them into the content
 * areas. Every Back, Next and greeting button goes through RunStep, which finds its row in a
 * table, runs the leave check, shows the target and runs the follow-up. All frames share one
 * ComparisonSession, and the first show starts a short timer that then shows due reminders.
 */
#include "app/TFormMain.h"
#include "app/HistoryStartBar.h"
#include "app/RegionRecognitionBar.h"
#include "app/RegionReminders.h"
#include "app/HistorySaveBar.h"
#include "history/LastVisitLookup.h"
#include "workflow/ImageLoading.h"

#include "platform/Glyphs.h"
#include "app/Language.h"
#include "app/TFormAbout.h"
#include "app/TFormShowHtml.h"
#include "app/TFrameMoleMapping.h"
#include "app/TFrameShowAnalysis.h"
#include "app/TFrameShowFinish.h"
#include "app/TFrameShowSkinTone.h"
#include "app/TFrameShowTrafo.h"
#include "app/TPanelLoadImages.h"
#include "app/TPageChrome.h"
#include "platform/WindowState.h"
#include "platform/CoreMessageBridge.h"
#include "platform/DialogService.h"
#include "platform/TStatusBarPro.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Translate.h"
#include "workflow/ComparisonSession.h"
#include "BuildInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {
namespace {

// One row per sheet, indexed by page number. Caption and heading are passed through _() when
// buildSheet makes the sheet, which happens after readLanguage.
struct PageInfo {
    const char* sheet;
    const char* caption; // tab caption
    const char* heading; // heading in the top panel
    const char* help;    // help page, null = no help button
};

// The seven pages in the order of the page control.
const PageInfo Pages[TFormMain::PageCount] = {
    {"TabSheetLoadImages", N_("Load Images"), N_("Load images "), "LoadImage.html"},
    {"TabSheetMoleMapping", N_("Mole Mapping"), N_("Identify matching lesions for image calibration"), "MatchLesions.html"},
    {"TabSheetShowTrafo", N_("Show Trafo"), N_("Select analysis region"), "Region.html"},
    {"TabSheetShowSkinTone", N_("Skin Tone"), N_("Select position for skin tone correction"), "SkinTone.html"},
    {"TabSheetShowAnalysis", N_("Show Analysis"), N_("Check analysis results"), "Analysis.html"},
    {"TabSheetShowFinish", N_("Finsh"), N_("Set Reminder"), "Reminder.html"},
    {"TabSheetShowReminder", N_("Show Reminder"), N_("Reminder"), "Reminder.html"},
};

// Fixed heights in pixels of each sheet's top and bottom panels.
constexpr int TopPanelHeight = 65;
constexpr int BottomPanelHeight = 64;
// Fixed size of the Back, Next and Restart buttons.
constexpr int WizardButtonWidth = 115;
constexpr int WizardButtonHeight = 50;

// A wizard button also answers Enter and Return while it has the keyboard focus, as a push
// button would; a tool button on its own answers only the space bar.
class WizardButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The keypad flag is masked out so the number pad's Enter counts too. Return pressed with
        // Ctrl, Shift or Alt goes on to the tool button's own handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) 
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (isEnabled())
                click();
            // The key is accepted even while the button is disabled, so it does not pass on to the
            // parent widget.
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

// Makes a bottom-panel wizard button. iconRight flips the layout direction so the arrow sits after
// the text, as on Next and Restart. Strong focus lets Tab reach the button, where WizardButton
// then answers Enter.
QToolButton* wizardButton(QWidget* parent, const char* name, const QString& text, const QIcon& icon, bool iconRight)
{
    auto* b = new WizardButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(28, 28));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFixedSize(WizardButtonWidth, WizardButtonHeight);
    if (iconRight)
        b->setLayoutDirection(Qt::RightToLeft);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// Makes the square, icon-only help or info button of a top panel.
QToolButton* glyphButton(QWidget* parent, const char* name, const QString& tip, const QIcon& icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setIcon(icon);
    b->setIconSize(QSize(30, 30));
    b->setAutoRaise(true);
    b->setFixedSize(44, 44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A one-pixel grey rule placed between a sheet's panels.
QFrame* line(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    f->setStyleSheet(QStringLiteral("background: #E4E4E4; border: none;"));
    return f;
}

} // namespace

// ---- The page sequence -------------------------------------------------------------------
//
// One row per button: on `page`, `action` runs `leave` (null = nothing to check); when that
// succeeds the wizard shows `target` and then runs `after`.
struct PageStep {
    int page;
    TFormMain::Action action;
    // Returning false keeps the wizard on page; the check may show dialogs.
    bool (TFormMain::*leave)();
    int target;
    // Runs with target already the current page.
    void (TFormMain::*after)();
};


// Only the first row matching page and action runs. The result is true only when the leave check
// let the wizard move; no matching row, a step still running, a refused check or a caught
// exception all give false. Example: for Next on page 3, leaveSkinTone builds a fresh analysis
// page, page 4 is shown, and afterSkinTone starts the analysis. That may go back to page 3, yet
// RunStep still returns true.
bool TFormMain::RunStep(int page, Action action)
{
    using A = Action;
    // Page 6 is the reminder greeting. StartMapping leads to the load page; ReminderSettings leads
    // to the finish page with the greeting flag set, so Back returns to the greeting.
    static const PageStep Steps[] = {
        {0, A::Next, &TFormMain::leaveLoadImages, 1, &TFormMain::afterLoadImages},
        {1, A::Back, &TFormMain::backMoleMapping, 0, nullptr},
        {1, A::Next, &TFormMain::leaveMoleMapping, 2, nullptr},
        {2, A::Back, nullptr, 1, nullptr},
        {2, A::Next, &TFormMain::leaveShowTrafo, 3, nullptr},
        {3, A::Back, nullptr, 2, nullptr},
        {3, A::Next, &TFormMain::leaveSkinTone, 4, &TFormMain::afterSkinTone},
        {4, A::Back, nullptr, 3, nullptr},
        {4, A::Next, &TFormMain::leaveAnalysis, 5, &TFormMain::refreshReminder},
        {5, A::Back, nullptr, 4, nullptr},
        {5, A::Restart, nullptr, 0, nullptr},
        {6, A::StartMapping, &TFormMain::startMapping, 0, nullptr},
        {6, A::ReminderSettings, &TFormMain::settingsFromGreeting, 5, &TFormMain::refreshReminder},
    };
    if (m_busy)
        return false; // a step is still running (it may let pending events run)
    // The reminder page opened from the greeting leads back there: the pages between were never
    // filled.
    if (page == PageShowFinish && action == A::Back && m_finishFromGreeting) {
        ShowPage(PageShowReminder);
        return true;
    }
    for (const PageStep& s : Steps) {
        if (s.page != page || s.action != action)
            continue;
        // Cleared again after the catch, so a step that throws a std::exception does not lock the
        // buttons.
        m_busy = true;
        bool go = false;
        try {
            // A null leave moves on at once; otherwise its answer decides.
            go = !s.leave || (this->*s.leave)();
            if (go) {
                // The target is shown before the follow-up runs, so after works on the page now in
                // view.
                ShowPage(s.target);
                if (s.after)
                    (this->*s.after)();
            }
        } catch (const std::exception& e) {
            // The last resort of a button: tell the user instead of ending the program.
            DialogService::instance().message(this, QString::fromLocal8Bit(e.what()), DialogService::Icon::Error);
        }
        m_busy = false;
        // If the follow-up throws, this still returns true, because the target page was already
        // shown.
        return go;
    }
    return false;
}

// Checks run in this order: both pictures loaded, the same photograph twice, then dates in the
// wrong order. Only after all three does the lesion page get the pictures.
bool TFormMain::leaveLoadImages()
{
    if (!m_panelLoadImages->BothLoaded())
        return false;
    if (m_session->SamePhotographTwice()) {
        // Two copies of one photograph cannot show a change: every mole would come out "Ok".
        DialogService::Request r;
        r.caption = _("Same photograph");
        r.text = _("The baseline and the follow-up image are the same photograph. A comparison needs two photographs of the same skin taken weeks apart. Go on anyway?");
        r.icon = DialogService::Icon::Warning;
        r.custom = {{_("Go on anyway"), 101}};
        r.commonButtons = DialogService::ButtonCancel;
        r.defaultResult = DialogService::Cancel;
        // Only the Go on anyway button (101) continues; Cancel or closing the box keeps the wizard
        // on the page.
        if (DialogService::instance().ask(this, r) != 101)
            return false;
    }
    // Each pass starts as not swapped; only the Swap answer below records true.
    m_session->RecordSwap(false);
    if (m_panelLoadImages->DatesReversed()) {
        DialogService::Request r;
        r.caption = _("Image dates");
        r.title = _("Baseline & Follow-up image");
        r.text = _("Varnel requires the baseline image on the left side and the newer follow-up image on the right side. Do you wish to proceed?");
        r.icon = DialogService::Icon::Question;
        r.custom = {{_("Swap"), 100}, {_("No swapping"), 101}};
        r.commonButtons = DialogService::ButtonCancel;
        // Swap (100) is the default answer.
        r.defaultResult = 100;
        const int answer = DialogService::instance().ask(this, r);
        if (answer == 100) {
            m_session->RecordSwap(true);
            if (!m_panelLoadImages->SwapImages())
                return false;
            // Lets pending events run while the step is busy; RunStep's m_busy check drops any
            // clicks that arrive meanwhile.
            QApplication::processEvents();
        } else if (answer != 101) {
            return false;
        }
    }
    // Read after any swap, so the lesion page gets the pictures in their final order.
    m_frameMoleMapping->PrepareImages(m_panelLoadImages->Baseline().picture, m_panelLoadImages->Followup().picture);
    return true; // page 1 is shown whatever the lesion page made of the pictures
}

void TFormMain::afterLoadImages()
{
    // Runs with page 1 already current. Activating the sheet's layout gives the lesion frame its
    // geometry now rather than on a later event pass.
    if (QLayout* l = m_sheets[PageMoleMapping].sheet->layout())
        l->activate();
    // Settings are written only after the load page was left successfully.
    m_panelLoadImages->WriteSettings();
}

bool TFormMain::backMoleMapping()
{
    // Going back to the load page removes the lesion markers; this step never refuses.
    m_frameMoleMapping->RemoveMarkers();
    return true;
}

bool TFormMain::leaveMoleMapping()
{
    // A failed fit keeps the wizard on the lesion page.
    if (!m_frameMoleMapping->FitTransformation())
        return false;
    // A baseline photograph the history measured before brings its scale and region along.
    const QString name = m_session->Baseline().sourceName;
    // A built-in sample is looked up in the history under its resource path; any other photograph
    // is looked up under its source name.
    const SamplePicture* sample = FindSample(name);
    m_session->SetLastVisit(FindLastVisitInDefaultHistory(sample ? QString::fromLatin1(sample->resource) : name));
    // The region page's preparation decides whether the wizard moves on.
    return m_frameShowTrafo->PrepareRegion();
}

bool TFormMain::leaveShowTrafo()
{
    // Short-circuit: the skin tone page is prepared only when the region was accepted.
    return m_frameShowTrafo->AcceptRegion() && m_frameShowSkinTone->PrepareSkinTone();
}

bool TFormMain::leaveSkinTone()
{
    if (!m_frameShowSkinTone->CorrectSkinTone())
        return false;
    // A fresh analysis page replaces the old one before page 4 is shown; afterSkinTone then starts
    // the run in it.
    NewAnalysisPage();
    return true;
}

void TFormMain::afterSkinTone()
{
    // Runs with page 4 current and m_frameShowAnalysis already holding the fresh page from
    // leaveSkinTone.
    m_frameShowSkinTone->StartAnalysis(m_frameShowAnalysis.get());
    // A cancelled run goes back to where it was started, the crops as they were there.
    if (m_frameShowAnalysis && m_frameShowAnalysis->WasCancelled())
        ShowPage(PageShowSkinTone);
}

bool TFormMain::leaveAnalysis()
{
    // Moving forward from the analysis clears the greeting flag, so Back on the finish page goes
    // to page 4 again.
    m_finishFromGreeting = false;
    if (m_frameShowAnalysis)
        m_frameShowAnalysis->WriteLimit();
    return true;
}

void TFormMain::refreshReminder()
{
    m_frameShowFinish->RefreshReminder();
}

bool TFormMain::startMapping()
{
    // The target is the load page; the markers are reset so the lesion page starts anew.
    m_frameMoleMapping->ResetMarkers();
    // A due region is continued: its last photograph becomes the baseline.
    if (!m_dueRegions.isEmpty())
        if (auto* bar = findChild<HistoryStartBar*>())
            bar->Continue(m_dueRegions.first());
    return true;
}

bool TFormMain::settingsFromGreeting()
{
    // Makes Back on the finish page return to the greeting instead of page 4.
    m_finishFromGreeting = true;
    // The reminder page speaks of the region that is due.
    if (!m_dueRegions.isEmpty())
        m_frameShowFinish->SetRegion(m_dueRegions.first());
    return true;
}

// ---- Construction ------------------------------------------------------------------------

QStringList TFormMainStartOptions::DefaultArguments()
{
    // QCoreApplication::arguments needs an application object; without one the list is empty.
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

QString TFormMainStartOptions::DefaultSystemLanguage()
{
    // The desktop environment's language, limited to the languages the program offers.
    return LanguageFromEnvironment(SystemLanguageEnvironment(), AvailableLanguages());
}

QString TFormMainStartOptions::DefaultReminderFile()
{
    return RegionReminders::DefaultFile();
}

QString TFormMainStartOptions::DefaultLangIni()
{
    return AppPaths::dataPath(QStringLiteral("Lang.ini"));
}

// Construction happens in two stages. The constructor builds the sheets, and only then can the
// frames be made with their sheet's chrome and placed into it. The finish frame takes no chrome;
// it gets the reminder file instead.
std::unique_ptr<TFormMain> TFormMain::Create(const StartOptions& options)
{
    auto form = std::make_unique<TFormMain>(options);
    ComparisonSession& session = *form->m_session;
    form->m_frameShowTrafo = std::make_unique<TFrameShowTrafo>(session);
    form->m_frameMoleMapping = std::make_unique<TFrameMoleMapping>(session, form->chrome(PageMoleMapping));
    form->m_frameShowAnalysis = std::make_unique<TFrameShowAnalysis>(session, form->chrome(PageShowAnalysis));
    form->m_frameShowFinish = std::make_unique<TFrameShowFinish>();
    form->m_frameShowFinish->SetReminderFile(options.reminderFile);
    form->m_frameShowSkinTone = std::make_unique<TFrameShowSkinTone>(session, form->chrome(PageShowAnalysis));
    form->m_formShowHtml = std::make_unique<TFormShowHtml>(form.get());
    form->m_formAbout = std::make_unique<TFormAbout>(form.get());
    form->placePage(PageMoleMapping, form->m_frameMoleMapping.get());
    form->placePage(PageShowTrafo, form->m_frameShowTrafo.get());
    form->placePage(PageShowSkinTone, form->m_frameShowSkinTone.get());
    form->placePage(PageShowAnalysis, form->m_frameShowAnalysis.get());
    form->placePage(PageShowFinish, form->m_frameShowFinish.get());
    // Every load of a photograph makes the next build of the lesion page set the markers up anew.
    connect(form->m_panelLoadImages, &TPanelLoadImages::PicturesChanged, form->m_frameMoleMapping.get(),
            &TFrameMoleMapping::SetPicturesChanged);
    return form;
}

TFormMain::TFormMain(const StartOptions& options)
    : m_options(options)
{
    // Without a session in the options, the window owns one; m_session points at whichever session
    // is in use.
    if (!m_options.session)
        m_ownSession = std::make_unique<ComparisonSession>();
    m_session = m_options.session ? m_options.session : m_ownSession.get();
    setObjectName(QStringLiteral("FormMain"));
    // Texts are translated as they are created, so the language comes first.
    readLanguage(m_options.langIni);
    setWindowTitle(_("Varnel Home"));
    setWindowIcon(Glyphs::Program());
    setMinimumSize(800, 600);
    resize(891, 591);

    // With the tab bar hidden, pages change only through setCurrentIndex, or through the tabs when
    // the hidden developer switch shows them.
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControlMain"));
    m_pageControl->setDocumentMode(true);
    m_pageControl->tabBar()->hide();
    setCentralWidget(m_pageControl);
    // The panel rules match object names set in buildSheet. Those panels set WA_StyledBackground,
    // which a plain QWidget needs to paint a stylesheet background.
    setStyleSheet(QStringLiteral(
        "QWidget#PanelTop, QWidget#PanelBottom, QWidget#PanelReminder { background: white; }"
        "QToolButton { font-size: 14px; color: #333333; border: 1px solid transparent; border-radius: 4px; padding: 2px 6px; }"
        "QToolButton:hover { background: #EEF4FB; border-color: #BBD4EF; }"
        "QToolButton:pressed { background: #DCE8F6; border-color: #639DDB; }"
        "QToolButton:disabled { color: #B8B8B8; }"));
    // Sheets are built in page order, so each tab index equals its page number.
    for (int i = 0; i < PageCount; ++i)
        buildSheet(i);
    // Set after the sheets exist; setFont reaches every child that does not set its own font.
    applyDefaultFont();

    m_timerStart.setObjectName(QStringLiteral("TimerStart"));
    m_timerStart.setSingleShot(true);
    // Started on the first show; the 10 ms delay lets the window appear before onTimerStart does
    // its work.
    m_timerStart.setInterval(10);
    connect(&m_timerStart, &QTimer::timeout, this, &TFormMain::onTimerStart);

    // F1 opens the help page of the page in view, as its help button does.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setObjectName(QStringLiteral("ShortcutHelp"));
    connect(help, &QShortcut::activated, this, [this] {
        const int page = CurrentPage();
        // The index is checked before the table is read, because currentIndex can be -1.
        if (page >= 0 && page < PageCount && Pages[page].help)
            ShowHelp(QLatin1String(Pages[page].help));
    });

    // The status bar does not exist yet, so this page switch writes no status text.
    ShowPage(PageLoadImages);
    CoreResult placement;
    // Without a saved state, the window takes FirstPlacement on its current screen.
    if (!RestoreWindowState(this, objectName(), true, &placement))
        if (const QScreen* s = screen())
            setGeometry(FirstPlacement(s->availableGeometry()));
    ShowCoreErrors(QApplication::activeWindow(), placement, true);
}

// Takes 85 % of the available area, at least 800 x 600 and at most the available area raised to
// that minimum, then centres it. Example: 1920 x 1040 gives 1632 x 884. For 1024 x 576, 85 % is
// 870 x 489; this is raised to 870 x 600, which the bound of 1024 x 600 keeps.
QRect TFormMain::FirstPlacement(const QRect& available)
{
    // The designed 891 x 591 leaves most of a large screen unused and the pictures small.
    const QSize minimum(800, 600);
    QSize size(available.width() * 85 / 100, available.height() * 85 / 100);
    size = size.expandedTo(minimum).boundedTo(available.size().expandedTo(minimum));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return r;
}

TFormMain::~TFormMain() = default;

double TFormMain::PixelsPerMM() const
{
    return m_session->PixelsPerMm();
}

void TFormMain::readLanguage(const QString& langIni)
{
    // The program's own choice first; without one the desktop's language.
    QString code = ReadLanguageCode(langIni);
    // The desktop language is used only when the ini file names none and the desktop language is
    // not EN.
    if (code.isEmpty() && m_options.systemLanguage != QLatin1String("EN"))
        code = m_options.systemLanguage.trimmed().toUpper();
    if (!code.isEmpty()) {
        m_language = code;
        SetLanguage(code);
        // Dates and numbers in the language of the words: German words under LANG=C would
        // otherwise show English day and month names. A desktop locale of the same language
        // (de_AT for German) keeps its country's forms.
        const QLocale chosen(code.toLower());
        // A code such as DE gives QLocale("de"). The default changes only when that is a real
        // language that differs from the current default's language; unknown codes give the C
        // locale and leave the default alone.
        if (chosen.language() != QLocale::C && QLocale().language() != chosen.language())
            QLocale::setDefault(chosen);
    }
}

void TFormMain::applyDefaultFont()
{
    // The face name goes through translation too, so a language can name another face; an empty
    // translation falls back to Tahoma.
    m_fontName = _("Tahoma");
    if (m_fontName.isEmpty())
        m_fontName = QStringLiteral("Tahoma");
    QFont f = font();
    // Linux desktops rarely carry the named face; the desktop's own face stands in for it.
    if (QFontDatabase::hasFamily(m_fontName))
        f.setFamilies({m_fontName});
    else
        f.setFamilies({m_fontName, QApplication::font().family()});
    setFont(f);
}

// Each sheet is a top panel, a rule and the content area, plus a rule and a bottom panel on every
// sheet except the reminder greeting. topExtras and bottomExtras are empty row containers that the
// page frames fill through chrome.
void TFormMain::buildSheet(int index)
{
    const PageInfo& info = Pages[index];
    Sheet& s = m_sheets[index];
    s.sheet = new QWidget;
    s.sheet->setObjectName(QLatin1String(info.sheet));
    auto* v = new QVBoxLayout(s.sheet);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* top = new QWidget(s.sheet);
    top->setObjectName(QStringLiteral("PanelTop"));
    top->setAttribute(Qt::WA_StyledBackground);
    top->setFixedHeight(TopPanelHeight);
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(20, 0, 12, 0);
    auto* heading = new QLabel(_(info.heading), top);
    heading->setObjectName(QStringLiteral("LabelHeading"));
    heading->setStyleSheet(QStringLiteral("color: #639DDB; font-size: 19px;"));
    th->addWidget(heading);
    th->addStretch(1);
    s.top = top;
    s.topExtras = new QWidget(top);
    s.topExtras->setObjectName(QStringLiteral("PanelTopExtras"));
    (new QHBoxLayout(s.topExtras))->setContentsMargins(0, 0, 0, 0);
    th->addWidget(s.topExtras);
    if (index == PageLoadImages) {
        // Developer switch: shows the page tabs. Hidden in the program.
        m_checkBoxHideTabs = new QCheckBox(_("Hide tabs"), top);
        m_checkBoxHideTabs->setObjectName(QStringLiteral("CheckBoxHideTabs"));
        m_checkBoxHideTabs->setChecked(true);
        m_checkBoxHideTabs->hide();
        // Toggling shows or hides the page tabs; showEvent ticks the box again on every
        // program-driven show.
        connect(m_checkBoxHideTabs, &QCheckBox::toggled, this, [this](bool hide) {
            m_pageControl->tabBar()->setVisible(!hide);
        });
        th->addWidget(m_checkBoxHideTabs);
    }
    if (info.help) {
        s.help = glyphButton(top, "SpeedButtonHelp", _("Help"), Glyphs::Help());
        const QString page = QLatin1String(info.help);
        connect(s.help, &QAbstractButton::clicked, this, [this, page] { ShowHelp(page); });
        th->addWidget(s.help);
    }
    // The greeting's info button gets its own object name.
    s.info = glyphButton(top, index == PageShowReminder ? "SpeedButtonInfoReminder" : "SpeedButtonInfo",
                         _("About Varnel Home"), Glyphs::Info());
    connect(s.info, &QAbstractButton::clicked, this, &TFormMain::ShowAbout);
    th->addWidget(s.info);
    v->addWidget(top);
    v->addWidget(line(s.sheet));

    s.content = new QWidget(s.sheet);
    s.content->setObjectName(QStringLiteral("PanelContent"));
    auto* cl = new QVBoxLayout(s.content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    v->addWidget(s.content, 1);

    if (index != PageShowReminder) {
        v->addWidget(line(s.sheet));
        auto* bottom = new QWidget(s.sheet);
        bottom->setObjectName(QStringLiteral("PanelBottom"));
        bottom->setAttribute(Qt::WA_StyledBackground);
        bottom->setFixedHeight(BottomPanelHeight);
        auto* bh = new QHBoxLayout(bottom);
        bh->setContentsMargins(12, 7, 12, 7);
        bh->setSpacing(8);
        s.bottom = bottom;
        s.bottomExtras = new QWidget(bottom);
        s.bottomExtras->setObjectName(QStringLiteral("PanelBottomExtras"));
        (new QHBoxLayout(s.bottomExtras))->setContentsMargins(0, 0, 0, 0);
        bh->addWidget(s.bottomExtras, 1);
        // The load page has no Back button.
        if (index != PageLoadImages) {
            s.back = wizardButton(bottom, "SpeedButtonPrev", _("&Back"), Glyphs::Back(), false);
            // index is captured by value, so each sheet's buttons run RunStep for their own page.
            connect(s.back, &QAbstractButton::clicked, this, [this, index] { RunStep(index, Action::Back); });
            bh->addWidget(s.back);
        }
        // On the finish page the right-hand button is Restart, kept in s.next like the Next
        // buttons.
        if (index == PageShowFinish) {
            s.next = wizardButton(bottom, "SpeedButtonRestart", _("&Restart"), Glyphs::Restart(), true);
            connect(s.next, &QAbstractButton::clicked, this, [this, index] { RunStep(index, Action::Restart); });
        } else {
            s.next = wizardButton(bottom, "SpeedButtonNext", _("&Next"), Glyphs::Next(), true);
            connect(s.next, &QAbstractButton::clicked, this, [this, index] { RunStep(index, Action::Next); });
        }
        bh->addWidget(s.next);
        v->addWidget(bottom);
    }

    if (index == PageLoadImages) {
        m_panelLoadImages = new TPanelLoadImages(*m_session, s.content);
        connect(m_panelLoadImages, &TPanelLoadImages::StatusText, this, &TFormMain::SetStatusText);
        cl->addWidget(m_panelLoadImages);
        // Next stays disabled until both pictures are loaded; updateLoadNext follows
        // LoadedChanged.
        s.next->setEnabled(false);
        connect(m_panelLoadImages, &TPanelLoadImages::LoadedChanged, this, &TFormMain::updateLoadNext);
        auto* history = new HistoryStartBar(*m_panelLoadImages, s.topExtras);
        s.topExtras->layout()->addWidget(history);
        // A loaded photograph of a known region offers to continue there.
        s.bottomExtras->layout()->addWidget(new RegionRecognitionBar(*m_panelLoadImages, *history, s.bottomExtras));
        m_panelLoadImages->AddHint(s.bottomExtras);
        connect(history, &HistoryStartBar::Continued, this, [this](const QString& name, const std::vector<QPointF>& ends) {
            // The lesion frame is made in Create, after the sheets, so this lambda checks for it
            // first.
            if (m_frameMoleMapping)
                m_frameMoleMapping->SetStartMarkers(name, ends);
        });
    } else if (index == PageShowReminder) {
        buildReminderPanel(s.content);
    }
    m_pageControl->addTab(s.sheet, _(info.caption));
}

void TFormMain::buildReminderPanel(QWidget* content)
{
    // The greeting's children have no layout; layoutReminderPanel places them by hand whenever
    // eventFilter sees the panel shown or resized.
    m_panelReminder = new QWidget(content);
    m_panelReminder->setObjectName(QStringLiteral("PanelReminder"));
    m_panelReminder->setAttribute(Qt::WA_StyledBackground);
    content->layout()->addWidget(m_panelReminder);

    m_labelReminder = new QLabel(_("It is time for a new mole mapping!"), m_panelReminder);
    m_labelReminder->setObjectName(QStringLiteral("LabelReminder"));
    m_labelReminder->setAlignment(Qt::AlignCenter);
    m_labelReminder->setStyleSheet(QStringLiteral("color: #808080; font-size: 21px;"));
    m_labelDue = new QLabel(m_panelReminder);
    m_labelDue->setObjectName(QStringLiteral("LabelDue"));
    m_labelDue->setAlignment(Qt::AlignCenter);
    m_labelDue->setStyleSheet(QStringLiteral("color: #639DDB; font-size: 17px;"));

    m_panelButtons = new QWidget(m_panelReminder);
    m_panelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto* bl = new QVBoxLayout(m_panelButtons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    m_buttonStart = new QCommandLinkButton(_("Start mole mapping"), _("Compare most recent images to baseline"), m_panelButtons);
    m_buttonStart->setObjectName(QStringLiteral("ButtonStart"));
    m_buttonGoToReminder = new QCommandLinkButton(_("Reminder settings"), _("Change reminder settings"), m_panelButtons);
    m_buttonGoToReminder->setObjectName(QStringLiteral("ButtonGoToReminder"));
    for (QCommandLinkButton* b : {m_buttonStart, m_buttonGoToReminder}) {
        b->setIcon(Glyphs::Next());
        b->setIconSize(QSize(24, 24));
        b->setCursor(Qt::PointingHandCursor);
        bl->addWidget(b);
    }
    // The history of the regions, as from the first page.
    auto* history = new QCommandLinkButton(_("Mole history"), _("Regions, visits and every mole over time"), m_panelButtons);
    history->setObjectName(QStringLiteral("ButtonReminderHistory"));
    history->setIconSize(QSize(24, 24));
    bl->addWidget(history);
    connect(history, &QAbstractButton::clicked, this, [this] {
        if (auto* bar = findChild<HistoryStartBar*>())
            bar->ShowHistory();
    });
    // Fixed to its size hint so the placement arithmetic can use its height.
    m_panelButtons->setFixedSize(380, m_panelButtons->sizeHint().height());
    connect(m_buttonStart, &QAbstractButton::clicked, this, [this] { RunStep(PageShowReminder, Action::StartMapping); });
    connect(m_buttonGoToReminder, &QAbstractButton::clicked, this, [this] { RunStep(PageShowReminder, Action::ReminderSettings); });
    m_panelReminder->installEventFilter(this);
}

// Centres the buttons horizontally and puts them two label heights below the greeting's top, under
// the due label. Example: width 800, buttons 380, label top 100 and height 40 give (210, 180).
QPoint TFormMain::ButtonsPosition(int panelWidth, int buttonsWidth, int labelTop, int labelHeight)
{
    return {(panelWidth - buttonsWidth) / 2, labelTop + 2 * labelHeight};
}

void TFormMain::layoutReminderPanel()
{
    const int w = m_panelReminder->width();
    const int h = m_panelReminder->height();
    const int labelH = m_labelReminder->sizeHint().height() + 8;
    // The label and the buttons under it sit together in the middle of the panel.
    const int group = 2 * labelH + m_panelButtons->height();
    // The greeting, due label and buttons are centred as a group, then raised by half a label.
    // Example: height 600, label 40, buttons 200 give a group of 280 and a top of 140. On a very
    // small panel the top stays at 8.
    const int labelTop = std::max(8, (h - group) / 2 - labelH / 2);
    m_labelReminder->setGeometry(0, labelTop, w, labelH);
    m_panelButtons->move(ButtonsPosition(w, m_panelButtons->width(), labelTop, labelH));
    // The due regions between the greeting and the buttons.
    m_labelDue->setGeometry(0, labelTop + labelH, w, labelH);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // Both Resize and Show trigger a new placement; the event is still passed on to the base
    // class.
    if (watched == m_panelReminder && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutReminderPanel();
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::placePage(int index, QWidget* page)
{
    // A missing frame leaves its sheet's content empty.
    if (!page)
        return;
    QWidget* content = m_sheets[index].content;
    // The frame is reparented into the sheet's content and appended to its layout.
    page->setParent(content);
    content->layout()->addWidget(page);
    page->show();
}

TPageChrome TFormMain::chrome(int index)
{
    // Hands a page frame the widgets of its sheet. The heading is found by its object name, and
    // the status callback goes through SetStatusText, which does nothing before the status bar
    // exists.
    TPageChrome c;
    const Sheet& s = m_sheets[index];
    c.topExtras = s.topExtras;
    c.bottomExtras = s.bottomExtras;
    c.heading = s.top ? s.top->findChild<QLabel*>(QStringLiteral("LabelHeading")) : nullptr;
    c.next = s.next;
    c.back = s.back;
    c.status = [this](int panel, const QString& text) { SetStatusText(panel, text); };
    return c;
}

TFrameShowAnalysis* TFormMain::NewAnalysisPage()
{
    // The new frame is made before the old one is released, so both exist for a moment.
    auto fresh = std::make_unique<TFrameShowAnalysis>(*m_session, chrome(PageShowAnalysis));
    m_frameShowAnalysis = std::move(fresh); // the old page goes here, with its results
    placePage(PageShowAnalysis, m_frameShowAnalysis.get());
    // Wired only when the new page carries a save bar. Each save marks its region as visited now
    // in the reminder file and tells the finish page which region it was.
    if (auto* save = m_frameShowAnalysis->findChild<HistorySaveBar*>())
        connect(save, &HistorySaveBar::Saved, this, [this](qint64, const QString& region) {
            RegionReminders(m_options.reminderFile).visited(region, QDateTime::currentDateTime());
            if (m_frameShowFinish)
                m_frameShowFinish->SetRegion(region);
        });
    return m_frameShowAnalysis.get();
}

void TFormMain::updateLoadNext()
{
    m_sheets[PageLoadImages].next->setEnabled(m_panelLoadImages->BothLoaded());
}

// ---- Pages, help, status -----------------------------------------------------------------

void TFormMain::ShowPage(int index)
{
    // Pages outside the table are ignored.
    if (index < 0 || index >= PageCount)
        return;
    // A page's message in the status bar speaks of that page; the next page starts without
    // it. Panels 0 to 2 (version, photograph names) belong to the whole comparison.
    if (index != m_pageControl->currentIndex())
        SetStatusText(3, windowTitle());
    m_pageControl->setCurrentIndex(index);
}

int TFormMain::CurrentPage() const
{
    return m_pageControl->currentIndex();
}

// These accessors return null for a page outside 0 to PageCount - 1.
QAbstractButton* TFormMain::NextButton(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].next : nullptr;
}

QAbstractButton* TFormMain::BackButton(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].back : nullptr;
}

QAbstractButton* TFormMain::HelpButton(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].help : nullptr;
}

QWidget* TFormMain::TabSheet(int index) const
{
    return index >= 0 && index < PageCount ? m_sheets[index].sheet : nullptr;
}

QWidget* TFormMain::TopPanel(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].top : nullptr;
}

QWidget* TFormMain::BottomPanel(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].bottom : nullptr;
}

QWidget* TFormMain::TopPanelExtras(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].topExtras : nullptr;
}

QWidget* TFormMain::BottomPanelExtras(int page) const
{
    return page >= 0 && page < PageCount ? m_sheets[page].bottomExtras : nullptr;
}

QString TFormMain::HelpPath(const QString& pageFile) const
{
    // m_language is empty when neither the ini file nor the desktop gave a code.
    return HelpPagePath(m_language, pageFile);
}

void TFormMain::ShowHelp(const QString& pageFile)
{
    if (m_formShowHtml)
        m_formShowHtml->ShowHelp(HelpPath(pageFile));
}

void TFormMain::ShowAbout()
{
    if (m_formAbout)
        m_formAbout->exec();
}

void TFormMain::SetStatusText(int panel, const QString& text)
{
    // Texts set before createStatusBar, or after it failed, are dropped.
    if (m_statusBar)
        m_statusBar->SetPanelText(panel, text);
}

bool TFormMain::HasReminderSwitch(const QStringList& arguments)
{
    // Index 0, the program path, is skipped; the match ignores case, so -Reminder counts too.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].toLower() == QLatin1String("-reminder"))
            return true;
    return false;
}

// ---- Showing, closing, timer -------------------------------------------------------------

void TFormMain::writeGeneralRecord()
{
    const QString program = AppPaths::programFile();
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // Records the date in the system locale's short form and the time in its long form, then the
    // program path, build version and program file size.
    m_session->Record().WriteGeneral(locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                                         + locale.toString(now.time(), QLocale::LongFormat),
                                     program, QString::fromUtf8(build::Version), QFileInfo(program).size());
}

void TFormMain::createStatusBar()
{
    if (m_statusBar)
        return;
    // A status bar that fails to build leaves m_statusBar null, and SetStatusText then drops every
    // text.
    try {
        auto* bar = new TStatusBarPro({240, 180, 180, 200}, this);
        setStatusBar(bar);
        m_statusBar = bar;
        m_statusBar->SetPanelText(0, _("Varnel Home V") + QString::fromUtf8(build::Version));
    } catch (...) {
        m_statusBar = nullptr; // the window goes on without a status bar
    }
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Shows that come from the window system, such as restoring a minimised window, skip the setup
    // below.
    if (event->spontaneous())
        return;
    // Each program-driven show records the run, makes sure the status bar exists and prepares the
    // load panel; only the first show also shows page 0 and starts the timer.
    writeGeneralRecord();
    createStatusBar();
    m_panelLoadImages->PrepareFirstShow();
    // The developer switch and the tab bar are reset on each such show.
    m_checkBoxHideTabs->setChecked(true);
    m_pageControl->tabBar()->hide();
    if (!m_shownOnce) {
        m_shownOnce = true;
        ShowPage(PageLoadImages);
        m_timerStart.start();
    }
}

void TFormMain::onTimerStart()
{
    m_timerStart.stop();
    // Runs after the window has been shown and the event loop has waited out the start delay.
    m_panelLoadImages->RecomputeZoomLimits();
    // Now that the status bar exists, panel 3 gets the window title, which ShowPage could not set
    // in the constructor.
    SetStatusText(3, windowTitle());
    showDueReminders();
}

void TFormMain::showDueReminders()
{
    // A reminder that fell due while the program was not running is shown now, once; started
    // by a reminder job, the greeting names every region that is due.
    const bool switched = HasReminderSwitch(m_options.arguments);
    RegionReminders reminders(m_options.reminderFile);
    // A valid now in the options replaces the clock.
    const QDateTime now = m_options.now.isValid() ? m_options.now : QDateTime::currentDateTime();
    const QStringList unshown = reminders.due(now, true);
    m_dueRegions = switched ? reminders.due(now) : unshown;
    QStringList lines;
    for (const QString& region : m_dueRegions)
        lines << _("%1 is due").arg(region);
    m_labelDue->setText(lines.join(QLatin1Char('\n')));
    m_labelDue->setVisible(!lines.isEmpty());
    // The start button names the first due region, which startMapping continues.
    m_buttonStart->setDescription(m_dueRegions.isEmpty() ? _("Compare most recent images to baseline")
                                                         : _("Continue \"%1\" with a new photograph").arg(m_dueRegions.first()));
    // The switch alone opens the greeting, even with nothing due; the listed regions are then
    // marked as shown at now.
    if (switched || !m_dueRegions.isEmpty()) {
        ShowPage(PageShowReminder);
        reminders.markShown(m_dueRegions, now);
    }
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Window geometry is saved under the same object name that RestoreWindowState reads in the
    // constructor.
    SaveWindowState(this, objectName());
    QMainWindow::closeEvent(event);
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The finish page is repainted after every resize of the window.
    if (m_frameShowFinish)
        m_frameShowFinish->update();
}

} // namespace varnel
