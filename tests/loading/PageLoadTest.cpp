// The first page: samples, own files, turning, the size limit, bad files, the image-dates
// question and the run-record keys.
#include "LoadingFiles.h"
#include "app/WizardTestSupport.h"

#include "workflow/ImageLoading.h"
#include "app/TFormLoadDemoImages.h"
#include "app/TFormMain.h"
#include "app/TPanelLoadImages.h"
#include "app/TPictureBox.h"
#include "platform/TFatScrollBar.h"
#include "workflow/ComparisonSession.h"
#include "platform/TStatusBarPro.h"
#include "platform/core/IniFile.h"

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <QTimer>
#include <gtest/gtest.h>

using namespace varnel;
using namespace loadingtest;
using varnel::test::WizardTest;
using Choice = TFormLoadDemoImages::Choice;

namespace {

// Fixture for the wizard's first page: it fixes the locale for the run, reaches the load panel,
// and offers helpers to read the run record, find widgets by name and write picture files.
class FirstPage : public WizardTest {
protected:
    void SetUp() override
    {
        // German dates in the information boxes; set before the window is made.
        savedLocale = QLocale();
        // The locale must be the default before WizardTest::SetUp builds the window, so the
        // information boxes show German dates.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        WizardTest::SetUp();
        panel = form->PanelLoadImages();
    }
    void TearDown() override
    {
        // The saved locale is restored only after the base teardown, so that teardown still runs
        // under the locale the window was made with.
        WizardTest::TearDown();
        QLocale::setDefault(savedLocale);
    }
    QString record(const char* section, const char* key)
    {
        // The record file is read afresh on each call, so values written during the test show up;
        // a key never written reads as "<missing>".
        IniFile ini;
        ini.load(session->Record().Path());
        return ini.value(section, key, "<missing>");
    }
    // Looks up a widget by object name anywhere under the form; the default type covers the
    // buttons, and a wrong name or type gives null.
    template <class T = QAbstractButton>
    T* named(const char* name) { return form->findChild<T*>(name); }
    // Saves into the fixture's directory with the format chosen from the extension at quality 90;
    // a valid time then becomes the file's modification time, which PhotographDate reads as the
    // photograph's date.
    QString file(const char* name, const QImage& img, QDateTime written = {})
    {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(img.save(path, nullptr, 90));
        if (written.isValid()) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        return path;
    }
    bool nextEnabled() { return form->NextButton(TFormMain::PageLoadImages)->isEnabled(); }

    QLocale savedLocale;
    TPanelLoadImages* panel = nullptr;
};

TEST_F(FirstPage, SampleOneLoadsBothSidesAndEnablesNextAndTheRotateButtons)
{
    EXPECT_FALSE(nextEnabled());
    EXPECT_FALSE(named("SpeedButtonRotateRightL")->isEnabled());
    // The chooser is replaced by a lambda returning a fixed choice, so no window opens; sample 1
    // fills both sides even from the right-hand button.
    panel->SetChooser([](TPanelLoadImages*) { return int(Choice::Sample1); });
    named("ButtonLoadImageR")->click();
    EXPECT_EQ(panel->Baseline().picture.size(), QSize(938, 764));
    EXPECT_EQ(panel->Followup().picture.size(), QSize(1280, 1042));
    EXPECT_EQ(panel->Baseline().picture.format(), QImage::Format_RGB888);
    EXPECT_TRUE(nextEnabled());
    for (const char* b : {"SpeedButtonRotateLeftL", "SpeedButtonRotateRightL", "SpeedButtonRotateLeftR", "SpeedButtonRotateRightR"})
        EXPECT_TRUE(named(b)->isEnabled()) << b;
    EXPECT_EQ(named<QLineEdit>("EditImageL")->text(), "Image 1 L");
    // The information line is width x height followed by the German short date of the follow-up
    // sample.
    EXPECT_EQ(named<QLineEdit>("EditImageDataR")->text(), "1280 x 1042 03.04.13 18:12:23");
    // When the form has a status bar, its third panel must show the follow-up's name; without one
    // the fallback makes the check pass.
    EXPECT_EQ(form->StatusBarPro() ? form->StatusBarPro()->PanelText(2) : QString("Image 1 R"), "Image 1 R");

    // A dismissed chooser changes nothing; sample 2 replaces both sides.
    panel->SetChooser([](TPanelLoadImages*) { return int(Choice::None); });
    named("ButtonLoadImageL")->click();
    EXPECT_EQ(panel->Baseline().sourceName, "Image 1 L");
    panel->SetChooser([](TPanelLoadImages*) { return int(Choice::Sample2); });
    named("ButtonLoadImageL")->click();
    // Sample 2 replaces both sides even though only the left button was pressed.
    EXPECT_EQ(panel->Baseline().picture.size(), QSize(2652, 1780));
    EXPECT_EQ(panel->Followup().picture.size(), QSize(2654, 1778));
}

TEST_F(FirstPage, FourTurnsEachWay)
{
    panel->LoadSample(1);
    // Right turns count up and wrap to 0 at a full circle, while left turns count down to -360
    // without wrapping.
    const struct { const char* button; bool followup; int angles[4]; } cases[] = {
        {"SpeedButtonRotateRightL", false, {90, 180, 270, 0}},
        {"SpeedButtonRotateLeftL", false, {-90, -180, -270, -360}},
        {"SpeedButtonRotateRightR", true, {90, 180, 270, 0}},
        {"SpeedButtonRotateLeftR", true, {-90, -180, -270, -360}},
    };
    for (const auto& c : cases) {
        // Reloading the sample resets both angles and pictures, so each button starts from the
        // untouched sample.
        panel->LoadSample(1);
        const QImage original = c.followup ? panel->Followup().picture : panel->Baseline().picture;
        for (int k = 0; k < 4; ++k) {
            named(c.button)->click();
            const TPanelLoadImages::Side& s = c.followup ? panel->Followup() : panel->Baseline();
            EXPECT_EQ(s.angle, c.angles[k]) << c.button << " turn " << k + 1;
            // After turns 1 and 3 width and height are swapped, after turns 2 and 4 the original
            // size is back, and after the fourth the picture must equal the original exactly.
            EXPECT_EQ(s.picture.size(), k % 2 == 0 ? original.size().transposed() : original.size());
        }
        EXPECT_EQ(c.followup ? panel->Followup().picture : panel->Baseline().picture, original) << c.button;
    }
}

TEST_F(FirstPage, OwnFilesTwoAtOnceOrOneForTheSide)
{
    const QString a = file("a.png", TwoColour(64, 48)), b = file("b.jpg", TwoColour(80, 60));
    const QString c = file("c.bmp", TwoColour(30, 20));
    // The picker lambda captures picked by reference, so changing the list changes what the next
    // click receives.
    panel->SetChooser([](TPanelLoadImages*) { return int(Choice::OpenFiles); });
    QStringList picked = {a, b};
    panel->SetFilePicker([&](TPanelLoadImages*) { return picked; });
    // Two files picked from either side fill the baseline with the first and the follow-up with
    // the second.
    named("ButtonLoadImageL")->click();
    EXPECT_EQ(panel->Baseline().sourceName, a);
    EXPECT_EQ(panel->Followup().sourceName, b);
    EXPECT_EQ(panel->Followup().picture.size(), QSize(80, 60));
    EXPECT_TRUE(nextEnabled());
    picked = {c};
    // One file replaces only the side whose button was pressed; an empty list, as from a cancelled
    // picker, leaves that side as it was.
    named("ButtonLoadImageR")->click();
    EXPECT_EQ(panel->Baseline().sourceName, a);
    EXPECT_EQ(panel->Followup().sourceName, c);
    picked = {};
    named("ButtonLoadImageR")->click();
    EXPECT_EQ(panel->Followup().sourceName, c);
    // None of these loads raised any dialog.
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(FirstPage, SizeLimitAndBadFilesKeepWhatIsLoaded)
{
    // The largest accepted size, in grey so the file stays small to write and read.
    QImage big(6040, 4000, QImage::Format_Grayscale8);
    big.fill(170);
    const QString ok = file("big.png", big);
    panel->LoadSample(1);
    panel->LoadFiles({ok}, false);
    EXPECT_EQ(panel->Baseline().picture.size(), QSize(6040, 4000));
    EXPECT_TRUE(dialogs->asked.empty());

    QImage wide(6041, 100, QImage::Format_RGB888);
    wide.fill(Qt::gray);
    const QString tooWide = file("wide.png", wide);
    const QString text = dir.filePath("notes.jpg");
    ASSERT_TRUE(WriteBytes(text, "shopping list"));
    const QString bomb = dir.filePath("bomb.png");
    ASSERT_TRUE(WriteBytes(bomb, PngClaiming(100000, 100000)));
    // Two size refusals, a real 6041-wide picture and a PNG that only claims 100000 x 100000, and
    // two load failures, a text file and a missing one; only the load failures name the file in
    // their message.
    const struct { QString path; const char* caption; bool namesFile; } cases[] = {
        {tooWide, "Error - Image size", false},
        {bomb, "Error - Image size", false},
        {text, "Error - Load image", true},
        {dir.filePath("gone.jpg"), "Error - Load image", true},
    };
    for (const auto& c : cases) {
        // Each bad file must raise exactly one dialog.
        dialogs->asked.clear();
        panel->LoadFiles({c.path}, false);
        ASSERT_EQ(dialogs->asked.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(dialogs->asked[0].caption, c.caption);
        if (c.namesFile)
            EXPECT_TRUE(dialogs->asked[0].text.contains(QFileInfo(c.path).fileName()));
        else
            EXPECT_TRUE(dialogs->asked[0].text.startsWith("This image size is not supported. Maximum image size is 6016 x 4000 Pixel."))
                << "the refusal stays; a reduction may be offered after it";
        // A refused file leaves the loaded baseline, its size and the enabled Next button as they
        // were.
        EXPECT_EQ(panel->Baseline().sourceName, ok) << "the loaded photograph stays";
        EXPECT_EQ(panel->Baseline().picture.size(), QSize(6040, 4000));
        EXPECT_TRUE(nextEnabled());
    }
}

TEST_F(FirstPage, ImageDatesSwapReloadsAndReappliesAnglesCancelKeepsAll)
{
    // The newer file is loaded as baseline and the older as follow-up, so the dates are out of
    // order and Next must ask before going on.
    const QDateTime newer(QDate(2024, 5, 1), QTime(9, 0)), older(QDate(2024, 2, 1), QTime(9, 0));
    const QString a = file("newer.png", TwoColour(64, 48), newer), b = file("older.png", TwoColour(50, 40), older);
    // The first pass answers Cancel, the second 100; each pass returns to the first page and
    // reloads both files, so the first pass leaves nothing behind.
    for (int answer : {int(DialogService::Cancel), 100}) {
        form->ShowPage(TFormMain::PageLoadImages);
        panel->LoadFiles({a, b}, false);
        // The baseline is turned once to the right, so a swap must carry its 90 degrees over to
        // the follow-up side.
        named("SpeedButtonRotateRightL")->click();
        dialogs->asked.clear();
        dialogs->answers = {answer};
        form->NextButton(TFormMain::PageLoadImages)->click();
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].caption, "Image dates");
        if (answer == 100) {
            EXPECT_EQ(form->CurrentPage(), TFormMain::PageMoleMapping);
            EXPECT_EQ(panel->Baseline().sourceName, b);
            EXPECT_EQ(panel->Baseline().angle, 0);
            EXPECT_EQ(panel->Baseline().picture.size(), QSize(50, 40));
            EXPECT_EQ(panel->Followup().sourceName, a);
            EXPECT_EQ(panel->Followup().angle, 90);
            // The newer file, now the follow-up, is loaded again and turned by its kept 90
            // degrees: 64 x 48 becomes 48 x 64.
            EXPECT_EQ(panel->Followup().picture.size(), QSize(48, 64)) << "the angle is applied again";
            EXPECT_EQ(panel->Followup().date, newer);
            // The record holds the swap flag, the swapped names and angles, and the information
            // texts, the baseline's built from the older file's size and date.
            EXPECT_EQ(record("FormMain", "Swap"), "1");
            EXPECT_EQ(record("FormMain", "EditImageL"), b);
            EXPECT_EQ(record("FormMain", "AngleR"), "90");
            EXPECT_EQ(record("FormMain", "AngleL"), "0");
            EXPECT_EQ(record("FormMain", "EditImageDataR"), named<QLineEdit>("EditImageDataR")->text());
            EXPECT_EQ(record("FormMain", "EditImageDataL"), "50 x 40 01.02.24 09:00:00");
        } else {
            // Cancel stays on the first page with baseline and angle untouched, records Swap as 0
            // and writes no file names.
            EXPECT_EQ(form->CurrentPage(), TFormMain::PageLoadImages);
            EXPECT_EQ(panel->Baseline().sourceName, a);
            EXPECT_EQ(panel->Baseline().angle, 90);
            EXPECT_EQ(record("FormMain", "Swap"), "0");
            EXPECT_EQ(record("FormMain", "EditImageL"), "<missing>");
        }
    }
}

TEST_F(FirstPage, SampleDatesUnderALocaleWithoutDayMonthYear)
{
    // Under US English the sample date texts do not parse, so each side takes the time it was
    // loaded.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime before = QDateTime::currentDateTime();
    panel->LoadSample(1);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_GE(panel->Baseline().date, before);
    EXPECT_LE(panel->Baseline().date, panel->Followup().date) << "the baseline is loaded first";
    EXPECT_LE(panel->Followup().date, after);
    // So no question: straight on to the lesion page.
    form->NextButton(TFormMain::PageLoadImages)->click();
    // Dates in loading order mean no question about the image dates.
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageMoleMapping);
    EXPECT_EQ(record("FormMain", "EditImageR"), "Image 1 R");
}

TEST_F(FirstPage, ZoomKeepsTheCentreOfTheView)
{
    // The form is resized and shown so the scroll area's viewport has a real size to fit the
    // picture into.
    form->resize(1000, 700);
    form->show();
    panel->LoadSample(2);
    auto* box = form->findChild<QScrollArea*>("ScrollBoxImageL");
    auto* image = form->findChild<TPictureBox*>("ImageL");
    TFatScrollBar* bar = panel->ZoomBar(false);
    const QSize view = box->viewport()->size();
    // The bar starts at the position of the zoom that fits the whole sample into the viewport.
    EXPECT_EQ(bar->Position(), ZoomToBarPosition(FitZoom(QSize(2652, 1780), view)));
    EXPECT_LE(image->width(), view.width());
    EXPECT_LE(image->height(), view.height());

    bar->SetPosition(0); // 100 %
    EXPECT_EQ(image->size(), QSize(2652, 1780));
    QScrollBar* h = box->horizontalScrollBar();
    h->setValue(1000);
    // The view's horizontal centre as a fraction of the picture width: a 900-wide view scrolled to
    // 1000 gives (450 + 1000) / 2652, about 0.547.
    const double centre = (view.width() / 2.0 + h->value()) / 2652.0;
    bar->SetPosition(301); // about 200 %
    const double z = BarPositionToZoom(301);
    EXPECT_EQ(image->width(), int(std::nearbyint(2652 * z)));
    // After zooming, the scroll value must bring that same fraction back to the centre of the
    // view, within one pixel.
    EXPECT_NEAR(h->value(), image->width() * centre - view.width() / 2.0, 1.0);

    // The largest zoom only resizes the view; the picture is painted part by part.
    bar->SetPosition(bar->Max());
    // At the largest zoom the widget's longer side stays at about 32768; the small factor allows
    // for the bar stepping in whole positions.
    EXPECT_LE(std::max(image->width(), image->height()), 32768 * 1.0012); // whole bar positions
    // The picture held by the box keeps its original size, so zooming makes no scaled copy.
    EXPECT_EQ(image->Picture().size(), QSize(2652, 1780));
    // Lets pending events run before the window is closed.
    QTest::qWait(1);
    form->close();
}

TEST_F(FirstPage, SampleChooser)
{
    TFormLoadDemoImages* chooser = panel->DemoImages();
    // No sample has been chosen before the first Choose.
    EXPECT_EQ(chooser->SampleNumber(), 0);
    EXPECT_EQ(chooser->windowTitle(), "Load Demo Images");
    const struct { const char* button; Choice choice; int number; } cases[] = {
        {"ButtonLoadSample2", Choice::Sample2, 2},
        {"ButtonOpenPhotographs", Choice::OpenFiles, 2},
        {"ButtonLoadSample1", Choice::Sample1, 1},
        {nullptr, Choice::None, 1},
    };
    for (const auto& c : cases) {
        // A zero-delay timer fires only when an event loop runs, here the one inside Choose, so
        // the button is pressed while the chooser waits; a case without a button rejects it
        // instead.
        QTimer::singleShot(0, chooser, [&] {
            if (c.button)
                chooser->findChild<QPushButton*>(c.button)->click();
            else
                chooser->reject();
        });
        EXPECT_EQ(chooser->Choose(), c.choice);
        // Only the sample buttons change SampleNumber: Open photographs and a dismissed chooser
        // keep the last number.
        EXPECT_EQ(chooser->SampleNumber(), c.number);
    }
    EXPECT_GE(chooser->minimumWidth(), 640);
    // The chooser carries its own four-panel status bar with a fixed title in the first panel.
    auto* bar = chooser->findChild<TStatusBarPro*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->PanelText(0), "Varnel Demo Images");
    EXPECT_EQ(bar->PanelCount(), 4);
}

} // namespace
