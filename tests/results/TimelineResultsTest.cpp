// A mole whose time line in the history changed conspicuously: the results page and the report
// mark it "Check" and say it in words, even when this visit's step alone is "Ok".
#include "support/ResultsPageFixture.h"

#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"
#include "report/ReportInput.h"
#include "report/TFormPrintHtmlGen.h"

#include <QLabel>
#include <QListWidget>

using namespace varnel;

namespace {

class TimelineResults : public test::ResultsPageFixture {};

const QString Words = QStringLiteral("grew from 2.9 to 4.6 mm since 12 March 2026, over 4 visits");

} // namespace

TEST_F(TimelineResults, AnOkStepWithAConspicuousTimeLineIsCheck)
{
    // Row 3 (A or C) stayed as it was between these two photographs.
    const TNaevusPair* unchanged = page->Rows()[2];
    ASSERT_NE(unchanged->NaevusR, nullptr);
    ASSERT_FALSE(unchanged->IsSuspicious());
    const TNaevusPair* other = page->Rows()[3];
    ASSERT_NE(other->NaevusR, nullptr);
    session->SetTimelineNotes({{unchanged->NaevusR->ID, {true, Words}},
                               {other->NaevusR->ID, {false, QStringLiteral("unchanged at 4.0 mm since 12 March 2026, over 2 visits")}}});
    page->ShowTimeline();

    EXPECT_EQ(page->ListViewR()->item(2)->text(), "3 - Check");
    EXPECT_EQ(page->ListViewL()->item(2)->text(), "3 - Check");
    EXPECT_TRUE(page->ChangeText(2).startsWith("unchanged, ")) << page->ChangeText(2).toStdString();
    EXPECT_TRUE(page->ChangeText(2).endsWith(" (" + Words + ")")) << page->ChangeText(2).toStdString();
    EXPECT_EQ(page->ListViewR()->item(3)->text(), "4 - Ok") << "an unremarkable time line leaves the row as it was";
    EXPECT_TRUE(page->ChangeText(3).endsWith("over 2 visits)"));
    EXPECT_EQ(page->LabelChange()->text(), "3 of 5 moles are marked \"Check\". Click a circle or a picture to see what changed.");
    page->SelectPair(page->Rows()[2]);
    EXPECT_EQ(page->LabelChange()->text(), "3 - Check: " + page->ChangeText(2));

    // The report: the same row "Check", the words after what changed.
    const TReportInput input = ReportInputFromSession(*session);
    ASSERT_EQ(input.Rows.size(), 5u);
    EXPECT_TRUE(input.Rows[2].Check);
    EXPECT_EQ(input.Rows[2].Timeline, Words);
    EXPECT_FALSE(input.Rows[3].Check);
    TReportPictures pictures{"Img1.jpg", "Img2.jpg", {}, {}};
    for (int i = 0; i < ReportMaxRows; ++i) {
        pictures.NL << QString("ImgNL%1.jpg").arg(i);
        pictures.NR << QString("ImgNR%1.jpg").arg(i);
    }
    const QString html = ReportLines(input, pictures, 5, QLocale(QLocale::English)).join('\n');
    EXPECT_TRUE(html.contains("3 - Check: unchanged, ")) << html.toStdString();
    EXPECT_TRUE(html.contains(" (" + Words + ")")) << html.toStdString();
}
