// Pointer and scroll sticks on the manual clock, clicks and drags, the display
// constraint, and the screen-area selection on a simulated clipboard.

#include "automation/PointerService.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimInputInjector.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimScreenAreaCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jh {
namespace {

using S = ControllerStick;
// The distances expected below fix this at 1/60 of a second: a speed of 900 gives 15 points a
// tick, and a scroll speed of 1200 gives 20.
constexpr double tick = PointerService::tickInterval;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The expected positions rest on these defaults: speed 900, dead zone 0.16 and exponent 1.65, with
// the left stick pointing and the right one scrolling. Changing a default means working the
// numbers below out again.
StickPointerSettings leftPointerRightScroll() { return PointerService::initialSettings(); }

// The service keeps working through the objects declared above it, so they must be built before it
// and outlive it; members are built in the order they are declared. Time stands still until a test
// advances it.
struct Pointer : ::testing::Test {
    ManualClock clock;
    SimMainQueue queue{clock};
    SimInputInjector injector;
    SimScreenAreaCapture capture;
    SimClipboard clipboard;
    PointerService service{injector, capture, clipboard, queue, clock};
    StickPointerSettings settings = leftPointerRightScroll();

    // Gives one reading to both halves of the service, so the settings alone decide whether it
    // points, scrolls or does nothing. A reading posts no event by itself; the movement comes from
    // the timer once the queue advances. Changes a test makes to `settings` reach the service with
    // the next reading.
    void stick(S which, float x, float y) {
        service.updateStick(which, x, y, settings);
        service.updateScrollStick(which, x, y, settings);
    }
    std::vector<std::string> log() const { return injector.log(); }
};

TEST_F(Pointer, FullDeflectionMovesSpeedTimesTheTickAndUpIsUp) {
    injector.setPointer({700, 400});
    stick(S::left, 1, 0);
    EXPECT_EQ(*service.lastMovementSource, "Left stick");
    // One tick at 900 a second is 15 points, so x goes from 700 to 715. The second move starts
    // from there, and pushing up lowers y from 400 to 385, because screen y grows downwards.
    queue.advance(tick);
    stick(S::left, 0, 1);
    queue.advance(tick);
    EXPECT_EQ(log(), (std::vector<std::string>{"move 715,400", "move 715,385"}));
}

TEST_F(Pointer, TheCurveFollowsDeadZoneAndAcceleration) {
    // Half way between dead zone and full: (0.5)^1.65 of full speed.
    const float m = static_cast<float>(0.16 + 0.84 * 0.5);
    injector.setPointer({100, 100});
    stick(S::left, m, 0);
    queue.advance(tick);
    ASSERT_EQ(injector.events().size(), 1u);
    // The stick value is 0.58, and (0.58 - 0.16) / 0.84 = 0.5. Raised to 1.65 that is about 0.319,
    // so the step is about 4.78 points. The move keeps its fraction instead of being rounded to
    // whole points.
    EXPECT_NEAR(injector.events()[0].point.x - 100, 15 * std::pow(0.5, 1.65), 1e-4);
}

TEST_F(Pointer, InsideTheDeadZoneTheTimerRunsButNothingMovesAndAtRestItStops) {
    // The length of this reading is about 0.11, under the dead zone of 0.16 but too large to count
    // as rest, so the timer keeps running without posting.
    stick(S::left, 0.1f, 0.05f);
    queue.advance(10 * tick);
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(service.pointerTimerRunning());
    stick(S::left, 0.005f, 0);
    queue.advance(tick);
    EXPECT_FALSE(service.pointerTimerRunning());
    // A stopped timer must leave no task behind in the queue, or an idle stick would go on waking
    // the main loop.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(Pointer, AStalledQueueMovesAtMostOneTwentiethOfASecond) {
    injector.setPointer({100, 100});
    stick(S::left, 1, 0);
    clock.advance(1.0);  // the loop was blocked for a second
    // The late tick measures a whole second but is capped at 0.05, so the step is 900 * 0.05 = 45
    // points. The ticks that were missed are not made up one by one: a single move is posted.
    queue.runPending();
    EXPECT_EQ(log(), std::vector<std::string>{"move 145,100"});
}

TEST_F(Pointer, StepsAreTimedByUptimeNotByTheWallClock) {
    injector.setPointer({100, 100});
    stick(S::left, 1, 0);
    // A step measured by the wall clock would be negative here and would hit the cap after the
    // later jump forward. By uptime both steps stay one tick long, 15 points each.
    clock.shiftWallTime(-3600);  // the date is set back an hour
    queue.advance(tick);
    clock.shiftWallTime(+7200);
    queue.advance(tick);
    EXPECT_EQ(log(), (std::vector<std::string>{"move 115,100", "move 130,100"}));
}

TEST_F(Pointer, TheOtherStickAndAnOffSourceDoNotMoveThePointer) {
    // With scrolling off and the pointer on the left stick, the right stick has no role and must
    // not start a timer.
    settings.scrollSource = S::off;
    stick(S::right, 1, 0);
    EXPECT_EQ(*service.lastMovementSource, "Off");
    EXPECT_FALSE(service.pointerTimerRunning());

    stick(S::left, 1, 0);
    // The earlier reading has started the timer. The next one tells the service that the source is
    // off, before a tick has had the chance to move the pointer.
    settings.source = S::off;
    stick(S::left, 1, 0);
    EXPECT_EQ(*service.lastMovementSource, "Off");
    queue.advance(tick);  // the timer stops itself at its next tick
    EXPECT_FALSE(service.pointerTimerRunning());
    EXPECT_TRUE(log().empty());
}

// Both full deflections give 1200 / 60 = 20 in one tick. The log prints the vertical wheel first
// and the horizontal one second.
TEST_F(Pointer, TheScrollStickScrollsWithItsOwnLaw) {
    settings.scrollSpeed = 1200;
    stick(S::right, 0, 1);  // up scrolls up: wheel 1 positive
    queue.advance(tick);
    stick(S::right, 1, 0);  // right scrolls right: wheel 2 negative
    queue.advance(tick);
    EXPECT_EQ(log(), (std::vector<std::string>{"scroll 20,0", "scroll 0,-20"}));
    stick(S::right, 0, 0);
    queue.advance(tick);
    EXPECT_FALSE(service.scrollTimerRunning());
}

TEST_F(Pointer, WithBothOnOneStickThatStickOnlyMovesThePointer) {
    stick(S::right, 1, 0);
    EXPECT_TRUE(service.scrollTimerRunning());
    // The scroll source now equals the pointer source, and pointing takes precedence. It is the
    // left stick's reading that ends the scrolling the right stick began, without waiting for a
    // tick as the pointer timer does.
    settings.scrollSource = S::left;
    stick(S::left, 1, 0);
    EXPECT_FALSE(service.scrollTimerRunning());  // stopped at once
    queue.advance(tick);
    ASSERT_EQ(injector.events().size(), 1u);
    EXPECT_EQ(injector.events()[0].kind, InjectedEvent::Kind::pointerMove);
}

// Calls `scroll` directly, so no timer or speed is involved. The log shows dy before dx, and the
// sign of dx is kept here; the reversal for a push to the right belongs to the stick path.
TEST_F(Pointer, ScrollRoundsHalfAwayFromZeroAndClampsTo32Bits) {
    struct Row {
        double dx, dy;
        const char* event;  // none: nothing posted
    };
    // Rounding to even would turn 0.5 into 0 and -2.5 into -2, where 1 and -3 are expected. If
    // both parts round to zero nothing is posted, and one part that is not finite drops the whole
    // event, even when the other is a plain 3.
    const Row rows[] = {
        {0.4, -0.4, nullptr},
        {0.5, 0, "scroll 0,1"},
        {-0.5, 0, "scroll 0,-1"},
        {0, -2.5, "scroll -3,0"},
        {1e12, -1e12, "scroll -2147483648,2147483647"},
        {inf, 3, nullptr},
        {nan, 3, nullptr},
        {3, -inf, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.dx) + "," + std::to_string(row.dy));
        // Empties the record so that each row is compared with its own event only.
        injector.clear();
        service.scroll(row.dx, row.dy);
        EXPECT_EQ(log(), row.event ? std::vector<std::string>{row.event} : std::vector<std::string>{});
    }
}

TEST_F(Pointer, GuardsKeepEveryMoveFiniteAndOnScreen) {
    // The rows with (1, 1) have a length of about 1.41, so the dead zones 1.2 and 1.5 lie on
    // either side of it. A dead zone of exactly 1 would leave no travel to divide by unless it
    // were brought into range first.
    struct Row {
        const char* name;
        float x, y;
        double speed, acceleration, deadZone;
        // False just for the stick readings that are not finite: those are dropped, while bad
        // settings are brought into range. The negative speed still moves, so the lowest speed in
        // range has to be above zero.
        bool moves;
    };
    // Settings outside their ranges move the pointer as their controls show them, the
    // nearest value in range (a number that is none as the lowest).
    const Row rows[] = {
        {"dead zone of one", 1, 1, 900, 1.65, 1.0, true},
        {"dead zone beyond the stick", 1, 1, 900, 1.65, 1.5, true},
        {"dead zone above one", 1, 1, 900, 1.65, 1.2, true},
        {"dead zone not a number", 1, 0, 900, 1.65, nan, true},
        {"infinite speed", 1, 0, inf, 1.65, 0.16, true},
        {"speed not a number", 1, 0, nan, 1.65, 0.16, true},
        {"acceleration not a number, full deflection", 1, 0, 900, nan, 0.16, true},
        {"acceleration not a number", 0.5f, 0, 900, nan, 0.16, true},
        {"stick not a number", static_cast<float>(nan), 0.5f, 900, 1.65, 0.16, false},
        {"stick infinite", static_cast<float>(inf), 0, 900, 1.65, 0.16, false},
        {"huge speed", 1, 0, 1e300, 1.65, 0.16, true},
        {"negative speed", 1, 0, -900, 1.65, 0.16, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // These hide the fixture's members of the same names, so each row starts with a fresh
        // pointer and timer and no row inherits a position from the one before.
        ManualClock clock;
        SimMainQueue queue{clock};
        SimInputInjector injector;
        PointerService service{injector, capture, clipboard, queue, clock};
        StickPointerSettings s = leftPointerRightScroll();
        s.speed = row.speed;
        s.acceleration = row.acceleration;
        s.deadZone = row.deadZone;
        service.updateStick(S::left, row.x, row.y, s);
        // Five ticks let a very fast pointer reach the screen edge and be pushed against it again,
        // so the bounds are checked there as well.
        queue.advance(5 * tick);
        EXPECT_EQ(!injector.events().empty(), row.moves);
        for (const auto& event : injector.events()) {
            EXPECT_TRUE(std::isfinite(event.point.x) && std::isfinite(event.point.y));
            EXPECT_TRUE((ScreenRect{0, 0, 1440, 900}.contains(event.point))) << describe(event);
        }
    }
}

TEST_F(Pointer, TouchpadMovesAreConstrainedToo) {
    injector.setPointer({10, 10});
    // From (10, 10) the sum is (-40, 2010), which is held to x = 0 and y = 899, the last row of a
    // display 900 high. The next call has one part that is not a number and posts nothing.
    service.postPointerMove(-50, 2000);
    service.postPointerMove(nan, 1);
    EXPECT_EQ(log(), std::vector<std::string>{"move 0,899"});
}

// Needs no fixture, since the function works on its arguments alone. Rectangles are x, y, width
// and height, and a point is held to the last whole position inside: the right display ends at
// 1440 + 1920 - 1 = 3359.
TEST(DisplayGeometry, APointOffTheScreensGoesToTheNearestDisplay) {
    const ScreenRect left{0, 0, 1440, 900};
    const ScreenRect right{1440, 0, 1920, 1080};
    const ScreenRect below{0, 1200, 1440, 900};  // leaves a gap under the left display
    struct Row {
        const char* name;
        ScreenPoint point;
        std::vector<ScreenRect> displays;
        ScreenPoint expected;
    };
    // At y = 1049.5 the distances to 899 and to 1200 are both 150.5, and the display listed first
    // wins. At x = 1e200 the displays' offsets vanish in double precision, so the distances tie
    // again and the left display is chosen although the right one lies nearer.
    const Row rows[] = {
        {"inside", {100, 100}, {left, right}, {100, 100}},
        {"no displays", {-5, -5}, {}, {-5, -5}},
        {"past the right edge of the rightmost", {4000, 500}, {left, right}, {3359, 500}},
        {"below the shorter display", {700, 1000}, {left, right}, {700, 899}},
        {"in the gap, nearer the lower display", {700, 1150}, {left, below}, {700, 1200}},
        {"in the gap, nearer the upper display", {700, 950}, {left, below}, {700, 899}},
        {"a tie goes to the earlier display", {700, 1049.5}, {left, below}, {700, 899}},
        {"above everything", {2000, -300}, {left, right}, {2000, 0}},
        {"far beyond everything", {1e12, 1e12}, {left, right}, {3359, 1079}},
        {"so far off that the distances tie", {1e200, 500}, {left, right}, {1439, 500}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DisplayGeometry::constrainedPoint(row.point, row.displays), row.expected);
    }
}

TEST_F(Pointer, WithoutADisplayListTheMainDisplayBounds) {
    // An empty list must not leave the pointer unbounded: 790 + 100 = 890 is held to 799 by the
    // main display's width of 800.
    injector.setDisplays({});
    injector.setMainDisplay(ScreenRect{0, 0, 800, 600});
    injector.setPointer({790, 10});
    service.postPointerMove(100, 0);
    EXPECT_EQ(log(), std::vector<std::string>{"move 799,10"});
}

// Follows one pointer through a chain of presses, moves and releases; every move adds one point,
// so the x in the log shows where each button event took place.
TEST_F(Pointer, HeldButtonsTurnMovesIntoDragsAndStopReleasesThem) {
    injector.setPointer({50, 60});
    service.postPointerMove(1, 0);
    service.setButton(MouseButton::left, true);
    service.setButton(MouseButton::left, true);  // already held: nothing
    service.postPointerMove(1, 0);
    service.setButton(MouseButton::left, false);
    service.setButton(MouseButton::right, true);
    service.postPointerMove(1, 0);
    service.setButton(MouseButton::center, true);
    service.postPointerMove(1, 0);  // right wins over middle
    // Lets go of both remaining buttons at the current position, right before center. The service
    // stays usable afterwards, and the next move is a plain one because no button is held.
    service.stop();
    service.postPointerMove(1, 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"move 51,60", "button left down 51,60", "drag left 52,60",
                                                "button left up 52,60", "button right down 52,60", "drag right 53,60",
                                                "button center down 53,60", "drag right 54,60",
                                                "button right up 54,60", "button center up 54,60", "move 55,60"}));
    EXPECT_TRUE(injector.nothingHeld());
}

TEST_F(Pointer, AButtonIsNotTakenWhereThePointerCannotBeRead) {
    injector.setPointerReadable(false);
    // A press needs a position to be posted at. Without one it is refused entirely and not
    // recorded as held, so no release is owed later.
    service.setButton(MouseButton::left, true);
    EXPECT_FALSE(service.buttonHeld(MouseButton::left));
    EXPECT_TRUE(log().empty());
}

// By stop, and by the button's own release.
TEST_F(Pointer, HeldButtonsAreReleasedEvenWhereThePointerCannotBeRead) {
    injector.setPointer({30, 40});
    service.setButton(MouseButton::right, true);
    service.setButton(MouseButton::left, true);
    // From here on a release cannot ask for the position. It must still go out, at the known
    // 30,40, or the system would be left with a button stuck down.
    injector.setPointerReadable(false);
    service.setButton(MouseButton::left, false);
    EXPECT_FALSE(service.buttonHeld(MouseButton::left));
    service.stop();
    EXPECT_FALSE(service.buttonHeld(MouseButton::right));
    EXPECT_EQ(log(), (std::vector<std::string>{"button right down 30,40", "button left down 30,40",
                                                "button left up 30,40", "button right up 30,40"}));
    EXPECT_TRUE(injector.nothingHeld());
}

TEST_F(Pointer, StopStopsBothSticks) {
    stick(S::left, 1, 0);
    stick(S::right, 1, 0);
    service.stop();
    EXPECT_FALSE(service.pointerTimerRunning());
    EXPECT_FALSE(service.scrollTimerRunning());
    // A second is about 60 ticks, so a timer that had survived the stop would show up in the log.
    queue.advance(1);
    EXPECT_TRUE(log().empty());
}

// ---------------------------------------------------------------------------
// Screen-area selection

auto image() {
    // A new object on every call. Comparing the shared pointers later therefore proves that the
    // very same image was delivered, not one with equal pixels.
    auto picture = std::make_shared<ScreenshotImage>();
    picture->pixelWidth = 1;
    picture->pixelHeight = 1;
    picture->rgba = {1, 2, 3, 255};
    return picture;
}

// Adds a clipboard with earlier contents and records what the two callbacks report. The tests step
// through the selection's stages: the tool opens, the button goes down 0.2 seconds later, and
// after the release the clipboard is polled every 0.06 seconds for an image.
struct Selection : Pointer {
    std::vector<std::shared_ptr<const ScreenshotImage>> captured;
    std::vector<std::string> failures;
    ClipboardSnapshot prior{{{ClipboardRepresentation{"text/plain", {'h', 'i'}}}}};

    Selection() {
        clipboard.setContents(prior);
        service.onScreenshotCaptured = [this](std::shared_ptr<const ScreenshotImage> picture) {
            captured.push_back(picture);
            // Records what the clipboard holds at the moment of delivery, which shows whether the
            // earlier contents were put back before or after the callback.
            capturedWhileClipboardHeld = clipboard.contents();
        };
        service.onScreenshotCaptureFailed = [this](const std::string& text) { failures.push_back(text); };
    }
    ClipboardSnapshot capturedWhileClipboardHeld;
};

TEST_F(Selection, PressDragReleaseDeliversTheClipboardImage) {
    injector.setPointer({100, 100});
    ASSERT_TRUE(service.beginScreenshotSelection());
    EXPECT_TRUE(*service.isSelectingScreenshot);
    EXPECT_EQ(capture.begins(), 1);
    // Reaches the delayed press. Only from then on does the stick drag, taking the selection's
    // corner from 100 to 115.
    queue.advance(0.2);
    stick(S::left, 1, 0);
    queue.advance(tick);
    service.endScreenshotSelection();
    EXPECT_FALSE(*service.isSelectingScreenshot);
    EXPECT_EQ(log(), (std::vector<std::string>{"button left down 100,100", "drag left 115,100", "button left up 115,100"}));

    // Several polls go by without an image and the wait simply continues. Once the image is there,
    // a further 0.06 seconds is enough for one poll to find it.
    queue.advance(0.3);
    EXPECT_TRUE(captured.empty());
    auto picture = image();
    clipboard.putImage(picture);
    queue.advance(0.06);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], picture);
    EXPECT_EQ(clipboard.contents(), capturedWhileClipboardHeld);  // kept on the clipboard
    EXPECT_EQ(clipboard.restores(), 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(injector.nothingHeld());
}

TEST_F(Selection, NotKeepingTheCapturePutsTheEarlierItemsBackFirst) {
    service.keepScreenshotOnClipboard = false;
    service.beginScreenshotSelection();
    queue.advance(0.2);
    service.endScreenshotSelection();
    clipboard.putImage(image());
    queue.advance(0.06);
    ASSERT_EQ(captured.size(), 1u);
    // The earlier items were already back when the callback ran. The image is handed over
    // directly, so the receiver does not depend on the clipboard still holding it.
    EXPECT_EQ(capturedWhileClipboardHeld, prior);
}

TEST_F(Selection, AReleaseBeforeTheDragCancelsTheToolQuietly) {
    service.beginScreenshotSelection();
    // Just short of the 0.2 seconds, so no button has gone down and there is none to release. The
    // 5 seconds that follow outlast the 3 seconds of polling, which shows that no late failure is
    // reported.
    queue.advance(0.19);
    service.endScreenshotSelection();
    queue.advance(5);
    EXPECT_EQ(capture.cancels(), 1);
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(Selection, AReleaseWhereThePointerCannotBeReadLetsGoAndCancels) {
    injector.setPointer({100, 100});
    service.beginScreenshotSelection();
    queue.advance(0.2);
    // The button is down by now, so its release has to be posted at the known position. The
    // selection then counts as cancelled, and the clipboard is not polled.
    injector.setPointerReadable(false);
    service.endScreenshotSelection();
    EXPECT_EQ(log(), (std::vector<std::string>{"button left down 100,100", "button left up 100,100"}));
    EXPECT_EQ(capture.cancels(), 1);
    EXPECT_TRUE(injector.nothingHeld());
    queue.advance(5);
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(Selection, StopCallsOffASelectionBeforeAndDuringItsDrag) {
    injector.setPointer({100, 100});
    service.beginScreenshotSelection();
    queue.advance(0.1);
    service.stop();  // before the drag's press
    EXPECT_FALSE(*service.isSelectingScreenshot);
    queue.advance(1);
    EXPECT_TRUE(log().empty()) << "the delayed press came after the stop";

    service.beginScreenshotSelection();
    queue.advance(0.2);
    service.stop();  // during the drag
    EXPECT_FALSE(*service.isSelectingScreenshot);
    EXPECT_EQ(log(), (std::vector<std::string>{"button left down 100,100", "button left up 100,100"}));
    EXPECT_EQ(capture.cancels(), 2);
    EXPECT_TRUE(injector.nothingHeld());
    // An image that turns up after the stop belongs to no selection and must not be delivered.
    clipboard.putImage(image());
    queue.advance(5);
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(Selection, NoImageWithinFiftyPollsIsAFailure) {
    service.beginScreenshotSelection();
    queue.advance(0.2);
    service.endScreenshotSelection();
    clipboard.touch();  // a change that holds no image keeps the wait going
    // Stops at 2.99 seconds, with 49 polls done. The next step passes 3.00, where the 50th poll
    // gives up and reports the failure once.
    queue.advance(50 * 0.06 - 0.01);
    EXPECT_TRUE(failures.empty());
    queue.advance(0.02);
    EXPECT_EQ(failures, std::vector<std::string>{"The screen capture did not reach the clipboard"});
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(clipboard.restores(), 0);
    EXPECT_EQ(clipboard.imageReads(), 50);
}

TEST_F(Selection, BeginningTwiceStartsOneSelection) {
    EXPECT_TRUE(service.beginScreenshotSelection());
    // Succeeds without opening the tool again or scheduling a second press. The press lands at
    // 720,450, the middle of the 1440 by 900 display, where the simulated pointer starts.
    EXPECT_TRUE(service.beginScreenshotSelection());
    EXPECT_EQ(capture.begins(), 1);
    queue.advance(1);
    EXPECT_EQ(log(), std::vector<std::string>{"button left down 720,450"});
}

TEST_F(Selection, ANewSelectionSilencesTheWaitOfTheLastOne) {
    service.beginScreenshotSelection();
    queue.advance(0.2);
    service.endScreenshotSelection();
    // Begins while the first selection is still polling. The image put on the clipboard next would
    // be found within 0.06 seconds if that wait were still alive.
    service.beginScreenshotSelection();
    clipboard.putImage(image());
    queue.advance(0.1);
    EXPECT_TRUE(captured.empty());
    // Only 0.1 seconds into the second selection, before its press, so this cancels it quietly and
    // neither selection reports anything.
    service.endScreenshotSelection();
    queue.advance(5);
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(Selection, RefusedStartsChangeNothingAndSayWhy) {
    capture.setFailure("Could not take the pointer and keyboard for the screen capture");
    EXPECT_EQ(service.beginScreenshotSelection(),
              Status::failure("Could not take the pointer and keyboard for the screen capture"));
    EXPECT_FALSE(*service.isSelectingScreenshot);
    capture.setFailure("");  // a tool that gives no reason still gets one
    EXPECT_EQ(service.beginScreenshotSelection(), Status::failure("The screen capture tool could not open"));

    // The tool would open again, which leaves the missing permission as the only reason to refuse.
    capture.setFailure(std::nullopt);
    injector.setTrusted(false);
    EXPECT_EQ(service.beginScreenshotSelection(), Status::failure("Accessibility is required for screenshot selection"));
    EXPECT_EQ(injector.promptCount(), 0);  // no prompt from here
    // The simulated tool counts the two attempts it refused. The third never reached it, because
    // the permission is checked first.
    EXPECT_EQ(capture.begins(), 2);
    // Goes past the 0.2 second delay to show that no refused start left a press scheduled.
    queue.advance(1);
    EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace jh
