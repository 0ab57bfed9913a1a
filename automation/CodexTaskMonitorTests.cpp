/*
 * Tests the Codex task list in two layers: first the free functions that read and parse a log,
 * then the monitor that queries the database and publishes the outcome. The parsing tests use
 * temporary files and call the functions directly. The monitor tests share a fixture with a
 * temporary database, a hand-moved clock and simulated queues, so nothing proceeds until a test
 * runs the worker queue and then the main queue. Later fixtures build on it by swapping the real
 * sqlite3 runner for a scripted one, or by adding a simulated file watch. Results are checked
 * through the published values, the change callback, the cache and the collected log entries.
 */
#include "automation/CodexTaskMonitor.h"

#include "automation/CodexTaskMonitorTestFixture.h"
#include "platform/linux/PosixFileReader.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimProcessRunner.h"
#include "platform/sim/SimFileWatch.h"
#include "platform/sim/SimSerialQueue.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace jh {
namespace {

using testing::TempFolder;
using testing::writeFile;
using testing::setModified;
namespace Log = CodexTaskLog;

// The message goes through the JSON writer, so quotes and line feeds in it are escaped. A record
// thus stays on one log line even for a message such as "fix the\nbuild", which the line-based
// readers depend on.
std::string userLine(const std::string& message) {
    return R"({"type":"event_msg","payload":{"type":"user_message","message":)" + Json(message).dump() + "}}";
}

// ---------------------------------------------------------------------------
// Reading and parsing, without the monitor.

TEST(CodexTaskLog, InfersTheStateFromTheLatestMarkers) {
    // The texts are deliberately not valid JSON: the state comes from where the marker texts
    // stand, not from parsed records. Both spellings of a marker occur, with and without a blank
    // after the colon. Where a start and a completion are both present, the later one decides, so
    // started, complete, started gives thinking.
    struct Case {
        const char* log;
        CodexTaskState state;
    } cases[] = {
        {"", CodexTaskState::idle},
        {"nothing of note", CodexTaskState::idle},
        {R"({"type":"task_started")", CodexTaskState::thinking},
        {R"({"type":"task_started" "type":"task_complete")", CodexTaskState::complete},
        {R"({"type":"task_started" "type":"task_complete" "type": "task_started")", CodexTaskState::thinking},
        {R"({"type": "task_complete")", CodexTaskState::complete},
        {R"({"type":"function_call_output" "type":"task_complete" exec_approval_request)", CodexTaskState::needsInput},
        {R"({"type":"task_complete" apply_patch_approval_request)", CodexTaskState::needsInput},
        {R"({"name":"request_user_input")", CodexTaskState::needsInput},
        {R"({"type":"task_started" "type":"request_user_input")", CodexTaskState::needsInput},
        // Resolved by a later user message or tool output: the other lists decide.
        {R"({"type":"task_started" exec_approval_request "type":"user_message")", CodexTaskState::thinking},
        {R"({exec_approval_request "type": "function_call_output")", CodexTaskState::idle},
        {R"({"type":"task_complete" exec_approval_request "type":"user_message")", CodexTaskState::complete},
        // An error after the last completion wins, even over a later request.
        {R"({"type":"task_complete" "type":"turn_aborted" exec_approval_request)", CodexTaskState::error},
        {R"({"type":"task_started" "type":"stream_error")", CodexTaskState::error},
        {R"({"type": "turn_aborted" "type":"task_complete")", CodexTaskState::complete},
        // A marker at the very start ties with an absent completion (both count as 0).
        {R"("type":"turn_aborted")", CodexTaskState::idle},
        {R"("type":"task_started")", CodexTaskState::idle},
        {R"(x"type":"turn_aborted")", CodexTaskState::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(Log::inferState(c.log), c.state);
    }
}

// A log without markers counts as thinking while it was changed in the last two
// minutes; markers in it decide whatever its age.
TEST(CodexTaskLog, AMarkerlessLogIsThinkingForTwoMinutesAfterItsLastChange) {
    // The limit is 120 s, so the ages 110 and 130 lie on either side of it. The date stays fixed
    // and the "now" passed in moves instead, which keeps the test independent of the real time.
    TempFolder folder;
    PosixFileReader files;
    const std::string path = folder.file("log.jsonl");
    constexpr double modified = 1'700'000'000;
    struct Case {
        const char* log;
        double ageSeconds;
        CodexTaskState state;
    } cases[] = {
        {"no markers\n", 0, CodexTaskState::thinking},
        {"no markers\n", 110, CodexTaskState::thinking},
        {"no markers\n", 130, CodexTaskState::idle},
        {"no markers\n", 600, CodexTaskState::idle},
        {R"({"type":"task_complete"})", 10, CodexTaskState::complete},
        {R"({"type":"task_started"})", 600, CodexTaskState::thinking},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " " + std::to_string(c.ageSeconds));
        writeFile(path, c.log);
        setModified(path, modified);
        // A new cache for each case is essential. The first four cases write the same bytes with
        // the same date, so a shared cache would answer the 130 s case with the thinking state
        // derived at age 0.
        RolloutCache cache;
        // The fields stand in the order the query returns them: id, title, log path, then two
        // numbers. Four separators make the five fields that a row must have.
        const std::string row = std::string("t") + Log::fieldSeparator + "Title" + Log::fieldSeparator + path +
                                Log::fieldSeparator + "0" + Log::fieldSeparator + "0";
        const auto task = Log::taskFromRow(row, files, cache, modified + c.ageSeconds, nullptr);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->state, c.state);
    }
}

// A message counts only when the outer type is event_msg, the payload is an object of type
// user_message and its message is text that is not blank. The cases break one of these conditions
// at a time, or give a record that is cut off or no JSON object; such lines must yield none rather
// than throw.
TEST(CodexTaskLog, ReadsUserMessagesOnlyFromUserMessageRecords) {
    struct Case {
        std::string line;
        std::optional<std::string> message;
    } cases[] = {
        {userLine("  fix   the\nbuild  "), "fix the build"},
        {userLine("one"), "one"},
        {userLine(" \n\t "), std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"agent_message","message":"x"}})", std::nullopt},
        {R"({"type":"response_item","payload":{"type":"user_message","message":"x"}})", std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"user_message","message":7}})", std::nullopt},
        {R"({"type":"event_msg","payload":"user_message"})", std::nullopt},
        {R"([{"type":"event_msg"}])", std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"user_message","message":"cut)", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Log::userMessage(c.line), c.message);
    }
    // Blank lines and noise after the last message must not hide it: the search goes on past lines
    // that hold no message until it meets "second".
    EXPECT_EQ(Log::latestUserMessage(userLine("first") + "\n" + userLine("second") + "\n\nnoise\n"), "second");
    EXPECT_EQ(Log::latestUserMessage("noise\nmore"), std::nullopt);
}

// The whole field must be a number: "12abc" is refused rather than read as 12, and " 1" is refused
// for its leading blank. "1,5" must fail even where the locale writes decimals with a comma. "nan"
// and "inf" are refused because a date or a sort key has to be finite.
TEST(CodexTaskLog, ParsesNumbersWithoutTheLocale) {
    struct Case {
        const char* field;
        std::optional<double> value;
    } cases[] = {
        {"1700000000123", 1700000000123.0}, {"1.5", 1.5}, {"1e3", 1000.0}, {"-2", -2.0},
        {"", std::nullopt}, {"soon", std::nullopt}, {"12abc", std::nullopt}, {"1,5", std::nullopt},
        {" 1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(Log::parseDecimal(c.field), c.value);
    }
}

TEST(CodexTaskLog, TailDropsACharacterCutAtItsStartAndStillFindsTheMarkers) {
    TempFolder folder;
    PosixFileReader files;
    // 100,000 bytes whose last 96,000 begin on the second byte of "é".
    std::string log(3999, 'a');
    // The two bytes of this character land at offsets 3999 and 4000. The tail of a 100,000-byte
    // file starts at 100,000 - 96,000 = 4000, which is the second byte, so the cut falls inside
    // the character.
    log += "\xc3\xa9";
    log += R"("type":"task_started" "type":"task_complete")";
    log += std::string(100'000 - log.size(), 'b');
    ASSERT_EQ(log.size(), 100'000u);
    ASSERT_EQ(static_cast<unsigned char>(log[100'000 - 96'000]), 0xa9);
    writeFile(folder.file("log.jsonl"), log);

    const std::string text = Log::tail(files, folder.file("log.jsonl"), 96'000);
    // One byte fewer than asked for: the orphaned continuation byte is dropped. If it were kept,
    // the text would not be valid UTF-8 and the whole tail would come back empty, markers
    // included.
    EXPECT_EQ(text.size(), 95'999u);
    EXPECT_EQ(Log::inferState(text), CodexTaskState::complete);
    // A limit above the file size returns the whole file unchanged, and a limit of zero returns
    // nothing.
    EXPECT_EQ(Log::tail(files, folder.file("log.jsonl"), 200'000), log);
    EXPECT_EQ(Log::tail(files, folder.file("log.jsonl"), 0), "");
}

TEST(CodexTaskLog, AnythingButAReadableRegularUtf8FileTailsAsEmpty) {
    TempFolder folder;
    PosixFileReader files;
    writeFile(folder.file("bad.jsonl"), "ok \xff\xfe");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The reader
    // must therefore turn it down without blocking, or the test would hang.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    writeFile(folder.file("relative.jsonl"), R"("type":"task_complete")");
    const auto previous = std::filesystem::current_path();
    // The working folder is moved so that "relative.jsonl" names a real file with a completion
    // marker in it. An empty result then shows that relative paths are refused, not merely that
    // nothing was found. The working folder belongs to the whole process, so it is put back at the
    // end for the tests that follow.
    std::filesystem::current_path(folder.path());

    for (const std::string& path : {folder.file("missing.jsonl"), folder.file("bad.jsonl"), folder.file("fifo"),
                                   std::string("/dev/zero"), folder.path().string(), std::string("relative.jsonl")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Log::tail(files, path, 96'000), "");
        // The backward scan has to refuse the same paths as the tail. For /dev/zero this matters
        // most, since reading it never reaches an end.
        EXPECT_EQ(Log::latestUserMessageInFile(files, path, 128, 1024), std::nullopt);
    }
    std::filesystem::current_path(previous);
}

TEST(CodexTaskLog, BackwardScanFindsTheLatestMessageAcrossChunkBorders) {
    TempFolder folder;
    PosixFileReader files;
    const std::string path = folder.file("log.jsonl");
    // With its JSON envelope this line is well over the limit of 200 bytes, while the lines for
    // "oldest" and "newest" stay below it. The same file thus gives "newest" under the small limit
    // and the 300 letters under the large one.
    const std::string longLine = userLine(std::string(300, 'z'));  // longer than the limit below
    writeFile(path, userLine("oldest") + "\n" + "noise line\n" + userLine("newest") + "\n" + longLine + "\n" +
                        R"({"type":"event_msg"})" + "\n\n");
    // A chunk of 1 byte puts a border between any two bytes, the small odd sizes move the borders
    // through the records, and 100,000 takes the file in one read. The answer must not depend on
    // the chunk size.
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 16u, 61u, 200u, 100'000u}) {
        SCOPED_TRACE(chunk);
        // The over-long newest line is skipped, not cut.
        EXPECT_EQ(Log::latestUserMessageInFile(files, path, chunk, 200), "newest");
        EXPECT_EQ(Log::latestUserMessageInFile(files, path, chunk, 1 << 20), std::string(300, 'z'));
    }

    // The first line, with no line feed before it, is tried last.
    writeFile(path, userLine("first") + "\nnoise\n" + R"({"type":"event_msg"})");
    for (std::size_t chunk : {1u, 5u, 64u, 4096u}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(Log::latestUserMessageInFile(files, path, chunk, 1024), "first");
    }
    // The file is a single line without a line feed, so its beginning is found only by reaching
    // the start of the file. With a limit of 10 bytes the same line is too long and there is no
    // message at all.
    writeFile(path, userLine("only, no line feed"));
    EXPECT_EQ(Log::latestUserMessageInFile(files, path, 8, 1024), "only, no line feed");
    EXPECT_EQ(Log::latestUserMessageInFile(files, path, 8, 10), std::nullopt);
}

// ---------------------------------------------------------------------------
// The monitor against a real sqlite3 and real log files.

constexpr const char* kSchema =
    "CREATE TABLE threads (id TEXT PRIMARY KEY, title TEXT, rollout_path TEXT, updated_at INTEGER,"
    " updated_at_ms INTEGER, recency_at_ms INTEGER, archived INTEGER NOT NULL DEFAULT 0);";

// Makes an SQL text literal by doubling single quotes, so it's becomes 'it''s'. Other characters,
// among them separators and line feeds, pass through unchanged, which the test of forged rows
// relies on.
std::string sqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// Holds a monitor together with everything it depends on. The monitor gets no file watch here, so
// it works by polling unless a derived fixture replaces it.
class MonitorFixture : public ::testing::Test {
public:
    // The table is created before any monitor can query it. The queues are given the same clock as
    // the monitor, so moving time forward is seen alike by timers and by age calculations.
    MonitorFixture() : mainQueue(clock), worker(clock) {
        database = folder.file("state_5.sqlite");
        sql(kSchema);
        monitor = makeMonitor(realRunner);
        monitor->onTasksChanged = [this](const std::vector<RecentCodexTask>& list) { changes.push_back(list); };
    }

    // Any monitor made here shares the fixture's database path, queues and log sink, and only the
    // runner differs. A new monitor starts with an empty list and cache and without a change
    // callback.
    std::unique_ptr<CodexTaskMonitor> makeMonitor(ProcessRunner& runner) {
        return std::make_unique<CodexTaskMonitor>(mainQueue, worker, runner, files, clock, logs, database);
    }

    // Runs statements through the real tool, skipping the user's startup file just as the monitor
    // does. A failed assertion here leaves only this helper; the calling test continues with the
    // database as it is.
    void sql(const std::string& statements) {
        const ProcessResult result = realRunner.run("/usr/bin/sqlite3", {"-init", "/dev/null", database, statements}, 10);
        ASSERT_TRUE(result.succeeded()) << result.launchError << result.standardError;
    }

    // A task row; `updatedMs` and `recencyMs` are SQL expressions.
    void addTask(const std::string& id, const std::string& titleSql, const std::string& logPath,
                 const std::string& updatedMs, const std::string& recencyMs = "NULL", int archived = 0) {
        // The title is inserted as an SQL expression, so callers quote it themselves or pass
        // something like a CAST, while id and log path are quoted here. The column updated_at
        // stays NULL, which leaves the millisecond column as the only source of the update date.
        sql("INSERT INTO threads VALUES (" + sqlText(id) + ", " + titleSql + ", " + sqlText(logPath) + ", NULL, " +
            updatedMs + ", " + recencyMs + ", " + std::to_string(archived) + ");");
    }

    std::string log(const std::string& name, const std::string& content, double ageSeconds) {
        const std::string path = folder.file(name);
        writeFile(path, content);
        // The age counts back from the test clock at the moment of the call. Advancing the clock
        // afterwards makes the file older without touching it.
        setModified(path, clock.wallTime() - ageSeconds);
        return path;
    }

    // One whole poll: the query on the worker, then the result on the main queue.
    void poll() {
        monitor->refresh();
        worker.runPending();
        mainQueue.runPending();
        // A query still in flight would turn the next refresh into a no-op, and later checks would
        // then silently look at an old result.
        ASSERT_FALSE(monitor->refreshInFlight());
    }

    // Gives null when the task is not listed. Look a task up again after each poll, because a new
    // result may replace the list that the pointer leads into.
    const RecentCodexTask* task(const std::string& id) const {
        for (const auto& t : monitor->tasks.get())
            if (t.id == id) return &t;
        return nullptr;
    }

    // Declared first and so destroyed last: the database and the logs remain on disk until the
    // monitor and the queues are gone.
    TempFolder folder;
    // The two numbers add up to the real time at construction, so dates set from this clock are
    // close to those the file system gives to newly written files.
    ManualClock clock{1000.0, static_cast<double>(::time(nullptr)) - 1000.0};
    SimMainQueue mainQueue;
    SimSerialQueue worker;
    PosixProcessRunner realRunner;
    PosixFileReader files;
    std::shared_ptr<MemoryLogSink> logs = std::make_shared<MemoryLogSink>();
    std::string database;
    // The monitor keeps references to the queues, runner, reader and clock declared above it.
    // Members are destroyed in reverse order, so it goes before them; keep it below them.
    std::unique_ptr<CodexTaskMonitor> monitor;
    std::vector<std::vector<RecentCodexTask>> changes;
};

TEST_F(MonitorFixture, ListsTasksWithTheirStatesMessagesAndDates) {
    // Longer than the 96,000-byte tail and also longer than one 128,000-byte scan chunk, so the
    // early message is reached only by reading back beyond the first chunk. It stays below the
    // line limit of 1,048,576 bytes.
    const std::string filler(200'000, 'x');  // pushes an early message out of the tail
    addTask("t-done", "'Ship it'", log("done.jsonl", userLine("  please   ship\n it ") + "\n" +
                                                         R"({"type":"task_complete"})" + "\n", 600),
            "1700000000500", "1700000009000");
    addTask("t-empty", "''", log("empty.jsonl", "no markers\n", 600), "1700000000000", "1700000008000");
    // SQLite keeps the text 'soon' in an INTEGER column because it cannot be converted. It is not
    // a decimal number, so the update date falls back to 0, yet the task itself must stay in the
    // list.
    addTask("t-active", "'Busy'", log("active.jsonl", "no markers\n", 30), "'soon'", "1700000007000");
    addTask("t-scan", "'Scanned'", log("scan.jsonl", userLine("early words") + "\n" + filler + "\n" +
                                                         R"("type":"task_started")" + "\n", 600),
            "1700000000000", "1700000006000");
    addTask("t-ask", "'Asks'", log("ask.jsonl", R"("type":"task_complete" exec_approval_request)", 600),
            "1700000000000", "1700000005000");
    // Has the highest recency of the rows, 1700000009999, so it would come first if archived tasks
    // were let through.
    addTask("t-archived", "'Old'", log("old.jsonl", "", 600), "1700000000000", "1700000009999", 1);

    poll();
    ASSERT_EQ(monitor->errorMessage.get(), std::nullopt);
    const auto& list = monitor->tasks.get();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].id, "t-done");  // newest first, archived left out
    EXPECT_EQ(list[4].id, "t-ask");

    EXPECT_EQ(task("t-done")->state, CodexTaskState::complete);
    EXPECT_EQ(task("t-done")->latestMessage, "please ship it");
    // The column holds milliseconds and the task holds seconds: 1700000000500 / 1000 =
    // 1700000000.5. The fraction must survive.
    EXPECT_EQ(task("t-done")->updatedAt, 1700000000.5);
    EXPECT_EQ(task("t-done")->rolloutPath, folder.file("done.jsonl"));
    EXPECT_EQ(task("t-empty")->title, "Untitled task");
    // Two fallbacks in a row: a log without a user message shows the title, and an empty title has
    // already become "Untitled task".
    EXPECT_EQ(task("t-empty")->latestMessage, "Untitled task");
    EXPECT_EQ(task("t-empty")->state, CodexTaskState::idle);        // no markers, 10 minutes old
    EXPECT_EQ(task("t-active")->state, CodexTaskState::thinking);   // no markers, 30 s old
    EXPECT_EQ(task("t-active")->updatedAt, 0);                       // 1970-01-01T00:00:00Z
    EXPECT_EQ(task("t-active")->latestMessage, "Busy");
    EXPECT_EQ(task("t-scan")->latestMessage, "early words");        // found by the backward scan
    EXPECT_EQ(task("t-scan")->state, CodexTaskState::thinking);
    EXPECT_EQ(task("t-ask")->state, CodexTaskState::needsInput);

    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], list);
    EXPECT_EQ(monitor->rolloutCache().size(), 5u);
    EXPECT_EQ(monitor->lastRefresh.get(), clock.wallTime());

    // The same answer again: published once only.
    poll();
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(MonitorFixture, ReusesTheCachedStateWhileSizeAndDateStay) {
    const std::string path = log("active.jsonl", "no markers\n", 30);
    addTask("t", "'Busy'", path, "1700000000000");
    poll();
    ASSERT_EQ(task("t")->state, CodexTaskState::thinking);

    // The log is now 630 s old, so deriving the state afresh would give idle. That it stays
    // thinking shows the cached entry was used, since neither size nor date has changed.
    clock.advance(600);  // long inactive now, but the log is unchanged
    poll();
    EXPECT_EQ(task("t")->state, CodexTaskState::thinking);
    EXPECT_EQ(changes.size(), 1u);

    // Only the date changes here, while size and content stay. That alone must discard the cached
    // entry, and at an age of 600 s the new state is idle.
    setModified(path, clock.wallTime() - 600);  // a new date: read again
    poll();
    EXPECT_EQ(task("t")->state, CodexTaskState::idle);
    EXPECT_EQ(changes.size(), 2u);

    writeFile(path, "no markers\n" + userLine("new words") + "\n" + R"({"type":"task_complete"})");
    poll();
    EXPECT_EQ(task("t")->state, CodexTaskState::complete);
    EXPECT_EQ(task("t")->latestMessage, "new words");

    // A task no longer listed leaves the cache.
    sql("UPDATE threads SET archived = 1;");
    poll();
    // The cache must shrink along with the list; otherwise entries for logs that are no longer
    // listed would pile up as long as the monitor lives.
    EXPECT_TRUE(monitor->tasks.get().empty());
    EXPECT_TRUE(monitor->rolloutCache().empty());
}

TEST_F(MonitorFixture, AFirstPollWithoutTasksCallsNothing) {
    addTask("t", "'Old'", log("old.jsonl", "", 600), "1700000000000", "NULL", 1);
    poll();
    EXPECT_TRUE(monitor->tasks.get().empty());
    // The list is empty before and after, so there is no change to report even though the query
    // succeeded.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(monitor->errorMessage.get(), std::nullopt);
}

TEST_F(MonitorFixture, FailuresKeepTheListAndTheCacheAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void(MonitorFixture&)> breakIt;
        // Only the beginning is compared, because the rest of a query failure is worded by
        // sqlite3.
        std::string message;  // prefix of the error message
    } cases[] = {
        {"missing database", [](MonitorFixture& f) { std::filesystem::remove(f.database); },
         "Codex task database was not found"},
        {"corrupt database", [](MonitorFixture& f) { writeFile(f.database, std::string(4096, 'J')); },
         "Codex task query failed: "},
        {"output not UTF-8", [](MonitorFixture& f) { f.sql("UPDATE threads SET title = CAST(X'FF20' AS TEXT);"); },
         "Codex task query returned invalid text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the id "t", which is the primary key, so the earlier row has to go
        // first. A new monitor then keeps the previous case's error and cache out of this one.
        sql("DELETE FROM threads;");
        addTask("t", "'Fine'", log("fine.jsonl", R"("type":"task_complete")", 600), "1700000000000");
        monitor = makeMonitor(realRunner);
        poll();
        ASSERT_EQ(monitor->tasks.get().size(), 1u);
        const auto listBefore = monitor->tasks.get();
        const auto cacheBefore = monitor->rolloutCache();

        c.breakIt(*this);
        // Moves the wall time on, so that the later check of lastRefresh can tell the failed poll
        // from the good one before it: a failure also counts as a refresh.
        clock.advance(3);
        poll();
        ASSERT_TRUE(monitor->errorMessage.get());
        EXPECT_TRUE(monitor->errorMessage.get()->starts_with(c.message)) << *monitor->errorMessage.get();
        EXPECT_EQ(monitor->tasks.get(), listBefore);
        EXPECT_EQ(monitor->rolloutCache(), cacheBefore);
        EXPECT_EQ(monitor->lastRefresh.get(), clock.wallTime());

        // Works for the missing-database case too, since removing a file that is not there just
        // returns false. The schema is then created anew for the next case.
        std::filesystem::remove(database);
        sql(kSchema);
    }
    // The corrupt file's message carries sqlite3's own words.
    writeFile(database, std::string(4096, 'J'));
    poll();
    EXPECT_NE(monitor->errorMessage.get()->find("not a database"), std::string::npos);
}

TEST_F(MonitorFixture, AMissingDatabaseIsOneNoticeWhileAFailingQueryIsAnError) {
    const auto linesAt = [this](LogLevel level) {
        std::vector<std::string> lines;
        for (const auto& e : logs->entries)
            if (e.level == level) lines.push_back(e.message);
        return lines;
    };
    std::filesystem::remove(database);
    // Three polls meet the same missing database, but only one notice may appear. Otherwise a
    // machine without the app would gain a log line every 3 s.
    for (int i = 0; i < 3; ++i) {
        poll();
        clock.advance(3);
    }
    EXPECT_EQ(monitor->errorMessage.get(), "Codex task database was not found");
    EXPECT_EQ(linesAt(LogLevel::notice), std::vector<std::string>{"Codex task database was not found"});
    EXPECT_TRUE(linesAt(LogLevel::error).empty());

    // The file exists again but is no database, so the kind of failure changes. It must be logged
    // as an error, and the count of notices must stay at one.
    writeFile(database, std::string(4096, 'J'));
    poll();
    const auto errors = linesAt(LogLevel::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Codex task query failed: ")) << errors[0];
    EXPECT_EQ(linesAt(LogLevel::notice).size(), 1u);
}

TEST_F(MonitorFixture, SeparatorsAndLineBreaksInAnyColumnLeaveEachTaskOneRow) {
    const std::string complete = log("complete.jsonl", R"("type":"task_complete")", 600);
    const std::string started = log("started.jsonl", R"("type":"task_started")", 600);
    struct Row {
        std::string id, title, path;
        std::string listedId, listedTitle, listedPath;
    };
    // Each separator, carriage return or line feed becomes one blank, so "\r\n" in the id leaves
    // two blanks in the listed id. The path literal is split after \x1f because a hex escape takes
    // in the hex digits that follow: \x1fF would be read as one escape.
    const Row rows[] = {
        // A separator in the title would shift the log path by one field.
        {"t-title", "Title\x1f" + complete, started, "t-title", "Title " + complete, started},
        // A line feed in the path or the id ends the row, and what follows would be a
        // well-formed row of its own.
        {"t-path", "Path", started + "\nt-forged-path\x1f" "Forged\x1f" + complete, "t-path", "Path",
         started + " t-forged-path Forged " + complete},
        {"t-id\r\nt-forged-id", "Id", started, "t-id  t-forged-id", "Id", started},
    };
    long long updated = 1700000000000;
    // The recency stays NULL and the update times fall by one per row, so the rows have distinct
    // dates.
    for (const Row& row : rows) addTask(row.id, sqlText(row.title), row.path, std::to_string(updated--));
    poll();
    // Exactly as many tasks as rows went in. A line break that got through would show up here as
    // an additional task.
    ASSERT_EQ(monitor->tasks.get().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.listedId);
        const RecentCodexTask* listed = task(row.listedId);
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->title, row.listedTitle);
        EXPECT_EQ(listed->rolloutPath, row.listedPath);
    }
    EXPECT_EQ(task("t-forged-path"), nullptr);
    EXPECT_EQ(task("t-forged-id"), nullptr);
    // If the separator in the first title had shifted the fields, that task would have read the
    // log named in its title, and the cache would hold an entry for it.
    EXPECT_FALSE(monitor->rolloutCache().contains(complete));  // no task took it for its log
    EXPECT_FALSE(logs->contains("Skipped a Codex task row"));
}

TEST_F(MonitorFixture, LogPathsThatAreNoRegularFileReadAsEmpty) {
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Dated beyond the two-minute limit, so the pipe, which reads as a log without markers, must
    // come out idle. The test sets no date for the other two paths and therefore only rules out
    // complete for them.
    setModified(fifo, clock.wallTime() - 600);
    addTask("t-fifo", "'Pipe'", fifo, "1700000000000");
    addTask("t-zero", "'Zero'", "/dev/zero", "1600000000000");
    addTask("t-relative", "'Relative'", "relative.jsonl", "1500000000000");
    poll();
    ASSERT_EQ(monitor->tasks.get().size(), 3u);
    for (const auto& t : monitor->tasks.get()) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(t.latestMessage, t.title);
        EXPECT_NE(t.state, CodexTaskState::complete);
    }
    EXPECT_EQ(task("t-fifo")->state, CodexTaskState::idle);
}

// ---------------------------------------------------------------------------
// The poll itself, with a scripted runner.

class ScriptedMonitor : public MonitorFixture {
protected:
    // The base constructor has already created the table with the real runner. This replaces its
    // monitor with one on the scripted runner, and the callback has to be set again because it
    // belonged to the old monitor.
    ScriptedMonitor() { monitor = makeMonitor(scripted); monitor->onTasksChanged = [this](const auto& l) { changes.push_back(l); }; }
    SimProcessRunner scripted;
};

TEST_F(ScriptedMonitor, RunsTheReadOnlyQueryWithoutTheUsersStartupFile) {
    poll();
    ASSERT_EQ(scripted.callCount(), 1u);
    const auto call = scripted.calls()[0];
    EXPECT_EQ(call.executable, "/usr/bin/sqlite3");
    // The order matters to the tool: options first, then the database, then the query as a single
    // argument. "-readonly" keeps the monitor from writing to a database that the app is using.
    const std::vector<std::string> expected{"-init", "/dev/null", "-readonly", "-separator", "\x1f", database,
                                            std::string(CodexTaskLog::query)};
    EXPECT_EQ(call.arguments, expected);
    EXPECT_TRUE(std::string(CodexTaskLog::query).starts_with("SELECT replace(replace(replace(id, char(31), ' ')"));
    EXPECT_TRUE(std::string(CodexTaskLog::query).ends_with(") DESC\nLIMIT 6;"));
    EXPECT_EQ(call.timeoutSeconds, CodexTaskMonitor::queryTimeout);
}

TEST_F(ScriptedMonitor, AHungQueryFailsAndTheNextTickTriesAgain) {
    // The literal is split before 1000 because a hex escape takes in every hex digit after it;
    // "\x1f1000" would not be a separator followed by a number.
    scripted.respond("t\x1fTitle\x1f/nowhere\x1f" "1000\x1f" "1000\n");
    monitor->start();
    worker.runPending();
    mainQueue.runPending();
    ASSERT_EQ(monitor->tasks.get().size(), 1u);

    scripted.hang();
    // Reaches the polling timer set by start(), whose tick only queues the query. The worker then
    // runs it into the timeout and the main queue applies the failure, which leaves the task from
    // the first answer in the list.
    mainQueue.advance(CodexTaskMonitor::pollInterval);
    worker.runPending();
    mainQueue.runPending();
    EXPECT_EQ(monitor->errorMessage.get(),
              "Codex task query failed: sqlite3 did not finish within 10 seconds and was stopped");
    EXPECT_FALSE(monitor->refreshInFlight());
    EXPECT_EQ(monitor->tasks.get().size(), 1u);

    scripted.respond("");
    mainQueue.advance(CodexTaskMonitor::pollInterval);
    worker.runPending();
    mainQueue.runPending();
    // One query from start() and one from each of the two ticks. An output without rows is a
    // success: it clears the error and empties the list, which makes the second change after the
    // first answer.
    EXPECT_EQ(scripted.callCount(), 3u);
    EXPECT_EQ(monitor->errorMessage.get(), std::nullopt);
    EXPECT_TRUE(monitor->tasks.get().empty());
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ScriptedMonitor, ARowWithoutExactlyFiveFieldsIsSkippedAndLogged) {
    // The query makes one row per task; output of another shape is never half-read.
    scripted.respond("t-six\x1fTitle\x1f/nowhere\x1f" "1000\x1f" "1000\x1f" "extra\n"
                     "t-four\x1fTitle\x1f/nowhere\x1f" "1000\n"
                     "t-good\x1fGood\x1f/nowhere\x1f" "1000\x1f" "1000\n");
    poll();
    ASSERT_EQ(monitor->tasks.get().size(), 1u);
    EXPECT_EQ(monitor->tasks.get()[0].id, "t-good");
    // Fields are counted as separators plus one: the first row has five separators and the second
    // three, where a proper row has four. Rows of the wrong shape are dropped singly, so the good
    // row after them is still listed.
    EXPECT_TRUE(logs->contains("Skipped a Codex task row with 6 fields instead of 5"));
    EXPECT_TRUE(logs->contains("Skipped a Codex task row with 4 fields instead of 5"));
}

TEST_F(ScriptedMonitor, RunsOneQueryAtATimeAndNothingAfterItIsGone) {
    monitor->start();
    monitor->refresh();                          // in flight: ignored
    mainQueue.advance(CodexTaskMonitor::pollInterval);  // a tick while in flight: ignored
    worker.runPending();
    // Three refreshes were asked for, by start(), by hand and by the tick, but the worker had not
    // run and the first was still in flight.
    EXPECT_EQ(scripted.callCount(), 1u);

    // A result arriving after destruction and later ticks do nothing.
    monitor->refresh();
    // The first query has run, but its result still waits on the main queue, so the refresh just
    // before this is ignored as well. Destroying the monitor now must cancel its timer and make
    // that waiting result a no-op.
    monitor.reset();
    mainQueue.runPending();
    mainQueue.advance(10 * CodexTaskMonitor::pollInterval);
    worker.runPending();
    EXPECT_EQ(scripted.callCount(), 1u);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ScriptedMonitor, ALaunchFailureIsTheErrorMessage) {
    scripted.setHandler([](const SimProcessRunner::Call&) {
        ProcessResult result;
        result.termination = ProcessResult::Termination::launchFailed;
        result.launchError = "Could not launch /usr/bin/sqlite3: spawn failed (No such file or directory)";
        return result;
    });
    poll();
    // The launch description is shown as it stands, without the "Codex task query failed: " prefix
    // that a failed query gets.
    EXPECT_EQ(monitor->errorMessage.get(), "Could not launch /usr/bin/sqlite3: spawn failed (No such file or directory)");
}

}  // namespace
}  // namespace jh

namespace jh {
namespace {

// Watching: queries when the database or a listed log changes, never on a clock.
class WatchingMonitor : public MonitorFixture {
public:
    WatchingMonitor() {
        monitor = std::make_unique<CodexTaskMonitor>(mainQueue, worker, realRunner, files, clock, logs, database, &watch);
        monitor->onTasksChanged = [this](const std::vector<RecentCodexTask>& list) { changes.push_back(list); };
    }
    // Members of a derived class are destroyed before those of its base, so without this the watch
    // would be gone while the base still held the monitor.
    ~WatchingMonitor() override { monitor.reset(); }  // before the watch it uses
    // Runs what is due and says how many queries that began.
    std::size_t settle() {
        // The order follows the path of a change: the main queue starts a refresh that is due, the
        // worker runs the query, and the main queue applies the result and renews the watches.
        // Leaving out the last step would keep the query in flight and hold back later ones.
        mainQueue.runPending();
        const std::size_t queries = worker.runPending();
        mainQueue.runPending();
        return queries;
    }
    SimFileWatch watch;
};

TEST_F(WatchingMonitor, QueriesOnARelevantChangeAtMostOnceEveryThreeSeconds) {
    const std::string path = log("a.jsonl", "no markers\n", 600);
    addTask("t", "'A'", path, "1700000000000");
    monitor->start();
    EXPECT_EQ(settle(), 1u);
    ASSERT_TRUE(monitor->watching());
    // The database and the log lie in the same folder, so one watch covers both. Changes are then
    // told apart by file name.
    EXPECT_EQ(watch.watched, (std::set<std::string>{folder.path().string()}));
    ASSERT_EQ(task("t")->state, CodexTaskState::idle);

    // Also takes the test well past the 3 s limit, so the first relevant change below is queried
    // at once without moving the clock again.
    mainQueue.advance(60);
    EXPECT_EQ(settle(), 0u) << "nothing changed: no query, and no timer is left";
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    // Names must match exactly: "a.jsonl.bak" merely begins like a listed log, and the "-shm" file
    // is not a reason to query, whereas the "-wal" file further down is.
    for (const char* unrelated : {"other.txt", "state_5.sqlite-shm", "a.jsonl.bak"}) {
        ASSERT_TRUE(watch.change(folder.path().string(), unrelated));
        EXPECT_EQ(settle(), 0u) << unrelated;
    }

    writeFile(path, R"({"type":"task_complete"})");
    ASSERT_TRUE(watch.change(folder.path().string(), "a.jsonl"));
    EXPECT_EQ(settle(), 1u);
    EXPECT_EQ(task("t")->state, CodexTaskState::complete);

    // A burst within 3 s of that query: one more, 3 s after it began.
    ASSERT_TRUE(watch.change(folder.path().string(), "state_5.sqlite-wal"));
    ASSERT_TRUE(watch.change(folder.path().string(), "state_5.sqlite"));
    EXPECT_EQ(settle(), 0u);
    mainQueue.advance(CodexTaskMonitor::pollInterval);
    EXPECT_EQ(settle(), 1u);
    EXPECT_EQ(settle(), 0u);
    // The idle list and the complete list are the two changes. The query after the burst found the
    // same answer and so reported nothing.
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(WatchingMonitor, AMissingDatabaseIsWaitedForFromTheNearestFolderThatExists) {
    const std::string codex = folder.file("codex");
    const std::string deeper = codex + "/db";
    monitor = std::make_unique<CodexTaskMonitor>(mainQueue, worker, realRunner, files, clock, logs,
                                                 deeper + "/state_5.sqlite", &watch);
    // Makes the simulated watch treat both folders as absent, matching the disk, where they have
    // not been created. The monitor has to climb two levels to the temporary folder.
    watch.missing = {codex, deeper};
    monitor->start();
    EXPECT_EQ(settle(), 1u);
    EXPECT_EQ(monitor->errorMessage.get(), "Codex task database was not found");
    EXPECT_EQ(watch.watched, (std::set<std::string>{folder.path().string()}));
    EXPECT_EQ(settle(), 0u);

    // The folders appear: the watch moves down to them, and each look answers again.
    std::filesystem::create_directories(deeper);
    watch.missing.clear();
    ASSERT_TRUE(watch.change(folder.path().string(), "codex"));
    mainQueue.advance(CodexTaskMonitor::pollInterval);
    EXPECT_EQ(settle(), 1u);
    EXPECT_EQ(watch.watched, (std::set<std::string>{deeper}));
    EXPECT_FALSE(watch.change(folder.path().string(), "codex")) << "the folder above is no longer watched";

    // Copies the fixture's own database, which has the table but no rows, so the query succeeds
    // with an empty list and the error is cleared.
    std::filesystem::copy_file(database, deeper + "/state_5.sqlite");
    ASSERT_TRUE(watch.change(deeper, "state_5.sqlite"));
    mainQueue.advance(CodexTaskMonitor::pollInterval);
    EXPECT_EQ(settle(), 1u);
    EXPECT_EQ(monitor->errorMessage.get(), std::nullopt);

    // The folder itself goes: looked at again from above.
    std::filesystem::remove_all(codex);
    watch.missing = {codex, deeper};
    // An empty name stands for the watched folder itself rather than an entry in it. The watch
    // must move up at once, before any new query, because no further change would be reported from
    // the folder that is gone.
    ASSERT_TRUE(watch.change(deeper, ""));
    EXPECT_EQ(watch.watched, (std::set<std::string>{folder.path().string()}));
}

TEST_F(WatchingMonitor, WhereChangesCannotBeWatchedItPollsEveryThreeSeconds) {
    // The folder exists but cannot be watched, unlike a missing one. Climbing to a parent would
    // not reveal changes to the files, so the monitor falls back to its timer.
    watch.failing = {folder.path().string()};
    monitor->start();
    EXPECT_EQ(settle(), 1u);
    EXPECT_FALSE(monitor->watching());
    EXPECT_TRUE(watch.watched.empty());
    // No change is reported here; the timer alone brings about the second query.
    mainQueue.advance(CodexTaskMonitor::pollInterval);
    EXPECT_EQ(settle(), 1u);
    EXPECT_TRUE(logs->contains("polling the task database every 3 s"));
}

}  // namespace
}  // namespace jh
