#pragma once

#include "platform/Logger.h"

#include <string>
#include <vector>

namespace jh {

// Records every message, for tests that check what was logged (and what was redacted).
class MemoryLogSink : public LogSink {
public:
    struct Entry {
        LogLevel level;
        std::string subsystem;
        std::string category;
        std::string message;
    };

    void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) override {
        entries.push_back(Entry{level, std::string(subsystem), std::string(category), std::string(message)});
    }

    bool contains(std::string_view fragment) const {
        for (const auto& e : entries)
            if (e.message.find(fragment) != std::string::npos) return true;
        return false;
    }

    std::vector<Entry> entries;
};

}  // namespace jh
