// The lesion page as a person uses it: markers dragged in the graph and in the magnifiers,
// the zoom, "Next" with its run-record keys and the fit, "Back" and the marker resets.
#include "app/AppTestSupport.h"
#include "app/WizardTestSupport.h"
#include "app/TFormMain.h"
#include "app/TPanelLoadImages.h"
#include "app/TFrameMoleMapping.h"
#include "app/TFrameShowTrafo.h"
#include "app/TMagnifierBox.h"
#include "workflow/ComparisonSession.h"
#include "QLib/QStatus.h"
#include "platform/CoreMessageBridge.h"
#include "platform/TFatScrollBar.h"
#include "platform/TGraphLink.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/IniFile.h"
#include "platform/core/ZoomScale.h"
#include "workflow/MarkerSuggestion.h"

#include <QLabel>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace varnel::test {
namespace {

QImage flat(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

class MoleMappingPageTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
        region = std::make_unique<TFrameShowTrafo>(*session);
        page = std::make_unique<TFrameMoleMapping>(*session);
        page->resize(1000, 700);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override
    {
        page.reset();
        region.reset();
        session.reset();
        AppTest::TearDown();
    }

    TSimpleGraph* graph() const { return page->Graph(); }
    QWidget* vp() const { return graph()->viewport(); }
    void prepareSmallerBaseline() { ASSERT_TRUE(page->PrepareImages(flat(938, 764, 0xC08070), flat(1280, 1042, 0xB07060))); }
    void setZoomPercent(double percent)
    {
        page->ZoomBar()->SetPosition(ZoomToBarPosition(percent / 100.0));
    }
    // Drags with the left button in a few steps, graph coordinates at 100 %.
    void dragInGraph(const QPointF& from, const QPointF& to)
    {
        graph()->centerOnGraphPoint((from + to) / 2);
        const QPoint a = graph()->fromGraph(from);
        const QPoint b = graph()->fromGraph(to);
        QTest::mousePress(vp(), Qt::LeftButton, {}, a);
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(vp(), a + (b - a) * i / 5);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, b);
    }
    void dragInMagnifier(TMagnifierBox* box, const QPoint& delta)
    {
        const QPoint start(50, 50);
        QTest::mousePress(box, Qt::LeftButton, {}, start);
        QTest::mouseMove(box, start + delta / 2);
        QTest::mouseMove(box, start + delta);
        QTest::mouseRelease(box, Qt::LeftButton, {}, start + delta);
    }
    IniFile record() const
    {
        IniFile ini;
        ini.load(session->Record().Path());
        return ini;
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFrameShowTrafo> region;
    std::unique_ptr<TFrameMoleMapping> page;
};

TEST_F(MoleMappingPageTest, BuildsThePictureHandsItOnAndPlacesTheDefaultMarkers)
{
    ASSERT_TRUE(page->PrepareImages(flat(640, 480, 0x102030), flat(640, 480, 0x405060)));
    EXPECT_EQ(region->ScaleL(), 1.0);
    EXPECT_EQ(region->ScaleR(), 1.0);
    EXPECT_EQ(region->PictureL().pixel(0, 0), QColor(0x10, 0x20, 0x30).rgb());
    EXPECT_EQ(graph()->graphBounds(), QRectF(0, 0, 1288, 480));
    EXPECT_TRUE(graph()->isEnabled());

    // Unchanged pictures keep moved markers.
    page->Marker(0)->setPoint(0, QPointF(100, 90));
    ASSERT_TRUE(page->PrepareImages(flat(640, 480, 0x102030), flat(640, 480, 0x405060)));
    EXPECT_EQ(page->Marker(0)->point(0), QPointF(100, 90));

    // Pictures of another size (no load marked them changed, e.g. after turning one) get new
    // markers: the old ones could lie outside their halves.
    prepareSmallerBaseline();
    EXPECT_EQ(region->ScaleL(), std::min(1280.0 / 938, 1042.0 / 764));
    EXPECT_EQ(region->ScaleR(), 1.0);
    EXPECT_EQ(region->PictureL().size(), QSize(1280, 1042));
    EXPECT_EQ(graph()->graphBounds(), QRectF(0, 0, 2568, 1042));
    EXPECT_EQ(page->Marker(0)->point(0), QPointF(320, 260));
    page->Marker(0)->setPoint(0, QPointF(100, 90));
    page->SetPicturesChanged();
    prepareSmallerBaseline();
    TGraphLink* a = page->Marker(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->point(0), QPointF(320, 260));
    EXPECT_EQ(a->point(1), QPointF(1608, 260));
    EXPECT_EQ(a->pen().color(), QColor(0x61, 0x9C, 0xDB));
    EXPECT_EQ(a->beginStyle(), lsCircle);
    EXPECT_EQ(a->endStyle(), lsDiamond);
    EXPECT_EQ(a->options(), goSelectable | goShowCaption);
    EXPECT_TRUE(a->isObjectSelected());
    EXPECT_FALSE(page->Marker(1)->isObjectSelected());
    EXPECT_EQ(graph()->objects().size(), 3u);
    EXPECT_EQ(page->Magnifier(2, 1)->point(), QPoint(1288 + 640, 781));

    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_FALSE(page->PrepareImages(QImage(), flat(10, 10, 0)));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Internal error #187: Missing bitmap");
}

TEST_F(MoleMappingPageTest, MarkerSizeAndPenWidthFollowTheZoom)
{
    prepareSmallerBaseline();
    struct Case { double percent; int markerSize; int penWidth; const char* label; };
    const Case cases[] = {
        {100, 16, 2, "Zoom: 100.0%"},
        {500, 6, 1, "Zoom: 500.0%"},   // 2.5 / 5 = 0.5 has integer part 0, raised to 1
        {50, 27, 4, "Zoom: 50.0%"},    // position -301 gives 50.003 %: 12/z + 4 = 27.998 truncates to 27
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        setZoomPercent(c.percent);
        EXPECT_NEAR(graph()->zoom(), c.percent, c.percent * 0.003);
        EXPECT_EQ(graph()->markerSize(), c.markerSize);
        for (int i = 0; i < 3; ++i) {
            const TGraphLink* m = page->Marker(i);
            EXPECT_EQ(m->beginSize(), c.markerSize);
            EXPECT_EQ(m->endSize(), c.markerSize);
            EXPECT_EQ(m->captionFont().pixelSize(), c.markerSize + 4);
            EXPECT_EQ(m->pen().widthF(), c.penWidth);
        }
        EXPECT_EQ(page->LabelZoom()->text(), QString::fromLatin1(c.label));
    }
}

TEST_F(MoleMappingPageTest, ThePictureFollowsTheWindowUntilTheZoomIsChosen)
{
    prepareSmallerBaseline();
    const auto fitPosition = [&] {
        return ZoomToBarPosition(FitZoom(page->Pictures().combined.size(), vp()->size()));
    };
    const int small = page->ZoomBar()->Position();
    EXPECT_EQ(small, fitPosition());
    // Larger (a maximised window): still the whole picture, larger.
    page->resize(1500, 950);
    QApplication::processEvents();
    EXPECT_EQ(page->ZoomBar()->Position(), fitPosition());
    EXPECT_GT(page->ZoomBar()->Position(), small);
    // Once the person zooms, a resize keeps their zoom.
    page->ZoomBar()->SetPosition(small - 50);
    page->resize(1200, 800);
    QApplication::processEvents();
    EXPECT_EQ(page->ZoomBar()->Position(), small - 50);
}

TEST_F(MoleMappingPageTest, WheelStepsTheZoomBarWithinItsRange)
{
    prepareSmallerBaseline();
    auto wheel = [&](QWidget* target, int delta) {
        const QPointF pos(20, 20);
        QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    page->ZoomBar()->SetPosition(100);
    wheel(page.get(), 120);
    EXPECT_EQ(page->ZoomBar()->Position(), 106);
    wheel(vp(), -240);
    EXPECT_EQ(page->ZoomBar()->Position(), 94);
    page->ZoomBar()->SetPosition(page->ZoomBar()->Max() - 3);
    wheel(page.get(), 120);  // would pass the maximum: ignored
    EXPECT_EQ(page->ZoomBar()->Position(), page->ZoomBar()->Max() - 3);
}

TEST_F(MoleMappingPageTest, EndsStayInTheirHalvesWhenDraggedInGraphAndMagnifier)
{
    prepareSmallerBaseline();
    setZoomPercent(100);
    TGraphLink* b = page->Marker(1);
    // The baseline end of B dragged far past the gap stops at offset - 9.
    dragInGraph(QPointF(960, 521), QPointF(1400, 530));
    EXPECT_EQ(b->point(0), QPointF(1279, 530));
    EXPECT_EQ(b->point(1), QPointF(1288 + 960, 521));
    EXPECT_TRUE(b->isObjectSelected());
    EXPECT_EQ(page->Magnifier(1, 0)->point(), QPoint(1279, 530));

    // In the magnifier the picture follows the mouse: the end moves the other way, and stops
    // at the first column of its half.
    TMagnifierBox* box = page->Magnifier(1, 1);
    dragInMagnifier(box, QPoint(7, -4));
    EXPECT_EQ(b->point(1), QPointF(1288 + 960 - 7, 525));
    EXPECT_EQ(box->point(), QPoint(1288 + 960 - 7, 525));
    dragInMagnifier(box, QPoint(2000, 0));
    EXPECT_EQ(b->point(1), QPointF(1288, 525));
    dragInMagnifier(page->Magnifier(1, 0), QPoint(-50, 600));
    EXPECT_EQ(b->point(0), QPointF(1279, 0));
}

TEST_F(MoleMappingPageTest, NextWritesTheKeysAndFitsOrRefusesACollinearTriple)
{
    prepareSmallerBaseline();
    // Default markers are doubted; the scripted answer is the default one, "Yes".
    ASSERT_TRUE(page->FitTransformation());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "The markers do not seem to sit on matching moles. Continue anyway?");
    dialogs->asked.clear();
    const IniFile ini = record();
    const char* keys[] = {"A0x", "A0y", "A1x", "A1y", "B0x", "B0y", "B1x", "B1y", "C0x", "C0y", "C1x", "C1y"};
    const int values[] = {320, 260, 1608, 260, 960, 521, 2248, 521, 640, 781, 1928, 781};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ini.value("FrameMoleMapping", keys[i]), QString::number(values[i])) << keys[i];
    EXPECT_EQ(ini.keys("FrameMoleMapping").size(), 12);
    // Default markers pair each point with itself in the other half: the identity.
    const TTrafo& t = region->Trafo();
    EXPECT_NEAR(t.a11, 1, 1e-12);
    EXPECT_NEAR(t.a12, 0, 1e-12);
    EXPECT_NEAR(t.tx, 0, 1e-9);
    EXPECT_NEAR(t.ty, 0, 1e-9);

    // Move B's baseline end onto the line through A and C: refused with the message, the
    // previous transformation stays, the keys of the attempt are written.
    region->Trafo().tx = 7.5;  // a previous fit
    page->Marker(1)->setPoint(0, QPointF(480, 520.5));
    EXPECT_FALSE(page->FitTransformation());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text,
              "The points within an image may not lie on a line. Please choose at least one other matching pair.");
    EXPECT_EQ(region->Trafo().tx, 7.5);
    EXPECT_EQ(record().value("FrameMoleMapping", "B0x"), "480");
}

TEST_F(MoleMappingPageTest, BackRemovesTheMarkersAndStartMappingSetsThemUpAgain)
{
    prepareSmallerBaseline();
    page->Marker(0)->setPoint(0, QPointF(100, 100));
    page->RemoveMarkers();
    EXPECT_TRUE(graph()->objects().empty());
    EXPECT_FALSE(page->FitTransformation());
    EXPECT_TRUE(dialogs->asked.empty());
    page->ResetMarkers();
    ASSERT_EQ(graph()->objects().size(), 3u);
    EXPECT_EQ(page->Marker(0)->point(0), QPointF(320, 260));
    page->Marker(0)->setPoint(0, QPointF(100, 100));
    page->ResetMarkers();
    EXPECT_EQ(page->Marker(0)->point(0), QPointF(320, 260));
    // A build after "Back" without a new load sets the default markers up again.
    page->RemoveMarkers();
    prepareSmallerBaseline();
    EXPECT_EQ(graph()->objects().size(), 3u);
}

// Sample pair 1 as a person handles it: every marker end dragged onto its lesion with the
// mouse, one end finished in its magnifier, then "Next".
TEST_F(MoleMappingPageTest, SamplePairDrivenWithTheMouse)
{
    const QImage baseline(QStringLiteral(":/samples/Image1L.jpg"));
    const QImage followup(QStringLiteral(":/samples/Image1R.jpg"));
    ASSERT_FALSE(baseline.isNull());
    ASSERT_FALSE(followup.isNull());
    IniFile truth;
    ASSERT_TRUE(truth.load(QStringLiteral(VARNEL_BINARY_DIR "/../samples/1/record.ini")));
    ASSERT_TRUE(page->PrepareImages(baseline, followup));
    setZoomPercent(100);
    const char* names[3] = {"A", "B", "C"};
    auto target = [&](int i, int end) {
        const QString k = QLatin1String(names[i]) + QString::number(end);
        return QPointF(truth.value("FrameMoleMapping", k + "x").toInt(), truth.value("FrameMoleMapping", k + "y").toInt());
    };
    for (int i = 0; i < 3; ++i)
        for (int end = 0; end < 2; ++end) {
            QPointF to = target(i, end);
            if (i == 2 && end == 1)
                to += QPointF(4, -3);  // left a little off, finished in the magnifier below
            dragInGraph(page->Marker(i)->point(end), to);
        }
    dragInMagnifier(page->Magnifier(2, 1), QPoint(4, -3));
    for (int i = 0; i < 3; ++i)
        for (int end = 0; end < 2; ++end)
            EXPECT_EQ(page->Marker(i)->point(end), target(i, end)) << names[i] << end;

    ASSERT_TRUE(page->FitTransformation());
    const IniFile ini = record();
    for (const QString& key : truth.keys("FrameMoleMapping"))
        EXPECT_EQ(ini.value("FrameMoleMapping", key), truth.value("FrameMoleMapping", key)) << key.toStdString();
    const TTrafo& t = region->Trafo();
    for (int i = 0; i < 3; ++i) {
        const QPointF p0 = target(i, 0);
        const QPointF p1 = target(i, 1) - QPointF(1288, 0);
        EXPECT_NEAR(t.a11 * p0.x() + t.a12 * p0.y() + t.tx, p1.x(), 1e-9);
        EXPECT_NEAR(t.a21 * p0.x() + t.a22 * p0.y() + t.ty, p1.y(), 1e-9);
    }
    // The pairs sit on real lesions: the fit is close to the map the pictures were drawn with
    // (baseline resampled by f into the region page's picture).
    const double f = region->ScaleL();
    EXPECT_NEAR(t.a11 * f, 1.2769, 0.03);
    EXPECT_NEAR(t.a12 * f, 0.0893, 0.03);
    EXPECT_TRUE(dialogs->asked.empty());
}

// "Next" asks before a doubtful fit is used; "No" keeps the page and the previous map.
TEST_F(MoleMappingPageTest, NextAsksBeforeADoubtfulFitIsUsed)
{
    prepareSmallerBaseline();
    // Baseline 938 x 764 resampled into the 1280 x 1042 frame; offset 1288.
    const QPoint a(300, 200), b(1000, 400), c(500, 900);
    auto place = [&](auto map) {
        const QPoint ends[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            page->Marker(i)->setPoint(0, ends[i]);
            page->Marker(i)->setPoint(1, map(ends[i]) + QPoint(1288, 0));
        }
    };
    const struct {
        const char* name;
        QPoint (*map)(QPoint);
        bool asked;
    } cases[] = {
        {"turned and shifted", [](QPoint p) { return QPoint(p.y() / 10 + p.x() + 20, p.y() - p.x() / 10 + 5); }, false},
        {"mirrored", [](QPoint p) { return QPoint(1200 - p.x(), p.y()); }, true},
        {"shrunk to 0.4", [](QPoint p) { return p * 0.4 + QPoint(100, 100); }, true},
        {"sheared by 0.3", [](QPoint p) { return QPoint(p.x() + int(0.3 * p.y()), p.y()); }, true},
    };
    for (const auto& k : cases) {
        dialogs->asked.clear();
        dialogs->answers = {DialogService::No};
        region->Trafo().tx = 7.5;  // a previous fit
        place(k.map);
        EXPECT_EQ(page->FitTransformation(), !k.asked) << k.name;
        ASSERT_EQ(dialogs->asked.size(), k.asked ? 1u : 0u) << k.name;
        if (k.asked) {
            EXPECT_EQ(dialogs->asked[0].text, "The markers do not seem to sit on matching moles. Continue anyway?");
            EXPECT_EQ(region->Trafo().tx, 7.5) << k.name;
            // "Yes" goes on with the fit.
            dialogs->answers = {DialogService::Yes};
            EXPECT_TRUE(page->FitTransformation()) << k.name;
        }
        EXPECT_NE(region->Trafo().tx, 7.5) << k.name;
    }
}

// "Suggest markers" on sample pair 2: the markers move onto the moles that the pair's own run
// record pairs (the generator's choice is three of them), nothing is written, and the fit is
// not doubted. On plain skin nothing moves and the status bar says why.
TEST_F(MoleMappingPageTest, SuggestMarkersPlacesMatchingMolesOrSaysWhyNot)
{
    ASSERT_TRUE(page->PrepareImages(flat(800, 600, 0xC08070), flat(800, 600, 0xC08070)));
    ASSERT_TRUE(page->SuggestButton()->isEnabled());
    const LesionMarkers before = page->Markers();
    page->SuggestButton()->click();
    EXPECT_EQ(page->SuggestionStatus(), "No markers suggested: too few moles were found in the photographs.");
    EXPECT_EQ(page->Markers()[0].p0, before[0].p0);
    // Said above the picture, under the page's one line of what to do, not only in the status bar.
    EXPECT_TRUE(page->InstructionLabel()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->SuggestionLabel()->isVisibleTo(page.get()));
    EXPECT_EQ(page->SuggestionLabel()->text(), page->SuggestionStatus());

    const QImage baseline(QStringLiteral(":/samples/Image2L.jpg"));
    const QImage followup(QStringLiteral(":/samples/Image2R.jpg"));
    ASSERT_FALSE(baseline.isNull());
    ASSERT_TRUE(page->PrepareImages(baseline, followup));
    page->SuggestButton()->click();
    EXPECT_TRUE(page->SuggestionStatus().startsWith("Markers placed on three matching moles")) << page->SuggestionStatus().toStdString();
    EXPECT_EQ(page->SuggestionLabel()->text(), page->SuggestionStatus());
    const LesionMarkers m = page->Markers();
    EXPECT_TRUE(record().keys("FrameMoleMapping").isEmpty());
    EXPECT_EQ(CheckMarkerFit(m, page->Pictures().layout), FitDoubt::None);
    // Every marker joins the same skin: the true map of the pair carries each baseline end to
    // within the skin's bending (at most about 2.5 mm, 26 px) of its follow-up end.
    const double t[6] = {0.968670649, -0.050765878, 0.726648, 0.050765878, 0.968670649, -17.290725};
    for (const LesionMarker& k : m) {
        // Back to photograph pixels: the follow-up (fewer pixels) was resampled.
        const PairLayout& l = page->Pictures().layout;
        const QPointF p = QPointF(k.p0) / l.scaleL, q = QPointF(k.p1 - QPoint(l.offset, 0)) / l.scaleR;
        const QPointF mapped(t[0] * p.x() + t[1] * p.y() + t[2], t[3] * p.x() + t[4] * p.y() + t[5]);
        EXPECT_LT(QLineF(mapped, q).length(), 26.0) << k.caption.toStdString();
    }
    ASSERT_TRUE(page->FitTransformation());
    EXPECT_TRUE(dialogs->asked.empty());
}

} // namespace
} // namespace varnel::test

namespace varnel::test {
namespace {

// The page inside the wizard: markers survive the way back from page 2 and a restart without
// a new load; a new load, "Back" and "Start mole mapping" give the default markers again.
class MoleMappingInWizard : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        load();
    }
    void load()
    {
        const QDateTime older(QDate(2026, 3, 1), QTime(10, 0));
        form->PanelLoadImages()->SetPicture(false, {flat(400, 300, 0xA07060), "/photos/l.jpg", older, 0});
        // Another shade: one photograph on both sides would be questioned first.
        form->PanelLoadImages()->SetPicture(true, {flat(400, 300, 0xA27262), "/photos/r.jpg", older.addDays(30), 0});
    }
    TFrameMoleMapping* page() const { return form->FrameMoleMapping(); }
    QPointF a0() const { return page()->Marker(0) ? page()->Marker(0)->point(0) : QPointF(-1, -1); }
};

TEST_F(MoleMappingInWizard, MarkersLiveAsLongAsThePictures)
{
    using P = TFormMain;
    const QPointF home(100, 75);
    ASSERT_TRUE(form->RunStep(P::PageLoadImages, P::Action::Next));
    EXPECT_EQ(a0(), home);
    page()->Marker(0)->setPoint(0, QPointF(50, 60));
    ASSERT_TRUE(form->RunStep(P::PageMoleMapping, P::Action::Next));
    EXPECT_EQ(form->FrameShowTrafo()->PictureL().size(), QSize(400, 300));
    EXPECT_NE(form->FrameShowTrafo()->Trafo().tx, 0.0) << "fitted from the moved marker";
    ASSERT_TRUE(form->RunStep(P::PageShowTrafo, P::Action::Back));
    EXPECT_EQ(a0(), QPointF(50, 60));

    // A restart without a new load keeps the markers; a new load replaces them.
    form->ShowPage(P::PageLoadImages);
    ASSERT_TRUE(form->RunStep(P::PageLoadImages, P::Action::Next));
    EXPECT_EQ(a0(), QPointF(50, 60));
    form->ShowPage(P::PageLoadImages);
    load();
    ASSERT_TRUE(form->RunStep(P::PageLoadImages, P::Action::Next));
    EXPECT_EQ(a0(), home);

    page()->Marker(0)->setPoint(0, QPointF(50, 60));
    ASSERT_TRUE(form->RunStep(P::PageMoleMapping, P::Action::Back));
    EXPECT_TRUE(page()->Graph()->objects().empty());
    ASSERT_TRUE(form->RunStep(P::PageLoadImages, P::Action::Next));
    EXPECT_EQ(a0(), home);

    page()->Marker(0)->setPoint(0, QPointF(50, 60));
    form->ShowPage(P::PageShowReminder);
    ASSERT_TRUE(form->RunStep(P::PageShowReminder, P::Action::StartMapping));
    EXPECT_EQ(a0(), home);
}

// The suggestion lets pending events run while it detects: the page's way out stays closed
// meanwhile, and pictures replaced during it (here straight from such an event) get no markers
// from the old ones.
TEST_F(MoleMappingInWizard, SuggestionKeepsBackAndNextClosedAndDropsMarkersForReplacedPictures)
{
    using P = TFormMain;
    const QDateTime older(QDate(2026, 3, 1), QTime(10, 0));
    form->PanelLoadImages()->SetPicture(false, {QImage(QStringLiteral(":/samples/Image2L.jpg")), "/photos/l.jpg", older, 0});
    form->PanelLoadImages()->SetPicture(true, {QImage(QStringLiteral(":/samples/Image2R.jpg")), "/photos/r.jpg", older.addDays(30), 0});
    ASSERT_TRUE(form->RunStep(P::PageLoadImages, P::Action::Next));
    InstallCoreEventPump(); // as the program does at start-up
    struct NoPumpAfterwards { ~NoPumpAfterwards() { QStatus.SetEventPump(nullptr); } } restore;
    bool ran = false, closed = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        closed = !form->BackButton(P::PageMoleMapping)->isEnabled() && !form->NextButton(P::PageMoleMapping)->isEnabled();
        ASSERT_TRUE(page()->PrepareImages(flat(400, 300, 0xA07060), flat(400, 300, 0xA07060)));
    });
    page()->SuggestButton()->click();
    ASSERT_TRUE(ran) << "the detection ran no pending events";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(form->BackButton(P::PageMoleMapping)->isEnabled());
    EXPECT_TRUE(form->NextButton(P::PageMoleMapping)->isEnabled());
    EXPECT_EQ(a0(), QPointF(100, 75)) << "the default marker of the new pictures stays";
}

} // namespace
} // namespace varnel::test
