#pragma once
// The only link between the Tilt Run panel and its game page: pushes the
// controller's tilt, the course seed, the best time and run commands into the
// page's object `window.joyHarborGame`, turns what the page posts to "gyroGame"
// into the panel's reactions, keeps the page from navigating away from its own
// files and reloads it when its content process ends. It holds what the page is
// told (course seed, best time, run state, last command), the one copy the panel
// reads back. Main thread only.

#include "platform/Clock.h"
#include "platform/GamePage.h"
#include "platform/Logger.h"
#include "profiles/GyroModels.h"
#include "support/EnumTable.h"
#include "support/Json.h"
#include "support/LogLineBudget.h"
#include "support/Signal.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jh {

enum class GyroGameCommandKind { course, start, reset, stop };

struct GyroGameCommandKindRow {
    GyroGameCommandKind value;
    std::string_view name;
    std::string_view operation;  // as its delivery is logged
};

}  // namespace jh

template <>
struct jh::EnumTable<jh::GyroGameCommandKind> {
    using Kind = jh::GyroGameCommandKind;
    static constexpr std::array<jh::GyroGameCommandKindRow, 4> rows{{
        {Kind::course, "course", "set course"},
        {Kind::start, "start", "start run"},
        {Kind::reset, "reset", "reset run"},
        {Kind::stop, "stop", "stop run"},
    }};
};
static_assert(jh::enumTableIsWellFormed<jh::GyroGameCommandKind>());

namespace jh {

// The last run command for the page; the bridge carries out each identifier once.
struct GyroGameCommand {
    int identifier = 0;
    GyroGameCommandKind kind = GyroGameCommandKind::course;
    bool operator==(const GyroGameCommand&) const = default;
};

// A run takes more than 0 ms and at most a day; anything else a page reports (or a
// stored best holds) is no time.
inline constexpr double kLongestRunMilliseconds = 86'400'000;
inline bool isUsableRunTime(double milliseconds) {
    return std::isfinite(milliseconds) && milliseconds > 0 && milliseconds <= kLongestRunMilliseconds;
}

// Shown when the page's files are not installed.
inline constexpr std::string_view kTiltRunMissingHtml =
    "<p style='font: 14px sans-serif'>Tilt Run resources are missing.</p>";

class TiltRunBridge {
public:
    struct Reactions {
        std::function<void()> startRequested;
        std::function<void(double milliseconds)> finished;  // only usable times, only during a run
        std::function<void()> fall;
        std::function<void()> token;
    };

    // The page's script-message handler and navigation policy, one per page.
    class Coordinator {
    public:
        Coordinator(TiltRunBridge& parent, std::shared_ptr<LogSink> log, const Clock* clock);
        // Says how many of the page's lines the budget dropped, if any.
        ~Coordinator();
        Coordinator(const Coordinator&) = delete;
        Coordinator& operator=(const Coordinator&) = delete;

        // Pushes what changed since the last push; nothing before the page is ready.
        void update();
        // Sends a run command and logs whether it was delivered. One of each kind is
        // awaited at a time: the latest that comes meanwhile waits for its answer.
        void evaluateCritical(GyroGameCommandKind kind, std::string script);
        void didReceive(std::string_view handler, const Json& body);
        bool decidePolicy(std::string_view url) const;
        void processTerminated();

        void setPage(GamePage* page) { page_ = page; }

    private:
        void receiveFinish(const Json& body);
        void sendCommand();
        void pushNumbers(std::string_view call, double first, const double* second);
        // Whether a line about what the page posted may be logged now; says first how
        // many were dropped before it, within the same budget.
        bool takeLine();
        void logDropped();

        TiltRunBridge& parent_;
        Logger logger_;
        const Clock* clock_;
        // A page may post without end: what it posts costs the log a bounded share.
        LogLineBudget pageLines_;
        bool isReady_ = false;
        int lastCommandIdentifier_ = -1;
        int lastSeed_ = -1;
        double lastBest_ = -1.0;
        int lastStartEnabled_ = -1;
        MotionSampleForwardingGate motionGate_{0.002};
        // The first command after "ready" replays the one in force.
        bool replayCommand_ = false;
        GamePage* page_ = nullptr;
        std::string script_;  // reused for every push, so a push allocates nothing
        // Per command kind: whether one is awaited, and the one to send once it is answered.
        std::array<bool, caseCount<GyroGameCommandKind>()> awaited_{};
        std::array<std::optional<std::string>, caseCount<GyroGameCommandKind>()> next_;
        // Gone with the coordinator: an answer that comes later is not heard.
        std::shared_ptr<int> alive_ = std::make_shared<int>();
    };

    // `clock` times the budget of lines about what the page posts (a steady clock by default).
    TiltRunBridge(GyroTelemetry& telemetry, Reactions reactions, std::shared_ptr<LogSink> log,
                  const Clock* clock = nullptr);
    ~TiltRunBridge();
    TiltRunBridge(const TiltRunBridge&) = delete;
    TiltRunBridge& operator=(const TiltRunBridge&) = delete;

    // Takes `page` (which must outlive `dismantle()`), routes its events here and
    // loads the game, or the missing-files text when the page has no game files.
    void make(GamePage& page);
    // Tells the page to stop and stops hearing it. Runs at destruction too.
    void dismantle();

    // The inputs; each set runs an update, as does every telemetry change.
    void setSeed(int seed);
    void setBestMilliseconds(double best);
    void setCommand(GyroGameCommand command);
    // While a run is on, a reloaded page is told to start again.
    void setPlaying(bool playing);
    // Whether the page's own start button may ask for a run (not without motion).
    void setStartEnabled(bool enabled);

    const ControllerMotionSample& sample() const { return telemetry_.sample.get(); }
    int seed() const { return seed_; }
    double bestMilliseconds() const { return best_; }
    const GyroGameCommand& command() const { return command_; }
    bool playing() const { return playing_; }
    bool startEnabled() const { return startEnabled_; }
    const Reactions& reactions() const { return reactions_; }

private:
    void update();

    GyroTelemetry& telemetry_;
    Reactions reactions_;
    int seed_ = 8127;
    double best_ = 0;
    GyroGameCommand command_;
    bool playing_ = false;
    bool startEnabled_ = true;
    std::shared_ptr<LogSink> log_;
    const Clock* clock_;
    std::unique_ptr<Coordinator> coordinator_;
    GamePage* page_ = nullptr;
    Connection telemetryObserver_;
};

}  // namespace jh
