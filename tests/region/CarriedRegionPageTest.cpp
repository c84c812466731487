// The region page when the baseline photograph is a photograph of the last visit: it starts
// with last time's region and the width the history's scale gives, says so, and takes that
// exact scale unless the person types another width.
#include "app/AppTestSupport.h"
#include "support/RegionWidthAnswer.h"

#include "app/TFormEnterRegionSize.h"
#include "app/TFrameShowTrafo.h"
#include "platform/TRectangularNode.h"
#include "platform/core/IniFile.h"
#include "workflow/ComparisonSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QCommandLinkButton>
#include <QTest>
#include <QTimer>

using namespace varnel;

namespace {

// Fixture for the region page: each test gets a fresh session with its own run record, sets a last
// visit or not, and only then builds the page through showPage.
class CarriedRegionPage : public test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A new record for each test, so the keys that record() reads back were written by this
        // test alone.
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
    }
    void TearDown() override
    {
        // Page first, then session: the reverse of the order they were built in.
        page.reset();
        session.reset();
        AppTest::TearDown();
    }
    // Two flat 800 x 600 pictures, both at factor 1.0, so a region's pixel width turns straight
    // into pixels per millimetre.
    void showPage()
    {
        QImage l(800, 600, QImage::Format_RGB888), r(800, 600, QImage::Format_RGB888);
        l.fill(QColor(200, 160, 140));
        r.fill(QColor(190, 150, 130));
        page = std::make_unique<TFrameShowTrafo>(*session);
        page->resize(900, 500);
        page->show();
        // ASSERT_TRUE inside a void helper only returns from the helper, so pictures and region
        // are never prepared on a window that was never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->SetPictures(l, r, 1.0, 1.0);
        page->PrepareRegion();
    }
    // Reads a key back from the record file on disk. "<missing>" stands for a key that was never
    // written, which is not the same as an empty value.
    QString record(const char* section, const char* key)
    {
        IniFile ini;
        ini.load(session->Record().Path());
        return ini.value(section, key, "<missing>");
    }
    // Corners that span x 100 to 599 and y 80 to 479 give a 500 x 400 pixel region. At 7.3 px/mm
    // its width is 500 / 7.3 ≈ 68.5 mm.
    static LastVisit Visit()
    {
        LastVisit v;
        v.region = "Back";
        v.date = QDateTime(QDate(2026, 3, 12), QTime(9, 30));
        v.photoPixelsPerMm = 7.3;
        v.hasRegion = true;
        v.regionCorners = {QPointF(100, 80), QPointF(599, 80), QPointF(100, 479), QPointF(599, 479)};
        return v;
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFrameShowTrafo> page;
};

} // namespace

TEST_F(CarriedRegionPage, StartsFromTheLastVisitAndKeepsItsExactScale)
{
    // The last visit is set before the page is prepared, so PrepareRegion can start from it.
    session->SetLastVisit(Visit());
    showPage();
    EXPECT_EQ(page->Region(), QRect(100, 80, 500, 400));
    EXPECT_EQ(page->RectRight()->rect(), page->RectLeft()->rect());
    ASSERT_TRUE(page->LabelFromLastVisit()->isVisible());
    EXPECT_TRUE(page->LabelFromLastVisit()->text().contains("from your last visit")) << page->LabelFromLastVisit()->text().toStdString();

    // 500 pixels at 7.3 per mm: 6.85 cm, shown as 7, editable; the exact scale holds.
    TFormEnterRegionSize* form = page->FormEnterRegionSize();
    QString shown, meaning;
    // AcceptRegion does not return while the width dialog is open, so the timer reads the dialog
    // and presses OK from inside that wait.
    QTimer::singleShot(20, [&] {
        shown = form->WidthText();
        meaning = form->LabelScale()->text();
        form->ButtonOk()->click();
    });
    EXPECT_TRUE(page->AcceptRegion());
    EXPECT_EQ(shown, "7");
    EXPECT_TRUE(meaning.startsWith("From your last visit")) << meaning.toStdString();
    EXPECT_TRUE(meaning.contains("6.8 cm, 7.3 pixels per millimetre")) << meaning.toStdString();
    EXPECT_DOUBLE_EQ(page->PixelsPerMM(), 7.3);
    EXPECT_TRUE(session->ScaleCarried());
    // The width shown from the carried scale is not recorded as a typed width.
    EXPECT_EQ(record("FormEnterRegionSize", "EditEstRegionWidthText"), "") << "nothing was typed";
    // 7.3 px/mm lies within 3 to 40, so no plausibility question is asked.
    EXPECT_TRUE(dialogs->asked.empty());

    // A width the person types is theirs.
    test::RegionWidthAnswer answer(QStringLiteral("10"));
    // 500 px over 100 mm gives 5.0 px/mm, and the carried flag drops.
    EXPECT_TRUE(page->AcceptRegion());
    EXPECT_FALSE(session->ScaleCarried());
    EXPECT_DOUBLE_EQ(page->PixelsPerMM(), 5.0);
    EXPECT_EQ(record("FormEnterRegionSize", "EditEstRegionWidthText"), "10");
}

TEST_F(CarriedRegionPage, ThePlausibilityQuestionStaysForACarriedScale)
{
    LastVisit v = Visit();
    v.photoPixelsPerMm = 1.5;  // a scale no photograph of skin has
    session->SetLastVisit(v);
    showPage();
    dialogs->answers = {100};  // "Change the width"
    QTimer::singleShot(20, [&] { page->FormEnterRegionSize()->ButtonOk()->click(); });
    // 1.5 px/mm is below 3, so the question comes even for a carried scale. The answer "Change the
    // width" leaves the region not accepted.
    EXPECT_FALSE(page->AcceptRegion());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, "Check the width");
}

TEST_F(CarriedRegionPage, WithoutALastVisitNothingIsCarried)
{
    showPage();
    EXPECT_FALSE(page->LabelFromLastVisit()->isVisible());
    // The default start rectangle has 15% margins and 70% size: 800 x 600 gives 120, 90, 560, 420.
    EXPECT_EQ(page->Region(), QRect(120, 90, 560, 420));
    QString shown = "<not asked>";
    QTimer::singleShot(20, [&] {
        shown = page->FormEnterRegionSize()->WidthText();
        // Rejecting the dialog makes AcceptRegion return false.
        page->FormEnterRegionSize()->reject();
    });
    EXPECT_FALSE(page->AcceptRegion());
    // With nothing carried, the width starts empty.
    EXPECT_EQ(shown, "");
}
