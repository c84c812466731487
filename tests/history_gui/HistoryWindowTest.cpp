// The windows of the mole history against a real history in a temporary folder: saving from
// the results page, "Continue <region>" on the first page and the lesion page it prepares, the
// history window's regions, mole strip and plot, reopening a comparison with its report beside
// the history, and deleting (asked first). Two generated comparisons of one region, the
// second's baseline the first's follow-up.
#include "app/AppTestSupport.h"

#include "app/HistorySaveBar.h"
#include "app/HistoryStartBar.h"
#include "app/TFormHistory.h"
#include "app/TFormReopenedComparison.h"
#include "app/TFrameMoleMapping.h"
#include "app/TFrameShowAnalysis.h"
#include "app/TPanelLoadImages.h"
#include "analysis/AnalysisRun.h"
#include "analysis/ResultsJson.h"
#include "history/MoleHistory.h"
#include "report/ReportInput.h"
#include "workflow/ComparisonSession.h"
#include "workflow/RunReplay.h"

#include <QComboBox>
#include <QLineEdit>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

namespace varnel::test {
namespace {

const QString Region = QStringLiteral("Back, upper left");
constexpr int StripIcon = 56;

QByteArray FileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

int FilesUnder(const QString& folder)
{
    int n = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++n;
    return n;
}

class HistoryWindowTest : public AppTest {
protected:
    static void SetUpTestSuite()
    {
        s_pairs = new QTemporaryDir;
        for (int step = 1; step <= 2; ++step) {
            QProcess gen;
            gen.start(QStringLiteral(VARNEL_BINARY_DIR "/varnel-photogen"),
                      {"--seed", "5", "--size", "1000x750", "--pixels-per-mm", "8", "--moles", "14", "--step",
                       QString::number(step), "--quiet", "--out-dir", s_pairs->filePath(QString("step%1").arg(step))});
            ASSERT_TRUE(gen.waitForFinished(300000));
            ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_pairs;
        s_pairs = nullptr;
    }

    void SetUp() override
    {
        AppTest::SetUp();
        // Everything the program writes goes below the test's folder.
        library = dir.filePath("library");
        qputenv("VARNEL_HISTORY_DIR", library.toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }
    void TearDown() override
    {
        qunsetenv("VARNEL_HISTORY_DIR");
        QStandardPaths::setTestModeEnabled(false);
        AppTest::TearDown();
    }

    static QString Pair(int step, const char* file) { return s_pairs->filePath(QString("step%1/%2").arg(step).arg(file)); }

    // The comparison of one generated pair analysed as the wizard does, shown on a results page,
    // saved with the page's save bar under `region`.
    std::optional<qint64> SaveFromResultsPage(int step, const QString& region, bool expectSaved = true)
    {
        ReplayOutcome outcome = ReplayRecord(Pair(step, "record.ini"));
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        AnalyseCrops(outcome);
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        if (!outcome.ok)
            return std::nullopt;
        // The first page names its photographs by their full paths; the record by names
        // relative to its folder.
        for (SessionPhotograph& p : outcome.session->Photographs())
            p.sourceName = QDir(s_pairs->filePath(QString("step%1").arg(step))).absoluteFilePath(p.sourceName);
        auto page = std::make_unique<TFrameShowAnalysis>(*outcome.session);
        page->resize(1000, 640);
        page->show();
        auto* bar = page->findChild<HistorySaveBar*>();
        EXPECT_NE(bar, nullptr);
        if (!bar)
            return std::nullopt;
        // A limit of the person's own, which a reopened comparison must show again.
        outcome.session->Run()->SetConspicuityLimit(0.3);
        // The page starts encoding the crops when its run finishes; the first save uses crops
        // encoded ahead, the second encodes them in the click.
        if (step == 1)
            bar->EncodeCropsAhead();
        bar->RegionBox()->setEditText(region);
        QTest::mouseClick(bar->SaveButton(), Qt::LeftButton);
        if (bar->SavedId()) {
            EXPECT_FALSE(bar->SaveButton()->isEnabled());
            EXPECT_TRUE(bar->StatusLabel()->text().contains(region));
            // Either way the library holds the session's very crops.
            MoleHistory history;
            EXPECT_TRUE(history.open());
            const std::optional<StoredComparison> stored = history.comparison(*bar->SavedId());
            EXPECT_TRUE(stored.has_value());
            if (stored) {
                const QImage crops[2] = {QImage(stored->cropBaselineFile), QImage(stored->cropFollowupFile)};
                const QImage expected[2] = {outcome.session->CropBaseline(), outcome.session->CropFollowup()};
                for (int s = 0; s < 2; ++s)
                    EXPECT_TRUE(!crops[s].isNull() && crops[s].convertToFormat(expected[s].format()) == expected[s])
                        << "crop " << s << " of step " << step;
            }
        }
        if (expectSaved && !bar->SavedId())
            for (const DialogService::Request& r : dialogs->asked)
                ADD_FAILURE() << "told: " << r.text.toStdString();
        return bar->SavedId();
    }

    static QTemporaryDir* s_pairs;
    QString library;
};

QTemporaryDir* HistoryWindowTest::s_pairs = nullptr;

TEST_F(HistoryWindowTest, SaveContinueShowReopenAndDelete)
{
    // 1. Save from the results page; the region is then offered by the first page.
    const std::optional<qint64> first = SaveFromResultsPage(1, Region);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(dialogs->asked.empty()) << dialogs->asked.front().text.toStdString();

    {
        ComparisonSession session;
        TPanelLoadImages panel(session);
        HistoryStartBar start(panel);
        start.Refresh();
        ASSERT_EQ(start.ContinueRegion(), Region);
        EXPECT_TRUE(start.ContinueButton()->text().contains(Region));
        std::vector<QPointF> ends;
        QObject::connect(&start, &HistoryStartBar::Continued, &start,
                [&](const QString&, const std::vector<QPointF>& e) { ends = e; });
        QTest::mouseClick(start.ContinueButton(), Qt::LeftButton);
        // Last time's markers start the lesion page: their follow-up ends, on the new baseline.
        ASSERT_EQ(ends.size(), 3u);
        for (const QPointF& p : ends)
            EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(panel.Baseline().picture.size())).contains(p)) << p.x() << "," << p.y();
        // The last follow-up is the new baseline, by content, with its capture date; the
        // follow-up side is left for the new photograph.
        MoleHistory history;
        ASSERT_TRUE(history.open());
        const std::optional<StoredComparison> stored = history.comparison(*first);
        ASSERT_TRUE(stored);
        EXPECT_EQ(FileHash(panel.Baseline().sourceName), FileHash(Pair(1, "followup.jpg")));
        EXPECT_EQ(panel.Baseline().date, stored->followupDate);
        EXPECT_FALSE(panel.Baseline().picture.isNull());
        EXPECT_TRUE(panel.Followup().picture.isNull());
    }

    // 2. The second comparison continues the region.
    const std::optional<qint64> second = SaveFromResultsPage(2, Region);
    ASSERT_TRUE(second.has_value());

    // 3. The window: one region with two visits, a row per track, a column per photograph.
    TFormHistory window;
    window.show();
    window.Reload();
    ASSERT_EQ(window.Regions().size(), 1u);
    EXPECT_EQ(window.Regions()[0].visits.size(), 2u);
    EXPECT_EQ(window.CurrentRegion(), Region);
    EXPECT_EQ(window.VisitList()->count(), 2);
    EXPECT_EQ(window.MoleStrip()->rowCount(), int(window.Tracks().size()));
    EXPECT_EQ(window.MoleStrip()->columnCount(), 3);
    int followedOverBoth = 0, newMarked = 0;
    for (const MoleTrack& t : window.Tracks()) {
        followedOverBoth += t.visits.size() == 2;
        for (const MoleTrackVisit& v : t.visits)
            newMarked += v.mark == MoleTrackVisit::Mark::New;
    }
    EXPECT_GE(followedOverBoth, 5) << "moles should keep their identity from one visit to the next";
    int newCells = 0;
    for (int r = 0; r < window.MoleStrip()->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            if (const QTableWidgetItem* item = window.MoleStrip()->item(r, c))
                newCells += item->text().contains(QStringLiteral("new"));
    EXPECT_EQ(newCells, newMarked);
    // The plot of a mole followed over both visits has a point per photograph.
    for (int r = 0; r < int(window.Tracks().size()); ++r)
        if (window.Tracks()[std::size_t(r)].visits.size() == 2) {
            window.ShowTrack(r);
            const auto series = window.Plot()->chart()->series();
            ASSERT_EQ(series.size(), 2);
            EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 3);
            break;
        }

    // A selected row shows its thumbnails as they are, and a track is marked "Check" in its
    // row header exactly when the strip says so.
    for (int r = 0; r < window.MoleStrip()->rowCount(); ++r) {
        EXPECT_EQ(window.MoleStrip()->verticalHeaderItem(r)->text().contains("Check"), window.TrackChecked(r));
        for (int c = 0; c < 3; ++c)
            if (const QTableWidgetItem* item = window.MoleStrip()->item(r, c); item && !item->icon().isNull()) {
                const QSize size(StripIcon, StripIcon);
                EXPECT_EQ(item->icon().pixmap(size, QIcon::Selected).toImage(), item->icon().pixmap(size, QIcon::Normal).toImage());
            }
    }

    // 4. Reopen the first visit: its results page and report as they were, in a window of its
    // own; the history stays open, and Close and Esc close the comparison only.
    window.SelectVisit(0);
    TFormReopenedComparison* reopened = window.ReopenCurrentVisit();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(reopened->isWindow());
    EXPECT_TRUE(reopened->isVisible());
    ASSERT_NE(reopened->CloseButton(), nullptr);
    ASSERT_NE(reopened->Page()->Run(), nullptr);
    int storedAccepted = 0;
    for (const QJsonValue& v : reopened->Stored().results.value("naevi").toArray())
        storedAccepted += v.toObject().value("accepted").toBool(true);
    int shown = 0;
    for (const QJsonValue& v : AnalysisResultsJson(*reopened->Page()->Run()).value("naevi").toArray())
        shown += v.toObject().value("accepted").toBool(true);
    const TReportInput report = ReportInputFromSession(reopened->Session());
    EXPECT_EQ(report.Rows.size(), reopened->Page()->Rows().size());
    EXPECT_EQ(report.DateA, reopened->Stored().baselineDate);
    EXPECT_EQ(report.DateB, reopened->Stored().followupDate);
    EXPECT_TRUE(reopened->findChild<HistorySaveBar*>()->isHidden());
    EXPECT_NE(reopened->Stored().results.value("limit").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(reopened->Page()->Run()->ConspicuityLimit(), reopened->Stored().results.value("limit").toDouble());
    reopened->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(reopened));
    QTest::keyClick(reopened->Page(), Qt::Key_Escape);
    EXPECT_FALSE(reopened->isVisible());
    EXPECT_TRUE(window.isVisible());
    reopened->show();
    QTest::mouseClick(reopened->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(reopened->isVisible());
    EXPECT_TRUE(window.isVisible());

    // 5. Deleting asks first; "No" keeps the visit, "Yes" removes it and its files.
    const int filesBefore = FilesUnder(library + "/comparisons");
    dialogs->asked.clear();
    dialogs->answers = {DialogService::No};
    window.SelectVisit(1);
    EXPECT_FALSE(window.DeleteCurrentVisit());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].icon, DialogService::Icon::Question);
    EXPECT_EQ(window.Regions()[0].visits.size(), 2u);
    dialogs->answers = {DialogService::Yes};
    window.SelectVisit(1);
    EXPECT_TRUE(window.DeleteCurrentVisit());
    ASSERT_EQ(window.Regions().size(), 1u);
    EXPECT_EQ(window.Regions()[0].visits.size(), 1u);
    EXPECT_LT(FilesUnder(library + "/comparisons"), filesBefore);
    dialogs->answers = {DialogService::Yes};
    EXPECT_TRUE(window.DeleteCurrentRegion());
    EXPECT_TRUE(window.Regions().empty());
    EXPECT_EQ(FilesUnder(library + "/comparisons"), 0);
    EXPECT_EQ(FilesUnder(library + "/photographs"), 0);

    // Nothing was written outside the test's folder: the program's own data folder is unused.
    EXPECT_FALSE(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).exists("history"));
}

TEST_F(HistoryWindowTest, ReadOnlyHistoryRefusesSaveAndDelete)
{
    ASSERT_TRUE(SaveFromResultsPage(1, Region).has_value());
    // Another program holds the history.
    MoleHistory other;
    ASSERT_TRUE(other.open());
    ASSERT_FALSE(other.isReadOnly());

    TFormHistory window;
    window.show();
    window.Reload();
    EXPECT_TRUE(window.IsReadOnly());
    EXPECT_FALSE(window.DeleteVisitButton()->isEnabled());
    EXPECT_FALSE(window.DeleteRegionButton()->isEnabled());
    EXPECT_TRUE(window.ReopenButton()->isEnabled());
    EXPECT_FALSE(window.StatusLabel()->text().isEmpty());

    dialogs->asked.clear();
    EXPECT_FALSE(SaveFromResultsPage(2, Region, false).has_value());
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(other.regions()[0].visits.size(), 1u);
}

TEST_F(HistoryWindowTest, SaveNeedsARegionName)
{
    EXPECT_FALSE(SaveFromResultsPage(1, QStringLiteral("   "), false).has_value());
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(library + "/history.db"));
}


// Continue: the baseline is named by its region and date, never by the history's file; a
// follow-up side that still holds last time's photograph is emptied, a new photograph stays.
TEST_F(HistoryWindowTest, ContinueNamesTheBaselineAndLeavesOnlyTheNewPhotographToLoad)
{
    ASSERT_TRUE(SaveFromResultsPage(1, Region).has_value());
    StoredComparison stored;
    {
        MoleHistory history;
        ASSERT_TRUE(history.open());
        stored = *history.comparison(history.regions()[0].visits.back().comparisonId);
    }
    const struct {
        const char* followupBefore;  // on the follow-up side before Continue
        bool kept;
    } cases[] = {{"step1/followup.jpg", false}, {"step2/followup.jpg", true}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.followupBefore ? c.followupBefore : "empty");
        ComparisonSession session;
        TPanelLoadImages panel(session);
        HistoryStartBar start(panel);
        ASSERT_TRUE(panel.Load(false, Pair(1, "baseline.jpg")));
        if (c.followupBefore) {
            ASSERT_TRUE(panel.Load(true, s_pairs->filePath(c.followupBefore)));
        }
        start.Refresh();
        ASSERT_TRUE(start.Continue(Region));
        const QString name = HistoryStartBar::BaselineName(Region, stored.followupDate);
        EXPECT_TRUE(name.startsWith(Region + ", last visit ")) << name.toStdString();
        EXPECT_EQ(panel.ShownName(false), name);
        const auto* edit = panel.findChild<QLineEdit*>(QStringLiteral("EditImageL"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), name);
        EXPECT_FALSE(edit->text().contains("photographs")) << edit->text().toStdString();
        // The storage path still serves the program.
        EXPECT_EQ(FileHash(panel.Baseline().sourceName), FileHash(Pair(1, "followup.jpg")));
        EXPECT_EQ(!panel.Followup().picture.isNull(), c.kept);
        // Another photograph on that side shows its own name again.
        panel.Load(false, Pair(2, "followup.jpg"));
        EXPECT_EQ(edit->text(), panel.Baseline().sourceName);
    }
}

// Continue offers the region saved last, whatever dates its photographs carry.
TEST_F(HistoryWindowTest, ContinueOffersTheRegionSavedLast)
{
    // The later pair first under another region, then the earlier pair under Region: the
    // photographs of Region are older, its visit the newest.
    ASSERT_TRUE(SaveFromResultsPage(2, QStringLiteral("Left forearm")).has_value());
    ASSERT_TRUE(SaveFromResultsPage(1, Region).has_value());
    ComparisonSession session;
    TPanelLoadImages panel(session);
    HistoryStartBar start(panel);
    start.Refresh();
    EXPECT_EQ(start.ContinueRegion(), Region);
}

// The results page's region box names a region only for a comparison that continues one, and
// "Save to history" waits for the analysis.
TEST_F(HistoryWindowTest, SaveBarStartsEmptyForAnUnrelatedPairAndWaitsForTheAnalysis)
{
    ASSERT_TRUE(SaveFromResultsPage(1, Region).has_value());
    for (const bool continued : {false, true}) {
        SCOPED_TRACE(continued ? "continued" : "unrelated");
        ReplayOutcome outcome = ReplayRecord(Pair(2, "record.ini"));
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        if (continued) {
            LastVisit last;
            last.region = Region;
            outcome.session->SetLastVisit(last);
        }
        {
            // Not analysed yet: nothing to save.
            TFrameShowAnalysis running(*outcome.session);
            running.show();
            auto* bar = running.findChild<HistorySaveBar*>();
            ASSERT_NE(bar, nullptr);
            EXPECT_FALSE(bar->SaveButton()->isEnabled());
            bar->RegionBox()->setEditText(Region);
            EXPECT_FALSE(bar->Save());
            EXPECT_FALSE(bar->SavedId().has_value());
        }
        AnalyseCrops(outcome);
        ASSERT_TRUE(outcome.ok);
        TFrameShowAnalysis page(*outcome.session);
        page.show();
        auto* bar = page.findChild<HistorySaveBar*>();
        EXPECT_TRUE(bar->SaveButton()->isEnabled());
        EXPECT_EQ(bar->RegionBox()->currentText(), continued ? Region : QString());
        // The history's regions are still there to pick.
        EXPECT_GE(bar->RegionBox()->findText(Region), 0);
    }
}

// The lesion page of a continued region: the markers are suggested against the last
// photograph at once; when no moles match, last time's markers stay and "Next" asks first.
TEST_F(HistoryWindowTest, ContinuedLesionPageSuggestsMarkersOrAsksAboutLastTimes)
{
    ASSERT_TRUE(SaveFromResultsPage(1, Region).has_value());
    // A photograph of bare skin: nothing to match.
    QImage bare(1000, 750, QImage::Format_RGB888);
    bare.fill(QColor(214, 170, 140));
    const QString barePath = dir.filePath("bare.png");
    ASSERT_TRUE(bare.save(barePath));
    const struct {
        QString followup;
        bool suggested;
    } cases[] = {{Pair(2, "followup.jpg"), true}, {barePath, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.followup.toStdString());
        ComparisonSession session;
        TPanelLoadImages panel(session);
        HistoryStartBar start(panel);
        TFrameMoleMapping page(session);
        page.resize(1200, 800);
        QObject::connect(&start, &HistoryStartBar::Continued, &page, &TFrameMoleMapping::SetStartMarkers);
        start.Refresh();
        ASSERT_TRUE(start.Continue(Region));
        ASSERT_TRUE(panel.Load(true, c.followup));
        EXPECT_TRUE(page.Continuing());
        dialogs->asked.clear();
        ASSERT_TRUE(page.PrepareImages(panel.Baseline().picture, panel.Followup().picture));
        EXPECT_EQ(page.FallbackMarkers().has_value(), !c.suggested);
        EXPECT_TRUE(page.SuggestionLabel()->isVisibleTo(&page));
        const LesionMarkers markers = page.Markers();
        for (const LesionMarker& m : markers)
            EXPECT_FALSE(m.caption.isEmpty());
        dialogs->answers = {DialogService::No};
        const bool fitted = page.FitTransformation();
        if (c.suggested) {
            // The suggestion sits on matching moles: nothing to ask.
            EXPECT_TRUE(fitted);
            EXPECT_TRUE(dialogs->asked.empty()) << dialogs->asked.front().text.toStdString();
        } else {
            EXPECT_FALSE(fitted);
            ASSERT_EQ(dialogs->asked.size(), 1u);
            EXPECT_TRUE(dialogs->asked[0].text.contains("last visit")) << dialogs->asked[0].text.toStdString();
        }
    }
}

TEST(HistoryWindowLayout, TimeAxisFitsTheVisits)
{
    const qint64 hour = 3600LL * 1000, day = 24 * hour;
    const qint64 t0 = QDateTime(QDate(2026, 12, 14), QTime(9, 0)).toMSecsSinceEpoch();
    const struct {
        qint64 first, last;
        bool withTime;
    } cases[] = {{t0, t0, true}, {t0, t0 + 3 * hour, true}, {t0, t0 + 56 * day, false}, {t0, t0 + 800 * day, false}};
    for (const auto& c : cases) {
        const TFormHistory::TimeAxisRange r = TFormHistory::FitTimeAxis(c.first, c.last);
        EXPECT_LT(r.from, c.first);
        EXPECT_GT(r.to, c.last);
        // The visits fill the axis: at most a tenth of it (an hour around one photograph) is margin.
        const qint64 span = c.last - c.first;
        EXPECT_LE((r.to - r.from) - span, std::max<qint64>(span / 5, 2 * hour));
        EXPECT_EQ(r.format.contains("hh:mm"), c.withTime) << r.format.toStdString();
    }
}

TEST(HistoryWindowLayout, ReopenedComparisonGoesBesideTheHistory)
{
    const QRect screen(0, 0, 1600, 1000);
    const struct {
        QRect history;
        QSize window;
        bool historyMoves;
    } cases[] = {{QRect(0, 0, 800, 900), QSize(700, 600), false},     // room on the right
                 {QRect(850, 50, 700, 900), QSize(700, 600), false},   // room on the left
                 {QRect(240, 0, 1100, 940), QSize(1100, 800), true}};  // the history moves aside
    for (const auto& c : cases) {
        const TFormHistory::SideBySide r = TFormHistory::BesideLayout(c.history, c.window, screen);
        EXPECT_TRUE(screen.contains(r.history));
        EXPECT_TRUE(screen.contains(r.comparison));
        EXPECT_FALSE(r.comparison.intersects(r.history));
        EXPECT_EQ(r.history != c.history, c.historyMoves);
        EXPECT_GE(r.history.width(), std::min(c.history.width(), TFormHistory::MinimumHistoryWidth));
        EXPECT_GE(r.comparison.width(), std::min(c.window.width(), TFormHistory::MinimumComparisonWidth));
    }
    // A screen too small for both: the comparison lies over the history, on the screen.
    const TFormHistory::SideBySide small = TFormHistory::BesideLayout(QRect(0, 0, 1000, 700), QSize(1000, 700), QRect(0, 0, 1280, 720));
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(small.comparison));
}

} // namespace
} // namespace varnel::test
