/*
 * Plays the ways a start can meet a record: first the file alone in a temporary folder, then the
 * let-go and the injector together on a private X server. The file's lock belongs to a process, so
 * a holder that lives or is killed is a forked child, and a byte through a pipe tells the parent
 * that its notes are in place. Expected records are built by `recordFor` and compared with the
 * file byte for byte. Some cases change a file's owner or mount a file system, which takes the
 * privilege to do so.
 */
#include "platform/linux/x11/HeldInputLetGo.h"
#include "platform/linux/x11/HeldInputRecord.h"
#include "platform/linux/x11/XTestInputInjector.h"

#include "platform/sim/MemoryLogSink.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
// After gtest: Xlib defines macros such as None and Bool.
#include "platform/linux/x11/XlibIncludes.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jh::x11 {
namespace {

namespace fs = std::filesystem;

// Not all zero, so a record whose `server` was never filled in differs from one renewed with this
// mark.
constexpr ServerMark kMark{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Gives the exact bytes of a renewed record without notes, since everything not set here is zero.
// `display` must come without its screen and be shorter than 64 characters: it is copied as it is,
// with no check.
HeldInputLayout recordFor(const std::string& display, const ServerMark& server = kMark) {
    HeldInputLayout record{};
    record.magic = HeldInputLayout::kMagic;
    record.version = HeldInputLayout::kVersion;
    record.size = sizeof record;
    std::copy(display.begin(), display.end(), record.display.begin());
    record.server = server;
    return record;
}

// The struct has no padding (its fields add up to its 680 bytes, as the header asserts), so
// comparing bytes compares fields and nothing else.
std::string bytesOf(const HeldInputLayout& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The temporary stream is closed at the end of its statement, so the bytes are in the file before
// its mode is set. The default, 0600, is what `open` accepts; a case that keeps it is refused for
// something else.
void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

// A file that is not there reads as an empty text, so cases without an "elsewhere" compare two
// empty texts.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mark of the server on `display`, as a start there finds it.
ServerMark markOf(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // On a server that has no mark yet this leaves one, so later starts on it find the same value.
    const std::optional<ServerMark> mark = serverMarkOf(connection);
    xcb_disconnect(connection);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(mark.has_value());
    return mark.value_or(ServerMark{});
}

// A private folder for the records, removed at the end.
class HeldInputRecordFile : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the X's, so it needs an array of its own and not a
    // literal. The folder it makes is open to this user only.
    HeldInputRecordFile() {
        char name[] = "/tmp/jh-held-XXXXXX";
        folder = ::mkdtemp(name);
    }
    ~HeldInputRecordFile() override { fs::remove_all(folder); }

    std::unique_ptr<HeldInputRecord> open(const std::string& display = ":5") {
        return HeldInputRecord::open(folder, display, Logger(log, "test", "input"));
    }
    // Has the same default display as `open`, so both called without arguments mean the same file.
    fs::path path(const std::string& display = ":5") const { return fs::path(folder) / HeldInputRecord::fileName(display); }

    std::string folder;
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
};

// A record that is not a sound record of this user's for this display is not read:
// its line says why, nothing in it is let go, what a link points to is untouched,
// and the run records in a fresh file of its own where it can have one.
TEST_F(HeldInputRecordFile, ABadRecordIsRefusedWithItsLineAndNothingInItIsLetGo) {
    // `line` is a part of the message the case must log. `replaced` is false where the name cannot
    // be freed for a file of the run's own.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* line;
        bool replaced = true;
    };
    // Lists a key and a button, so a case that slipped past the checks would show up as a
    // leftover.
    const auto held = [] {
        HeldInputLayout record = recordFor(":5");
        record.keys[65] = 1;
        record.buttons[1] = 1;
        return record;
    };
    // Changes a record that is otherwise sound, so only the check for the changed field can refuse
    // it.
    const auto with = [held](std::function<void(HeldInputLayout&)> change) {
        return [held, change](const fs::path& path) {
            HeldInputLayout record = held();
            change(record);
            writeFile(path, bytesOf(record));
        };
    };
    // The sizes decide which check speaks. 2 bytes are fewer than the magic's 8 and 664 times 'x'
    // has the wrong magic, so neither is a record; 100 or 684 bytes that begin with a real one
    // pass the magic and fail on size. A directory cannot be opened for writing, nor unlinked, so
    // that run alone stays in memory.
    const std::vector<Case> cases{
        {"a symbolic link",
         [](const fs::path& path) {
             // The target is a sound record, which leaves the link as the only ground for refusal.
             writeFile(path.parent_path() / "elsewhere", bytesOf(recordFor(":5")));
             fs::create_symlink(path.parent_path() / "elsewhere", path);
         },
         "it is a symbolic link"},
        {"a hard link",
         [](const fs::path& path) {
             // Plain text this time: had the record been written through the link, these notes
             // would be gone.
             writeFile(path.parent_path() / "elsewhere", "notes of the user's\n");
             fs::create_hard_link(path.parent_path() / "elsewhere", path);
         },
         "it has another link"},
        {"a hard link to a file of another owner",
         [](const fs::path& path) {
             // This file has two faults, a second link and another owner. The owner is checked
             // first, so the line names the owner.
             writeFile(path.parent_path() / "elsewhere", bytesOf(recordFor(":5")));
             // A failed assertion here ends only this lambda; the case goes on and then fails on
             // its missing line.
             ASSERT_EQ(::chown((path.parent_path() / "elsewhere").c_str(), 4321, 4321), 0);
             fs::create_hard_link(path.parent_path() / "elsewhere", path);
         },
         "it belongs to another user"},
        {"of another owner",
         [](const fs::path& path) {
             writeFile(path, bytesOf(recordFor(":5")));
             ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
         },
         "it belongs to another user"},
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, "Is a directory", false},
        {"a pipe", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, "it is not a regular file"},
        {"open to others",
         [held](const fs::path& path) {
             // The contents are sound and the mode is 0604: one read bit for others is enough to
             // be refused.
             writeFile(path, bytesOf(held()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
         },
         "others may read or write it"},
        {"truncated", [held](const fs::path& path) { writeFile(path, bytesOf(held()).substr(0, 100)); }, "truncated"},
        {"too long", [held](const fs::path& path) { writeFile(path, bytesOf(held()) + "more"); }, "wrong size"},
        {"foreign", [](const fs::path& path) { writeFile(path, std::string(664, 'x')); }, "not a held-input record"},
        {"empty of a record", [](const fs::path& path) { writeFile(path, "JH"); }, "not a held-input record"},
        {"another display's", with([](HeldInputLayout& r) { r.display = {':', '7'}; }), "for the display :7"},
        {"another display's, its name breaking the line",
         with([](HeldInputLayout& r) { r.display = {':', '7', '\n', 'f', 'o', 'r', 'g', 'e', 'd'}; }),
         "for the display :7\uFFFDforged"},
        {"a later version", with([](HeldInputLayout& r) { r.version = 3; }), "of version 3"},
        {"the version without a server", with([](HeldInputLayout& r) { r.version = 1; }), "of version 1"},
        {"a wrong size field", with([](HeldInputLayout& r) { r.size = 1 << 30; }), "size field"},
        {"an unended display name", with([](HeldInputLayout& r) { r.display.fill('x'); }), "not a name"},
        {"a flag that is no flag", with([](HeldInputLayout& r) { r.keys[66] = 7; }), "keycodes out of range"},
        {"a keycode below 8", with([](HeldInputLayout& r) { r.repeatOff[3] = 1; }), "keycodes out of range"},
        {"button 0", with([](HeldInputLayout& r) { r.buttons[0] = 1; }), "mouse buttons out of range"},
        {"a spare keycode below 8", with([](HeldInputLayout& r) { r.spares[2] = {0x61, 2, {}}; }), "out of range"},
        {"a keysym beyond 29 bits", with([](HeldInputLayout& r) { r.spares[0] = {0xffffffffu, 200, {}}; }),
         "out of range"},
        {"a damaged spare entry", with([](HeldInputLayout& r) { r.spares[1].unused = {1, 0, 0}; }), "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever kind of thing the last case left at the name, the directory included.
        fs::remove_all(path());
        fs::remove(fs::path(folder) / "elsewhere");
        c.prepare(path());
        // Taken after the case is set up and before the start, so any difference later is the
        // start's doing.
        const std::string elsewhere = fileText(fs::path(folder) / "elsewhere");
        // Zeroed, so where there is no such file, and lstat fails, both owners read as 0 and the
        // comparison holds.
        struct stat elsewhereBefore {};
        ::lstat((fs::path(folder) / "elsewhere").c_str(), &elsewhereBefore);
        log->entries.clear();
        const auto record = open();
        // `open` leaves a file it has locked as it is; writing happens here, so damage through a
        // link would show only after this call.
        record->renew(kMark);
        EXPECT_FALSE(record->leftover().has_value());
        EXPECT_TRUE(log->contains(c.line)) << (log->entries.empty() ? "" : log->entries.front().message);
        // One case puts a line break into the display name. Text from a file must not be able to
        // split a log line.
        for (const auto& entry : log->entries) EXPECT_EQ(entry.message.find('\n'), std::string::npos) << entry.message;
        // Whatever the name led to is left byte for byte, and its owner with it.
        EXPECT_EQ(fileText(fs::path(folder) / "elsewhere"), elsewhere);
        struct stat elsewhereAfter {};
        ::lstat((fs::path(folder) / "elsewhere").c_str(), &elsewhereAfter);
        EXPECT_EQ(elsewhereAfter.st_uid, elsewhereBefore.st_uid);
        // Being refused does not mean running in memory: in each case but the directory the run
        // ends up with a file.
        EXPECT_EQ(record->persistent(), c.replaced);
        if (!c.replaced) continue;
        // The run's own record: a fresh one, private, not a link.
        struct stat info {};
        ASSERT_EQ(::lstat(path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(info.st_uid, ::getuid());
        const std::string bytes = fileText(path());
        ASSERT_EQ(bytes.size(), sizeof(HeldInputLayout));
        HeldInputLayout fresh{};
        // Copied into a real struct, since the string's buffer holds no such object and promises
        // no alignment for one.
        std::memcpy(static_cast<void*>(&fresh), bytes.data(), sizeof fresh);
        EXPECT_EQ(refusalOf(fresh, bytes.size(), ":5"), "");
        // The whole file equals a record without notes, so nothing of the refused contents, such
        // as key 65, has been carried over.
        EXPECT_EQ(bytesOf(fresh), bytesOf(recordFor(":5")));
    }
}

// A record whose lock a live instance holds is its own: not read, not cleared. Once
// that instance is gone (SIGKILL), the same record is a dead one's leftover. The
// screen does not part records: ":5.1" is ":5"'s.
TEST_F(HeldInputRecordFile, ALiveInstancesRecordIsLeftAloneAndADeadOnesIsRead) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The holder has to be another process: a process's own fcntl lock never stands in its own
    // way, so a second `open` in here would simply get it.
    const pid_t live = ::fork();
    if (live == 0) {
        const auto record = open(":5.1");
        // From here on the notes are stores into the shared mapping, and the parent sees them by
        // reading the file, with no flush by the child.
        record->renew(kMark);
        record->keyDown(65);
        record->repeatTurnedOff(65);
        record->buttonDown(3);
        record->spareMapped(4, 250, 0x1000436);
        // Assertions that fail in the child would not reach the parent's result, so the outcome
        // travels in the byte. It is sent after the notes, so once it is read they are in the
        // file.
        const char byte = record->persistent() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
        // The child has to stay alive, as its lock would go with it. Only a signal ends it, so no
        // destructor tidies up the record.
        for (;;) ::pause();
    }
    char byte = 0;
    // Blocks until the child has written; without it the next read of the file could come before
    // the notes.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const std::string before = fileText(path());
    {
        const auto record = open();
        // The file does list held keys, but the failed lock ends `open` before it reads them.
        EXPECT_FALSE(record->leftover().has_value());
        EXPECT_FALSE(record->persistent());
        EXPECT_TRUE(log->contains("A JoyHarbor that is running holds"));
        EXPECT_EQ(fileText(path()), before);
    }
    ::kill(live, SIGKILL);
    // The lock is gone only once the child is, so the next start must not come earlier.
    ASSERT_TRUE(test::waitForExit(live).has_value());
    ::close(ready[0]);
    ::close(ready[1]);

    const auto record = open();
    ASSERT_TRUE(record->leftover().has_value());
    const HeldInputLayout& leftover = *record->leftover();
    EXPECT_EQ(leftover.keys[65], 1);
    EXPECT_EQ(leftover.repeatOff[65], 1);
    EXPECT_EQ(leftover.buttons[3], 1);
    EXPECT_EQ(leftover.spares[4].keycode, 250);
    EXPECT_EQ(leftover.spares[4].keysym, 0x1000436u);
    EXPECT_EQ(leftover.server, kMark);
    // Left as it was until what it lists has been let go of; then this run's, and empty.
    EXPECT_EQ(fileText(path()), before);
    // This process has noted nothing, so `own_` is empty and replaces the dead run's notes in
    // full.
    record->renew(kMark);
    EXPECT_EQ(fileText(path()), bytesOf(recordFor(":5")));
}

// The injector on a private display, its record in a file: what it holds and what it
// changed for that (Space's autorepeat, a spare keycode given "ж") is there after
// SIGKILL, and the next start's let-go puts all of it back. A spare the record names
// that carries something else now is left alone.
TEST(HeldInputLetGo, WhatAKilledInjectorHeldAndChangedIsPutBackAtTheNextStart) {
    testsupport::XSession session;
    const std::string folder = session.folder();
    Display* display = session.connection();
    const unsigned space = XKeysymToKeycode(display, XK_space);
    // X writes a Unicode character's keysym as 0x1000000 plus its code point; "ж" is U+0436.
    constexpr unsigned long zhe = 0x1000436;
    auto log = std::make_shared<MemoryLogSink>();
    // The server's answer is a bit map with one bit for each keycode: keycode 65 is bit 1 of byte
    // 8.
    auto repeats = [&](unsigned keycode) {
        XKeyboardState state;
        XGetKeyboardControl(display, &state);
        return ((state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1) != 0;
    };
    // Read from the server, not Xlib's cached map.
    auto keycodeCarrying = [&](unsigned long keysym) {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(display, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
        unsigned found = 0;
        // The map is one flat run of `perCode` keysyms for each keycode, from `minCode` up. With
        // `minCode` 8 and 7 to a keycode, index 400 belongs to 8 + 57 = 65. The result 0 means
        // that no key carries the keysym, as keycodes start at 8.
        for (int i = 0; i < (maxCode - minCode + 1) * perCode && !found; ++i)
            if (map[i] == keysym) found = static_cast<unsigned>(minCode + i / perCode);
        XFree(map);
        return found;
    };
    // Without autorepeat on at the start, finding it off later would prove nothing.
    ASSERT_TRUE(repeats(space));

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child inherits the socket behind `display` and must make no Xlib call on it; the let-go
    // and the injector are given the display's name instead.
    const pid_t child = ::fork();
    if (child == 0) {
        const auto record = HeldInputRecord::open(folder, session.display(), Logger(log, "test", "input"));
        // Comes before the injector: its constructor renews the record, so the injector's notes go
        // into the file and not just into this process's memory.
        HeldInputLetGo letGo(*record, session.display(), Logger(log, "test", "input"));
        XTestInputInjector injector(session.display(), [] { return std::optional<std::string>(); }, record.get());
        // Presses only, with no release, so a key and a button are down when the child is killed.
        const bool posted = injector.postKey(KeyCodes::space, 0, true) &&
                            injector.postMouseButton(MouseButton::left, true, {5, 5}) && injector.postText(u"ж");
        const char byte = posted ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ASSERT_TRUE(test::waitForExit(child).has_value());
    ::close(ready[0]);
    ::close(ready[1]);
    // Checked only now that the child is gone, so a failed post does not leave it waiting for
    // ever.
    ASSERT_EQ(byte, 'y');
    // These checks show that the server did keep what the dead child had done. On a server already
    // back to normal, the ones after the let-go would pass for nothing.
    const auto pressed = session.pressedKeycodes();
    ASSERT_EQ(pressed, std::vector<int>{static_cast<int>(space)});
    ASSERT_NE(session.pressedPointerButtons() & Button1Mask, 0u);
    ASSERT_FALSE(repeats(space));
    const unsigned spare = keycodeCarrying(zhe);
    ASSERT_NE(spare, 0u);

    {
        const auto record = HeldInputRecord::open(folder, session.display(), Logger(log, "test", "input"));
        // The constructor does all the work. The let-go ends with a round trip, so the server can
        // be asked right after it, through another connection.
        HeldInputLetGo letGo(*record, session.display(), Logger(log, "test", "input"));
        EXPECT_TRUE(session.pressedKeycodes().empty());
        EXPECT_EQ(session.pressedPointerButtons(), 0u);
        EXPECT_TRUE(repeats(space));
        EXPECT_EQ(keycodeCarrying(zhe), 0u);
        EXPECT_TRUE(log->contains("let go of 1 keys and 1 mouse buttons, restored the autorepeat of 1 keys and 1 spare"))
            << log->entries.back().message;
    }

    // A record naming the keycode of "a" as a spare given "x": "a" keeps its symbols.
    const unsigned a = XKeysymToKeycode(display, XK_a);
    // Carries the server's real mark and display, so it passes those checks and only the one for
    // the spare itself can hold it back.
    HeldInputLayout hostile = recordFor(recordDisplayName(session.display()), markOf(session.display()));
    hostile.spares[0] = {static_cast<std::uint32_t>(XK_x), static_cast<std::uint8_t>(a), {}};
    writeFile(fs::path(folder) / HeldInputRecord::fileName(session.display()), bytesOf(hostile));
    log->entries.clear();
    const auto record = HeldInputRecord::open(folder, session.display(), Logger(log, "test", "input"));
    HeldInputLetGo letGo(*record, session.display(), Logger(log, "test", "input"));
    // Had the entry been believed, the keycode would have been given back as a spare, and "a"
    // would have lost its symbols.
    EXPECT_EQ(keycodeCarrying(XK_a), a);
    EXPECT_TRUE(log->contains("Left alone: spare keycode " + std::to_string(a)));
}

// A start as the program makes one, in a process of its own (its record's lock is
// its own, and a full folder is a small tmpfs in its private mount namespace): the
// record opened, the let-go on `letGoDisplay`, a text posted through a spare keycode. Its log lines go
// to `logPath`, one a line, with their level.
pid_t startInChild(const std::string& folder, const std::string& display, const std::string& letGoDisplay,
                   const std::string& logPath, bool fullFolder) {
    // The parent gets the pid and has to wait for it. All that follows runs in the child, which
    // leaves by `_exit`, so neither the test framework's ending nor the parent's objects run
    // twice.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (fullFolder) {
        // The mounts are made private before the tmpfs goes on, so it shows in no other namespace
        // and disappears with the child. Status 10 says that this preparation failed, 11 that the
        // text was not posted.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0)
            ::_exit(10);
        // Its name is made first and then every block is used up. A record file can then still be
        // created, but the write in `renew` finds no room.
        const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }
    auto log = std::make_shared<MemoryLogSink>();
    int status = 0;
    {
        // The inner scope ends the injector, the let-go and the record before the log is written
        // out, so lines they add while ending are in it.
        const auto record = HeldInputRecord::open(folder, display, Logger(log, "test", "input"));
        HeldInputLetGo letGo(*record, letGoDisplay, Logger(log, "test", "input"));
        // With a let-go display that is not the record's, the start stops here, as one that could
        // not reach its display, and still exits with 0.
        if (letGoDisplay == display) {
            XTestInputInjector injector(display, [] { return std::optional<std::string>(); }, record.get());
            status = injector.postText(u"ж") ? 0 : 11;
        }
    }
    {
        // The log lies outside the records folder, so a full tmpfs there does not keep it from
        // being written.
        std::ofstream out(logPath);
        for (const auto& entry : log->entries) out << logLevelName(entry.level) << ": " << entry.message << "\n";
    }
    ::_exit(status);
}

// What a start meets in its folder and on its server, each case from a clean
// server: it never falls over, acts on nothing that is not a dead run's record of
// this server, writes through nothing that is not its own file, and leaves a dead
// run's record for a later start when it cannot reach the display.
TEST(HeldInputLetGo, EachStartUpCaseActsOnlyOnItsOwnServersRecordAndNeverFallsOver) {
    testsupport::XSession session;
    Display* display = session.connection();
    // A folder below the session's own, so it can be emptied or mounted over while the notes and
    // the log lie beside it.
    const std::string folder = session.folder() + "/records";
    const fs::path recordPath = fs::path(folder) / HeldInputRecord::fileName(session.display());
    // Asked before the first case, so the server has its mark by then and records made with it
    // count as this server's.
    const ServerMark mark = markOf(session.display());
    const unsigned space = XKeysymToKeycode(display, XK_space);
    const std::vector<unsigned> modifiers{XKeysymToKeycode(display, XK_Shift_L), XKeysymToKeycode(display, XK_Control_L)};
    // The XSync waits until the server has carried out the change; the child that starts next uses
    // another connection and could otherwise overtake it.
    auto setRepeat = [&](unsigned keycode, bool on) {
        XKeyboardControl control{};
        control.key = static_cast<int>(keycode);
        control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
        XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
        XSync(display, False);
    };
    auto repeats = [&](unsigned keycode) {
        XKeyboardState state;
        XGetKeyboardControl(display, &state);
        return ((state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1) != 0;
    };
    // The keysyms of one keycode in all its columns, so a change in any shift level or group
    // shows.
    auto row = [&](unsigned keycode) {
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(display, static_cast<::KeyCode>(keycode), 1, &perCode);
        std::vector<KeySym> out(syms, syms + perCode);
        XFree(syms);
        return out;
    };
    // Space and button 1 down on the server, as a dead run left them; Space's
    // autorepeat off, as it turned it off.
    auto holdOnServer = [&] {
        setRepeat(space, false);
        XTestFakeKeyEvent(display, space, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
    };
    // Lists just what `holdOnServer` does, so the record and the server agree unless a case makes
    // them differ.
    auto heldRecord = [&](const ServerMark& server) {
        HeldInputLayout record = recordFor(recordDisplayName(session.display()), server);
        record.keys[space] = 1;
        record.repeatOff[space] = 1;
        record.buttons[1] = 1;
        return bytesOf(record);
    };
    // Space and nothing else: a further key down would fail this too.
    const auto spaceHeld = [&] { return session.pressedKeycodes() == std::vector<int>{static_cast<int>(space)}; };
    const fs::path notes = fs::path(session.folder()) / "notes.txt";
    const std::string notesText = "the user's own notes\n";
    // Taken before any case runs, as the state the two keys must still have after theirs.
    const auto escapeRow = row(9), returnRow = row(36);

    // `prepare` runs in an empty folder on a clean server. `check` gets the start's log after that
    // process has ended, and asks the server through the parent's connection.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void(const std::string& log)> check;
        bool fullFolder = false;
        bool failingStartFirst = false;  // a start that cannot reach the display comes first
    };
    const std::vector<Case> cases{
        {"a full folder", [] {},
         [&](const std::string& log) {
             EXPECT_NE(log.find("warning: Cannot write"), std::string::npos) << log;
             // Counts how often the text occurs, moving on by one character after each find: the
             // failure must be told once, not again for each later note.
             std::size_t lines = 0;
             for (std::size_t at = 0; (at = log.find("kept in memory only", at)) != std::string::npos; ++at) ++lines;
             EXPECT_EQ(lines, 1u) << log;
         },
         true},
        {"a dead record, and a start that fails before the let-go",
         [&] {
             // The first start cannot reach the display, so these have to survive it and be let go
             // of by the second.
             holdOnServer();
             writeFile(recordPath, heldRecord(mark));
         },
         [&](const std::string& log) {
             EXPECT_TRUE(session.pressedKeycodes().empty());
             EXPECT_EQ(session.pressedPointerButtons(), 0u);
             EXPECT_TRUE(repeats(space));
             EXPECT_NE(log.find("let go of 1 keys and 1 mouse buttons, restored the autorepeat of 1 keys"),
                       std::string::npos)
                 << log;
         },
         false, true},
        {"a hard link",
         [&] {
             writeFile(notes, notesText);
             fs::create_hard_link(notes, recordPath);
         },
         [&](const std::string&) { EXPECT_EQ(fileText(notes), notesText); }},
        {"a file of another owner",
         [&] {
             // A sound record of this very server, so its owner is the only thing that keeps it
             // from being acted on.
             writeFile(notes, heldRecord(mark));
             ASSERT_EQ(::chown(notes.c_str(), 4321, 4321), 0);
             fs::create_hard_link(notes, recordPath);
         },
         [&](const std::string&) {
             EXPECT_EQ(fileText(notes), heldRecord(mark));
             struct stat info {};
             ASSERT_EQ(::stat(notes.c_str(), &info), 0);
             EXPECT_EQ(info.st_uid, 4321u);
         }},
        {"a record from another server",
         [&] {
             // The keys are really down, so a let-go that did not look at the mark would show on
             // the server.
             holdOnServer();
             ServerMark other = mark;
             // Flips the bits of one byte, so this mark differs from the server's whatever its
             // random value is.
             other[0] ^= 0xff;
             writeFile(recordPath, heldRecord(other));
         },
         [&](const std::string& log) {
             EXPECT_TRUE(spaceHeld());
             EXPECT_FALSE(repeats(space));
             EXPECT_NE(log.find("made on another X server"), std::string::npos) << log;
         }},
        {"spares naming keys in use",
         [&] {
             HeldInputLayout record = recordFor(recordDisplayName(session.display()), mark);
             // Both keys do carry the keysym listed for them. Finding it somewhere on the key
             // would thus be no proof of a spare; the whole row has to match.
             record.spares[0] = {static_cast<std::uint32_t>(XK_Escape), 9, {}};
             record.spares[1] = {static_cast<std::uint32_t>(XK_Return), 36, {}};
             writeFile(recordPath, bytesOf(record));
         },
         [&](const std::string& log) {
             EXPECT_EQ(row(9), escapeRow);
             EXPECT_EQ(row(36), returnRow);
             EXPECT_NE(log.find("spare keycode 9 carries something else now"), std::string::npos) << log;
         }},
        {"every key listed, none of them down",
         [&] {
             // Turned off here as a user might have done. None of the keys is down, so the let-go
             // has to leave their autorepeat off although the record claims it.
             for (unsigned keycode : modifiers) setRepeat(keycode, false);
             setRepeat(space, false);
             HeldInputLayout record = recordFor(recordDisplayName(session.display()), mark);
             // Starts at 8, because one flag below that would have the whole record refused and
             // the case would no longer reach the let-go.
             for (unsigned k = 8; k < 256; ++k) record.keys[k] = record.repeatOff[k] = 1;
             writeFile(recordPath, bytesOf(record));
         },
         [&](const std::string&) {
             for (unsigned keycode : modifiers) EXPECT_FALSE(repeats(keycode)) << keycode;
             EXPECT_FALSE(repeats(space));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the record of the one before.
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove(notes);
        c.prepare();
        const std::string logPath = session.folder() + "/start.log";
        if (c.failingStartFirst) {
            // A start that fails must leave the file byte for byte; one that renewed it first
            // would have wiped the only list of what is still held.
            const std::string found = fileText(recordPath);
            const pid_t failing = startInChild(folder, session.display(), ":65000", logPath, false);
            const auto status = test::waitForExit(failing);
            // Not reaching the display has to end in an ordinary exit and not in a signal.
            ASSERT_TRUE(status && WIFEXITED(*status)) << status.value_or(-1);
            EXPECT_NE(fileText(logPath).find("cannot reach the display"), std::string::npos) << fileText(logPath);
            EXPECT_EQ(fileText(recordPath), found);
            EXPECT_TRUE(spaceHeld());
        }
        const pid_t start = startInChild(folder, session.display(), session.display(), logPath, c.fullFolder);
        const auto status = test::waitForExit(start);
        ASSERT_TRUE(status.has_value());
        // A status of 0 also means that the text was posted, so input works even in a run that
        // could have no file.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << (WIFSIGNALED(*status) ? "signal " + std::to_string(WTERMSIG(*status))
                                     : "exit " + std::to_string(WEXITSTATUS(*status)));
        const std::string log = fileText(logPath);
        c.check(log);
        // Each entry is written with its level in front, so an empty line can come only from a
        // line break inside a message.
        EXPECT_EQ(log.find("\n\n"), std::string::npos);
        // With a full folder the tmpfs went away with the child, so there is no record left to
        // look at.
        if (!c.fullFolder) {
            // The start's own record: this server's, private, alone, and empty again.
            struct stat info {};
            ASSERT_EQ(::lstat(recordPath.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::getuid());
            const std::string bytes = fileText(recordPath);
            ASSERT_EQ(bytes.size(), sizeof(HeldInputLayout));
            HeldInputLayout own{};
            std::memcpy(static_cast<void*>(&own), bytes.data(), sizeof own);
            // A restored entry keeps its keycode, as only its keysym is cleared. Such keycodes are
            // set to 0 here so that the whole record can be compared.
            for (HeldSpare& spare : own.spares) spare.keycode = spare.keysym == 0 ? 0 : spare.keycode;
            EXPECT_TRUE(bytesOf(own) == bytesOf(recordFor(recordDisplayName(session.display()), mark)));
        }
        // A clean server for the next case.
        for (const int keycode : session.pressedKeycodes())
            XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, CurrentTime);
        // Sent even where the button is already up, as it does no harm there.
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        for (unsigned keycode : modifiers) setRepeat(keycode, true);
        // The XSync in here also sees the fake releases above through, so the next case finds the
        // server at rest.
        setRepeat(space, true);
    }
}

}  // namespace
}  // namespace jh::x11
