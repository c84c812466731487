#pragma once
// Collects what the core tells the person, for as long as the object lives.
#include "platform/core/CoreMessages.h"

#include <QString>
#include <memory>
#include <vector>

namespace varnel::test {

class RecordingSink : public CoreMessageSink {
public:
    explicit RecordingSink(std::vector<QString>* into) : into_(into) {}
    void show(const QString& text, Kind) override { into_->push_back(text); }

private:
    std::vector<QString>* into_;
};

// Installs a recording sink and puts the previous one back on destruction.
class RecordedMessages {
public:
    RecordedMessages() { previous_ = SetCoreMessageSink(std::make_unique<RecordingSink>(&texts)); }
    ~RecordedMessages() { SetCoreMessageSink(std::move(previous_)); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    std::vector<QString> texts;

private:
    std::unique_ptr<CoreMessageSink> previous_;
};

} // namespace varnel::test
