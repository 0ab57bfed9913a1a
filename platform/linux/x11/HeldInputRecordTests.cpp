#include "platform/linux/x11/HeldInputLetGo.h"
#include "platform/linux/x11/HeldInputRecord.h"
#include "platform/linux/x11/XTestInputInjector.h"

#include "platform/sim/MemoryLogSink.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include "platform/linux/x11/XlibIncludes.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jh::x11 {
namespace {

namespace fs = std::filesystem;

HeldInputLayout recordFor(const std::string& display) {
    HeldInputLayout record{};
    record.magic = HeldInputLayout::kMagic;
    record.version = HeldInputLayout::kVersion;
    record.size = sizeof record;
    std::copy(display.begin(), display.end(), record.display.begin());
    return record;
}

std::string bytesOf(const HeldInputLayout& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private folder for the records, removed at the end.
class HeldInputRecordFile : public ::testing::Test {
protected:
    HeldInputRecordFile() {
        char name[] = "/tmp/jh-held-XXXXXX";
        folder = ::mkdtemp(name);
    }
    ~HeldInputRecordFile() override { fs::remove_all(folder); }

    std::unique_ptr<HeldInputRecord> open(const std::string& display = ":5") {
        return HeldInputRecord::open(folder, display, Logger(log, "test", "input"));
    }
    fs::path path(const std::string& display = ":5") const { return fs::path(folder) / HeldInputRecord::fileName(display); }

    std::string folder;
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
};

// A record that is not a sound record of this user's for this display is not read:
// its line says why, nothing in it is let go, what a link points to is untouched,
// and the run records in a fresh file of its own where it can have one.
TEST_F(HeldInputRecordFile, ABadRecordIsRefusedWithItsLineAndNothingInItIsLetGo) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* line;
        bool replaced = true;
    };
    const auto held = [] {
        HeldInputLayout record = recordFor(":5");
        record.keys[65] = 1;
        record.buttons[1] = 1;
        return record;
    };
    const auto with = [held](std::function<void(HeldInputLayout&)> change) {
        return [held, change](const fs::path& path) {
            HeldInputLayout record = held();
            change(record);
            writeFile(path, bytesOf(record));
        };
    };
    const std::vector<Case> cases{
        {"a symbolic link",
         [](const fs::path& path) {
             writeFile(path.parent_path() / "elsewhere", bytesOf(recordFor(":5")));
             fs::create_symlink(path.parent_path() / "elsewhere", path);
         },
         "it is a symbolic link"},
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, "Is a directory", false},
        {"a pipe", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, "it is not a regular file"},
        {"open to others",
         [held](const fs::path& path) {
             writeFile(path, bytesOf(held()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
         },
         "others may read or write it"},
        {"truncated", [held](const fs::path& path) { writeFile(path, bytesOf(held()).substr(0, 100)); }, "truncated"},
        {"too long", [held](const fs::path& path) { writeFile(path, bytesOf(held()) + "more"); }, "wrong size"},
        {"foreign", [](const fs::path& path) { writeFile(path, std::string(664, 'x')); }, "not a held-input record"},
        {"empty of a record", [](const fs::path& path) { writeFile(path, "JH"); }, "not a held-input record"},
        {"another display's", with([](HeldInputLayout& r) { r.display = {':', '7'}; }), "for the display :7"},
        {"a later version", with([](HeldInputLayout& r) { r.version = 2; }), "of version 2"},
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
        fs::remove_all(path());
        fs::remove(fs::path(folder) / "elsewhere");
        c.prepare(path());
        const std::string elsewhere = fileText(fs::path(folder) / "elsewhere");
        log->entries.clear();
        const auto record = open();
        EXPECT_FALSE(record->leftover().has_value());
        EXPECT_TRUE(log->contains(c.line)) << (log->entries.empty() ? "" : log->entries.front().message);
        EXPECT_EQ(fileText(fs::path(folder) / "elsewhere"), elsewhere);
        EXPECT_EQ(record->persistent(), c.replaced);
        if (!c.replaced) continue;
        // The run's own record: a fresh one, private, not a link.
        struct stat info {};
        ASSERT_EQ(::lstat(path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string bytes = fileText(path());
        ASSERT_EQ(bytes.size(), sizeof(HeldInputLayout));
        HeldInputLayout fresh{};
        std::memcpy(static_cast<void*>(&fresh), bytes.data(), sizeof fresh);
        EXPECT_EQ(refusalOf(fresh, bytes.size(), ":5"), "");
        EXPECT_EQ(bytesOf(fresh), bytesOf(recordFor(":5")));
    }
}

// A record whose lock a live instance holds is its own: not read, not cleared. Once
// that instance is gone (SIGKILL), the same record is a dead one's leftover. The
// screen does not part records: ":5.1" is ":5"'s.
TEST_F(HeldInputRecordFile, ALiveInstancesRecordIsLeftAloneAndADeadOnesIsRead) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        const auto record = open(":5.1");
        record->keyDown(65);
        record->repeatTurnedOff(65);
        record->buttonDown(3);
        record->spareMapped(4, 250, 0x1000436);
        const char byte = record->persistent() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const std::string before = fileText(path());
    {
        const auto record = open();
        EXPECT_FALSE(record->leftover().has_value());
        EXPECT_FALSE(record->persistent());
        EXPECT_TRUE(log->contains("A JoyHarbor that is running holds"));
        EXPECT_EQ(fileText(path()), before);
    }
    ::kill(live, SIGKILL);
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
    // The file is this run's now, and empty.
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
    constexpr unsigned long zhe = 0x1000436;
    auto log = std::make_shared<MemoryLogSink>();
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
        for (int i = 0; i < (maxCode - minCode + 1) * perCode && !found; ++i)
            if (map[i] == keysym) found = static_cast<unsigned>(minCode + i / perCode);
        XFree(map);
        return found;
    };
    ASSERT_TRUE(repeats(space));

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto record = HeldInputRecord::open(folder, session.display(), Logger(log, "test", "input"));
        XTestInputInjector injector(session.display(), [] { return std::optional<std::string>(); }, record.get());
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
    ASSERT_EQ(byte, 'y');
    const auto pressed = session.pressedKeycodes();
    ASSERT_EQ(pressed, std::vector<int>{static_cast<int>(space)});
    ASSERT_NE(session.pressedPointerButtons() & Button1Mask, 0u);
    ASSERT_FALSE(repeats(space));
    const unsigned spare = keycodeCarrying(zhe);
    ASSERT_NE(spare, 0u);

    {
        const auto record = HeldInputRecord::open(folder, session.display(), Logger(log, "test", "input"));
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
    HeldInputLayout hostile = recordFor(recordDisplayName(session.display()));
    hostile.spares[0] = {static_cast<std::uint32_t>(XK_x), static_cast<std::uint8_t>(a), {}};
    writeFile(fs::path(folder) / HeldInputRecord::fileName(session.display()), bytesOf(hostile));
    log->entries.clear();
    const auto record = HeldInputRecord::open(folder, session.display(), Logger(log, "test", "input"));
    HeldInputLetGo letGo(*record, session.display(), Logger(log, "test", "input"));
    EXPECT_EQ(keycodeCarrying(XK_a), a);
    EXPECT_TRUE(log->contains("Left alone: spare keycode " + std::to_string(a)));
}

}  // namespace
}  // namespace jh::x11
