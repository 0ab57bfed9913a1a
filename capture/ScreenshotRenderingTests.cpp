/*
 * Checks the canvas fit and mark geometry as plain calculations, then the editor's copy and save
 * through simulated ports. In the export tests a mark count travels with the data: the fake
 * renderer stamps it into the first pixel byte, the fake encoder passes that byte on, and the
 * tests read it from the clipboard or the saved file. Each port can be told to fail, which shows
 * where the export stops and which status it leaves.
 */
#include "capture/ScreenshotRendering.h"

#include "capture/ScreenCapturePreferences.h"
#include "platform/Clipboard.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimSaveDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jh {
namespace {

using Kind = ScreenshotMarkGeometry::Kind;
using Tool = ScreenshotEditorTool;

TEST(ScreenshotCanvasGeometry, AspectFit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ScreenshotSize image;
        ScreenshotRect bounds;
        ScreenshotRect fitted;
    };
    // The first row by hand: min(400 / 200, 400 / 100) is 2, so the image becomes 400 × 200 and
    // starts at y = 200 - 100. The last five rows have a size that is not greater than 0 and
    // expect the zero rectangle.
    const Case cases[] = {
        {{200, 100}, {0, 0, 400, 400}, {0, 100, 400, 200}},
        {{100, 200}, {10, 20, 400, 400}, {110, 20, 200, 400}},   // taller than wide, offset bounds
        {{4000, 1000}, {0, 0, 400, 400}, {0, 150, 400, 100}},    // scaled down
        {{1600, 900}, {24, 24, 952, 652}, {24, 82.25, 952, 535.5}},  // the editor canvas of 1000 × 700
        {{0, 100}, {0, 0, 400, 400}, {}},
        {{100, 0}, {0, 0, 400, 400}, {}},
        {{100, 100}, {0, 0, 0, 400}, {}},
        {{100, 100}, {0, 0, 400, -1}, {}},
        {{nan, 100}, {0, 0, 400, 400}, {}},
    };
    for (const auto& c : cases) {
        const auto r = ScreenshotCanvasGeometry::aspectFit(c.image, c.bounds);
        EXPECT_DOUBLE_EQ(r.x, c.fitted.x);
        EXPECT_DOUBLE_EQ(r.y, c.fitted.y);
        EXPECT_DOUBLE_EQ(r.width, c.fitted.width);
        EXPECT_DOUBLE_EQ(r.height, c.fitted.height);
    }
}

// The default width is the medium stroke. Only a text mark gets words, as in the editor.
ScreenshotAnnotation mark(Tool tool, std::vector<ScreenshotPoint> points, double width = 0.006) {
    ScreenshotAnnotation m;
    m.tool = tool;
    m.width = width;
    m.points = std::move(points);
    if (tool == Tool::text) m.text = "Note";
    return m;
}

TEST(ScreenshotMarkGeometry, WidthsHeadsAndTextSizesInDrawingUnits) {
    struct Case {
        const char* name;
        ScreenshotAnnotation mark;
        ScreenshotSize size;
        Kind kind;
        double stroke;
        double font;
    };
    // Strokes scale with the shorter side: 0.006 × 1000 is 6 for the pen, and 4.2 times that is
    // 25.2 for the highlighter. Text has no stroke; 0.04 × 100 gives 4 and is raised to 14, while
    // 0.04 × 800 gives 32.
    const Case cases[] = {
        {"pen 0.006 on 2000x1000", mark(Tool::pen, {{0, 0}, {1, 1}}), {2000, 1000}, Kind::pen, 6, 0},
        {"highlighter 0.006 on 2000x1000", mark(Tool::highlighter, {{0, 0}, {1, 1}}), {2000, 1000}, Kind::highlighter,
         25.2, 0},
        {"rectangle", mark(Tool::rectangle, {{0, 0}, {1, 1}}, 0.011), {1000, 2000}, Kind::rectangle, 11, 0},
        {"text on 200x100", mark(Tool::text, {{0.5, 0.5}}), {200, 100}, Kind::text, 0, 14},
        {"text on 1000x800", mark(Tool::text, {{0.5, 0.5}}), {1000, 800}, Kind::text, 0, 32},
        {"pen with one point", mark(Tool::pen, {{0.5, 0.5}}), {100, 100}, Kind::nothing, 0, 0},
        {"arrow with one point", mark(Tool::arrow, {{0.5, 0.5}}), {100, 100}, Kind::nothing, 0, 0},
        {"redact with one point", mark(Tool::redact, {{0.5, 0.5}}), {100, 100}, Kind::nothing, 0, 0},
        {"text without points", mark(Tool::text, {}), {100, 100}, Kind::nothing, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = markGeometry(c.mark, c.size);
        EXPECT_EQ(g.kind, c.kind);
        EXPECT_DOUBLE_EQ(g.strokeWidth, c.stroke);
        EXPECT_DOUBLE_EQ(g.fontSize, c.font);
    }
    // Opacity and blending are fixed for the tool and do not depend on the size.
    const auto highlight = markGeometry(mark(Tool::highlighter, {{0, 0}, {1, 1}}), {10, 10});
    EXPECT_DOUBLE_EQ(highlight.opacity, 0.42);
    EXPECT_TRUE(highlight.multiply);
}

TEST(ScreenshotMarkGeometry, ArrowBarbs) {
    // lw 2 (0.02 of 100) gives the 12-unit minimum head, lw 5 a head of 20.
    for (auto [width, head] : {std::pair{0.02, 12.0}, std::pair{0.05, 20.0}}) {
        // The shaft runs from (10, 50) to (90, 50), so its angle is 0 and the tip is at (90, 50).
        const auto g = markGeometry(mark(Tool::arrow, {{0.1, 0.5}, {0.9, 0.5}}, width), {100, 100});
        ASSERT_EQ(g.kind, Kind::arrow);
        for (auto barb : g.barbs) {
            // Both barb ends lie exactly one head length from the tip, whatever the spread.
            EXPECT_NEAR(std::hypot(barb.x - 90, barb.y - 50), head, 1e-9);
            EXPECT_LT(barb.x, 90);  // reaching back from the tip
        }
        // The sine of π/6 is one half, so the barbs sit half a head length to either side of the
        // shaft: 56 and 44 for the head of 12.
        EXPECT_NEAR(g.barbs[0].y, 50 + head / 2, 1e-9);  // angle − π/6
        EXPECT_NEAR(g.barbs[1].y, 50 - head / 2, 1e-9);
    }
    // A click: only a head, pointing right.
    const auto click = markGeometry(mark(Tool::arrow, {{0.5, 0.5}, {0.5, 0.5}}, 0.01), {100, 100});
    // The stroke is 1, so the head takes its minimum of 12. At angle 0 both barbs share the same
    // x, because the cosine is the same for +π/6 and -π/6.
    EXPECT_NEAR(click.barbs[0].x, 50 - 12 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(click.barbs[1].x, click.barbs[0].x, 1e-9);
}

TEST(ScreenshotMarkGeometry, RectangleDraggedEitherWaySpansTheSameArea) {
    const auto forward = markGeometry(mark(Tool::rectangle, {{0.2, 0.3}, {0.6, 0.9}}), {100, 50});
    const auto backward = markGeometry(mark(Tool::redact, {{0.6, 0.9}, {0.2, 0.3}}), {100, 50});
    // (0.2, 0.3) and (0.6, 0.9) scale to (20, 15) and (60, 45), a span of 40 × 30. Using redact
    // for the backward drag shows that both tools share this calculation.
    EXPECT_EQ(forward.rect, (ScreenshotRect{20, 15, 40, 30}));
    EXPECT_NEAR(backward.rect.x, 20, 1e-9);
    EXPECT_NEAR(backward.rect.y, 15, 1e-9);
    EXPECT_NEAR(backward.rect.width, 40, 1e-9);
    EXPECT_NEAR(backward.rect.height, 30, 1e-9);
}

TEST(ScreenshotImage, PointSizeIsPixelsOverTheRatio) {
    ScreenshotImage image;
    image.pixelWidth = 3024;
    image.pixelHeight = 1964;
    EXPECT_DOUBLE_EQ(image.pointWidth(), 3024);
    image.devicePixelRatio = 2;
    EXPECT_DOUBLE_EQ(image.pointWidth(), 1512);
    EXPECT_DOUBLE_EQ(image.pointHeight(), 982);
    image.devicePixelRatio = 0;  // nonsense counts as 1
    EXPECT_DOUBLE_EQ(image.pointHeight(), 1964);
    EXPECT_FALSE(image.isWellFormed());  // no pixels behind the sizes
}

// ---------------------------------------------------------------------------
// Export through simulated ports.

struct FakeRenderer : ScreenshotRenderer {
    bool renderFails = false;
    bool encodeFails = false;
    // One entry for each call to render, so its length tells how often the renderer ran.
    std::vector<std::size_t> renderedMarkCounts;

    std::shared_ptr<const ScreenshotImage> render(const ScreenshotImage& image,
                                                  const std::vector<ScreenshotAnnotation>& marks) override {
        // Recorded before the failure check, so a failing call is counted too.
        renderedMarkCounts.push_back(marks.size());
        if (renderFails) return nullptr;
        // Works on a copy, leaving the model's capture untouched.
        auto out = std::make_shared<ScreenshotImage>(image);
        out->devicePixelRatio = 1;
        // The stamp: the first byte now tells how many marks were drawn in. An image without
        // pixels has no byte to hold it.
        if (!out->rgba.empty()) out->rgba[0] = static_cast<std::uint8_t>(marks.size());
        return out;
    }
    std::optional<std::vector<std::uint8_t>> encodePNG(const ScreenshotImage& image) override {
        if (encodeFails) return std::nullopt;
        // The start of the PNG signature followed by the stamped byte, so a saved file shows which
        // rendered image it came from.
        return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', image.rgba.empty() ? std::uint8_t{0} : image.rgba[0]};
    }
};

// Adds a failing write to the simulated clipboard. The failure returns before the base class is
// reached, so neither the content nor the change count moves.
struct FakeClipboard : SimClipboard {
    bool writeFails = false;
    Status writeImage(const ScreenshotImage& image) override {
        if (writeFails) return Status::failure("The clipboard owner went away");
        return SimClipboard::writeImage(image);
    }
    // Names the base class to read what is stored there directly, past any override.
    std::shared_ptr<const ScreenshotImage> content() const { return SimClipboard::readImage(); }
};

// An editor wired to simulated ports. The model receives plain pointers to the renderer, clipboard
// and dialog, so it is declared after them and destroyed before them.
struct Export {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    FakeRenderer renderer;
    FakeClipboard clipboard;
    SimSaveDialog dialog;
    std::unique_ptr<ScreenshotEditorModel> model;

    explicit Export(int width = 4, int height = 2, double ratio = 1) {
        auto image = std::make_shared<ScreenshotImage>();
        image->pixelWidth = width;
        image->pixelHeight = height;
        image->devicePixelRatio = ratio;
        // A width of 0 gives an empty buffer. The fill of 7 differs from the mark counts used
        // here, so an unrendered capture cannot pass for a stamped one.
        image->rgba.assign(static_cast<std::size_t>(std::max(width, 0) * std::max(height, 0) * 4), 7);
        model = std::make_unique<ScreenshotEditorModel>(image, prefs,
                                                        ScreenshotExportPorts{&renderer, &clipboard, &dialog});
    }
    // Commits a mark with two points and leaves no draft open.
    void addPenMark() {
        model->tool = Tool::pen;
        model->begin({0.1, 0.1});
        model->finish({0.5, 0.5});
    }
};

TEST(ScreenshotExport, CopyPutsTheFlattenedImageOnTheClipboardWithoutTheDraft) {
    // With a ratio of 2 the capture is 8 pixels but 4 points wide, so the width checked below
    // tells the two apart.
    Export e(8, 4, 2);
    e.addPenMark();
    e.model->begin({0.2, 0.2});  // a drag in progress is not exported
    e.model->update({0.3, 0.3});
    EXPECT_TRUE(e.model->copyRenderedImage());
    EXPECT_EQ(e.model->status.get(), "Edited image copied");
    ASSERT_TRUE(e.clipboard.content());
    EXPECT_EQ(e.clipboard.content()->pixelWidth, 8);  // pixels, not points
    EXPECT_EQ(e.clipboard.content()->rgba[0], 1);    // one committed mark
    // One render call with one mark: the open draft was not passed along.
    EXPECT_EQ(e.renderer.renderedMarkCounts, (std::vector<std::size_t>{1}));

    Export empty;  // with no marks the plain capture is copied
    EXPECT_TRUE(empty.model->copyRenderedImage());
    // 0 is the renderer's stamp for no marks. A 7 would mean the capture had skipped the renderer.
    EXPECT_EQ(empty.clipboard.content()->rgba[0], 0);
}

TEST(ScreenshotExport, FailuresSetTheirStatusAndLeaveTheClipboardAsItWas) {
    struct Case {
        const char* name;
        bool renderFails;
        bool writeFails;
        int width;
        std::string status;
    };
    // In the "no pixels" row no port is told to fail and the fake renderer would return an image,
    // so the refusal has to come from the model.
    const Case cases[] = {
        {"render fails", true, false, 4, "Could not render the edited image"},
        {"no pixels", false, false, 0, "Could not render the edited image"},
        {"clipboard write fails", false, true, 4, "Could not copy image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Export e(c.width, 2);
        e.renderer.renderFails = c.renderFails;
        e.clipboard.writeFails = c.writeFails;
        auto before = std::make_shared<ScreenshotImage>();
        before->pixelWidth = 1;
        e.clipboard.putImage(before);  // the unedited capture, say
        // Read after the image is put there, so the comparison below covers the failed copy alone.
        const auto count = e.clipboard.changeCount();
        EXPECT_FALSE(e.model->copyRenderedImage());
        EXPECT_EQ(e.model->status.get(), c.status);
        // Compares pointers: the clipboard must still hold the very same image object.
        EXPECT_EQ(e.clipboard.content(), before);
        EXPECT_EQ(e.clipboard.changeCount(), count);
    }
    // No ports at all: every export fails in words.
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    ScreenshotEditorModel bare(std::make_shared<ScreenshotImage>(), prefs);
    EXPECT_EQ(bare.renderedImage(), nullptr);
    EXPECT_FALSE(bare.copyRenderedImage());
    EXPECT_FALSE(bare.saveRenderedImage());
    // Copy and save both stop at rendering, so they leave the same words.
    EXPECT_EQ(bare.status.get(), "Could not render the edited image");
}

TEST(ScreenshotExport, SaveAsksWithThePngRequestAndWritesTheFile) {
    Export e;
    e.addPenMark();
    // The space and the folders matter: the status must show the file name alone, whole and
    // without its path.
    e.dialog.answer = "/home/u/Pictures/shot one.png";
    EXPECT_TRUE(e.model->saveRenderedImage());
    EXPECT_EQ(e.model->status.get(), "Saved shot one.png");
    ASSERT_EQ(e.dialog.requests.size(), 1u);
    EXPECT_EQ(e.dialog.requests[0],
              (SaveDialogRequest{"Save Edited Screen Capture", "JoyHarbor Capture.png", "PNG image", {"png"}, "png"}));
    // Fatal, because the next line reads the first entry and needs one to exist.
    ASSERT_EQ(e.dialog.files.count("/home/u/Pictures/shot one.png"), 1u);
    // The final 1 is the mark count, carried from the renderer through the encoder into the file.
    EXPECT_EQ(e.dialog.files.begin()->second, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1}));
}

TEST(ScreenshotExport, SaveFailuresSetTheirStatusAndWriteNothing) {
    struct Case {
        const char* name;
        bool renderFails;
        bool encodeFails;
        std::optional<std::string> answer;
        std::optional<std::string> writeError;
        std::string status;
        std::size_t dialogsShown;
    };
    // The first two rows expect no dialog although an answer is ready: the image is rendered and
    // encoded before the user is asked for a place. An empty path counts as a cancel, and a write
    // error is appended to the status word for word.
    const Case cases[] = {
        {"render fails", true, false, "/tmp/a.png", std::nullopt, "Could not render the edited image", 0},
        {"encoding fails", false, true, "/tmp/a.png", std::nullopt, "Could not render the edited image", 0},
        {"cancelled", false, false, std::nullopt, std::nullopt, "Save cancelled", 1},
        {"empty path", false, false, "", std::nullopt, "Save cancelled", 1},
        {"write fails", false, false, "/tmp/a.png", "No space left on device", "Could not save: No space left on device",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Export e;
        e.renderer.renderFails = c.renderFails;
        e.renderer.encodeFails = c.encodeFails;
        e.dialog.answer = c.answer;
        e.dialog.writeError = c.writeError;
        EXPECT_FALSE(e.model->saveRenderedImage());
        EXPECT_EQ(e.model->status.get(), c.status);
        EXPECT_EQ(e.dialog.requests.size(), c.dialogsShown);
        // Holds for the failed write as well: the simulated dialog keeps no file when it reports
        // an error.
        EXPECT_TRUE(e.dialog.files.empty());
    }
}

}  // namespace
}  // namespace jh
