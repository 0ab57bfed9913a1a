// build/joyharbor itself on a private X desktop (Xvfb, openbox, a session bus), with
// its own home, settings and runtime folders and no controller: it shows and
// activates its window, a second start hands over and exits 0, and SIGTERM stops it
// cleanly with no key or mouse button left down; a start that changes no setting
// leaves the settings document as it found it.

#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace jh {
namespace {

using namespace std::chrono_literals;

std::optional<unsigned long> windowProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, type, &actualType, &format,
                           &count, &after, &data) != Success || !data || count == 0) {
        if (data) XFree(data);
        return std::nullopt;
    }
    const unsigned long value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

std::string windowName(Display* display, Window window) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                       XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &count, &after, &data);
    std::string name = data ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data) XFree(data);
    return name;
}

// The process's exit status as the shell shows it, or none when it has not ended in time.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

class Program : public ::testing::Test {
protected:
    Program() {
        // Windows come and go while they are read (the program's start-up, openbox's own).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (const char* sub : {"/home", "/config", "/runtime"}) std::filesystem::create_directories(session.folder() + sub);
        std::filesystem::permissions(session.folder() + "/runtime", std::filesystem::perms::owner_all);
    }

    pid_t start() {
        return session.spawn({JH_APPLICATION}, {"HOME=" + session.folder() + "/home",
                                                "XDG_CONFIG_HOME=" + session.folder() + "/config",
                                                "XDG_RUNTIME_DIR=" + session.folder() + "/runtime",
                                                "QT_QPA_PLATFORM=xcb"});
    }

    // The active window once it is a "JoyHarbor" window of `pid`.
    bool activeWindowIsOurs(pid_t pid, std::chrono::milliseconds timeout = 15s) {
        Display* display = session.connection();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto active = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
                active && *active) {
                const auto owner = windowProperty(display, *active, "_NET_WM_PID", XA_CARDINAL);
                if (owner && static_cast<pid_t>(*owner) == pid && windowName(display, *active) == "JoyHarbor")
                    return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    testsupport::XSession session{{.windowManager = true, .accessibilityBus = true}};
};

TEST_F(Program, ShowsItsWindowHandsOverToASecondStartAndStopsCleanlyOnSigterm) {
    const pid_t first = start();
    ASSERT_TRUE(activeWindowIsOurs(first)) << "no active JoyHarbor window";

    const pid_t second = start();
    EXPECT_EQ(waitForExit(second, 10s), 0);
    EXPECT_TRUE(testsupport::processExists(first));

    ::kill(first, SIGTERM);
    EXPECT_EQ(waitForExit(first, 10s), 0);
    EXPECT_TRUE(session.pressedKeycodes().empty());
    EXPECT_EQ(session.pressedPointerButtons(), 0u);

    // Its lock went with it: the next start holds the instance and shows its window.
    const pid_t next = start();
    EXPECT_TRUE(activeWindowIsOurs(next));
    session.stop(next);
}

struct FileIdentity {
    std::string bytes;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
};

std::optional<FileIdentity> identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    FileIdentity file{std::string(std::istreambuf_iterator<char>(in), {}), st.st_ino,
                      st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    return file;
}

TEST_F(Program, AStartThatChangesNoSettingWritesNone) {
    const std::filesystem::path document = session.folder() + "/config/JoyHarbor/settings.json";
    // The first start stores the profiles and marks the migrations done.
    pid_t first = start();
    ASSERT_TRUE(activeWindowIsOurs(first));
    ::kill(first, SIGTERM);
    ASSERT_EQ(waitForExit(first, 10s), 0);
    const auto stored = identity(document);
    ASSERT_TRUE(stored.has_value()) << "the first start stored nothing";

    const pid_t second = start();
    ASSERT_TRUE(activeWindowIsOurs(second));
    std::this_thread::sleep_for(1s);  // well past the coalescing delay of a flush
    ::kill(second, SIGTERM);
    ASSERT_EQ(waitForExit(second, 10s), 0);
    // Byte for byte the same file: not rewritten (a rewrite is a new inode) nor touched.
    const auto after = identity(document);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->bytes, stored->bytes);
    EXPECT_EQ(after->inode, stored->inode);
    EXPECT_EQ(after->modifiedNs, stored->modifiedNs);
}

}  // namespace
}  // namespace jh
