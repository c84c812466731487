// Photographs of every kind people bring, loaded on the first page as a person loads them
// (the open dialog, both at once), the large ones after the offered reduction; each pair
// is then replayed from a run record naming what the page loaded, to the end: results.json
// (the reduced 6040 x 4530 pair too).
#include "LoadingFiles.h"
#include "PhotographKinds.h"
#include "app/WizardTestSupport.h"

#include "app/TFormLoadDemoImages.h"
#include "app/TPanelLoadImages.h"
#include "platform/core/IniFile.h"
#include "workflow/ImageLoading.h"
#include "workflow/PhotoReduction.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

using namespace varnel;
using namespace loadingtest;
using Choice = TFormLoadDemoImages::Choice;

namespace {

const QString Bin = QStringLiteral(VARNEL_BINARY_DIR);

bool RunTool(const QString& program, const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(Bin + "/" + program, args);
    const bool done = p.waitForFinished(600000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class PhotographKindsPage : public test::WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        ASSERT_TRUE(HaveConvert()) << "ImageMagick's convert writes the test photographs; scripts/setup installs it";
        panel = form->PanelLoadImages();
        panel->SetChooser([](TPanelLoadImages*) { return int(Choice::OpenFiles); });
        panel->SetFilePicker([this](TPanelLoadImages*) { return picked; });
    }
    // Draws a pair with its run record into `folder`.
    void DrawPair(const QString& folder, const QStringList& sizes)
    {
        QString err;
        ASSERT_TRUE(RunTool("varnel-photogen", QStringList{"--seed", "7", "--moles", "14", "--quiet", "--out-dir", folder} + sizes, &err))
            << err.toStdString();
    }
    // "Load image", "Open photographs...", both photographs chosen at once.
    void LoadBoth(const QString& baseline, const QString& followup)
    {
        picked = {baseline, followup};
        form->findChild<QAbstractButton*>("ButtonLoadImageL")->click();
    }
    // Replays the pair's record with the names the first page loaded; true with results.json.
    void ExpectReplayEndsWithResults(const QString& pairFolder, const QString& tag)
    {
        IniFile ini;
        ASSERT_TRUE(ini.load(pairFolder + "/record.ini"));
        ExpectReplayEndsWithResults(ini, tag);
    }
    void ExpectReplayEndsWithResults(IniFile ini, const QString& tag)
    {
        ini.setValue("FormMain", "EditImageL", panel->Baseline().sourceName);
        ini.setValue("FormMain", "EditImageR", panel->Followup().sourceName);
        const QString record = dir.filePath(tag + ".ini"), out = dir.filePath("out-" + tag);
        ASSERT_TRUE(ini.save(record));
        QString err;
        EXPECT_TRUE(RunTool("varnel-home", {"--replay", record, "--out-dir", out}, &err)) << err.toStdString();
        EXPECT_TRUE(QFileInfo(out + "/results.json").size() > 0) << tag.toStdString();
        EXPECT_TRUE(QFileInfo(out + "/baseline_crop.png").size() > 0) << tag.toStdString();
    }

    TPanelLoadImages* panel = nullptr;
    QStringList picked;
};

} // namespace

TEST_F(PhotographKindsPage, EveryKindLoadsOnTheFirstPageAndReplaysToTheEnd)
{
    const QString pair = dir.filePath("pair");
    DrawPair(pair, {"--size", "480x360", "--followup-size", "520x380"});
    QString png[2];
    for (int i = 0; i < 2; ++i) {
        png[i] = dir.filePath(i ? "followup.png" : "baseline.png");
        ASSERT_TRUE(QImage(pair + (i ? "/followup.jpg" : "/baseline.jpg")).save(png[i]));
    }
    for (Kind kind : {Kind::Heic, Kind::Webp, Kind::Tiff, Kind::Png16, Kind::CmykJpeg}) {
        SCOPED_TRACE(KindName(kind));
        const QString tag = QStringLiteral("kind%1").arg(int(kind));
        const QString b = WriteKind(kind, png[0], dir.filePath(tag + "-baseline"));
        const QString f = WriteKind(kind, png[1], dir.filePath(tag + "-followup"));
        ASSERT_FALSE(b.isEmpty() || f.isEmpty());
        dialogs->asked.clear();
        LoadBoth(b, f);
        EXPECT_TRUE(dialogs->asked.empty()) << "no question, no refusal";
        EXPECT_EQ(panel->Baseline().sourceName, b);
        EXPECT_EQ(panel->Followup().sourceName, f);
        EXPECT_EQ(panel->Baseline().picture.size(), QSize(480, 360));
        EXPECT_EQ(panel->Followup().picture.size(), QSize(520, 380));
        EXPECT_TRUE(panel->BothLoaded());
        ExpectReplayEndsWithResults(pair, tag);
    }
}

TEST_F(PhotographKindsPage, LargePhotographsLoadAfterTheOfferedReductionAndTheRecordNamesTheCopies)
{
    // Both photographs 8000 x 6000, as a 48-megapixel phone takes them.
    const QString pair = dir.filePath("pair");
    DrawPair(pair, {"--size", "604x453", "--followup-size", "604x453"});
    QString large[2];
    for (int i = 0; i < 2; ++i) {
        const QImage small(pair + (i ? "/followup.jpg" : "/baseline.jpg"));
        large[i] = dir.filePath(i ? "IMG_2.jpg" : "IMG_1.jpg");
        ASSERT_TRUE(small.scaled(8000, 6000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(large[i], "JPG", 90));
    }
    // First the refusal is kept: Cancel leaves the page as it was.
    dialogs->answers = {DialogService::Cancel};
    LoadBoth(large[0], large[1]);
    ASSERT_GE(dialogs->asked.size(), 1u);
    const DialogService::Request& q = dialogs->asked[0];
    EXPECT_EQ(q.caption, "Error - Image size");
    EXPECT_TRUE(q.title.contains("IMG_1.jpg") && q.title.contains("8000 x 6000")) << q.title.toStdString();
    EXPECT_TRUE(q.text.startsWith("This image size is not supported. Maximum image size is 6016 x 4000 Pixel."));
    EXPECT_TRUE(q.text.contains("6040 x 4530"));
    ASSERT_EQ(q.custom.size(), 1u);
    EXPECT_EQ(q.custom[0].text, "Reduce");
    EXPECT_TRUE(panel->Baseline().picture.isNull());

    // Then "Reduce" for both.
    dialogs->asked.clear();
    dialogs->answers = {q.custom[0].result, q.custom[0].result};
    LoadBoth(large[0], large[1]);
    EXPECT_EQ(dialogs->asked.size(), 2u);
    ASSERT_TRUE(panel->BothLoaded());
    for (const TPanelLoadImages::Side* side : {&panel->Baseline(), &panel->Followup()}) {
        EXPECT_EQ(side->picture.size(), QSize(6040, 4530));
        EXPECT_TRUE(side->sourceName.startsWith(tempPath(""))) << side->sourceName.toStdString();
        EXPECT_TRUE(side->sourceName.contains("-reduced")) << side->sourceName.toStdString();
    }
    EXPECT_EQ(QImageReader(large[0]).size(), QSize(8000, 6000)) << "the originals stay as they are";
    panel->WriteSettings();
    IniFile ini;
    ASSERT_TRUE(ini.load(session->Record().Path()));
    EXPECT_EQ(ini.value("FormMain", "EditImageL", ""), panel->Baseline().sourceName);
    EXPECT_EQ(ini.value("FormMain", "EditImageR", ""), panel->Followup().sourceName);

    // The reduced pair is analysed to the end. The drawn pair's places (markers, region, skin
    // spot) were given for 604 x 453; the copies are exactly ten times larger, and so is the
    // follow-up half's offset in the lesion page's picture (604 + 8 -> 6040 + 8).
    IniFile drawn;
    ASSERT_TRUE(drawn.load(pair + "/record.ini"));
    for (const QString& section : {QStringLiteral("FrameMoleMapping"), QStringLiteral("FrameShowTrafo"),
                                   QStringLiteral("FrameShowSkinTone")}) {
        for (const QString& key : drawn.keys(section)) {
            int v = drawn.value(section, key).toInt();
            const bool followupHalf = section == "FrameMoleMapping" && key.endsWith("x") && key.mid(1, 1) == "1";
            v = followupHalf ? (v - 612) * 10 + 6048 : v * 10;
            drawn.setValue(section, key, QString::number(v));
        }
    }
    ExpectReplayEndsWithResults(drawn, "large");
}
