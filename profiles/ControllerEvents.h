#pragma once
// Value types that cross subsystem borders at run time: the controller event
// stream, the fixed Codex commands, how and what controller is attached, Codex
// task states with their colours and aggregate rule, one recent Codex task, and
// the feedback sounds with the two stored feedback preferences.

#include "profiles/GyroModels.h"
#include "profiles/InputMappingModels.h"
#include "support/EnumTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace jh {

class SettingsStore;

// ---------------------------------------------------------------------------
// ControllerAction: the nineteen fixed Codex commands.

enum class ControllerAction {
    sendMessage, interrupt, toggleReview, togglePlan, newTask, commandMenu, focusCodex,
    previousTask, nextTask, back, forward, toggleSidebar, quickChat, toggleTerminal,
    approve, decline, continueInNewTask, toggleFastMode, reasoning
};

struct ControllerActionRow {
    ControllerAction value;
    std::string_view name;
    std::string_view label;
    // The Codex profile's action that does the same; none for the reasoning effort.
    std::optional<MappedAction> twin;
};

template <>
struct EnumTable<ControllerAction> {
    using M = MappedAction;
    static constexpr std::array<ControllerActionRow, 19> rows{{
        {ControllerAction::sendMessage, "sendMessage", "Send message", M::codexSend},
        {ControllerAction::interrupt, "interrupt", "Stop", M::codexStop},
        {ControllerAction::toggleReview, "toggleReview", "Review changes", M::codexReview},
        {ControllerAction::togglePlan, "togglePlan", "Toggle Plan mode", M::codexPlan},
        {ControllerAction::newTask, "newTask", "New task", M::codexNewTask},
        {ControllerAction::commandMenu, "commandMenu", "Command menu", M::codexCommandMenu},
        {ControllerAction::focusCodex, "focusCodex", "Focus Codex", M::codexFocus},
        {ControllerAction::previousTask, "previousTask", "Previous task", M::codexPreviousTask},
        {ControllerAction::nextTask, "nextTask", "Next task", M::codexNextTask},
        {ControllerAction::back, "back", "Back", M::codexBack},
        {ControllerAction::forward, "forward", "Forward", M::codexForward},
        {ControllerAction::toggleSidebar, "toggleSidebar", "Toggle sidebar", M::codexSidebar},
        {ControllerAction::quickChat, "quickChat", "Quick chat", M::codexQuickChat},
        {ControllerAction::toggleTerminal, "toggleTerminal", "Toggle terminal", M::codexTerminal},
        {ControllerAction::approve, "approve", "Approve", M::codexApprove},
        {ControllerAction::decline, "decline", "Decline", M::codexDecline},
        {ControllerAction::continueInNewTask, "continueInNewTask", "Continue in new task", M::codexContinueInNewTask},
        {ControllerAction::toggleFastMode, "toggleFastMode", "Toggle Fast mode", M::codexFastMode},
        {ControllerAction::reasoning, "reasoning", "Reasoning effort", std::nullopt},
    }};
};
static_assert(enumTableIsWellFormed<ControllerAction>());

constexpr std::string_view label(ControllerAction action) { return enumRow(action).label; }
constexpr std::optional<MappedAction> twin(ControllerAction action) { return enumRow(action).twin; }

// ---------------------------------------------------------------------------
// ControllerEvent: one event of the stream from the controller service to the
// coordinator. It travels at up to 1 kHz, so it is a small trivially copyable
// value: making, copying or queueing one never allocates.

enum class ControllerEventKind { button, stick, touch, action, pushToTalk, motion, microphoneButton };

struct ControllerEvent {
    struct Button {
        ControllerInput input;
        bool pressed;
        bool operator==(const Button&) const = default;
    };
    // x grows to the right, y upwards; both -1 to 1.
    struct Stick {
        ControllerStick stick;  // left or right
        float x;
        float y;
        bool operator==(const Stick&) const = default;
    };
    // y grows upwards; `active` says whether a finger is on the pad at this contact.
    struct Touch {
        TouchFinger finger;
        float x;
        float y;
        bool active;
        bool operator==(const Touch&) const = default;
    };
    struct Action {
        ControllerAction action;
        bool operator==(const Action&) const = default;
    };
    struct PushToTalk {
        bool on;
        bool operator==(const PushToTalk&) const = default;
    };
    struct Motion {
        ControllerMotionSample sample;
        bool operator==(const Motion&) const = default;
    };
    struct MicrophoneButton {
        bool operator==(const MicrophoneButton&) const = default;
    };

    // Alternatives in the order of ControllerEventKind.
    using Payload = std::variant<Button, Stick, Touch, Action, PushToTalk, Motion, MicrophoneButton>;

    Payload payload;

    static constexpr ControllerEvent button(ControllerInput input, bool pressed) { return {Button{input, pressed}}; }
    static constexpr ControllerEvent stick(ControllerStick stick, float x, float y) { return {Stick{stick, x, y}}; }
    static constexpr ControllerEvent touch(TouchFinger finger, float x, float y, bool active) {
        return {Touch{finger, x, y, active}};
    }
    static constexpr ControllerEvent action(ControllerAction action) { return {Action{action}}; }
    static constexpr ControllerEvent pushToTalk(bool on) { return {PushToTalk{on}}; }
    static constexpr ControllerEvent motion(const ControllerMotionSample& sample) { return {Motion{sample}}; }
    static constexpr ControllerEvent microphoneButton() { return {MicrophoneButton{}}; }

    constexpr ControllerEventKind kind() const { return static_cast<ControllerEventKind>(payload.index()); }

    // The payload when the event is of that case, else null.
    template <typename Case>
    constexpr const Case* as() const {
        return std::get_if<Case>(&payload);
    }

    // Same case and equal payloads; floating-point payloads compare by value.
    bool operator==(const ControllerEvent&) const = default;
};

static_assert(std::is_trivially_copyable_v<ControllerEvent>);
static_assert(std::is_trivially_destructible_v<ControllerEvent>);
static_assert(std::variant_size_v<ControllerEvent::Payload> ==
              static_cast<std::size_t>(ControllerEventKind::microphoneButton) + 1);

// ---------------------------------------------------------------------------
// ControllerTransport: how the controller is attached.

enum class ControllerTransport { usb, bluetooth, unknown };

struct ControllerTransportRow {
    ControllerTransport value;
    std::string_view name;
};

template <>
struct EnumTable<ControllerTransport> {
    static constexpr std::array<ControllerTransportRow, 3> rows{{
        {ControllerTransport::usb, "usb"},
        {ControllerTransport::bluetooth, "bluetooth"},
        {ControllerTransport::unknown, "unknown"},
    }};
};
static_assert(enumTableIsWellFormed<ControllerTransport>());

// ---------------------------------------------------------------------------
// ControllerFamily: the kind of attached controller.

enum class ControllerFamily { dualSense, dualShock4, switchPro, switchPro2, eightBitDo, generic };

struct ControllerFamilyRow {
    ControllerFamily value;
    std::string_view name;
    std::string_view defaultName;  // controller name shown when the pad reports no vendor name
};

template <>
struct EnumTable<ControllerFamily> {
    static constexpr std::array<ControllerFamilyRow, 6> rows{{
        {ControllerFamily::dualSense, "dualSense", "DualSense"},
        {ControllerFamily::dualShock4, "dualShock4", "DualShock 4"},
        {ControllerFamily::switchPro, "switchPro", "Switch Pro"},
        {ControllerFamily::switchPro2, "switchPro2", "Switch 2 Pro"},
        {ControllerFamily::eightBitDo, "eightBitDo", "8BitDo"},
        {ControllerFamily::generic, "generic", "Game controller"},
    }};
};
static_assert(enumTableIsWellFormed<ControllerFamily>());

constexpr std::string_view defaultName(ControllerFamily family) { return enumRow(family).defaultName; }

// The family named by the vendor name and product category the game-controller
// service reports. Substrings are tested in a fixed order, so mixed names
// resolve predictably ("8BitDo … Switch" is an 8BitDo, "Switch 2" is not a
// first-generation Switch Pro).
ControllerFamily identifyControllerFamily(std::optional<std::string_view> vendorName, std::string_view productCategory);

// ---------------------------------------------------------------------------
// CodexTaskState with the colour shown on the light bar, the toast, the
// overlays and the dashboard.

struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    bool operator==(const RgbColor&) const = default;
};

// The desktop's neutral grey for "no controller" (the light bar needs concrete
// components, so the value is fixed here rather than left to a theme).
inline constexpr RgbColor systemGrayColor{142.0 / 255.0, 142.0 / 255.0, 147.0 / 255.0, 1};

enum class CodexTaskState { disconnected, idle, thinking, complete, needsInput, error, listening, processingVoice };

struct CodexTaskStateRow {
    CodexTaskState value;
    std::string_view name;
    std::string_view label;
    RgbColor color;
};

template <>
struct EnumTable<CodexTaskState> {
    static constexpr std::array<CodexTaskStateRow, 8> rows{{
        {CodexTaskState::disconnected, "disconnected", "Disconnected", systemGrayColor},
        {CodexTaskState::idle, "idle", "Idle", {0.08, 0.35, 1.0, 1}},
        {CodexTaskState::thinking, "thinking", "Thinking", {0.58, 0.22, 1.0, 1}},
        {CodexTaskState::complete, "complete", "Complete", {0.05, 0.82, 0.35, 1}},
        {CodexTaskState::needsInput, "needsInput", "Needs input", {1.0, 0.58, 0.05, 1}},
        {CodexTaskState::error, "error", "Error", {1.0, 0.12, 0.12, 1}},
        {CodexTaskState::listening, "listening", "Listening", {0.0, 0.88, 0.82, 1}},
        {CodexTaskState::processingVoice, "processingVoice", "Processing voice", {1.0, 1.0, 1.0, 1}},
    }};
};
static_assert(enumTableIsWellFormed<CodexTaskState>());

constexpr std::string_view label(CodexTaskState state) { return enumRow(state).label; }
constexpr RgbColor color(CodexTaskState state) { return enumRow(state).color; }

// One state for many tasks: needsInput over error over thinking over complete;
// otherwise the first element's state; an empty list is idle.
CodexTaskState aggregateTaskState(std::span<const CodexTaskState> states);

// ---------------------------------------------------------------------------
// RecentCodexTask: one Codex task as the task monitor reports it.

struct RecentCodexTask {
    std::string id;  // the task's identifier in the Codex app; also the record's identity
    std::string title;
    std::string latestMessage;  // latest user message
    std::string rolloutPath;    // the task's log file
    double updatedAt = 0;       // wall time, seconds since 1970 (UTC)
    CodexTaskState state = CodexTaskState::idle;

    // One-line display limits, in user-perceived characters.
    static constexpr std::size_t titleDisplayLimit = 64;
    static constexpr std::size_t messageDisplayLimit = 140;

    // White-space and line-break runs collapsed to single blanks, none at either end.
    static std::string normalized(std::string_view text);

    // A title as shown in one line: normalised, and beyond 64 characters its first
    // 63 followed by "…". Cuts fall on grapheme boundaries.
    static std::string oneLineTitle(std::string_view title);
    // The same for a latest message, with a limit of 140.
    static std::string oneLineMessage(std::string_view message);

    std::string displayTitle() const { return oneLineTitle(title); }
    std::string displayLatestMessage() const { return oneLineMessage(latestMessage); }

    bool operator==(const RecentCodexTask&) const = default;
};

// ---------------------------------------------------------------------------
// Feedback sounds.

enum class SoundTheme { off, playful, soft, arcade };

struct SoundThemeRow {
    SoundTheme value;
    std::string_view name;
    std::string_view label;
};

template <>
struct EnumTable<SoundTheme> {
    static constexpr std::array<SoundThemeRow, 4> rows{{
        {SoundTheme::off, "off", "Off"},
        {SoundTheme::playful, "playful", "Playful"},
        {SoundTheme::soft, "soft", "Soft"},
        {SoundTheme::arcade, "arcade", "Arcade"},
    }};
};
static_assert(enumTableIsWellFormed<SoundTheme>());

constexpr std::string_view label(SoundTheme theme) { return enumRow(theme).label; }

// The occasions of a feedback sound. Never stored.
enum class FeedbackSoundCue { complete, needsInput, error, listeningStarted, listeningStopped };

struct FeedbackSoundCueRow {
    FeedbackSoundCue value;
    std::string_view name;
};

template <>
struct EnumTable<FeedbackSoundCue> {
    static constexpr std::array<FeedbackSoundCueRow, 5> rows{{
        {FeedbackSoundCue::complete, "complete"},
        {FeedbackSoundCue::needsInput, "needsInput"},
        {FeedbackSoundCue::error, "error"},
        {FeedbackSoundCue::listeningStarted, "listeningStarted"},
        {FeedbackSoundCue::listeningStopped, "listeningStopped"},
    }};
};
static_assert(enumTableIsWellFormed<FeedbackSoundCue>());

// One tone of a feedback sequence.
struct FeedbackTone {
    float frequency = 0;    // Hz
    double duration = 0;    // s
    float volume = 0;       // linear amplitude, 0 to 1
    double pauseAfter = 0;  // s of silence before the next tone
    bool operator==(const FeedbackTone&) const = default;
};

// The tones of a theme for a cue, to be played in order; empty for `off`. The
// sequences are constants, so the view stays valid for the whole run.
std::span<const FeedbackTone> tones(SoundTheme theme, FeedbackSoundCue cue);

// ---------------------------------------------------------------------------
// The keys of the two stored feedback preferences (kept by the coordinator as
// `StoredSetting`s): the sound theme by its case name, `off` when missing or
// unreadable; status haptics on unless a boolean no is stored.

namespace feedbackPreferenceKeys {
inline constexpr std::string_view soundTheme = "soundTheme.v2";
inline constexpr std::string_view statusHaptics = "statusHaptics";
}  // namespace feedbackPreferenceKeys

}  // namespace jh
