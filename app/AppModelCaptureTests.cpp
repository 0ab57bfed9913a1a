/*
 * Drives the coordinator through a finished screen capture and checks what the controller does
 * while the capture editor is up. The fixture feeds a synthetic image into the pointer service's
 * capture callback, so no real selection has to be made, and then sends pad events through the
 * simulated controller. Results are read back from the simulated windows, toast, haptic cues,
 * clipboard, save dialog and injected input. Time moves when a test advances the queue, so stick
 * effects are checked after an advance. Output is forgotten between steps wherever an expectation
 * must cover the latest step alone.
 */
#include "app/AppModelTestFixture.h"

#include <gtest/gtest.h>

namespace jh::test {
namespace {

using I = ControllerInput;

PanelColor panelColor(RgbColor c) { return {c.red, c.green, c.blue, c.opacity}; }

// The buffer holds four bytes per pixel, 40 × 20 × 4 = 3200 in all. The width of 40 also serves as
// a marker: the Done test recognises this image on the clipboard by it.
std::shared_ptr<const ScreenshotImage> capture() {
    auto image = std::make_shared<ScreenshotImage>();
    image->pixelWidth = 40;
    image->pixelHeight = 20;
    image->devicePixelRatio = 1;
    image->rgba.assign(40 * 20 * 4, 0x7f);
    return image;
}

class AppModelCaptureTest : public ::testing::Test {
public:
    AppModelCaptureTest() {
        c.connect();
        c.useProfile(ProfileKind::codex);
    }
    // A finished capture with the editor on; returns its window.
    SimScreenshotEditorWindows::Record& open() {
        // Invoking the callback directly stands in for a completed selection. Forgetting the
        // output afterwards drops the cue for opening the editor, which the exact cue lists in the
        // tests would otherwise include.
        m.pointer.onScreenshotCaptured(capture());
        c.forgetOutput();
        return *c.editorWindows.windows.back();
    }
    Coordinator c;
    // Initialised from `c`, so `c` has to stay declared above it; both exist before the
    // constructor body connects the pad.
    AppModel& m = c.build();
};

TEST_F(AppModelCaptureTest, CaptureWithTheEditorOnPresentsIt) {
    ASSERT_TRUE(m.pointer.onScreenshotCaptured);
    m.pointer.onScreenshotCaptured(capture());
    ASSERT_EQ(c.editorWindows.windows.size(), 1u);
    EXPECT_TRUE(c.editorWindows.windows[0]->visible);
    EXPECT_EQ(m.lastAction.get(), "Screenshot copied · editor open");
    EXPECT_EQ(c.toast()->title(), "Screen capture ready");
    EXPECT_EQ(c.toast()->detail(), "Edit with the controller or dismiss with Circle");
    EXPECT_EQ(c.toast()->color(), panelColor(ToastColors::cyan));
    EXPECT_EQ(c.lastCue(), HapticCue::complete);

    // The next capture replaces the open editor.
    m.screenCapturePreferences.copyOriginalToClipboard = false;
    // With copying of the original switched off, the last action loses its "Screenshot copied"
    // part.
    m.pointer.onScreenshotCaptured(capture());
    // A closed window keeps its record, so index 0 is still the replaced editor and index 1 the
    // new one.
    ASSERT_EQ(c.editorWindows.windows.size(), 2u);
    EXPECT_TRUE(c.editorWindows.windows[0]->closed);
    EXPECT_TRUE(c.editorWindows.windows[1]->visible);
    EXPECT_EQ(m.lastAction.get(), "Screenshot editor open");
}

TEST_F(AppModelCaptureTest, CrossIsTheEditorsLeftButtonAndTheLeftStickItsPointer) {
    open();
    c.press(I::cross);
    EXPECT_TRUE(m.pointer.buttonHeld(MouseButton::left));
    EXPECT_EQ(c.cues(), std::vector<HapticCue>{HapticCue::success});
    m.handle(ControllerEvent::stick(ControllerStick::left, 0.9f, 0));
    c.queue.advance(0.1);
    bool dragged = false;
    for (const auto& line : c.injected()) dragged |= line.find("drag") != std::string::npos;
    EXPECT_TRUE(dragged);
    c.release(I::cross);
    EXPECT_FALSE(m.pointer.buttonHeld(MouseButton::left));
    EXPECT_TRUE(c.injector.heldButtons().empty());

    // The right stick neither moves nor scrolls while the editor is up.
    m.handle(ControllerEvent::stick(ControllerStick::left, 0, 0));
    // The centred left stick gets time to settle before the output is forgotten; otherwise its
    // leftover movement could be blamed on the right stick.
    c.queue.advance(0.1);
    c.forgetOutput();
    m.handle(ControllerEvent::stick(ControllerStick::right, 0.9f, 0.9f));
    c.queue.advance(0.2);
    EXPECT_TRUE(c.injected().empty());
}

TEST_F(AppModelCaptureTest, PressesGoToTheEditorAndTheirReleasesAreSwallowed) {
    open();
    ScreenshotEditorModel& model = *m.screenshotEditor.model();
    struct Case {
        I input;
        std::string lastAction;  // empty: the press is consumed without feedback
        std::optional<HapticCue> cue;
    };
    // Steps one tool ahead to learn the title D-pad right should report, then restores the tool so
    // that the press in the table makes the same step.
    const ScreenshotEditorTool first = model.tool.get();
    model.selectAdjacentTool(1);
    const std::string next(title(model.tool.get()));
    model.tool = first;
    const Case cases[] = {
        {I::square, "Screenshot edit undone", HapticCue::success},
        {I::triangle, "Screenshot edit redone", HapticCue::success},
        {I::dpadRight, "Screenshot tool · " + next, HapticCue::success},
        {I::touchpadClick, "Edited screenshot copied", HapticCue::complete},
        {I::create, "", std::nullopt},  // the save dialog is cancelled
        {I::r2, "", std::nullopt},      // the profile's capture binding does not run
        {I::l2, "", std::nullopt},
        {I::ps, "", std::nullopt},
    };
    // The rows share one editor and run in order. The "before" marker shows that a silent press
    // left the last action alone, and repeating the check after the release shows that the release
    // added nothing.
    for (const auto& row : cases) {
        m.lastAction = std::string("before");
        c.forgetOutput();
        c.press(row.input);
        EXPECT_EQ(m.lastAction.get(), row.lastAction.empty() ? "before" : row.lastAction) << label(row.input);
        EXPECT_EQ(c.lastCue(), row.cue) << label(row.input);
        c.release(row.input);
        EXPECT_EQ(m.lastAction.get(), row.lastAction.empty() ? "before" : row.lastAction) << label(row.input);
        EXPECT_TRUE(c.injected().empty()) << label(row.input);
        EXPECT_FALSE(m.pointer.isSelectingScreenshot.get()) << label(row.input);
    }
    EXPECT_EQ(c.saveDialog.requests.size(), 1u);
    c.saveDialog.answer = "/home/user/capture.png";
    c.press(I::create);
    c.release(I::create);
    EXPECT_EQ(m.lastAction.get(), "Edited screenshot saved");
    EXPECT_EQ(c.lastCue(), HapticCue::complete);
    EXPECT_EQ(c.saveDialog.files.count("/home/user/capture.png"), 1u);

    // Circle closes the editor; a press held across the close still has its
    // release swallowed, and later presses reach the profile again.
    c.press(I::square);
    // Drops the cue of the Square press, so the success cue checked below belongs to Circle.
    c.forgetOutput();
    c.press(I::circle);
    EXPECT_EQ(m.lastAction.get(), "Screenshot editor dismissed · original kept");
    EXPECT_EQ(c.lastCue(), HapticCue::success);
    EXPECT_FALSE(m.screenshotEditor.isWindowVisible());
    c.release(I::circle);
    c.release(I::square);
    EXPECT_EQ(m.lastAction.get(), "Screenshot editor dismissed · original kept");
    // The same button started no selection in the table above; now that the editor is closed, it
    // does.
    c.press(I::r2);
    EXPECT_TRUE(m.pointer.isSelectingScreenshot.get());
}

TEST_F(AppModelCaptureTest, DoneReportsWhetherTheEditedImageWasCopied) {
    struct Case {
        bool copyOnDone;
        bool fromWindow;  // the window's own Done button, else Options on the pad
        std::string lastAction, title, detail;
        RgbColor color;
        HapticCue cue;
    };
    const Case cases[] = {
        {true, false, "Edited screenshot copied to clipboard", "Copied to clipboard",
         "The current image and markup are ready to paste", ToastColors::green, HapticCue::complete},
        {false, true, "Screenshot editor closed", "Screenshot editor closed", "The clipboard was not changed",
         ToastColors::gray, HapticCue::success},
    };
    for (const auto& row : cases) {
        m.screenCapturePreferences.copyEditedImageOnDone = row.copyOnDone;
        auto& window = open();
        // Replaces the clipboard after the capture, which may itself have copied the original. The
        // empty image has width 0, so a width of 40 at the end proves that Done copied, and 0 that
        // it left the clipboard alone.
        c.clipboard.putImage(std::make_shared<const ScreenshotImage>());
        if (row.fromWindow) {
            window.setup.onDone();
        } else {
            c.press(I::options);
            c.release(I::options);
        }
        EXPECT_EQ(m.lastAction.get(), row.lastAction);
        EXPECT_EQ(c.toast()->title(), row.title);
        EXPECT_EQ(c.toast()->detail(), row.detail);
        EXPECT_EQ(c.toast()->color(), panelColor(row.color));
        EXPECT_EQ(c.cues(), std::vector<HapticCue>{row.cue});
        EXPECT_TRUE(window.closed);
        EXPECT_EQ(c.clipboard.readImage()->pixelWidth, row.copyOnDone ? 40 : 0);
    }
}

}  // namespace
}  // namespace jh::test
