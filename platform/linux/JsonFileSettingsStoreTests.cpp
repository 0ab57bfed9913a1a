/*
 * Runs the settings store against real files, mostly without a queue, so a change has reached the
 * disk, or failed to, before the setter returns. A fixture gives the running test its own folder
 * and an in-memory log. Results are judged from outside the store: by raw document bytes, leftover
 * temporary files, matching log entries, or a second store on the same path that stands for
 * another process or a restart. Failures come from real obstacles, such as a folder at the lock
 * path, or from a simulated crash. Two tests pass a simulated queue and advance its time by hand.
 */
#include "platform/linux/JsonFileSettingsStore.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace jh {
namespace {

class JsonFileSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keep test processes running in parallel out of each other's
        // folders.
        dir = std::filesystem::temp_directory_path() / ("jh-settings-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a killed run with the same process id may have left. The folder is not
        // created here, so a test that starts by writing through the store also covers the store
        // creating it.
        std::filesystem::remove_all(dir);
        document = dir / "JoyHarbor" / "settings.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // A missing file reads as an empty string, not as an error, so comparisons against non-empty
    // text also prove that the file exists.
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string readDocument() const { return readFile(document); }
    void writeDocument(const std::string& bytes) const {
        std::filesystem::create_directories(document.parent_path());
        std::ofstream(document, std::ios::binary) << bytes;
    }
    // `+=` appends to the file name with no separator: ".lock" gives "settings.json.lock" beside
    // the document, where `/=` would give a path below it.
    std::filesystem::path sibling(std::string_view suffix) const {
        auto path = document;
        path += suffix;
        return path;
    }
    // Needs the document's folder to exist, because the directory iterator throws otherwise.
    int temporaryFiles() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(document.parent_path()))
            n += entry.path().filename().string().starts_with("settings.json.tmp-") ? 1 : 0;
        return n;
    }
    // Counts entries, not occurrences: an entry that contains the fragment twice adds one.
    int logged(std::string_view fragment) const {
        int n = 0;
        for (const auto& entry : sink->entries) n += entry.message.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    std::filesystem::path dir;
    std::filesystem::path document;
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    // Must stay below `sink`: members are initialized in declaration order, and the logger is
    // built from that pointer.
    Logger log{sink, std::string(kLogSubsystem), "Settings"};
};

TEST_F(JsonFileSettingsStoreTest, ValuesKeepTheirKindsAcrossProcesses) {
    {
        JsonFileSettingsStore store(document, log);
        store.setBool("b", true);
        store.setInt("i", 7);
        // A whole number on purpose: written as plain 1 it would come back as an integer, and the
        // kind check on "d" below would fail.
        store.setDouble("d", 1.0);
        store.setString("s", "é…");
        // The explicit length 3 is needed because the first byte is NUL; built from the bare
        // literal, the string would be empty.
        store.setData("data", std::string("\x00\x01{", 3));
    }
    JsonFileSettingsStore reopened(document, log);
    EXPECT_EQ(reopened.getBool("b"), true);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*reopened.value("i")));
    EXPECT_TRUE(std::holds_alternative<double>(*reopened.value("d")));
    EXPECT_EQ(reopened.getString("s"), "é…");
    EXPECT_EQ(reopened.getData("data"), std::string("\x00\x01{", 3));
    EXPECT_EQ(reopened.getString("data"), std::nullopt);  // data is not text
    EXPECT_EQ(reopened.getBool("s"), std::nullopt);        // wrong kind reads as absent
}

TEST_F(JsonFileSettingsStoreTest, TwoStoresOnOneFileEachWritingTheirOwnKeysLoseNothing) {
    JsonFileSettingsStore first(document, log);
    // Opened before anything is written, so its memory starts without the other store's keys. Were
    // a flush to write out its whole memory instead of merging, writing "second.a" would drop
    // "first.a" from the file.
    JsonFileSettingsStore second(document, log);
    first.setInt("first.a", 1);
    second.setInt("second.a", 2);
    first.setInt("first.b", 3);
    second.remove("never.there");
    second.setInt("second.b", 4);
    first.synchronize();
    second.synchronize();
    for (auto* store : {&first, &second}) {
        EXPECT_EQ(store->getInt("first.a"), 1);
        EXPECT_EQ(store->getInt("first.b"), 3);
        EXPECT_EQ(store->getInt("second.a"), 2);
        EXPECT_EQ(store->getInt("second.b"), 4);
    }
    // A removal is merged like any other change.
    first.remove("second.a");
    // The removal is so far only in the file; this store still holds 2 for the key until it reads
    // the document again.
    second.synchronize();
    EXPECT_EQ(second.getInt("second.a"), std::nullopt);
}

TEST_F(JsonFileSettingsStoreTest, AnInterruptedFlushLeavesTheOldDocumentReadable) {
    {
        JsonFileSettingsStore store(document, log);
        store.setString("kept", "old");
    }
    const std::string before = readDocument();
    using Crash = JsonFileSettingsStore::SimulatedCrash;
    struct Row {
        Crash crash;
        int temporaryFilesLeft;  // by the "dead" writer
    };
    // The first two rows stand for a writer that died and so leave their temporary file. After the
    // thrown allocation failure the process lives on, and nothing may remain. The count does not
    // add up over rounds, since the end of a round clears the folder.
    for (const Row& row : {Row{Crash::afterTemporaryWrite, 1}, Row{Crash::beforeRename, 1}, Row{Crash::outOfMemory, 0}}) {
        SCOPED_TRACE(static_cast<int>(row.crash));
        JsonFileSettingsStore store(document, log);
        store.simulateCrash(row.crash);
        store.setString("kept", "new");  // no exception escapes
        EXPECT_FALSE(store.lastError().empty());
        EXPECT_TRUE(store.hasPendingChanges());
        EXPECT_EQ(store.getString("kept"), "new");  // still pending in memory
        EXPECT_EQ(readDocument(), before);
        EXPECT_EQ(temporaryFiles(), row.temporaryFilesLeft);
        store.simulateCrash(Crash::none);
        // Removing the key is a real change, so a flush runs; setting "old" afterwards restores
        // the exact bytes in `before`, which the next round compares against.
        store.remove("kept");  // settle for the next round
        store.setString("kept", "old");
        // The later flush, under the lock, removes what the interrupted one left.
        EXPECT_EQ(temporaryFiles(), 0);
    }
    // One round threw, and its error was logged once; the exception was turned into a log line and
    // `lastError`.
    EXPECT_EQ(logged("unexpected error: std::bad_alloc"), 1);
    JsonFileSettingsStore reader(document, log);
    EXPECT_EQ(reader.getString("kept"), "old");
}

TEST_F(JsonFileSettingsStoreTest, AnUnreadableDocumentIsKeptAsideNotSilentlyReplaced) {
    using namespace std::string_literals;
    // 100,000 levels would exhaust the stack of a parser that recurses without a limit, so the
    // depth has to be refused before that.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    struct Row {
        std::string bytes;
        std::string_view problem;
    };
    // The row with the NUL byte needs the `s` suffix: without it the text would end at the NUL and
    // be the valid document {"kept": "x"}.
    const Row rows[] = {
        {"{ torn", "syntax error"},
        {"{\"kept\": \"x\"}\0{\"more\": 1}"s, "NUL byte"},
        {"{\"kept\": \"x\"} trailing", "syntax error"},
        {"{\"kept\": " + deep + "}", "nested deeper than"},
        {"[\"kept\"]", "not a JSON object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.problem);
        // Drops the previous row's ".unreadable" copy, which could otherwise satisfy the checks in
        // this row.
        std::filesystem::remove_all(document.parent_path());
        sink->entries.clear();
        writeDocument(row.bytes);
        JsonFileSettingsStore store(document, log);
        // Some rows hold a complete "kept" entry before the damage; nothing of it may be loaded.
        EXPECT_EQ(store.getString("kept"), std::nullopt);
        EXPECT_EQ(logged("The settings document is unreadable"), 1);
        EXPECT_EQ(logged(row.problem), 1);
        store.setString("fresh", "value");
        EXPECT_FALSE(store.hasPendingChanges());
        // Compares all bytes, so whatever follows the NUL or the closing brace has to survive as
        // well.
        EXPECT_EQ(readFile(sibling(".unreadable")), row.bytes);
        EXPECT_EQ(logged("kept as settings.json.unreadable"), 1);
        EXPECT_EQ(JsonFileSettingsStore(document, log).getString("fresh"), "value");
    }
}

TEST_F(JsonFileSettingsStoreTest, AnUnreadableDocumentStaysWhenItCannotBeKeptAside) {
    writeDocument("{ torn");
    // Even root cannot replace a non-empty folder with a file.
    std::filesystem::create_directories(sibling(".unreadable") / "occupied");
    JsonFileSettingsStore store(document, log);
    store.setString("fresh", "value");
    EXPECT_EQ(readDocument(), "{ torn");
    EXPECT_TRUE(store.hasPendingChanges());
    EXPECT_EQ(store.getString("fresh"), "value");
    EXPECT_EQ(logged("the unreadable document was left in place"), 1);
    // An ordinary failure cleans up its own temporary file, unlike a simulated crash.
    EXPECT_EQ(temporaryFiles(), 0);

    std::filesystem::remove_all(sibling(".unreadable"));
    // With the obstacle gone, this change triggers the retry, which also carries the still pending
    // "fresh" to disk.
    store.setString("second", "value");
    EXPECT_EQ(readFile(sibling(".unreadable")), "{ torn");
    JsonFileSettingsStore reopened(document, log);
    EXPECT_EQ(reopened.getString("fresh"), "value");
    EXPECT_EQ(reopened.getString("second"), "value");
}

TEST_F(JsonFileSettingsStoreTest, ADocumentThatIsNoRegularFileIsNotReadAndIsMovedAsideWhole) {
    namespace fs = std::filesystem;
    // 16 * 1024 * 1024 is 16,777,216 bytes; the last row uses one byte more, the smallest size
    // over the cap.
    constexpr std::uintmax_t cap = 16 * 1024 * 1024;
    struct Row {
        const char* name;
        std::function<void()> make;  // puts the entry at `document`
        std::function<void(const fs::path&)> expectKept;
        std::string_view problem;
    };
    // The entries are made by functions, not while the table is built, because the loop empties
    // the folder before it handles a row.
    const Row rows[] = {
        // A blocking open of a FIFO waits for a writer for good.
        {"fifo", [&] { ASSERT_EQ(::mkfifo(document.c_str(), 0600), 0); },
         [](const fs::path& aside) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(aside))); },
         "settings.json is not a regular file"},
        // Read to the end, it never ends.
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", document); },
         [](const fs::path& aside) {
             // `symlink_status` looks at the link itself; `status` would follow it to the device
             // and could not show that the link was moved unchanged.
             ASSERT_TRUE(fs::is_symlink(fs::symlink_status(aside)));
             EXPECT_EQ(fs::read_symlink(aside), "/dev/zero");
         },
         "settings.json is not a regular file"},
        {"a folder", [&] { fs::create_directories(document / "inside"); },
         [](const fs::path& aside) { EXPECT_TRUE(fs::exists(aside / "inside")); }, "settings.json is not a regular file"},
        {"over the size cap",
         [&] {
             std::ofstream(document) << "{";
             fs::resize_file(document, cap + 1);  // sparse: costs no disk
         },
         [](const fs::path& aside) { EXPECT_EQ(fs::file_size(aside), cap + 1); }, "settings.json is larger than 16 MiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(document.parent_path());
        // Neither `mkfifo` nor `create_symlink` creates parent folders.
        fs::create_directories(document.parent_path());
        sink->entries.clear();
        row.make();
        JsonFileSettingsStore store(document, log);  // returns: nothing blocks or runs out of memory
        EXPECT_EQ(logged("The settings document is unreadable"), 1);
        EXPECT_EQ(logged(row.problem), 1);
        store.setString("fresh", "value");
        EXPECT_FALSE(store.hasPendingChanges()) << store.lastError();
        row.expectKept(sibling(".unreadable"));
        // Not following links here shows that the new document replaced the odd entry, instead of
        // being written through it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(document)));
        EXPECT_EQ(JsonFileSettingsStore(document, log).getString("fresh"), "value");
    }

    // A link to a regular document is that document.
    fs::remove_all(document.parent_path());
    sink->entries.clear();
    writeDocument("{\"kept\": \"x\"}");
    // The real file moves to "settings.json.target" and a link takes its name, so the store has to
    // follow the link to find "kept".
    fs::rename(document, sibling(".target"));
    fs::create_symlink(sibling(".target"), document);
    EXPECT_EQ(JsonFileSettingsStore(document, log).getString("kept"), "x");
    EXPECT_EQ(logged("unreadable"), 0);
}

TEST_F(JsonFileSettingsStoreTest, AFailedFlushIsLoggedOncePerErrorAndRetriedWithTheNextChange) {
    // A file where the folder should be: root cannot write through it either.
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "JoyHarbor") << "in the way";
    const auto failures = [&] { return logged("Could not save the settings"); };
    JsonFileSettingsStore store(document, log);
    store.setString("first", "1");
    store.setString("second", "2");
    EXPECT_EQ(store.getString("first"), "1");
    EXPECT_EQ(store.getString("second"), "2");
    EXPECT_TRUE(store.hasPendingChanges());
    // Both attempts met the same error, and only a differing error text earns a new line.
    EXPECT_EQ(failures(), 1);  // not once per attempt
    EXPECT_EQ(logged("could not lock settings.json.lock: Not a directory"), 1);
    EXPECT_EQ(sink->entries.back().level, LogLevel::error);

    // Another cause is another line.
    std::filesystem::remove(dir / "JoyHarbor");
    // Also creates the JoyHarbor folder on the way, so the first obstacle is gone and the folder
    // at the lock path becomes the new cause.
    std::filesystem::create_directories(sibling(".lock"));
    store.setString("third", "3");
    EXPECT_EQ(failures(), 2);
    EXPECT_EQ(logged("could not lock settings.json.lock: Is a directory"), 1);

    std::filesystem::remove(sibling(".lock"));
    // One successful flush writes this key together with the three that had stayed pending.
    store.setString("fourth", "4");
    EXPECT_FALSE(store.hasPendingChanges());
    EXPECT_EQ(failures(), 2);
    JsonFileSettingsStore reopened(document, log);
    for (auto key : {"first", "second", "third", "fourth"}) EXPECT_TRUE(reopened.contains(key)) << key;
}

TEST_F(JsonFileSettingsStoreTest, ChangesPendingAtExitAreSavedOrReportedLost) {
    ManualClock clock;
    // Clock and queue are declared outside the inner scopes, so they outlive the stores that
    // schedule on them.
    SimMainQueue queue(clock);
    {
        JsonFileSettingsStore store(document, log, &queue, 0.25);
        store.setString("saved", "1");  // the delayed flush never runs
    }
    EXPECT_EQ(JsonFileSettingsStore(document, log).getString("saved"), "1");
    // A lock file left by the earlier flush would make `create_directories` fail; removing a path
    // that does not exist is no error.
    std::filesystem::remove(sibling(".lock"));
    std::filesystem::create_directories(sibling(".lock"));
    {
        JsonFileSettingsStore store(document, log, &queue, 0.25);
        store.setString("lost", "1");
        // One second passes the 0.25 delay, so the scheduled flush runs and fails here, before
        // destruction tries again and reports the loss.
        queue.advance(1.0);
        EXPECT_EQ(logged("Could not save the settings"), 1);
    }
    EXPECT_EQ(logged("could not be saved before exit and are lost: could not lock settings.json.lock: Is a directory"), 1);
    // No timer may outlive the store, since its callback would then reach a destroyed object.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(JsonFileSettingsStoreTest, AnotherProcessesNestedKeyIsWrittenBackCompactly) {
    // A kind this store does not read stays in the file; indenting it would grow with
    // the square of its depth.
    const std::string nested = std::string(100, '[') + std::string(100, ']');
    writeDocument("{\"outside\":" + nested + "}");
    JsonFileSettingsStore store(document, log);
    store.setString("mine", "1");
    // Keys come out sorted, so "mine" precedes "outside" although it was added later, and the file
    // ends with a newline.
    EXPECT_EQ(readDocument(), "{\"mine\":\"1\",\"outside\":" + nested + "}\n");
}

TEST_F(JsonFileSettingsStoreTest, FlushesAreCoalescedOnTheMainQueueAndValuesReadableAtOnce) {
    ManualClock clock;
    SimMainQueue queue(clock);
    JsonFileSettingsStore store(document, log, &queue, 0.25);
    // 60 steps of 1/60 s make one second.
    for (int step = 0; step < 60; ++step) {
        store.setDouble("pointer.speed", step);
        EXPECT_EQ(store.getDouble("pointer.speed"), step);
        queue.advance(1.0 / 60);
    }
    // A second of dragging reaches the disk a handful of times, not sixty.
    EXPECT_LE(store.flushCount(), 5);
    // With a 0.25 s delay counted from the first unflushed change, flushes fall near 0.25, 0.5,
    // 0.75 and 1.0: four, or three if rounding pushes them a step later. A delay restarted by each
    // change would never expire during the drag and give none.
    EXPECT_GE(store.flushCount(), 3);
    // Lets a flush that is still scheduled run, so the last step, 59, is on disk.
    queue.advance(1.0);
    EXPECT_FALSE(store.hasPendingChanges());
    EXPECT_EQ(JsonFileSettingsStore(document, log).getDouble("pointer.speed"), 59.0);
}

TEST_F(JsonFileSettingsStoreTest, WritingWhatTheDocumentHoldsTouchesNothing) {
    // Already in the form the store writes, with sorted keys, no spaces and a final newline, so
    // comparing the text later is meaningful. "later" holds an object the store does not decode.
    const std::string original = R"({"b":true,"d":0.5,"i":7,"later":{"kind":"new"},"s":"x"})" "\n";
    writeDocument(original);
    const auto identity = [&] {
        struct stat st {};
        ::stat(document.c_str(), &st);
        return std::pair(st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
    };
    const auto before = identity();  // a rewrite is a new file: the inode tells, whatever the clock's grain
    JsonFileSettingsStore store(document, log);
    store.setBool("b", true);
    store.setInt("i", 7);
    store.setDouble("d", 0.5);
    store.setString("s", "x");
    store.remove("absent");
    EXPECT_EQ(store.flushCount(), 0);
    EXPECT_FALSE(store.hasPendingChanges());
    EXPECT_EQ(readDocument(), original);
    EXPECT_EQ(identity(), before);

    // Each of these changes the document.
    struct Row {
        const char* what;
        std::function<void()> change;
        const char* after;
    };
    // The rows run in order on one store and build on each other: the last expected text contains
    // "b" and "i" as the first two left them. 7.0 equals 7 in value but is another kind, so it has
    // to be written. "later" reads as absent, yet the file holds it, so removing it is a change.
    const std::vector<Row> rows{
        {"another kind", [&] { store.setDouble("i", 7.0); }, R"("i":7.0)"},
        {"another value", [&] { store.setBool("b", false); }, R"("b":false)"},
        {"a key read as nothing", [&] { store.remove("later"); }, R"({"b":false,"d":0.5,"i":7.0,"s":"x"})"},
    };
    int flushes = 0;
    for (const auto& row : rows) {
        row.change();
        // Exactly one flush per row: none skipped, none doubled.
        EXPECT_EQ(store.flushCount(), ++flushes) << row.what;
        EXPECT_NE(readDocument().find(row.after), std::string::npos) << row.what << ": " << readDocument();
    }

    // Another process changed a key since: writing this process's old value is a change.
    JsonFileSettingsStore(document, log).setString("s", "theirs");
    // This store's memory still says "x", so a check against memory alone would skip the write and
    // leave "theirs" in the file.
    store.setString("s", "x");
    EXPECT_EQ(JsonFileSettingsStore(document, log).getString("s"), "x");
}

TEST_F(JsonFileSettingsStoreTest, SynchronizePicksUpAnotherProcessesWrites) {
    JsonFileSettingsStore mine(document, log);
    mine.setString("mine", "1");
    {
        JsonFileSettingsStore other(document, log);
        other.setString("theirs", "2");
    }
    // Reads are answered from memory and do not look at the disk, so the other store's key stays
    // unseen until `synchronize`.
    EXPECT_EQ(mine.getString("theirs"), std::nullopt);
    mine.synchronize();
    EXPECT_EQ(mine.getString("theirs"), "2");
}

}  // namespace
}  // namespace jh
