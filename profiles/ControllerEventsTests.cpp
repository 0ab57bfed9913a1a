/*
 * Checks the value types and tables of ControllerEvents.h: naming a controller's family, ranking
 * task states, shortening texts to one line, the tone sequences, and the equality and case access
 * of events. Most tests walk a small table of inputs and expected results, with SCOPED_TRACE
 * naming the row so that a failure inside the loop can be placed. The tests share no state, so
 * they can run in any order. The text tests compare bytes as UTF-8.
 */
#include "profiles/ControllerEvents.h"

#include "platform/sim/MemorySettingsStore.h"
#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jh {
namespace {

TEST(ControllerFamilyTest, IdentifiesByFirstMatchingWordInOrder) {
    struct Case {
        std::optional<std::string_view> vendor;
        std::string_view category;
        ControllerFamily expected;
    };
    // Rows with two competing words fix the order of the tests: "PS5 pad" with "Switch layout"
    // must give dualSense although "Switch" matches too. The upper-case rows show that letter case
    // must not matter, and the last three rows that unmatched or empty text ends in generic.
    const Case cases[] = {
        {std::nullopt, "DualSense Wireless Controller", ControllerFamily::dualSense},
        {"Sony", "PS4 Controller", ControllerFamily::dualShock4},
        {"Sony Interactive", "DUALSHOCK 4", ControllerFamily::dualShock4},
        // The maker is tested before the console it imitates.
        {"8BitDo", "Nintendo Switch Pro Controller", ControllerFamily::eightBitDo},
        {"Nintendo", "Switch 2 Pro Controller", ControllerFamily::switchPro2},
        {"Nintendo", "Switch Pro Controller", ControllerFamily::switchPro},
        {"NINTENDO", "Pro Controller", ControllerFamily::switchPro},
        // Vendor and category are one text: a family phrase may span the join.
        {"Nintendo Switch", "2 Controller", ControllerFamily::switchPro2},
        // PlayStation words win over everything after them.
        {"PS5 pad", "Switch layout", ControllerFamily::dualSense},
        {"Microsoft", "Xbox Wireless Controller", ControllerFamily::generic},
        {std::nullopt, "", ControllerFamily::generic},
        {"", "Game Pad \xC3\x84", ControllerFamily::generic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vendor.value_or("<none>")) + " / " + std::string(c.category));
        EXPECT_EQ(identifyControllerFamily(c.vendor, c.category), c.expected);
    }
}

TEST(CodexTaskStateTest, AggregateRanksAttentionFirstAndFallsBackToFirstElement) {
    using S = CodexTaskState;
    struct Case {
        std::vector<S> states;
        S expected;
    };
    // The two rows with listening and idle swap the same states and expect different results: with
    // none of the four ranked states present, the first element decides. In the rows with ranked
    // states, position must not matter, as in thinking, error, complete, which gives error from
    // the middle.
    const Case cases[] = {
        {{}, S::idle},
        {{S::thinking, S::error, S::complete}, S::error},
        {{S::complete, S::thinking}, S::thinking},
        {{S::idle, S::complete}, S::complete},
        {{S::error, S::needsInput}, S::needsInput},
        {{S::listening, S::idle}, S::listening},
        {{S::idle, S::listening}, S::idle},
        {{S::disconnected}, S::disconnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.states.size()) + " states, expecting " + std::string(caseName(c.expected)));
        EXPECT_EQ(aggregateTaskState(c.states), c.expected);
    }
}

TEST(RecentCodexTaskTest, NormalisingCollapsesEveryWhiteSpaceRun) {
    EXPECT_EQ(RecentCodexTask::normalized("  Fix\tthe  build\n\nnow \r\n"), "Fix the build now");
    // The literal is split before "b" because a hex escape takes every hex digit that follows;
    // joined, the compiler would read \x80b as one escape.
    EXPECT_EQ(RecentCodexTask::normalized("a\xC2\xA0\xE3\x80\x80" "b"), "a b");  // no-break and ideographic spaces
    EXPECT_EQ(RecentCodexTask::normalized(" \t\n "), "");
    EXPECT_EQ(RecentCodexTask::normalized(""), "");
}

// Counts pieces, not bytes: the eight-byte flag repeated 64 times gives 512 bytes but 64
// characters.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text.append(piece);
    return text;
}

TEST(RecentCodexTaskTest, OneLineCutsCountUserPerceivedCharacters) {
    const std::string ellipsis = "…";
    // "e" + combining acute is one character of three bytes; a flag is one of eight.
    const std::string_view pieces[] = {"a", "e\xCC\x81", "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"};
    // Each piece is tried at the limit and one above it. At 65 the result is 63 pieces and the
    // ellipsis, so the shortened text is itself 64 characters long; for messages 139 and the
    // ellipsis make 140. A cut counted in bytes or code points would pass for "a" and fail for the
    // other two pieces.
    for (std::string_view piece : pieces) {
        SCOPED_TRACE(std::string(piece));
        EXPECT_EQ(RecentCodexTask::oneLineTitle(repeat(piece, 64)), repeat(piece, 64));
        EXPECT_EQ(RecentCodexTask::oneLineTitle(repeat(piece, 65)), repeat(piece, 63) + ellipsis);
        EXPECT_EQ(RecentCodexTask::oneLineMessage(repeat(piece, 140)), repeat(piece, 140));
        EXPECT_EQ(RecentCodexTask::oneLineMessage(repeat(piece, 141)), repeat(piece, 139) + ellipsis);
    }
}

TEST(RecentCodexTaskTest, DisplayTextsNormaliseBeforeCounting) {
    RecentCodexTask task;
    // 69 characters as stored, exactly 64 once the white space collapses: shown whole.
    task.title = "  " + repeat("x", 31) + "\n\n\t" + repeat("y", 32) + " ";
    EXPECT_EQ(task.displayTitle(), repeat("x", 31) + " " + repeat("y", 32));

    task.title = repeat("x", 31) + "\n" + repeat("y", 33);  // 65 after normalising
    // The blank counts as a character: 31 x, 1 blank and 31 y make the 63 that stay before the
    // ellipsis.
    EXPECT_EQ(task.displayTitle(), repeat("x", 31) + " " + repeat("y", 31) + "…");

    task.latestMessage = repeat("word ", 40);  // 199 after normalising
    // The 139 characters kept are 27 times "word " (135) and the four letters of the next "word".
    EXPECT_EQ(task.displayLatestMessage(), repeat("word ", 27) + "word" + "…");
    EXPECT_EQ(graphemeCount(task.displayLatestMessage()), 140u);
}

TEST(SoundThemeTest, ToneTables) {
    for (FeedbackSoundCue cue : allCases<FeedbackSoundCue>()) {
        EXPECT_TRUE(tones(SoundTheme::off, cue).empty());
        // The sounding themes are listed by hand because off must be empty and would fail the
        // checks below.
        for (SoundTheme theme : {SoundTheme::playful, SoundTheme::soft, SoundTheme::arcade}) {
            SCOPED_TRACE(std::string(caseName(theme)) + " " + std::string(caseName(cue)));
            const auto sequence = tones(theme, cue);
            // Must be an ASSERT: back() on an empty span is undefined, and so is the [0] at the
            // end of this test, which relies on this check having passed.
            ASSERT_FALSE(sequence.empty());
            // A pause only separates two tones, so the last one must carry none.
            EXPECT_EQ(sequence.back().pauseAfter, 0.0);
            // Constants: every call hands out the same storage.
            EXPECT_EQ(tones(theme, cue).data(), sequence.data());
        }
    }

    const auto complete = tones(SoundTheme::playful, FeedbackSoundCue::complete);
    ASSERT_EQ(complete.size(), 3u);
    EXPECT_LT(complete[0].frequency, complete[1].frequency);
    EXPECT_LT(complete[1].frequency, complete[2].frequency);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The f suffix matters as well: volume is a float, and the comparison is exact.
    EXPECT_EQ(complete[0], (FeedbackTone{587, 0.07, 0.055f, 0.018}));

    const auto arcadeError = tones(SoundTheme::arcade, FeedbackSoundCue::error);
    ASSERT_EQ(arcadeError.size(), 2u);
    EXPECT_EQ(arcadeError[0], (FeedbackTone{440, 0.05, 0.048f, 0.015}));
    EXPECT_EQ(arcadeError[1], (FeedbackTone{220, 0.09, 0.045f, 0}));
    EXPECT_EQ(tones(SoundTheme::soft, FeedbackSoundCue::listeningStopped)[0], (FeedbackTone{523, 0.08, 0.025f, 0}));
}

TEST(ControllerEventTest, EqualityIsCaseAndPayload) {
    EXPECT_EQ(ControllerEvent::stick(ControllerStick::left, 0.25f, -1.0f),
              ControllerEvent::stick(ControllerStick::left, 0.25f, -1.0f));
    EXPECT_NE(ControllerEvent::stick(ControllerStick::left, 0.25f, -1.0f),
              ControllerEvent::stick(ControllerStick::right, 0.25f, -1.0f));
    EXPECT_NE(ControllerEvent::button(ControllerInput::cross, true), ControllerEvent::button(ControllerInput::cross, false));
    EXPECT_EQ(ControllerEvent::microphoneButton(), ControllerEvent::microphoneButton());
    // Same payload bits in another case are another event.
    EXPECT_NE(ControllerEvent::pushToTalk(true), ControllerEvent::button(ControllerInput::cross, true));

    auto sample = ControllerMotionSample::resting();
    sample.timestamp = 12.5;
    EXPECT_EQ(ControllerEvent::motion(sample), ControllerEvent::motion(sample));
    auto later = sample;
    // The samples differ in the timestamp alone, which is enough to make the events unequal.
    later.timestamp = 12.51;
    EXPECT_NE(ControllerEvent::motion(sample), ControllerEvent::motion(later));
}

TEST(ControllerEventTest, KindAndPayloadAccess) {
    const auto touch = ControllerEvent::touch(TouchFinger::secondary, -0.5f, 0.75f, true);
    EXPECT_EQ(touch.kind(), ControllerEventKind::touch);
    // Stops the test on null, since the next lines dereference the pointer.
    ASSERT_NE(touch.as<ControllerEvent::Touch>(), nullptr);
    EXPECT_EQ(touch.as<ControllerEvent::Touch>()->finger, TouchFinger::secondary);
    EXPECT_EQ(touch.as<ControllerEvent::Touch>()->y, 0.75f);
    EXPECT_EQ(touch.as<ControllerEvent::Button>(), nullptr);

    // One event of each case, in the order of ControllerEventKind, so the array index is the
    // expected number of the kind. kind() casts the variant's index, so swapping two alternatives
    // or two enumerators would fail here.
    const ControllerEvent events[] = {
        ControllerEvent::button(ControllerInput::microphone, true),
        ControllerEvent::stick(ControllerStick::right, 0, 0),
        touch,
        ControllerEvent::action(ControllerAction::reasoning),
        ControllerEvent::pushToTalk(false),
        ControllerEvent::motion(ControllerMotionSample::resting()),
        ControllerEvent::microphoneButton(),
    };
    for (std::size_t i = 0; i < std::size(events); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(events[i].kind()), i);
    }
    EXPECT_EQ(events[3].as<ControllerEvent::Action>()->action, ControllerAction::reasoning);
    EXPECT_EQ(label(events[3].as<ControllerEvent::Action>()->action), "Reasoning effort");
}

}  // namespace
}  // namespace jh
