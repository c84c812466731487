// The manual when no PDF viewer can be started: with xdg-open missing, or with an xdg-open that
// finds no viewer, "Show Manual" opens the manual inside the program; a viewer that starts
// keeps the manual outside; the window inside pages and zooms.
#include "app/AppTestSupport.h"

#include "app/TFormManualViewer.h"
#include "app/TFormShowHtml.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace varnel;
using varnel::test::AppTest;

namespace {

class ManualFallback : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (!TFormManualViewer::Available())
            GTEST_SKIP() << "built without Qt PDF";
        savedPath = qgetenv("PATH");
        ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
        manual = TFormShowHtml::ManualPath();
        ASSERT_TRUE(QFileInfo(manual).isFile()) << manual.toStdString();
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        AppTest::TearDown();
    }
    // A stand-in xdg-open that records its call and ends with `code` (3: no viewer found).
    void fakeXdgOpen(int code)
    {
        // The script writes its first argument to the file "called" and exits with `code`;
        // owner-execute permission lets a PATH lookup start it.
        const QString script = dir.filePath("bin/xdg-open");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nexit %2\n").arg(dir.filePath("called"), QString::number(code)).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool viewerShown(TFormShowHtml& help)
    {
        // ManualViewer may be null while the manual has never been opened inside, hence the check
        // before isVisible.
        return help.ManualViewer() && help.ManualViewer()->isVisible();
    }

    QByteArray savedPath;
    QString manual;
};

TEST_F(ManualFallback, WithoutXdgOpenTheManualOpensInside)
{
    qputenv("PATH", dir.filePath("bin").toLocal8Bit()); // an empty folder: nothing to start
    TFormShowHtml help;
    // The button must open the manual inside on its own, with no dialog, when nothing on PATH can
    // be started.
    help.findChild<QAbstractButton*>("SpeedButtonManual")->click();
    ASSERT_TRUE(viewerShown(help));
    EXPECT_GT(help.ManualViewer()->PageCount(), 0);
    EXPECT_EQ(help.ManualViewer()->Path(), manual);
    EXPECT_EQ(help.ManualViewer()->CurrentPage(), 0);
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(ManualFallback, AnXdgOpenThatFindsNoViewerOpensItInside)
{
    fakeXdgOpen(3);
    qputenv("PATH", dir.filePath("bin").toLocal8Bit() + ":/bin:/usr/bin");
    TFormShowHtml help;
    help.OpenManual(manual);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewerShown(help); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("called")));
    EXPECT_GT(help.ManualViewer()->PageCount(), 0);
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(ManualFallback, AViewerThatStartsKeepsTheManualOutside)
{
    fakeXdgOpen(0);
    qputenv("PATH", dir.filePath("bin").toLocal8Bit() + ":/bin:/usr/bin");
    TFormShowHtml help;
    help.OpenManual(manual);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath("called")); }, 5000));
    QTest::qWait(300); // time for the launcher to end and be looked at
    EXPECT_FALSE(viewerShown(help));
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(ManualFallback, AManualThatCannotBeShownAnywhereIsReported)
{
    const QString broken = dir.filePath("Manual.pdf");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 cut short");
    f.close();
    TFormShowHtml help;
    // A launcher that fails at once, together with a PDF cut short that the viewer inside cannot
    // open either, must end in exactly one error message with this text.
    help.SetLauncher([](const QString&, std::function<void()> failed) { failed(); });
    help.OpenManual(broken);
    EXPECT_FALSE(viewerShown(help));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Error# 70: Cannot start PDF reader.\nError code: 31");
}

TEST_F(ManualFallback, TheViewerPagesAndZooms)
{
    TFormManualViewer viewer;
    viewer.resize(700, 600);
    ASSERT_TRUE(viewer.Open(manual));
    viewer.show();
    const int pages = viewer.PageCount();
    ASSERT_GE(pages, 2) << "the manual has more than one page";
    auto* previous = viewer.findChild<QAbstractButton*>("ButtonPreviousPage");
    auto* next = viewer.findChild<QAbstractButton*>("ButtonNextPage");
    // Previous is disabled on the first page and Next on the last.
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    EXPECT_EQ(viewer.CurrentPage(), 1);
    // A page past the end lands on the last page rather than failing.
    viewer.GoToPage(pages + 5);
    EXPECT_EQ(viewer.CurrentPage(), pages - 1);
    EXPECT_FALSE(next->isEnabled());
    previous->click();
    EXPECT_EQ(viewer.CurrentPage(), pages - 2);

    viewer.SetZoom(1.0);
    viewer.findChild<QAbstractButton*>("ButtonZoomIn")->click();
    // One Zoom In step from 1.0 gives 1.25; SetZoom clamps to the range 0.25 to 4.0, and at 4.0
    // Zoom In is disabled.
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 1.25);
    viewer.SetZoom(100.0);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 4.0);
    EXPECT_FALSE(viewer.findChild<QAbstractButton*>("ButtonZoomIn")->isEnabled());
    viewer.SetZoom(0.01);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), 0.25);
    // Opening a file that is not there fails and leaves no pages behind.
    EXPECT_FALSE(viewer.Open(dir.filePath("none.pdf")));
    EXPECT_EQ(viewer.PageCount(), 0);
    viewer.close();
}

} // namespace
