// The page bridge on a scripted page: what is pushed when, in which words, and what
// the page's messages and its process's end lead to.
#include "app/TiltRunBridge.h"

#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimGamePage.h"
#include "support/Unicode.h"
#include "testsupport/GermanLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace jh {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kSetCourse8127 = "window.joyHarborGame?.setCourse(8127)";

struct TiltRunBridge : ::testing::Test {
    GyroTelemetry telemetry;
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    ManualClock clock;
    int startRequests = 0;
    std::vector<double> finishes;
    int falls = 0;
    int tokens = 0;
    SimGamePage page;  // outlives the view, which tells it to stop at the end
    jh::TiltRunBridge view{telemetry,
                        {.startRequested = [this] { ++startRequests; },
                         .finished = [this](double ms) { finishes.push_back(ms); },
                         .fall = [this] { ++falls; },
                         .token = [this] { ++tokens; }},
                        log, &clock};

    void tilt(double x, double y) {
        ControllerMotionSample sample = ControllerMotionSample::resting();
        sample.gravityX = x;
        sample.gravityY = y;
        telemetry.sample = sample;
    }
    // Made and ready, with what the first push sent forgotten.
    void ready() {
        view.make(page);
        page.postType("ready");
        page.forgetScripts();
    }
    void command(GyroGameCommandKind kind) {
        view.setCommand({view.command().identifier + 1, kind});
    }
};

TEST_F(TiltRunBridge, SendsNothingBeforeReadyThenTiltCourseBestAndTheCommandInOrder) {
    view.make(page);
    EXPECT_EQ(page.loaded, SimGamePage::Loaded::root);
    tilt(0.1, 0.2);
    view.setSeed(4711);
    view.setBestMilliseconds(83456);
    command(GyroGameCommandKind::course);
    EXPECT_THAT(page.scripts, IsEmpty());

    page.postType("ready");
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.setMotion(0.100000, 0.200000)",
                                          "window.joyHarborGame?.setCourse(4711)",
                                          "window.joyHarborGame?.setBest(83456.000000)",
                                          "window.joyHarborGame?.setStartEnabled(true)",
                                          "window.joyHarborGame?.setCourse(4711)"));
    EXPECT_FALSE(page.scripts[3].answered);
    EXPECT_TRUE(page.scripts[4].answered);  // the command waits for its answer
    EXPECT_TRUE(log->contains("Tilt Run JavaScript bridge ready"));
}

TEST_F(TiltRunBridge, WritesTheCallsWithSixDecimalsAndPlainIntegers) {
    ready();
    tilt(-0.25, 0.5);
    view.setBestMilliseconds(0.1);
    view.setSeed(4711);
    view.setBestMilliseconds(0);
    command(GyroGameCommandKind::start);
    command(GyroGameCommandKind::reset);
    command(GyroGameCommandKind::stop);
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.setMotion(-0.250000, 0.500000)",
                                          "window.joyHarborGame?.setBest(0.100000)",
                                          "window.joyHarborGame?.setCourse(4711)",
                                          "window.joyHarborGame?.setBest(0.000000)",
                                          "window.joyHarborGame?.start(4711, 0.000000)",
                                          "window.joyHarborGame?.reset()", "window.joyHarborGame?.stop()"));
}

TEST_F(TiltRunBridge, TellsThePagesStartButtonWhetherItMayAskOnlyWhenThatChanges) {
    ready();
    view.setStartEnabled(false);
    view.setStartEnabled(false);
    view.setStartEnabled(true);
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.setStartEnabled(false)",
                                          "window.joyHarborGame?.setStartEnabled(true)"));
}

// German number punctuation for C++ streams, as de_DE has it.
struct GermanPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// German numbers in C and in C++ (a comma, a point every three digits) change none of it.
TEST_F(TiltRunBridge, WritesTheSameCallsUnderAGermanLocale) {
    jh::test::GermanLocale german;
    ASSERT_TRUE(german.ready());
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GermanPunctuation));
    ready();
    tilt(-0.25, 0.5);
    view.setSeed(4711);
    view.setBestMilliseconds(83456);
    command(GyroGameCommandKind::start);
    std::locale::global(previous);
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.setMotion(-0.250000, 0.500000)",
                                          "window.joyHarborGame?.setCourse(4711)",
                                          "window.joyHarborGame?.setBest(83456.000000)",
                                          "window.joyHarborGame?.start(4711, 83456.000000)"));
}

TEST_F(TiltRunBridge, PushesATiltOnlyWhenAnAxisMovedByMoreThanTheGate) {
    ready();  // pushed (0, 0)
    tilt(0.002, 0);  // exactly 0.002 away: 0.002 - 0 is exact in binary
    tilt(0.002, -0.002);
    EXPECT_THAT(page.scripts, IsEmpty());
    tilt(0.0021, 0);
    tilt(0.0021, 0.0042);
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.setMotion(0.002100, 0.000000)",
                                          "window.joyHarborGame?.setMotion(0.002100, 0.004200)"));
}

TEST_F(TiltRunBridge, NeverPushesABrokenTiltAndKeepsTheLastGoodOneAsReference) {
    ready();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (auto [x, y] : {std::pair{nan, 0.5}, {0.5, nan}, {inf, 0.0}, {0.0, -inf}}) tilt(x, y);
    EXPECT_THAT(page.scripts, IsEmpty());
    tilt(0.001, 0.001);  // within the gate of the (0, 0) pushed on "ready"
    EXPECT_THAT(page.scripts, IsEmpty());
}

TEST_F(TiltRunBridge, ResendsOnlyWhatChanged) {
    ready();
    view.setSeed(8127);
    view.setBestMilliseconds(0);
    view.setCommand(view.command());
    view.setPlaying(false);
    tilt(0, 0);
    EXPECT_THAT(page.scripts, IsEmpty());

    command(GyroGameCommandKind::reset);
    command(GyroGameCommandKind::reset);  // the same kind under a new identifier acts again
    view.setSeed(1000);
    view.setSeed(1000);
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.reset()", "window.joyHarborGame?.setCourse(1000)"));
    // Once the first is answered.
    page.forgetScripts();
    while (page.answerNext()) {
    }
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.reset()"));
}

TEST_F(TiltRunBridge, LogsEachCommandAsDeliveredOrFailedWithItsOperation) {
    ready();
    page.answerNext();  // the replayed course of "ready"
    command(GyroGameCommandKind::start);
    command(GyroGameCommandKind::reset);
    command(GyroGameCommandKind::stop);
    ASSERT_EQ(page.waiting(), 3u);
    log->entries.clear();
    page.answerNext();
    page.answerNext(Status::failure("err:TypeError: boom"));
    page.answerNext(Status::failure("the page went away"));
    ASSERT_EQ(log->entries.size(), 3u);
    EXPECT_EQ(log->entries[0].message, "Tilt Run start run delivered");
    EXPECT_EQ(log->entries[0].level, LogLevel::notice);
    EXPECT_EQ(log->entries[1].message, "Tilt Run reset run failed: err:TypeError: boom");
    EXPECT_EQ(log->entries[1].level, LogLevel::error);
    EXPECT_EQ(log->entries[2].message, "Tilt Run stop run failed: the page went away");
    for (const auto& entry : log->entries) EXPECT_EQ(entry.category, "gyro-game");
}

// A page that posts "ready" without end is replayed each time, but the bridge awaits
// one command of a kind at a time: the latest waits for the answer, then goes.
TEST_F(TiltRunBridge, AReadyFloodHoldsOneAwaitedCommandOfAKindAndLogsWithinTheBudget) {
    ready();
    ASSERT_EQ(page.waiting(), 1u);  // the replayed course
    log->entries.clear();
    for (int i = 0; i < 5000; ++i) page.postType("ready");
    EXPECT_EQ(page.waiting(), 1u);
    command(GyroGameCommandKind::stop);  // another kind goes at once
    EXPECT_EQ(page.waiting(), 2u);
    page.forgetScripts();
    page.answerNext();
    // The course that waited is sent now, once.
    EXPECT_THAT(page.texts(), ElementsAre(kSetCourse8127));
    EXPECT_EQ(page.waiting(), 2u);
    page.answerNext();
    page.answerNext();
    EXPECT_EQ(page.waiting(), 0u);
    EXPECT_LE(log->entries.size(), std::size_t(LogLineBudget::kBurst));
}

// Whether to reload is the page's to refuse; the line for each end is the budget's.
TEST_F(TiltRunBridge, ARendererThatEndsWithoutEndIsLoggedWithinTheBudget) {
    ready();
    log->entries.clear();
    clock.advance(60);  // the "ready" line's share is back
    for (int i = 0; i < 5000; ++i) page.endProcess();
    EXPECT_EQ(page.reloads, 5000);
    EXPECT_EQ(log->entries.size(), std::size_t(LogLineBudget::kBurst));
    EXPECT_TRUE(log->contains("Tilt Run WebKit process terminated; reloading"));
}

TEST_F(TiltRunBridge, AllowsOnlyThePagesOwnFilesAndAboutBlank) {
    view.make(page);
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"joyharbor-game://tiltrun/index.html", true},
                          {"JoyHarbor-Game://tiltrun/course.js", true},
                          {"about:blank", true},
                          {"about:blank#top", false},
                          {"about:srcdoc", false},
                          {"file:///usr/share/joyharbor/GyroGame/index.html", false},
                          {"https://example.com/", false},
                          {"joyharbor-games://tiltrun/index.html", false},
                          {"joyharbor-game", false},
                          {"", false}}) {
        EXPECT_EQ(page.navigate(c.url), c.allowed) << c.url;
    }
}

TEST_F(TiltRunBridge, ShowsTheMissingFilesTextWhenThePageHasNone) {
    page.rootPresent = false;
    view.make(page);
    EXPECT_EQ(page.loaded, SimGamePage::Loaded::html);
    EXPECT_EQ(page.html, "<p style='font: 14px sans-serif'>Tilt Run resources are missing.</p>");
}

TEST_F(TiltRunBridge, AfterTheProcessEndsStaysSilentUntilReadyThenReplaysOnlyWhatAFreshPageShouldRun) {
    struct Case {
        const char* name;
        std::vector<GyroGameCommandKind> commands;
        bool playing;
        std::vector<std::string> replayed;  // after tilt, course and best
    };
    using K = GyroGameCommandKind;
    const std::vector<Case> cases = {
        {"a run on", {K::start}, true, {"window.joyHarborGame?.start(8127, 0.000000)"}},
        {"a run reset", {K::start, K::reset}, true, {"window.joyHarborGame?.start(8127, 0.000000)"}},
        {"a run finished", {K::start}, false, {}},
        {"a run finished and reset before", {K::start, K::reset}, false, {}},
        {"a run stopped", {K::start, K::stop}, false, {"window.joyHarborGame?.stop()"}},
        {"a new course", {K::course}, false, {kSetCourse8127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimGamePage fresh;
        page.forgetScripts();
        view.make(fresh);
        fresh.postType("ready");
        for (K kind : c.commands) command(kind);
        view.setPlaying(c.playing);
        fresh.forgetScripts();
        fresh.endProcess();
        EXPECT_EQ(fresh.reloads, 1);
        EXPECT_TRUE(log->contains("Tilt Run WebKit process terminated; reloading"));
        tilt(0.3, 0.3);
        view.setBestMilliseconds(0);
        EXPECT_THAT(fresh.scripts, IsEmpty());

        fresh.postType("ready");
        std::vector<std::string> expected = {"window.joyHarborGame?.setMotion(0.300000, 0.300000)", kSetCourse8127,
                                             "window.joyHarborGame?.setBest(0.000000)",
                                             "window.joyHarborGame?.setStartEnabled(true)"};
        expected.insert(expected.end(), c.replayed.begin(), c.replayed.end());
        EXPECT_EQ(fresh.texts(), expected);
        // Later commands go out as usual.
        fresh.forgetScripts();
        command(K::reset);
        EXPECT_THAT(fresh.texts(), ElementsAre("window.joyHarborGame?.reset()"));
        view.dismantle();
        tilt(0, 0);
        view.setPlaying(false);
    }
}

// A page may post without end, and choose every text: what the bridge logs about it
// stays a bounded number of short lines, each one line, and says how many it dropped.
TEST_F(TiltRunBridge, APageFloodingBadMessagesGetsTheLogsBudgetAndACount) {
    ready();
    log->entries.clear();
    clock.advance(60);  // the "ready" line's share is back
    std::string chosen(10'000, 'x');
    chosen[5000] = '\n';  // a forged second line, were it logged whole
    const Json badFinish{{"type", "finish"}, {"elapsedMilliseconds", chosen}};
    const std::vector<std::pair<std::string, Json>> bad = {
        {"gyroGame", Json{{"type", chosen}}},
        {chosen, Json{{"type", "start"}}},
        {"gyroGame", Json(chosen)},
        {"gyroGame", Json{{"kind", chosen}}},
        {"gyroGame", badFinish},
        {"gyroGame", Json{{"type", "finish"}, {"elapsedMilliseconds", -1}}},
    };
    const int flood = 20'000;
    for (int i = 0; i < flood; ++i) page.post(bad[i % bad.size()].first, bad[i % bad.size()].second);
    EXPECT_EQ(log->entries.size(), std::size_t(LogLineBudget::kBurst));
    std::size_t bytes = 0;
    for (const auto& entry : log->entries) {
        EXPECT_EQ(entry.message.find('\n'), std::string::npos);
        EXPECT_LE(graphemeCount(entry.message), kLogLineGraphemes + 60) << entry.message.substr(0, 80);
        bytes += entry.message.size();
    }
    EXPECT_LE(bytes, LogLineBudget::kBurst * (kLogLineGraphemes * 4 + 60));
    EXPECT_TRUE(log->contains("Tilt Run message of the unknown type xxx"));
    EXPECT_EQ(startRequests, 0);

    // Ten seconds on, the next line first says what the budget dropped, within the
    // budget's share of those seconds; the rest of the share goes to later lines.
    clock.advance(10);
    const std::size_t share = 10 * LogLineBudget::kPerSecond;
    for (int i = 0; i < flood; ++i) page.post("gyroGame", Json{{"type", chosen}});
    ASSERT_EQ(log->entries.size(), std::size_t(LogLineBudget::kBurst) + share);
    EXPECT_EQ(log->entries[LogLineBudget::kBurst].message,
              "Tilt Run …dropped " + std::to_string(flood - LogLineBudget::kBurst) + " page message lines");
    // The page going says the count of what is still untold.
    view.dismantle();
    EXPECT_EQ(log->entries.back().message,
              "Tilt Run …dropped " + std::to_string(flood - (share - 1)) + " page message lines");
}

TEST_F(TiltRunBridge, TearingDownTellsThePageToStopAndHearsNoMore) {
    ready();
    view.dismantle();
    EXPECT_THAT(page.texts(), ElementsAre("window.joyHarborGame?.stop()"));
    EXPECT_FALSE(page.scripts[0].answered);
    EXPECT_TRUE(page.detached);
    page.forgetScripts();
    page.postType("start");
    tilt(0.5, 0.5);
    command(GyroGameCommandKind::start);
    EXPECT_EQ(startRequests, 0);
    EXPECT_THAT(page.scripts, IsEmpty());
}

}  // namespace
}  // namespace jh
