/*
 * Turns the panel's inputs into script calls on the game page, and the page's messages into the
 * panel's reactions. Setters and telemetry changes end in the coordinator's `update`, which
 * compares each input with what it last pushed and sends the differences. Nothing is pushed until
 * the page posts "ready", which also forgets the earlier pushes so the page gets the full state
 * again. Run commands take a separate path that waits for the page's answer. `make` builds a
 * coordinator for each page and `dismantle` ends it before the page is let go.
 */
#include "app/TiltRunBridge.h"

#include "support/Unicode.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <system_error>
#include <utility>

namespace jh {

namespace {

constexpr std::string_view kHandler = "gyroGame";
constexpr std::string_view kAboutBlank = "about:blank";

// "%.6f" whatever the locale: a dot, no grouping.
void appendFixed(std::string& out, double value) {
    // The largest double has 309 digits before the dot; with sign, dot and six decimals that is
    // 317 characters, so the conversion fits.
    char digits[400];  // the longest fixed double, sign and six decimals included
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out.append(digits, result.ptr);
}

void appendInteger(std::string& out, int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// `scheme` must be given in lower case, since only the URL's letters are lowered. The colon has to
// follow directly: for the scheme "abc", "ABC:x" matches and "abcd:x" does not.
bool startsWithScheme(std::string_view url, std::string_view scheme) {
    if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

// What the page chose (a handler's name, a type) as one line of the log: cut, and
// nothing in it that breaks the line or turns the text around.
std::string pageText(std::string_view text) { return inertLogLine(text); }

}  // namespace

TiltRunBridge::Coordinator::Coordinator(TiltRunBridge& parent, std::shared_ptr<LogSink> log, const Clock* clock)
    : parent_(parent), logger_(std::move(log), std::string(kLogSubsystem), "gyro-game"), clock_(clock) {
    script_.reserve(512);
}

TiltRunBridge::Coordinator::~Coordinator() { logDropped(); }

bool TiltRunBridge::Coordinator::takeLine() {
    using Steady = std::chrono::steady_clock;
    // The injected clock gives seconds, converted to a steady time point so the budget sees one
    // type of time either way.
    const Steady::time_point now =
        clock_ ? Steady::time_point(std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(clock_->uptime())))
               : Steady::now();
    if (!pageLines_.take(now)) return false;
    if (pageLines_.dropped() == 0) return true;
    // The count takes this share of the budget; the line itself needs another, or is
    // counted in turn.
    logDropped();
    return pageLines_.take(now);
}

void TiltRunBridge::Coordinator::logDropped() {
    // A count of zero logs nothing, so the destructor can call this unconditionally. It does not
    // ask the budget itself: `takeLine` has taken a share before calling.
    if (const std::uint64_t dropped = pageLines_.takeDropped())
        logger_.error("Tilt Run %{public}s", droppedLinesText(dropped, "page message line"));
}

// A null `second` makes a call with one argument. "setMotion" with 0.5 and -0.25 becomes
// window.joyHarborGame?.setMotion(0.500000, -0.250000); the `?.` makes it do nothing while the
// page has no such object.
void TiltRunBridge::Coordinator::pushNumbers(std::string_view call, double first, const double* second) {
    script_.assign("window.joyHarborGame?.");
    script_.append(call);
    script_.push_back('(');
    appendFixed(script_, first);
    if (second) {
        script_.append(", ");
        appendFixed(script_, *second);
    }
    script_.push_back(')');
    page_->evaluate(script_);
}

void TiltRunBridge::Coordinator::update() {
    if (!page_ || !isReady_) return;
    const ControllerMotionSample& sample = parent_.sample();
    const double x = sample.gravityX;
    const double y = sample.gravityY;
    // A broken reading is not pushed, and is not remembered as pushed.
    if (std::isfinite(x) && std::isfinite(y) && motionGate_.shouldForward(x, y)) pushNumbers("setMotion", x, &y);
    if (parent_.seed() != lastSeed_) {
        lastSeed_ = parent_.seed();
        script_.assign("window.joyHarborGame?.setCourse(");
        appendInteger(script_, lastSeed_);
        script_.push_back(')');
        page_->evaluate(script_);
    }
    const double best = parent_.bestMilliseconds();
    if (!(best == lastBest_)) {  // a NaN always counts as different
        lastBest_ = best;
        pushNumbers("setBest", best, nullptr);
    }
    // Kept as an int because it has three states: -1 for not told yet, then 0 or 1.
    if (static_cast<int>(parent_.startEnabled()) != lastStartEnabled_) {
        lastStartEnabled_ = parent_.startEnabled();
        page_->evaluate(lastStartEnabled_ ? "window.joyHarborGame?.setStartEnabled(true)"
                                          : "window.joyHarborGame?.setStartEnabled(false)");
    }
    // Commands go last, so the page has already been sent the current seed, best time and start
    // state. A new bridge holds identifier 0, which differs from the -1 set at "ready", so that
    // first command is sent too.
    if (parent_.command().identifier != lastCommandIdentifier_) sendCommand();
}

void TiltRunBridge::Coordinator::sendCommand() {
    const GyroGameCommand& command = parent_.command();
    // Recorded before the early return below, so a replay that is held back is not tried again at
    // the next update.
    lastCommandIdentifier_ = command.identifier;
    GyroGameCommandKind kind = command.kind;
    // The exchange limits this to the first command after "ready". With a run on, even a replayed
    // stop becomes a start; with none on, a replayed reset is dropped, while course and stop go
    // through.
    if (std::exchange(replayCommand_, false)) {
        // A fresh page has no run: during one, start it again; while idle, start and
        // reset would begin or touch a run nobody asked for.
        if (parent_.playing()) {
            kind = GyroGameCommandKind::start;
        } else if (kind == GyroGameCommandKind::start || kind == GyroGameCommandKind::reset) {
            return;
        }
    }
    std::string script = "window.joyHarborGame?.";
    switch (kind) {
        case GyroGameCommandKind::course:
            script += "setCourse(";
            appendInteger(script, parent_.seed());
            script += ')';
            break;
        case GyroGameCommandKind::start:
            script += "start(";
            appendInteger(script, parent_.seed());
            script += ", ";
            appendFixed(script, parent_.bestMilliseconds());
            script += ')';
            break;
        case GyroGameCommandKind::reset: script += "reset()"; break;
        case GyroGameCommandKind::stop: script += "stop()"; break;
    }
    evaluateCritical(kind, std::move(script));
}

void TiltRunBridge::Coordinator::evaluateCritical(GyroGameCommandKind kind, std::string script) {
    if (!page_) return;
    const auto slot = static_cast<std::size_t>(kind);
    // A page that asks for replays without end (a "ready" in a loop) holds one command
    // of each kind, and the log a bounded share of their answers.
    if (awaited_[slot]) {
        // Overwrites a script already waiting. Of three starts sent before the first is answered,
        // the first and third reach the page.
        next_[slot] = std::move(script);
        return;
    }
    // Set before the call, so an answer that arrives during `evaluate` clears it instead of being
    // overwritten.
    awaited_[slot] = true;
    page_->evaluate(script, [this, alive = std::weak_ptr<int>(alive_), kind, slot](const Status& outcome) {
        // Must come before any member is touched: the answer can arrive after the coordinator is
        // destroyed.
        if (alive.expired()) return;
        awaited_[slot] = false;
        const std::string_view operation = enumRow(kind).operation;
        if (takeLine()) {
            if (outcome.ok) {
                logger_.notice("Tilt Run %{public}s delivered", operation);
            } else {
                logger_.error("Tilt Run %{public}s failed: %{public}s", operation, pageText(outcome.error));
            }
        }
        // `awaited_` is already false here; otherwise this call would only queue the script again.
        // A failed command is logged but not resent, and the waiting one goes out after either
        // outcome.
        if (auto next = std::exchange(next_[slot], std::nullopt)) evaluateCritical(kind, std::move(*next));
    });
}

// The checks go from the handler to the body to its type, since a lookup by key needs an object.
// Each refusal is logged only if the budget allows, and changes nothing else.
void TiltRunBridge::Coordinator::didReceive(std::string_view handler, const Json& body) {
    if (handler != kHandler) {
        if (takeLine()) logger_.error("Tilt Run message to the unknown handler %{public}s ignored", pageText(handler));
        return;
    }
    if (!body.is_object()) {
        if (takeLine()) logger_.error("Tilt Run message ignored: its body is not an object");
        return;
    }
    const auto type = body.find("type");
    if (type == body.end() || !type->is_string()) {
        if (takeLine()) logger_.error("Tilt Run message ignored: it has no text \"type\"");
        return;
    }
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "ready") {
        // The page may post "ready" again after a reload, when it knows nothing of the earlier
        // pushes. The gate and the remembered values start over so that the update below compares
        // against a blank page.
        motionGate_ = MotionSampleForwardingGate(0.002);
        lastCommandIdentifier_ = -1;
        lastSeed_ = -1;
        lastBest_ = -1.0;
        lastStartEnabled_ = -1;
        isReady_ = true;
        replayCommand_ = true;
        if (takeLine()) logger_.notice("Tilt Run JavaScript bridge ready");
        // During the load in `make` the page is not set yet; the update at the end of `make` then
        // does this push.
        if (page_) update();
    } else if (name == "start") {
        if (takeLine()) logger_.notice("Tilt Run start requested from WebKit");
        if (parent_.reactions().startRequested) parent_.reactions().startRequested();
    } else if (name == "finish") {
        receiveFinish(body);
    } else if (name == "fall") {
        if (parent_.reactions().fall) parent_.reactions().fall();
    } else if (name == "token") {
        if (parent_.reactions().token) parent_.reactions().token();
    } else {
        if (takeLine()) logger_.error("Tilt Run message of the unknown type %{public}s ignored", pageText(name));
    }
}

void TiltRunBridge::Coordinator::receiveFinish(const Json& body) {
    const auto elapsed = body.find("elapsedMilliseconds");
    if (elapsed == body.end() || !elapsed->is_number()) {
        if (takeLine()) logger_.error("Tilt Run finish ignored: it has no numeric \"elapsedMilliseconds\"");
        return;
    }
    const double milliseconds = elapsed->get<double>();
    // Zero, negative times and anything over 86,400,000 ms stop here, before the run state is
    // looked at.
    if (!isUsableRunTime(milliseconds)) {
        if (!takeLine()) return;
        // The shortest form of a double needs at most 24 characters, so 32 are enough.
        char shortest[32];
        const auto written = std::to_chars(shortest, shortest + sizeof shortest, milliseconds);
        logger_.error("Tilt Run finish ignored: %{public}s ms is no time above 0 and at most 24 hours",
                      std::string_view(shortest, written.ptr));
        return;
    }
    // A page that finishes while no run is on (the run was just stopped) records nothing.
    if (!parent_.playing()) {
        if (takeLine()) logger_.notice("Tilt Run finish ignored: no run is on");
        return;
    }
    if (parent_.reactions().finished) parent_.reactions().finished(milliseconds);
}

// "about:blank" must match exactly, whereas the game's scheme matches in any letter case.
bool TiltRunBridge::Coordinator::decidePolicy(std::string_view url) const {
    return url == kAboutBlank || startsWithScheme(url, kGamePageScheme);
}

void TiltRunBridge::Coordinator::processTerminated() {
    if (takeLine()) logger_.error("Tilt Run WebKit process terminated; reloading");
    // Holds back every push until the reloaded page posts "ready", which then replays the state
    // and, during a run, starts it again.
    isReady_ = false;
    if (page_) page_->reload();
}

TiltRunBridge::TiltRunBridge(GyroTelemetry& telemetry, Reactions reactions, std::shared_ptr<LogSink> log,
                             const Clock* clock)
    : telemetry_(telemetry), reactions_(std::move(reactions)), log_(std::move(log)), clock_(clock) {
    // Telemetry may change before `make` or after `dismantle`; `update` then finds no coordinator
    // and does nothing.
    telemetryObserver_ = telemetry_.sample.observe([this](const ControllerMotionSample&) { update(); });
}

void TiltRunBridge::update() {
    if (coordinator_) coordinator_->update();
}

TiltRunBridge::~TiltRunBridge() { dismantle(); }

void TiltRunBridge::make(GamePage& page) {
    dismantle();
    page_ = &page;
    // One coordinator per page: a new page is loading and knows nothing yet.
    coordinator_ = std::make_unique<Coordinator>(*this, log_, clock_);
    Coordinator& coordinator = *coordinator_;
    // The handlers hold a plain reference to the coordinator, so they may be used only until
    // `dismantle` detaches the page. They are set before loading so that messages and navigation
    // during the load are handled.
    page.setEvents({
        .message = [&coordinator](std::string_view handler, const Json& body) { coordinator.didReceive(handler, body); },
        .processEnded = [&coordinator] { coordinator.processTerminated(); },
        .allowNavigation = [&coordinator](std::string_view url) { return coordinator.decidePolicy(url); },
    });
    if (!page.loadRoot()) page.loadHtml(kTiltRunMissingHtml);
    coordinator.setPage(&page);
    coordinator.update();
}

// Clearing `page_` first makes a second call, such as the destructor's, return at once. Destroying
// the coordinator logs its dropped lines and silences answers still awaited. The stop is sent
// directly and after detaching, so nothing the page posts in reply comes back here.
void TiltRunBridge::dismantle() {
    if (!page_) return;
    GamePage& page = *std::exchange(page_, nullptr);
    coordinator_.reset();
    page.detach();
    page.evaluate("window.joyHarborGame?.stop()");
}

void TiltRunBridge::setSeed(int seed) {
    seed_ = seed;
    update();
}

void TiltRunBridge::setBestMilliseconds(double best) {
    best_ = best;
    update();
}

// A new identifier is sent at once, if the page is ready, with the seed and best time held at that
// moment. Set those first when they change together with a start.
void TiltRunBridge::setCommand(GyroGameCommand command) {
    command_ = command;
    update();
}

// The run state itself is not pushed. It is read when a command is replayed and when the page
// reports a finish, so it must be true before a finish can count.
void TiltRunBridge::setPlaying(bool playing) {
    playing_ = playing;
    update();
}

void TiltRunBridge::setStartEnabled(bool enabled) {
    startEnabled_ = enabled;
    update();
}

}  // namespace jh
