// Dictation on a real X display: the Codex shortcut is held on the X server for the
// whole desktop, so every way a dictation ends must leave no key down there.
#include "app/AppModelTestFixture.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XTestInputInjector.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace jh::test {
namespace {

using I = ControllerInput;

// One private display with openbox for the whole test process.
testsupport::XSession& session() {
    static testsupport::XSession s{{.windowManager = true}};
    return s;
}

// The coordinator on the simulated controller, with the XTest injector and the X11
// workspace on the private display instead of the recording ones.
struct OnX11 : Coordinator {
    x11::X11Workspace x11Workspace{session().display()};
    x11::XTestInputInjector x11Injector{session().display(),
                                   [this] {
                                       const auto front = x11Workspace.frontmostApplication();
                                       return front ? std::optional(front->bundleIdentifier) : std::nullopt;
                                   }};
    std::unique_ptr<testsupport::TestWindow> codex =
        std::make_unique<testsupport::TestWindow>(session(), "Codex", "Codex", ::getpid());

    OnX11() {
        EXPECT_TRUE(codex->waitUntil([&] { return x11Workspace.runningApplication("com.openai.codex").has_value(); }));
        model = std::make_unique<AppModel>(AppPorts{
            queue, clock, settings, log, gamepad, hid, outputQueue, encoderQueue, x11Workspace, x11Injector, tree,
            capture, clipboard, alert, editorWindows, renderer, saveDialog, monitorQueue, runner, files,
            "/nonexistent/state_5.sqlite", CodexExtensionPaths{},
            panels, screens, {"joyharbor"}, audio, microphoneLock, decodeQueue, applicationMenu});
        queue.runPending();
        connect();
        useProfile(ProfileKind::codex);
        bind(I::l2, MappedAction::codexDictation);
    }
    bool keyDown() const { return !session().pressedKeycodes().empty(); }
};

TEST(DictationOnX11, EveryEndingLeavesNoKeyDown) {
    struct Row {
        const char* name;
        std::function<void(OnX11&)> start;
        std::function<void(OnX11&)> end;
    };
    const auto hold = [](OnX11& c) {
        c.press(I::l2);
        c.queue.advance(0.5);
    };
    const std::vector<Row> rows{
        {"hold", hold, [](OnX11& c) { c.release(I::l2); }},
        {"toggle", [](OnX11& c) { c.tap(I::l2); }, [](OnX11& c) { c.tap(I::l2); }},
        {"cancel", [](OnX11& c) { c.m().toggleVoiceCapture(); },
         [](OnX11& c) { c.m().controller.onTransportChanged(ControllerTransport::bluetooth); }},
        {"disconnect", hold, [](OnX11& c) { c.disconnect(); }},
        {"stop after the Codex window closed", [](OnX11& c) { c.m().toggleVoiceCapture(); },
         [](OnX11& c) {
             c.codex.reset();
             c.m().toggleVoiceCapture();
         }},
        {"shutdown", hold, [](OnX11& c) { c.m().shutdown(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OnX11 c;
        row.start(c);
        ASSERT_TRUE(c.m().pushToTalkActive.get()) << c.m().lastAction.get();
        EXPECT_TRUE(c.keyDown()) << "the shortcut is not held while dictating";
        row.end(c);
        c.queue.advance(2.0);
        EXPECT_FALSE(c.m().pushToTalkActive.get());
        EXPECT_FALSE(c.keyDown()) << c.m().lastAction.get();
    }
}

}  // namespace
}  // namespace jh::test
