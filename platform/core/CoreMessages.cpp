/*
 * Sends core messages to one replaceable sink held in a function-local static. That sink starts as
 * one that writes each text to standard error as a UTF-8 line.
 */
#include "platform/core/CoreMessages.h"

#include <cstdio>

namespace varnel {
namespace {

class StandardErrorSink final : public CoreMessageSink {
public:
    void show(const QString& text, Kind) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
};

std::unique_ptr<CoreMessageSink>& slot()
{
    static std::unique_ptr<CoreMessageSink> sink = std::make_unique<StandardErrorSink>();
    return sink;
}

} // namespace

CoreMessageSink& CoreMessages()
{
    return *slot();
}

std::unique_ptr<CoreMessageSink> SetCoreMessageSink(std::unique_ptr<CoreMessageSink> sink)
{
    // A null replacement becomes a new standard-error sink, so CoreMessages never dereferences
    // null.
    if (!sink)
        sink = std::make_unique<StandardErrorSink>();
    std::swap(slot(), sink);
    return sink;
}

} // namespace varnel
