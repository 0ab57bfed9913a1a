#pragma once
// The Codex app's most recent tasks and what each is doing. The task database is
// queried through /usr/bin/sqlite3 (read-only), the end of each task's log is read
// (cached by size and modification date), and the state and latest user message
// are derived from it: at start, then whenever the database or a listed log
// changes (at most once every 3 s), or every 3 s where changes cannot be watched. The query and the reading run on a serial
// worker queue; the main queue applies the result.

#include "platform/Clock.h"
#include "platform/FileWatch.h"
#include "platform/FileReader.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/ProcessRunner.h"
#include "platform/SerialQueue.h"
#include "profiles/ControllerEvents.h"
#include "support/Generation.h"
#include "support/Published.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jh {

// What was derived from one log file, reused while its size and date stay.
struct CachedRollout {
    std::uint64_t size = 0;
    double modified = kDistantPast;
    CodexTaskState state = CodexTaskState::idle;
    std::string latestMessage;
    double recencyMilliseconds = 0;
    bool operator==(const CachedRollout&) const = default;
};

using RolloutCache = std::map<std::string, CachedRollout, std::less<>>;

struct TaskLoadResult {
    std::vector<RecentCodexTask> tasks;
    RolloutCache cache;
};

class MonitorError : public std::exception {
public:
    enum class Kind { queryFailed, databaseMissing, invalidOutput, launchFailed };

    static MonitorError queryFailed(std::string message);
    static MonitorError databaseMissing();
    static MonitorError invalidOutput();
    static MonitorError launchFailed(std::string description);

    Kind kind() const { return kind_; }
    // The user-facing description.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    MonitorError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

using TaskLoadOutcome = std::variant<TaskLoadResult, MonitorError>;

// The reading and parsing, free of the monitor: functions of their inputs and of
// the files they are pointed at.
namespace CodexTaskLog {

inline constexpr std::size_t tailBytes = 96'000;
inline constexpr std::size_t scanChunkBytes = 128'000;
inline constexpr std::size_t maximumLineBytes = 1'048'576;
inline constexpr double activeSeconds = 120;
inline constexpr std::string_view sqlitePath = "/usr/bin/sqlite3";
inline constexpr char fieldSeparator = '\x1f';

// The query, one argument exactly as written.
extern const std::string_view query;

// The tool's arguments for `databasePath`. The user's ~/.sqliterc is skipped
// ("-init /dev/null"): its headers or output mode would change what a row is.
std::vector<std::string> queryArguments(const std::string& databasePath);

// The last `maximumBytes` of the file as text, without the continuation bytes of a
// character cut at the start. Empty when the file cannot be read as a regular
// file or is not UTF-8.
std::string tail(const FileReader& files, const std::string& path, std::size_t maximumBytes);

// idle, thinking, complete, needsInput or error from the markers in `text`.
CodexTaskState inferState(std::string_view text);

// The user message a log line holds, white-space runs joined by single blanks.
std::optional<std::string> userMessage(std::string_view lineBytes);
// The last user message in `text`.
std::optional<std::string> latestUserMessage(std::string_view text);
// The last user message in the whole file, scanned backwards in chunks; lines
// longer than `maximumLineBytes` are skipped.
std::optional<std::string> latestUserMessageInFile(const FileReader& files, const std::string& path,
                                                   std::size_t chunkSize, std::size_t maximumLineBytes);

// A decimal number read without the locale; none unless the whole field is one
// finite number.
std::optional<double> parseDecimal(std::string_view field);

// One output line of the query. `now` is wall time (seconds since 1970). Updates
// `cache` for the row's log; none (and a log entry) for a malformed row.
std::optional<RecentCodexTask> taskFromRow(std::string_view line, const FileReader& files, RolloutCache& cache,
                                           double now, const Logger* logger);

// The whole load: the query, then every row. `timeoutSeconds` bounds the query.
TaskLoadOutcome loadTasks(const std::string& databasePath, const RolloutCache& cache, ProcessRunner& runner,
                          const FileReader& files, double now, double timeoutSeconds, const Logger* logger);

}  // namespace CodexTaskLog

class CodexTaskMonitor {
public:
    static constexpr double pollInterval = 3.0;
    // A query that has not finished by then is killed; the next tick tries again.
    static constexpr double queryTimeout = 10.0;

    // "~/.codex/state_5.sqlite" under `home`.
    static std::string defaultDatabasePath(std::string_view home);

    // The ports must outlive the monitor; `worker` runs the query and the reading.
    // Without a file watch the monitor polls every 3 s.
    CodexTaskMonitor(MainQueue& mainQueue, SerialQueue& worker, ProcessRunner& runner, const FileReader& files,
                     const Clock& clock, std::shared_ptr<LogSink> logSink, std::string databasePath,
                     FileWatch* fileWatch = nullptr);
    ~CodexTaskMonitor();
    CodexTaskMonitor(const CodexTaskMonitor&) = delete;
    CodexTaskMonitor& operator=(const CodexTaskMonitor&) = delete;

    Published<std::vector<RecentCodexTask>> tasks;
    Published<double> lastRefresh{kDistantPast};  // wall time
    Published<std::optional<std::string>> errorMessage;
    std::function<void(const std::vector<RecentCodexTask>&)> onTasksChanged;

    // Refreshes at once, then on every change of the database's folder entries or a
    // listed task's log (watching the nearest folder that exists while one is
    // missing), or every 3 s when watching is not possible (an earlier timer is
    // replaced).
    void start();
    // Starts one query unless one is running.
    void refresh();

    bool refreshInFlight() const { return refreshInFlight_; }
    const RolloutCache& rolloutCache() const { return rolloutCache_; }
    const std::string& databasePath() const { return databasePath_; }
    // Whether changes are watched rather than polled for.
    bool watching() const { return watching_; }

private:
    void apply(TaskLoadOutcome outcome);
    // The files whose changes can change the answer.
    std::vector<std::string> watchedFiles() const;
    void updateWatches();
    void changed(const std::string& folder, const std::string& name);
    // A refresh as soon as one may run: not while one runs, and 3 s after the last began.
    void scheduleRefresh();
    void startPolling();

    MainQueue& mainQueue_;
    SerialQueue& worker_;
    ProcessRunner& runner_;
    const FileReader& files_;
    const Clock& clock_;
    Logger logger_;
    TimerHandle timer_;
    TimerHandle pending_;
    bool watching_ = false;
    bool refreshAgain_ = false;
    double lastQueryStart_ = -1e300;  // uptime
    bool refreshInFlight_ = false;
    RolloutCache rolloutCache_;
    std::string databasePath_;
    FileWatch* fileWatch_;
    Lifetime lifetime_;  // last: results arriving after destruction are dropped
};

}  // namespace jh
