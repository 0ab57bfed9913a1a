#include "app/QuickTutorial.h"

#include "platform/sim/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh {
namespace {

using Step = QuickTutorialStep;
using Result = QuickTutorialNavigationResult;
using Store = QuickTutorialStore;

TEST(QuickTutorialVocabulary, StepsDestinationsAndControls) {
    std::vector<std::string> titles;
    for (auto step : allCases<QuickTutorialStep>()) titles.emplace_back(title(step));
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Meet JoyHarbor", "Connect your controller", "Let the controller control your Mac",
                          "Move naturally around your Mac", "Speak and capture without leaving your work",
                          "Let the controls follow the app", "Fine-tune it when you are ready", "You are ready"}));
    EXPECT_EQ(rawValue(Step::ready), 7);
    EXPECT_EQ(quickTutorialStep(3), Step::pointer);
    EXPECT_EQ(quickTutorialStep(8), std::nullopt);
    EXPECT_EQ(quickTutorialStep(-1), std::nullopt);

    EXPECT_EQ(parseCase<QuickTutorialDestination>("buttonMapping"), QuickTutorialDestination::buttonMapping);
    EXPECT_EQ(parseCase<QuickTutorialDestination>("ButtonMapping"), std::nullopt);
    EXPECT_EQ(parseCase<QuickTutorialDestination>("settings"), std::nullopt);
    EXPECT_EQ(allCases<QuickTutorialDestination>().size(), 8u);
    EXPECT_EQ(caseName(allCases<QuickTutorialDestination>().back()), "customize");

    const QuickTutorialControl a{"L2", "Hold to talk", "Release to send"};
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

    tutorial.next();
    int notifications = 0;
    auto c = tutorial.currentStep.observe([&](const Step&) { ++notifications; });
    tutorial.offerIfNeeded();  // already shown: nothing
    EXPECT_EQ(tutorial.currentStep.get(), Step::pairController);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store.writeCount(), 0);
}

TEST(QuickTutorialStore, EightNextCallsCompleteAndStoreBothFlags) {
    MemorySettingsStore store;
    Store tutorial(store);
    tutorial.offerIfNeeded();
    const auto steps = allCases<QuickTutorialStep>();
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(tutorial.next(), Result::moved);
        EXPECT_EQ(tutorial.currentStep.get(), steps[i]);
        EXPECT_TRUE(tutorial.isPresented.get());
    }
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_EQ(tutorial.next(), Result::completed);
    EXPECT_FALSE(tutorial.isPresented.get());
    EXPECT_TRUE(tutorial.hasCompleted.get());
    EXPECT_TRUE(tutorial.hasBeenOffered.get());
    EXPECT_EQ(store.getBool(Store::completedKey), true);
    EXPECT_EQ(store.getBool(Store::offeredKey), true);

    // Not offered again, also after a restart.
    Store restarted(store);
    EXPECT_TRUE(restarted.hasCompleted.get());
    restarted.offerIfNeeded();
    EXPECT_FALSE(restarted.isPresented.get());
}

TEST(QuickTutorialStore, PreviousStopsAtTheFirstStep) {
    MemorySettingsStore store;
    Store tutorial(store);
    EXPECT_EQ(tutorial.previous(), Result::moved);
    EXPECT_EQ(tutorial.currentStep.get(), Step::welcome);
    tutorial.next();
    tutorial.next();
    EXPECT_EQ(tutorial.previous(), Result::moved);
    EXPECT_EQ(tutorial.currentStep.get(), Step::pairController);
}

TEST(QuickTutorialStore, SkipStoresOnlyOfferedAndKeepsTheStep) {
    MemorySettingsStore store;
    Store tutorial(store);
    tutorial.offerIfNeeded();
    for (int i = 0; i < 3; ++i) tutorial.next();
    tutorial.skip();
    EXPECT_FALSE(tutorial.isPresented.get());
    EXPECT_TRUE(tutorial.hasBeenOffered.get());
    EXPECT_FALSE(tutorial.hasCompleted.get());
    EXPECT_EQ(tutorial.currentStep.get(), Step::pointer);
    EXPECT_EQ(store.getBool(Store::offeredKey), true);
    EXPECT_FALSE(store.contains(Store::completedKey));
    EXPECT_EQ(store.writeCount(), 1);

    tutorial.offerIfNeeded();
    EXPECT_FALSE(tutorial.isPresented.get());
    Store restarted(store);
    restarted.offerIfNeeded();
    EXPECT_FALSE(restarted.isPresented.get());
    EXPECT_FALSE(restarted.hasCompleted.get());
}

TEST(QuickTutorialStore, ReplayAfterCompletionAndSkippingItKeepsCompleted) {
    MemorySettingsStore store;
    store.externalSet(Store::completedKey, true);
    store.externalSet(Store::offeredKey, true);
    Store tutorial(store);
    // The main window's replay.
    tutorial.currentStep = Step::welcome;
    tutorial.isPresented = true;
    tutorial.next();
    tutorial.skip();
    EXPECT_TRUE(tutorial.hasCompleted.get());
    EXPECT_EQ(store.getBool(Store::completedKey), true);
    EXPECT_FALSE(tutorial.isPresented.get());
}

TEST(QuickTutorialStore, FlagsOfAnotherKindReadAsNo) {
    MemorySettingsStore store;
    store.externalSet(Store::completedKey, std::string("yes"));
    store.externalSet(Store::offeredKey, std::int64_t{1});
    Store tutorial(store);
    EXPECT_FALSE(tutorial.hasCompleted.get());
    EXPECT_FALSE(tutorial.hasBeenOffered.get());
    tutorial.offerIfNeeded();
    EXPECT_TRUE(tutorial.isPresented.get());
}

}  // namespace
}  // namespace jh
