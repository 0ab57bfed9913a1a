// The editor's shared pieces and its canvas: geometry, hit testing, help texts,
// what is drawn where, and the accessible controls.

#include "ui/features/ControllerMappingView.h"

#include "ui/common/QtApplicationTestFixture.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/features/ControllerMappingViewTestFixture.h"

#include <QAccessible>
#include <algorithm>
#include <cmath>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace jh::ui {
namespace {

using test::ScriptedBindings;

// Checks the mapping editor's geometry, tables and canvas against numbers worked out by hand. The
// geometry and table tests call the shared functions directly; the canvas tests build a CanvasRig,
// whose canvas reads scripted bindings and writes a published selection, then click, hover, grab
// or query it. canvasOfWindow turns window sizes into canvas sizes, and stadium, distanceToSegment
// and gap together measure the space between two rings. eps absorbs rounding in sums that should
// otherwise be equal.
constexpr double eps = 1e-9;

// The editor's canvas in a window of that size: the page beside the sidebar, less the
// inspector and the title block.
QSizeF canvasOfWindow(int width, int height) {
    // The sidebar takes 324/1565 of the width: a window 1565 wide leaves a page of 1565 - 324 - 1
    // = 1240. The inspector then takes its fraction of the page, not of the window.
    const double page = width - width * 324.0 / 1565.0 - 1;
    return {page - MappingGeometry::inspectorWidth(page), height - 47.0};
}

TEST(MappingGeometry, PictureFrameFollowsTheCanvasInsideItUpToItsCap) {
    struct Case {
        QSizeF canvas;
        QSizeF picture;
    };
    // The first row is (700 - 118) × 1.5 = 873, the third (400 - 118) × 1.5 = 423. In the fourth
    // both the width, 2000, and the height's share, 2073, pass the cap of 1080.
    const Case cases[] = {
        {{1000, 700}, {873, 582}},     // the height's share
        {{800, 700}, {800, 800 / 1.5}},  // the width: never wider than the canvas
        {{500, 400}, {423, 282}},      // a short canvas
        {{2000, 1500}, {1080, 720}},   // the cap
        {{400, 1200}, {400, 400 / 1.5}},
    };
    for (const auto& c : cases) {
        // The widths differ from row to row, so the width alone tells which row failed.
        SCOPED_TRACE(c.canvas.width());
        const QRectF frame = MappingGeometry::pictureFrame(c.canvas);
        EXPECT_NEAR(frame.width(), c.picture.width(), 1e-6);
        EXPECT_NEAR(frame.height(), c.picture.height(), 1e-6);
        // Shifted left by 2.7 % of its width where the canvas leaves room; its top 15 below the canvas top.
        const double centre = std::clamp(c.canvas.width() / 2 - 0.027 * c.picture.width(), c.picture.width() / 2,
                                         c.canvas.width() - c.picture.width() / 2);
        // A left edge at half the canvas less 0.527 of the picture puts the centre at half the
        // canvas less 0.027 of it: 500 - 23.57 = 476.43 in the first row. Where the picture fills
        // the width, both bounds meet at the canvas middle.
        EXPECT_NEAR(frame.center().x(), centre, 1e-6);
        EXPECT_NEAR(frame.top(), 15, 1e-6);
    }
}

// Every drawn ring is a stadium (its corners are half its short side): its centre line
// and radius.
struct Stadium {
    // The ends of the centre line; for a circular ring both are the same point.
    QPointF a, b;
    double radius;
};
Stadium stadium(const RoundedRect& shape) {
    const QRectF r = shape.rect;
    const double radius = std::min(r.width(), r.height()) / 2;
    // Equal sides take this branch too and give a line of length zero.
    if (r.width() >= r.height())
        return {{r.left() + radius, r.center().y()}, {r.right() - radius, r.center().y()}, radius};
    return {{r.center().x(), r.top() + radius}, {r.center().x(), r.bottom() - radius}, radius};
}
// Projects p onto the line and holds the result between the two ends, so a point past an end is
// measured to that end.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    // This is the squared length, which is what the projection has to be divided by.
    const double length = QPointF::dotProduct(ab, ab);
    // A circle's centre line has no length, and dividing by it would make t meaningless.
    const double t = length == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}
// The rings' centre lines are parallel or at right angles and never cross, so their
// distance is an end's distance to the other line.
double gap(const Stadium& s, const Stadium& t) {
    // All four ends are tried because the nearest one may belong to either ring.
    const double centres = std::min({distanceToSegment(s.a, t.a, t.b), distanceToSegment(s.b, t.a, t.b),
                                     distanceToSegment(t.a, s.a, s.b), distanceToSegment(t.b, s.a, s.b)});
    return centres - s.radius - t.radius;
}

// Goes through 33 widths and 20 heights, 660 windows in all, since the rings shrink only below the
// full picture width while their centres always move with the picture.
TEST(MappingGeometry, TheDrawingFitsItsCanvasAndNoTwoRingsOverlapAtAnyWindowSize) {
    // stadium works from the sides alone, so a table entry with another corner radius would make
    // the gaps below describe a shape that is not drawn.
    for (const auto& hotspot : mappingHotspots)
        ASSERT_DOUBLE_EQ(hotspot.cornerRadius, std::min(hotspot.width, hotspot.height) / 2) << caseName(hotspot.input);
    // The canvas of windows from the smallest screens up: the page area less the inspector.
    for (int width = 1280; width <= 2560; width += 40)
        for (int height = 680; height <= 1440; height += 40) {
            const QSizeF canvas = canvasOfWindow(width, height);
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            const QRectF frame = MappingGeometry::pictureFrame(canvas);
            // Compared with the whole canvas, so this shows only that the picture is not cut off,
            // not that it keeps clear of the summary card.
            ASSERT_TRUE(QRectF(QPointF(), canvas).contains(frame))
                << frame.left() << "," << frame.top() << " " << frame.width() << "x" << frame.height();
            // Starting j after i takes each pair once and never measures a ring against itself.
            for (std::size_t i = 0; i < mappingHotspots.size(); ++i)
                for (std::size_t j = i + 1; j < mappingHotspots.size(); ++j) {
                    // Both shapes are measured from the picture's top left, so the frame's own
                    // position cancels out of the gap.
                    const Stadium s = stadium(MappingGeometry::hotspotShape(mappingHotspots[i], frame.size()));
                    const Stadium t = stadium(MappingGeometry::hotspotShape(mappingHotspots[j], frame.size()));
                    ASSERT_GT(gap(s, t), 0) << caseName(mappingHotspots[i].input) << " and "
                                            << caseName(mappingHotspots[j].input) << " overlap";
                }
        }
}

// The picture is at its full width first, where rings have their table sizes, then at half of it,
// where ring and target no longer shrink alike.
TEST(MappingGeometry, HitShapesAreAtLeast48PointsWithTheirCorners) {
    const QSizeF picture(1080, 720);
    struct Case {
        ControllerInput input;
        QSizeF drawn, hit;
        double radius, hitRadius;
    };
    // The microphone's 34 + 14 is exactly 48, while its 18 + 14 = 32 is raised to 48. Create has
    // only its width raised, from 38, and the other two are past the minimum on both sides.
    const Case cases[] = {
        {ControllerInput::microphone, {34, 18}, {48, 48}, 9, 16},
        {ControllerInput::l3, {68, 68}, {82, 82}, 34, 41},
        {ControllerInput::dpadUp, {42, 42}, {56, 56}, 21, 28},
        {ControllerInput::create, {24, 42}, {48, 56}, 12, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.input)));
        // Each row has to name an input of mappingHotspots, since the search result is
        // dereferenced at once; the shoulder controls are in shoulderCallouts.
        const auto& hotspot = *std::find_if(mappingHotspots.begin(), mappingHotspots.end(),
                                            [&](const MappingHotspot& h) { return h.input == c.input; });
        const RoundedRect drawn = MappingGeometry::hotspotShape(hotspot, picture);
        const RoundedRect hit = MappingGeometry::hotspotHitShape(hotspot, picture);
        EXPECT_EQ(drawn.rect.size(), c.drawn);
        EXPECT_EQ(hit.rect.size(), c.hit);
        EXPECT_DOUBLE_EQ(drawn.radius, c.radius);
        EXPECT_DOUBLE_EQ(hit.radius, c.hitRadius);
        EXPECT_NEAR(hit.rect.center().x(), hotspot.x * 1080, eps);
        EXPECT_NEAR(hit.rect.center().y(), hotspot.y * 720, eps);
        // On a smaller picture the ring shrinks with it; its hit shape keeps 7 around
        // it and its 48 points.
        const RoundedRect small = MappingGeometry::hotspotShape(hotspot, picture / 2);
        EXPECT_NEAR(small.rect.width(), c.drawn.width() / 2, eps);
        EXPECT_NEAR(small.radius, c.radius / 2, eps);
        const RoundedRect smallHit = MappingGeometry::hotspotHitShape(hotspot, picture / 2);
        // The margin is not halved with the ring: L3 at 34 gives 34 + 14 = 48, and D-pad Up at 21
        // gives 35, which is raised to 48.
        EXPECT_NEAR(smallHit.rect.width(), std::max(c.drawn.width() / 2 + 14, 48.0), eps);
        EXPECT_NEAR(smallHit.rect.height(), std::max(c.drawn.height() / 2 + 14, 48.0), eps);
        // L3's radius becomes 17 + 7 = 24, while the microphone's 4.5 + 7 = 11.5 is held at 16.
        EXPECT_NEAR(smallHit.radius, std::max(c.radius / 2 + 7, 16.0), eps);
    }
}

TEST(MappingGeometry, LeaderLinesLeaveTheLabelTowardsThePad) {
    const QSizeF picture(873, 582);
    // Picked by position, so this test depends on the order of shoulderCallouts as well as on its
    // values.
    const auto l2 = MappingGeometry::calloutLine(shoulderCallouts[0], picture);
    EXPECT_NEAR(l2[0].x(), 0.18 * 873 + 20, eps);
    EXPECT_NEAR(l2[0].y(), 0.105 * 582, eps);
    EXPECT_NEAR(l2[1].x(), 0.282 * 873, eps);
    EXPECT_NEAR(l2[1].y(), 0.105 * 582, eps);  // horizontal to the elbow
    EXPECT_NEAR(l2[2].x(), 0.305 * 873, eps);
    EXPECT_NEAR(l2[2].y(), 0.137 * 582, eps);
    const auto r1 = MappingGeometry::calloutLine(shoulderCallouts[3], picture);
    EXPECT_NEAR(r1[0].x(), 0.828 * 873 - 20, eps);  // a trailing label's line leaves to the left
    EXPECT_NEAR(r1[1].x(), 0.74 * 873, eps);

    // The 14 stands in for a measured text width; 18 is the padding of both sides, and 13 is half
    // the height, which makes the ends round.
    const RoundedRect label = MappingGeometry::calloutLabel(shoulderCallouts[0], picture, 14);
    EXPECT_DOUBLE_EQ(label.rect.width(), 14 + 18);
    EXPECT_DOUBLE_EQ(label.rect.height(), 26);
    EXPECT_DOUBLE_EQ(label.radius, 13);
}

TEST(MappingGeometry, SummaryCardInspectorAndPreviewSizes) {
    struct Card {
        QSizeF canvas;
        double width;
    };
    // The widths are 800 - 96 = 704 held at 550, then 500 - 96 = 404 and 300 - 96 = 204.
    for (const Card c : {Card{{800, 700}, 550}, Card{{500, 400}, 404}, Card{{300, 400}, 204}}) {
        const QRectF card = MappingGeometry::summaryCard(c.canvas);
        EXPECT_DOUBLE_EQ(card.width(), c.width);
        EXPECT_DOUBLE_EQ(card.height(), 76);
        EXPECT_DOUBLE_EQ(card.center().x(), c.canvas.width() / 2);
        EXPECT_DOUBLE_EQ(card.center().y(), c.canvas.height() - 96);
        // In the two narrower canvases the left edge is exactly 48, so this is the tightest the
        // side margin gets here.
        EXPECT_GE(card.left(), 48);
    }
    EXPECT_NEAR(MappingGeometry::inspectorWidth(1241), 406, 1e-9);
    EXPECT_NEAR(MappingGeometry::inspectorPadding(406), 28, 1e-9);

    // The width allows 600 × 0.74 = 444 and the height 300 × 1.5 = 450; the smaller wins and gives
    // a height of 444 / 1.5 = 296.
    EXPECT_EQ(MappingGeometry::previewPictureSize({600, 300}), QSizeF(444, 296));  // the width rule wins
    EXPECT_EQ(MappingGeometry::previewPictureSize({600, 200}), QSizeF(300, 200));  // the height rule wins
}

TEST(MappingTables, NameEachControlOnceAndKnowTheirTexts) {
    // A multiset keeps duplicates, so a control in both tables, or twice in one, counts 2 and
    // fails just as a missing one does with 0.
    std::multiset<ControllerInput> named;
    for (const auto& h : mappingHotspots) named.insert(h.input);
    for (const auto& c : shoulderCallouts) named.insert(c.input);
    for (const auto input : allCases<ControllerInput>()) EXPECT_EQ(named.count(input), 1u) << caseName(input);

    struct Badge {
        ControllerInput input;
        const char* text;
        int size;
        const char* kind;
    };
    // "PS" and "L2" against "Pad" and "Mic" test the size limit from both sides: two graphemes
    // still get 17, three get 9.
    const Badge badges[] = {
        {ControllerInput::cross, "×", 17, "Face button · Primary action"},
        {ControllerInput::triangle, "△", 17, "Face button · Primary action"},
        {ControllerInput::ps, "PS", 17, "PlayStation button"},
        {ControllerInput::dpadLeft, "←", 17, "Directional pad"},
        {ControllerInput::l2, "L2", 17, "Adaptive trigger"},
        {ControllerInput::r1, "R1", 17, "Shoulder button"},
        {ControllerInput::r3, "R3", 17, "Analogue stick click"},
        {ControllerInput::create, "Create", 9, "System button"},
        {ControllerInput::options, "Options", 9, "System button"},
        {ControllerInput::touchpadClick, "Pad", 9, "Touchpad click"},
        {ControllerInput::microphone, "Mic", 9, "Microphone button"},
    };
    for (const auto& b : badges) {
        SCOPED_TRACE(std::string(caseName(b.input)));
        EXPECT_EQ(controlBadge(b.input).text, b.text);
        EXPECT_EQ(controlBadge(b.input).pixelSize, b.size);
        EXPECT_EQ(kindText(b.input), b.kind);
    }
}

TEST(MappingTables, ActionSymbolsAndShortNames) {
    struct Case {
        MappedAction action;
        const char* icon;
        const char* shortName;
    };
    // Some rows have a symbol of their own, such as copy, and some take their category's, such as
    // codexPlan and undo. "No action" also shows that a label without a separator stays whole.
    const Case cases[] = {
        {MappedAction::codexSend, "paperplane", "Send"},
        {MappedAction::codexPlan, "terminal", "Plan mode"},
        {MappedAction::openClaude, "sparkles", "Open Claude"},  // an app action with Claude's symbol
        {MappedAction::openCodex, "app", "Open Codex"},
        {MappedAction::meetingMute, "video", "Mute / unmute"},
        {MappedAction::copy, "doc.on.clipboard", "Copy"},
        {MappedAction::undo, "keyboard", "Undo"},
        {MappedAction::screenshotSelection, "camera.viewfinder", "Select area"},
        {MappedAction::missionControl, "arrow.left.arrow.right", "Window overview"},
        {MappedAction::none, "ellipsis.circle", "No action"},
        {MappedAction::deleteTextWithConfirmation, "ellipsis.circle", "Delete with confirmation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.action)));
        EXPECT_EQ(actionIcon(c.action), c.icon);
        EXPECT_EQ(actionDisplayName(c.action), c.shortName);
    }
    // Every symbol the editor names is one the icon table draws.
    for (const auto action : allCases<MappedAction>())
        EXPECT_TRUE(SymbolIcons::codePoint(actionIcon(action))) << actionIcon(action);
    for (const char* name : {"info.circle", "magnifyingglass", "chevron.down", "chevron.right", "checkmark", "arrow.right"})
        EXPECT_TRUE(SymbolIcons::codePoint(name)) << name;
}

// ----- The canvas ---------------------------------------------------------------

struct CanvasRig {
    // The canvas gets the selection itself and a function that reads the bindings, so a test can
    // change either after construction.
    explicit CanvasRig(QSize size, bool withPicture = true) : canvas(selected, bindings.function()) {
        // Taking the picture away leaves a plain background, which the colour checks need.
        if (!withPicture) canvas.setPicture(std::nullopt);
        canvas.resize(size);
    }
    // Declared before canvas, as bindings is, because the canvas uses both: members are built in
    // this order and destroyed in reverse, so the canvas never outlives them.
    Published<ControllerInput> selected{ControllerInput::cross};
    ScriptedBindings bindings;
    MappingCanvas canvas;

    // In canvas coordinates, ready for controlAt and for mouse events. It goes through the hit
    // shape, which exists for shoulder labels as well as for hotspots.
    QPointF centreOf(ControllerInput input) const { return canvas.hitShape(input).rect.center(); }
};

TEST(MappingCanvas, EachControlsCentreSelectsItAtTheFloorTheMiddleAndTheCap) {
    // These canvases give pictures 423, 800 and 1080 wide.
    for (const QSize size : {QSize(500, 400), QSize(800, 700), QSize(2000, 1500)}) {
        CanvasRig rig(size);
        SCOPED_TRACE(MappingGeometry::pictureSize(QSizeF(size)).width());
        for (const auto input : allCases<ControllerInput>())
            EXPECT_EQ(rig.canvas.controlAt(rig.centreOf(input)), input) << caseName(input);

        // Where two frames overlap the one laid over the other wins: the later in the table.
        auto between = [&](ControllerInput a, ControllerInput b) { return (rig.centreOf(a) + rig.centreOf(b)) / 2; };
        // A midpoint is equally far from both centres, so between rings of the same size distance
        // cannot decide and the table's order has to.
        EXPECT_EQ(rig.canvas.controlAt(between(ControllerInput::dpadLeft, ControllerInput::dpadDown)), ControllerInput::dpadDown);
        EXPECT_EQ(rig.canvas.controlAt(between(ControllerInput::dpadUp, ControllerInput::dpadLeft)), ControllerInput::dpadLeft);

        // Bare picture (the left grip) and the summary card select nothing.
        const QRectF frame = MappingGeometry::pictureFrame(QSizeF(size));
        // controlAt takes canvas coordinates, so the fractions of the picture are added to the
        // frame's top left.
        EXPECT_EQ(rig.canvas.controlAt(frame.topLeft() + QPointF(0.12 * frame.width(), 0.5 * frame.height())),
                  std::nullopt);
        EXPECT_EQ(rig.canvas.controlAt(MappingGeometry::summaryCard(QSizeF(size)).center()), std::nullopt);
    }
}

// Enlarged targets of neighbours may overlap, so size alone is not enough: points all over each
// drawn control must still select that control.
TEST(MappingCanvas, EveryControlIsAtLeast48PointsToClickAtEveryPictureSizeAndItsDrawingSelectsIt) {
    struct Case {
        std::string name;
        QSizeF canvas;
    };
    std::vector<Case> cases;
    for (const QSize window : {QSize(1565, 1005), QSize(1366, 768), QSize(1280, 720), QSize(1320, 820)})
        cases.push_back({std::to_string(window.width()) + "x" + std::to_string(window.height()) + " window",
                         canvasOfWindow(window.width(), window.height())});
    // And every picture width in between, from below the smallest screen's to the cap.
    for (int width = 500; width <= 1100; width += 20)
        cases.push_back({"picture " + std::to_string(width), QSizeF(width, 2000)});
    // At a canvas height of 2000 the height's share is 1882 × 1.5 = 2823, so the picture is as
    // wide as the canvas up to 1080, and only the last width, 1100, is capped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A widget's size is in whole pixels, so the computed canvas is rounded here.
        CanvasRig rig(c.canvas.toSize());
        for (const auto input : allCases<ControllerInput>()) {
            SCOPED_TRACE(std::string(caseName(input)));
            const RoundedRect hit = rig.canvas.hitShape(input);
            const RoundedRect drawn = rig.canvas.drawnShape(input);
            EXPECT_GE(hit.rect.width(), 48 - eps);
            EXPECT_GE(hit.rect.height(), 48 - eps);
            EXPECT_GE(hit.radius, 16 - eps);
            EXPECT_NEAR(hit.rect.center().x(), drawn.rect.center().x(), eps);
            EXPECT_NEAR(hit.rect.center().y(), drawn.rect.center().y(), eps);
            // No neighbour's larger target takes a click on the control as drawn.
            const QPointF centre = drawn.rect.center();
            // Half a point in from the outline, so that rounding cannot put a point on the wrong
            // side of the edge.
            const double halfWidth = drawn.rect.width() / 2 - 0.5, halfHeight = drawn.rect.height() / 2 - 0.5;
            for (const QPointF towards : {QPointF(0, 0), QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1),
                                          QPointF(0.7, 0.7), QPointF(-0.7, 0.7), QPointF(0.7, -0.7), QPointF(-0.7, -0.7)}) {
                const QPointF point = centre + QPointF(towards.x() * halfWidth, towards.y() * halfHeight);
                // At 0.7 both ways a diagonal point is inside a round ring, as 0.49 + 0.49 = 0.98
                // is less than 1. A point that a shape's corner leaves out is not on the drawing
                // and proves nothing.
                if (!drawn.contains(point)) continue;
                EXPECT_EQ(rig.canvas.controlAt(point), input) << point.x() << "," << point.y();
            }
        }
        // The microphone, the smallest, takes a click 23 points below its centre.
        const QPointF mic = rig.canvas.drawnShape(ControllerInput::microphone).rect.center();
        // The target reaches at least 24 below the centre, the ring itself at most 9, so this
        // click lands outside the drawing and still counts.
        EXPECT_EQ(rig.canvas.controlAt(mic + QPointF(0, 23)), ControllerInput::microphone);
    }
}

TEST(MappingCanvas, MicrophonesFrameReachesItsEdgeButNotPastItsCorner) {
    CanvasRig rig(QSize(2000, 1500));  // the full picture: the frame at its least size
    const RoundedRect frame = rig.canvas.hitShape(ControllerInput::microphone);
    // The corner offsets below are worked out for this size, so the test stops here if it differs.
    ASSERT_EQ(frame.rect.size(), QSizeF(48, 48));
    // QRectF's bottom is the true edge, top plus height, unlike QRect's, so half a point either
    // way is just inside or just outside.
    const double x = frame.rect.center().x(), bottom = frame.rect.bottom();
    EXPECT_EQ(rig.canvas.controlAt({x, bottom - 0.5}), ControllerInput::microphone);  // just inside the free edge
    EXPECT_EQ(rig.canvas.controlAt({x, bottom + 0.5}), std::nullopt);                 // just outside
    // Inside the frame's square but beyond its 16-pt corner arc (and inside it, nearer).
    const QPointF corner = frame.rect.bottomLeft();
    // The arc's centre is 16 in from both sides. From a point 2 in it is 14 away each way, and 196
    // + 196 = 392 is beyond 16² = 256; from a point 6 in it is 10 away, and 200 is within.
    EXPECT_EQ(rig.canvas.controlAt(corner + QPointF(2, -2)), std::nullopt);
    EXPECT_EQ(rig.canvas.controlAt(corner + QPointF(6, -6)), ControllerInput::microphone);
}

TEST(MappingCanvas, ClicksSelectAndTheSummaryCardSelectsNothing) {
    CanvasRig rig(QSize(800, 700));
    rig.canvas.show();
    int changes = 0;
    const Connection counted = rig.selected.observe([&](const ControllerInput&) { ++changes; });
    QTest::mouseClick(&rig.canvas, Qt::LeftButton, {}, rig.centreOf(ControllerInput::l2).toPoint());
    EXPECT_EQ(rig.selected.get(), ControllerInput::l2);
    QTest::mouseClick(&rig.canvas, Qt::LeftButton, {}, rig.centreOf(ControllerInput::l2).toPoint());  // same again
    QTest::mouseClick(&rig.canvas, Qt::LeftButton, {},
                      MappingGeometry::summaryCard(QSizeF(800, 700)).center().toPoint());
    EXPECT_EQ(rig.selected.get(), ControllerInput::l2);
    // Three left clicks make one change: selecting L2 again and clicking the card report nothing,
    // and neither does starting to observe.
    EXPECT_EQ(changes, 1);
    // Aimed at a control other than the selected one, so a right click that did select would show.
    QTest::mouseClick(&rig.canvas, Qt::RightButton, {}, rig.centreOf(ControllerInput::ps).toPoint());
    EXPECT_EQ(rig.selected.get(), ControllerInput::l2);
}

TEST(MappingCanvas, HoverSetsTheHelpTextOfHotspotsOnly) {
    CanvasRig rig(QSize(800, 700));
    // The other controls stay unset, and ScriptedBindings answers none for them.
    rig.bindings.set(ControllerInput::dpadUp, MappedAction::codexSend);
    rig.canvas.show();
    struct Case {
        ControllerInput input;
        const char* help;
    };
    // D-pad Up comes back after L2 has cleared the text, which shows that the help returns and
    // does not just stay from before.
    const Case cases[] = {
        {ControllerInput::dpadUp, "D-pad Up: Codex · Send"},
        {ControllerInput::microphone, "Microphone: No action"},
        {ControllerInput::l2, ""},  // shoulder labels have no help
        {ControllerInput::dpadUp, "D-pad Up: Codex · Send"},
    };
    for (const auto& c : cases) {
        QTest::mouseMove(&rig.canvas, rig.centreOf(c.input).toPoint());
        EXPECT_EQ(rig.canvas.toolTip().toStdString(), c.help);
    }
    // A binding change reaches the help of the control under the pointer.
    rig.bindings.set(ControllerInput::dpadUp, MappedAction::none);
    // Setting a scripted binding notifies nobody, so the canvas has to be told to read it again.
    // The pointer has not moved since the last row.
    rig.canvas.refresh();
    EXPECT_EQ(rig.canvas.toolTip().toStdString(), "D-pad Up: No action");
    QTest::mouseMove(&rig.canvas, MappingGeometry::summaryCard(QSizeF(800, 700)).center().toPoint());
    EXPECT_TRUE(rig.canvas.toolTip().isEmpty());
    // The accessible text joins name and action with a comma where the help uses a colon, and it
    // does not depend on where the pointer is.
    EXPECT_EQ(rig.canvas.accessibleText(ControllerInput::dpadUp).toStdString(), "D-pad Up, No action");
}

// Takes widget coordinates and rounds to the nearest pixel, so it fits an image with one pixel to
// a point.
QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

TEST(MappingCanvas, DrawsTheSelectedInAcidTheMappedTintedAndTheUnboundWhite) {
    // Without the picture, over white, each fill and outline shows as itself.
    CanvasRig rig(QSize(800, 700), false);
    rig.bindings.set(ControllerInput::circle, MappedAction::codexSend);
    rig.selected = ControllerInput::cross;  // unbound, selected
    const QImage image = rig.canvas.grab().toImage();
    const QSizeF picture = MappingGeometry::pictureSize(QSizeF(800, 700));
    const QPointF origin = MappingGeometry::pictureFrame(QSizeF(800, 700)).topLeft();
    // Moves the ring from picture to canvas coordinates, which the grabbed image uses. A shoulder
    // control is not in this table and would give an empty rectangle.
    auto shape = [&](ControllerInput input) {
        for (const auto& h : mappingHotspots)
            if (h.input == input) return MappingGeometry::hotspotShape(h, picture).rect.translated(origin);
        return QRectF();
    };
    const QColor accent = accentColor(&rig.canvas), acid = PS5Palette::acid();
    // Compares channel by channel. An outline pixel may be partly mixed with its surroundings, so
    // the outline checks allow 40.
    auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    // The outlines at the top middle of each shape.
    auto outlineOf = [&](ControllerInput input) { return pixel(image, {shape(input).center().x(), shape(input).top()}); };
    EXPECT_TRUE(near(outlineOf(ControllerInput::cross), acid, 40)) << outlineOf(ControllerInput::cross).name().toStdString();
    EXPECT_TRUE(near(outlineOf(ControllerInput::circle), accent, 40));
    EXPECT_TRUE(near(outlineOf(ControllerInput::square), accent, 40));
    // The fills (the glow shows through them a little): acid, the accent's tint, white.
    const QColor selectedFill = pixel(image, shape(ControllerInput::cross).center());
    const QColor mappedFill = pixel(image, shape(ControllerInput::circle).center());
    const QColor unboundFill = pixel(image, shape(ControllerInput::square).center());
    // The fills are checked by how their channels relate, not as exact colours: acid has far less
    // blue than red, while the tint has more blue than red and less red than the unbound fill.
    // This expects an accent that leans towards blue.
    EXPECT_LT(selectedFill.blue(), selectedFill.red() - 40) << selectedFill.name().toStdString();
    EXPECT_GT(selectedFill.green(), 240);
    EXPECT_GT(mappedFill.blue() - mappedFill.red(), 8) << mappedFill.name().toStdString();
    EXPECT_LT(mappedFill.red(), unboundFill.red() - 4);
    EXPECT_GE(std::min({unboundFill.red(), unboundFill.green(), unboundFill.blue()}), 245) << unboundFill.name().toStdString();

    // The shoulder labels look the same whatever their input's state.
    auto labelImage = [&](MappingCanvas& canvas) {
        // Widened to whole pixels so that no part of the label's target is cut off.
        return canvas.grab(canvas.hitShape(ControllerInput::l2).rect.toAlignedRect()).toImage();
    };
    const QImage plain = labelImage(rig.canvas);
    rig.selected = ControllerInput::l2;
    rig.bindings.set(ControllerInput::l2, MappedAction::codexDictation);
    // Images are compared pixel by pixel, first selected and mapped together, then selected alone.
    EXPECT_EQ(labelImage(rig.canvas), plain);
    rig.bindings.set(ControllerInput::l2, MappedAction::none);
    EXPECT_EQ(labelImage(rig.canvas), plain);
}

TEST(MappingCanvas, OffersOneAccessibleButtonPerControl) {
    CanvasRig rig(QSize(800, 700));
    rig.bindings.set(ControllerInput::triangle, MappedAction::copy);
    rig.canvas.show();
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&rig.canvas);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->text(QAccessible::Name).toStdString(), "Tilted DualSense controller with selectable controls");
    ASSERT_EQ(canvas->childCount(), 19);
    std::map<std::string, QAccessibleInterface*> byName;
    for (int i = 0; i < canvas->childCount(); ++i) {
        QAccessibleInterface* child = canvas->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->role(), QAccessible::Button);
        // Both directions have to agree, since assistive tools go from parent to child and back.
        EXPECT_EQ(canvas->indexOfChild(child), i);
        byName[child->text(QAccessible::Name).toStdString()] = child;
    }
    // Equal names would share one map entry, so a full count proves that every name is distinct.
    EXPECT_EQ(byName.size(), 19u);
    // A hotspot's name carries its action, while a shoulder control such as R2 is named alone.
    ASSERT_TRUE(byName.count("Triangle, Edit · Copy"));
    ASSERT_TRUE(byName.count("R2"));
    // Pressing through the accessible interface has to select just as a mouse click does.
    byName["R2"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rig.selected.get(), ControllerInput::r2);
    // childAt expects screen coordinates, so the canvas point is converted first.
    const QPoint centre = rig.canvas.mapToGlobal(rig.centreOf(ControllerInput::triangle).toPoint());
    EXPECT_EQ(canvas->childAt(centre.x(), centre.y()), byName["Triangle, Edit · Copy"]);
}

}  // namespace
}  // namespace jh::ui
