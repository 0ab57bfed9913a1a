/*
 * Exercises the workspace and the key injector against a real X session with a window manager, and
 * link opening, launching and icon lookup against a private set of desktop entries. A
 * namespace-scope object creates those entries and points the environment at them, so identifiers,
 * names, handlers and icons resolve the same on each machine. The fixture then opens a session, a
 * workspace on its display, and windows with a chosen class, title and process id. Tests change
 * windows through the session's connection, let the workspace process its events, and compare what
 * it reports. Launched programs are seen through the file they leave behind.
 */
#include "platform/linux/x11/X11Workspace.h"

#include "platform/linux/x11/XTestInputInjector.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/RoundTrips.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include "platform/linux/x11/X11Ewmh.h"
#include "platform/linux/x11/XlibIncludes.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

namespace jh::x11 {
namespace {

using namespace std::chrono_literals;
using testsupport::TestWindow;
using testsupport::XSession;
namespace fs = std::filesystem;

// A desktop entry whose program writes its arguments, one per line, to a file.
fs::path installRecorder(const fs::path& root, const std::string& id, const std::string& mimeType) {
    const fs::path out = root / (id + ".args");
    const fs::path script = root / (id + ".py");
    // The script writes to a temporary name and renames it at the end, so the output path exists
    // only once its content is complete. A reader that waits for the path can never see half the
    // arguments.
    std::ofstream(script) << "import sys\nopen(sys.argv[1] + '.tmp', 'w').write(''.join(a + '\\n' for a in "
                             "sys.argv[2:]))\nimport os\nos.rename(sys.argv[1] + '.tmp', sys.argv[1])\n";
    // The launcher replaces %u with the link, or with nothing when there is none, so a plain
    // launch gives the script only the output path and leaves an empty file.
    std::ofstream(root / "data/applications" / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << " recorder\nExec=/usr/bin/python3 " << script.string()
        << " " << out.string() << " %u\n"
        << (mimeType.empty() ? "" : "MimeType=" + mimeType + ";\n");
    if (!mimeType.empty()) {
        // Names the entry as the default for its type, so the choice of handler does not depend on
        // a search among the installed entries.
        std::ofstream(root / "config/mimeapps.list", std::ios::app)
            << "[Default Applications]\n" << mimeType << "=" << id << ".desktop\n";
    }
    return out;
}

// Gio reads the XDG folders once per process, so this binary gets private ones
// before any test runs: no desktop entry or handler of the machine is seen. The
// entries are written before Gio first looks, too: it notices later changes only
// through file monitors that need a running GLib main loop.
struct PrivateXdgFolders {
    fs::path root;
    PrivateXdgFolders() {
        // mkdtemp fills in the X characters in place, so the pattern must be a writable string and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "jh-xdg-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        // These folders must exist before the first entry is written, since an ofstream does not
        // create parent folders. The last one, dirs, stays empty and takes the place of the
        // system-wide folders.
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "config");
        fs::create_directories(root / "dirs");
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "dirs").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "dirs").c_str(), 1);
        ::setenv("GIO_USE_VFS", "local", 1);
        codexRecord = installRecorder(root, "com.openai.codex", "x-scheme-handler/codex");
        // The program does not exist, so the entry can be used to check that a launch reports
        // failure.
        std::ofstream(root / "data/applications/com.spotify.client.desktop")
            << "[Desktop Entry]\nType=Application\nName=Broken\nExec=/nonexistent/jh-player\n";
        // Applications with an icon from the theme, one from a file, one with none.
        std::ofstream(root / "data/applications/org.example.themed.desktop")
            << "[Desktop Entry]\nType=Application\nName=Themed\nExec=/usr/bin/python3\nIcon=accessories-text-editor\n";
        // The icon file is never created: the icon test compares only the kind and the path
        // reported.
        std::ofstream(root / "data/applications/org.example.file.desktop")
            << "[Desktop Entry]\nType=Application\nName=File\nExec=/usr/bin/python3\nIcon=" << (root / "file-icon.png").string()
            << "\n";
        std::ofstream(root / "data/applications/org.example.plain.desktop")
            << "[Desktop Entry]\nType=Application\nName=Plain\nExec=/usr/bin/python3\n";
    }
    fs::path codexRecord;
    ~PrivateXdgFolders() {
        // The error_code overload reports a failed cleanup here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};
// Being at namespace scope, it sets the environment during static initialization and removes the
// folder at process exit.
const PrivateXdgFolders xdg;

// Format 8 makes the length a count of bytes, and the bytes go out as given, so a test can store
// invalid UTF-8. The sync returns once the server has handled the change, so a read from another
// connection finds the new value.
void setProperty(Display* d, Window w, const char* name, const std::string& value) {
    XChangeProperty(d, w, XInternAtom(d, name, False), XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    XSync(d, False);
}

// The session is declared first because the workspace is built from its display; destruction runs
// the other way, so the workspace goes while the session still exists.
class X11WorkspaceTest : public ::testing::Test {
protected:
    XSession session{{.windowManager = true}};
    X11Workspace workspace{session.display()};

    // Returns once the workspace reports the window's process in front. A pid of 0 stands for a
    // window without a process id property, for which this process's own id is expected. Only the
    // process is compared: a second window with the same pid would satisfy the wait at once, so
    // such a caller must wait for the window itself.
    std::unique_ptr<TestWindow> window(const char* wmClass, const char* title, pid_t pid) {
        auto w = std::make_unique<TestWindow>(session, wmClass, title, pid);
        EXPECT_TRUE(w->waitUntil([&] { return workspace.frontmostApplication() &&
                                              workspace.frontmostApplication()->processIdentifier ==
                                                  (pid > 0 ? pid : ::getpid()); }));
        return w;
    }
};

TEST_F(X11WorkspaceTest, FrontmostIdentityProcessAndTitle) {
    auto codex = window("Codex", "Thread one", 4242);
    EXPECT_EQ(workspace.frontmostApplication(), (FrontmostApplication{"com.openai.codex", 4242}));
    EXPECT_EQ(workspace.focusedWindowTitle(), "Thread one");
    // The bytes ff and fe can start no UTF-8 sequence and become one replacement character each.
    // The trailing e2 82 is the start of a three-byte sequence cut short and becomes a single one.
    setProperty(session.connection(), codex->id(), "_NET_WM_NAME", "bad \xff\xfe title \xe2\x82");
    EXPECT_EQ(workspace.focusedWindowTitle(), "bad \xEF\xBF\xBD\xEF\xBF\xBD title \xEF\xBF\xBD");
    EXPECT_EQ(workspace.applicationName(4242), "com.openai.codex recorder");  // the desktop entry's name
    EXPECT_EQ(workspace.runningApplication("com.openai.codex"), (RunningApplication{"com.openai.codex", 4242}));
    EXPECT_EQ(workspace.runningApplication("com.google.Chrome"), std::nullopt);
    EXPECT_EQ(workspace.runningApplication(""), std::nullopt);
    EXPECT_EQ(workspace.applicationName(999999), std::nullopt);

    // Without _NET_WM_PID the X server knows the client's process; an unknown class keeps its name.
    auto unnamed = window("Gimp-2.10", "Picture", 0);
    EXPECT_EQ(workspace.frontmostApplication(), (FrontmostApplication{"Gimp-2.10", ::getpid()}));
    EXPECT_EQ(workspace.applicationName(::getpid()), "Gimp-2.10");  // no entry: the class
}

// Each key is posted straight after the activation, with no wait between. If activation returned
// before the focus had moved, a chord would land in the other window and the two lists would
// differ from three equal chords each.
TEST_F(X11WorkspaceTest, ActivationIsWaitedForSoTheNextKeyReachesTheTarget) {
    XTestInputInjector injector(session.display());
    auto chrome = window("Google-chrome", "Search", 1111);
    auto codex = window("Codex", "Thread", 2222);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(workspace.activateApplication(1111));
        ASSERT_TRUE(injector.postKeystroke(KeyCodes::c, KeyFlags::command));
        ASSERT_TRUE(workspace.activateApplication(2222));
        ASSERT_TRUE(injector.postKeystroke(KeyCodes::n, KeyFlags::command));
    }
    // postKeystroke only flushes its events and does not wait for the server, so the windows may
    // receive the last chords a little later.
    EXPECT_TRUE(chrome->waitUntil([&] { return chrome->chords().size() >= 3; }));
    EXPECT_TRUE(codex->waitUntil([&] { return codex->chords().size() >= 3; }));
    EXPECT_EQ(chrome->chords(), std::vector<std::string>(3, "Control+c"));
    EXPECT_EQ(codex->chords(), std::vector<std::string>(3, "Control+n"));
    // No window belongs to these process ids, and zero and negative values must fail in the same
    // way.
    EXPECT_FALSE(workspace.activateApplication(999999));
    EXPECT_FALSE(workspace.activateApplication(0));
    EXPECT_FALSE(workspace.activateApplication(-1));
    // Both the keys and the Control modifier must be up again after the last keystroke.
    EXPECT_TRUE(session.pressedKeycodes().empty());
}

TEST_F(X11WorkspaceTest, ActivationNoticesComeFromTheRootProperty) {
    int any = 0, own = 0;
    auto a = workspace.observeApplicationActivated([&] { ++any; });
    auto b = workspace.observeOwnApplicationActivated([&] { ++own; });
    auto other = window("Google-chrome", "Search", 1111);
    // The helper has already polled the front application several times at most until it matched,
    // yet the count must be exactly one after this pass.
    workspace.processEvents();
    EXPECT_EQ(any, 1);
    EXPECT_EQ(own, 0);
    // This window carries the test process's own id, so both observers are due: any goes from 1 to
    // 2 and own from 0 to 1.
    auto mine = window("JoyHarbor", "JoyHarbor", ::getpid());
    workspace.processEvents();
    EXPECT_EQ(any, 2);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, "com.brivelton.joyharbor");
    ASSERT_TRUE(workspace.activateApplication(1111));
    workspace.processEvents();
    EXPECT_EQ(any, 3);
    EXPECT_EQ(own, 1);
    workspace.activateOwnApplication();
    workspace.processEvents();
    // A second pass must add nothing: together the two give one notice to each observer.
    workspace.processEvents();
    EXPECT_EQ(any, 4);
    EXPECT_EQ(own, 2);
}

// What is in front is kept from the display's events: each change shows after one
// pass over them, announced once (as an activation when another application came to
// the front), and asking when nothing changed costs no round trip.
TEST_F(X11WorkspaceTest, WhatIsInFrontFollowsItsEventsAndEachChangeIsAnnouncedOnce) {
    int activations = 0, changes = 0;
    auto a = workspace.observeApplicationActivated([&] { ++activations; });
    auto b = workspace.observeActiveApplicationChanged([&] { ++changes; });
    Display* d = session.connection();
    auto browser = window("Google-chrome", "Inbox", 1111);
    // Declared outside the rows, so the window opened by the last one stays open while its results
    // are checked.
    std::unique_ptr<TestWindow> second;
    workspace.processEvents();
    EXPECT_EQ(workspace.focusedWindowTitle(), "Inbox");
    // Drops the notices caused by opening the window, so the first row counts only its own.
    activations = changes = 0;

    // The front application and title are the state expected after the change; the two counts
    // cover that row alone. The rows build on each other, so their order matters: the second still
    // expects the title set by the first.
    struct Row {
        const char* name;
        std::function<void()> change;
        FrontmostApplication front;
        const char* title;
        int activations, changes;
    };
    const Row rows[] = {
        {"its title", [&] { setProperty(d, browser->id(), "_NET_WM_NAME", "Standup - Google Meet"); },
         {"com.google.Chrome", 1111}, "Standup - Google Meet", 0, 1},
        {"its class",
         [&] {
             // Window and process stay the same, but the new class maps to another identifier, so
             // this counts as an activation and not as a change within the application.
             XClassHint hint{const_cast<char*>("codex"), const_cast<char*>("Codex")};
             XSetClassHint(d, browser->id(), &hint);
             XSync(d, False);
         },
         {"com.openai.codex", 1111}, "Standup - Google Meet", 1, 0},
        {"another window of the same application",
         [&] {
             second = std::make_unique<TestWindow>(session, "Codex", "Second thread", 1111);
             // Process 1111 is already in front, so only the active window's id shows that the new
             // window has taken over.
             EXPECT_TRUE(second->waitUntil([&] { return activeWindow(d) == second->id(); }));
         },
         {"com.openai.codex", 1111}, "Second thread", 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        workspace.processEvents();
        EXPECT_EQ(activations, row.activations);
        EXPECT_EQ(changes, row.changes);
        EXPECT_EQ(workspace.frontmostApplication(), row.front);
        EXPECT_EQ(workspace.focusedWindowTitle(), row.title);
        // Asking again must be answered from what the workspace already holds, without a request
        // that waits for the server.
        EXPECT_EQ(testsupport::roundTripsOf([&] {
                      workspace.processEvents();
                      workspace.frontmostApplication();
                      workspace.focusedWindowTitle();
                  }),
                  0u);
        activations = changes = 0;
    }
}

std::optional<std::vector<std::string>> argumentsWritten(const fs::path& file) {
    // Written by the launched handler, another process.
    if (!test::waitUntil([&] { return fs::exists(file); }, test::processGuard)) return std::nullopt;
    // An empty file gives an empty list, meaning the program ran without arguments; nullopt means
    // it never wrote its file in time.
    std::ifstream in(file);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
}

TEST_F(X11WorkspaceTest, LinksAndLaunchesGoThroughGio) {
    const auto& linkFile = xdg.codexRecord;
    // The escapes for space, question mark and hash must reach the handler still encoded, since
    // decoding them would change where the path and query end.
    const std::string link = "codex://threads/a%20b%3Fx%23y?prompt=one%20two&path=/tmp/x%20y";
    ASSERT_TRUE(workspace.openLink(link));
    EXPECT_EQ(argumentsWritten(linkFile), std::vector<std::string>{link});

    // Launching finds the entry by the bundle identifier; the fallback path is unused.
    fs::remove(linkFile);
    // The earlier output was removed first, so a file found now can only come from this launch.
    EXPECT_EQ(workspace.launchApplication("com.openai.codex", "/Applications/ChatGPT.app"), Status::success());
    EXPECT_EQ(argumentsWritten(linkFile), std::vector<std::string>{});

    // An entry whose program is missing, and no entry at all.
    EXPECT_EQ(workspace.launchApplication("com.spotify.client", ""), Status::failure("Could not launch application"));
    EXPECT_EQ(workspace.launchApplication("org.example.unknown", ""), Status::failure("Could not launch application"));
    EXPECT_EQ(workspace.launchApplication("", ""), Status::failure("Could not launch application"));

    // Unknown schemes and malformed links fail, and never hang on a handler.
    for (const char* bad : {"jhunknown://threads/1", "not a link", "codex://threads/a b", "", "codex:/\x01", "://missing-scheme"}) {
        // The time is taken for each link, so one that waits on a handler fails under its own
        // name.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(workspace.openLink(bad)) << bad;
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::scaled(test::processGuard)) << bad;
    }
    EXPECT_FALSE(workspace.openLink(std::string_view("codex://a\0b", 11)));
}

TEST_F(X11WorkspaceTest, ApplicationIconsComeFromTheDesktopEntryLaunchingWouldUse) {
    using K = ApplicationIcon::Kind;
    EXPECT_EQ(workspace.applicationIcon("org.example.themed"), (ApplicationIcon{K::themeName, "accessories-text-editor"}));
    EXPECT_EQ(workspace.applicationIcon("org.example.file"), (ApplicationIcon{K::file, (xdg.root / "file-icon.png").string()}));
    // Installed without an icon: the generic one, so a later identifier never decides.
    EXPECT_EQ(workspace.applicationIcon("org.example.plain"), (ApplicationIcon{K::themeName, "application-x-executable"}));
    // No entry gives nullopt, unlike an entry without an icon, so a caller can tell the two apart.
    EXPECT_EQ(workspace.applicationIcon("org.example.unknown"), std::nullopt);
    EXPECT_EQ(workspace.applicationIcon(""), std::nullopt);
}

}  // namespace
}  // namespace jh::x11
