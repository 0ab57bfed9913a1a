#include "platform/linux/x11/AtspiAccessibilityTree.h"

#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace jh::x11 {
namespace {

using namespace std::chrono_literals;
using testsupport::XSession;

// The Qt probe on the private display, reachable over the session's accessibility
// bus; this one publishes its tree whatever the desktop's switch says. libatspi
// connects once per process, so the tests of one process share it (ctest runs each
// test in a process of its own).
class AtspiTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session = new XSession({.windowManager = true, .accessibilityBus = true});
        session->exportToEnvironment();
        probe = testsupport::spawnAccessibleProbe(*session, JH_ACCESSIBLE_PROBE, {.forceAccessibility = true});
        tree = new AtspiAccessibilityTree();
    }
    static void TearDownTestSuite() {
        delete tree;
        delete session;
        tree = nullptr;
        session = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(waitFor([&] { return log().find("ready") != std::string::npos; })) << log();
        ASSERT_TRUE(waitFor([&] { return (app = tree->application(probe)) != nullptr; }))
            << "the probe never joined the accessibility bus";
    }

    // The probe and the buses are other processes.
    static bool waitFor(const std::function<bool()>& condition) {
        return test::waitUntil(condition, test::processGuard, 20ms);
    }

    static std::string log() { return testsupport::accessibleProbeLog(*session, JH_ACCESSIBLE_PROBE); }

    static std::string text(const AccessibilityElement& e, const char* attribute) {
        return e.stringAttribute(attribute).value.value_or("<none>");
    }

    // The first element below `root` with this role and title.
    static AccessibilityElementPtr find(const AccessibilityElementPtr& root, const std::string& role,
                                        const std::string& title) {
        if (text(*root, "AXRole") == role && text(*root, "AXTitle") == title) return root;
        for (const auto& child : root->children().value) {
            if (auto found = find(child, role, title)) return found;
        }
        return nullptr;
    }

    static inline XSession* session = nullptr;
    static inline pid_t probe = 0;
    static inline AtspiAccessibilityTree* tree = nullptr;
    AccessibilityElementPtr app;
};

TEST_F(AtspiTree, APushButtonIsAnAXButtonAndIsPressedByItsLabel) {
    const auto window = app->focusedWindow();
    ASSERT_TRUE(window.ok());
    const auto button = find(window.value, "AXButton", "Allow once");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->processIdentifier(), probe);
    EXPECT_EQ(button->stringAttribute("AXHelp").outcome, AXOutcome::failure);
    EXPECT_EQ(button->stringAttribute("AXNoSuchThing").outcome, AXOutcome::failure);
    EXPECT_TRUE(button->stringAttribute("AXDescription").ok());
    EXPECT_EQ(button->press(), AXOutcome::success);
    EXPECT_TRUE(waitFor([&] { return log().find("clicked Allow once") != std::string::npos; })) << log();
    EXPECT_EQ(log().find("clicked Allowed"), std::string::npos);
    EXPECT_EQ(tree->application(999999), nullptr);
}

TEST_F(AtspiTree, TheFocusedFieldIsClearedButPasswordAndReadOnlyFieldsAreRefused) {
    AXReply<AccessibilityElementPtr> focused;
    ASSERT_TRUE(waitFor([&] { return (focused = tree->focusedElement()).ok(); }));
    const auto& note = focused.value;
    EXPECT_EQ(text(*note, "AXRole"), "AXTextField");
    EXPECT_EQ(text(*note, "AXTitle"), "note");
    EXPECT_EQ(text(*note, "AXValue"), "draft text");
    EXPECT_EQ(note->isValueSettable().value, true);
    EXPECT_EQ(note->setValue(""), AXOutcome::success);
    EXPECT_TRUE(waitFor([&] { return log().find("text note=\n") != std::string::npos; })) << log();
    EXPECT_EQ(text(*note, "AXValue"), "");

    const auto window = app->focusedWindow().value;
    ASSERT_TRUE(window);
    for (const char* refused : {"secret", "fixed"}) {
        const auto field = find(window, "AXTextField", refused);
        ASSERT_TRUE(field) << refused;
        const auto settable = field->isValueSettable();
        EXPECT_TRUE(settable.ok()) << refused;
        EXPECT_FALSE(settable.value) << refused;
    }
}

TEST_F(AtspiTree, AStoppedProgramCostsOneTimeoutPerCall) {
    const auto window = app->focusedWindow().value;
    ASSERT_TRUE(window);
    const auto button = find(window, "AXButton", "Deny");
    ASSERT_TRUE(button);
    ASSERT_EQ(::kill(probe, SIGSTOP), 0);
    // The probe comes back after 20 s, before the bus's own default of 25 s: a call
    // waiting on that default would get its answer and not time out. Our call gives up
    // after its 0.5 s, however slowly the machine runs, long before.
    std::promise<void> pressed;
    std::thread resume([done = pressed.get_future()] {
        done.wait_for(20s);
        ::kill(probe, SIGCONT);
    });
    EXPECT_EQ(button->press(), AXOutcome::timedOut);
    pressed.set_value();
    resume.join();
}

// Last of the suite: it turns the session's switch on, and its probes take the focus.
TEST_F(AtspiTree, AProbeStartedPlainlyAfterTheSwitchIsFoundAndOneStartedBeforeStaysDark) {
    ASSERT_EQ(tree->desktopAccessibility(), DesktopAccessibility::off);
    const pid_t before = testsupport::spawnAccessibleProbe(*session, JH_ACCESSIBLE_PROBE);
    ASSERT_TRUE(waitFor([&] { return log().find("ready " + std::to_string(before)) != std::string::npos; })) << log();

    const Status enabled = tree->enableDesktopAccessibility();
    ASSERT_TRUE(enabled) << enabled.error;
    EXPECT_EQ(tree->desktopAccessibility(), DesktopAccessibility::on);
    EXPECT_TRUE(tree->enableDesktopAccessibility()) << "turning on a switch that is on is no failure";

    const pid_t after = testsupport::spawnAccessibleProbe(*session, JH_ACCESSIBLE_PROBE);
    // The probe joins the bus before its window is up: wait for the button itself.
    AccessibilityElementPtr button;
    ASSERT_TRUE(waitFor([&] {
        const auto plain = tree->application(after);
        if (!plain) return false;
        const auto window = plain->focusedWindow();
        return window.ok() && (button = find(window.value, "AXButton", "Allow once")) != nullptr;
    })) << "a probe started after the switch did not show its window on the accessibility bus";
    EXPECT_EQ(button->processIdentifier(), after);
    AXReply<AccessibilityElementPtr> focused;
    EXPECT_TRUE(waitFor([&] {
        focused = tree->focusedElement();
        return focused.ok() && focused.value->processIdentifier() == after;
    }));
    if (focused.value) {
        EXPECT_EQ(text(*focused.value, "AXTitle"), "note");
    }

    // Toolkits read the switch as they start: the earlier probe is still not there.
    EXPECT_EQ(tree->application(before), nullptr);
    session->stop(before);
    session->stop(after);
}

// Without a session bus there is no accessibility bus either. libatspi, which
// aborts the process at its first call without one, is never started there.
TEST(AtspiWithoutABus, NothingIsFoundAndTheSwitchCannotBeSet) {
    XSession session({.windowManager = false});
    session.exportToEnvironment();
    AtspiAccessibilityTree tree;
    EXPECT_EQ(tree.desktopAccessibility(), DesktopAccessibility::unreachable);
    const Status enabled = tree.enableDesktopAccessibility();
    EXPECT_FALSE(enabled);
    EXPECT_EQ(enabled.error, "No accessibility bus is reachable: install at-spi2-core and log in again");
    EXPECT_EQ(tree.application(::getpid()), nullptr);
    EXPECT_FALSE(tree.focusedElement().ok());
}

}  // namespace
}  // namespace jh::x11
