/*
 * Turns an action into keystrokes, application launches, links or accessibility presses, and keeps
 * a status text of the outcome. run() finds the action in one of two tables checked at compile
 * time, one for single keystrokes and one for the other steps, and passes it to a helper that
 * works through the injector, workspace, accessibility tree, alert or queue. The helpers share
 * lastResult, written mostly by succeed() and fail(). Some keys stay down between calls, for
 * dictation, push to talk and the application switcher, so a start needs its matching stop.
 * Palette commands finish later, on the queue.
 */
#include "automation/CodexAutomation.h"

#include "support/PercentEncoding.h"
#include "support/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace jh {

namespace K = KeyCodes;

namespace {

constexpr EventFlags shift = KeyFlags::shift;
constexpr EventFlags control = KeyFlags::control;
constexpr EventFlags option = KeyFlags::option;
constexpr EventFlags cmd = KeyFlags::command;

constexpr const char* permissionRequired = "Accessibility permission is required for controller actions";

constexpr std::string_view teamsIdentifiers[] = {"com.microsoft.teams2", "com.microsoft.teams"};
constexpr std::string_view zoomIdentifier = "us.zoom.xos";
constexpr std::string_view keynoteIdentifier = "com.apple.iWork.Keynote";

// No identifier, as when nothing is in front, counts as not Teams, so the callers go on to their
// default keys.
bool isTeams(const std::optional<std::string>& identifier) {
    return identifier && (*identifier == teamsIdentifiers[0] || *identifier == teamsIdentifiers[1]);
}

// The first exact label also names the button in status texts, so its place matters: a failed
// approval search reads "No approve request is visible" whichever of the four words the
// application uses.
constexpr std::array<std::string_view, 4> approveExact{"Approve", "Allow", "Run", "Accept"};
// The trailing space keeps longer words out. "Run tests" begins with "Run " and matches, while
// "Running" neither equals "Run" nor begins with "Run ".
constexpr std::array<std::string_view, 4> approvePrefixes{"Approve ", "Allow ", "Run ", "Accept "};
constexpr std::array<std::string_view, 3> declineExact{"Decline", "Deny", "Reject"};
constexpr std::array<std::string_view, 3> declinePrefixes{"Decline ", "Deny ", "Reject "};
constexpr std::array<std::string_view, 3> claudeSidebarLabels{"Open sidebar", "Close sidebar", "Toggle sidebar"};
constexpr std::array<std::string_view, 1> claudeCodeLabels{"Code"};
constexpr std::array<std::string_view, 1> claudeProjectsLabels{"Projects"};
constexpr std::array<std::string_view, 2> teamsChatLabels{"Chat", "Show conversation"};
constexpr std::array<std::string_view, 3> teamsParticipantsLabels{"People", "Participants", "Show participants"};

// Guarded deletion refuses a focused element whose role is not in this list, before it looks at
// the value.
constexpr std::array<std::string_view, 3> clearableRoles{"AXTextArea", "AXTextField", "AXComboBox"};

// UTF-16 is what type() cuts into chunks. ICU turns ill-formed UTF-8 into replacement characters
// instead of failing, so typing goes on after a bad byte.
std::u16string utf16(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), text.getBuffer() + text.length());
}

icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

}  // namespace

// The label lists folded once per search, so each of many elements costs one
// conversion of its own label.
struct ButtonMatcher {
    // Converts the labels into strings of its own, so the spans passed in need to live only until
    // the constructor returns.
    explicit ButtonMatcher(ButtonLabels labels) {
        for (auto exact : labels.exact) this->exact.push_back(unicode(exact).foldCase());
        for (auto prefix : labels.prefixes) prefixes.push_back(unicode(prefix).toLower(icu::Locale::getRoot()));
    }

    // Equal to an exact label ignoring case, or, in lower case, beginning with a prefix.
    bool matches(std::string_view label) const {
        // Exact labels are compared in folded form and prefixes in lower case, each in the form
        // the constructor stored. "ALLOW once" equals no exact label but begins with "allow ", so
        // it matches; "Allowed" fails both tests.
        const icu::UnicodeString text = unicode(label);
        icu::UnicodeString folded = text;
        folded.foldCase();
        for (const auto& candidate : exact)
            if (folded == candidate) return true;
        icu::UnicodeString lower = text;
        lower.toLower(icu::Locale::getRoot());
        for (const auto& prefix : prefixes)
            if (lower.startsWith(prefix)) return true;
        return false;
    }

    std::vector<icu::UnicodeString> exact;
    std::vector<icu::UnicodeString> prefixes;
};

namespace {

// Puts a label into the middle of a status sentence, turning "Approve" into "approve".
std::string lowercase(std::string_view text) {
    icu::UnicodeString value = unicode(text);
    value.toLower(icu::Locale::getRoot());
    std::string out;
    value.toUTF8String(out);
    return out;
}

}  // namespace

namespace AutomationLabels {
// The step table below keeps pointers to these two objects, so they need static storage.
const ButtonLabels approve{approveExact, approvePrefixes};
const ButtonLabels decline{declineExact, declinePrefixes};
}  // namespace AutomationLabels

// Trust is read here without asking for it. Later requestAccessibility() stores a fresh answer,
// and trustGate() asks the injector again for as long as the stored one is false.
CodexAutomation::CodexAutomation(InputInjector& injector, Workspace& workspace, AccessibilityTree& accessibility,
                                 ConfirmationAlert& alert, MainQueue& queue)
    : accessibilityTrusted(injector.isTrusted()),
      injector_(injector),
      workspace_(workspace),
      accessibility_(accessibility),
      alert_(alert),
      queue_(queue) {}

// ---------------------------------------------------------------------------
// Single keystrokes

namespace {

using M = MappedAction;

// The last field tells the two groups apart: codex() marks a stroke meant for Codex, front() one
// meant for whatever application is in front.
constexpr Keystroke codex(KeyCode code, EventFlags flags) { return {code, flags, true}; }
constexpr Keystroke front(KeyCode code, EventFlags flags = 0) { return {code, flags, false}; }

struct ActionKeystroke {
    MappedAction action;
    Keystroke stroke;
};

// Every action of the keystroke kind, and the two task steps whose fallback, with no
// task listed, is the Codex app's own shortcut.
constexpr auto actionKeystrokes = std::to_array<ActionKeystroke>({
    {M::codexSend, codex(K::returnKey, 0)},
    {M::codexStop, codex(K::escape, 0)},
    {M::codexReview, codex(K::b, option | cmd)},
    {M::codexNewTask, codex(K::n, cmd)},
    {M::codexCommandMenu, codex(K::p, shift | cmd)},
    {M::codexPreviousTask, codex(K::leftBracket, shift | cmd)},
    {M::codexNextTask, codex(K::rightBracket, shift | cmd)},
    {M::codexBack, codex(K::leftBracket, cmd)},
    {M::codexForward, codex(K::rightBracket, cmd)},
    {M::codexSidebar, codex(K::b, cmd)},
    {M::codexQuickChat, codex(K::n, option | cmd)},
    {M::codexTerminal, codex(K::grave, control)},
    {M::claudeNewChat, front(K::n, cmd)},
    {M::presentationNext, front(K::rightArrow)},
    {M::presentationPrevious, front(K::leftArrow)},
    {M::presentationBlackScreen, front(K::b)},
    {M::presentationPointer, front(K::c)},
    {M::presentationNotesUp, front(K::u)},
    {M::presentationNotesDown, front(K::d)},
    {M::presentationExit, front(K::escape)},
    {M::slackJumpConversation, front(K::k, cmd)},
    {M::slackPreviousUnread, front(K::upArrow, option | shift)},
    {M::slackNextUnread, front(K::downArrow, option | shift)},
    {M::slackThreads, front(K::t, shift | cmd)},
    {M::slackActivity, front(K::m, shift | cmd)},
    {M::slackHuddle, front(K::h, shift | cmd)},
    {M::mailArchive, front(K::a, control | cmd)},
    {M::mailReply, front(K::r, cmd)},
    {M::mailUnread, front(K::u, shift | cmd)},
    {M::photosFavorite, front(K::period)},
    {M::photosEdit, front(K::returnKey)},
    {M::photosRotate, front(K::r, cmd)},
    {M::photosInfo, front(K::i, cmd)},
    {M::timelinePlayPause, front(K::space)},
    {M::timelineReverse, front(K::j)},
    {M::timelinePause, front(K::k)},
    {M::timelineForward, front(K::l)},
    {M::timelineMarkIn, front(K::i)},
    {M::timelineMarkOut, front(K::o)},
    {M::timelinePreviousEdit, front(K::upArrow)},
    {M::timelineNextEdit, front(K::downArrow)},
    {M::timelineRecord, front(K::r)},
    {M::timelineRewind, front(K::comma)},
    {M::timelineFastForward, front(K::period)},
    {M::figmaComment, front(K::c)},
    {M::figmaFrame, front(K::f)},
    {M::figmaHand, front(K::h)},
    {M::figmaDevMode, front(K::d, shift)},
    {M::terminalNewTab, front(K::t, cmd)},
    {M::terminalCloseTab, front(K::w, cmd)},
    {M::terminalNextTab, front(K::tab, control)},
    {M::terminalPreviousTab, front(K::tab, control | shift)},
    {M::terminalClear, front(K::l, cmd)},
    {M::terminalInterrupt, front(K::period, cmd)},
    {M::terminalSearchHistory, front(K::r, control)},
    {M::terminalSplitPane, front(K::d, cmd)},
    {M::terminalClosePane, front(K::d, shift | cmd)},
    {M::back, front(K::leftBracket, cmd)},
    {M::forward, front(K::rightBracket, cmd)},
    {M::missionControl, front(K::upArrow, control)},
    {M::showDesktop, front(K::f11)},
    {M::appSwitcher, front(K::tab, cmd)},
    {M::returnKey, front(K::returnKey)},
    {M::escapeKey, front(K::escape)},
    {M::spaceKey, front(K::space)},
    {M::tabKey, front(K::tab)},
    {M::copy, front(K::c, cmd)},
    {M::paste, front(K::v, cmd)},
    {M::cut, front(K::x, cmd)},
    {M::selectAll, front(K::a, cmd)},
    {M::undo, front(K::z, cmd)},
    {M::redo, front(K::z, shift | cmd)},
    {M::zoomIn, front(K::equal, cmd)},
    {M::zoomOut, front(K::minus, cmd)},
    {M::arrowUp, front(K::upArrow)},
    {M::arrowDown, front(K::downArrow)},
    {M::arrowLeft, front(K::leftArrow)},
    {M::arrowRight, front(K::rightArrow)},
    {M::browserAddress, front(K::l, cmd)},
    {M::browserNewTab, front(K::t, cmd)},
    {M::browserCloseTab, front(K::w, cmd)},
    {M::browserReopenTab, front(K::t, shift | cmd)},
    {M::browserReload, front(K::r, cmd)},
    {M::browserFind, front(K::f, cmd)},
    {M::browserNextTab, front(K::rightArrow, option | cmd)},
    {M::browserPreviousTab, front(K::leftArrow, option | cmd)},
});

// Both lookup arrays below have this size and are indexed by the enumerator's numeric value, so
// the value of each action in the tables must lie below the number of rows.
constexpr std::size_t actionCount = EnumTable<MappedAction>::rows.size();

// These two are not of the keystroke kind and so need a step as well. They stand in both tables,
// and their step points back to the keystroke.
constexpr bool fallsBackToKeystroke(MappedAction action) {
    return action == M::codexPreviousTask || action == M::codexNextTask;
}

// Spreads the rows into an array so that a lookup at run time is one index. An action without a
// row keeps an empty optional.
constexpr std::array<std::optional<Keystroke>, actionCount> keystrokeByAction = [] {
    std::array<std::optional<Keystroke>, actionCount> byAction{};
    for (const auto& row : actionKeystrokes) byAction[static_cast<std::size_t>(row.action)] = row.stroke;
    return byAction;
}();

// Counts the rows of each action instead of stopping at the first. With two rows for one action
// the later would silently win in keystrokeByAction; here the count is 2 where 1 is expected, and
// the build stops.
constexpr bool keystrokesMatchKinds() {
    for (const auto& action : EnumTable<MappedAction>::rows) {
        std::size_t rows = 0;
        for (const auto& row : actionKeystrokes) rows += row.action == action.value ? 1 : 0;
        const bool expected = action.kind == ActionKind::keystroke || fallsBackToKeystroke(action.value);
        if (rows != (expected ? 1u : 0u)) return false;
    }
    return true;
}
static_assert(keystrokesMatchKinds(), "each keystroke action has exactly one keystroke, and no other action has one");

// What the automation does for each action that is not a single keystroke. The
// coordinator runs its own and its held actions itself; asked anyway (the touchpad,
// motion or a test), the automation answers as below. Every such action has its step:
// one without stops the build (see stepsMatchKinds).
struct AutomationStep {
    enum class Op {
        reply,            // nothing to do: `text` is the status
        keystroke,        // the action's keystroke
        command,          // the palette macro named `text`
        activate,         // `text` brought forward or launched from `path`; empty: Codex
        codexButton,      // an accessibility press in Codex
        frontmostButton,  // an accessibility press in the application in front
        meeting,
        presentation,
        mediaKey,
        codexDictation,   // starts or stops the held Codex dictation shortcut
        systemDictation,
        deleteText,
    };
    // The operation decides which of the fields after it are read; the others keep their defaults.
    // A codexButton step must set codexLabels, since run() dereferences it, and a mediaKey step
    // must set its key code.
    MappedAction action;
    Op op;
    std::string_view text{};
    std::string_view path{};
    const ButtonLabels* codexLabels = nullptr;
    std::span<const std::string_view> labels{};
    CodexAutomation::MeetingCommand meeting{};
    std::int32_t mediaKey = 0;
};

using Op = AutomationStep::Op;
using Meeting = CodexAutomation::MeetingCommand;

constexpr auto automationSteps = std::to_array<AutomationStep>({
    {M::none, Op::reply, "No action assigned"},
    {M::codexPlan, Op::command, "Plan mode"},
    {M::codexFocus, Op::activate},
    {M::codexPreviousTask, Op::keystroke},
    {M::codexNextTask, Op::keystroke},
    {M::codexApprove, Op::codexButton, {}, {}, &AutomationLabels::approve},
    {M::codexDecline, Op::codexButton, {}, {}, &AutomationLabels::decline},
    {M::codexDictation, Op::codexDictation},
    {M::codexFastMode, Op::command, "Fast mode"},
    {M::codexContinueInNewTask, Op::command, "Continue in new chat"},
    {M::claudeSidebar, Op::frontmostButton, {}, {}, nullptr, claudeSidebarLabels},
    {M::claudeCode, Op::frontmostButton, {}, {}, nullptr, claudeCodeLabels},
    {M::claudeProjects, Op::frontmostButton, {}, {}, nullptr, claudeProjectsLabels},
    {M::meetingMute, Op::meeting, {}, {}, nullptr, {}, Meeting::mute},
    {M::meetingPushToTalk, Op::reply, "Hold L2 for push to talk"},
    {M::meetingVideo, Op::meeting, {}, {}, nullptr, {}, Meeting::video},
    {M::meetingChat, Op::meeting, {}, {}, nullptr, {}, Meeting::chat},
    {M::meetingParticipants, Op::meeting, {}, {}, nullptr, {}, Meeting::participants},
    {M::meetingShare, Op::meeting, {}, {}, nullptr, {}, Meeting::share},
    {M::meetingRaiseHand, Op::meeting, {}, {}, nullptr, {}, Meeting::raiseHand},
    {M::presentationStart, Op::presentation},
    {M::mouseLeftClick, Op::reply, "Mouse action"},
    {M::mouseRightClick, Op::reply, "Mouse action"},
    {M::mouseMiddleClick, Op::reply, "Mouse action"},
    {M::screenshotSelection, Op::reply, "Mouse action"},
    {M::mediaPlayPause, Op::mediaKey, {}, {}, nullptr, {}, {}, MediaKeys::playPause},
    {M::mediaNext, Op::mediaKey, {}, {}, nullptr, {}, {}, MediaKeys::next},
    {M::mediaPrevious, Op::mediaKey, {}, {}, nullptr, {}, {}, MediaKeys::previous},
    {M::volumeUp, Op::mediaKey, {}, {}, nullptr, {}, {}, MediaKeys::soundUp},
    {M::volumeDown, Op::mediaKey, {}, {}, nullptr, {}, {}, MediaKeys::soundDown},
    {M::volumeMute, Op::mediaKey, {}, {}, nullptr, {}, {}, MediaKeys::mute},
    {M::openCodex, Op::activate},
    {M::openChrome, Op::activate, "com.google.Chrome", "/Applications/Google Chrome.app"},
    {M::openSpotify, Op::activate, "com.spotify.client", "/Applications/Spotify.app"},
    {M::openClaude, Op::activate, "com.anthropic.claudefordesktop", "/Applications/Claude.app"},
    {M::systemDictation, Op::systemDictation},
    {M::showControllerOverlay, Op::reply, "Controller overlay"},
    {M::deleteTextWithConfirmation, Op::deleteText},
});

// One step per action that is no keystroke, in declared order, whatever its kind.
template <typename Steps>
constexpr bool stepsMatchKinds(const Steps& steps) {
    // Walks both tables at once, with next pointing at the step expected for the coming action. If
    // the third such action had no step, steps[2] would already hold the fourth one's action and
    // the comparison would fail.
    std::size_t next = 0;
    for (const auto& action : EnumTable<MappedAction>::rows) {
        if (action.kind == ActionKind::keystroke) continue;
        // The size test comes first, so a table that is too short ends the walk before steps[next]
        // is read past its end.
        if (next == steps.size() || steps[next].action != action.value) return false;
        ++next;
    }
    // Steps left over, such as a repeated last row, also fail the check.
    return next == steps.size();
}
static_assert(stepsMatchKinds(automationSteps), "each action but the keystrokes has one step, in declared order");

// An action without a step keeps index 0, the step for M::none. run() does not get that far with
// one, because keystroke kinds have returned before this array is read.
constexpr std::array<std::size_t, actionCount> stepByAction = [] {
    std::array<std::size_t, actionCount> byAction{};
    for (std::size_t i = 0; i < automationSteps.size(); ++i)
        byAction[static_cast<std::size_t>(automationSteps[i].action)] = i;
    return byAction;
}();

}  // namespace

// Empty for an action without a keystroke; a caller may dereference only where the compile-time
// check guarantees a row.
std::optional<Keystroke> CodexAutomation::keystroke(MappedAction action) {
    return keystrokeByAction[static_cast<std::size_t>(action)];
}

// A controller action without a twin has no keystroke here. run() handles the same case by opening
// the reasoning effort command in the palette.
std::optional<Keystroke> CodexAutomation::keystroke(ControllerAction action) {
    const auto same = twin(action);
    return same ? keystroke(*same) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Trust, keys, activation, links

void CodexAutomation::requestAccessibility() {
    const bool trusted = injector_.requestTrust();
    accessibilityTrusted = trusted;
    if (!trusted) lastResult = std::string(permissionRequired);
}

// Returns success and leaves the text in lastResult, replacing what an inner helper wrote. A
// method built on key() calls this afterwards, or its status would read "Sent shortcut".
Status CodexAutomation::succeed(std::string_view text) {
    lastResult = text;  // into the text's own buffer: a success allocates nothing
    return Status::success();
}

Status CodexAutomation::fail(std::string text) {
    // The copy has to come before the move, which leaves text with unspecified contents.
    lastResult = text;
    return Status::failure(std::move(text));
}

Status CodexAutomation::trustGate() {
    // A stored yes passes without asking the injector. A stored no is checked again, so permission
    // granted in the meantime takes effect without a restart.
    if (*accessibilityTrusted || injector_.isTrusted()) return Status::success();
    // Even if this request is granted, the current action is refused; the stored answer lets the
    // next one through.
    requestAccessibility();
    return fail(permissionRequired);
}

Status CodexAutomation::key(KeyCode code, EventFlags flags, bool focusCodex) {
    // Trust comes before focus, so a refused keystroke leaves the windows as they were.
    if (Status trusted = trustGate(); !trusted) return trusted;
    // A keystroke meant for Codex must never land in whatever window is in front.
    if (focusCodex) {
        if (Status focused = bringCodexForward(); !focused) return focused;
    }
    if (Status posted = injector_.postKeystroke(code, flags); !posted)
        return fail(posted.error.empty() ? "Unable to create keyboard event" : std::move(posted.error));
    return succeed("Sent shortcut");
}

// Posts one half of a keystroke. Success leaves lastResult alone, because the caller knows what
// the key was for and writes the text; a caller that posts a key-down also has to see to the
// key-up.
Status CodexAutomation::postKeyState(KeyCode code, EventFlags flags, bool keyDown) {
    if (Status trusted = trustGate(); !trusted) return trusted;
    if (Status posted = injector_.postKey(code, flags, keyDown); !posted)
        return fail(posted.error.empty() ? "Unable to create keyboard event" : std::move(posted.error));
    return Status::success();
}

Status CodexAutomation::activate(std::string_view bundleIdentifier, std::string_view fallbackPath) {
    // A running application is only asked to come forward. If that fails the method reports it and
    // does not launch a second time.
    if (auto running = workspace_.runningApplication(bundleIdentifier)) {
        if (workspace_.activateApplication(running->processIdentifier)) return succeed("Application focused");
        return fail("Could not focus application");
    }
    if (Status launched = workspace_.launchApplication(bundleIdentifier, fallbackPath); !launched)
        return fail("Could not launch application");
    // Success means that the launch was accepted, not that a window is up.
    return succeed("Launching application");
}

Status CodexAutomation::bringCodexForward() {
    // Stricter than activate(): starting Codex counts as a failure here, which makes key() stop
    // before it posts. Success writes no status, since the keystroke that follows sets one.
    const auto running = workspace_.runningApplication(codexBundleIdentifier);
    if (!running) {
        // A launched Codex has no window yet to take the keystroke.
        if (workspace_.launchApplication(codexBundleIdentifier, codexFallbackPath))
            return fail("Codex is starting. Try again once its window is open.");
        return fail("Codex is not running and could not be started. Open Codex, then try again.");
    }
    if (!workspace_.activateApplication(running->processIdentifier))
        return fail("Codex could not be brought to the front. Open its window, then try again.");
    return Status::success();
}

Status CodexAutomation::mediaKey(std::int32_t key) {
    if (Status trusted = trustGate(); !trusted) return trusted;
    // Both results are stored before they are combined. Joined directly with &&, a failed key-down
    // would skip the key-up.
    const bool down = static_cast<bool>(injector_.postMediaKey(key, true));
    const bool up = static_cast<bool>(injector_.postMediaKey(key, false));
    // The status text is the same whether or not both events could be made.
    return down && up ? succeed("Sent media key") : fail("Sent media key");
}

std::optional<std::string> CodexAutomation::threadLink(std::string_view taskIdentifier) {
    // A dot segment would be resolved away by any link normaliser and point
    // somewhere else in the app.
    if (!isValidUtf8(taskIdentifier) || taskIdentifier == "." || taskIdentifier == "..") return std::nullopt;
    return "codex://threads/" + percentEncode(taskIdentifier);
}

// Links go through the workspace and post no input event, so neither this method nor
// openSettings() passes the trust gate.
Status CodexAutomation::openThread(std::string_view taskIdentifier) {
    auto link = threadLink(taskIdentifier);
    if (!link) return fail("Invalid task identifier");
    return workspace_.openLink(*link) ? succeed("Opened task") : fail("Could not open task");
}

Status CodexAutomation::openSettings() {
    return workspace_.openLink("codex://settings") ? succeed("Opened Codex settings")
                                                   : fail("Could not open Codex settings");
}

// ---------------------------------------------------------------------------
// Actions

Status CodexAutomation::run(ControllerAction action) {
    // Most of the work is shared with the mapped actions through twin(); what has no twin is the
    // reasoning effort command.
    if (const auto same = twin(action)) return run(*same);
    return command("Reasoning effort");
}

Status CodexAutomation::run(MappedAction action) {
    // Neither switch has a default, so a compiler that warns about unhandled enumerators points
    // here when a kind or an operation is added.
    switch (kind(action)) {
    // The optional can be dereferenced because keystrokesMatchKinds() has proved that each action
    // of this kind has a row.
    case ActionKind::keystroke: return sendKeystroke(*keystroke(action));
    case ActionKind::automation:
    case ActionKind::coordinator:
    case ActionKind::held: break;
    }
    const AutomationStep& step = automationSteps[stepByAction[static_cast<std::size_t>(action)]];
    switch (step.op) {
    case Op::reply: return succeed(step.text);
    // Reached for the two task steps, which fallsBackToKeystroke() admits to the keystroke table
    // for this purpose.
    case Op::keystroke: return sendKeystroke(*keystroke(action));
    case Op::command: return command(step.text);
    case Op::activate: return step.text.empty() ? activateCodex() : activate(step.text, step.path);
    // No bundle identifier means Codex, even when another application is in front.
    case Op::codexButton: return performSemanticButton(std::nullopt, *step.codexLabels);
    case Op::frontmostButton: return semanticInFrontmostApp(step.labels);
    case Op::meeting: return meetingShortcut(step.meeting);
    case Op::presentation: return presentationShortcut(PresentationCommand::start);
    case Op::mediaKey: return mediaKey(step.mediaKey);
    // One action both starts and stops: the flag says whether the shortcut is down, so successful
    // calls alternate.
    case Op::codexDictation: return dictationShortcutHeld_ ? stopDictation() : startDictation();
    case Op::systemDictation: return toggleSystemDictation();
    case Op::deleteText: {
        DeletionResult deletion = confirmDeleteFocusedText();
        return deletion ? Status::success() : Status::failure(std::move(deletion.text));
    }
    }
    // Each case above returns, so this answers only a value outside the enumeration, with whatever
    // status was last set.
    return Status::failure(lastResult.get());
}

// ---------------------------------------------------------------------------
// Held keys

Status CodexAutomation::postDictationKey(bool keyDown) {
    // Has no trust gate of its own; both callers pass it first. Down and up use the same key and
    // flags, so the release fits the press.
    if (Status posted = injector_.postKey(K::d, control | shift, keyDown); !posted)
        return fail("Unable to create the Codex dictation event");
    return Status::success();
}

Status CodexAutomation::startDictation() {
    // The flag is set last, after Codex was activated, trust was confirmed and the key went down.
    // If one of these fails it stays false, and the next press of the action tries to start again.
    if (Status activated = activateCodex(); !activated) return activated;
    if (Status trusted = trustGate(); !trusted) return trusted;
    if (Status posted = postDictationKey(true); !posted) return posted;
    dictationShortcutHeld_ = true;
    return succeed("Held Codex dictation shortcut");
}

Status CodexAutomation::stopDictation() {
    // The key-up goes out even when Codex could not be brought forward: a held
    // Control+Shift+D would otherwise stay down for the whole desktop.
    Status activated = activateCodex();
    // A refusal here or a failed post below returns with the flag still set, so the next call
    // tries the release again instead of pressing the key a second time.
    if (Status trusted = trustGate(); !trusted) return trusted;
    if (Status posted = postDictationKey(false); !posted) return posted;
    dictationShortcutHeld_ = false;
    // The activation error is reported only now, with the key already up and the flag cleared.
    if (!activated) return fail(std::move(activated.error));
    return succeed("Released Codex dictation shortcut and requested transcript insertion");
}

Status CodexAutomation::toggleSystemDictation() {
    // There is no desktop-wide dictation shortcut to press here.
    return fail("System dictation is not available on this desktop");
}

std::optional<std::string> CodexAutomation::frontmostBundleIdentifier() const {
    auto front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    return front->bundleIdentifier;
}

Status CodexAutomation::setMeetingPushToTalk(bool pressed) {
    // meetingKey_ serves as the held flag and as the record of which chord is down. A repeated
    // press or release changes nothing and posts nothing, so a caller may report the same state
    // again and again.
    if (pressed == meetingKey_.has_value()) return Status::success();
    if (!pressed) {
        // The key goes up as it went down, whichever application is in front by now.
        if (Status released = releaseKey(*meetingKey_); !released) return released;
        return succeed("Meeting microphone muted");
    }
    // Teams gets Option+Space, anything else plain Space. The choice is made once at the press and
    // stored, because by the release another application may be in front and would lead to a
    // different chord.
    const KeyChord chord{K::space, isTeams(frontmostBundleIdentifier()) ? option : 0};
    if (Status posted = postKeyState(chord.code, chord.flags, true); !posted) return posted;
    // Stored only after the key went down; a failed press leaves nothing to release and can be
    // tried again.
    meetingKey_ = chord;
    return succeed("Meeting microphone open");
}

Status CodexAutomation::releaseKey(KeyChord chord) {
    // A key-up is never held back by the trust gate: refusing it would leave the key
    // down. The injector counts its held keys, so a key-up of one already up is a no-op.
    if (Status posted = injector_.postKey(chord.code, chord.flags, false); !posted)
        return fail(posted.error.empty() ? "Unable to create keyboard event" : std::move(posted.error));
    // Forgets the push-to-talk chord only if that is the one released; another chord leaves it
    // alone. A failed post has returned above, so the chord is still on record for another try.
    if (meetingKey_ == chord) meetingKey_.reset();
    return Status::success();
}

Status CodexAutomation::meetingShortcut(MeetingCommand meeting) {
    // Read once, so both tests below look at the same application. What is neither Zoom nor Teams,
    // including nothing in front, gets the third set of keys: mute is Shift+Command+A in Zoom,
    // Shift+Command+M in Teams and Command+D otherwise.
    const auto front = frontmostBundleIdentifier();
    const bool zoom = front && *front == zoomIdentifier;
    const bool teams = isTeams(front);
    // Passes false for focus, because the meeting is the application in front and bringing Codex
    // forward would send the keys to the wrong window.
    auto send = [this](KeyCode code, EventFlags flags) { return key(code, flags, false); };
    switch (meeting) {
    case MeetingCommand::mute:
        return zoom ? send(K::a, shift | cmd) : teams ? send(K::m, shift | cmd) : send(K::d, cmd);
    case MeetingCommand::video:
        return zoom ? send(K::v, shift | cmd) : teams ? send(K::o, shift | cmd) : send(K::e, cmd);
    case MeetingCommand::chat:
        if (zoom) return send(K::h, shift | cmd);
        // Teams is worked by button label here and for participants, so these two depend on its
        // accessibility tree, and the status names a button instead of a shortcut.
        if (teams) return semanticInFrontmostApp(teamsChatLabels);
        return send(K::c, control | cmd);
    case MeetingCommand::participants:
        if (zoom) return send(K::u, cmd);
        if (teams) return semanticInFrontmostApp(teamsParticipantsLabels);
        return send(K::p, control | cmd);
    case MeetingCommand::share:
        return zoom ? send(K::s, shift | cmd) : teams ? send(K::e, shift | cmd) : send(K::t, control | cmd);
    case MeetingCommand::raiseHand:
        return zoom ? send(K::y, option) : teams ? send(K::k, control | shift) : send(K::h, control | cmd);
    }
    return Status::failure(lastResult.get());
}

Status CodexAutomation::presentationShortcut(PresentationCommand) {
    const auto front = frontmostBundleIdentifier();
    // Keynote starts its slide show with Option+Command+P; any other application, or none, gets
    // Shift+Command+Return.
    if (front && *front == keynoteIdentifier) return key(K::p, option | cmd, false);
    return key(K::returnKey, shift | cmd, false);
}

// ---------------------------------------------------------------------------
// Application switcher

Status CodexAutomation::openAppSwitcher() {
    // The switcher stays open while Command is down, so Command is pressed alone and left down,
    // and each later step sends just a Tab.
    if (Status pressed = postKeyState(K::command, cmd, true); !pressed) return pressed;
    // Has to be set before the Tab: commitAppSwitcher() returns at once while the flag is false,
    // and the clean-up after a failed Tab would leave Command down.
    appSwitcherModifierHeld_ = true;
    Status tab = key(K::tab, cmd, false);
    if (tab) return succeed("App switcher open");
    // Command goes up again, but what failed was the Tab: that is what to report.
    commitAppSwitcher();
    return fail(std::move(tab.error));
}

Status CodexAutomation::advanceAppSwitcher() {
    // The first call opens the switcher, so a caller can step without opening it. A Tab that fails
    // later leaves Command down and the flag set; commit or cancel still has to follow.
    if (!appSwitcherModifierHeld_) return openAppSwitcher();
    if (Status tab = key(K::tab, cmd, false); !tab) return tab;
    return succeed("Next application");
}

Status CodexAutomation::reverseAppSwitcher() {
    // With the switcher closed this opens it exactly as advancing does, with a forward Tab; Shift
    // counts only from the next call on.
    if (!appSwitcherModifierHeld_) return openAppSwitcher();
    if (Status tab = key(K::tab, shift | cmd, false); !tab) return tab;
    return succeed("Previous application");
}

Status CodexAutomation::commitAppSwitcher() {
    if (!appSwitcherModifierHeld_) return Status::success();
    // Letting Command go is what picks the highlighted application. The flags are 0 because no
    // modifier remains down after this key-up.
    const bool released = static_cast<bool>(postKeyState(K::command, 0, false));
    appSwitcherModifierHeld_ = false;
    return released ? succeed("Application selected") : fail("Could not close app switcher");
}

Status CodexAutomation::cancelAppSwitcher() {
    if (!appSwitcherModifierHeld_) return Status::success();
    // Escape must go out while Command is still down, since letting Command go first would select
    // an application. The result is stored, so that Command is released even when Escape fails.
    const bool escaped = static_cast<bool>(key(K::escape, cmd, false));
    const bool released = static_cast<bool>(postKeyState(K::command, 0, false));
    appSwitcherModifierHeld_ = false;
    return escaped && released ? succeed("App switcher cancelled") : fail("Could not cancel app switcher");
}

// ---------------------------------------------------------------------------
// Palette macros and typing

Status CodexAutomation::command(std::string_view name) {
    // The palette runs on a schedule: it opens now, the name is typed after 0.18 and Return
    // follows 0.16 later, at 0.34. Success therefore means that the palette shortcut was sent, not
    // that the command has run.
    if (Status opened = key(K::p, shift | cmd, true); !opened) return opened;
    // Once the palette is open, the name and Return always follow: a half-typed
    // palette would be worse than a late one.
    queue_.after(0.18, lifetime_.guard([this, name = std::string(name)] {
        type(name);
        // Return asks for Codex in front once more, as the user may have switched away during the
        // wait. Its Status is dropped because the caller has long had an answer; a failure shows
        // only in lastResult.
        queue_.after(0.16, lifetime_.guard([this] { key(K::returnKey, 0, true); }));
    }));
    return succeed(name);
}

Status CodexAutomation::beginReasoningAdjustment(std::function<void()> completion) {
    if (Status opened = command("Reasoning effort"); !opened) return opened;
    // Counted from the opening of the palette: Return is due at 0.34, which leaves Codex 0.18 to
    // react before completion runs at 0.52. These three delays depend on each other and have to be
    // changed together. If the palette does not open, completion is not called.
    queue_.after(0.52, lifetime_.guard([completion = std::move(completion)] {
        if (completion) completion();
    }));
    return Status::success();
}

void CodexAutomation::type(std::string_view text) {
    const std::u16string units = utf16(text);
    // Counted in UTF-16 units, not characters: 45 units go out as 20, 20 and 5. Empty text posts
    // nothing.
    constexpr std::size_t chunkUnits = 20;
    std::size_t start = 0;
    while (start < units.size()) {
        std::size_t length = std::min(chunkUnits, units.size() - start);
        // Never split a surrogate pair: half a character is no character.
        const char16_t last = units[start + length - 1];
        // If the 20th unit is the first half of a pair, the chunk shrinks to 19 and the pair opens
        // the next one. A chunk cut this way still has 19 units, so the loop moves on. A lone half
        // at the very end is sent as it is.
        if (length == chunkUnits && last >= 0xD800 && last < 0xDC00 && start + length < units.size()) --length;
        injector_.postText(std::u16string_view(units).substr(start, length));
        start += length;
    }
}

// ---------------------------------------------------------------------------
// Accessibility presses

std::optional<std::string> CodexAutomation::stringAttribute(const AccessibilityElement& element, std::string_view name) {
    // Folds every failure, a timeout included, into an empty result. search() asks the element
    // directly instead, because it has to tell a timeout from a missing attribute.
    auto reply = element.stringAttribute(name);
    if (!reply.ok()) return std::nullopt;
    return reply.value;
}

AccessibilityElementPtr CodexAutomation::findButton(const AccessibilityElementPtr& element, ButtonLabels labels, int depth) {
    // Used for this one walk and then dropped, so a caller gets null both for no match and for an
    // application that stopped answering.
    bool timedOut = false;
    return search(element, ButtonMatcher(labels), depth, timedOut);
}

AccessibilityElementPtr CodexAutomation::search(const AccessibilityElementPtr& element, const ButtonMatcher& labels,
                                                int depth, bool& timedOut) {
    // The walk goes depth first, an element before its children, and returns the first match. An
    // element exactly at maxSearchDepth is still examined, but its children are not. A null
    // element is simply no match.
    if (depth > maxSearchDepth || !element) return nullptr;
    auto role = element->stringAttribute("AXRole");
    // A timeout ends the whole walk, since each further question to a hung application could cost
    // another wait. Any other failure only means that this element is not taken for a button; its
    // children are still searched.
    if (role.outcome == AXOutcome::timedOut) {
        timedOut = true;
        return nullptr;
    }
    if (role.ok() && role.value && *role.value == "AXButton") {
        // The first attribute that matches is enough, so a button whose title is an icon or is
        // empty can still be found by its description, help or identifier.
        for (std::string_view name : {"AXTitle", "AXDescription", "AXHelp", "AXIdentifier"}) {
            auto reply = element->stringAttribute(name);
            if (reply.outcome == AXOutcome::timedOut) {
                timedOut = true;
                return nullptr;
            }
            if (!reply.ok() || !reply.value) continue;
            // Trimmed, so that " Allow " equals "Allow"; a label of nothing but spaces is skipped.
            const std::string label = trimWhitespace(*reply.value);
            if (!label.empty() && labels.matches(label)) return element;
        }
    }
    // Buttons without a matching label get here too, so one nested inside another is still found.
    auto children = element->children();
    if (children.outcome == AXOutcome::timedOut) {
        timedOut = true;
        return nullptr;
    }
    if (!children.ok()) return nullptr;
    for (const auto& child : children.value) {
        if (auto found = search(child, labels, depth + 1, timedOut)) return found;
        // Null alone could mean that the branch held no match. The flag tells the two apart and
        // keeps the remaining siblings from being asked.
        if (timedOut) return nullptr;
    }
    return nullptr;
}

Status CodexAutomation::performSemanticButton(std::optional<std::string_view> bundleIdentifier, ButtonLabels labels) {
    if (Status trusted = trustGate(); !trusted) return trusted;
    const std::string_view identifier = bundleIdentifier.value_or(codexBundleIdentifier);
    auto running = workspace_.runningApplication(identifier);
    if (!running) return fail("Application is not running");
    // Status texts use this first label, not the one found: pressing a button called "Run" for an
    // approval reports "Approve".
    const std::string firstLabel(labels.exact.empty() ? std::string_view() : labels.exact.front());
    const auto application = accessibility_.application(running->processIdentifier);
    if (!application) return fail(missingTreeReason(accessibility_.desktopAccessibility(), running->processIdentifier));
    // One matcher serves both walks below, so the labels are converted once.
    const ButtonMatcher matcher(labels);
    AccessibilityElementPtr found;
    auto window = application->focusedWindow();
    bool timedOut = window.outcome == AXOutcome::timedOut;
    // The focused window is searched first, so its button wins over one with the same label in
    // another window. The second walk starts at the application, also from depth 0, and covers
    // dialogs outside that window.
    if (window.ok()) found = search(window.value, matcher, 0, timedOut);
    // A hung application has had its one timeout; do not walk it again.
    if (!found && !timedOut) found = search(application, matcher, 0, timedOut);
    if (!found) return fail("No " + lowercase(firstLabel) + " request is visible");
    if (found->press() == AXOutcome::success) return succeed(firstLabel);
    return fail("Could not press " + firstLabel);
}

Status CodexAutomation::semanticInFrontmostApp(std::span<const std::string_view> exact) {
    const auto identifier = frontmostBundleIdentifier();
    if (!identifier) return fail("No foreground application");
    std::vector<std::string> prefixText;
    prefixText.reserve(exact.size());
    // Derives the prefixes from the exact labels: "Chat" also gives "Chat ", so a button labelled
    // "Chat (3)" is found as well.
    for (auto label : exact) prefixText.push_back(std::string(label) + " ");
    // The views point into prefixText, so they are taken only once it is full: growing the vector
    // could move the strings. Both vectors live until the search has returned.
    std::vector<std::string_view> prefixes(prefixText.begin(), prefixText.end());
    return performSemanticButton(*identifier, ButtonLabels{exact, prefixes});
}

std::string CodexAutomation::missingTreeReason(DesktopAccessibility desktop,
                                               std::optional<std::int64_t> processIdentifier) const {
    // Without a process, or without a known name, the texts fall back to a general phrase. It is
    // written twice because one sentence ends with it and the other begins with it.
    const std::optional<std::string> name = processIdentifier ? workspace_.applicationName(*processIdentifier) : std::nullopt;
    switch (desktop) {
    case DesktopAccessibility::unreachable:
        return "No accessibility bus is reachable: install at-spi2-core and log in again";
    case DesktopAccessibility::off:
        return "Desktop accessibility is off: turn it on in Setup, then restart " + name.value_or("the application");
    case DesktopAccessibility::on: break;
    }
    // Toolkits read the switch as they start: one started before it was on stays dark.
    return name.value_or("The application") + " publishes no accessibility tree: restart it to pick up desktop accessibility";
}

// ---------------------------------------------------------------------------
// Guarded deletion

DeletionResult CodexAutomation::confirmDeleteFocusedText() {
    using Outcome = DeletionResult::Outcome;
    // Writes the status and the result from one text, so that lastResult and the returned text
    // agree on every refusal.
    const auto refuse = [this](std::string text) {
        lastResult = text;
        return DeletionResult{Outcome::refused, std::move(text)};
    };
    // All conditions are tested before the alert is shown, so the user is not asked to confirm a
    // deletion that could not be carried out.
    if (Status trusted = trustGate(); !trusted) return refuse(std::move(trusted.error));
    auto focused = accessibility_.focusedElement();
    if (!focused.ok() || !focused.value) {
        // The focus may sit in an application that publishes no tree.
        const DesktopAccessibility desktop = accessibility_.desktopAccessibility();
        const auto front = workspace_.frontmostApplication();
        // An application without a tree reports no focus even with the cursor in a text field, so
        // advice to focus one would mislead. It is given only when the bus can be reached and the
        // front application, if there is one, has a tree.
        const bool dark = desktop == DesktopAccessibility::unreachable ||
                          (front && !accessibility_.application(front->processIdentifier));
        return refuse(dark ? missingTreeReason(desktop, front ? std::optional(front->processIdentifier) : std::nullopt)
                           : std::string("Focus a text field before shaking"));
    }
    // Refers into focused, which lives to the end of the method. The field cleared after the alert
    // is thus the one checked here, even though the focus has moved to the alert in between.
    AccessibilityElement& field = *focused.value;
    const auto role = stringAttribute(field, "AXRole");
    if (!role || std::find(clearableRoles.begin(), clearableRoles.end(), *role) == clearableRoles.end())
        return refuse("Shake to delete only works in a focused text field");
    const auto settable = field.isValueSettable();
    if (!settable.ok() || !settable.value) return refuse("This text field does not allow safe clearing");
    const auto value = stringAttribute(field, "AXValue");
    // A value that cannot be read is answered like an empty one. Spaces count as text, so a field
    // holding only those still leads to the alert.
    if (!value || value->empty()) return refuse("The focused text field is already empty");
    // Fetched before the alert: it names the application in the question and says which one to
    // bring back afterwards.
    const auto owner = field.processIdentifier();
    std::optional<std::string> name;
    if (owner) name = workspace_.applicationName(*owner);
    const std::string appName = name.value_or("the current app");

    ConfirmationRequest request;
    request.message = "Delete all text?";
    request.informativeText =
        "This will clear the focused text field in " + appName + ". " + "The action cannot be undone by JoyHarbor.";
    request.confirmTitle = "Delete";
    request.cancelTitle = "Cancel";
    request.destructive = true;

    // Brings this program forward so that the alert can take the keyboard. The field's application
    // loses the front by this, which is why both outcomes below activate its owner again.
    workspace_.activateOwnApplication();
    const ConfirmationAnswer answer = alert_.run(request);
    if (answer == ConfirmationAnswer::confirmed) {
        // The result is kept so that the owner comes back to the front whether or not the clearing
        // worked; only then is a failure reported.
        const bool cleared = field.setValue("") == AXOutcome::success;
        if (owner) workspace_.activateApplication(*owner);
        if (!cleared) return refuse("The text field changed before it could be cleared");
        lastResult = "Text deleted";
        return {Outcome::deleted, "Text deleted"};
    }
    // Any answer but a confirmation ends here with the text untouched, and is reported as
    // cancelled, not refused.
    if (owner) workspace_.activateApplication(*owner);
    lastResult = "Delete cancelled";
    return {Outcome::cancelled, "Delete cancelled"};
}

}  // namespace jh
