/*
 * Builds a list of recent Codex tasks from the command-line SQLite database and the tail of each
 * task's log, and keeps it current. A refresh runs loadTasks on the worker queue, where sqlite3
 * prints one row per task and taskFromRow works out state and latest message from the log or the
 * cache. The outcome returns through the main queue to apply, which publishes tasks or an error
 * and stores the new cache. File watching triggers refreshes when it is available, with a
 * repeating timer as the fallback. At most one query runs at a time, and changes arriving
 * meanwhile are folded into one follow-up.
 */
#include "automation/CodexTaskMonitor.h"

#include "support/Json.h"
#include "support/Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>

namespace jh {

// The finished text matters beyond display: apply compares it with the current error message to
// decide whether to log again.
MonitorError MonitorError::queryFailed(std::string message) {
    return MonitorError(Kind::queryFailed, "Codex task query failed: " + message);
}
MonitorError MonitorError::databaseMissing() { return MonitorError(Kind::databaseMissing, "Codex task database was not found"); }
MonitorError MonitorError::invalidOutput() {
    return MonitorError(Kind::invalidOutput, "Codex task query returned invalid text");
}
MonitorError MonitorError::launchFailed(std::string description) {
    return MonitorError(Kind::launchFailed, std::move(description));
}

namespace CodexTaskLog {
namespace {

using Markers = std::span<const std::string_view>;

// Both spellings of the colon are listed because the log is searched as plain text, without
// parsing its JSON. Quotes inside a JSON string are escaped there, so a message that quotes such a
// marker does not match it.
constexpr std::string_view startedMarkers[] = {R"("type":"task_started")", R"("type": "task_started")"};
constexpr std::string_view completeMarkers[] = {R"("type":"task_complete")", R"("type": "task_complete")"};
constexpr std::string_view errorMarkers[] = {R"("type":"turn_aborted")", R"("type": "turn_aborted")", R"("type":"stream_error")"};
constexpr std::string_view needsInputMarkers[] = {R"("name":"request_user_input")", R"("type":"request_user_input")",
                                       "exec_approval_request", "apply_patch_approval_request"};
// Any of these after a request for input means the request has been answered, so inferState stops
// reporting needsInput.
constexpr std::string_view resolvedMarkers[] = {R"("type":"function_call_output")", R"("type": "function_call_output")",
                                     R"("type":"user_message")"};

// Where the last occurrence of `marker` starts. A skipping search run backwards:
// most markers are absent from most tails, and a plain backward search would
// compare at every one of the tail's offsets.
std::optional<std::size_t> lastIndex(std::string_view text, std::string_view marker) {
    if (marker.empty() || marker.size() > text.size()) return std::nullopt;
    const std::boyer_moore_horspool_searcher searcher(marker.rbegin(), marker.rend());
    const auto found = std::search(text.rbegin(), text.rend(), searcher);
    if (found == text.rend()) return std::nullopt;
    // The match is found in reversed text, so its offset counts from the end to the marker's end.
    // For "ab" in "abcab" the reverse search matches at 0, giving 5 - 0 - 2 = 3.
    return text.size() - static_cast<std::size_t>(found - text.rbegin()) - marker.size();
}

// The latest offset at which any marker of the list starts.
std::optional<std::size_t> lastOccurrence(std::string_view text, Markers markers) {
    std::optional<std::size_t> latest;
    for (std::string_view marker : markers) {
        const auto at = lastIndex(text, marker);
        if (at && (!latest || *at > *latest)) latest = at;
    }
    return latest;
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, so 0x82 & 0xC0 gives 0x80, while an
// ASCII or leading byte gives something else.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Returns one field more than there are separators, so adjacent separators give an empty field and
// an empty text gives one empty field. taskFromRow relies on this to count columns even when a
// title is blank. The views point into the text and must not outlive it.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

// Every column, numbers too (SQLite keeps any text in them), loses the field separator,
// line feeds and carriage returns, so each task is exactly one line of five fields.
// Numbers print the same after replace().
#define JH_ONE_FIELD(column) "replace(replace(replace(" column ", char(31), ' '), char(10), ' '), char(13), ' ')"
// The column order is the contract with taskFromRow: id, title, log path, update time, recency,
// with both times in milliseconds. A recency of 0 counts as absent and falls back to the update
// time. In the sort, coalesce is needed because SQLite's multi-argument max() yields NULL as soon
// as one argument is NULL.
const std::string_view query =
    "SELECT " JH_ONE_FIELD("id") ", " JH_ONE_FIELD("title") ", " JH_ONE_FIELD("rollout_path") ",\n"
    "    " JH_ONE_FIELD("coalesce(updated_at_ms, updated_at * 1000)") ",\n"
    "    " JH_ONE_FIELD("coalesce(nullif(recency_at_ms, 0), updated_at_ms, updated_at * 1000)") "\n"
    "FROM threads\n"
    "WHERE archived = 0\n"
    "ORDER BY max(\n"
    "    coalesce(recency_at_ms, 0),\n"
    "    coalesce(updated_at_ms, 0),\n"
    "    updated_at * 1000\n"
    ") DESC\n"
    "LIMIT 6;";
#undef JH_ONE_FIELD

// The empty init file keeps a user's own sqlite3 startup file from changing the output format that
// loadTasks parses, and -readonly keeps the query from writing to a database another program owns.
std::vector<std::string> queryArguments(const std::string& databasePath) {
    return {"-init", "/dev/null", "-readonly", "-separator", std::string(1, fieldSeparator), databasePath,
            std::string(query)};
}

// Reads at most the last maximumBytes of the file. An empty result stands for a missing,
// unreadable or non-UTF-8 file as well as an empty one, and inferState turns it into idle.
std::string tail(const FileReader& files, const std::string& path, std::size_t maximumBytes) {
    const auto file = files.openRegularFile(path);
    if (!file) return {};
    const std::uint64_t length = file->size();
    // With a length of 1000 and a limit of 300, reading starts at 700. A limit of 0 starts at the
    // end and so reads nothing, rather than meaning no limit.
    const std::uint64_t start = maximumBytes > 0 && maximumBytes < length ? length - maximumBytes
                                : maximumBytes == 0                       ? length
                                                                          : 0;
    auto bytes = file->read(start, static_cast<std::size_t>(length - start));
    if (!bytes) return {};
    std::string text = std::move(*bytes);
    if (start > 0) {
        // Starting mid-file can split a character. A UTF-8 character has at most four bytes, so no
        // more than three continuation bytes can be left over; without dropping them the validity
        // check below would reject the whole tail.
        std::size_t cut = 0;
        while (cut < 3 && cut < text.size() && isContinuationByte(text[cut])) ++cut;
        text.erase(0, cut);
    }
    if (!isValidUtf8(text)) return {};
    return text;
}

// Only the order of the markers matters, since the log is appended to. With complete at 500 and
// started at 900 the task is thinking; a request at 950 makes it needsInput, and an output at 970
// returns it to thinking. The tests run in priority order, so moving one changes the result when
// several hold.
CodexTaskState inferState(std::string_view text) {
    if (text.empty()) return CodexTaskState::idle;
    const auto started = lastOccurrence(text, startedMarkers);
    const auto complete = lastOccurrence(text, completeMarkers);
    const auto error = lastOccurrence(text, errorMarkers);
    const auto needsInput = lastOccurrence(text, needsInputMarkers);
    const auto resolved = lastOccurrence(text, resolvedMarkers);
    // Absent complete or resolved markers count as position 0; later is strictly greater.
    const std::size_t completeAt = complete.value_or(0);
    const std::size_t resolvedAt = resolved.value_or(0);

    if (error && *error > completeAt) return CodexTaskState::error;
    // A request is still open only if neither an answer nor the end of the turn comes after it.
    if (needsInput && *needsInput > resolvedAt && (!complete || *complete < *needsInput)) return CodexTaskState::needsInput;
    if (started && *started > completeAt) return CodexTaskState::thinking;
    if (complete) return CodexTaskState::complete;
    return CodexTaskState::idle;
}

// Accepts one log line such as {"type":"event_msg","payload":{"type":"user_message","message":"Fix
// it"}} and returns "Fix it". Every other shape gives nullopt, which tells the callers to go on to
// an older line.
std::optional<std::string> userMessage(std::string_view lineBytes) {
    // With exceptions off, malformed input gives a discarded value that fails the object test.
    // This is normal here, because a tail often begins in the middle of a line.
    const Json parsed = Json::parse(lineBytes.begin(), lineBytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    const auto type = parsed.find("type");
    if (type == parsed.end() || !type->is_string() || type->get_ref<const std::string&>() != "event_msg") return std::nullopt;
    const auto payload = parsed.find("payload");
    if (payload == parsed.end() || !payload->is_object()) return std::nullopt;
    const auto payloadType = payload->find("type");
    if (payloadType == payload->end() || !payloadType->is_string() ||
        payloadType->get_ref<const std::string&>() != "user_message")
        return std::nullopt;
    const auto message = payload->find("message");
    if (message == payload->end() || !message->is_string()) return std::nullopt;
    std::string joined = normaliseWhitespace(message->get_ref<const std::string&>());
    // A message with nothing left after normalising counts as no message, so the search continues
    // to an earlier one.
    if (joined.empty()) return std::nullopt;
    return joined;
}

// Walks the lines from last to first and stops at the first that holds a user message, so older
// lines are never parsed. For "a\nb\n" it skips the empty piece after the final line feed, then
// tries "b", then "a".
std::optional<std::string> latestUserMessage(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t feed = text.rfind('\n', end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        if (end > begin) {
            if (auto message = userMessage(text.substr(begin, end - begin))) return message;
        }
        if (feed == std::string_view::npos) break;
        end = feed;
    }
    return std::nullopt;
}

// The fallback for when the tail holds no user message. It reads backwards in chunks only to find
// line feeds, then reads each line separately, so a line may span several chunks and memory stays
// bounded by one chunk and one line. The length is taken once, so data appended during the scan is
// ignored.
std::optional<std::string> latestUserMessageInFile(const FileReader& files, const std::string& path,
                                                   std::size_t chunkSize, std::size_t maximumLineBytes) {
    if (chunkSize == 0) return std::nullopt;
    const auto file = files.openRegularFile(path);
    if (!file) return std::nullopt;
    const std::uint64_t length = file->size();
    std::uint64_t lineEnd = length;
    std::uint64_t chunkEnd = length;

    // Reads the line [begin, end) from the file and tries it; nullopt also on a read failure.
    bool failed = false;
    auto tryLine = [&](std::uint64_t begin, std::uint64_t end) -> std::optional<std::string> {
        const std::uint64_t size = end - begin;
        // An oversized line is skipped without setting failed, so the scan carries on with older
        // lines.
        if (size == 0 || size > maximumLineBytes) return std::nullopt;
        auto line = file->read(begin, static_cast<std::size_t>(size));
        // A short read means the offsets no longer fit the file, for instance because it was
        // truncated. The flag ends the whole scan, which nullopt alone would not do.
        if (!line || line->size() != size) {
            failed = true;
            return std::nullopt;
        }
        return userMessage(*line);
    };

    while (chunkEnd > 0) {
        // The comparison comes first because the unsigned subtraction would wrap. For 10 bytes and
        // chunks of 4 the ranges are [6,10), [2,6) and [0,2).
        const std::uint64_t chunkStart = chunkEnd > chunkSize ? chunkEnd - chunkSize : 0;
        const auto chunk = file->read(chunkStart, static_cast<std::size_t>(chunkEnd - chunkStart));
        if (!chunk || chunk->size() != chunkEnd - chunkStart) return std::nullopt;
        for (std::size_t i = chunk->size(); i-- > 0;) {
            if ((*chunk)[i] != '\n') continue;
            const std::uint64_t p = chunkStart + i;
            if (auto message = tryLine(p + 1, lineEnd)) return message;
            if (failed) return std::nullopt;
            // This line feed ends the next older line. The value carries over to the next chunk,
            // which is how a line crossing the boundary is put together.
            lineEnd = p;
        }
        if (chunkStart == 0) break;
        chunkEnd = chunkStart;
    }
    // The first line, which no line feed precedes.
    return tryLine(0, lineEnd);
}

std::optional<double> parseDecimal(std::string_view field) {
    if (field.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be consumed, so "12x" is rejected instead of read as 12. from_chars
    // also accepts "inf" and "nan", hence the test for a finite value.
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Turns one output line into a task and updates the cache entry for its log. Only a wrong field
// count drops the row; an unreadable log or a bad number falls back to defaults, so the task still
// appears.
std::optional<RecentCodexTask> taskFromRow(std::string_view line, const FileReader& files, RolloutCache& cache,
                                           double now, const Logger* logger) {
    const auto fields = splitKeepingEmpty(line, fieldSeparator);
    // Exactly five: a separator inside a title would otherwise shift the log path.
    if (fields.size() != 5) {
        if (logger) logger->error("Skipped a Codex task row with %d fields instead of 5", static_cast<int>(fields.size()));
        return std::nullopt;
    }
    const std::string path(fields[2]);
    const FileAttributes attributes = files.attributes(path).value_or(FileAttributes{});
    const double recency = parseDecimal(fields[4]).value_or(0);

    CodexTaskState state;
    std::string message;
    const auto cached = cache.find(path);
    // Size and modification time must both match for the log to be left unread, which keeps
    // frequent refreshes cheap.
    if (cached != cache.end() && cached->second.size == attributes.size && cached->second.modified == attributes.modified) {
        state = cached->second.state;
        message = cached->second.latestMessage;
    } else {
        const std::string text = tail(files, path, tailBytes);
        state = inferState(text);
        // A tail without any known marker may belong to a long running turn, so a log modified
        // within activeSeconds counts as working.
        if (state == CodexTaskState::idle && now - attributes.modified < activeSeconds) state = CodexTaskState::thinking;
        // Sources are tried from cheapest to dearest: the tail, the cached message if the row's
        // recency has not moved, a backward scan of the file, and finally the title.
        if (auto found = latestUserMessage(text)) {
            message = std::move(*found);
        } else if (cached != cache.end() && cached->second.recencyMilliseconds == recency) {
            message = cached->second.latestMessage;
        } else if (auto scanned = latestUserMessageInFile(files, path, scanChunkBytes, maximumLineBytes)) {
            message = std::move(*scanned);
        } else {
            message = std::string(fields[1]);
        }
        cache[path] = CachedRollout{attributes.size, attributes.modified, state, message, recency};
    }

    RecentCodexTask task;
    task.id = std::string(fields[0]);
    task.title = fields[1].empty() ? std::string("Untitled task") : std::string(fields[1]);
    task.latestMessage = trimWhitespace(message);
    if (task.latestMessage.empty()) task.latestMessage = task.title;
    task.rolloutPath = path;
    // The column is in milliseconds and the field in seconds, so 1500 becomes 1.5. An unparsable
    // time becomes 0.
    task.updatedAt = parseDecimal(fields[3]).value_or(0) / 1000.0;
    task.state = state;
    return task;
}

// Runs on the worker queue and touches no monitor state. It works on its own copy of the cache, so
// a failed load leaves the caller's cache as it was.
TaskLoadOutcome loadTasks(const std::string& databasePath, const RolloutCache& cache, ProcessRunner& runner,
                          const FileReader& files, double now, double timeoutSeconds, const Logger* logger) {
    // Checked before sqlite3 is launched so that an absent database gets its own error kind, which
    // apply logs as a notice instead of an error.
    if (!files.attributes(databasePath)) return MonitorError::databaseMissing();

    const ProcessResult result = runner.run(std::string(sqlitePath), queryArguments(databasePath), timeoutSeconds);
    switch (result.termination) {
        case ProcessResult::Termination::launchFailed:
            return MonitorError::launchFailed(result.launchError);
        case ProcessResult::Termination::timedOut: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds);
            return MonitorError::queryFailed(std::string("sqlite3 did not finish within ") + seconds +
                                             " seconds and was stopped");
        }
        case ProcessResult::Termination::signalled:
            return MonitorError::queryFailed("sqlite3 was ended by signal " + std::to_string(result.status));
        case ProcessResult::Termination::exited:
            break;
    }
    // sqlite3's own error text becomes the message, unless it is not valid UTF-8, in which case a
    // fixed text replaces it.
    if (result.status != 0) {
        if (!isValidUtf8(result.standardError)) return MonitorError::queryFailed("sqlite3 failed");
        return MonitorError::queryFailed(trimWhitespace(result.standardError));
    }
    if (!isValidUtf8(result.standardOutput)) return MonitorError::invalidOutput();

    TaskLoadResult loaded;
    loaded.cache = cache;
    std::string_view output = result.standardOutput;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        if (end > start) {
            if (auto task = taskFromRow(output.substr(start, end - start), files, loaded.cache, now, logger))
                loaded.tasks.push_back(std::move(*task));
        }
        start = end + 1;
    }
    // Drops entries for logs that are no longer listed; otherwise the cache would grow with every
    // task that ever passed through the list.
    std::erase_if(loaded.cache, [&](const auto& entry) {
        return std::none_of(loaded.tasks.begin(), loaded.tasks.end(),
                            [&](const RecentCodexTask& task) { return task.rolloutPath == entry.first; });
    });
    return loaded;
}

}  // namespace CodexTaskLog

// Removes one trailing slash, so "/home/u" and "/home/u/" give the same path. Watch events are
// compared with this path as text, so a doubled slash would keep them from matching.
std::string CodexTaskMonitor::defaultDatabasePath(std::string_view home) {
    std::string path(home);
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path + "/.codex/state_5.sqlite";
}

CodexTaskMonitor::CodexTaskMonitor(MainQueue& mainQueue, SerialQueue& worker, ProcessRunner& runner,
                                   const FileReader& files, const Clock& clock, std::shared_ptr<LogSink> logSink,
                                   std::string databasePath, FileWatch* fileWatch)
    : mainQueue_(mainQueue),
      worker_(worker),
      runner_(runner),
      files_(files),
      clock_(clock),
      logger_(std::move(logSink), std::string(kLogSubsystem), "codex-tasks"),
      databasePath_(std::move(databasePath)),
      fileWatch_(fileWatch) {}

// The file watch is not owned and may outlive the monitor, so its handler and its watches are
// removed here.
CodexTaskMonitor::~CodexTaskMonitor() {
    timer_.cancel();
    pending_.cancel();
    if (fileWatch_) {
        fileWatch_->setHandler({});
        fileWatch_->watchOnly({});
    }
}

// The first query does not wait for a change. No tasks are known yet, so the first watches cover
// only the database's folder; apply adds the log folders once tasks arrive.
void CodexTaskMonitor::start() {
    refresh();
    timer_.cancel();
    if (!fileWatch_) {
        startPolling();
        return;
    }
    fileWatch_->setHandler(lifetime_.guard(
        [this](const std::string& folder, const std::string& name) { changed(folder, name); }));
    // Must be set before updateWatches, which returns at once while it is false.
    watching_ = true;
    updateWatches();
}

// Also the way back from a failed watch: clearing watching_ makes late change events and watch
// updates do nothing, so the two modes never run together.
void CodexTaskMonitor::startPolling() {
    watching_ = false;
    timer_.cancel();
    timer_ = mainQueue_.every(pollInterval, lifetime_.guard([this] { refresh(); }));
}

namespace {

// "/a/b" gives "/a", while "/a" and a name without a slash both give "/". Climbing by repeated
// calls therefore ends at the root.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// `path` is `ancestor` or lies below it.
bool within(const std::string& path, const std::string& ancestor) {
    if (ancestor == "/") return !path.empty() && path.front() == '/';
    // The slash test keeps sibling names apart: "/a/bc" starts with "/a/b" but does not lie below
    // it.
    return path == ancestor || (path.starts_with(ancestor) && path.size() > ancestor.size() && path[ancestor.size()] == '/');
}

}  // namespace

std::vector<std::string> CodexTaskMonitor::watchedFiles() const {
    // The database with its write-ahead log and rollback journal (never its
    // shared-memory file, which a reader touches), and every listed task's log.
    std::vector<std::string> files{databasePath_, databasePath_ + "-wal", databasePath_ + "-journal"};
    for (const RecentCodexTask& task : tasks.get())
        if (!task.rolloutPath.empty() && task.rolloutPath.front() == '/') files.push_back(task.rolloutPath);
    return files;
}

// Must run whenever the listed logs change or a folder on the way to a watched file appears or
// goes, because the watched set is worked out from what exists at that moment.
void CodexTaskMonitor::updateWatches() {
    if (!watching_) return;
    // Each file's folder, or while that is missing the nearest folder above it
    // that exists: its change is the missing part appearing.
    std::vector<std::string> folders;
    for (const std::string& file : watchedFiles()) {
        const std::string folder = parentFolder(file);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    // Each pass requests the full set again with missing folders replaced by their parents, until
    // none had to climb. If "/h/.codex" is missing, the second pass watches "/h". The bound stops
    // the loop on extremely deep paths.
    for (int depth = 0; depth < 64; ++depth) {
        const std::vector<FileWatch::Outcome> outcomes = fileWatch_->watchOnly(folders);
        bool climbed = false;
        std::vector<std::string> next;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            // One failed folder gives up watching altogether, since partial watches would silently
            // miss changes.
            if (outcomes[i] == FileWatch::Outcome::failed) {
                logger_.error("Watching %{public}s failed; polling the task database every 3 s", folders[i]);
                fileWatch_->watchOnly({});
                startPolling();
                return;
            }
            std::string folder = folders[i];
            if (outcomes[i] == FileWatch::Outcome::missing && folder != "/") {
                folder = parentFolder(folder);
                climbed = true;
            }
            // Two missing folders can climb to the same parent, which should be requested only
            // once.
            if (std::find(next.begin(), next.end(), folder) == next.end()) next.push_back(folder);
        }
        folders = std::move(next);
        if (!climbed) return;
    }
}

void CodexTaskMonitor::changed(const std::string& folder, const std::string& name) {
    if (!watching_) return;
    if (name.empty()) {  // the folder went, or changes were lost: look again at all
        updateWatches();
        scheduleRefresh();
        return;
    }
    // The root already ends in a slash, so it is treated as empty to avoid "//name", which would
    // match no watched path.
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
    bool relevant = false;
    bool folderChanged = false;
    for (const std::string& file : watchedFiles()) {
        if (path == file) relevant = true;
        else if (within(file, path)) relevant = folderChanged = true;  // a folder on the way appeared or went
    }
    if (folderChanged) updateWatches();
    if (relevant) scheduleRefresh();
}

// Limits how often changes start a query: a burst of log writes leads to one refresh per interval.
// During a query the change is only remembered, and apply picks it up.
void CodexTaskMonitor::scheduleRefresh() {
    if (refreshInFlight_) {
        refreshAgain_ = true;
        return;
    }
    if (!pending_.isCancelled()) return;
    // If the last query began at uptime 100, the interval is 3 and it is now 101, the refresh
    // waits 2 seconds. Zero or less means the interval has passed and it runs at once.
    const double wait = lastQueryStart_ + pollInterval - clock_.uptime();
    if (wait <= 0) {
        refresh();
        return;
    }
    pending_ = mainQueue_.after(wait, lifetime_.guard([this] {
        // The timer has fired, so its handle is cleared; otherwise it could still count as pending
        // and hold back later changes.
        pending_ = TimerHandle();
        refresh();
    }));
}

// Also called directly by start and the polling timer, so it guards against overlap itself and
// cancels a delayed refresh that it makes redundant.
void CodexTaskMonitor::refresh() {
    if (refreshInFlight_) return;
    pending_.cancel();
    refreshInFlight_ = true;
    lastQueryStart_ = clock_.uptime();
    // The worker sees only copies and the ports; the result comes back through
    // the main queue and is dropped there when the monitor has gone.
    auto deliver = lifetime_.guard([this](TaskLoadOutcome& outcome) { apply(std::move(outcome)); });
    // The runner, file reader and main queue are captured by reference, so they must outlive the
    // work queued here and not just the monitor. The wall time goes along for comparison with file
    // modification times, while uptime is used for spacing queries.
    worker_.async([path = databasePath_, cache = rolloutCache_, now = clock_.wallTime(), &runner = runner_,
                   &files = files_, &main = mainQueue_, logger = logger_, deliver = std::move(deliver)]() mutable {
        auto outcome = std::make_shared<TaskLoadOutcome>(
            CodexTaskLog::loadTasks(path, cache, runner, files, now, queryTimeout, &logger));
        main.post([outcome, deliver]() mutable { deliver(*outcome); });
    });
}

void CodexTaskMonitor::apply(TaskLoadOutcome outcome) {
    // Cleared before the follow-up is scheduled, because scheduleRefresh would otherwise see a
    // query in flight and only set refreshAgain_ again.
    refreshInFlight_ = false;
    lastRefresh = clock_.wallTime();
    // Changes seen while the query ran are looked at by another one, 3 s after this began.
    if (std::exchange(refreshAgain_, false)) scheduleRefresh();
    if (auto* error = std::get_if<MonitorError>(&outcome)) {
        // Logs only when the text changes, so an error that lasts is not repeated at every
        // refresh. The previous tasks and cache stay in place after a failure.
        if (errorMessage.get() != error->message()) {
            // Without the Codex app there is no database: the usual case, nothing to act on.
            if (error->kind() == MonitorError::Kind::databaseMissing)
                logger_.notice("%{public}s", error->message());
            else
                logger_.error("%{public}s", error->message());
        }
        errorMessage = std::optional<std::string>(error->message());
        return;
    }
    auto& loaded = std::get<TaskLoadResult>(outcome);
    rolloutCache_ = std::move(loaded.cache);
    // Listeners are told only of real differences. The new list is stored first because
    // updateWatches reads the log paths from it.
    if (loaded.tasks != tasks.get()) {
        tasks = std::move(loaded.tasks);
        updateWatches();  // the listed logs may live elsewhere now
        if (onTasksChanged) onTasksChanged(tasks.get());
    }
    errorMessage = std::optional<std::string>();
}

}  // namespace jh
