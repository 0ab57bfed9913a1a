/*
 * Holds the decision rules behind controller feedback: which family a pad belongs to, which state
 * stands for several tasks, how task text is cut to one line, and which tones a sound cue plays.
 * Everything is computed from the arguments and constant tables, with no state kept between calls.
 * Both the family tests and the state ranking depend on their order, as the first match wins.
 */
#include "profiles/ControllerEvents.h"

#include "platform/SettingsStore.h"
#include "support/Unicode.h"

#include <algorithm>

namespace jh {

ControllerFamily identifyControllerFamily(std::optional<std::string_view> vendorName, std::string_view productCategory) {
    // Vendor and category are joined so that a family word split across them still
    // counts. Every needle is ASCII, so folding ASCII letters is enough and leaves
    // other UTF-8 bytes alone.
    std::string text;
    text.reserve(vendorName.value_or("").size() + 1 + productCategory.size());
    text.append(vendorName.value_or(""));
    // The space keeps the two words apart and lets a needle span them: vendor "Nintendo Switch"
    // and category "2 Pro" give "nintendo switch 2 pro", which contains "switch 2".
    text.push_back(' ');
    text.append(productCategory);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto has = [&](std::string_view needle) { return text.find(needle) != std::string::npos; };

    if (has("dualsense") || has("ps5")) return ControllerFamily::dualSense;
    if (has("dualshock") || has("ps4")) return ControllerFamily::dualShock4;
    // 8BitDo pads often carry "Switch" in their names; the maker wins.
    if (has("8bitdo")) return ControllerFamily::eightBitDo;
    // Must come before the plain "switch" test, which would match the same text and report the
    // older family.
    if (has("switch 2")) return ControllerFamily::switchPro2;
    if (has("switch") || has("nintendo")) return ControllerFamily::switchPro;
    return ControllerFamily::generic;
}

CodexTaskState aggregateTaskState(std::span<const CodexTaskState> states) {
    // Also guards the `front` call at the end, which needs at least one element.
    if (states.empty()) return CodexTaskState::idle;
    const auto any = [&](CodexTaskState wanted) {
        return std::find(states.begin(), states.end(), wanted) != states.end();
    };
    // Highest rank first, whatever the order of the tasks: complete, thinking, complete gives
    // thinking, and a single needsInput outranks them all.
    for (CodexTaskState ranked : {CodexTaskState::needsInput, CodexTaskState::error, CodexTaskState::thinking,
                                  CodexTaskState::complete}) {
        if (any(ranked)) return ranked;
    }
    // Reached only when none of the four ranked states is present, so the first task's state
    // stands for all.
    return states.front();
}

std::string RecentCodexTask::normalized(std::string_view text) { return normaliseWhitespace(text); }

std::string RecentCodexTask::oneLineTitle(std::string_view title) {
    // Whitespace is normalised before the cut, so that surplus blanks don't use up the display
    // limit.
    return prefixWithEllipsis(normalized(title), titleDisplayLimit);
}

std::string RecentCodexTask::oneLineMessage(std::string_view message) {
    return prefixWithEllipsis(normalized(message), messageDisplayLimit);
}

namespace {

using T = FeedbackTone;

// These arrays have static storage, so the spans built over them and handed out by `tones` stay
// valid for the whole run.
constexpr std::array<T, 3> playfulComplete{{{587, 0.07, 0.055f, 0.018}, {784, 0.08, 0.06f, 0.018}, {1047, 0.11, 0.052f, 0}}};
constexpr std::array<T, 2> playfulNeedsInput{{{740, 0.07, 0.045f, 0.035}, {740, 0.07, 0.045f, 0}}};
constexpr std::array<T, 2> playfulError{{{330, 0.09, 0.05f, 0.025}, {247, 0.12, 0.045f, 0}}};
constexpr std::array<T, 1> playfulListeningStarted{{{880, 0.07, 0.04f, 0}}};
constexpr std::array<T, 1> playfulListeningStopped{{{659, 0.07, 0.038f, 0}}};

constexpr std::array<T, 2> softComplete{{{523, 0.11, 0.035f, 0.025}, {659, 0.16, 0.035f, 0}}};
constexpr std::array<T, 1> softNeedsInput{{{587, 0.12, 0.03f, 0}}};
constexpr std::array<T, 1> softError{{{294, 0.16, 0.032f, 0}}};
constexpr std::array<T, 1> softListeningStarted{{{698, 0.08, 0.027f, 0}}};
constexpr std::array<T, 1> softListeningStopped{{{523, 0.08, 0.025f, 0}}};

constexpr std::array<T, 3> arcadeComplete{{{660, 0.045, 0.05f, 0.012}, {990, 0.045, 0.05f, 0.012}, {1320, 0.08, 0.045f, 0}}};
constexpr std::array<T, 2> arcadeNeedsInput{{{880, 0.045, 0.045f, 0.025}, {880, 0.045, 0.045f, 0}}};
constexpr std::array<T, 2> arcadeError{{{440, 0.05, 0.048f, 0.015}, {220, 0.09, 0.045f, 0}}};
constexpr std::array<T, 1> arcadeListeningStarted{{{1100, 0.045, 0.04f, 0}}};
constexpr std::array<T, 1> arcadeListeningStopped{{{550, 0.045, 0.038f, 0}}};

// Rows follow FeedbackSoundCue's order.
constexpr std::array<std::span<const T>, 5> playful{playfulComplete, playfulNeedsInput, playfulError,
                                                    playfulListeningStarted, playfulListeningStopped};
constexpr std::array<std::span<const T>, 5> soft{softComplete, softNeedsInput, softError, softListeningStarted,
                                                 softListeningStopped};
constexpr std::array<std::span<const T>, 5> arcade{arcadeComplete, arcadeNeedsInput, arcadeError,
                                                   arcadeListeningStarted, arcadeListeningStopped};

}  // namespace

std::span<const FeedbackTone> tones(SoundTheme theme, FeedbackSoundCue cue) {
    // The cue's numeric value is the row index and is not range-checked, so a new cue needs a row
    // at the same position in all three theme tables.
    const auto index = static_cast<std::size_t>(cue);
    switch (theme) {
        case SoundTheme::off: return {};
        case SoundTheme::playful: return playful[index];
        case SoundTheme::soft: return soft[index];
        case SoundTheme::arcade: return arcade[index];
    }
    // Reached only by a theme value outside the four cases; it is silent, like off.
    return {};
}


}  // namespace jh
