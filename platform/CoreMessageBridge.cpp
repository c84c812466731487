/*
 * Connects the headless core to the GUI. A sink turns each core message kind into a dialog icon
 * and shows the text through whatever DialogService is installed at that moment, over the active
 * window. An event pump lets the image library's progress object run Qt's pending events.
 */
#include "platform/CoreMessageBridge.h"

#include "platform/DialogService.h"
#include "platform/core/CoreMessages.h"
#include "QLib/QStatus.h"

#include <QApplication>

namespace varnel {
namespace {

class DialogCoreMessageSink final : public CoreMessageSink {
public:
    // Any kind other than Warning or Error shows as Information.
    void show(const QString& text, Kind kind) override
    {
        DialogService::Icon icon = DialogService::Icon::Information;
        if (kind == Kind::Warning)
            icon = DialogService::Icon::Warning;
        else if (kind == Kind::Error)
            icon = DialogService::Icon::Error;
        DialogService::instance().message(QApplication::activeWindow(), text, icon);
    }
};

class ApplicationEventPump final : public TQEventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
};

} // namespace

void InstallCoreEventPump()
{
    // The pump is static, so the pointer handed to QStatus stays valid for the rest of the
    // program.
    static ApplicationEventPump pump;
    QStatus.SetEventPump(&pump);
}

void ShowCoreErrors(QWidget* parent, const CoreResult& result, bool warning)
{
    // One modal box per text, shown one after another.
    for (const QString& text : result.Texts())
        DialogService::instance().message(parent, text,
                                          warning ? DialogService::Icon::Warning : DialogService::Icon::Error);
}

void InstallCoreMessageBridge()
{
    SetCoreMessageSink(std::make_unique<DialogCoreMessageSink>());
}

} // namespace varnel
