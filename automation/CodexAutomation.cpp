#include "automation/CodexAutomation.h"

#include "support/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <array>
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

bool isTeams(const std::optional<std::string>& identifier) {
    return identifier && (*identifier == teamsIdentifiers[0] || *identifier == teamsIdentifiers[1]);
}

constexpr std::array<std::string_view, 4> approveExact{"Approve", "Allow", "Run", "Accept"};
constexpr std::array<std::string_view, 4> approvePrefixes{"Approve ", "Allow ", "Run ", "Accept "};
constexpr std::array<std::string_view, 3> declineExact{"Decline", "Deny", "Reject"};
constexpr std::array<std::string_view, 3> declinePrefixes{"Decline ", "Deny ", "Reject "};
constexpr std::array<std::string_view, 3> claudeSidebarLabels{"Open sidebar", "Close sidebar", "Toggle sidebar"};
constexpr std::array<std::string_view, 1> claudeCodeLabels{"Code"};
constexpr std::array<std::string_view, 1> claudeProjectsLabels{"Projects"};
constexpr std::array<std::string_view, 2> teamsChatLabels{"Chat", "Show conversation"};
constexpr std::array<std::string_view, 3> teamsParticipantsLabels{"People", "Participants", "Show participants"};

constexpr std::array<std::string_view, 3> clearableRoles{"AXTextArea", "AXTextField", "AXComboBox"};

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
    explicit ButtonMatcher(ButtonLabels labels) {
        for (auto exact : labels.exact) this->exact.push_back(unicode(exact).foldCase());
        for (auto prefix : labels.prefixes) prefixes.push_back(unicode(prefix).toLower(icu::Locale::getRoot()));
    }

    // Equal to an exact label ignoring case, or, in lower case, beginning with a prefix.
    bool matches(std::string_view label) const {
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

std::string lowercase(std::string_view text) {
    icu::UnicodeString value = unicode(text);
    value.toLower(icu::Locale::getRoot());
    std::string out;
    value.toUTF8String(out);
    return out;
}

}  // namespace

namespace AutomationLabels {
const ButtonLabels approve{approveExact, approvePrefixes};
const ButtonLabels decline{declineExact, declinePrefixes};
}  // namespace AutomationLabels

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

std::optional<Keystroke> CodexAutomation::keystroke(ControllerAction action) {
    using A = ControllerAction;
    switch (action) {
    case A::sendMessage: return Keystroke{K::returnKey, 0, true};
    case A::interrupt: return Keystroke{K::escape, 0, true};
    case A::toggleReview: return Keystroke{K::b, option | cmd, true};
    case A::newTask: return Keystroke{K::n, cmd, true};
    case A::commandMenu: return Keystroke{K::p, shift | cmd, true};
    case A::previousTask: return Keystroke{K::leftBracket, shift | cmd, true};
    case A::nextTask: return Keystroke{K::rightBracket, shift | cmd, true};
    case A::back: return Keystroke{K::leftBracket, cmd, true};
    case A::forward: return Keystroke{K::rightBracket, cmd, true};
    case A::toggleSidebar: return Keystroke{K::b, cmd, true};
    case A::quickChat: return Keystroke{K::n, option | cmd, true};
    case A::toggleTerminal: return Keystroke{K::grave, control, true};
    case A::togglePlan:
    case A::focusCodex:
    case A::approve:
    case A::decline:
    case A::continueInNewTask:
    case A::toggleFastMode:
    case A::reasoning: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Keystroke> CodexAutomation::keystroke(MappedAction action) {
    using M = MappedAction;
    auto codex = [](KeyCode code, EventFlags flags) { return Keystroke{code, flags, true}; };
    auto front = [](KeyCode code, EventFlags flags = 0) { return Keystroke{code, flags, false}; };
    switch (action) {
    case M::codexSend: return codex(K::returnKey, 0);
    case M::codexStop: return codex(K::escape, 0);
    case M::codexReview: return codex(K::b, option | cmd);
    case M::codexNewTask: return codex(K::n, cmd);
    case M::codexCommandMenu: return codex(K::p, shift | cmd);
    case M::codexPreviousTask: return codex(K::leftBracket, shift | cmd);
    case M::codexNextTask: return codex(K::rightBracket, shift | cmd);
    case M::codexBack: return codex(K::leftBracket, cmd);
    case M::codexForward: return codex(K::rightBracket, cmd);
    case M::codexSidebar: return codex(K::b, cmd);
    case M::codexQuickChat: return codex(K::n, option | cmd);
    case M::codexTerminal: return codex(K::grave, control);
    case M::claudeNewChat: return front(K::n, cmd);
    case M::presentationNext: return front(K::rightArrow);
    case M::presentationPrevious: return front(K::leftArrow);
    case M::presentationBlackScreen: return front(K::b);
    case M::presentationPointer: return front(K::c);
    case M::presentationNotesUp: return front(K::u);
    case M::presentationNotesDown: return front(K::d);
    case M::presentationExit: return front(K::escape);
    case M::slackJumpConversation: return front(K::k, cmd);
    case M::slackPreviousUnread: return front(K::upArrow, option | shift);
    case M::slackNextUnread: return front(K::downArrow, option | shift);
    case M::slackThreads: return front(K::t, shift | cmd);
    case M::slackActivity: return front(K::m, shift | cmd);
    case M::slackHuddle: return front(K::h, shift | cmd);
    case M::mailArchive: return front(K::a, control | cmd);
    case M::mailReply: return front(K::r, cmd);
    case M::mailUnread: return front(K::u, shift | cmd);
    case M::photosFavorite: return front(K::period);
    case M::photosEdit: return front(K::returnKey);
    case M::photosRotate: return front(K::r, cmd);
    case M::photosInfo: return front(K::i, cmd);
    case M::timelinePlayPause: return front(K::space);
    case M::timelineReverse: return front(K::j);
    case M::timelinePause: return front(K::k);
    case M::timelineForward: return front(K::l);
    case M::timelineMarkIn: return front(K::i);
    case M::timelineMarkOut: return front(K::o);
    case M::timelinePreviousEdit: return front(K::upArrow);
    case M::timelineNextEdit: return front(K::downArrow);
    case M::timelineRecord: return front(K::r);
    case M::timelineRewind: return front(K::comma);
    case M::timelineFastForward: return front(K::period);
    case M::figmaComment: return front(K::c);
    case M::figmaFrame: return front(K::f);
    case M::figmaHand: return front(K::h);
    case M::figmaDevMode: return front(K::d, shift);
    case M::terminalNewTab: return front(K::t, cmd);
    case M::terminalCloseTab: return front(K::w, cmd);
    case M::terminalNextTab: return front(K::tab, control);
    case M::terminalPreviousTab: return front(K::tab, control | shift);
    case M::terminalClear: return front(K::l, cmd);
    case M::terminalInterrupt: return front(K::period, cmd);
    case M::terminalSearchHistory: return front(K::r, control);
    case M::terminalSplitPane: return front(K::d, cmd);
    case M::terminalClosePane: return front(K::d, shift | cmd);
    case M::back: return front(K::leftBracket, cmd);
    case M::forward: return front(K::rightBracket, cmd);
    case M::missionControl: return front(K::upArrow, control);
    case M::showDesktop: return front(K::f11);
    case M::appSwitcher: return front(K::tab, cmd);
    case M::returnKey: return front(K::returnKey);
    case M::escapeKey: return front(K::escape);
    case M::spaceKey: return front(K::space);
    case M::tabKey: return front(K::tab);
    case M::copy: return front(K::c, cmd);
    case M::paste: return front(K::v, cmd);
    case M::cut: return front(K::x, cmd);
    case M::selectAll: return front(K::a, cmd);
    case M::undo: return front(K::z, cmd);
    case M::redo: return front(K::z, shift | cmd);
    case M::zoomIn: return front(K::equal, cmd);
    case M::zoomOut: return front(K::minus, cmd);
    case M::arrowUp: return front(K::upArrow);
    case M::arrowDown: return front(K::downArrow);
    case M::arrowLeft: return front(K::leftArrow);
    case M::arrowRight: return front(K::rightArrow);
    case M::browserAddress: return front(K::l, cmd);
    case M::browserNewTab: return front(K::t, cmd);
    case M::browserCloseTab: return front(K::w, cmd);
    case M::browserReopenTab: return front(K::t, shift | cmd);
    case M::browserReload: return front(K::r, cmd);
    case M::browserFind: return front(K::f, cmd);
    case M::browserNextTab: return front(K::rightArrow, option | cmd);
    case M::browserPreviousTab: return front(K::leftArrow, option | cmd);
    default: return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Trust, keys, activation, links

void CodexAutomation::requestAccessibility() {
    const bool trusted = injector_.requestTrust();
    accessibilityTrusted = trusted;
    if (!trusted) lastResult = std::string(permissionRequired);
}

bool CodexAutomation::trustGate() {
    if (*accessibilityTrusted || injector_.isTrusted()) return true;
    requestAccessibility();
    return false;
}

bool CodexAutomation::key(KeyCode code, EventFlags flags, bool focusCodex) {
    if (!trustGate()) return false;
    if (focusCodex) activateCodex();
    if (Status posted = injector_.postKeystroke(code, flags); !posted) {
        lastResult = posted.error.empty() ? "Unable to create keyboard event" : posted.error;
        return false;
    }
    lastResult = "Sent shortcut";
    return true;
}

bool CodexAutomation::postKeyState(KeyCode code, EventFlags flags, bool keyDown) {
    if (!trustGate()) return false;
    if (Status posted = injector_.postKey(code, flags, keyDown); !posted) {
        lastResult = posted.error.empty() ? "Unable to create keyboard event" : posted.error;
        return false;
    }
    return true;
}

bool CodexAutomation::activate(std::string_view bundleIdentifier, std::string_view fallbackPath) {
    if (auto running = workspace_.runningApplication(bundleIdentifier)) {
        const bool accepted = workspace_.activateApplication(running->processIdentifier);
        lastResult = accepted ? "Application focused" : "Could not focus application";
        return accepted;
    }
    if (Status launched = workspace_.launchApplication(bundleIdentifier, fallbackPath); !launched) {
        lastResult = "Could not launch application";
        return false;
    }
    lastResult = "Launching application";
    return true;
}

bool CodexAutomation::mediaKey(std::int32_t key) {
    if (!trustGate()) return false;
    const bool down = static_cast<bool>(injector_.postMediaKey(key, true));
    const bool up = static_cast<bool>(injector_.postMediaKey(key, false));
    lastResult = "Sent media key";
    return down && up;
}

std::optional<std::string> CodexAutomation::threadLink(std::string_view taskIdentifier) {
    // A dot segment would be resolved away by any link normaliser and point
    // somewhere else in the app.
    if (!isValidUtf8(taskIdentifier) || taskIdentifier == "." || taskIdentifier == "..") return std::nullopt;
    std::string link = "codex://threads/";
    for (unsigned char c : taskIdentifier) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            link += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            link += escaped;
        }
    }
    return link;
}

bool CodexAutomation::openThread(std::string_view taskIdentifier) {
    auto link = threadLink(taskIdentifier);
    if (!link) {
        lastResult = "Invalid task identifier";
        return false;
    }
    const bool opened = workspace_.openLink(*link);
    lastResult = opened ? "Opened task" : "Could not open task";
    return opened;
}

bool CodexAutomation::openSettings() {
    const bool opened = workspace_.openLink("codex://settings");
    lastResult = opened ? "Opened Codex settings" : "Could not open Codex settings";
    return opened;
}

// ---------------------------------------------------------------------------
// Actions

bool CodexAutomation::run(ControllerAction action) {
    if (auto stroke = keystroke(action)) return sendKeystroke(*stroke);
    switch (action) {
    case ControllerAction::togglePlan: return command("Plan mode");
    case ControllerAction::focusCodex: return activateCodex();
    case ControllerAction::approve: return performSemanticButton(std::nullopt, AutomationLabels::approve);
    case ControllerAction::decline: return performSemanticButton(std::nullopt, AutomationLabels::decline);
    case ControllerAction::continueInNewTask: return command("Continue in new chat");
    case ControllerAction::toggleFastMode: return command("Fast mode");
    case ControllerAction::reasoning: return command("Reasoning effort");
    default: return false;  // every other case is a keystroke
    }
}

bool CodexAutomation::run(MappedAction action) {
    using M = MappedAction;
    if (auto stroke = keystroke(action)) return sendKeystroke(*stroke);
    switch (action) {
    case M::none: lastResult = "No action assigned"; return true;
    case M::codexPlan: return command("Plan mode");
    case M::codexFocus: return activateCodex();
    case M::codexApprove: return performSemanticButton(std::nullopt, AutomationLabels::approve);
    case M::codexDecline: return performSemanticButton(std::nullopt, AutomationLabels::decline);
    case M::codexDictation: return dictationShortcutHeld_ ? stopDictation() : startDictation();
    case M::codexFastMode: return command("Fast mode");
    case M::codexContinueInNewTask: return command("Continue in new chat");
    case M::claudeSidebar: return semanticInFrontmostApp(claudeSidebarLabels);
    case M::claudeCode: return semanticInFrontmostApp(claudeCodeLabels);
    case M::claudeProjects: return semanticInFrontmostApp(claudeProjectsLabels);
    case M::meetingMute: return meetingShortcut(MeetingCommand::mute);
    case M::meetingPushToTalk: lastResult = "Hold L2 for push to talk"; return true;
    case M::meetingVideo: return meetingShortcut(MeetingCommand::video);
    case M::meetingChat: return meetingShortcut(MeetingCommand::chat);
    case M::meetingParticipants: return meetingShortcut(MeetingCommand::participants);
    case M::meetingShare: return meetingShortcut(MeetingCommand::share);
    case M::meetingRaiseHand: return meetingShortcut(MeetingCommand::raiseHand);
    case M::presentationStart: return presentationShortcut(PresentationCommand::start);
    case M::mouseLeftClick:
    case M::mouseRightClick:
    case M::mouseMiddleClick:
    case M::screenshotSelection: lastResult = "Mouse action"; return true;
    case M::mediaPlayPause: return mediaKey(MediaKeys::playPause);
    case M::mediaNext: return mediaKey(MediaKeys::next);
    case M::mediaPrevious: return mediaKey(MediaKeys::previous);
    case M::volumeUp: return mediaKey(MediaKeys::soundUp);
    case M::volumeDown: return mediaKey(MediaKeys::soundDown);
    case M::volumeMute: return mediaKey(MediaKeys::mute);
    case M::openCodex: return activateCodex();
    case M::openChrome: return activate("com.google.Chrome", "/Applications/Google Chrome.app");
    case M::openSpotify: return activate("com.spotify.client", "/Applications/Spotify.app");
    case M::openClaude: return activate("com.anthropic.claudefordesktop", "/Applications/Claude.app");
    case M::systemDictation: return toggleSystemDictation();
    case M::showControllerOverlay: lastResult = "Controller overlay"; return true;
    case M::deleteTextWithConfirmation: return confirmDeleteFocusedText();
    default: return false;  // every other case is a keystroke
    }
}

// ---------------------------------------------------------------------------
// Held keys

bool CodexAutomation::postDictationKey(bool keyDown) {
    if (Status posted = injector_.postKey(K::d, control | shift, keyDown); !posted) {
        lastResult = "Unable to create the Codex dictation event";
        return false;
    }
    return true;
}

bool CodexAutomation::startDictation() {
    if (!activateCodex()) return false;
    if (!trustGate()) return false;
    if (!postDictationKey(true)) return false;
    lastResult = "Held Codex dictation shortcut";
    dictationShortcutHeld_ = true;
    return true;
}

bool CodexAutomation::stopDictation() {
    // The key-up goes out even when Codex could not be brought forward: a held
    // Control+Shift+D would otherwise stay down for the whole desktop.
    const bool activated = activateCodex();
    if (!trustGate()) return false;
    if (!activated) {
        const std::string activationResult = *lastResult;
        if (postDictationKey(false)) {
            dictationShortcutHeld_ = false;
            lastResult = activationResult;
        }
        return false;
    }
    if (!postDictationKey(false)) return false;
    lastResult = "Released Codex dictation shortcut and requested transcript insertion";
    dictationShortcutHeld_ = false;
    return true;
}

bool CodexAutomation::toggleSystemDictation() {
    // There is no desktop-wide dictation shortcut to press here.
    lastResult = "System dictation is not available on this desktop";
    return false;
}

std::optional<std::string> CodexAutomation::frontmostBundleIdentifier() const {
    auto front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    return front->bundleIdentifier;
}

bool CodexAutomation::setMeetingPushToTalk(bool pressed) {
    if (pressed == meetingPushToTalkHeld_) return true;
    const EventFlags flags = isTeams(frontmostBundleIdentifier()) ? option : 0;
    if (!postKeyState(K::space, flags, pressed)) return false;
    meetingPushToTalkHeld_ = pressed;
    lastResult = pressed ? "Meeting microphone open" : "Meeting microphone muted";
    return true;
}

bool CodexAutomation::meetingShortcut(MeetingCommand meeting) {
    const auto front = frontmostBundleIdentifier();
    const bool zoom = front && *front == zoomIdentifier;
    const bool teams = isTeams(front);
    auto send = [this](KeyCode code, EventFlags flags) { return key(code, flags, false); };
    switch (meeting) {
    case MeetingCommand::mute:
        return zoom ? send(K::a, shift | cmd) : teams ? send(K::m, shift | cmd) : send(K::d, cmd);
    case MeetingCommand::video:
        return zoom ? send(K::v, shift | cmd) : teams ? send(K::o, shift | cmd) : send(K::e, cmd);
    case MeetingCommand::chat:
        if (zoom) return send(K::h, shift | cmd);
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
    return false;
}

bool CodexAutomation::presentationShortcut(PresentationCommand) {
    const auto front = frontmostBundleIdentifier();
    if (front && *front == keynoteIdentifier) return key(K::p, option | cmd, false);
    return key(K::returnKey, shift | cmd, false);
}

// ---------------------------------------------------------------------------
// Application switcher

bool CodexAutomation::openAppSwitcher() {
    if (!postKeyState(K::command, cmd, true)) return false;
    appSwitcherModifierHeld_ = true;
    if (key(K::tab, cmd, false)) {
        lastResult = "App switcher open";
        return true;
    }
    // Command goes up again, but what failed was the Tab: that is what to report.
    const std::string failure = lastResult.get();
    commitAppSwitcher();
    lastResult = failure;
    return false;
}

bool CodexAutomation::advanceAppSwitcher() {
    if (!appSwitcherModifierHeld_) return openAppSwitcher();
    if (!key(K::tab, cmd, false)) return false;
    lastResult = "Next application";
    return true;
}

bool CodexAutomation::reverseAppSwitcher() {
    if (!appSwitcherModifierHeld_) return openAppSwitcher();
    if (!key(K::tab, shift | cmd, false)) return false;
    lastResult = "Previous application";
    return true;
}

bool CodexAutomation::commitAppSwitcher() {
    if (!appSwitcherModifierHeld_) return true;
    const bool released = postKeyState(K::command, 0, false);
    appSwitcherModifierHeld_ = false;
    lastResult = released ? "Application selected" : "Could not close app switcher";
    return released;
}

bool CodexAutomation::cancelAppSwitcher() {
    if (!appSwitcherModifierHeld_) return true;
    const bool escaped = key(K::escape, cmd, false);
    const bool released = postKeyState(K::command, 0, false);
    appSwitcherModifierHeld_ = false;
    const bool both = escaped && released;
    lastResult = both ? "App switcher cancelled" : "Could not cancel app switcher";
    return both;
}

// ---------------------------------------------------------------------------
// Palette macros and typing

bool CodexAutomation::command(std::string_view name) {
    if (!key(K::p, shift | cmd, true)) return false;
    // Once the palette is open, the name and Return always follow: a half-typed
    // palette would be worse than a late one.
    queue_.after(0.18, lifetime_.guard([this, name = std::string(name)] {
        type(name);
        queue_.after(0.16, lifetime_.guard([this] { key(K::returnKey, 0, true); }));
    }));
    lastResult = std::string(name);
    return true;
}

bool CodexAutomation::beginReasoningAdjustment(std::function<void()> completion) {
    if (!command("Reasoning effort")) return false;
    queue_.after(0.52, lifetime_.guard([completion = std::move(completion)] {
        if (completion) completion();
    }));
    return true;
}

void CodexAutomation::type(std::string_view text) {
    const std::u16string units = utf16(text);
    constexpr std::size_t chunkUnits = 20;
    std::size_t start = 0;
    while (start < units.size()) {
        std::size_t length = std::min(chunkUnits, units.size() - start);
        // Never split a surrogate pair: half a character is no character.
        const char16_t last = units[start + length - 1];
        if (length == chunkUnits && last >= 0xD800 && last < 0xDC00 && start + length < units.size()) --length;
        injector_.postText(std::u16string_view(units).substr(start, length));
        start += length;
    }
}

// ---------------------------------------------------------------------------
// Accessibility presses

std::optional<std::string> CodexAutomation::stringAttribute(const AccessibilityElement& element, std::string_view name) {
    auto reply = element.stringAttribute(name);
    if (!reply.ok()) return std::nullopt;
    return reply.value;
}

AccessibilityElementPtr CodexAutomation::findButton(const AccessibilityElementPtr& element, ButtonLabels labels, int depth) {
    bool timedOut = false;
    return search(element, ButtonMatcher(labels), depth, timedOut);
}

AccessibilityElementPtr CodexAutomation::search(const AccessibilityElementPtr& element, const ButtonMatcher& labels,
                                                int depth, bool& timedOut) {
    if (depth > maxSearchDepth || !element) return nullptr;
    auto role = element->stringAttribute("AXRole");
    if (role.outcome == AXOutcome::timedOut) {
        timedOut = true;
        return nullptr;
    }
    if (role.ok() && role.value && *role.value == "AXButton") {
        for (std::string_view name : {"AXTitle", "AXDescription", "AXHelp", "AXIdentifier"}) {
            auto reply = element->stringAttribute(name);
            if (reply.outcome == AXOutcome::timedOut) {
                timedOut = true;
                return nullptr;
            }
            if (!reply.ok() || !reply.value) continue;
            const std::string label = trimWhitespace(*reply.value);
            if (!label.empty() && labels.matches(label)) return element;
        }
    }
    auto children = element->children();
    if (children.outcome == AXOutcome::timedOut) {
        timedOut = true;
        return nullptr;
    }
    if (!children.ok()) return nullptr;
    for (const auto& child : children.value) {
        if (auto found = search(child, labels, depth + 1, timedOut)) return found;
        if (timedOut) return nullptr;
    }
    return nullptr;
}

bool CodexAutomation::performSemanticButton(std::optional<std::string_view> bundleIdentifier, ButtonLabels labels) {
    if (!trustGate()) return false;
    const std::string_view identifier = bundleIdentifier.value_or(codexBundleIdentifier);
    auto running = workspace_.runningApplication(identifier);
    if (!running) {
        lastResult = "Application is not running";
        return false;
    }
    const std::string firstLabel(labels.exact.empty() ? std::string_view() : labels.exact.front());
    const auto application = accessibility_.application(running->processIdentifier);
    if (!application) {
        lastResult = missingTreeReason(accessibility_.desktopAccessibility(), running->processIdentifier);
        return false;
    }
    const ButtonMatcher matcher(labels);
    AccessibilityElementPtr found;
    auto window = application->focusedWindow();
    bool timedOut = window.outcome == AXOutcome::timedOut;
    if (window.ok()) found = search(window.value, matcher, 0, timedOut);
    // A hung application has had its one timeout; do not walk it again.
    if (!found && !timedOut) found = search(application, matcher, 0, timedOut);
    if (!found) {
        lastResult = "No " + lowercase(firstLabel) + " request is visible";
        return false;
    }
    if (found->press() == AXOutcome::success) {
        lastResult = firstLabel;
        return true;
    }
    lastResult = "Could not press " + firstLabel;
    return false;
}

bool CodexAutomation::semanticInFrontmostApp(std::span<const std::string_view> exact) {
    const auto identifier = frontmostBundleIdentifier();
    if (!identifier) {
        lastResult = "No foreground application";
        return false;
    }
    std::vector<std::string> prefixText;
    prefixText.reserve(exact.size());
    for (auto label : exact) prefixText.push_back(std::string(label) + " ");
    std::vector<std::string_view> prefixes(prefixText.begin(), prefixText.end());
    return performSemanticButton(*identifier, ButtonLabels{exact, prefixes});
}

std::string CodexAutomation::missingTreeReason(DesktopAccessibility desktop,
                                               std::optional<std::int64_t> processIdentifier) const {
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

bool CodexAutomation::confirmDeleteFocusedText() {
    if (!trustGate()) return false;
    auto focused = accessibility_.focusedElement();
    if (!focused.ok() || !focused.value) {
        // The focus may sit in an application that publishes no tree.
        const DesktopAccessibility desktop = accessibility_.desktopAccessibility();
        const auto front = workspace_.frontmostApplication();
        const bool dark = desktop == DesktopAccessibility::unreachable ||
                          (front && !accessibility_.application(front->processIdentifier));
        lastResult = dark ? missingTreeReason(desktop, front ? std::optional(front->processIdentifier) : std::nullopt)
                          : std::string("Focus a text field before shaking");
        return false;
    }
    AccessibilityElement& field = *focused.value;
    const auto role = stringAttribute(field, "AXRole");
    if (!role || std::find(clearableRoles.begin(), clearableRoles.end(), *role) == clearableRoles.end()) {
        lastResult = "Shake to delete only works in a focused text field";
        return false;
    }
    const auto settable = field.isValueSettable();
    if (!settable.ok() || !settable.value) {
        lastResult = "This text field does not allow safe clearing";
        return false;
    }
    const auto value = stringAttribute(field, "AXValue");
    if (!value || value->empty()) {
        lastResult = "The focused text field is already empty";
        return false;
    }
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

    workspace_.activateOwnApplication();
    const ConfirmationAnswer answer = alert_.run(request);
    if (answer == ConfirmationAnswer::confirmed) {
        const bool cleared = field.setValue("") == AXOutcome::success;
        if (owner) workspace_.activateApplication(*owner);
        lastResult = cleared ? "Text deleted" : "The text field changed before it could be cleared";
        return cleared;
    }
    if (owner) workspace_.activateApplication(*owner);
    lastResult = "Delete cancelled";
    return false;
}

}  // namespace jh
