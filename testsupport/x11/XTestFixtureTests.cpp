#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST(XSession, ExportedEnvironmentIsRestoredAtTheEnd) {
    ::setenv("DISPLAY", ":4242", 1);
    {
        XSession session;
        session.exportToEnvironment();
        EXPECT_EQ(std::string(std::getenv("DISPLAY")), session.display());
    }
    EXPECT_STREQ(std::getenv("DISPLAY"), ":4242");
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
