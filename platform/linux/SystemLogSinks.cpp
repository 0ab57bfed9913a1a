/*
 * Writes log messages to standard error or to the systemd journal. The factory tests for the
 * journal once per call, so a sink already handed out keeps its destination even if the journal
 * socket appears or goes later.
 */
#include "platform/linux/SystemLogSinks.h"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace jh {

void StderrLogSink::write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) {
    std::lock_guard lock(mutex_);
    // A string_view need not end in a null, so each %.*s is given its length, as the int that
    // printf expects.
    std::fprintf(stderr, "%.*s %.*s[%.*s] %.*s\n", static_cast<int>(logLevelName(level).size()), logLevelName(level).data(),
                 static_cast<int>(subsystem.size()), subsystem.data(), static_cast<int>(category.size()), category.data(),
                 static_cast<int>(message.size()), message.data());
}

void JournalLogSink::write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) {
    int priority = LOG_INFO;
    switch (level) {
        case LogLevel::debug: priority = LOG_DEBUG; break;
        case LogLevel::info: priority = LOG_INFO; break;
        case LogLevel::notice: priority = LOG_NOTICE; break;
        case LogLevel::warning: priority = LOG_WARNING; break;
        case LogLevel::error: priority = LOG_ERR; break;
        case LogLevel::fault: priority = LOG_CRIT; break;
    }
    // The %s formats below read up to a null, which a view does not promise, hence the owned
    // copies.
    const std::string text(message);
    const std::string sub(subsystem);
    const std::string cat(category);
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", priority, "JOYHARBOR_SUBSYSTEM=%s", sub.c_str(),
                    "JOYHARBOR_CATEGORY=%s", cat.c_str(), "SYSLOG_IDENTIFIER=joyharbor", nullptr);
}

std::shared_ptr<LogSink> makeSystemLogSink() {
    // Asks for write permission, not mere existence, since sending to the socket needs it.
    if (::access("/run/systemd/journal/socket", W_OK) == 0) return std::make_shared<JournalLogSink>();
    return std::make_shared<StderrLogSink>();
}

}  // namespace jh
