#pragma once

#include "platform/Logger.h"

#include <memory>
#include <mutex>

namespace jh {

// One line per message on standard error: "level subsystem[category] message".
class StderrLogSink : public LogSink {
public:
    void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) override;

private:
    std::mutex mutex_;
};

// The systemd journal, with the subsystem and category as fields so that
// `journalctl JOYHARBOR_CATEGORY=profiles` filters one area.
class JournalLogSink : public LogSink {
public:
    void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) override;
};

// The journal when this session has one, otherwise standard error.
std::shared_ptr<LogSink> makeSystemLogSink();

}  // namespace jh
