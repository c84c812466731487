#pragma once
// The main window over a run record of its own, on the first page, without a language file;
// the window and the record are gone before the window-leak check of AppTest runs.
#include "app/AppTestSupport.h"
#include "app/TFormMain.h"
#include "app/TSettings.h"

#include <memory>

namespace varnel::test {

class WizardTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        settings = std::make_unique<TSettings>(tempPath("VarnelSettings.ini"));
        TFormMain::StartOptions options;
        options.arguments = {"varnel-home"};
        options.langIni = dir.filePath("no-Lang.ini");
        form = TFormMain::Create(options);
    }
    void TearDown() override
    {
        form.reset();
        settings.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TFormMain> form;
};

} // namespace varnel::test
