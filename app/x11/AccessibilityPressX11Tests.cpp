// Accessibility presses on a real desktop: XTest, the X11 workspace and AT-SPI on a
// private display, with the Qt probe standing in for Codex. A press that finds no
// tree says why; keystrokes, which need no accessibility bus, go out all the same.
#include "app/AppModelTestFixture.h"
#include "platform/linux/x11/AtspiAccessibilityTree.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XTestInputInjector.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace jh::test {
namespace {

using namespace std::chrono_literals;
using I = ControllerInput;

// The probe and the buses are other processes.
bool waitFor(const std::function<bool()>& condition) { return waitUntil(condition, processGuard, 20ms); }

// The coordinator on the desktop's own backends, with approve on D-pad Up, the
// guarded deletion on D-pad Down and Copy on D-pad Right. Its keystrokes land in a
// plain "Notes" window.
struct OnDesktop : Coordinator {
    explicit OnDesktop(testsupport::XSession& s) : session(s) {
        session.exportToEnvironment();  // AT-SPI finds its buses through the environment
        desktop = &x11Workspace;
        keyboard = &x11Injector;
        accessibility = &atspi;
        build();
        connect();
        useProfile(ProfileKind::codex);
        bind(I::dpadUp, MappedAction::codexApprove);
        bind(I::dpadDown, MappedAction::deleteTextWithConfirmation);
        bind(I::dpadRight, MappedAction::copy);
    }

    // A keystroke still reaches the window in front.
    bool copyReachesNotes() {
        notes.focus();
        notes.clear();
        tap(I::dpadRight);
        return notes.waitUntil([&] {
            const auto chords = notes.chords();
            return std::find(chords.begin(), chords.end(), "Control+c") != chords.end();
        });
    }

    testsupport::XSession& session;
    x11::X11Workspace x11Workspace{session.display()};
    x11::XTestInputInjector x11Injector{session.display(), [this] {
                                            const auto front = x11Workspace.frontmostApplication();
                                            return front ? front->bundleIdentifier : std::nullopt;
                                        }};
    x11::AtspiAccessibilityTree atspi;
    testsupport::TestWindow notes{session, "Notes", "Notes", ::getpid()};
};

TEST(AccessibilityPressesOnX11, WithoutAnAccessibilityBusThePressSaysSoAndKeystrokesStillPost) {
    testsupport::XSession session({.windowManager = true});  // and no session bus
    testsupport::TestWindow codex(session, "Codex", "Codex", ::getpid());
    OnDesktop c(session);
    ASSERT_TRUE(waitFor([&] { return c.x11Workspace.runningApplication("com.openai.codex").has_value(); }));
    const std::string noBus = "No accessibility bus is reachable: install at-spi2-core and log in again";

    c.tap(I::dpadUp);
    EXPECT_EQ(c.m().lastAction.get(), noBus);
    ASSERT_NE(c.toast(), nullptr);
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    c.tap(I::dpadDown);
    EXPECT_EQ(c.m().lastAction.get(), noBus);
    EXPECT_TRUE(c.alert.requests().empty());

    c.m().requestAccessibility();
    EXPECT_EQ(c.m().lastAction.get(), noBus);
    EXPECT_TRUE(c.copyReachesNotes());
}

TEST(AccessibilityPressesOnX11, CodexStartedBeforeTheSwitchStaysDarkUntilItIsRestarted) {
    testsupport::XSession session({.windowManager = true, .accessibilityBus = true});
    const auto startCodex = [&] {
        return testsupport::spawnAccessibleProbe(session, JH_ACCESSIBLE_PROBE, {.applicationName = "Codex"});
    };
    const auto log = [&] { return testsupport::accessibleProbeLog(session, JH_ACCESSIBLE_PROBE); };
    const pid_t early = startCodex();
    OnDesktop c(session);
    ASSERT_TRUE(waitFor([&] {
        const auto codex = c.x11Workspace.runningApplication("com.openai.codex");
        return codex && codex->processIdentifier == early;
    })) << log();
    EXPECT_EQ(c.tree.enableRequests(), 0);

    c.m().requestAccessibility();
    EXPECT_EQ(c.m().lastAction.get(), "Desktop accessibility is on: restart apps that were already open");
    EXPECT_EQ(c.atspi.desktopAccessibility(), DesktopAccessibility::on);

    c.tap(I::dpadUp);
    EXPECT_EQ(c.m().lastAction.get(),
              "Codex publishes no accessibility tree: restart it to pick up desktop accessibility");
    EXPECT_TRUE(c.copyReachesNotes());

    session.stop(early);
    const pid_t restarted = startCodex();
    ASSERT_TRUE(waitFor([&] { return c.atspi.application(restarted) != nullptr; })) << log();
    ASSERT_TRUE(waitFor([&] {
        const auto codex = c.x11Workspace.runningApplication("com.openai.codex");
        return codex && codex->processIdentifier == restarted;
    }));
    c.tap(I::dpadUp);
    EXPECT_TRUE(waitFor([&] { return log().find("clicked Allow once") != std::string::npos; }))
        << c.m().lastAction.get() << "\n" << log();
}

}  // namespace
}  // namespace jh::test
