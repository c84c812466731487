#include "AppTestSupport.h"

#include "app/TFormMain.h"
#include "app/WindowState.h"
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
    static QRect desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }
};

} // namespace

TEST_F(WindowStateFile, PathFollowsTheProgramAndProductNames)
{
    EXPECT_EQ(WindowStateFilePath(), dir.filePath("config/Halvor/test_app/Varnel Home.ini"));
    EXPECT_TRUE(QFileInfo(dir.filePath("config/Halvor/test_app")).isDir());
}

TEST(KeepHalfOnDesktop, Rules)
{
    const QRect desk(0, 0, 1280, 1024);
    const struct { QRect wanted; QPoint at; } cases[] = {
        {{100, 50, 600, 400}, {100, 50}},       // inside: unchanged
        {{-300, -200, 600, 400}, {-300, -200}}, // exactly half off at the top-left
        {{-301, -201, 600, 400}, {-300, -200}},
        {{-99999, -99999, 601, 401}, {-300, -200}}, // halves truncate toward zero
        {{980, 824, 600, 400}, {980, 824}},      // exactly half off at the bottom-right
        {{5000, 5000, 600, 400}, {980, 824}},
        {{5000, 5000, 601, 401}, {980, 824}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepHalfOnDesktop(c.wanted, desk).topLeft(), c.at) << c.wanted.x() << "," << c.wanted.y();
    // A desktop that does not start at the origin (a second screen on the left).
    EXPECT_EQ(KeepHalfOnDesktop({-5000, 0, 600, 400}, QRect(-1280, 0, 2560, 1024)).topLeft(), QPoint(-1580, 0));
}

TEST_F(WindowStateFile, MaximisedWindowComesBackMaximisedOverItsLastNormalPlacement)
{
    {
        QWidget w;
        w.resize(500, 350);
        w.move(40, 30);
        SaveWindowState(&w, "FormTest", file());
        w.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        SaveWindowState(&w, "FormTest", file());
    }
    IniFile ini;
    ini.load(file());
    EXPECT_EQ(ini.value("FormTest", "FormTestWindowState"), "wsMaximized");
    EXPECT_EQ(ini.keys("FormTest"), QStringList({"FormTestWindowState", "FormTestTop", "FormTestLeft",
                                                  "FormTestHeight", "FormTestWidth"}));
    QWidget back;
    EXPECT_TRUE(RestoreWindowState(&back, "FormTest", true, file()));
    EXPECT_TRUE(back.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(back.pos(), QPoint(40, 30));
    EXPECT_EQ(back.size(), QSize(500, 350));
}

TEST_F(WindowStateFile, FarOffOrAbsurdPlacementsStayHalfOnTheDesktop)
{
    const QRect d = desktop();
    // Top, Left, Height, Width as written in the file.
    const struct { const char *top, *left, *height, *width; QSize size; QPoint at; } cases[] = {
        {"-5000", "99999", "300", "400", {400, 300}, {d.width() - 200, -150}},
        {"99999999999999", "-99999999999999", "-7", "abc", {320, 240}, {-160, d.height() - 120}},
        {"", "x", "0", "99999999", {d.width(), 240}, {10, 20}},
    };
    for (const auto& c : cases) {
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
    }
}

TEST_F(WindowStateFile, FixedSizeWindowsTakeOnlyThePosition)
{
    write("[FormTest]\nFormTestTop=33\nFormTestLeft=44\nFormTestHeight=500\nFormTestWidth=600\n");
    QWidget w;
    w.resize(320, 240);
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
        form->close();
    }
    IniFile ini;
    ini.load(WindowStateFilePath());
    EXPECT_EQ(ini.value("FormMain", "FormMainWindowState"), "wsMaximized");
    auto again = TFormMain::Create(options);
    EXPECT_TRUE(again->windowState() & Qt::WindowMaximized);
}
