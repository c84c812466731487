#pragma once
// The results page shown at 1000 x 640 after a real analysis of the known-changes pictures
// (SyntheticSkin.h) at 10 px per mm, with its own run record.
#include "app/AppTestSupport.h"
#include "support/SyntheticSkin.h"

#include "app/TFrameShowAnalysis.h"
#include "workflow/ComparisonSession.h"

#include <QTest>
#include <memory>

namespace varnel::test {

class ResultsPageFixture : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
        page = std::make_unique<TFrameShowAnalysis>(*session);
        page->resize(1000, 640);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->SetInput(10.0, SkinWithDiscs({600, 400}, KnownChangesBaseline(), 1),
                       SkinWithDiscs({600, 400}, KnownChangesFollowup(), 2));
        page->StartRun();
        ASSERT_NE(page->Run(), nullptr);
    }
    void TearDown() override
    {
        page.reset();
        session.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFrameShowAnalysis> page;
};

} // namespace varnel::test
