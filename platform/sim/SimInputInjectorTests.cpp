// The recording injector is what later tests trust for "nothing is held": its
// counting of held keys and buttons must match a real desktop's.

#include "platform/sim/SimInputInjector.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

namespace jh {
namespace {

// Walks one key through the counts 2 and 1, then leaves it, a second key and a mouse button held
// together, so that releaseAll() has both containers to empty.
TEST(SimInputInjector, HeldKeysAreCountedPerCodeAndReleaseAllFreesEverything) {
    SimInputInjector injector;
    injector.postKey(KeyCodes::d, KeyFlags::control, true);
    injector.postKey(KeyCodes::d, KeyFlags::control, true);
    injector.postKey(KeyCodes::command, KeyFlags::command, true);
    EXPECT_EQ(injector.heldKeys().at(KeyCodes::d), 2);
    // The up carries no flags although the downs had control: held keys are matched by code alone.
    injector.postKey(KeyCodes::d, 0, false);
    EXPECT_EQ(injector.heldKeys().at(KeyCodes::d), 1);
    injector.postKey(KeyCodes::escape, 0, false);  // a stray key-up holds nothing
    EXPECT_EQ(injector.heldKeys().count(KeyCodes::escape), 0u);
    injector.postMouseButton(MouseButton::left, true, {1, 2});
    EXPECT_FALSE(injector.nothingHeld());
    injector.releaseAll();
    EXPECT_TRUE(injector.nothingHeld());
    EXPECT_EQ(injector.releaseAllCount(), 1);
}

// Covers both ways to press a key, since postKeystroke() checks the code itself and postKey()
// checks it again. Had the check come after the bookkeeping, the last two expectations would fail.
TEST(SimInputInjector, AFailingKeyIsNeitherRecordedNorHeld) {
    SimInputInjector injector;
    injector.failKeyCode(KeyCodes::p);
    EXPECT_EQ(injector.postKeystroke(KeyCodes::p, KeyFlags::command),
              Status::failure("Unable to create keyboard event"));
    EXPECT_FALSE(injector.postKey(KeyCodes::p, 0, true));
    EXPECT_TRUE(injector.events().empty());
    EXPECT_TRUE(injector.nothingHeld());
}

TEST(SimInputInjector, EventsReadBackAsLines) {
    SimInputInjector injector;
    // The flags are given in a different order from the expected text, which shows that
    // describeFlags() sets the order.
    injector.postKeystroke(KeyCodes::p, KeyFlags::shift | KeyFlags::command | KeyFlags::control | KeyFlags::option);
    // This bit matches none of the four named flags, so it has to appear as hex.
    injector.postKey(KeyCodes::space, 0x1, true);
    // Needs the two-byte and four-byte branches of the conversion; the emoji is a surrogate pair
    // in UTF-16.
    injector.postText(u"caf\u00e9 \U0001F600");
    injector.postMediaKey(MediaKeys::playPause, true);
    injector.movePointer({1.5, 2}, std::nullopt);
    injector.movePointer({3, 4}, MouseButton::right);
    injector.postMouseButton(MouseButton::center, false, {5, 6});
    injector.postScroll(-3, 7);
    EXPECT_EQ(injector.log(), (std::vector<std::string>{
                                  "down 35 control+option+shift+command", "up 35 control+option+shift+command",
                                  "down 49 0x1", "text caf\xC3\xA9 \xF0\x9F\x98\x80", "media 16 down", "move 1.5,2",
                                  "drag right 3,4", "button center up 5,6", "scroll -3,7"}));
    // The position comes from the button release at 5,6, which came after the last move to 3,4;
    // scrolling leaves the pointer alone.
    EXPECT_EQ(injector.pointerLocation(), (ScreenPoint{5, 6}));
}

TEST(SimWorkspace, ActivationAndLaunchRequestsAreRecordedAndAnswerAsScripted) {
    SimWorkspace workspace;
    int announced = 0;
    auto connection = workspace.observeApplicationActivated([&] { ++announced; });
    workspace.addRunningApplication("com.openai.codex", 42, "Codex");
    EXPECT_EQ(workspace.runningApplication("com.openai.codex"), (RunningApplication{"com.openai.codex", 42}));
    // A mere prefix of a running identifier must not be found.
    EXPECT_FALSE(workspace.runningApplication("com.openai"));
    EXPECT_TRUE(workspace.activateApplication(42));
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, "com.openai.codex");
    // Checked straight after the call, so the announcement has to arrive before
    // activateApplication() returns.
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(workspace.activateApplication(99));  // not running
    // From here even the running application is refused, which separates this case from the
    // unknown process 99.
    workspace.setActivationAccepted(false);
    EXPECT_FALSE(workspace.activateApplication(42));
    // Refused requests are kept as well, in call order, so a test can see what was asked for and
    // not just what worked.
    EXPECT_EQ(workspace.activationRequests(), (std::vector<std::int64_t>{42, 99, 42}));
    EXPECT_EQ(workspace.applicationName(42), "Codex");
    EXPECT_EQ(workspace.applicationName(99), std::nullopt);
}

}  // namespace
}  // namespace jh
