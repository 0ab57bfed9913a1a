#include "app/QuickTutorial.h"

namespace jh {

QuickTutorialStore::QuickTutorialStore(SettingsStore& defaults)
    : hasCompleted(defaults, completedKey, false), hasBeenOffered(defaults, offeredKey, false) {}

void QuickTutorialStore::offerIfNeeded() {
    if (hasCompleted.get() || hasBeenOffered.get() || isPresented.get()) return;
    currentStep = QuickTutorialStep::welcome;
    isPresented = true;
}

QuickTutorialNavigationResult QuickTutorialStore::next() {
    if (currentStep.get() == QuickTutorialStep::ready) {
        complete();
        return QuickTutorialNavigationResult::completed;
    }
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
    hasBeenOffered = true;
    isPresented = false;
}

void QuickTutorialStore::complete() {
    hasCompleted = true;
    hasBeenOffered = true;
    isPresented = false;
}

}  // namespace jh
