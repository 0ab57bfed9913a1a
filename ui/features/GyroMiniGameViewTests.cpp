// The Tilt Run panel on the coordinator's simulated ports and a scripted page: the
// run flow, the best time, the page's messages and the panel's life on the page.
#include "ui/features/GyroMiniGameView.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "platform/sim/ForwardingGamePage.h"
#include "platform/sim/SimGamePage.h"
#include "testsupport/GermanLocale.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QLabel>
#include <QHideEvent>
#include <QPushButton>
#include <QSpontaneKeyEvent>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace jh::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The last action expected while a run is on.
constexpr const char* kActive = "Gyro mini-game active · normal motion actions paused";

// What the panel owns: a handle on a page the test keeps, so the page's record
// outlives the panel's dropping it.
using PageHandle = ForwardingGamePage;

// Runs the panel against simulated services. The view is declared last and reset in TearDown
// because its destructor still stops the run and drops its page, which needs the desk and the
// pages alive.
struct TiltRunPanel : ::testing::Test {
    test::Coordinator desk;
    ProfileIconResolver icons{desk.workspace};
    std::vector<std::unique_ptr<SimGamePage>> pages;  // every page made
    // When set, the page maker hands out this refusal instead of a page.
    std::optional<MadeGamePage> refusal;
    // Values for new courses, taken from the front. A test that asks for a course must fill this
    // first, as front() on an empty deque is undefined.
    std::deque<std::uint64_t> randoms;
    std::unique_ptr<GyroMiniGameView> view;

    void SetUp() override {
        desk.build();
        desk.connect();
    }
    void TearDown() override { view.reset(); }

    ViewServices services() {
        return {.clock = desk.clock,
                .profileIcons = icons,
                .logSink = desk.log,
                .settings = &desk.settings,
                .makeGamePage = [this](QWidget* parent) {
                    // Built anew from the two texts, since the page member is an owning pointer
                    // and the stored refusal cannot simply be copied.
                    if (refusal) return MadeGamePage{nullptr, nullptr, refusal->refusal, refusal->refusalReason};
                    pages.push_back(std::make_unique<SimGamePage>());
                    pages.back()->autoAnswer = Status::success();
                    // The view is a plain widget inside the panel's frame. The panel owns the
                    // handle and the view, while the simulated page stays in the list.
                    return MadeGamePage{std::make_unique<PageHandle>(*pages.back()), new QWidget(parent), {}, {}};
                },
                .mainQueue = &desk.queue};
    }
    // Made, shown, its page ready and what that sent forgotten.
    GyroMiniGameView& show() {
        view = std::make_unique<GyroMiniGameView>(desk.m(), services(), nullptr, [this] {
            const std::uint64_t next = randoms.front();
            randoms.pop_front();
            return next;
        });
        view->show();
        // A refused page adds nothing to the list, and then there is nobody to report ready.
        if (!pages.empty()) ready();
        return *view;
    }
    // Being ready makes the bridge send its opening scripts. They are forgotten so that later
    // expectations list only what the test itself caused.
    void ready() {
        page().postType("ready");
        page().forgetScripts();
    }
    // The newest page. Pages the panel has dropped stay further forward in the list, so a test
    // that needs an older one keeps its own pointer.
    SimGamePage& page() { return *pages.back(); }

    // Finds a button by its visible text, or returns null when none has it.
    QPushButton* button(const char* title) const {
        for (auto* b : view->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(title)) return b;
        return nullptr;
    }
    // Asks whether the widget would be visible if the panel were, so the answer does not depend on
    // the state of the window. A missing widget counts as not shown.
    bool shown(QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }
    bool trophyShown() const { return shown(view->findChild<QWidget*>("trophy")); }
    QString trophyText() const { return view->findChild<QLabel*>("trophyTime")->text(); }
    QString hint() const { return view->findChild<QLabel*>("hint")->text(); }
    std::size_t gameLines() const {
        std::size_t n = 0;
        for (const auto& e : desk.log->entries) n += e.category == "gyro-game";
        return n;
    }
    std::vector<std::string> commands() const {  // what was sent waiting for an answer
        std::vector<std::string> out;
        for (const auto& s : pages.back()->scripts)
            if (s.answered) out.push_back(s.text);
        return out;
    }
    // Goes in as a page message, so the time passes the bridge's checks before it reaches
    // finish().
    void finishMessage(const Json& elapsed) {
        page().post("gyroGame", Json{{"type", "finish"}, {"elapsedMilliseconds", elapsed}});
    }
};

TEST_F(TiltRunPanel, FirstDisplayHasNoResultTheInitialSeedAndTellsThePageThereIsNoBest) {
    view = std::make_unique<GyroMiniGameView>(desk.m(), services());
    view->show();
    page().postType("ready");
    // The opening scripts in their exact order. The last entry is the current command: here that
    // is the initial course, whereas a page that reports ready during a run gets start in its
    // place, as the table of messages below shows.
    EXPECT_THAT(page().texts(), ElementsAre("window.joyHarborGame?.setMotion(0.000000, 0.000000)",
                                            "window.joyHarborGame?.setCourse(8127)",
                                            "window.joyHarborGame?.setBest(0.000000)",
                                            "window.joyHarborGame?.setStartEnabled(true)",
                                            "window.joyHarborGame?.setCourse(8127)"));
    EXPECT_FALSE(trophyShown());
    EXPECT_EQ(view->seed(), 8127);
    EXPECT_TRUE(shown(button("Start run")));
    EXPECT_TRUE(button("Start run")->isEnabled());
    EXPECT_FALSE(shown(button("Reset")));
    EXPECT_FALSE(shown(button("Stop")));
    EXPECT_EQ(hint(), "Start the timer here or with the button inside the course.");
    // Reading the best, or finding none, must not write to the settings.
    EXPECT_EQ(desk.settings.writes(GyroMiniGameView::bestKey), 0);

    // Without motion neither start button can ask for a run.
    page().forgetScripts();
    desk.disconnect();
    EXPECT_FALSE(button("Start run")->isEnabled());
    // A new course needs only a page and no run on, so losing motion leaves this button alone.
    EXPECT_TRUE(button("New course")->isEnabled());
    // Looks for this one script only, since losing the controller may send others as well.
    EXPECT_THAT(page().texts(), ::testing::Contains("window.joyHarborGame?.setStartEnabled(false)"));
}

TEST_F(TiltRunPanel, StartRunPausesGesturesAndStopEndsTheRunWithoutATime) {
    show();
    button("Start run")->click();
    EXPECT_TRUE(view->playing());
    EXPECT_TRUE(desk.m().gyroGameActive.get());
    // start() writes no last action itself; this line comes with turning the game on in the model.
    EXPECT_EQ(desk.m().lastAction.get(), kActive);
    EXPECT_FALSE(button("New course")->isEnabled());
    EXPECT_TRUE(shown(button("Reset")));
    EXPECT_TRUE(shown(button("Stop")));
    EXPECT_FALSE(shown(button("Start run")));
    EXPECT_EQ(hint(), "Gyro shortcuts are paused during the run. Falling returns you to the latest checkpoint with "
                      "a two-second penalty.");

    button("Reset")->click();
    button("Reset")->click();  // each reset is a new command
    EXPECT_TRUE(view->playing());
    button("Stop")->click();
    EXPECT_FALSE(view->playing());
    EXPECT_FALSE(desk.m().gyroGameActive.get());
    EXPECT_FALSE(trophyShown());
    // start carries the seed and the best time, 0 meaning none. Both resets arrive because issue()
    // gives each its own number.
    EXPECT_THAT(commands(), ElementsAre("window.joyHarborGame?.start(8127, 0.000000)", "window.joyHarborGame?.reset()",
                                        "window.joyHarborGame?.reset()", "window.joyHarborGame?.stop()"));
}

TEST_F(TiltRunPanel, KeepsTheBestTimeAndStoresOnlyABetterOne) {
    show();
    struct Run {
        double milliseconds;
        const char* shown;
        double best;
    };
    // The first time is stored because there is no best yet, 90000 is slower than 83456 and leaves
    // it, and 80000 beats it. The trophy shows the run just finished, not the best.
    for (const Run& run : {Run{83456, "01:23.45", 83456}, {90000, "01:30.00", 83456}, {80000, "01:20.00", 80000}}) {
        SCOPED_TRACE(run.shown);
        view->start();
        // Drops the start command and its output, so that what is checked below comes from the
        // finish alone.
        page().forgetScripts();
        desk.forgetOutput();
        finishMessage(run.milliseconds);
        EXPECT_TRUE(trophyShown());
        EXPECT_EQ(trophyText(), run.shown);
        EXPECT_EQ(view->bestMilliseconds(), run.best);
        EXPECT_EQ(desk.settings.getDouble(GyroMiniGameView::bestKey), run.best);
        EXPECT_FALSE(view->playing());
        EXPECT_FALSE(desk.m().gyroGameActive.get());
        EXPECT_EQ(desk.lastCue(), HapticCue::complete);
        EXPECT_EQ(desk.m().lastAction.get(), "Gyro course complete");
        EXPECT_THAT(commands(), IsEmpty());  // finishing issues no command
    }
    // Three finishes but two writes: the slower run did not touch the settings.
    EXPECT_EQ(desk.settings.writes(GyroMiniGameView::bestKey), 2);

    // The next panel starts from the stored best; a start clears the shown result.
    view.reset();
    show();
    EXPECT_EQ(view->bestMilliseconds(), 80000);
    view->start();
    EXPECT_FALSE(trophyShown());
    // The stored best reaches the page as the second argument of start.
    EXPECT_THAT(commands(), ElementsAre("window.joyHarborGame?.start(8127, 80000.000000)"));
}

TEST_F(TiltRunPanel, AStoredBestThatIsNoRunTimeCountsAsNoneAndStaysStored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each value fails for its own reason: negative, zero, one millisecond over a day, not a
    // number, infinite, and text instead of a number. The write count stays 0, so the panel
    // neither corrects nor removes them.
    for (const SettingValue& stored : {SettingValue(-5.0), SettingValue(0.0), SettingValue(86'400'001.0),
                                       SettingValue(nan), SettingValue(inf), SettingValue(std::string("fast"))}) {
        desk.settings.externalSet(GyroMiniGameView::bestKey, stored);
        show();
        EXPECT_EQ(view->bestMilliseconds(), 0);
        EXPECT_EQ(desk.settings.writes(GyroMiniGameView::bestKey), 0);
        view.reset();
    }
    // A day, 24 × 60 × 60 × 1000 ms, is the longest time accepted. It is stored as an integer here
    // to show that the best is read from that type too.
    desk.settings.externalSet(GyroMiniGameView::bestKey, std::int64_t{86'400'000});
    EXPECT_EQ(show().bestMilliseconds(), 86'400'000);
}

// What each message from the page does, from a run on (or, for "start", from idle).
TEST_F(TiltRunPanel, EachPageMessageHasItsEffectOrIsRefusedWithOneLineChangingNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Everything a message can change, compared as a whole, so that an unexpected side effect
    // fails the case as surely as a missing one.
    struct Effect {
        bool playing;
        double best;
        std::string lastAction;
        std::optional<HapticCue> cue;
        std::vector<std::string> commands;
    };
    // One message and the state it arrives in. By default a run is on and motion is available,
    // which is why the refused cases can stop after the body.
    struct Case {
        const char* name;
        std::string handler;
        Json body;
        bool idleBefore = false;
        bool motion = true;
        std::optional<Effect> effect = std::nullopt;  // none: refused
        std::string logged = {};
    };
    const Effect finished{false, 83456, "Gyro course complete", HapticCue::complete, {}};
    // The limits come in pairs: 86,400,000 is accepted and 86,400,001 refused, and 0 is refused
    // like -1. Some refusals have a faultless body and fail on the state or the handler: a finish
    // with no run on, a start without motion, a start sent to another handler.
    const std::vector<Case> cases = {
        {"ready", "gyroGame", {{"type", "ready"}}, false, true,
         Effect{true, 0, kActive, std::nullopt, {"window.joyHarborGame?.start(8127, 0.000000)"}},
         "Tilt Run JavaScript bridge ready"},
        {"start", "gyroGame", {{"type", "start"}}, true, true,
         Effect{true, 0, kActive, std::nullopt, {"window.joyHarborGame?.start(8127, 0.000000)"}},
         "Tilt Run start requested from WebKit"},
        {"start without motion sensors", "gyroGame", {{"type", "start"}}, true, false, std::nullopt,
         "Tilt Run start requested from WebKit"},
        {"finish, an integer", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", 83456}}, false, true, finished},
        {"finish, a fraction", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", 83456.5}}, false, true,
         Effect{false, 83456.5, "Gyro course complete", HapticCue::complete, {}}},
        {"finish, a day", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", 86'400'000}}, false, true,
         Effect{false, 86'400'000, "Gyro course complete", HapticCue::complete, {}}},
        {"finish, text", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", "83456"}}},
        {"finish, nothing", "gyroGame", {{"type", "finish"}}},
        {"finish, null", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", nullptr}}},
        {"finish, NaN", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", nan}}},
        {"finish, infinity", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", inf}}},
        {"finish, -1", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", -1}}},
        {"finish, 0", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", 0}}},
        {"finish, over a day", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", 86'400'001}}},
        {"finish, no run on", "gyroGame", {{"type", "finish"}, {"elapsedMilliseconds", 83456}}, true},
        {"fall", "gyroGame", {{"type", "fall"}}, false, true,
         Effect{true, 0, "Gyro ball recovered · two-second penalty", HapticCue::attention, {}}},
        {"token", "gyroGame", {{"type", "token"}}, false, true,
         Effect{true, 0, "Gyro time token · one second recovered", HapticCue::success, {}}},
        {"an unknown type", "gyroGame", {{"type", "jump"}}},
        {"a numeric type", "gyroGame", {{"type", 3}}},
        {"no type", "gyroGame", Json::object()},
        {"a text body", "gyroGame", Json("ready")},
        {"an array body", "gyroGame", Json::array({Json{{"type", "ready"}}})},
        {"a null body", "gyroGame", Json(nullptr)},
        {"another handler", "gyroGameDebug", {{"type", "start"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        if (!c.idleBefore) view->start();
        // Set after the start above, which would be refused without motion.
        desk.m().controller.motionAvailable = c.motion;
        const bool playing = view->playing();
        // The state is recorded once the setup is done, because starting a run and changing motion
        // may themselves alter it.
        const std::string lastAction = desk.m().lastAction.get();
        page().forgetScripts();
        desk.forgetOutput();
        desk.settings.resetCounters();
        const std::size_t lines = gameLines();

        page().post(c.handler, c.body);

        // What a refused message must leave behind: the recorded state, no cue and no command. The
        // best is 0 because every case begins without a stored one.
        const Effect unchanged{playing, 0, lastAction, std::nullopt, {}};
        const Effect& expected = c.effect ? *c.effect : unchanged;
        EXPECT_EQ(view->playing(), expected.playing);
        EXPECT_EQ(desk.m().gyroGameActive.get(), expected.playing);
        EXPECT_EQ(view->bestMilliseconds(), expected.best);
        // A new best is written exactly once; with no best there must be no write at all.
        EXPECT_EQ(desk.settings.writes(GyroMiniGameView::bestKey), expected.best != 0 ? 1 : 0);
        EXPECT_EQ(desk.m().lastAction.get(), expected.lastAction);
        EXPECT_EQ(desk.lastCue(), expected.cue);
        EXPECT_EQ(commands(), expected.commands);
        if (!c.effect) {
            // For the start without motion, the one line is the logged request itself; start()
            // then returns without logging.
            EXPECT_EQ(gameLines(), lines + 1);
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(desk.log->contains(c.logged));
        }
        view.reset();
        // The desk is shared by all the cases, so motion and the stored best are put back before
        // the next panel is made.
        desk.m().controller.motionAvailable = true;
        desk.settings.externalRemove(GyroMiniGameView::bestKey);
    }
}

TEST_F(TiltRunPanel, LeavingWithNoRunOnSendsNoCommandAndChangesNothing) {
    show();
    // A marker that would be overwritten if leaving touched the last action.
    desk.m().lastAction = std::string("Tilt left");
    // An ordinary hide, neither spontaneous nor of a minimised window, so the page goes at once
    // without a timer.
    view->hide();
    EXPECT_FALSE(view->hasPage());
    EXPECT_THAT(commands(), IsEmpty());
    EXPECT_THAT(page().texts(), ElementsAre("window.joyHarborGame?.stop()"));  // the page's own teardown
    EXPECT_EQ(desk.m().lastAction.get(), "Tilt left");
    EXPECT_FALSE(desk.m().gyroGameActive.get());
}

TEST_F(TiltRunPanel, LeavingMidRunEndsItAndShowingAgainStartsAfreshButForTheBest) {
    // 1000 + 3711 gives seed 4711, different from the initial 8127, so the return to the initial
    // seed can be seen later.
    randoms = {4711 - 1000};
    show();
    view->start();
    finishMessage(83456);
    // After this the panel has a changed seed, a stored best and no result; the start that follows
    // adds a run to be ended.
    view->newCourse();
    view->start();
    // Kept because page() will mean the second page after the next show. The object itself stays
    // alive in the list.
    SimGamePage* first = pages.back().get();
    first->forgetScripts();
    view->hide();
    EXPECT_FALSE(view->playing());
    EXPECT_FALSE(desk.m().gyroGameActive.get());
    // A single stop: the command that ends the run. The script of the page's own teardown does not
    // wait for an answer and is not counted here.
    EXPECT_THAT(commands(), ElementsAre("window.joyHarborGame?.stop()"));
    EXPECT_FALSE(view->hasPage());
    EXPECT_TRUE(first->detached);

    view->show();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(view->hasPage());
    EXPECT_EQ(view->seed(), 8127);
    EXPECT_FALSE(view->completedTime());
    // The command is back to its default, so numbering starts over for the new page.
    EXPECT_EQ(view->command(), GyroGameCommand{});
    EXPECT_FALSE(trophyShown());
    EXPECT_EQ(view->bestMilliseconds(), 83456);
    page().postType("ready");
    // The new page hears the initial course and no trace of seed 4711, but it does get the best
    // time from before.
    EXPECT_THAT(page().texts(), ElementsAre("window.joyHarborGame?.setMotion(0.000000, 0.000000)",
                                            "window.joyHarborGame?.setCourse(8127)",
                                            "window.joyHarborGame?.setBest(83456.000000)",
                                            "window.joyHarborGame?.setStartEnabled(true)",
                                            "window.joyHarborGame?.setCourse(8127)"));
}

// The window system's hide of a minimised window, which comes spontaneously.
void minimise(QWidget& view) {
    // Sets the window state first, then delivers the hide by hand, so the test does not depend on
    // the platform sending one.
    view.showMinimized();
    QHideEvent hidden;
    // QEvent offers no public setter for this flag; the Qt Test helper class can set it.
    QSpontaneKeyEvent::setSpontaneous(&hidden);
    QCoreApplication::sendEvent(&view, &hidden);
}

TEST_F(TiltRunPanel, MinimisingKeepsTheRunAndThePage) {
    show();
    view->start();
    minimise(*view);
    EXPECT_TRUE(view->playing());
    EXPECT_TRUE(desk.m().gyroGameActive.get());
    EXPECT_TRUE(view->hasPage());
    // Still the first page: showing the panel again resumes it instead of making another.
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_FALSE(page().shown);  // kept, drawing nothing
    view->showNormal();
    EXPECT_TRUE(page().shown);
}

TEST_F(TiltRunPanel, MinimisedForAWhileTheRunAndThePageGoAndComeBackAfreshOnTheNextShow) {
    const double wait = GyroMiniGameView::unshownPageSeconds;
    show();
    view->start();
    minimise(*view);
    // Shown again within the while: the page stays, and the while starts over at the
    // next minimise, not from the first.
    desk.queue.advance(wait / 2);
    view->showNormal();
    minimise(*view);
    // With a wait of 60 s this is 61 s after the first minimise but only 31 s after the second.
    // The first timer would have fired by now had the show not cancelled it.
    desk.queue.advance(wait / 2 + 1);
    EXPECT_TRUE(view->hasPage());
    EXPECT_TRUE(view->playing());
    page().forgetScripts();

    // Now 61 s after the second minimise, past its timer.
    desk.queue.advance(wait / 2);
    EXPECT_FALSE(view->hasPage());
    EXPECT_TRUE(page().detached);
    EXPECT_THAT(commands(), ElementsAre("window.joyHarborGame?.stop()"));
    EXPECT_FALSE(view->playing());
    EXPECT_FALSE(desk.m().gyroGameActive.get());

    view->showNormal();
    // page() means the second page from here on, so the checks below are about the new one.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(view->hasPage());
    EXPECT_TRUE(page().shown);
    EXPECT_EQ(view->command(), GyroGameCommand{});
}

TEST_F(TiltRunPanel, NewCourseTakesSeedsFrom1000To9999OutOfAnyRandomValue) {
    // Both ends of the range and the wrap: 0 gives 1000, 8999 gives 9999, 9000 gives 1000 again,
    // and 12345 leaves 3345 and so gives 4345. The largest 64-bit value shows that narrowing to
    // int cannot turn the seed negative.
    randoms = {0, 8999, 9000, std::numeric_limits<std::uint64_t>::max(), 12345};
    show();
    std::vector<int> seeds;
    for (int i = 0; i < 5; ++i) {
        button("New course")->click();
        seeds.push_back(view->seed());
    }
    EXPECT_THAT(seeds, ElementsAre(1000, 9999, 1000, 1000 + static_cast<int>(std::numeric_limits<std::uint64_t>::max() % 9000),
                                   4345));
    EXPECT_THAT(commands(), ElementsAre("window.joyHarborGame?.setCourse(1000)", "window.joyHarborGame?.setCourse(9999)",
                                        "window.joyHarborGame?.setCourse(1000)", "window.joyHarborGame?.setCourse(" +
                                            std::to_string(seeds[3]) + ")",
                                        "window.joyHarborGame?.setCourse(4345)"));
    view->start();
    EXPECT_FALSE(button("New course")->isEnabled());
}

TEST_F(TiltRunPanel, FormatsWholeHundredthsCutTowardsZero) {
    struct Case {
        double milliseconds;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cutting shows where rounding would go up: 9.99 ms is a usable time yet reads zero, and
    // 59999.9 ms stays at 59.99 seconds instead of becoming a minute. A day gives 1440 minutes,
    // wider than the two digits of padding.
    for (const Case& c : {Case{83456, "01:23.45"}, {90000, "01:30.00"}, {9.99, "00:00.00"}, {10, "00:00.01"},
                          {59999.9, "00:59.99"}, {60000, "01:00.00"}, {599999, "09:59.99"}, {86'400'000, "1440:00.00"},
                          {0, "--:--.--"}, {-10, "--:--.--"}, {nan, "--:--.--"}, {86'400'001, "--:--.--"}}) {
        EXPECT_EQ(GyroMiniGameView::formattedTime(c.milliseconds), c.text) << c.milliseconds;
    }
}

TEST_F(TiltRunPanel, FormatsTheSameUnderAGermanLocale) {
    jh::test::GermanLocale german;
    // Fails outright when the locale cannot be set, since the check below would otherwise pass
    // without testing anything. German writes a comma as the decimal sign.
    ASSERT_TRUE(german.ready());
    EXPECT_EQ(GyroMiniGameView::formattedTime(83456), "01:23.45");
}

TEST_F(TiltRunPanel, AsRootWithoutTheSandboxSwitchShowsWhyInThePagesPlace) {
    // The first text is for the panel, the second for the log.
    refusal = MadeGamePage{nullptr, nullptr, "Tilt Run is unavailable when JoyHarbor runs as root.",
                           "running as root needs QTWEBENGINE_DISABLE_SANDBOX=1"};
    // One value is ready in case newCourse() drew it: the seed would then become 1000, and the
    // last check would notice.
    randoms = {0};
    show();
    EXPECT_FALSE(view->hasPage());
    auto* unavailable = view->findChild<QLabel*>("unavailable");
    EXPECT_TRUE(shown(unavailable));
    EXPECT_EQ(unavailable->text(), "Tilt Run is unavailable when JoyHarbor runs as root.");
    EXPECT_TRUE(desk.log->contains("QTWEBENGINE_DISABLE_SANDBOX=1"));
    // With motion at hand, still nothing to start and no course to change.
    ASSERT_TRUE(desk.m().controller.motionAvailable.get());
    EXPECT_FALSE(button("New course")->isEnabled());
    EXPECT_FALSE(button("Start run")->isEnabled());
    // Called directly, past the disabled buttons, to reach the checks inside the methods
    // themselves.
    view->start();
    view->newCourse();
    EXPECT_FALSE(view->playing());
    EXPECT_FALSE(desk.m().gyroGameActive.get());
    EXPECT_EQ(view->seed(), GyroMiniGameView::initialSeed);
}

}  // namespace
}  // namespace jh::ui
