// However the program ends, nothing it held stays held: the program's composition
// with a virtual pad (apps/HeldProbe.cpp) holds Square on the meeting key (Space,
// its autorepeat turned off while held) and Cross on the left button of a private
// X display, and then two quitting signals come back to back, or the second one
// while the main thread is stuck, or SIGKILL, after which the next start of the
// program itself lets go of what the dead one held and restores Space's autorepeat.

#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace jh {
namespace {

class LetGo : public ::testing::Test {
protected:
    LetGo() {
        for (const char* sub : {"/home", "/config", "/runtime"}) std::filesystem::create_directories(session.folder() + sub);
        std::filesystem::permissions(session.folder() + "/runtime", std::filesystem::perms::owner_all);
        space = XKeysymToKeycode(session.connection(), XK_space);
    }

    std::vector<std::string> environment() const {
        const std::string root = session.folder();
        return {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/config", "XDG_RUNTIME_DIR=" + root + "/runtime",
                "XDG_DATA_HOME=" + root + "/home/.local/share", "QT_QPA_PLATFORM=xcb", "SDL_VIDEODRIVER=dummy",
                "SDL_AUDIODRIVER=dummy", "PULSE_SERVER=unix:" + root + "/no-sound-server"};
    }

    // The probe, once it holds Space and the left button on the display.
    pid_t holdingProbe(bool stuck = false) {
        std::vector<std::string> argv{JH_HELD_PROBE, session.folder() + "/runtime"};
        if (stuck) argv.emplace_back("--stuck");
        const pid_t pid = session.spawn(argv, environment());
        held = test::waitUntil(
            [&] {
                return spaceDown() && (session.pressedPointerButtons() & Button1Mask) != 0 &&
                       (!stuck || probeLog().find("stuck") != std::string::npos);
            },
            test::processGuard);
        return pid;
    }
    std::string probeLog() const {
        std::ifstream in(session.folder() + "/" + std::filesystem::path(JH_HELD_PROBE).filename().string() + ".log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool spaceDown() const {
        const auto keys = session.pressedKeycodes();
        return std::find(keys.begin(), keys.end(), space) != keys.end();
    }
    bool spaceRepeats() const {
        XKeyboardState state;
        XGetKeyboardControl(session.connection(), &state);
        return (state.auto_repeats[space / 8] >> (space % 8)) & 1;
    }
    bool nothingHeld() const { return session.pressedKeycodes().empty() && session.pressedPointerButtons() == 0; }

    // Whether `signal` was sent to `pid` and no thread of it has taken it yet.
    static bool signalPending(pid_t pid, int signal) {
        const auto status = testsupport::readProcFile("/proc/" + std::to_string(pid) + "/status");
        const std::size_t at = status ? status->find("ShdPnd:") : std::string::npos;
        if (at == std::string::npos) return false;
        const unsigned long long mask = std::stoull(status->substr(at + 7), nullptr, 16);
        return (mask >> (signal - 1)) & 1;
    }
    // The exit status as the shell shows it; none when it still runs after the guard.
    static std::optional<int> exitStatus(pid_t pid) {
        const auto status = test::waitForExit(pid);
        if (!status) return std::nullopt;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }

    testsupport::XSession session;
    unsigned space = 0;
    bool held = false;
};

TEST_F(LetGo, TwoQuitSignalsBackToBackLeaveNothingHeld) {
    ASSERT_TRUE(spaceRepeats());
    struct Round {
        int first, second;
    };
    std::vector<Round> rounds(20, Round{SIGTERM, SIGINT});
    rounds.insert(rounds.end(), 4, Round{SIGTERM, SIGTERM});
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1) + ": " + strsignal(rounds[i].first) + ", " +
                     strsignal(rounds[i].second));
        const pid_t pid = holdingProbe();
        ASSERT_TRUE(held);
        ASSERT_FALSE(spaceRepeats());
        ::kill(pid, rounds[i].first);
        ::kill(pid, rounds[i].second);
        const auto status = exitStatus(pid);
        ASSERT_TRUE(status.has_value()) << "still running";
        // Pending together, the lower-numbered signal comes first; and the loop may have
        // finished with the first before the second came.
        EXPECT_TRUE(*status == 128 + rounds[i].first || *status == 128 + rounds[i].second || *status == 0) << *status;
        EXPECT_TRUE(nothingHeld());
        EXPECT_TRUE(spaceRepeats());
    }
}

// The first signal waits for a main thread that never comes back; the second does not.
TEST_F(LetGo, ASecondSignalLetsGoWhileTheMainThreadIsStuck) {
    const pid_t pid = holdingProbe(true);
    ASSERT_TRUE(held);
    ::kill(pid, SIGTERM);
    // Taken, the first signal waits for the main thread: the probe runs on, holding.
    ASSERT_TRUE(test::waitUntil([&] { return !signalPending(pid, SIGTERM); }, test::processGuard));
    EXPECT_TRUE(testsupport::processExists(pid));
    EXPECT_TRUE(spaceDown());
    ::kill(pid, SIGINT);
    // Taken is not yet handled: on a busy machine the thread that took SIGTERM can be
    // overtaken by SIGINT's handler, and then SIGTERM is the second signal the
    // process handles, whose number its exit carries.
    const auto status = exitStatus(pid);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(*status == 128 + SIGINT || *status == 128 + SIGTERM) << *status;
    EXPECT_TRUE(nothingHeld());
    EXPECT_TRUE(spaceRepeats());
}

TEST_F(LetGo, TheNextStartLetsGoOfWhatAKilledOneHeld) {
    const pid_t pid = holdingProbe();
    ASSERT_TRUE(held);
    ::kill(pid, SIGKILL);
    ASSERT_EQ(exitStatus(pid), 128 + SIGKILL);
    // X keeps what the dead process pressed and changed.
    ASSERT_TRUE(spaceDown());
    ASSERT_FALSE(spaceRepeats());

    const pid_t next = session.spawn({JH_APPLICATION}, environment());
    EXPECT_TRUE(test::waitUntil([&] { return nothingHeld() && spaceRepeats(); }, test::processGuard));
    ::kill(next, SIGTERM);
    EXPECT_EQ(exitStatus(next), 0);
    EXPECT_TRUE(nothingHeld());
}

}  // namespace
}  // namespace jh
