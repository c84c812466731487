// The analysis region page and the skin tone page as a person uses them, and a replay of the
// record they write.
#include "app/AppTestSupport.h"
#include "support/RegionWidthAnswer.h"
#include "support/SyntheticSkin.h"

#include "workflow/ImageLoading.h"
#include "workflow/RunReplay.h"
#include "app/TFormEnterRegionSize.h"
#include "app/TFrameShowSkinTone.h"
#include "app/TFrameShowTrafo.h"
#include "workflow/ComparisonSession.h"
#include "platform/TCircularNode.h"
#include "platform/TRectangularNode.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/IniFile.h"
#include "workflow/LesionPairing.h"
#include "registration/TrafoWarp.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace varnel;

namespace {

// A fixed test picture whose channels are modular ramps in x, y and x + y. The seed shifts the red
// and green ramps, so two seeds give different pictures and a crop cut at the wrong place shows
// up. For example, seed 1 at (0, 0) is (1, 3, 0).
QImage Pattern(QSize size, int seed)
{
    QImage img(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 5 + seed * 3) % 256, ((x + y) * 3) % 256));
    return img;
}

// Fixture for the region and skin tone pages over one fresh session per test. record() reads back
// what the pages wrote.
class RegionPages : public test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    }
    void TearDown() override
    {
        // Both pages are released before the session they were built from.
        trafo.reset();
        skin.reset();
        session.reset();
        AppTest::TearDown();
    }
    // The region page shown at 900 x 500 with two 400 x 300 pictures, prepared.
    void showTrafoPage(const QImage& l = Pattern({400, 300}, 1), const QImage& r = Pattern({400, 300}, 2),
                       double factorL = 1.0, double factorR = 1.0)
    {
        // factorL and factorR go straight to SetPictures. NextChecksTheWidth passes 1.5 for the
        // baseline to check the resampled case.
        trafo = std::make_unique<TFrameShowTrafo>(*session);
        trafo->resize(900, 500);
        trafo->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(trafo.get()));
        trafo->SetPictures(l, r, factorL, factorR);
        trafo->PrepareRegion();
    }
    void showSkinPage(const QImage& l, const QImage& r)
    {
        // The skin page is given its crops directly, so it can be tested without the region page.
        skin = std::make_unique<TFrameShowSkinTone>(*session);
        skin->resize(900, 500);
        skin->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(skin.get()));
        skin->SetCrops(l, r);
        skin->PrepareSkinTone();
    }
    QString record(const char* section, const char* key)
    {
        IniFile ini;
        ini.load(session->Record().Path());
        return ini.value(section, key, "<missing>");
    }
    // Drags a node by (dx, dy) screen pixels with the mouse.
    static void dragNode(TSimpleGraph* g, TGraphNode* n, QPoint by)
    {
        // The press point is a quarter of the node's height below its centre, converted from graph
        // to viewport coordinates.
        const QPoint from = g->fromGraph(n->rect().center() + QPointF(0, n->rect().height() / 4));
        QWidget* vp = g->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // QPoint division rounds, so a drag by (30, 20) moves through (8, 5), (15, 10), (23, 15)
        // and (30, 20). The release lands on the exact end point.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(vp, from + by * i / 4);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, from + by);
    }
    static double fitZoom(const QWidget* graph, QSize picture)
    {
        const QRect c = graph->parentWidget()->contentsRect();
        // The smaller of the two ratios makes the whole picture fit. A 400 x 300 picture in a 400
        // x 250 area gives min(1.0, 0.833) = 0.833.
        return std::min(double(c.width()) / picture.width(), double(c.height()) / picture.height());
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFrameShowTrafo> trafo;
    std::unique_ptr<TFrameShowSkinTone> skin;
};

TEST_F(RegionPages, StartRectangleZoomAndMarkerRules)
{
    showTrafoPage();
    ASSERT_TRUE(trafo->RectLeft() && trafo->RectRight());
    // The start rectangle has 15% margins and 70% size: 400 x 300 gives 60, 45, 280, 210.
    EXPECT_EQ(trafo->RectLeft()->rect(), QRectF(60, 45, 280, 210));
    EXPECT_EQ(trafo->RectRight()->rect(), QRectF(60, 45, 280, 210));
    // At the start only the baseline rectangle is selected.
    EXPECT_TRUE(trafo->RectLeft()->isObjectSelected());
    EXPECT_FALSE(trafo->RectRight()->isObjectSelected());
    EXPECT_EQ(trafo->RectLeft()->pen().color(), QColor(0x61, 0x9C, 0xDB));
    // The identity warp leaves the baseline as it is.
    EXPECT_EQ(trafo->GraphLeft()->background(), Pattern({400, 300}, 1));

    const double z = fitZoom(trafo->GraphLeft(), {400, 300});
    for (TSimpleGraph* g : {trafo->GraphLeft(), trafo->GraphRight()}) {
        // The graphs report zoom in percent, hence the factor of 100.
        EXPECT_NEAR(g->zoom(), z * 100, 1e-9);
        EXPECT_EQ(g->markerSize(), int(12 / z + 4));
        // The pen width is 2.5 / z rounded through + 0.5 and truncation, never below 1. At z = 0.5
        // that is int(5.5) = 5.
        EXPECT_EQ(g->objects().front()->pen().widthF(), std::max(1, int(2.5 / z + 0.5)));
    }
    // Shrinking the page and letting events run makes the graphs fit again, so the zoom has to
    // drop.
    trafo->resize(500, 260);
    QApplication::processEvents();
    const double z2 = fitZoom(trafo->GraphLeft(), {400, 300});
    EXPECT_LT(z2, z);
    EXPECT_NEAR(trafo->GraphRight()->zoom(), z2 * 100, 1e-9);
    EXPECT_EQ(trafo->GraphRight()->markerSize(), int(5 / z2 + 4));
    EXPECT_EQ(trafo->GraphRight()->objects().front()->pen().widthF(), std::max(1, int(2.5 / z2 + 0.5)));
}

TEST_F(RegionPages, RectanglesAndScrollingStayInStep)
{
    showTrafoPage();
    TSimpleGraph* gl = trafo->GraphLeft();
    TSimpleGraph* gr = trafo->GraphRight();
    // Dragging one rectangle selects it, clears the other's selection and moves the other to the
    // same place.
    dragNode(gr, trafo->RectRight(), QPoint(30, 20));
    EXPECT_TRUE(trafo->RectRight()->isObjectSelected());
    EXPECT_FALSE(trafo->RectLeft()->isObjectSelected());
    EXPECT_NE(trafo->RectRight()->rect(), QRectF(60, 45, 280, 210));
    EXPECT_EQ(trafo->RectLeft()->rect(), trafo->RectRight()->rect());
    dragNode(gl, trafo->RectLeft(), QPoint(-10, -5));
    EXPECT_FALSE(trafo->RectRight()->isObjectSelected());
    EXPECT_EQ(trafo->RectRight()->rect(), trafo->RectLeft()->rect());

    // At 400 percent the scroll ranges are wide enough for 77 to be a real position, which the
    // assertion checks.
    for (TSimpleGraph* g : {gl, gr})
        g->setZoom(400);
    ASSERT_GT(gr->horizontalScrollBar()->maximum(), 100);
    // Scroll positions follow in both directions, horizontally and vertically.
    gr->horizontalScrollBar()->setValue(77);
    gr->verticalScrollBar()->setValue(55);
    EXPECT_EQ(gl->horizontalScrollBar()->value(), 77);
    EXPECT_EQ(gl->verticalScrollBar()->value(), 55);
    gl->horizontalScrollBar()->setValue(12);
    EXPECT_EQ(gr->horizontalScrollBar()->value(), 12);
}

TEST_F(RegionPages, NextChecksTheWidthAndHandsOverTheCrops)
{
    using Icon = DialogService::Icon;
    // The 280-pixel start rectangle; the baseline was resampled by 1.5.
    struct Case {
        const char* width;   // null: the dialog is closed
        bool accepted;
        const char* message; // expected text, or null for none
        const char* estPpMM;
        bool doubted = false; // then the question about the scale, answered "The width is right"
    } cases[] = {
        {"5", true, nullptr, "5.6"},  // native 3.73
        {"19", true, "You are using a low image resolution. The results may be inaccurate.", "1.47368421052632", true},  // native 0.98
        {"38", false, "The image resolution is too low for analysis.", nullptr},   // native 0.49
        {"251", false, "The size specification can not be used for a meaningful analysis. The required value must be between 3 cm and 250 cm.", nullptr},
        {"", false, "Invalid size specifcation.", nullptr},
        {nullptr, false, nullptr, nullptr},
    };
    // Each case rebuilds the session and the page, so the record and the dialog state start empty.
    // The 280-pixel width over 5 cm gives 5.6 px/mm, which is 3.73 after dividing by the 1.5
    // factor. 19 cm gives 1.47, below 3, so the plausibility question follows. 38 cm ends with the
    // "too low" message and no question.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width ? c.width : "closed");
        trafo.reset();
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
        showTrafoPage(Pattern({400, 300}, 1), Pattern({400, 300}, 2), 1.5, 1.0);
        dialogs->asked.clear();
        // The queue answers the message with Ok and the plausibility question with 101. Without a
        // message, the Ok is dropped so 101 comes first.
        dialogs->answers = {DialogService::Ok, 101};
        if (!c.message)
            dialogs->answers.erase(dialogs->answers.begin());
        // A null QString closes the dialog without a width.
        test::RegionWidthAnswer answer(c.width ? QString::fromLatin1(c.width) : QString());
        EXPECT_EQ(trafo->AcceptRegion(), c.accepted);
        // The width dialog opens exactly once in each case, whether the width is taken or not.
        EXPECT_EQ(answer.answered, 1);
        ASSERT_EQ(dialogs->asked.size(), (c.message ? 1u : 0u) + (c.doubted ? 1u : 0u));
        if (c.doubted)
            EXPECT_EQ(dialogs->asked.back().caption, "Check the width");
        if (c.message) {
            EXPECT_EQ(dialogs->asked[0].text, QString::fromLatin1(c.message));
            // The three titled messages carry a warning icon; the plain one none.
            EXPECT_EQ(dialogs->asked[0].icon, dialogs->asked[0].caption.isEmpty() ? Icon::None : Icon::Warning);
        }
        if (!c.width) {
            // A closed dialog writes no region at all.
            EXPECT_EQ(record("FrameShowTrafo", "gnLWidth"), "<missing>");
            continue;
        }
        // The typed width and the rectangle are recorded even when the width is refused. EstPpMM
        // appears only for accepted widths.
        EXPECT_EQ(record("FormEnterRegionSize", "EditEstRegionWidthText"), c.width);
        EXPECT_EQ(record("FrameShowTrafo", "gnLLeft"), "60");
        EXPECT_EQ(record("FrameShowTrafo", "gnLTop"), "45");
        EXPECT_EQ(record("FrameShowTrafo", "gnLWidth"), "280");
        EXPECT_EQ(record("FrameShowTrafo", "gnLHeight"), "210");
        EXPECT_EQ(record("FrameShowTrafo", "EstPpMM"), c.estPpMM ? c.estPpMM : "<missing>");
        if (c.accepted) {
            // The crops are cut at the rectangle's picture coordinates. The 1.5 factor changes
            // only the scale, not where the cut is made.
            EXPECT_EQ(trafo->CropBaseline(), Pattern({400, 300}, 1).copy(60, 45, 280, 210));
            EXPECT_EQ(trafo->CropFollowup(), Pattern({400, 300}, 2).copy(60, 45, 280, 210));
        }
    }
}

TEST_F(RegionPages, WidthDialogStartsEmptyAndTakesEnterAsOk)
{
    showTrafoPage();
    TFormEnterRegionSize* form = trafo->FormEnterRegionSize();
    // Empty, not a suggested width that could be taken over unread.
    EXPECT_EQ(form->WidthText(), "");
    // Fixed size, title and right alignment of the width dialog.
    EXPECT_EQ(form->size(), QSize(361, 373));
    EXPECT_EQ(form->windowTitle(), "Enter analysis region width");
    EXPECT_TRUE(form->EditEstRegionWidth()->alignment() & Qt::AlignRight);
    // Only digits get in.
    QTest::keyClicks(form->EditEstRegionWidth(), "x-7");
    // Only the digit of "x-7" gets in.
    EXPECT_EQ(form->WidthText(), "7");

    QTimer::singleShot(50, [form] {
        // The 7 typed above is gone: every opening starts empty.
        EXPECT_EQ(form->WidthText(), "") << "every question starts empty";
        form->EditEstRegionWidth()->setText("8");
        QTest::keyClick(form->EditEstRegionWidth(), Qt::Key_Return);
    });
    EXPECT_TRUE(trafo->AcceptRegion()); // 280 px over 80 mm: 3.5 px/mm
    EXPECT_EQ(record("FormEnterRegionSize", "EditEstRegionWidthText"), "8");
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(RegionPages, WidthDialogShowsWhatTheWidthMeansAndAsksAboutAnImplausibleScale)
{
    // A 2000-pixel photograph: the 1400-pixel start rectangle at 50 cm is 2.8 px/mm, at 19 cm 7.4.
    showTrafoPage(Pattern({2000, 1500}, 1), Pattern({2000, 1500}, 2));
    TFormEnterRegionSize* form = trafo->FormEnterRegionSize();
    QString shownAt50;
    QImage previewAt50;
    QTimer::singleShot(20, [&] {
        form->EditEstRegionWidth()->setText("50");
        shownAt50 = form->LabelScale()->text();
        previewAt50 = form->LabelRegionPreview()->pixmap().toImage();
        form->ButtonOk()->click();
    });
    // Closed and Enter take "Change the width": nothing is cut, the page stays.
    EXPECT_FALSE(trafo->AcceptRegion());
    // The note about an unusual scale appears beside the width while it is typed, before any
    // question.
    EXPECT_EQ(shownAt50, "2.8 pixels per millimetre; the bar below is 1 cm on the skin. Unusual for a photograph of skin (3 to 40).");
    EXPECT_FALSE(previewAt50.isNull());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    const DialogService::Request q = dialogs->asked[0];
    EXPECT_EQ(q.caption, "Check the width");
    EXPECT_EQ(q.icon, DialogService::Icon::Warning);
    EXPECT_EQ(q.text, "At 50 cm, one millimetre of skin is only 2.8 pixels wide in the photograph; photographs of skin "
                      "usually have 3 to 40 pixels per millimetre. Is the region really 50 cm wide?");
    ASSERT_EQ(q.custom.size(), 2u);
    EXPECT_EQ(q.custom[0].text, "Change the width");
    // The default is "Change the width", so Enter or closing the box give that answer.
    EXPECT_EQ(q.defaultResult, q.custom[0].result);
    // Nothing was cut, so the crop is still null.
    EXPECT_TRUE(trafo->CropBaseline().isNull());

    // Asked again, the width as typed is there to correct.
    QString startText;
    QTimer::singleShot(20, [&] {
        startText = form->WidthText();
        form->EditEstRegionWidth()->setText("19");
        form->ButtonOk()->click();
    });
    EXPECT_TRUE(trafo->AcceptRegion());
    // A width that was doubted is offered again, unlike the empty start of a fresh question.
    EXPECT_EQ(startText, "50");
    // Still one question, since 7.4 lies within 3 to 40.
    EXPECT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(record("FrameShowTrafo", "EstPpMM"), "7.36842105263158");
    // The label for a plausible scale has no note about it being unusual.
    EXPECT_EQ(form->LabelScale()->text(), "7.4 pixels per millimetre; the bar below is 1 cm on the skin.");

    // "The width is right" goes on with the implausible scale.
    dialogs->answers = {101};
    test::RegionWidthAnswer answer(QStringLiteral("60"));
    EXPECT_TRUE(trafo->AcceptRegion());
    EXPECT_EQ(record("FrameShowTrafo", "EstPpMM"), "2.33333333333333");
}

TEST_F(RegionPages, OneCentimetreBarOnThePreview)
{
    // A white picture 400 px wide at 5 px/mm: the bar is 50 picture pixels, shown at half size
    // in a 200 x 150 box: 25 pixels from x = 8.
    QImage white(400, 300, QImage::Format_RGB888);
    white.fill(Qt::white);
    // The 400 x 300 picture is fitted into the 200 x 150 box at half size.
    const QImage shown = TFormEnterRegionSize::PreviewWithBar(white, 5.0, {200, 150});
    ASSERT_EQ(shown.size(), QSize(200, 150));
    const int y = 150 - 8 - 3; // the bar's middle row
    EXPECT_NE(shown.pixelColor(8, y), QColor(Qt::white)) << "the bar's black edge";
    EXPECT_EQ(shown.pixelColor(20, y), QColor(Qt::white)) << "its white fill";
    EXPECT_NE(shown.pixelColor(8 + 25, y), QColor(Qt::white)) << "its far edge at 1 cm";
    // x = 38 lies beyond the bar's far edge at 33.
    EXPECT_EQ(shown.pixelColor(8 + 30, y), QColor(Qt::white));
    // Without a scale, the picture alone.
    EXPECT_EQ(TFormEnterRegionSize::PreviewWithBar(white, 0.0, {200, 150}).pixelColor(8, y), QColor(Qt::white));
}

TEST_F(RegionPages, SkinToneCircleCorrectionAndItsRecord)
{
    QImage l(400, 300, QImage::Format_RGB888), r(400, 300, QImage::Format_RGB888);
    l.fill(QColor(100, 120, 140));
    r.fill(QColor(111, 120, 140));
    showSkinPage(l, r);
    ASSERT_TRUE(skin->CircleLeft() && skin->CircleRight());
    // A fixed 60 x 60 circle centred on the picture: (200, 150) minus a radius of 30.
    EXPECT_EQ(skin->CircleLeft()->rect(), QRectF(170, 120, 60, 60));
    EXPECT_EQ(skin->CircleRight()->rect(), QRectF(170, 120, 60, 60));
    EXPECT_FALSE(skin->CircleLeft()->nodeOptions() & gnoResizable);
    const double z = fitZoom(skin->GraphLeft(), {400, 300});
    // The marker size rule on this page is 2 / z + 2, truncated.
    EXPECT_EQ(skin->GraphRight()->markerSize(), int(2 / z + 2));

    dragNode(skin->GraphLeft(), skin->CircleLeft(), QPoint(-40, 25));
    // Dragging the left circle moves the right one to the same place.
    EXPECT_EQ(skin->CircleRight()->rect(), skin->CircleLeft()->rect());
    const QRectF c = skin->CircleLeft()->rect();
    ASSERT_TRUE(skin->CorrectSkinTone());
    EXPECT_TRUE(dialogs->asked.empty());
    // The record stores the centre as the truncated left or top edge plus the radius of 30.
    EXPECT_EQ(record("FrameShowSkinTone", "gnLCenterX"), QString::number(int(c.left()) + 30));
    EXPECT_EQ(record("FrameShowSkinTone", "gnLCenterY"), QString::number(int(c.top()) + 30));
    EXPECT_EQ(record("FrameShowSkinTone", "gnLWidth"), "60");
    // No retries were needed, and l = 1 marks success.
    EXPECT_EQ(record("FrameShowSkinTone", "NAdaptRGB"), "0");
    EXPECT_EQ(record("FrameShowSkinTone", "l"), "1");
    // The red channels differ by 11. Half of it, truncated to 5, goes to each side: 100 + 5 = 105
    // and 111 − 5 = 106. Green and blue are equal and stay as they are.
    EXPECT_EQ(skin->CropBaseline().pixel(0, 0), qRgb(105, 120, 140));
    EXPECT_EQ(skin->CropFollowup().pixel(399, 299), qRgb(106, 120, 140));

    // Again (back and Next): the corrected crops are corrected once more; 1 unit apart, the
    // half difference truncates to 0 and nothing changes.
    ASSERT_TRUE(skin->CorrectSkinTone());
    EXPECT_EQ(skin->CropBaseline().pixel(0, 0), qRgb(105, 120, 140));
    EXPECT_EQ(skin->CropFollowup().pixel(0, 0), qRgb(106, 120, 140));
}

TEST_F(RegionPages, SkinToneFailures)
{
    skin = std::make_unique<TFrameShowSkinTone>(*session);
    // A page with no crops and no circle fails with #193 and records nothing.
    EXPECT_FALSE(skin->CorrectSkinTone());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Internal error #193: Skin tone correction (graph node n/a).");
    EXPECT_EQ(record("FrameShowSkinTone", "gnLWidth"), "<missing>");

    // Crops that cannot be compared: one retry, then #191, and the page goes on.
    dialogs->asked.clear();
    // Crops of different widths (120 and 121) cannot be compared.
    const QImage l = Pattern({120, 90}, 1), r = Pattern({121, 90}, 2);
    showSkinPage(l, r);
    // After #191 the step still returns true. The record shows one retry and l = 0, and the crops
    // stay as they were given.
    EXPECT_TRUE(skin->CorrectSkinTone());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Internal error #191: Skin tone correction (AdaptRGB).");
    EXPECT_EQ(record("FrameShowSkinTone", "NAdaptRGB"), "1");
    EXPECT_EQ(record("FrameShowSkinTone", "l"), "0");
    EXPECT_EQ(skin->CropBaseline(), l);
    EXPECT_EQ(skin->CropFollowup(), r);
}

TEST_F(RegionPages, SkinSpotStartsOnPlainSkinAndNextWarnsOfAMole)
{
    // A mole in the middle of both crops, where the circle used to start.
    const QImage l = test::SkinWithDiscs({400, 300}, {{{200, 150}, 12, 70}}, 1);
    const QImage r = test::SkinWithDiscs({400, 300}, {{{200, 150}, 14, 80}}, 2);
    // The pixel scale is set on the session before the page is prepared.
    session->SetPixelsPerMm(8.0);
    showSkinPage(l, r);
    const QRectF start = skin->CircleLeft()->rect();
    // The start circle is placed well clear of the disc in the middle.
    EXPECT_GT(QLineF(start.center(), QPointF(200, 150)).length(), 30 + 14) << "the circle starts off the mole";
    EXPECT_EQ(skin->CircleRight()->rect(), start);

    // Moved onto the mole: Next asks, "Move the circle" (the default) keeps the page as it was.
    skin->CircleLeft()->setRect(QRectF(170, 120, 60, 60));
    skin->CircleRight()->setRect(QRectF(170, 120, 60, 60));
    // The default answer, "Move the circle", records nothing and leaves the crops as they were.
    EXPECT_FALSE(skin->CorrectSkinTone());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, "Skin tone");
    EXPECT_EQ(dialogs->asked[0].icon, DialogService::Icon::Warning);
    EXPECT_EQ(record("FrameShowSkinTone", "gnLCenterX"), "<missing>");
    EXPECT_EQ(skin->CropBaseline(), l);
    // "Go on" corrects as asked.
    dialogs->answers = {101};
    EXPECT_TRUE(skin->CorrectSkinTone());
    // The centre of the 60-pixel circle placed at 170 is 200.
    EXPECT_EQ(record("FrameShowSkinTone", "gnLCenterX"), "200");
    // Back on plain skin nothing is asked.
    dialogs->asked.clear();
    // Back at the start position, no question is asked.
    skin->CircleLeft()->setRect(start);
    EXPECT_TRUE(skin->CorrectSkinTone());
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(RegionPages, ReplayOfTheRecordThePagesWroteGivesTheSameCrops)
{
    // A generated pair with a resampled baseline; the lesion points come from its record.
    const QString pairDir = dir.filePath("pair");
    // The pair generator runs as its own process with a fixed seed and different picture sizes,
    // and it writes a record of its lesion points.
    QProcess gen;
    gen.start(QStringLiteral(VARNEL_BINARY_DIR) + "/varnel-photogen",
              {"--seed", "3", "--size", "420x320", "--followup-size", "500x380", "--quiet", "--out-dir", pairDir});
    // Allows up to two minutes for the generator to finish.
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0);
    IniFile generated;
    ASSERT_TRUE(generated.load(pairDir + "/record.ini"));

    // What the first and the lesion page leave: the two pictures and the fitted map.
    LesionPictures pair;
    ASSERT_TRUE(CombinePictures(DecodePhotograph(pairDir + "/baseline.jpg").picture,
                                DecodePhotograph(pairDir + "/followup.jpg").picture, pair));
    auto pt = [&](const char* key) { return generated.value("FrameMoleMapping", key).toDouble(); };
    // The record's followup x coordinates are shifted by the layout offset, so the offset is
    // subtracted before Fit.
    const int off = pair.layout.offset;
    showTrafoPage(pair.pictureL, pair.pictureR, pair.layout.scaleL, pair.layout.scaleR);
    ASSERT_TRUE(trafo->Trafo().Fit(pt("A0x"), pt("A0y"), pt("A1x") - off, pt("A1y"), pt("B0x"), pt("B0y"),
                                   pt("B1x") - off, pt("B1y"), pt("C0x"), pt("C0y"), pt("C1x") - off, pt("C1y")));
    // The page is prepared again now that the fitted map is in place.
    trafo->PrepareRegion();
    dragNode(trafo->GraphRight(), trafo->RectRight(), QPoint(-13, 9));
    test::RegionWidthAnswer answer(QStringLiteral("11"));
    ASSERT_TRUE(trafo->AcceptRegion());

    showSkinPage(trafo->CropBaseline(), trafo->CropFollowup());
    dragNode(skin->GraphRight(), skin->CircleRight(), QPoint(21, -17));
    dialogs->answers = {101}; // "Go on", should the circle have landed on a mole
    ASSERT_TRUE(skin->CorrectSkinTone());

    // The record of this run, with the keys of the first and the lesion page added, replayed.
    IniFile rec;
    ASSERT_TRUE(rec.load(session->Record().Path()));
    // The first and lesion page sections from the generator are merged in, so the replay reads one
    // complete record.
    for (const char* section : {"FormMain", "FrameMoleMapping"})
        for (const QString& key : generated.keys(section))
            rec.setValue(section, key, generated.value(section, key));
    const QString recPath = pairDir + "/gui-record.ini";
    ASSERT_TRUE(rec.save(recPath));
    const ReplayOutcome replay = ReplayRecord(recPath);
    ASSERT_TRUE(replay.ok) << replay.error.toStdString();
    // The replay has to reproduce both crops and the scale exactly.
    EXPECT_EQ(replay.cropBaseline, skin->CropBaseline());
    EXPECT_EQ(replay.cropFollowup, skin->CropFollowup());
    EXPECT_DOUBLE_EQ(replay.crops["pixels_per_mm"].toDouble(), trafo->PixelsPerMM());
}

} // namespace
