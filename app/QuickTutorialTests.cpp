/*
 * Checks the tutorial's fixed vocabulary and then the store's behaviour against an in-memory
 * settings store. The vocabulary test walks hand-written copies of the tables beside the
 * enumerations, so a changed text or order has to be changed here too. The store tests drive
 * offering, stepping, skipping and finishing, and look both at the published state and at what
 * reached the settings. A restart is played by building a second store over the same settings,
 * which shares nothing with the first but the stored flags.
 */
#include "app/QuickTutorial.h"

#include "platform/sim/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace jh {
namespace {

using Step = QuickTutorialStep;
using Result = QuickTutorialNavigationResult;
using Store = QuickTutorialStore;

// Steps and destinations are compared position by position, because the step's value is also its
// index in the card table and the declared order is what allCases returns.
TEST(QuickTutorialVocabulary, StepsDestinationsAndControls) {
    struct StepCase {
        Step step;
        const char* title;
        const char* symbol;
        std::size_t cards;
    };
    const StepCase steps[] = {
        {Step::welcome, "Meet JoyHarbor", "gamecontroller.fill", 2},
        {Step::pairController, "Connect your controller", "dot.radiowaves.left.and.right", 0},
        {Step::permissions, "Let the controller control your desktop", "accessibility", 0},
        {Step::pointer, "Move naturally around your desktop", "cursorarrow.motionlines", 2},
        {Step::voiceAndCapture, "Speak and capture without leaving your work", "mic.and.signal.meter.fill", 2},
        {Step::profiles, "Let the controls follow the app", "circle.hexagongrid.fill", 2},
        {Step::advanced, "Fine-tune it when you are ready", "slider.horizontal.3", 0},
        {Step::ready, "You are ready", "checkmark.seal.fill", 3},
    };
    // An ASSERT, not an EXPECT: the loop below indexes allCases with this table's positions, so
    // unequal sizes must end the test here.
    ASSERT_EQ(std::size(steps), allCases<Step>().size());
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const StepCase& row = steps[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(allCases<Step>()[i], row.step);
        EXPECT_EQ(title(row.step), row.title);
        EXPECT_EQ(symbolName(row.step), row.symbol);
        EXPECT_FALSE(summary(row.step).empty());
        // No text of this desktop's tutorial speaks of another system.
        for (std::string_view text : {title(row.step), summary(row.step)}) {
            EXPECT_EQ(text.find("Mac"), std::string_view::npos) << text;
        }
        const auto& cards = controls(row.step);
        EXPECT_EQ(cards.size(), row.cards);
        std::set<std::string> ids;
        for (const auto& card : cards) {
            EXPECT_FALSE(card.detail.empty());
            // insert reports false for an id already in the set, so two cards of one step with the
            // same control and action fail. The set is new for each step, so different steps may
            // share an id.
            EXPECT_TRUE(ids.insert(card.id()).second) << card.id();
        }
    }
    EXPECT_TRUE(summary(Step::permissions).ends_with("through the desktop's accessibility switch."));
    EXPECT_EQ(controls(Step::ready)[1].detail,
              "Use the right stick or D-pad Left/Right, release the touchpad to select, or Circle to cancel.");

    using D = QuickTutorialDestination;
    struct DestinationCase {
        D destination;
        const char* name;
        const char* symbol;
        const char* title;
        const char* subtitle;
    };
    const DestinationCase destinations[] = {
        {D::buttonMapping, "buttonMapping", "gamecontroller", "Button Mapping", "Change what every button does"},
        {D::touchpad, "touchpad", "hand.draw", "Touchpad", "Tune scrolling and gestures"},
        {D::pointer, "pointer", "cursorarrow.motionlines", "Pointer", "Adjust stick speed and acceleration"},
        {D::screenCapture, "screenCapture", "viewfinder.rectangular", "Screen Capture",
         "Choose editor and clipboard defaults"},
        {D::shiftLayer, "shiftLayer", "circle.hexagongrid.fill", "Shift Layer", "Edit the eight-profile wheel"},
        {D::profiles, "profiles", "square.stack.3d.up", "Profiles", "Manage layouts for different apps"},
        {D::gyro, "gyro", "gyroscope", "Gyro", "Enable optional motion gestures"},
        {D::customize, "customize", "sparkles", "Customize with Codex", "Ask Codex to make a change for you"},
    };
    // Ends the test on a size mismatch, as for the steps, before the loop indexes both lists.
    ASSERT_EQ(std::size(destinations), allCases<D>().size());
    for (std::size_t i = 0; i < std::size(destinations); ++i) {
        const DestinationCase& row = destinations[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(allCases<D>()[i], row.destination);
        // The case name is checked apart from the title because it is the form that gets stored:
        // renaming it would orphan saved values, while a title can change freely.
        EXPECT_EQ(caseName(row.destination), row.name);
        EXPECT_EQ(symbolName(row.destination), row.symbol);
        EXPECT_EQ(title(row.destination), row.title);
        EXPECT_EQ(subtitle(row.destination), row.subtitle);
    }
    EXPECT_EQ(rawValue(Step::ready), 7);
    // The conversion accepts 0 to 7. The two calls after this one try the nearest values outside,
    // 8 and -1, which give no step instead of an invalid enumerator.
    EXPECT_EQ(quickTutorialStep(3), Step::pointer);
    EXPECT_EQ(quickTutorialStep(8), std::nullopt);
    EXPECT_EQ(quickTutorialStep(-1), std::nullopt);

    EXPECT_EQ(parseCase<QuickTutorialDestination>("buttonMapping"), QuickTutorialDestination::buttonMapping);
    // Parsing is exact: a different capital or an unknown word gives nothing, not a default page.
    EXPECT_EQ(parseCase<QuickTutorialDestination>("ButtonMapping"), std::nullopt);
    EXPECT_EQ(parseCase<QuickTutorialDestination>("settings"), std::nullopt);
    EXPECT_EQ(allCases<QuickTutorialDestination>().size(), 8u);
    EXPECT_EQ(caseName(allCases<QuickTutorialDestination>().back()), "customize");

    const QuickTutorialControl a{"L2", "Hold to talk", "Release to send"};
    // Differs from the first card only in its detail, which is not part of the id, so both ids are
    // equal although the cards are not.
    const QuickTutorialControl b{"L2", "Hold to talk", "Other detail"};
    EXPECT_EQ(a.id(), "L2Hold to talk");
    EXPECT_EQ(a.id(), b.id());
}

TEST(QuickTutorialStore, FreshDefaultsOfferOnceAndLoadingWritesNothing) {
    MemorySettingsStore store;
    Store tutorial(store);
    EXPECT_FALSE(tutorial.isPresented.get());
    EXPECT_EQ(tutorial.currentStep.get(), Step::welcome);
    EXPECT_FALSE(tutorial.hasCompleted.get());
    EXPECT_FALSE(tutorial.hasBeenOffered.get());

    tutorial.offerIfNeeded();
    EXPECT_TRUE(tutorial.isPresented.get());
    EXPECT_EQ(tutorial.currentStep.get(), Step::welcome);

    // Moves off welcome first; otherwise an offer that wrongly reset the step would go unnoticed.
    tutorial.next();
    int notifications = 0;
    // Observing starts after the move above, so the count covers only the second offer. The
    // expected zero also relies on observe not reporting the current value at once.
    auto c = tutorial.currentStep.observe([&](const Step&) { ++notifications; });
    tutorial.offerIfNeeded();  // already shown: nothing
    EXPECT_EQ(tutorial.currentStep.get(), Step::pairController);
    EXPECT_EQ(notifications, 0);
    // Reading the flags, offering and stepping have all happened by now, and none of them may
    // write. That is why a tutorial left by quitting is offered again.
    EXPECT_EQ(store.writeCount(), 0);
}

TEST(QuickTutorialStore, EightNextCallsCompleteAndStoreBothFlags) {
    MemorySettingsStore store;
    Store tutorial(store);
    tutorial.offerIfNeeded();
    const auto steps = allCases<QuickTutorialStep>();
    // Starts at 1 because welcome is already showing: seven calls reach pairController through
    // ready, and the eighth, after the loop, completes.
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(tutorial.next(), Result::moved);
        EXPECT_EQ(tutorial.currentStep.get(), steps[i]);
        EXPECT_TRUE(tutorial.isPresented.get());
    }
    // Reaching the last step is not yet completion, so nothing is stored until next is called once
    // more.
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_EQ(tutorial.next(), Result::completed);
    EXPECT_FALSE(tutorial.isPresented.get());
    EXPECT_TRUE(tutorial.hasCompleted.get());
    EXPECT_TRUE(tutorial.hasBeenOffered.get());
    EXPECT_EQ(store.getBool(Store::completedKey), true);
    EXPECT_EQ(store.getBool(Store::offeredKey), true);

    // Not offered again, also after a restart.
    Store restarted(store);
    // The flag comes from the settings here, since this second store has never been completed
    // itself.
    EXPECT_TRUE(restarted.hasCompleted.get());
    restarted.offerIfNeeded();
    EXPECT_FALSE(restarted.isPresented.get());
}

TEST(QuickTutorialStore, PreviousStopsAtTheFirstStep) {
    MemorySettingsStore store;
    Store tutorial(store);
    // The result is moved even though the step stays at welcome, so a caller cannot tell from it
    // whether the step changed.
    EXPECT_EQ(tutorial.previous(), Result::moved);
    EXPECT_EQ(tutorial.currentStep.get(), Step::welcome);
    tutorial.next();
    tutorial.next();
    EXPECT_EQ(tutorial.previous(), Result::moved);
    // Two steps on and one back: 0 to 2, then 1.
    EXPECT_EQ(tutorial.currentStep.get(), Step::pairController);
}

TEST(QuickTutorialStore, SkipStoresOnlyOfferedAndKeepsTheStep) {
    MemorySettingsStore store;
    Store tutorial(store);
    tutorial.offerIfNeeded();
    // Three calls go from welcome, 0, to pointer, 3, a step that differs from the starting one, so
    // a reset by skip would show.
    for (int i = 0; i < 3; ++i) tutorial.next();
    tutorial.skip();
    EXPECT_FALSE(tutorial.isPresented.get());
    EXPECT_TRUE(tutorial.hasBeenOffered.get());
    EXPECT_FALSE(tutorial.hasCompleted.get());
    EXPECT_EQ(tutorial.currentStep.get(), Step::pointer);
    EXPECT_EQ(store.getBool(Store::offeredKey), true);
    // Checks that the key is absent, which is stricter than reading no: skip must not even store a
    // false.
    EXPECT_FALSE(store.contains(Store::completedKey));
    // The offered flag is the single write; the offer and the three steps before it added none.
    EXPECT_EQ(store.writeCount(), 1);

    tutorial.offerIfNeeded();
    // The offered flag alone is enough to stop another offer, in this store and in the restarted
    // one below.
    EXPECT_FALSE(tutorial.isPresented.get());
    Store restarted(store);
    restarted.offerIfNeeded();
    EXPECT_FALSE(restarted.isPresented.get());
    EXPECT_FALSE(restarted.hasCompleted.get());
}

TEST(QuickTutorialStore, ReplayAfterCompletionAndSkippingItKeepsCompleted) {
    MemorySettingsStore store;
    // Both flags are in the settings before the store is built, so it starts as one completed in
    // an earlier run.
    store.externalSet(Store::completedKey, true);
    store.externalSet(Store::offeredKey, true);
    Store tutorial(store);
    // The main window's replay.
    tutorial.currentStep = Step::welcome;
    // Presented directly, because offerIfNeeded would refuse once either flag is set.
    tutorial.isPresented = true;
    tutorial.next();
    tutorial.skip();
    EXPECT_TRUE(tutorial.hasCompleted.get());
    EXPECT_EQ(store.getBool(Store::completedKey), true);
    EXPECT_FALSE(tutorial.isPresented.get());
}

TEST(QuickTutorialStore, FlagsOfAnotherKindReadAsNo) {
    MemorySettingsStore store;
    // A string and an integer stand where booleans are expected. Neither is converted, so even 1
    // does not count as yes.
    store.externalSet(Store::completedKey, std::string("yes"));
    store.externalSet(Store::offeredKey, std::int64_t{1});
    Store tutorial(store);
    EXPECT_FALSE(tutorial.hasCompleted.get());
    EXPECT_FALSE(tutorial.hasBeenOffered.get());
    tutorial.offerIfNeeded();
    // With both flags read as no, the tutorial is offered as on a first run.
    EXPECT_TRUE(tutorial.isPresented.get());
}

}  // namespace
}  // namespace jh
