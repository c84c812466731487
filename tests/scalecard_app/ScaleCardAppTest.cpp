// The scale card in the program: the printed PDF measures what it says, the command lines, a
// comparison that takes its scale from the cards instead of a typed width, the first page's line
// and its one question for the printed side, and the width dialog's measured width.
#include "app/WizardTestSupport.h"

#include "app/ScaleCardSettings.h"
#include "app/TFormEnterRegionSize.h"
#include "app/TPanelLoadImages.h"
#include "workflow/ScaleCard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace varnel;

namespace {

const QString Program = QStringLiteral(VARNEL_BINARY_DIR "/varnel-home");
const QString Generator = QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen");

struct ProcessRun {
    int exitCode = -1;
    QString out, err;
};

ProcessRun Execute(const QString& program, const QStringList& args, int timeoutMs = 300000)
{
    QProcess p;
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QJsonObject ReadJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A generated pair; the follow-up (and with `both` the baseline) holds the card.
void GeneratePair(const QTemporaryDir& dir, const QStringList& extra)
{
    const ProcessRun r = Execute(Generator, QStringList{"--out-dir", dir.path(), "--quiet"} + extra);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST(ScaleCardPdf, TheMarkerSideInPointsIsTheStatedMillimetres)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("card.pdf");
    const ProcessRun written = Execute(Program, {"--scale-card", pdf});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();

    // One A4 page (no printer in the test: the report's paper is A4).
    const ProcessRun info = Execute("pdfinfo", {pdf});
    ASSERT_EQ(info.exitCode, 0) << "pdfinfo (poppler-utils) is needed";
    EXPECT_TRUE(info.out.contains(QRegularExpression("Pages:\\s+1\\n")));
    const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info.out);
    ASSERT_TRUE(size.hasMatch()) << info.out.toStdString();
    const double pageWidthPt = size.captured(1).toDouble(), pageHeightPt = size.captured(2).toDouble();
    EXPECT_NEAR(pageWidthPt, 210.0 / 25.4 * 72.0, 0.5);
    EXPECT_NEAR(pageHeightPt, 297.0 / 25.4 * 72.0, 0.5);

    // Rendered at 254 dots per inch, 10 pixels a millimetre of paper: the marker is found there
    // and measured from its corners.
    const ProcessRun render = Execute("pdftoppm", {"-r", "254", "-png", "-singlefile", pdf, dir.filePath("card")});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    const QImage page(dir.filePath("card.png"));
    ASSERT_FALSE(page.isNull());
    const double pxPerPt = page.width() / pageWidthPt;
    EXPECT_NEAR(page.height() / pageHeightPt, pxPerPt, 0.01);
    const ScaleCardFind f = FindScaleCard(page);
    ASSERT_TRUE(f.found);
    EXPECT_LT(f.obliquityDeg, 1.0);
    double sidePx = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF d = f.corners[std::size_t((i + 1) % 4)] - f.corners[std::size_t(i)];
        sidePx += std::hypot(d.x(), d.y()) / 4;
    }
    const double sidePt = sidePx / pxPerPt;
    EXPECT_NEAR(sidePt, scalecard::MarkerSideMm / 25.4 * 72.0, 0.3);
    // Upright, where the page puts it: its top-left corner 25 mm and 37 mm from the paper's.
    const double mmPerPx = 25.4 / 72.0 / pxPerPt;
    EXPECT_NEAR(f.corners[0].x() * mmPerPx, 25.0, 0.3);
    EXPECT_NEAR(f.corners[0].y() * mmPerPx, 37.0, 0.3);

    // The page says how to print and check it.
    const ProcessRun text = Execute("pdftotext", {pdf, "-"});
    ASSERT_EQ(text.exitCode, 0);
    const QString words = text.out.simplified();
    for (const char* phrase : {"100 %", "Fit to page", "ruler", "30 mm"})
        EXPECT_TRUE(words.contains(QLatin1String(phrase))) << phrase;
}

TEST(ScaleCardCommand, MeasureScalePrintsTheScaleOrSaysThereIsNoCard)
{
    QTemporaryDir dir;
    GeneratePair(dir, {"--seed", "3", "--size", "800x600", "--pixels-per-mm", "5", "--scale", "1.1", "--scale-card",
                       "followup", "--card-tilt", "20"});
    const double truth = ReadJson(dir.filePath("truth.json"))["scale_card"].toObject()["followup"].toObject()["pixels_per_mm"].toDouble();
    ASSERT_NEAR(truth, 5.5, 1e-6);

    const ProcessRun found = Execute(Program, {"--measure-scale", dir.filePath("followup.jpg")});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    const QStringList numbers = found.out.split('\n').first().split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(numbers.size(), 9) << found.out.toStdString();
    EXPECT_NEAR(numbers[0].toDouble(), truth, truth * 0.01);

    const ProcessRun none = Execute(Program, {"--measure-scale", dir.filePath("baseline.jpg")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains("No scale card found")) << none.err.toStdString();

    // A print measured at 29 mm: the same photograph, 30/29 times the pixels per real millimetre.
    const ProcessRun side = Execute(Program, {"--measure-scale", dir.filePath("followup.jpg"), "--marker-side", "29"});
    ASSERT_EQ(side.exitCode, 0);
    EXPECT_NEAR(side.out.split(' ').first().toDouble(), numbers[0].toDouble() * 30.0 / 29.0, 0.001);

    for (const QStringList& wrong : {QStringList{"--measure-scale"}, QStringList{"--measure-scale", "a.jpg", "--marker-side", "2"},
                                     QStringList{"--scale-card", "a.pdf", "--measure-scale", "b.jpg"},
                                     QStringList{"--measure-scale", dir.filePath("missing.jpg")}})
        EXPECT_EQ(Execute(Program, wrong).exitCode, 2) << wrong.join(' ').toStdString();
}

TEST(ScaleCardReplay, BothCardsGiveTheScaleWithoutATypedWidthAndAreNoMoles)
{
    QTemporaryDir dir;
    // The card's marker stands inside the analysis region, where it would look like a mole.
    GeneratePair(dir, {"--seed", "8", "--size", "1000x760", "--pixels-per-mm", "5", "--scale", "1.15", "--rotation", "4",
                       "--scale-card", "both", "--card-at", "420,380", "--card-tilt", "12"});
    QFile record(dir.filePath("record.ini"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(record.readAll());
    EXPECT_TRUE(text.contains("ScaleCard=1"));
    EXPECT_FALSE(text.contains("EditEstRegionWidthText"));

    const ProcessRun replay = Execute(Program, {"--replay", dir.filePath("record.ini"), "--out-dir", dir.filePath("out")});
    ASSERT_EQ(replay.exitCode, 0) << replay.err.toStdString();
    const QJsonObject truth = ReadJson(dir.filePath("truth.json"));
    const QJsonObject crops = ReadJson(dir.filePath("out/crops.json"));
    const QJsonObject results = ReadJson(dir.filePath("out/results.json"));
    // The crops' scale is the follow-up's card seen in the region pictures: every diameter the
    // analysis reports is within a per cent of the one the true scale gives.
    const double scaleR = crops["scale_factor_followup"].toDouble();
    const double trueScale = truth["followup"].toObject()["pixels_per_mm"].toDouble() * scaleR;
    const double measured = crops["pixels_per_mm"].toDouble();
    EXPECT_NEAR(measured, trueScale, trueScale * 0.01);
    const QJsonArray naevi = results["naevi"].toArray();
    ASSERT_FALSE(naevi.isEmpty());
    for (const QJsonValue& v : naevi) {
        const QJsonObject n = v.toObject();
        const double areaDiameter = 2.0 * std::sqrt(n["area_px"].toDouble() / M_PI) / measured;
        EXPECT_NEAR(n["diameter_mm"].toDouble(), areaDiameter, 0.02 * areaDiameter + 1e-9);
    }

    // No mole of the follow-up lies on its card.
    const QJsonObject region = crops["region"].toObject();
    QPolygonF marker;
    for (const QJsonValue& c : truth["scale_card"].toObject()["followup"].toObject()["corners"].toArray())
        marker << QPointF(c.toArray()[0].toDouble() * scaleR - region["left"].toInt(),
                          c.toArray()[1].toDouble() * scaleR - region["top"].toInt());
    ASSERT_EQ(marker.size(), 4);
    ASSERT_TRUE(QRectF(0, 0, region["width"].toInt(), region["height"].toInt()).contains(marker.boundingRect().center()))
        << "the card must stand in the region for this test";
    for (const QJsonValue& v : naevi) {
        const QJsonObject n = v.toObject();
        if (n["image"].toString() == "followup")
            EXPECT_FALSE(marker.boundingRect().adjusted(-5, -5, 5, 5).contains(QPointF(n["x"].toDouble(), n["y"].toDouble())))
                << "mole " << n["id"].toInt() << " on the card";
    }
}

class ScaleCardFirstPage : public test::WizardTest {};

TEST_F(ScaleCardFirstPage, SaysTheCardWasFoundAndAsksForThePrintedSideOnce)
{
    QTemporaryDir pair;
    GeneratePair(pair, {"--seed", "4", "--size", "900x700", "--pixels-per-mm", "6", "--scale-card", "followup", "--card-tilt", "5"});
    const double truth = ReadJson(pair.filePath("truth.json"))["scale_card"].toObject()["followup"].toObject()["pixels_per_mm"].toDouble();
    TPanelLoadImages* panel = form->PanelLoadImages();
    int asked = 0;
    panel->SetMarkerSideAsker([&asked](TPanelLoadImages*) {
        ++asked;
        return 29.5;
    });
    panel->LoadFiles({pair.filePath("baseline.jpg"), pair.filePath("followup.jpg")}, false);
    ASSERT_TRUE(panel->BothLoaded());
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(ConfirmedMarkerSideMm(), 29.5);
    auto* left = form->findChild<QLabel*>("LabelScaleCardL");
    auto* right = form->findChild<QLabel*>("LabelScaleCardR");
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->text().isEmpty());
    // Measured with the confirmed side: 30 / 29.5 times the pixels per millimetre of the layout.
    const QRegularExpressionMatch said = QRegularExpression("^scale card found: ([0-9.,]+) pixels per millimetre$").match(right->text());
    ASSERT_TRUE(said.hasMatch()) << right->text().toStdString();
    EXPECT_NEAR(QLocale().toDouble(said.captured(1)), truth * 30.0 / 29.5, truth * 0.01 + 0.05);
    // Asked once: a second load does not ask again, nor a new program run (the side is kept).
    panel->LoadFiles({pair.filePath("followup.jpg")}, true);
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(MarkerSideForFinding(), 29.5);

    // "Print scale card...": the PDF where the person chose, and how to print it.
    const QString pdf = dir.filePath("my-card.pdf");
    panel->SetScaleCardPathPicker([pdf](TPanelLoadImages*) { return pdf; });
    dialogs->answers = {101}; // Close
    auto* button = form->findChild<QPushButton*>("ButtonPrintScaleCard");
    ASSERT_TRUE(button);
    button->click();
    EXPECT_TRUE(QFile::exists(pdf));
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_TRUE(dialogs->asked.back().text.contains("Fit to page"));
}

TEST_F(ScaleCardFirstPage, TheWidthDialogStartsWithTheMeasuredWidthAndStaysEditable)
{
    TFormEnterRegionSize dialog;
    dialog.SetRegion(QImage(400, 300, QImage::Format_RGB888), 2260);
    dialog.SetMeasured("23", 9.83);
    dialog.EditEstRegionWidth()->setText("23");
    EXPECT_TRUE(dialog.IsMeasured());
    EXPECT_TRUE(dialog.LabelScale()->text().contains("Measured with the scale card: 9.8 pixels per millimetre"));
    dialog.EditEstRegionWidth()->setText("24");
    EXPECT_FALSE(dialog.IsMeasured());
    EXPECT_FALSE(dialog.LabelScale()->text().contains("scale card"));
    dialog.SetMeasured(QString(), 0.0);
    dialog.EditEstRegionWidth()->setText("");
    EXPECT_FALSE(dialog.IsMeasured());
}

} // namespace
