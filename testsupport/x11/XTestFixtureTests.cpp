#include "testsupport/x11/XTestFixture.h"

#include "testsupport/ProcFiles.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace jh::testsupport {
namespace {

TEST(XSession, EachSessionHasItsOwnDisplayAndNeverTheCallers) {
    const char* callers = std::getenv("DISPLAY");
    XSession first;
    XSession second;
    EXPECT_NE(first.display(), second.display());
    if (callers) {
        EXPECT_NE(first.display(), callers);
        EXPECT_NE(second.display(), callers);
    }
    EXPECT_TRUE(first.pressedKeycodes().empty());
    EXPECT_EQ(first.pressedPointerButtons(), 0u);
}

TEST(XSession, StopsEverythingItStartedIncludingWhatTheBusStarted) {
    std::vector<pid_t> started;
    std::string folder;
    {
        XSession session({.windowManager = true, .accessibilityBus = true});
        started = session.processes();
        folder = session.folder();
        ASSERT_EQ(started.size(), 4u);  // Xvfb, openbox, dbus-daemon, at-spi-bus-launcher
        EXPECT_FALSE(session.busAddress().empty());
        for (pid_t pid : started) EXPECT_TRUE(processExists(pid)) << pid;
        const std::string report = session.windowManagerReport();
        EXPECT_EQ(report.rfind("openbox (pid " + std::to_string(started[1]) + ") is running; keys held:;", 0), 0u)
            << report;
        ::kill(-started[1], SIGKILL);
        EXPECT_TRUE(test::waitUntil([&] { return !processExists(started[1]); }, test::processGuard));
        EXPECT_NE(session.windowManagerReport().find(") has ended;"), std::string::npos);
    }
    for (pid_t pid : started) {
        EXPECT_FALSE(processExists(pid)) << pid;
        EXPECT_NE(::kill(-pid, 0), 0) << "a member of group " << pid << " outlived the session";
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A test that waits for a program's exit reaps it, and its group's id is then free
// for the kernel to give to another test's process: stopping the session signals only
// what is still its own in that group.
TEST(XSession, AProgramReapedByTheTestHasWhatItLeftStoppedAndNothingElse) {
    XSession session;
    const std::string childFile = session.folder() + "/child";
    const pid_t leader = session.spawn({"sh", "-c", "sleep 300 & echo $! > \"$1\"", "sh", childFile});
    ASSERT_EQ(test::waitForExit(leader), 0);
    std::ifstream in(childFile);
    pid_t child = 0;
    ASSERT_TRUE(in >> child);
    ASSERT_TRUE(processExists(child));
    EXPECT_EQ(descendantsInGroup(leader), std::vector<pid_t>{child});
    EXPECT_TRUE(descendantsInGroup(::getpgrp()).empty()) << "this process or its caller counted as its own";

    session.stop(leader);
    EXPECT_FALSE(processExists(child)) << "the program's child outlived the session's stop";
    EXPECT_TRUE(descendantsInGroup(leader).empty());
}

// The stopping process's part of StopProcessGroup's test, run as process 2 of its
// namespace: starts a group leader and reaps it, as a test that waited for a program's
// exit does, tells process 1 the id, and stops the group once that id names another.
[[noreturn]] void startReapAndStop(int toInit, int fromInit) {
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setpgid(0, 0);
        ::_exit(0);
    }
    ::waitpid(leader, nullptr, 0);
    char ready = 0;
    if (::write(toInit, &leader, sizeof leader) != sizeof leader || ::read(fromInit, &ready, 1) != 1) ::_exit(30);
    stopProcessGroup(leader);
    ::_exit(0);
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// Process 1 of the namespace: gives the reaped leader's id to a group of its own, which
// the stopping process did not start, and reports whether that group lived through the stop.
int giveTheIdAwayAndSeeItSurvive() {
    int toInit[2], fromInit[2];
    if (::pipe(toInit) != 0 || ::pipe(fromInit) != 0) return 20;
    const pid_t stopper = ::fork();
    if (stopper == 0) startReapAndStop(toInit[1], fromInit[0]);
    pid_t id = 0;
    if (::read(toInit[0], &id, sizeof id) != sizeof id) return 21;
    // Nothing else forks here: the next process takes the id.
    if (!writeFile("/proc/sys/kernel/ns_last_pid", std::to_string(id - 1))) return 22;
    const pid_t other = ::fork();
    if (other == 0) {
        ::setpgid(0, 0);
        ::pause();
        ::_exit(0);
    }
    ::setpgid(other, other);
    if (other != id) return 23;
    [[maybe_unused]] auto ignored = ::write(fromInit[1], "r", 1);
    int status = 0;
    ::waitpid(stopper, &status, 0);
    const bool survived = ::waitpid(other, nullptr, WNOHANG) == 0;
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 24;
    return survived ? 0 : 25;
}

// In a user, process-id and mount namespace of its own, with its own /proc, the test
// hands process ids out itself and shows what no timing can: a group that took a
// reaped leader's id is not the session's to stop.
TEST(StopProcessGroup, LeavesAloneAGroupThatTookAReapedLeadersId) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(10);
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            ::_exit(11);
        const pid_t init = ::fork();
        if (init != 0) {
            int status = 0;
            if (init < 0 || ::waitpid(init, &status, 0) != init) ::_exit(12);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 13);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
            ::_exit(14);
        ::_exit(giveTheIdAwayAndSeeItSurvive());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(outer, &status, 0), outer);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_FALSE(code >= 10 && code < 15) << "no namespace of its own (" << code
                                          << "): the test needs user namespaces (kernel.unprivileged_userns_clone)";
    ASSERT_NE(code, 23) << "the reaped leader's id went to another process";
    EXPECT_NE(code, 25) << "stopping the session's group killed the group that took its id";
    EXPECT_EQ(code, 0);
}

// A scan of /proc meets processes that end under it: an entry opened before its
// process went reads as gone, where a stream's read throws.
TEST(ProcFiles, AnEntryWhoseProcessEndedSinceItsOpenReadsAsGone) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const std::string path = "/proc/" + std::to_string(child) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::ifstream stream(path);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readOpenedProcFile(fd), std::nullopt);
    EXPECT_THROW(std::string(std::istreambuf_iterator<char>(stream), {}), std::ios_base::failure)
        << "a stream reads such an entry without failing: the plain read is not needed";
    EXPECT_EQ(processStat(child), std::nullopt);

    const auto self = processStat(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_EQ(self->group, ::getpgrp());
    EXPECT_FALSE(self->ended());
    const auto table = processTable();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const ProcessStat& p) { return p.pid == ::getpid(); }));
}

TEST(ProcFiles, AStatEntryIsReadPastANameOfSpacesAndParentheses) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, pid_t>> nameAndParent;
    };
    const Case cases[] = {
        {"42 (sh) S 7 42 42 0 -1", std::pair<std::string, pid_t>{"sh", 7}},
        {"42 (a (b) c) Z 7 42", std::pair<std::string, pid_t>{"a (b) c", 7}},
        {"42 ()) R 1 3", std::pair<std::string, pid_t>{")", 1}},
        {"", std::nullopt},
        {"42 (cut", std::nullopt},
        {"42 (sh) S", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto stat = parseProcessStat(c.text);
        ASSERT_EQ(stat.has_value(), c.nameAndParent.has_value());
        if (!stat) continue;
        EXPECT_EQ(stat->pid, 42);
        EXPECT_EQ(stat->name, c.nameAndParent->first);
        EXPECT_EQ(stat->parent, c.nameAndParent->second);
    }
}

TEST(XSession, AMissingProgramFailsWithItsName) {
    XSession session;
    try {
        session.spawn({"jh-no-such-program"});
        FAIL() << "spawn did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot start jh-no-such-program"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(session.stop(12345678), std::runtime_error);
}

TEST(XSession, TheFramebufferFileHoldsWhatTheScreenShowsPixelForPixel) {
    XSession session{{.width = 320, .height = 200, .framebuffer = true}};
    Display* d = session.connection();
    const Window root = DefaultRootWindow(d);
    XSetWindowBackground(d, root, 0x3366cc);
    XClearWindow(d, root);
    // A window in another colour, so a row or a byte out of place shows.
    const Window window = XCreateSimpleWindow(d, root, 40, 30, 100, 50, 0, 0, 0xd07828);
    XMapWindow(d, window);
    XSync(d, False);
    Framebuffer screen;
    ASSERT_TRUE(test::waitUntil([&] { return (screen = session.framebuffer()).width > 0 && screen.at(41, 31) == 0xd07828u; },
                                test::processGuard));
    EXPECT_EQ(screen.width, 320);
    EXPECT_EQ(screen.height, 200);
    EXPECT_EQ(screen.at(0, 0), 0x3366ccu);
    EXPECT_EQ(screen.at(139, 79), 0xd07828u);
    EXPECT_EQ(screen.at(140, 79), 0x3366ccu);
    EXPECT_EQ(screen.at(139, 80), 0x3366ccu);
    EXPECT_EQ(screen.at(319, 199), 0x3366ccu);

    XSession without;
    EXPECT_THROW(without.framebuffer(), std::runtime_error);
}

TEST(XSession, ExportedEnvironmentIsRestoredAtTheEnd) {
    ::setenv("DISPLAY", ":4242", 1);
    {
        XSession session;
        session.exportToEnvironment();
        EXPECT_EQ(std::string(std::getenv("DISPLAY")), session.display());
    }
    EXPECT_STREQ(std::getenv("DISPLAY"), ":4242");
}

// The first key from the XTEST device switches the keyboard's map, and openbox then
// takes all its key grabs anew: a session has made that switch before a test sends a key.
TEST(XSession, ATestsFirstKeySwitchesNoKeyMapUnderTheWindowManager) {
    XSession session({.windowManager = true});
    Display* d = XOpenDisplay(session.display().c_str());
    ASSERT_NE(d, nullptr);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);  // the server sends MappingNotify as it takes the key, before this returns
    bool remapped = false;
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        remapped = remapped || event.type == MappingNotify;
    }
    XCloseDisplay(d);
    EXPECT_FALSE(remapped) << "the test's first key switched the key map: openbox drops its grabs under it";
}

TEST(TestWindow, RecordsIdentityFocusAndWhatTheWindowManagerSees) {
    XSession session({.windowManager = true});
    TestWindow window(session, "Codex", "Thread one", 4321);
    ASSERT_TRUE(window.waitUntil([&] { return window.focused(); }));
    Display* d = session.connection();
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(d, window.id(), &hint));
    EXPECT_STREQ(hint.res_class, "Codex");
    EXPECT_STREQ(hint.res_name, "codex");
    XFree(hint.res_class);
    XFree(hint.res_name);
    EXPECT_NE(altMask(d), 0u);
    EXPECT_NE(superMask(d), 0u);
}

}  // namespace
}  // namespace jh::testsupport
