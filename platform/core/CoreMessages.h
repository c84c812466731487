#pragma once
// How the headless core tells the person something.
//
// The core (image library, registration, analysis) never opens a window. Its operations return
// their failures as a CoreResult (CoreResult.h) for the caller to show. Only the image library's
// own message channel (QStatus::ShowMessage without a library sink: a filter's time limit, an
// unknown resampling kind) still ends here: the text goes to the installed CoreMessageSink.
// Until the GUI installs one that shows a message box (platform/CoreMessageBridge.h), messages go
// to standard error, which is what command-line runs want. Tests install a recording sink to
// check that the core showed nothing.
//
// The text arrives already translated; the sink only shows it.
#include <QString>
#include <memory>

namespace varnel {

class CoreMessageSink {
public:
    enum class Kind { Information, Warning, Error };
    virtual ~CoreMessageSink() = default;
    virtual void show(const QString& text, Kind kind) = 0;
};

// The sink in force. Never null.
CoreMessageSink& CoreMessages();

// Replaces the sink and returns the previous one; null restores the standard-error sink.
// Call from the GUI thread only (at start-up, or in a test), never while the core runs.
std::unique_ptr<CoreMessageSink> SetCoreMessageSink(std::unique_ptr<CoreMessageSink> sink);

} // namespace varnel
