#pragma once
// The first-run quick tutorial's state: whether it is shown, which of its eight
// steps is shown, and the two flags that keep it from being offered again. Only
// the flags are stored, and only ever as yes: a tutorial left by quitting is
// offered again at the next start.

#include "platform/SettingsStore.h"
#include "platform/StoredSetting.h"
#include "support/EnumTable.h"
#include "support/Published.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace jh {

// Stored and identified as its value, 0 to 7.
enum class QuickTutorialStep { welcome, pairController, permissions, pointer, voiceAndCapture, profiles, advanced, ready };

struct QuickTutorialStepRow {
    QuickTutorialStep value;
    std::string_view name;
    std::string_view title;
};

template <>
struct EnumTable<QuickTutorialStep> {
    using S = QuickTutorialStep;
    static constexpr std::array<QuickTutorialStepRow, 8> rows{{
        {S::welcome, "welcome", "Meet JoyHarbor"},
        {S::pairController, "pairController", "Connect your controller"},
        {S::permissions, "permissions", "Let the controller control your Mac"},
        {S::pointer, "pointer", "Move naturally around your Mac"},
        {S::voiceAndCapture, "voiceAndCapture", "Speak and capture without leaving your work"},
        {S::profiles, "profiles", "Let the controls follow the app"},
        {S::advanced, "advanced", "Fine-tune it when you are ready"},
        {S::ready, "ready", "You are ready"},
    }};
};
static_assert(enumTableIsWellFormed<QuickTutorialStep>());

constexpr std::string_view title(QuickTutorialStep step) { return enumRow(step).title; }
constexpr int rawValue(QuickTutorialStep step) { return static_cast<int>(step); }
constexpr std::optional<QuickTutorialStep> quickTutorialStep(int rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int>(caseCount<QuickTutorialStep>())) return std::nullopt;
    return static_cast<QuickTutorialStep>(rawValue);
}

// The settings pages the advanced step links to; stored as the case name.
enum class QuickTutorialDestination { buttonMapping, touchpad, pointer, screenCapture, shiftLayer, profiles, gyro, customize };

struct QuickTutorialDestinationRow {
    QuickTutorialDestination value;
    std::string_view name;
};

template <>
struct EnumTable<QuickTutorialDestination> {
    using D = QuickTutorialDestination;
    static constexpr std::array<QuickTutorialDestinationRow, 8> rows{{
        {D::buttonMapping, "buttonMapping"},
        {D::touchpad, "touchpad"},
        {D::pointer, "pointer"},
        {D::screenCapture, "screenCapture"},
        {D::shiftLayer, "shiftLayer"},
        {D::profiles, "profiles"},
        {D::gyro, "gyro"},
        {D::customize, "customize"},
    }};
};
static_assert(enumTableIsWellFormed<QuickTutorialDestination>());

// One row of a step's table of controls.
struct QuickTutorialControl {
    std::string control;
    std::string action;
    std::string detail;

    // Two rows with the same control and action are the same row.
    std::string id() const { return control + action; }
    bool operator==(const QuickTutorialControl&) const = default;
};

enum class QuickTutorialNavigationResult {
    moved,      // still open
    completed,  // just finished
    skipped,    // the coordinator's own report after skip(); the store never returns it
};

struct QuickTutorialNavigationResultRow {
    QuickTutorialNavigationResult value;
    std::string_view name;
};

template <>
struct EnumTable<QuickTutorialNavigationResult> {
    using R = QuickTutorialNavigationResult;
    static constexpr std::array<QuickTutorialNavigationResultRow, 3> rows{{
        {R::moved, "moved"},
        {R::completed, "completed"},
        {R::skipped, "skipped"},
    }};
};
static_assert(enumTableIsWellFormed<QuickTutorialNavigationResult>());

class QuickTutorialStore {
public:
    static constexpr std::string_view completedKey = "quickTutorial.completed.v2";
    static constexpr std::string_view offeredKey = "quickTutorial.offered.v2";

    explicit QuickTutorialStore(SettingsStore& defaults);
    QuickTutorialStore(const QuickTutorialStore&) = delete;
    QuickTutorialStore& operator=(const QuickTutorialStore&) = delete;

    // Never stored. The main window replays the tutorial by setting the step to
    // welcome and then presenting it.
    Published<bool> isPresented{false};
    Published<QuickTutorialStep> currentStep{QuickTutorialStep::welcome};
    StoredSetting<bool> hasCompleted;
    StoredSetting<bool> hasBeenOffered;

    // Shows the tutorial from its first step unless it was completed or offered
    // before, or is already shown. Stores nothing.
    void offerIfNeeded();
    // One step on; from the last step, completes the tutorial.
    QuickTutorialNavigationResult next();
    // One step back (none from the first); always `moved`.
    QuickTutorialNavigationResult previous();
    // Marks the tutorial offered and hides it; the step stays.
    void skip();
    // Marks it completed and offered and hides it.
    void complete();
};

}  // namespace jh
