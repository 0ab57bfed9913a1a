#pragma once
// The one service that makes mapped actions act on the desktop: keystrokes
// (macOS key codes and flags, translated by the injector's backend), media keys,
// bringing applications to the front or launching them, links into the Codex app,
// command-palette macros, accessibility button presses and the guarded clearing of
// the focused text field. It also holds keys across calls: the Codex dictation
// shortcut, the meeting microphone key and the switcher's Command key.
//
// Main thread only. Every operation returns a `Status` whose failure says why, and
// leaves the same readable text in `lastResult` (on success too) for display.

#include "platform/AccessibilityTree.h"
#include "platform/ConfirmationAlert.h"
#include "platform/InputInjector.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"
#include "profiles/ControllerEvents.h"
#include "profiles/InputMappingModels.h"
#include "support/Generation.h"
#include "support/Published.h"
#include "support/Status.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jh {

// One keystroke of an action: key, flags, and whether Codex is brought to the
// front first.
struct Keystroke {
    KeyCode code = 0;
    EventFlags flags = 0;
    bool focusCodex = false;
    bool operator==(const Keystroke&) const = default;
};

// The label lists that accessibility presses search for.
struct ButtonLabels {
    std::span<const std::string_view> exact;
    std::span<const std::string_view> prefixes;
};

namespace AutomationLabels {
extern const ButtonLabels approve;
extern const ButtonLabels decline;
}  // namespace AutomationLabels

struct ButtonMatcher;

// The guarded deletion's outcome: cancelled in the alert is the user's answer, not a
// failure of the desktop, and is answered apart.
struct DeletionResult {
    enum class Outcome : std::uint8_t { deleted, cancelled, refused };
    Outcome outcome = Outcome::refused;
    std::string text;  // as in `lastResult`: "Text deleted", "Delete cancelled" or why it was refused

    explicit operator bool() const { return outcome == Outcome::deleted; }
};

class CodexAutomation {
public:
    enum class MeetingCommand { mute, video, chat, participants, share, raiseHand };
    enum class PresentationCommand { start };

    static constexpr std::string_view codexBundleIdentifier = "com.openai.codex";
    static constexpr std::string_view codexFallbackPath = "/Applications/ChatGPT.app";
    // Deeper elements than this are not examined by the button search.
    static constexpr int maxSearchDepth = 23;

    CodexAutomation(InputInjector& injector, Workspace& workspace, AccessibilityTree& accessibility,
                    ConfirmationAlert& alert, MainQueue& queue);
    CodexAutomation(const CodexAutomation&) = delete;
    CodexAutomation& operator=(const CodexAutomation&) = delete;

    Published<bool> accessibilityTrusted;
    Published<std::string> lastResult{std::string("Ready")};

    bool dictationShortcutHeld() const { return dictationShortcutHeld_; }
    bool meetingPushToTalkHeld() const { return meetingKey_.has_value(); }
    // The meeting microphone key as it went down, while it is held.
    std::optional<KeyChord> meetingKey() const { return meetingKey_; }
    // Whether `chord` is a key this automation holds down across calls.
    bool holdsKey(KeyChord chord) const { return meetingKey_ == chord; }
    bool appSwitcherModifierHeld() const { return appSwitcherModifierHeld_; }

    void requestAccessibility();

    Status key(KeyCode code, EventFlags flags, bool focusCodex);
    Status postKeyState(KeyCode code, EventFlags flags, bool keyDown);
    Status activate(std::string_view bundleIdentifier, std::string_view fallbackPath);
    Status mediaKey(std::int32_t key);
    Status openThread(std::string_view taskIdentifier);
    Status openSettings();

    Status run(MappedAction action);
    Status run(ControllerAction action);

    Status startDictation();
    Status stopDictation();
    Status toggleSystemDictation();
    Status setMeetingPushToTalk(bool pressed);
    // Lets go of a key held down across calls, with the flags it went down with; the
    // meeting key's held state follows. Sets no status text.
    Status releaseKey(KeyChord chord);
    Status meetingShortcut(MeetingCommand command);
    Status presentationShortcut(PresentationCommand command);

    Status advanceAppSwitcher();
    Status reverseAppSwitcher();
    Status commitAppSwitcher();
    Status cancelAppSwitcher();

    // The palette macro: Shift+Command+P to Codex, the name typed 0.18 s later,
    // Return 0.16 s after that.
    Status command(std::string_view name);
    // The "Reasoning effort" macro, then `completion` 0.52 s after the call.
    Status beginReasoningAdjustment(std::function<void()> completion);
    // Types UTF-8 text as Unicode keyboard events in chunks of 20 UTF-16 units.
    void type(std::string_view text);

    // Absent bundle identifier: the Codex app.
    Status performSemanticButton(std::optional<std::string_view> bundleIdentifier, ButtonLabels labels);
    Status semanticInFrontmostApp(std::span<const std::string_view> exact);
    // Depth-first, pre-order; none when nothing matched or a call timed out.
    AccessibilityElementPtr findButton(const AccessibilityElementPtr& element, ButtonLabels labels, int depth);
    static std::optional<std::string> stringAttribute(const AccessibilityElement& element, std::string_view name);

    DeletionResult confirmDeleteFocusedText();

    // The single keystroke of a plain shortcut action; none for every action that
    // does something else (macros, presses, media keys, activation, the held keys).
    static std::optional<Keystroke> keystroke(MappedAction action);
    static std::optional<Keystroke> keystroke(ControllerAction action);
    // "codex://threads/" + the identifier as one percent-encoded path segment;
    // none when the identifier cannot be one (not UTF-8, "." or "..").
    static std::optional<std::string> threadLink(std::string_view taskIdentifier);

private:
    Status trustGate();
    Status sendKeystroke(const Keystroke& stroke) { return key(stroke.code, stroke.flags, stroke.focusCodex); }
    Status activateCodex() { return activate(codexBundleIdentifier, codexFallbackPath); }
    // Codex in front, ready for a keystroke; why not, with what to do, otherwise.
    Status bringCodexForward();
    Status openAppSwitcher();
    Status postDictationKey(bool keyDown);
    AccessibilityElementPtr search(const AccessibilityElementPtr& element, const ButtonMatcher& labels, int depth,
                                   bool& timedOut);
    std::optional<std::string> frontmostBundleIdentifier() const;
    // Why an application (none: unknown) has no tree to search: no accessibility
    // bus, the desktop's switch off, or, with the switch on, none of its own.
    std::string missingTreeReason(DesktopAccessibility desktop, std::optional<std::int64_t> processIdentifier) const;
    // `lastResult` set to the text, and the outcome that carries it.
    Status succeed(std::string_view text);
    Status fail(std::string text);

    InputInjector& injector_;
    Workspace& workspace_;
    AccessibilityTree& accessibility_;
    ConfirmationAlert& alert_;
    MainQueue& queue_;
    bool dictationShortcutHeld_ = false;
    std::optional<KeyChord> meetingKey_;
    bool appSwitcherModifierHeld_ = false;
    Lifetime lifetime_;  // last: delayed steps see it go first
};

}  // namespace jh
