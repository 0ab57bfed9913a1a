/*
 * Holds the text of the tutorial's cards and moves the tutorial through its steps. Stepping
 * changes only the step in memory, while leaving by skip or by finishing sets stored flags, which
 * offerIfNeeded reads before it shows anything. A step's integer value both indexes the card table
 * and is what next and previous count up and down.
 */
#include "app/QuickTutorial.h"

#include <cstddef>

namespace jh {

const std::vector<QuickTutorialControl>& controls(QuickTutorialStep step) {
    using C = QuickTutorialControl;
    // Rows are found by position, so they must keep the enumeration's order, with an empty row for
    // a step without cards. The table is built once and never changed, so the returned reference
    // stays valid.
    static const std::array<std::vector<QuickTutorialControl>, 8> table{{
        {  // welcome
         C{"Everyday", "Point and work", "The controls you use constantly stay simple."},
         C{"Hold controls", "Reveal more", "Advanced actions stay out of the way until needed."}},
        {},  // pairController
        {},  // permissions
        {  // pointer
         C{"Left stick", "Move pointer", "Cross clicks; hold Cross and move to drag or highlight."},
         C{"Right stick / touchpad", "Scroll", "Scroll vertically or horizontally with analogue control."}},
        {  // voiceAndCapture
         C{"L2", "Dictate anywhere", "Focus a text field, then tap for hands-free dictation or hold for push-to-talk."},
         C{"R2", "Capture", "Select an area, copy it, then annotate or dismiss immediately."}},
        {  // profiles
         C{"Automatic", "Follow the foreground app", "Curated profiles match popular apps without extra work."},
         C{"Hold Options + left stick", "Choose a profile", "Release Options on one of the eight app-logo slots."}},
        {},  // advanced
        {  // ready
         C{"Touchpad click", "Show context", "See the current profile and important mappings at any time."},
         C{"Hold touchpad click", "Switch apps",
           "Use the right stick or D-pad Left/Right, release the touchpad to select, or Circle to cancel."},
         C{"Setup", "Replay tutorial", "This walkthrough always remains available here."}},
    }};
    return table[static_cast<std::size_t>(rawValue(step))];
}

QuickTutorialStore::QuickTutorialStore(SettingsStore& defaults)
    : hasCompleted(defaults, completedKey, false), hasBeenOffered(defaults, offeredKey, false) {}

void QuickTutorialStore::offerIfNeeded() {
    if (hasCompleted.get() || hasBeenOffered.get() || isPresented.get()) return;
    // Set before isPresented, so whoever reacts to the tutorial appearing already reads the first
    // step.
    currentStep = QuickTutorialStep::welcome;
    isPresented = true;
}

QuickTutorialNavigationResult QuickTutorialStore::next() {
    if (currentStep.get() == QuickTutorialStep::ready) {
        complete();
        return QuickTutorialNavigationResult::completed;
    }
    // The last step has returned above, so the sum stays in range: advanced, 6, becomes ready, 7.
    currentStep = static_cast<QuickTutorialStep>(rawValue(currentStep.get()) + 1);
    return QuickTutorialNavigationResult::moved;
}

QuickTutorialNavigationResult QuickTutorialStore::previous() {
    if (currentStep.get() != QuickTutorialStep::welcome) {
        currentStep = static_cast<QuickTutorialStep>(rawValue(currentStep.get()) - 1);
    }
    return QuickTutorialNavigationResult::moved;
}

void QuickTutorialStore::skip() {
    // hasCompleted is left alone, so skipping a replay does not undo an earlier completion.
    hasBeenOffered = true;
    isPresented = false;
}

void QuickTutorialStore::complete() {
    hasCompleted = true;
    hasBeenOffered = true;
    isPresented = false;
}

}  // namespace jh
