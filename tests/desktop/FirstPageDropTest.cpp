// The first page as a desktop program: files dropped onto either side, where the open dialog
// starts, and the image-dates question for photographs copied from a phone.
#include "ExifFixtures.h"
#include "app/WizardTestSupport.h"

#include "app/TFormLoadDemoImages.h"
#include "app/TFormMain.h"
#include "app/TPanelLoadImages.h"
#include "workflow/ComparisonSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>
#include <gtest/gtest.h>

using namespace varnel;
using namespace desktoptest;
using varnel::test::WizardTest;

namespace {

class FirstPageDesktop : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        panel = form->PanelLoadImages();
    }
    QString picture(const char* name, QSize size, const char* format = nullptr)
    {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(loadingtest::TwoColour(size.width(), size.height()).save(path, format));
        return path;
    }
    // Drags `paths` over `target` and drops them there, as a file manager does; returns
    // whether the target took the drag.
    bool drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        QApplication::processEvents(); // the load runs once the drag source is let go
        return dropped.isAccepted();
    }
    bool drop(QWidget* target, const QString& path) { return drop(target, {QUrl::fromLocalFile(path)}); }
    QWidget* named(const char* name) { return form->findChild<QWidget*>(name); }

    TPanelLoadImages* panel = nullptr;
};

TEST_F(FirstPageDesktop, ADroppedFileLoadsTheSideItWasDroppedOn)
{
    const QString a = picture("a.png", {64, 48}), b = picture("b.jpg", {80, 60}), c = picture("c.bmp", {30, 20});
    // Onto the follow-up photograph (through its scroll box, which takes no drops itself).
    QWidget* rightPicture = named("PanelImageR")->findChild<QScrollArea*>()->viewport();
    ASSERT_TRUE(drop(rightPicture, b));
    EXPECT_EQ(panel->Followup().sourceName, b);
    EXPECT_EQ(panel->Followup().picture.size(), QSize(80, 60));
    EXPECT_TRUE(panel->Baseline().picture.isNull());
    // Onto the baseline's load button row.
    ASSERT_TRUE(drop(named("PanelLoadL"), a));
    EXPECT_EQ(panel->Baseline().sourceName, a);
    EXPECT_TRUE(form->NextButton(TFormMain::PageLoadImages)->isEnabled());
    // Two files at once: baseline and follow-up, as from the open dialog.
    ASSERT_TRUE(drop(named("PanelImageR"), {QUrl::fromLocalFile(c), QUrl::fromLocalFile(a)}));
    EXPECT_EQ(panel->Baseline().sourceName, c);
    EXPECT_EQ(panel->Followup().sourceName, a);
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(FirstPageDesktop, DroppedFilesGetTheOpenDialogsChecksAndMessages)
{
    const QString good = picture("good.png", {40, 30});
    ASSERT_TRUE(drop(named("PanelImageL"), good));
    const QString notAPicture = dir.filePath("notes.jpg");
    ASSERT_TRUE(loadingtest::WriteBytes(notAPicture, "no picture at all"));
    const QString huge = dir.filePath("huge.jpg");
    ASSERT_TRUE(loadingtest::WriteBytes(huge, loadingtest::JpegClaiming(6041, 100)));
    const struct { QString path; QString caption; } cases[] = {
        {notAPicture, "Error - Load image"},
        {huge, "Error - Image size"},
        {dir.filePath("gone.png"), "Error - Load image"},
    };
    for (const auto& c : cases) {
        dialogs->asked.clear();
        ASSERT_TRUE(drop(named("PanelImageL"), c.path)) << c.path.toStdString();
        ASSERT_EQ(dialogs->asked.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(dialogs->asked[0].caption, c.caption);
        EXPECT_EQ(panel->Baseline().sourceName, good) << "a failed drop leaves the side as it was";
    }
}

TEST_F(FirstPageDesktop, OnlyLocalFilesAreTaken)
{
    EXPECT_FALSE(drop(named("PanelImageL"), {QUrl("https://example.org/a.jpg")}));
    QMimeData text;
    text.setText("a.jpg");
    EXPECT_TRUE(TPanelLoadImages::DroppedFiles(&text).isEmpty());
    EXPECT_TRUE(TPanelLoadImages::DroppedFiles(nullptr).isEmpty());
    EXPECT_TRUE(panel->Baseline().picture.isNull());
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(FirstPageDesktop, OpenDialogStartsInPicturesThenInTheLastFolderUsed)
{
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    const QString home = QDir(dir.path()).absolutePath();
    EXPECT_EQ(QDir(panel->OpenFolder()).absolutePath(), home) << "no Pictures folder: home";
    ASSERT_TRUE(QDir(dir.path()).mkpath("Pictures"));
    EXPECT_EQ(QDir(panel->OpenFolder()).absolutePath(), home + "/Pictures");

    ASSERT_TRUE(QDir(dir.path()).mkpath("phone/DCIM"));
    const QString a = picture("phone/DCIM/a.png", {20, 10});
    panel->SetChooser([](TPanelLoadImages*) { return int(TFormLoadDemoImages::Choice::OpenFiles); });
    panel->SetFilePicker([&](TPanelLoadImages*) { return QStringList{a}; });
    form->findChild<QAbstractButton*>("ButtonLoadImageL")->click();
    EXPECT_EQ(panel->OpenFolder(), dir.filePath("phone/DCIM"));
    // A dismissed dialog keeps the folder; a folder that is gone no longer counts.
    panel->SetFilePicker([](TPanelLoadImages*) { return QStringList(); });
    form->findChild<QAbstractButton*>("ButtonLoadImageL")->click();
    EXPECT_EQ(panel->OpenFolder(), dir.filePath("phone/DCIM"));
    ASSERT_TRUE(QDir(dir.filePath("phone")).removeRecursively());
    EXPECT_EQ(QDir(panel->OpenFolder()).absolutePath(), home + "/Pictures");
    qputenv("HOME", savedHome);
}

// Copied from a phone in the wrong order: the follow-up file is older on disk, but the camera
// took it later, so no question is asked; and the other way round the question comes.
TEST_F(FirstPageDesktop, ImageDatesQuestionFollowsTheCameraNotTheCopy)
{
    const QString older = dir.filePath("older.jpg"), newer = dir.filePath("newer.jpg");
    ASSERT_TRUE(WriteWithFileTime(older, JpegWithExif(ExifTiff(true, nullptr, "2023:01:10 09:00:00")),
                                  QDateTime(QDate(2024, 6, 1), QTime(12, 0, 5))));
    // Another picture (not only other dates): one photograph twice would be questioned first.
    ASSERT_TRUE(WriteWithFileTime(newer, JpegWithExif(ExifTiff(false, nullptr, "2023:07:02 18:30:00"), QSize(26, 16)),
                                  QDateTime(QDate(2024, 6, 1), QTime(12, 0, 1))));
    ASSERT_TRUE(drop(named("PanelImageL"), older));
    ASSERT_TRUE(drop(named("PanelImageR"), newer));
    EXPECT_FALSE(panel->DatesReversed());
    dialogs->answers = {101}; // were it asked: no swapping
    EXPECT_TRUE(form->RunStep(TFormMain::PageLoadImages, TFormMain::Action::Next));
    EXPECT_TRUE(dialogs->asked.empty());

    form->ShowPage(TFormMain::PageLoadImages);
    panel->LoadFiles({newer, older}, false);
    EXPECT_TRUE(panel->DatesReversed());
    dialogs->answers = {DialogService::Cancel};
    EXPECT_FALSE(form->RunStep(TFormMain::PageLoadImages, TFormMain::Action::Next));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, "Image dates");
}

} // namespace
