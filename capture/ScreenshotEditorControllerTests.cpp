/*
 * Drives the screenshot editor controller against simulated windows, workspace, clipboard and save
 * dialog, and checks the placement maths on its own. The controller tests present an image, then
 * press controller inputs or call the callbacks stored in the window's setup, as a real window
 * would. Results are read back from the fakes: change counts, written files, activation requests
 * and the model's status text. A window record stays readable after its window has closed, which
 * lets the tests inspect the teardown and fire late callbacks. Clipboard failures and dialog
 * answers have to be set before the press that meets them.
 */
#include "capture/ScreenshotEditorController.h"

#include "capture/ScreenCapturePreferences.h"
#include "capture/SimScreenshotEditorWindows.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimSaveDialog.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

namespace jh {
namespace {

using Kind = ScreenshotEditorControllerAction::Kind;
using Action = ScreenshotEditorControllerAction;
using Input = ControllerInput;

// Sizes follow from the image's shape and the screen's visible area. In the first row the content
// is 0.72 × 1440 = 1036.8 wide and 0.82 × 875 = 717.5 high. The square rows show the height being
// bounded: a visible height of 1400 leaves room for 820 + 170 = 990, while 1000 allows no more
// than 0.82 × 1000 = 820. An image of zero size must give the same result as a square one.
TEST(EditorWindowPlacement, SizeLaw) {
    struct Case {
        const char* name;
        ScreenshotSize image;
        ScreenshotRect visible;
        ScreenshotSize content;
    };
    const Case cases[] = {
        {"wide image on a laptop", {2880, 1800}, {0, 25, 1440, 875}, {1036.8, 717.5}},
        {"very wide image, tall screen", {600, 200}, {0, 25, 2560, 1415}, {1260, 870}},
        {"low screen undercuts the floor", {800, 600}, {0, 0, 1000, 700}, {820, 574}},
        {"tall image, floor of 600", {200, 2000}, {0, 0, 1920, 1200}, {1260, 1200 * 0.82}},
        {"square image, narrow screen", {100, 100}, {0, 0, 1000, 1400}, {820, 820 + 170}},
        {"square image, 0.82 bound", {100, 100}, {0, 0, 1000, 1000}, {820, 820}},
        {"image without a size counts as square", {0, 0}, {0, 0, 1000, 1400}, {820, 820 + 170}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The full frame is rebuilt by adding the strip above the visible area: y 25 plus height
        // 875 gives a frame 900 high. Mouse and primary index both lead to this one screen, so the
        // choice of screen plays no part in the size cases.
        EditorDesktop desktop{{{{c.visible.x, 0, c.visible.width, c.visible.height + c.visible.y}, c.visible}}, 0, ScreenshotPoint{5, 5}};
        const auto p = editorWindowPlacement(c.image, desktop);
        ASSERT_TRUE(p);
        // Products such as 0.82 × 875 may be rounded in floating point, hence the tolerance. The
        // visible area is handed through without arithmetic and has to match exactly.
        EXPECT_NEAR(p->contentSize.width, c.content.width, 1e-9);
        EXPECT_NEAR(p->contentSize.height, c.content.height, 1e-9);
        EXPECT_EQ(p->available, c.visible);
    }
}

// The fallback runs from the screen under the mouse to the primary screen to no placement. x =
// 2000 lies in the right screen's span of 1440 to 4000, so that screen wins although index 0, the
// left one, is primary.
TEST(EditorWindowPlacement, ScreenUnderTheMouseElseThePrimaryOne) {
    const EditorScreen left{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
    const EditorScreen right{{1440, 0, 2560, 1440}, {1440, 25, 2560, 1415}};
    EditorDesktop desktop{{left, right}, 0, ScreenshotPoint{2000, 700}};
    EXPECT_EQ(editorWindowPlacement({600, 200}, desktop)->available, right.available);
    EXPECT_EQ(editorWindowPlacement({600, 200}, desktop)->contentSize, (ScreenshotSize{1260, 870}));

    desktop.mouse = ScreenshotPoint{-50, -50};  // between or off the screens
    EXPECT_EQ(editorWindowPlacement({600, 200}, desktop)->available, left.available);
    desktop.mouse.reset();
    desktop.primary = 1;
    EXPECT_EQ(editorWindowPlacement({600, 200}, desktop)->available, right.available);
    desktop.primary.reset();
    EXPECT_EQ(editorWindowPlacement({600, 200}, desktop), std::nullopt);  // the window system places it
    EXPECT_EQ(editorWindowPlacement({600, 200}, EditorDesktop{}), std::nullopt);

    // The frame, title bar included, centred on the second screen's available area.
    const auto origin = centredFrameOrigin({1260, 898}, right.available);
    // The spare space is halved: x is 1440 + (2560 − 1260) / 2 = 2090 and y is 25 + (1415 − 898) /
    // 2 = 283.5. Without the area's own origin, x would be 650 and the window would open on the
    // left screen.
    EXPECT_DOUBLE_EQ(origin.x, 1440 + 1280 - 630);
    EXPECT_DOUBLE_EQ(origin.y, 25 + 707.5 - 449);
}

// Refuses a write on demand. The early return skips the simulated clipboard entirely, so its
// change count stays put and a test can tell a refused copy from a successful one.
struct FailingClipboard : SimClipboard {
    bool fails = false;
    Status writeImage(const ScreenshotImage& image) override {
        if (fails) return Status::failure("refused");
        return SimClipboard::writeImage(image);
    }
};

// Rendering and encoding succeed without drawing anything, so a failed copy or save in these tests
// comes from the clipboard or the dialog. The three bytes are not a real PNG; the tests look at
// whether a file was written, not at its content.
struct PassThroughRenderer : ScreenshotRenderer {
    std::shared_ptr<const ScreenshotImage> render(const ScreenshotImage& image,
                                                  const std::vector<ScreenshotAnnotation>&) override {
        return std::make_shared<const ScreenshotImage>(image);
    }
    std::optional<std::vector<std::uint8_t>> encodePNG(const ScreenshotImage&) override {
        return std::vector<std::uint8_t>{1, 2, 3};
    }
};

constexpr std::int64_t codexPid = 4242;

// A controller wired to fakes. The preferences, windows, workspace and export ports are declared
// before the controller because it is built from them; members are destroyed in reverse order, so
// these also outlive it.
struct Editor {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    SimWorkspace workspace;
    SimScreenshotEditorWindows windows;
    FailingClipboard clipboard;
    SimSaveDialog dialog;
    PassThroughRenderer renderer;
    ScreenshotEditorController controller{prefs, windows, workspace, {&renderer, &clipboard, &dialog}};
    std::vector<bool> doneCalls;

    Editor() {
        windows.desktopValue = {{{{0, 0, 1440, 900}, {0, 25, 1440, 875}}}, 0, ScreenshotPoint{100, 100}};
        workspace.addRunningApplication("com.openai.codex", codexPid);
        workspace.setFrontmostBundleIdentifier("com.openai.codex", codexPid);
        // Records one entry per report, so a test can check both how often Done reported and
        // whether it said the image was copied.
        controller.onDone = [this](bool copied) { doneCalls.push_back(copied); };
    }
    static std::shared_ptr<const ScreenshotImage> image(int w = 2880, int h = 1800, double ratio = 2) {
        auto i = std::make_shared<ScreenshotImage>();
        i->pixelWidth = w;
        i->pixelHeight = h;
        i->devicePixelRatio = ratio;
        // Four bytes per pixel, zero filled. The cast comes first so that the whole product is
        // computed as std::size_t rather than int; the default image takes 2880 × 1800 × 4 =
        // 20,736,000 bytes.
        i->rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
        return i;
    }
    // Opens a small editor and returns the record of the newest window. The reference goes to the
    // object behind the stored pointer, not to the list element, so tests keep using it after
    // another window is added.
    SimScreenshotEditorWindows::Record& open() {
        controller.present(image(40, 20, 1));
        return *windows.windows.back();
    }
    const std::vector<std::int64_t>& activations() const { return workspace.activationRequests(); }
};

// The preferences are changed before presenting because the window's setup takes its values at
// that moment. 1440 × 900 points has the same shape as the 2880 × 1800 image in the size table,
// hence the same 1036.8 × 717.5 content.
TEST(ScreenshotEditorController, PresentOpensOneWindowAndRemembersTheFrontApplication) {
    Editor e;
    EXPECT_FALSE(e.controller.hasWindow());
    e.prefs.editorStaysOnTop = true;
    e.prefs.copyEditedImageOnDone = false;
    e.controller.present(Editor::image());  // 2880 × 1800 pixels at ratio 2: 1440 × 900 points
    ASSERT_EQ(e.windows.windows.size(), 1u);
    const auto& w = *e.windows.windows[0];
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.activations, 1);
    EXPECT_TRUE(w.setup.staysOnTop);
    EXPECT_FALSE(w.setup.copyOnDone);
    EXPECT_EQ(w.setup.model.get(), e.controller.model());
    EXPECT_EQ(w.placement, (EditorWindowPlacement{{1036.8, 717.5}, {0, 25, 1440, 875}}));
    EXPECT_EQ(e.workspace.ownActivations(), 1);
    EXPECT_EQ(e.controller.previousApplication()->processIdentifier, codexPid);
    EXPECT_EQ(e.controller.model()->status.get(), "Original copied to clipboard");
    EXPECT_EQ(ScreenshotEditorWindowSpec::title, "Screen Capture Editor");

    e.controller.present(nullptr);  // nothing to show: the open editor stays
    EXPECT_EQ(e.windows.windows.size(), 1u);
    EXPECT_TRUE(e.controller.isWindowVisible());
}

TEST(ScreenshotEditorController, ControllerPresses) {
    struct Case {
        Input input;
        std::optional<Action> action;
        bool stillOpen;
        ScreenshotEditorTool tool;  // starting from the highlighter
    };
    using T = ScreenshotEditorTool;
    // Left from the highlighter, the first tool, wraps to Redact, the last; right moves on to Pen.
    // Square and triangle report undone and redone even though a fresh editor has no marks, so the
    // action says that the press was handled, not that a mark changed.
    const Case cases[] = {
        {Input::circle, Action{Kind::dismissed, {}}, false, T::highlighter},
        {Input::square, Action{Kind::undone, {}}, true, T::highlighter},
        {Input::triangle, Action{Kind::redone, {}}, true, T::highlighter},
        {Input::dpadLeft, Action{Kind::toolSelected, "Redact"}, true, T::redact},
        {Input::l1, Action{Kind::toolSelected, "Redact"}, true, T::redact},
        {Input::dpadRight, Action{Kind::toolSelected, "Pen"}, true, T::pen},
        {Input::r1, Action{Kind::toolSelected, "Pen"}, true, T::pen},
        {Input::create, Action{Kind::saved, {}}, true, T::highlighter},
        {Input::options, Action{Kind::done, {}}, false, T::highlighter},
        {Input::touchpadClick, Action{Kind::copied, {}}, true, T::highlighter},
        {Input::cross, std::nullopt, true, T::highlighter},
        {Input::dpadUp, std::nullopt, true, T::highlighter},
        {Input::dpadDown, std::nullopt, true, T::highlighter},
        {Input::l2, std::nullopt, true, T::highlighter},
        {Input::r2, std::nullopt, true, T::highlighter},
        {Input::l3, std::nullopt, true, T::highlighter},
        {Input::r3, std::nullopt, true, T::highlighter},
        {Input::ps, std::nullopt, true, T::highlighter},
        {Input::microphone, std::nullopt, true, T::highlighter},
    };
    // Compares the row count with the number of inputs, so adding an input to the enum fails here
    // until its row is added to the table.
    ASSERT_EQ(std::size(cases), allCases<ControllerInput>().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.input));
        Editor e;
        // Without an answer the simulated dialog counts as cancelled, and the create row would
        // report no action.
        e.dialog.answer = "/tmp/x.png";
        EXPECT_EQ(e.controller.handleControllerButton(c.input), std::nullopt);  // no editor yet
        e.open();
        const auto countBefore = e.clipboard.changeCount();
        const auto status = e.controller.model()->status.get();
        EXPECT_EQ(e.controller.handleControllerButton(c.input), c.action);
        EXPECT_EQ(e.controller.hasWindow(), c.stillOpen);
        // A press that closes the editor also drops its model, so the tool and status can be read
        // only while the window is still there.
        if (c.stillOpen) {
            EXPECT_EQ(e.controller.model()->tool.get(), c.tool);
            if (!c.action) {
                EXPECT_EQ(e.controller.model()->status.get(), status);  // nothing happened
            }
        }
        // Options is the Done press, and it copies here because copying on Done is on by default.
        // The other inputs must leave the clipboard alone.
        const bool copies = c.input == Input::touchpadClick || c.input == Input::options;
        EXPECT_EQ(e.clipboard.changeCount() != countBefore, copies);
        EXPECT_EQ(e.dialog.files.size(), c.input == Input::create ? 1u : 0u);
    }
}

// A failed export yields no action, so the caller cannot mistake it for success; the reason is
// left in the model's status. The editor stays open in both cases, as the later reads of its model
// require.
TEST(ScreenshotEditorController, FailedCopyOrSaveReportsNothing) {
    Editor e;
    e.open();
    e.clipboard.fails = true;
    EXPECT_EQ(e.controller.handleControllerButton(Input::touchpadClick), std::nullopt);
    EXPECT_EQ(e.controller.model()->status.get(), "Could not copy image");
    EXPECT_EQ(e.controller.handleControllerButton(Input::create), std::nullopt);  // the dialog is cancelled
    EXPECT_EQ(e.controller.model()->status.get(), "Save cancelled");
}

// The reported value is true only when an image really reached the clipboard: a refused write and
// copying switched off both report false. In the three cases the window closes all the same and
// the earlier application comes back to the front.
TEST(ScreenshotEditorController, DoneCopiesWhenThePreferenceSaysSoAtThatMoment) {
    struct Case {
        const char* name;
        bool copyOnDone;
        bool clipboardFails;
        bool reported;
    };
    const Case cases[] = {{"copy on", true, false, true}, {"copy fails", true, true, false}, {"copy off", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        auto& w = e.open();  // opened with copying on
        EXPECT_TRUE(w.setup.copyOnDone);
        // Changed after the window was opened, so the copy-off row passes only if the controller
        // reads the preference at the press instead of relying on the setup's earlier value.
        e.prefs.copyEditedImageOnDone = c.copyOnDone;
        e.clipboard.fails = c.clipboardFails;
        const auto count = e.clipboard.changeCount();
        w.setup.onDone();  // the Done button
        EXPECT_EQ(e.doneCalls, std::vector<bool>{c.reported});
        EXPECT_EQ(e.clipboard.changeCount() != count, c.reported);
        EXPECT_FALSE(e.controller.hasWindow());
        EXPECT_TRUE(w.closed);
        EXPECT_EQ(e.activations(), std::vector<std::int64_t>{codexPid});  // back to the application before
    }
}

// Three ways of closing have to end in the same teardown: a press through the controller, the
// window's own close request, and the user closing the window from outside. They differ in who
// starts it, so each is paired with the preference on and off.
TEST(ScreenshotEditorController, ClosingReturnsToThePreviousApplicationAsPreferred) {
    struct Case {
        const char* name;
        bool returnToApp;
        bool appQuit;
        std::function<void(Editor&, SimScreenshotEditorWindows::Record&)> close;
        std::size_t activations;
    };
    const auto circle = [](Editor& e, auto&) { e.controller.handleControllerButton(Input::circle); };
    const auto escape = [](Editor&, SimScreenshotEditorWindows::Record& w) { w.setup.onClose(); };
    const auto titleBar = [](Editor&, SimScreenshotEditorWindows::Record& w) { w.userCloses(); };
    const Case cases[] = {
        {"circle", true, false, circle, 1},         {"circle, stay here", false, false, circle, 0},
        {"circle, app quit", true, true, circle, 0}, {"escape", true, false, escape, 1},
        {"escape, stay here", false, false, escape, 0}, {"close button", true, false, titleBar, 1},
        {"close button, stay here", false, false, titleBar, 0}, {"close button, app quit", true, true, titleBar, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.prefs.returnToPreviousApp = c.returnToApp;
        auto& w = e.open();
        // The application quits after it was remembered, which leaves the controller with a
        // process that is no longer running. It must then make no activation request at all.
        if (c.appQuit) e.workspace.removeRunningApplication("com.openai.codex");
        c.close(e, w);
        EXPECT_FALSE(e.controller.hasWindow());
        EXPECT_EQ(e.controller.model(), nullptr);
        EXPECT_FALSE(w.handleAlive);
        EXPECT_TRUE(w.closed);
        EXPECT_EQ(e.activations().size(), c.activations);
        EXPECT_TRUE(e.doneCalls.empty());  // only Done reports
        EXPECT_FALSE(e.controller.previousApplication());
    }
    // An explicit choice wins over the preference.
    Editor e;
    // With the preference off, the single activation can only come from the argument given to
    // dismiss. The second dismiss finds no window and must not send another request.
    e.prefs.returnToPreviousApp = false;
    e.open();
    e.controller.dismiss(true);
    EXPECT_EQ(e.activations().size(), 1u);
    e.controller.dismiss(true);  // no window: nothing
    EXPECT_EQ(e.activations().size(), 1u);
}

// Replacing an editor tears down the old window but is not a return to the previous application,
// so no activation request may appear. A minimised editor counts as open too and has to be
// replaced in the same way.
TEST(ScreenshotEditorController, NewCaptureReplacesAVisibleOrHiddenEditorWithoutSwitching) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "visible");
        Editor e;
        auto& first = e.open();
        if (hidden) first.minimise();
        e.workspace.setFrontmostBundleIdentifier("com.brivelton.joyharbor", 77);  // we are in front now
        auto& second = e.open();
        EXPECT_TRUE(first.closed);
        EXPECT_FALSE(first.handleAlive);
        EXPECT_TRUE(e.activations().empty());
        EXPECT_TRUE(second.visible);
        // The front application is remembered afresh for the new editor: 77, set just before the
        // second open, replaces the 4242 noted for the first.
        EXPECT_EQ(e.controller.previousApplication()->processIdentifier, 77);

        // The old window's late callbacks cannot reach the new editor.
        first.setup.onWillClose();
        first.setup.onCopy();
        first.setup.onSave();
        first.setup.onDone();
        first.setup.onClose();
        EXPECT_TRUE(e.controller.isWindowVisible());
        EXPECT_TRUE(e.doneCalls.empty());
        EXPECT_EQ(e.controller.model()->status.get(), "Original copied to clipboard");
        EXPECT_TRUE(e.dialog.requests.empty());
    }
}

// The dialog runs inside the create press, so further presses arrive while that call is still on
// the stack. If they were handled, circle or options could close the editor in the middle of its
// own save, and create could open a second dialog.
TEST(ScreenshotEditorController, PressesDuringTheSaveDialogDoNothing) {
    Editor e;
    auto& w = e.open();
    std::vector<std::optional<Action>> during;
    e.dialog.whileOpen = [&] {
        EXPECT_TRUE(e.controller.isSaving());
        for (auto input : {Input::circle, Input::options, Input::create, Input::square, Input::touchpadClick})
            during.push_back(e.controller.handleControllerButton(input));
    };
    e.dialog.answer = "/tmp/capture.png";
    EXPECT_EQ(e.controller.handleControllerButton(Input::create), (Action{Kind::saved, {}}));
    // Five inputs were pressed and five empty results are expected, while the outer create press
    // still reports saved once the dialog returns.
    EXPECT_EQ(during, std::vector<std::optional<Action>>(5, std::nullopt));
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(e.doneCalls.empty());
    EXPECT_EQ(e.controller.model()->status.get(), "Saved capture.png");
    EXPECT_FALSE(e.controller.isSaving());

    // Even if the window goes away meanwhile, the save finishes on a live model.
    e.dialog.whileOpen = [&] { w.userCloses(); };
    // The window closes while its own save callback is running. The save then goes on to write the
    // file and set the status, so something has to keep the model alive beyond the controller's
    // window.
    w.setup.onSave();
    EXPECT_FALSE(e.controller.hasWindow());
    EXPECT_EQ(e.dialog.files.size(), 1u);
    // Read through the setup's own pointer, because the controller no longer has a model for a
    // closed window.
    EXPECT_EQ(w.setup.model->status.get(), "Saved capture.png");
}

// Callbacks held by a window have to notice that their controller is gone instead of reaching into
// it. The model is shared, so it survives and shows whether any of them still acted.
TEST(ScreenshotEditorController, CallbacksOfAWindowThatOutlivesTheControllerDoNothing) {
    Editor e;  // only for its fakes, which must outlive the controller to show what it did
    auto controller = std::make_unique<ScreenshotEditorController>(e.prefs, e.windows, e.workspace,
                                                                   ScreenshotExportPorts{&e.renderer, &e.clipboard, &e.dialog});
    controller->present(Editor::image(40, 20, 1));
    // A copy, not a reference: it holds the callbacks and a share of the model independently of
    // the window record.
    auto setup = e.windows.windows.back()->setup;  // the window keeps its callbacks and model
    ASSERT_TRUE(setup.copyOnDone);  // so a live Done would copy
    const auto clipboardCount = e.clipboard.changeCount();
    const std::string status = setup.model->status.get();
    // Copied before the controller is destroyed, so the comparison below also covers the
    // destructor: destroying the controller with an open window must not switch applications.
    const auto activations = e.activations();
    controller.reset();
    setup.onDone();
    setup.onClose();
    setup.onWillClose();
    setup.onCopy();
    setup.onSave();
    ASSERT_TRUE(setup.model);
    EXPECT_EQ(e.clipboard.changeCount(), clipboardCount);
    EXPECT_EQ(setup.model->status.get(), status);
    EXPECT_EQ(e.activations(), activations);
    EXPECT_TRUE(e.dialog.files.empty());
}

}  // namespace
}  // namespace jh
