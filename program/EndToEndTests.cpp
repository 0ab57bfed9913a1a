// The whole application in this process on a private X desktop (Xvfb, openbox, a
// session bus): every real backend as composed for the program, a virtual SDL pad,
// temporary home, settings and runtime folders, automatic switching off, and two
// windows of a test client, one of class "Codex", the other in front.

#include "app/AppModel.h"
#include "platform/qt/QtToastPanel.h"
#include "platform/qt/QuitOnSignals.h"
#include "profiles/ProfileStore.h"
#include "program/PlatformBackends.h"
#include "testsupport/VirtualPadTestFixture.h"
#include "testsupport/x11/XTestFixture.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <SDL.h>
#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace jh {
namespace {

using testsupport::VirtualPad;

Window activeWindow(Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data && count)
        active = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return active;
}

bool toastShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<qt::QtToastPanel*>(widget) && widget->isVisible()) return true;
    return false;
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        session.exportToEnvironment();
        const std::string root = session.folder();
        for (const char* sub : {"/home", "/config", "/runtime"}) std::filesystem::create_directories(root + sub);
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
        // The model publishes its microphone on the sound server: never the caller's.
        ::unsetenv("PULSE_SERVER");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        app = std::make_unique<QApplication>(argc, argv);
    }

    // Runs the loop until `done` holds, reading both test windows' events meanwhile; the
    // pad, the display and the window manager are other processes.
    bool waitFor(const std::function<bool()>& done, int milliseconds = test::guardMs(test::processGuard)) {
        return QTest::qWaitFor(
            [&] {
                codex.pump();
                other.pump();
                return done();
            },
            milliseconds);
    }

    bool codexGot(const std::string& chord) {
        const auto chords = codex.chords();
        return std::find(chords.begin(), chords.end(), chord) != chords.end();
    }

    void tap(VirtualPad& pad, SDL_GameControllerButton button) {
        pad.button(button, true);
        QTest::qWait(60);
        pad.button(button, false);
    }

    testsupport::XSession session{{.windowManager = true, .accessibilityBus = true}};
    int argc = 1;
    char name[16] = "end_to_end";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    testsupport::TestWindow codex{session, "Codex", "Codex", 4242};
    testsupport::TestWindow other{session, "Mousepad", "Notes", 4343};
};

TEST_F(EndToEnd, PadPressesDriveCodexAndSigtermLeavesNothingHeld) {
    Display* display = session.connection();
    ASSERT_TRUE(waitFor([&] { return activeWindow(display) == other.id(); })) << "the other window should be in front";

    PlatformBackends backends({"joyharbor"});
    AppPorts ports = backends.ports();
    ports.settings.setBool(ProfileStore::autoSwitchKey, false);
    AppModel model(ports);
    qt::QuitOnSignals quitOnSignals;
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, [&model] { model.shutdown(); });
    ASSERT_TRUE(waitFor([&] { return model.isStarted(); }));
    ASSERT_EQ(model.profiles.activeKind.get(), ProfileKind::codex);

    VirtualPad pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    ASSERT_TRUE(waitFor([&] { return model.controller.isConnected.get(); }));
    EXPECT_EQ(model.currentState.get(), CodexTaskState::idle);

    // D-pad up: Codex comes to the front and gets Return, unmodified.
    tap(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
    ASSERT_TRUE(waitFor([&] { return codexGot("Return"); })) << model.lastAction.get();
    EXPECT_EQ(activeWindow(display), codex.id());
    EXPECT_TRUE(other.chords().empty());
    EXPECT_EQ(model.lastAction.get(), "Codex · Send");
    // The toast shows and Codex stays the active window.
    EXPECT_TRUE(waitFor(toastShown));
    QTest::qWait(100);
    EXPECT_EQ(activeWindow(display), codex.id());

    // D-pad down: B with Control (Command on the Mac).
    tap(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_TRUE(waitFor([&] { return codexGot("Control+b"); })) << ::testing::PrintToString(codex.chords());

    // Cross holds the left button; SIGTERM quits through the loop with nothing held.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(waitFor([&] { return (session.pressedPointerButtons() & Button1Mask) != 0; }));
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });  // a loop that did not quit
    EXPECT_EQ(QApplication::exec(), 0);
    backends.inputInjector().releaseAll();
    EXPECT_EQ(session.pressedPointerButtons(), 0u);
    EXPECT_TRUE(session.pressedKeycodes().empty());
}

}  // namespace
}  // namespace jh
