#pragma once
// The main window over a run record of its own, on the first page, without a language file;
// the window and the record are gone before the window-leak check of AppTest runs.
#include "app/AppTestSupport.h"
#include "app/TFormMain.h"
#include "workflow/ComparisonSession.h"

#include <memory>

namespace varnel::test {

class WizardTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        session = std::make_unique<ComparisonSession>(RunRecord::StartNew(tempPath("VarnelSettings.ini")));
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home"};
        options.langIni = dir.filePath("no-Lang.ini");
        options.session = session.get();
        form = TFormMain::Create(options);
    }
    void TearDown() override
    {
        form.reset();
        session.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<ComparisonSession> session;
    std::unique_ptr<TFormMain> form;
};

} // namespace varnel::test
