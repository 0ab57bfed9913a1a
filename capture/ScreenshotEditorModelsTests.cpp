/*
 * Checks how the editor model turns pointer steps into marks and keeps them on two stacks, one
 * drawn and one undone. A typical test opens a model over an in-memory preference store, sets a
 * tool, drives begin, update and finish, then reads the committed marks, the draft and the status
 * line. A draft lives from begin to finish; undo, redo and clear move finished marks between the
 * stacks. Preferences must be tweaked before the model is opened, because it takes its starting
 * choices then. The last test covers mark identities and equality, which the undo checks lean on.
 */
#include "capture/ScreenshotEditorModels.h"

#include "capture/ScreenCapturePreferences.h"
#include "platform/sim/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace jh {

// GoogleTest finds this by argument-dependent lookup, which does not search unnamed namespaces, so
// it has to stand outside the one below.
static void PrintTo(const ScreenshotPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using Tool = ScreenshotEditorTool;
using Pts = std::vector<ScreenshotPoint>;

// One editor over a fresh preference store; tests tweak the preferences first.
struct Editor {
    // The preferences are built over the store, so the store is declared first. Destruction runs
    // in reverse: model, preferences, store.
    MemorySettingsStore store;
    ScreenCapturePreferences prefs{store};
    std::unique_ptr<ScreenshotEditorModel> model;

    // Call this after the preferences are set. A second call replaces the model and leaves earlier
    // references dangling.
    ScreenshotEditorModel& open() {
        auto image = std::make_shared<ScreenshotImage>();
        image->pixelWidth = 4;
        image->pixelHeight = 2;
        // Four bytes a pixel: 4 × 2 pixels make 32 zero bytes.
        image->rgba.assign(4 * 2 * 4, 0);
        model = std::make_unique<ScreenshotEditorModel>(image, prefs);
        return *model;
    }
};

// Draws one mark with `tool` from `from` through `via` to `to`.
void drag(ScreenshotEditorModel& m, Tool tool, ScreenshotPoint from, std::vector<ScreenshotPoint> via,
          ScreenshotPoint to) {
    // The tool must be set before begin, which fixes it for the mark. With an empty `via` the mark
    // goes straight from begin to finish.
    m.tool = tool;
    m.begin(from);
    for (auto p : via) m.update(p);
    m.finish(to);
}

// Keeps the stack order, so comparing the result checks the order of the marks as well as their
// tools.
std::vector<Tool> toolsOf(const std::vector<ScreenshotAnnotation>& marks) {
    std::vector<Tool> tools;
    for (const auto& m : marks) tools.push_back(m.tool);
    return tools;
}

TEST(ScreenshotEditorVocabulary, TitlesImagesLabelsAndWidths) {
    std::vector<std::string> titles, images;
    // The expected lists also pin the order of the cases, which stepping to the adjacent tool
    // depends on.
    for (auto t : allCases<ScreenshotEditorTool>()) {
        titles.emplace_back(title(t));
        images.emplace_back(systemImage(t));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Highlight", "Pen", "Arrow", "Rectangle", "Text", "Redact"}));
    EXPECT_EQ(images, (std::vector<std::string>{"highlighter", "pencil.tip", "arrow.up.right", "rectangle",
                                                "textformat", "rectangle.fill"}));
    // The case name and the title differ here: "highlighter" against "Highlight".
    EXPECT_EQ(caseName(Tool::highlighter), "highlighter");
    EXPECT_EQ(label(ScreenshotAnnotationColor::green), "Green");
    EXPECT_EQ(colorComponents(ScreenshotAnnotationColor::yellow), (ScreenshotColor{1, 1, 0, 1}));
    EXPECT_EQ(label(ScreenshotStrokeSize::bold), "Bold");
    EXPECT_DOUBLE_EQ(relativeWidth(ScreenshotStrokeSize::fine), 0.003);
    EXPECT_DOUBLE_EQ(relativeWidth(ScreenshotStrokeSize::medium), 0.006);
    EXPECT_DOUBLE_EQ(relativeWidth(ScreenshotStrokeSize::bold), 0.011);
    // Parsing wants the exact spelling of the case name, so a capital letter is enough to get no
    // value.
    EXPECT_EQ(parseCase<ScreenshotAnnotationColor>("Red"), std::nullopt);
    EXPECT_EQ(parseCase<ScreenshotStrokeSize>("bold"), ScreenshotStrokeSize::bold);
}

TEST(ScreenshotEditorModel, OpensWithThePreferencesOfThatMoment) {
    Editor e;
    e.prefs.copyOriginalToClipboard = false;
    e.prefs.defaultTool = Tool::arrow;
    e.prefs.defaultColor = ScreenshotAnnotationColor::blue;
    e.prefs.defaultStrokeSize = ScreenshotStrokeSize::bold;
    auto& m = e.open();
    EXPECT_EQ(m.status.get(), "Capture ready to edit");
    EXPECT_FALSE(m.originalOnClipboard);
    EXPECT_EQ(m.tool.get(), Tool::arrow);
    EXPECT_EQ(m.color.get(), ScreenshotAnnotationColor::blue);
    EXPECT_EQ(m.strokeSize.get(), ScreenshotStrokeSize::bold);
    EXPECT_EQ(m.text.get(), "Note");
    EXPECT_TRUE(m.annotations->empty());
    EXPECT_FALSE(m.draft->has_value());

    e.prefs.defaultTool = Tool::pen;  // does not reach the open editor
    EXPECT_EQ(m.tool.get(), Tool::arrow);

    // With untouched preferences the original goes to the clipboard, and the opening status says
    // so instead of "Capture ready to edit".
    Editor onClipboard;
    EXPECT_EQ(onClipboard.open().status.get(), "Original copied to clipboard");
    EXPECT_TRUE(onClipboard.model->originalOnClipboard);
}

TEST(ScreenshotEditorModel, PointsKeptPerTool) {
    const ScreenshotPoint a{0.1, 0.1}, b{0.2, 0.3}, c{0.4, 0.3};
    struct Case {
        Tool tool;
        Pts points;
    };
    // Highlighter and pen keep the whole path, arrow, rectangle and redact keep the start and the
    // end, and text keeps one point, the place of release.
    const std::vector<Case> cases = {
        {Tool::highlighter, {a, b, c}}, {Tool::pen, {a, b, c}},    {Tool::arrow, {a, c}},
        {Tool::rectangle, {a, c}},      {Tool::redact, {a, c}},    {Tool::text, {c}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(caseName(k.tool));
        Editor e;
        auto& m = e.open();
        m.tool = k.tool;
        m.begin(a);
        m.update(b);
        // Halfway through, freehand tools and shapes both hold two points; only finish tells them
        // apart, with a, b, c for the pen and a, c for the arrow.
        EXPECT_EQ(m.draft.get()->points.size(), k.tool == Tool::text ? 1u : 2u);
        m.finish(c);
        ASSERT_EQ(m.annotations->size(), 1u);
        const auto& mark = m.annotations->front();
        EXPECT_EQ(mark.points, k.points);
        EXPECT_EQ(mark.text, k.tool == Tool::text ? "Note" : "");
        EXPECT_FALSE(m.draft->has_value());
    }
}

TEST(ScreenshotEditorModel, ShapesSpanTheStartAndTheLatestPoint) {
    Editor e;
    auto& m = e.open();
    // Each new point replaces the previous end: (0.5, 0.5), then (0.7, 0.2), then (0.3, 0.9), and
    // finish puts (0.6, 0.8) in its place.
    drag(m, Tool::rectangle, {0.1, 0.1}, {{0.5, 0.5}, {0.7, 0.2}, {0.3, 0.9}}, {0.6, 0.8});
    EXPECT_EQ(m.annotations->back().points, (Pts{{0.1, 0.1}, {0.6, 0.8}}));
}

TEST(ScreenshotEditorModel, PointsAreClampedToTheImage) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Editor e;
    auto& m = e.open();
    // One bad coordinate for each step: begin turns -0.5 and not-a-number into 0, update cuts 2.0
    // to 1, finish cuts 1.7 to 1.
    drag(m, Tool::pen, {-0.5, nan}, {{0.5, 2.0}}, {1.7, 0.5});
    EXPECT_EQ(m.annotations->back().points, (Pts{{0, 0}, {0.5, 1.0}, {1.0, 0.5}}));
}

TEST(ScreenshotEditorModel, ClickWithoutMovementCommitsTwoEqualPoints) {
    Editor e;
    auto& m = e.open();
    m.tool = Tool::pen;
    m.begin({0.3, 0.3});
    // finish adds its point even when it equals the first. The second point matters, since a pen
    // mark with a single one resolves to no geometry.
    m.finish({0.3, 0.3});
    ASSERT_EQ(m.annotations->size(), 1u);
    EXPECT_EQ(m.annotations->back().points, (Pts{{0.3, 0.3}, {0.3, 0.3}}));
    EXPECT_EQ(m.status.get(), "Added pen");
}

TEST(ScreenshotEditorModel, BlankTextIsNotCommitted) {
    Editor e;
    auto& m = e.open();
    const auto statusBefore = m.status.get();
    // Includes U+3000, the ideographic space, so the blank check must know more than ASCII
    // whitespace.
    m.text = " \n\t\u3000 \n";
    drag(m, Tool::text, {0.2, 0.2}, {{0.3, 0.3}}, {0.4, 0.4});
    // The draft is dropped without a trace: no mark, and the status keeps its earlier words.
    EXPECT_TRUE(m.annotations->empty());
    EXPECT_FALSE(m.draft->has_value());
    EXPECT_EQ(m.status.get(), statusBefore);

    m.text = "  Look here ";
    drag(m, Tool::text, {0.2, 0.2}, {}, {0.4, 0.4});
    ASSERT_EQ(m.annotations->size(), 1u);
    EXPECT_EQ(m.annotations->back().text, "  Look here ");  // trimmed only to decide
    EXPECT_EQ(m.status.get(), "Added text");
}

TEST(ScreenshotEditorModel, ChoicesAreFixedWhenTheMarkBegins) {
    Editor e;
    auto& m = e.open();
    m.tool = Tool::text;
    m.begin({0.1, 0.1});
    // From here to finish the choices change under an open draft; none of them may reach the mark.
    m.strokeSize = ScreenshotStrokeSize::bold;
    m.color = ScreenshotAnnotationColor::red;
    m.text = "Changed";
    m.tool = Tool::pen;
    m.finish({0.2, 0.2});
    const auto& mark = m.annotations->back();
    EXPECT_EQ(mark.tool, Tool::text);
    // 0.006 is the medium width. Together with yellow and "Note" it shows the values in force at
    // begin.
    EXPECT_DOUBLE_EQ(mark.width, 0.006);
    EXPECT_EQ(mark.color, ScreenshotAnnotationColor::yellow);
    EXPECT_EQ(mark.text, "Note");
    EXPECT_EQ(m.status.get(), "Added text");
}

TEST(ScreenshotEditorModel, StepsWithoutADraftOrAStackDoNothing) {
    Editor e;
    auto& m = e.open();
    // No draft is open and both stacks are empty, so the opening status must survive these five
    // calls.
    m.update({0.5, 0.5});
    m.finish({0.5, 0.5});
    m.undo();
    m.redo();
    m.clear();
    EXPECT_TRUE(m.annotations->empty());
    EXPECT_TRUE(m.redoAnnotations->empty());
    EXPECT_FALSE(m.draft->has_value());
    EXPECT_EQ(m.status.get(), "Original copied to clipboard");
}

TEST(ScreenshotEditorModel, UndoRedoRestoreTheOrderAndANewMarkEmptiesRedo) {
    Editor e;
    auto& m = e.open();
    drag(m, Tool::pen, {0, 0}, {}, {0.1, 0.1});
    drag(m, Tool::arrow, {0, 0}, {}, {0.2, 0.2});
    drag(m, Tool::highlighter, {0, 0}, {}, {0.3, 0.3});
    // The status uses the lower-cased title, "highlight", and not the case name "highlighter".
    EXPECT_EQ(m.status.get(), "Added highlight");
    // A copy, identities included. Comparing with it later proves that redo returns the same marks
    // rather than new ones that look alike.
    const auto drawn = m.annotations.get();

    m.undo();
    EXPECT_EQ(m.status.get(), "Undid highlight");
    m.undo();
    EXPECT_EQ(m.status.get(), "Undid arrow");
    // The mark undone last sits at the back, and redo takes from the back: arrow first, then
    // highlighter.
    EXPECT_EQ(toolsOf(m.redoAnnotations.get()), (std::vector<Tool>{Tool::highlighter, Tool::arrow}));
    m.redo();
    EXPECT_EQ(m.status.get(), "Redid arrow");
    m.redo();
    EXPECT_EQ(m.annotations.get(), drawn);
    EXPECT_TRUE(m.redoAnnotations->empty());

    // This moves the highlighter to the redo stack, so the redact mark drawn next has something to
    // empty. Pen and arrow stay drawn.
    m.undo();
    drag(m, Tool::redact, {0, 0}, {}, {0.4, 0.4});
    EXPECT_TRUE(m.redoAnnotations->empty());
    EXPECT_EQ(toolsOf(m.annotations.get()), (std::vector<Tool>{Tool::pen, Tool::arrow, Tool::redact}));
    m.redo();  // nothing left to redo
    EXPECT_EQ(m.status.get(), "Added redact");
}

TEST(ScreenshotEditorModel, ClearThenRedoBringsMarksBackLastDrawnFirst) {
    Editor e;
    auto& m = e.open();
    drag(m, Tool::pen, {0, 0}, {}, {0.1, 0.1});        // A
    drag(m, Tool::rectangle, {0, 0}, {}, {0.2, 0.2});  // B
    drag(m, Tool::arrow, {0, 0}, {}, {0.3, 0.3});      // C
    drag(m, Tool::redact, {0, 0}, {}, {0.4, 0.4});     // D, undone before the clear
    m.undo();
    // Clear appends A, B, C in drawn order to a redo stack that already holds D, giving D, A, B,
    // C.
    m.clear();
    EXPECT_EQ(m.status.get(), "Cleared annotations");
    EXPECT_TRUE(m.annotations->empty());
    // Marks already undone stay beneath the cleared ones.
    EXPECT_EQ(toolsOf(m.redoAnnotations.get()),
              (std::vector<Tool>{Tool::redact, Tool::pen, Tool::rectangle, Tool::arrow}));

    m.undo();  // nothing to take after a clear
    EXPECT_EQ(m.status.get(), "Cleared annotations");
    // Three redos take C, B and A from the back, so the marks return in reverse of the order they
    // were drawn; the fourth reaches D.
    m.redo();
    m.redo();
    m.redo();
    EXPECT_EQ(toolsOf(m.annotations.get()), (std::vector<Tool>{Tool::arrow, Tool::rectangle, Tool::pen}));
    EXPECT_EQ(m.status.get(), "Redid pen");
    m.redo();
    EXPECT_EQ(m.annotations->back().tool, Tool::redact);

    // A new mark after a clear drops the cleared marks from the redo stack.
    m.clear();
    drag(m, Tool::pen, {0, 0}, {}, {0.5, 0.5});
    EXPECT_TRUE(m.redoAnnotations->empty());
    EXPECT_EQ(m.annotations->size(), 1u);
}

TEST(ScreenshotEditorModel, AdjacentToolWrapsAndSetsTheStatus) {
    struct Case {
        Tool from;
        int offset;
        Tool to;
        const char* status;
    };
    const std::vector<Case> cases = {
        {Tool::highlighter, -1, Tool::redact, "Redact selected"},
        {Tool::redact, +1, Tool::highlighter, "Highlight selected"},
        {Tool::highlighter, +1, Tool::pen, "Pen selected"},
        {Tool::text, -1, Tool::rectangle, "Rectangle selected"},
    };
    for (const auto& c : cases) {
        Editor e;
        auto& m = e.open();
        m.tool = c.from;
        // The first tool with offset -1 must land on the last, so the index has to wrap properly:
        // a plain C++ remainder of -1 stays negative.
        m.selectAdjacentTool(c.offset);
        EXPECT_EQ(m.tool.get(), c.to) << caseName(c.from) << c.offset;
        EXPECT_EQ(m.status.get(), c.status);
    }
}

TEST(ScreenshotAnnotation, IdentitiesAreRandomVersion4AndPartOfEquality) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = ScreenshotAnnotationID::random();
        const auto text = id.text();
        // Fatal on purpose: the lines below index characters 14 and 19, which a shorter text might
        // not have.
        ASSERT_EQ(text.size(), 36u);
        // In the 8-4-4-4-12 layout, character 14 opens the third group and holds the version;
        // character 19 opens the fourth and holds the variant, one of 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);

    ScreenshotAnnotation a;
    a.id = ScreenshotAnnotationID::random();
    a.width = 0.006;
    a.points = {{0.1, 0.2}};
    // A copy keeps the identity and is equal; a fresh identity alone makes it differ, though
    // points and width still match.
    ScreenshotAnnotation b = a;
    EXPECT_EQ(a, b);
    b.id = ScreenshotAnnotationID::random();
    EXPECT_NE(a, b);
    ScreenshotAnnotation c = a;
    c.width = std::numeric_limits<double>::quiet_NaN();
    // Not-a-number never equals itself, so equality must compare the width as a number, not by
    // identity or by bytes.
    EXPECT_NE(c, c);
}

}  // namespace
}  // namespace jh
