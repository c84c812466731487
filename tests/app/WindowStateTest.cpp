/*
 * Tests the window-state ini file: where it lives, how saved placements are fitted onto the
 * screens, and how saving and restoring treats maximised, far-off, absurd and fixed-size windows.
 * FitOnScreens is tested as a pure function over lists of screen rectangles. The other tests write
 * or read the fixture's state.ini and go through a real widget. An oversized file is refused with
 * one warning, which comes back in a CoreResult; a recording sink proves the warning never reaches
 * the global message sink.
 */
#include "AppTestSupport.h"

#include "app/TFormMain.h"
#include "platform/WindowState.h"
#include "platform/core/CoreMessages.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace varnel;
using varnel::test::AppTest;

namespace {

class WindowStateFile : public AppTest {
protected:
    QString file() const { return dir.filePath("state.ini"); }
    void write(const QByteArray& text)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Available geometry leaves out panels, and the expected placements are taken from it so the
    // tests hold on any desktop.
    static QRect desktop() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

class RecordingSink : public CoreMessageSink {
public:
    // The sink does not own the vector, which must outlive it for as long as the sink is
    // installed.
    explicit RecordingSink(std::vector<QString>* into) : into_(into) {}
    void show(const QString& text, Kind) override { into_->push_back(text); }

private:
    std::vector<QString>* into_;
};

} // namespace

TEST_F(WindowStateFile, PathFollowsTheProgramAndProductNames)
{
    EXPECT_EQ(WindowStateFilePath(), dir.filePath("config/Halvor/test_app/Varnel Home.ini"));
    // Asking for the path also creates its folder.
    EXPECT_TRUE(QFileInfo(dir.filePath("config/Halvor/test_app")).isDir());
}

TEST(FitOnScreens, PlacementsThatFitStayOthersComeWhollyOnTheScreen)
{
    const QList<QRect> one = {QRect(0, 0, 1280, 1024)};
    const QList<QRect> panel = {QRect(0, 32, 1280, 992)};
    // The window's own screen first, a taller one on its left (a dead area below 1024 there).
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)};
    // Each case gives the screens, the wanted rectangle, whether resizing is allowed and the
    // expected result. On 1280x1024, x 681 puts the right edge at 1281, so the least move is to
    // 680; x 1e9 clamps to 1280-600 = 680 with no overflow. With two screens, x -200 leaves 400 of
    // 600 pixels on the own screen and x -500 leaves 500 on the left one, which then ends at x 0,
    // giving -600. The left screen is 1024 high, so y 900 drops to 624; a window on neither screen
    // goes to the first, at y 1080-400 = 680.
    const struct { QList<QRect> screens; QRect wanted; bool resize; QRect placed; } cases[] = {
        {one, {100, 50, 600, 400}, true, {100, 50, 600, 400}},
        {one, {680, 624, 600, 400}, true, {680, 624, 600, 400}},   // touching the bottom-right
        {one, {681, 624, 600, 400}, true, {680, 624, 600, 400}},   // one pixel off: the least move
        {one, {-300, -200, 600, 400}, true, {0, 0, 600, 400}},     // half off: a quarter showed
        {one, {-99999, -99999, 601, 401}, true, {0, 0, 601, 401}},
        {one, {5000, 5000, 600, 400}, true, {680, 624, 600, 400}},
        {one, {1000000000, -1000000000, 600, 400}, true, {680, 0, 600, 400}},
        {one, {-50, -50, 2000, 1500}, true, {0, 0, 1280, 1024}},   // cut to the screen
        {one, {-50, -50, 2000, 1500}, false, {0, 0, 2000, 1500}},  // fixed size: top-left on it
        {panel, {100, 0, 600, 400}, true, {100, 32, 600, 400}},    // below the panel
        {two, {-1000, 100, 600, 400}, true, {-1000, 100, 600, 400}}, // wholly on the left screen
        {two, {-200, 100, 600, 400}, true, {0, 100, 600, 400}},      // mostly on the own screen
        {two, {-500, 100, 600, 400}, true, {-600, 100, 600, 400}},   // mostly on the left one
        {two, {-700, 900, 600, 400}, true, {-700, 624, 600, 400}},   // into the dead area
        {two, {-9000, 9000, 600, 400}, true, {0, 680, 600, 400}},    // on none: the own screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitOnScreens(c.wanted, c.screens, c.resize), c.placed)
            << c.wanted.x() << "," << c.wanted.y() << " " << c.wanted.width() << "x" << c.wanted.height();
}

TEST_F(WindowStateFile, MaximisedWindowComesBackMaximisedOverItsLastNormalPlacement)
{
    {
        QWidget w;
        w.resize(500, 350);
        w.move(40, 30);
        SaveWindowState(&w, "FormTest", file());
        w.showMaximized();
        // Saving only after the window is exposed makes sure the maximised state has taken effect.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // This second save records wsMaximized but keeps the normal placement from the first save.
        SaveWindowState(&w, "FormTest", file());
    }
    IniFile ini;
    ini.load(file());
    EXPECT_EQ(ini.value("FormTest", "FormTestWindowState"), "wsMaximized");
    EXPECT_EQ(ini.keys("FormTest"), QStringList({"FormTestWindowState", "FormTestTop", "FormTestLeft",
                                                  "FormTestHeight", "FormTestWidth"}));
    QWidget back;
    // Passing true lets the size be restored; the restored window is maximised, while its normal
    // position and size are the ones saved before maximising.
    EXPECT_TRUE(RestoreWindowState(&back, "FormTest", true, file()));
    EXPECT_TRUE(back.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(back.pos(), QPoint(40, 30));
    EXPECT_EQ(back.size(), QSize(500, 350));
}

TEST_F(WindowStateFile, FarOffOrAbsurdPlacementsComeWhollyOnTheScreen)
{
    const QRect d = desktop();
    // Top, Left, Height, Width as written in the file.
    const struct { const char *top, *left, *height, *width; QSize size; QPoint at; } cases[] = {
        {"-5000", "99999", "300", "400", {400, 300}, {d.right() - 399, d.top()}},
        {"99999999999999", "-99999999999999", "-7", "abc", {320, 240}, {d.left(), d.bottom() - 239}},
        {"", "x", "0", "99999999", {d.width(), 240}, {d.left(), 20}},
        {"-150", "-200", "300", "400", {400, 300}, {d.left(), d.top()}}, // was left a quarter on
        {"30", "40", "200", "300", {300, 200}, {40, 30}},                // fits: kept as saved
    };
    for (const auto& c : cases) {
        // Each case rewrites the file and marks it wsNormal, so restoring never maximises.
        write(QStringLiteral("[FormTest]\nFormTestWindowState=wsNormal\nFormTestTop=%1\nFormTestLeft=%2\n"
                             "FormTestHeight=%3\nFormTestWidth=%4\n")
                  .arg(c.top, c.left, c.height, c.width).toUtf8());
        QWidget w;
        w.resize(320, 240);
        w.move(10, 20);
        RestoreWindowState(&w, "FormTest", true, file());
        EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(w.size(), c.size) << c.top << " " << c.left;
        EXPECT_EQ(w.pos(), c.at) << c.top << " " << c.left;
        EXPECT_TRUE(d.contains(QRect(w.pos(), w.size()))) << c.top << " " << c.left;
    }
}

TEST_F(WindowStateFile, FileAboveOneMegabyteIsRefusedOnceWithAMessageAndReplacedOnSave)
{
    std::vector<QString> messages;
    auto previousSink = SetCoreMessageSink(std::make_unique<RecordingSink>(&messages));
    QByteArray text = "[FormTest]\nFormTestTop=33\nFormTestLeft=44\n";
    // Semicolons pad the text to exactly one byte over the limit, so the size alone is what
    // rejects the file.
    text += QByteArray(IniFile::MaximumFileSize + 1 - text.size(), ';');
    write(text);
    QWidget w;
    w.resize(320, 240);
    w.move(10, 20);
    CoreResult first, second;
    EXPECT_FALSE(RestoreWindowState(&w, "FormTest", true, file(), &first));
    // The second window reads the same file but gets no second warning, and neither call moves the
    // widget.
    EXPECT_FALSE(RestoreWindowState(&w, "FormOther", true, file(), &second));
    EXPECT_EQ(w.pos(), QPoint(10, 20));
    EXPECT_TRUE(messages.empty()) << "the warning comes back to the window, which shows it";
    ASSERT_EQ(first.Texts().size(), 1);
    EXPECT_TRUE(second.ok) << "one warning for the file, not one per window";
    EXPECT_TRUE(first.error.contains("larger than 1 MB")) << first.error.toStdString();
    EXPECT_TRUE(first.error.contains(file()));

    // Saving writes a small file over the refused one, after which restoring succeeds again.
    SaveWindowState(&w, "FormTest", file());
    EXPECT_LT(QFileInfo(file()).size(), 1000);
    EXPECT_TRUE(RestoreWindowState(&w, "FormTest", true, file()));
    EXPECT_EQ(w.pos(), QPoint(10, 20));
    // Putting back the previous sink keeps the recording sink away from later tests.
    SetCoreMessageSink(std::move(previousSink));
}

TEST_F(WindowStateFile, FixedSizeWindowsTakeOnlyThePosition)
{
    write("[FormTest]\nFormTestTop=33\nFormTestLeft=44\nFormTestHeight=500\nFormTestWidth=600\n");
    QWidget w;
    w.resize(320, 240);
    // false means a fixed size: only Top and Left are applied, and Height and Width are ignored.
    RestoreWindowState(&w, "FormTest", false, file());
    EXPECT_EQ(w.pos(), QPoint(44, 33));
    EXPECT_EQ(w.size(), QSize(320, 240));
    // No file, or no section for this window: nothing happens.
    EXPECT_FALSE(RestoreWindowState(&w, "FormOther", true, file()));
    EXPECT_FALSE(RestoreWindowState(&w, "FormTest", true, dir.filePath("missing.ini")));
    EXPECT_EQ(w.pos(), QPoint(44, 33));
}

TEST_F(WindowStateFile, MainWindowClosedMaximisedReopensMaximised)
{
    TFormMain::StartOptions options;
    options.arguments = {"varnel-home"};
    options.langIni = dir.filePath("none.ini");
    {
        auto form = TFormMain::Create(options);
        form->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Closing the main window is what saves its state.
        form->close();
    }
    IniFile ini;
    ini.load(WindowStateFilePath());
    EXPECT_EQ(ini.value("FormMain", "FormMainWindowState"), "wsMaximized");
    auto again = TFormMain::Create(options);
    // The new window is maximised straight from Create, before it is ever shown.
    EXPECT_TRUE(again->windowState() & Qt::WindowMaximized);
}
