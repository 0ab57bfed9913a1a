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
#include <vector>

namespace jh {

// Stored and identified as its value, 0 to 7.
enum class QuickTutorialStep { welcome, pairController, permissions, pointer, voiceAndCapture, profiles, advanced, ready };

struct QuickTutorialStepRow {
    QuickTutorialStep value;
    std::string_view name;
    std::string_view title;  // also the coordinator's "Tutorial · " status
    std::string_view summary;
    std::string_view symbolName;
};

template <>
struct EnumTable<QuickTutorialStep> {
    using S = QuickTutorialStep;
    static constexpr std::array<QuickTutorialStepRow, 8> rows{{
        {S::welcome, "welcome", "Meet JoyHarbor",
         "Your controller has a calm everyday layer for pointing, clicking, scrolling and speaking. Hold controls "
         "reveal extra power only when you need it.",
         "gamecontroller.fill"},
        {S::pairController, "pairController", "Connect your controller",
         "Pair wirelessly by holding Create and PS together until the light bar pulses, or plug in a USB cable for an "
         "instant wired connection.",
         "dot.radiowaves.left.and.right"},
        // What controller actions go through on this desktop; the step shows whether both are there.
        {S::permissions, "permissions", "Let the controller control your desktop",
         "JoyHarbor moves the pointer, clicks and sends keyboard shortcuts through the X server's XTest extension, "
         "and presses buttons in other apps through the desktop's accessibility switch.",
         "accessibility"},
        {S::pointer, "pointer", "Move naturally around your desktop",
         "The default layout is designed to replace a mouse for everyday work. Clicking and dragging behave like a "
         "real mouse, including text selection and moving windows.",
         "cursorarrow.motionlines"},
        {S::voiceAndCapture, "voiceAndCapture", "Speak and capture without leaving your work",
         "Dictate into any focused text field with L2. R2 selects part of the screen, copies it, and opens the "
         "annotation editor so you can highlight what matters.",
         "mic.and.signal.meter.fill"},
        {S::profiles, "profiles", "Let the controls follow the app",
         "JoyHarbor automatically chooses a layout for Codex, Chrome, Spotify, Claude and other popular apps. You can "
         "also switch explicitly with the profile wheel.",
         "circle.hexagongrid.fill"},
        {S::advanced, "advanced", "Fine-tune it when you are ready",
         "Everything below is optional. The defaults are ready to use, and these areas remain here when you want more "
         "control.",
         "slider.horizontal.3"},
        {S::ready, "ready", "You are ready",
         "Start with the everyday controls and change only what gets in your way. You can replay this tutorial from "
         "Setup whenever you like.",
         "checkmark.seal.fill"},
    }};
};
static_assert(enumTableIsWellFormed<QuickTutorialStep>());

constexpr std::string_view title(QuickTutorialStep step) { return enumRow(step).title; }
constexpr std::string_view summary(QuickTutorialStep step) { return enumRow(step).summary; }
constexpr std::string_view symbolName(QuickTutorialStep step) { return enumRow(step).symbolName; }
constexpr int rawValue(QuickTutorialStep step) { return static_cast<int>(step); }
constexpr std::optional<QuickTutorialStep> quickTutorialStep(int rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int>(caseCount<QuickTutorialStep>())) return std::nullopt;
    return static_cast<QuickTutorialStep>(rawValue);
}

// The settings pages the advanced step links to; stored as the case name.
enum class QuickTutorialDestination { buttonMapping, touchpad, pointer, screenCapture, shiftLayer, profiles, gyro, customize };

// The symbol and the title are also those of the sidebar section the card opens,
// which reads them from here: one place for a page's name.
struct QuickTutorialDestinationRow {
    QuickTutorialDestination value;
    std::string_view name;
    std::string_view symbolName;
    std::string_view title;
    std::string_view subtitle;
};

template <>
struct EnumTable<QuickTutorialDestination> {
    using D = QuickTutorialDestination;
    static constexpr std::array<QuickTutorialDestinationRow, 8> rows{{
        {D::buttonMapping, "buttonMapping", "gamecontroller", "Button Mapping", "Change what every button does"},
        {D::touchpad, "touchpad", "hand.draw", "Touchpad", "Tune scrolling and gestures"},
        {D::pointer, "pointer", "cursorarrow.motionlines", "Pointer", "Adjust stick speed and acceleration"},
        {D::screenCapture, "screenCapture", "viewfinder.rectangular", "Screen Capture",
         "Choose editor and clipboard defaults"},
        {D::shiftLayer, "shiftLayer", "circle.hexagongrid.fill", "Shift Layer", "Edit the eight-profile wheel"},
        {D::profiles, "profiles", "square.stack.3d.up", "Profiles", "Manage layouts for different apps"},
        {D::gyro, "gyro", "gyroscope", "Gyro", "Enable optional motion gestures"},
        {D::customize, "customize", "sparkles", "Customize with Codex", "Ask Codex to make a change for you"},
    }};
};
static_assert(enumTableIsWellFormed<QuickTutorialDestination>());

constexpr std::string_view symbolName(QuickTutorialDestination destination) { return enumRow(destination).symbolName; }
constexpr std::string_view title(QuickTutorialDestination destination) { return enumRow(destination).title; }
constexpr std::string_view subtitle(QuickTutorialDestination destination) { return enumRow(destination).subtitle; }

// One row of a step's table of controls.
struct QuickTutorialControl {
    std::string control;
    std::string action;
    std::string detail;

    // Two rows with the same control and action are the same row.
    std::string id() const { return control + action; }
    bool operator==(const QuickTutorialControl&) const = default;
};

// The cards of a step's table of controls, in order; none for the pairing,
// permissions and advanced steps.
const std::vector<QuickTutorialControl>& controls(QuickTutorialStep step);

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
