#pragma once
// TFormMain: the main window of Varnel Home and the wizard's page sequence.
//
// The client area is PageControlMain, a tab widget with hidden tabs and seven pages:
//
//   index  sheet                  content                         help page
//   0      TabSheetLoadImages     TPanelLoadImages (owned here)   LoadImage.html
//   1      TabSheetMoleMapping    TFrameMoleMapping               MatchLesions.html
//   2      TabSheetShowTrafo      TFrameShowTrafo                 Region.html
//   3      TabSheetShowSkinTone   TFrameShowSkinTone              SkinTone.html
//   4      TabSheetShowAnalysis   TFrameShowAnalysis (replaced on every analysis start)
//                                                                 Analysis.html
//   5      TabSheetShowFinish     TFrameShowFinish                Reminder.html
//   6      TabSheetShowReminder   the greeting of a reminder start (owned here)
//
// Every page has a white top panel (heading, help and info buttons) and a white bottom panel
// with Back/Next (page 0: Next only, disabled until both photographs are loaded; page 5: Back
// and Restart; page 6: no bottom panel, only the info button). The buttons run the page
// sequence (RunStep); a page never switches pages by itself except through ShowPage.
//
// The comparison the pages show and edit is a ComparisonSession (workflow/), given in the start
// options; each page receives it, and what it needs of this window (TPageChrome), when it is made.
// No page reaches this window or another page. API (all on the GUI thread):
//   ShowPage(index), CurrentPage() switch pages without any preparation
//   RunStep(page, action)          what a button of the page does (see the table in the .cpp)
//   NextButton(page), BackButton(page)  to enable or disable them while a page is busy
//   TopPanelExtras(page), BottomPanelExtras(page)  empty boxes (horizontal layout) in the top
//                                  panel left of the help button and in the bottom panel left
//                                  of Back/Next, for a page's own controls (hints, sliders,
//                                  print button); TopPanel(page), BottomPanel(page) themselves
//   PixelsPerMM                    the pixel scale the region step computed (the session's)
//   LanguageCode(), ShowHelp(file), ShowAbout()
//   SetStatusText(panel, text)     status panels 0..3 (skipped when there is no status bar)
//   PanelLoadImages(), FrameMoleMapping(), ..., FrameShowFinish()   the page objects
//   NewAnalysisPage()              replaces the analysis page by a fresh one and returns it
// The run record is the session's (workflow/RunRecord.h); this window writes "General" and
// FormMain's "Swap".
#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <memory>

class QAbstractButton;
class QCommandLinkButton;
class QLabel;
class QTabWidget;
class QCheckBox;

namespace varnel {

class ComparisonSession;
struct TPageChrome;

class TFormAbout;
class TFormShowHtml;
class TFrameMoleMapping;
class TFrameShowAnalysis;
class TFrameShowFinish;
class TFrameShowSkinTone;
class TFrameShowTrafo;
class TPanelLoadImages;
class TStatusBarPro;

// What the start-up of the main window depends on (tests put their own).
struct TFormMainStartOptions {
    static QStringList DefaultArguments();
    static QString DefaultLangIni();
    QStringList arguments = DefaultArguments(); // checked for "-reminder" once shown
    QString langIni = DefaultLangIni();         // "Lang.ini" beside the program
    // The language of the system's locale, taken when Lang.ini chooses none.
    static QString DefaultSystemLanguage();
    QString systemLanguage = DefaultSystemLanguage();
    // The comparison of this window; null: the window keeps its own, without a run record.
    ComparisonSession* session = nullptr;
    // The reminders of the regions (app/RegionReminders.h), looked at once the window is shown,
    // and the clock they are checked against (invalid: the system's).
    QString reminderFile = DefaultReminderFile();
    static QString DefaultReminderFile();
    QDateTime now;
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    enum Page {
        PageLoadImages = 0,
        PageMoleMapping = 1,
        PageShowTrafo = 2,
        PageShowSkinTone = 3,
        PageShowAnalysis = 4,
        PageShowFinish = 5,
        PageShowReminder = 6,
        PageCount = 7
    };
    enum class Action { Next, Back, Restart, StartMapping, ReminderSettings };

    using StartOptions = TFormMainStartOptions;

    // Creates the main window and then, in this order, the region page, the lesion page, the
    // analysis page, the reminder page, the skin-tone page, the help window and the about box,
    // and places the pages into their sheets. The window is not shown yet.
    static std::unique_ptr<TFormMain> Create(const StartOptions& options = StartOptions());

    explicit TFormMain(const StartOptions& options = StartOptions());
    ~TFormMain() override;

    void ShowPage(int index);
    int CurrentPage() const;
    // Runs one row of the page sequence for `page`. Returns true when the page changed.
    bool RunStep(int page, Action action);

    QAbstractButton* NextButton(int page) const;
    QAbstractButton* BackButton(int page) const;
    QAbstractButton* HelpButton(int page) const;
    QWidget* TabSheet(int index) const;
    QWidget* TopPanel(int page) const;
    QWidget* BottomPanel(int page) const; // null on page 6
    QWidget* TopPanelExtras(int page) const;
    QWidget* BottomPanelExtras(int page) const; // null on page 6
    QTabWidget* PageControl() const { return m_pageControl; }

    double PixelsPerMM() const;
    ComparisonSession& Session() const { return *m_session; }

    QString LanguageCode() const { return m_language; }
    // The default font family of the window: the translation of "Tahoma".
    QString FontName() const { return m_fontName; }
    // Full path of a help page in the current language.
    QString HelpPath(const QString& pageFile) const;
    void ShowHelp(const QString& pageFile);
    void ShowAbout();

    TStatusBarPro* StatusBarPro() const { return m_statusBar; }
    void SetStatusText(int panel, const QString& text);

    TPanelLoadImages* PanelLoadImages() const { return m_panelLoadImages; }
    TFrameMoleMapping* FrameMoleMapping() const { return m_frameMoleMapping.get(); }
    TFrameShowTrafo* FrameShowTrafo() const { return m_frameShowTrafo.get(); }
    TFrameShowSkinTone* FrameShowSkinTone() const { return m_frameShowSkinTone.get(); }
    TFrameShowAnalysis* FrameShowAnalysis() const { return m_frameShowAnalysis.get(); }
    TFrameShowFinish* FrameShowFinish() const { return m_frameShowFinish.get(); }
    TFormShowHtml* FormShowHtml() const { return m_formShowHtml.get(); }
    TFrameShowAnalysis* NewAnalysisPage();

    QWidget* PanelReminder() const { return m_panelReminder; }
    // The regions the greeting says are due ("Back, upper left is due"), most overdue first;
    // Start continues the first of them.
    QStringList DueRegions() const { return m_dueRegions; }
    QLabel* LabelDue() const { return m_labelDue; }
    QWidget* PanelButtons() const { return m_panelButtons; }

    // Where the window opens when no placement was saved: 85 % of the screen's available area
    // (at least the minimum 800 x 600, at most the area), centred on it.
    static QRect FirstPlacement(const QRect& available);

    // True when any argument after the program name is "-reminder" in any letter case.
    static bool HasReminderSwitch(const QStringList& arguments);
    // Where PanelButtons goes inside PanelReminder: centred horizontally (half the width
    // difference, truncated) at the label's top plus twice its height.
    static QPoint ButtonsPosition(int panelWidth, int buttonsWidth, int labelTop, int labelHeight);

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Sheet {
        QWidget* sheet = nullptr;
        QWidget* content = nullptr; // where the page object goes
        QWidget* top = nullptr;
        QWidget* bottom = nullptr;
        QWidget* topExtras = nullptr;
        QWidget* bottomExtras = nullptr;
        QAbstractButton* help = nullptr;
        QAbstractButton* info = nullptr;
        QAbstractButton* back = nullptr;
        QAbstractButton* next = nullptr; // "Restart" on page 5
    };
    void buildSheet(int index);
    void buildReminderPanel(QWidget* content);
    void placePage(int index, QWidget* page);
    // What a page of sheet `index` is handed of this window.
    TPageChrome chrome(int index);
    void readLanguage(const QString& langIni);
    void applyDefaultFont();
    void writeGeneralRecord();
    void createStatusBar();
    void onTimerStart();
    void layoutReminderPanel();
    void updateLoadNext();

    // Steps of the page sequence; false keeps the current page.
    bool leaveLoadImages();
    void afterLoadImages();
    bool leaveMoleMapping();
    bool backMoleMapping();
    bool leaveShowTrafo();
    bool leaveSkinTone();
    void afterSkinTone();
    bool leaveAnalysis();
    void refreshReminder();
    bool startMapping();
    bool settingsFromGreeting();
    void showDueReminders();

    StartOptions m_options;
    std::unique_ptr<ComparisonSession> m_ownSession;
    ComparisonSession* m_session = nullptr;
    QString m_language = QStringLiteral("EN");
    QString m_fontName;
    bool m_shownOnce = false;
    bool m_busy = false;
    QTabWidget* m_pageControl = nullptr;
    Sheet m_sheets[PageCount];
    QCheckBox* m_checkBoxHideTabs = nullptr;
    TPanelLoadImages* m_panelLoadImages = nullptr;
    QWidget* m_panelReminder = nullptr;
    QLabel* m_labelReminder = nullptr;
    QLabel* m_labelDue = nullptr;
    QStringList m_dueRegions;
    bool m_finishFromGreeting = false; // the reminder page was opened from the greeting
    QWidget* m_panelButtons = nullptr;
    QCommandLinkButton* m_buttonStart = nullptr;
    QCommandLinkButton* m_buttonGoToReminder = nullptr;
    TStatusBarPro* m_statusBar = nullptr;
    QTimer m_timerStart;

    // The page objects and windows created at start-up; they go before the window's children.
    std::unique_ptr<TFrameShowTrafo> m_frameShowTrafo;
    std::unique_ptr<TFrameMoleMapping> m_frameMoleMapping;
    std::unique_ptr<TFrameShowAnalysis> m_frameShowAnalysis;
    std::unique_ptr<TFrameShowFinish> m_frameShowFinish;
    std::unique_ptr<TFrameShowSkinTone> m_frameShowSkinTone;
    std::unique_ptr<TFormShowHtml> m_formShowHtml;
    std::unique_ptr<TFormAbout> m_formAbout;
};

} // namespace varnel
