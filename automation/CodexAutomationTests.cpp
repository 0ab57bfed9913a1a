// Links, held keys, meeting and presentation variants, the switcher, palette
// macros, typing, accessibility presses and the guarded deletion.

#include "automation/AutomationTestFixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace jh {
namespace {

using test::Desk;
using test::events;
using M = MappedAction;
using MC = CodexAutomation::MeetingCommand;

// ---------------------------------------------------------------------------
// Links

TEST(CodexAutomationLinks, ATaskIdentifierIsOnePathSegment) {
    struct Row {
        std::string id;
        const char* link;  // none: refused
    };
    // Encoding keeps an identifier inside its single segment: a raw `/`, `?` or `#` would start
    // another segment, a query or a fragment, and a raw `%` would read as an escape. So
    // `../settings` is accepted, its slash becoming `%2F`, while bare `.` and `..` hold nothing to
    // escape and would still act as dot segments, so they are refused. The row with a NUL passes
    // its length explicitly, because the literal alone would end at the NUL.
    const Row rows[] = {
        {"019a-task_7.x~", "codex://threads/019a-task_7.x~"},
        {"a b", "codex://threads/a%20b"},
        {"x?y#z", "codex://threads/x%3Fy%23z"},
        {"../settings", "codex://threads/..%2Fsettings"},
        {"", "codex://threads/"},
        {"caf\xC3\xA9", "codex://threads/caf%C3%A9"},
        {"50%", "codex://threads/50%25"},
        {std::string("a\0b", 3), "codex://threads/a%00b"},
        {"..", nullptr},
        {".", nullptr},
        {"\xFF", nullptr},
        {"ab\xC3", nullptr},
        {"\xED\xA0\x80", nullptr},  // an encoded surrogate is no UTF-8
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The workspace accumulates opened links, so each row needs its own Desk for the
        // whole-list comparison below to hold.
        Desk desk;
        const bool ok = desk.a().openThread(row.id).ok;
        if (row.link) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(*desk.a().lastResult, "Opened task");
            // Comparing the whole list, not just its last entry, also fails the row if one call
            // opens two links.
            EXPECT_EQ(desk.workspace.openedLinks(), std::vector<std::string>{row.link});
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(*desk.a().lastResult, "Invalid task identifier");
            EXPECT_TRUE(desk.workspace.openedLinks().empty());
        }
    }
}

// Both link kinds go through the same refusal, but each reports its own text, so the two failures
// can be told apart from `lastResult` alone.
TEST(CodexAutomationLinks, ARefusedLinkIsReported) {
    Desk desk;
    desk.workspace.setLinksAccepted(false);
    EXPECT_FALSE(desk.a().openThread("abc"));
    EXPECT_EQ(*desk.a().lastResult, "Could not open task");
    EXPECT_FALSE(desk.a().openSettings());
    EXPECT_EQ(*desk.a().lastResult, "Could not open Codex settings");

    desk.workspace.setLinksAccepted(true);
    EXPECT_TRUE(desk.a().openSettings());
    EXPECT_EQ(*desk.a().lastResult, "Opened Codex settings");
    // Only the last entry is compared, so the test makes no claim on whether the two refused
    // attempts above are recorded as well.
    EXPECT_EQ(desk.workspace.openedLinks().back(), "codex://settings");
}

// ---------------------------------------------------------------------------
// Dictation

TEST(CodexAutomationDictation, RunTogglesBetweenHoldingAndReleasingTheShortcut) {
    // The same action is run twice, and the service's held flag decides what it means: the first
    // run presses the shortcut and leaves it down, the second lets it go.
    Desk desk;
    EXPECT_TRUE(desk.a().run(M::codexDictation));
    EXPECT_TRUE(desk.a().dictationShortcutHeld());
    // The service's flag and the injector's set of held keys are separate records, so both are
    // checked: a flag without a key down, or a key down without the flag, would break the later
    // release.
    EXPECT_EQ(desk.injector.heldKeys().count(KeyCodes::d), 1u);
    EXPECT_TRUE(desk.a().run(M::codexDictation));
    EXPECT_EQ(*desk.a().lastResult, "Released Codex dictation shortcut and requested transcript insertion");
    EXPECT_FALSE(desk.a().dictationShortcutHeld());
    // The key-up carries the same modifiers as the key-down, and the log shows one of each: the
    // first run must not release by itself.
    EXPECT_EQ(desk.log(), events("down 2 control+shift; up 2 control+shift"));
    EXPECT_TRUE(desk.injector.nothingHeld());
}

// Focus has to come before the key-down. Pressing first would leave the shortcut held while
// another application is in front, with a false result telling the caller that nothing had
// started.
TEST(CodexAutomationDictation, AStartThatCannotFocusCodexHoldsNothing) {
    Desk desk;
    desk.workspace.setActivationAccepted(false);
    EXPECT_FALSE(desk.a().startDictation());
    EXPECT_EQ(*desk.a().lastResult, "Could not focus application");
    EXPECT_FALSE(desk.a().dictationShortcutHeld());
    EXPECT_TRUE(desk.log().empty());
}

// A stop reports failure when focus is refused, yet it must still post the key-up. Returning early
// would leave the key held down for everything the user does next.
TEST(CodexAutomationDictation, AStopThatCannotFocusCodexStillReleasesTheShortcut) {
    Desk desk;
    ASSERT_TRUE(desk.a().startDictation());
    // Activation is refused only from here on, because starting needs focus too and would
    // otherwise fail before there was a key to release.
    desk.workspace.setActivationAccepted(false);
    EXPECT_FALSE(desk.a().stopDictation());
    EXPECT_EQ(*desk.a().lastResult, "Could not focus application");
    EXPECT_FALSE(desk.a().dictationShortcutHeld());
    EXPECT_EQ(desk.log(), events("down 2 control+shift; up 2 control+shift"));
    EXPECT_TRUE(desk.injector.nothingHeld());
}

// A stop refused for lack of permission leaves the flag set, so the service does not claim a
// release it could not make.
TEST(CodexAutomationDictation, AStopWithoutPermissionKeepsTheFlag) {
    Desk desk;
    ASSERT_TRUE(desk.a().startDictation());
    // The service and the injector each keep their own permission state, so both are withdrawn to
    // imitate a permission lost in the middle of a hold.
    desk.a().accessibilityTrusted = false;
    desk.injector.setTrusted(false);
    EXPECT_FALSE(desk.a().stopDictation());
    EXPECT_TRUE(desk.a().dictationShortcutHeld());
    EXPECT_EQ(*desk.a().lastResult, "Accessibility permission is required for controller actions");
}

TEST(CodexAutomationDictation, SystemDictationPostsNothingAndSaysWhy) {
    Desk desk;
    EXPECT_FALSE(desk.a().toggleSystemDictation());
    EXPECT_EQ(*desk.a().lastResult, "System dictation is not available on this desktop");
    // Draining the queue first means that an event posted with a delay would also show up in the
    // log.
    desk.queue.runUntilIdle();
    EXPECT_TRUE(desk.log().empty());
}

// ---------------------------------------------------------------------------
// Meetings and presentations

TEST(CodexAutomationMeetings, PushToTalkHoldsSpaceWithTheFlagsOfTheMeetingInFront) {
    struct Row {
        std::optional<std::string> front;
        const char* events;
    };
    // The key is 49 in each row and only the modifiers depend on the application in front. Two
    // bundle identifiers add Option, and having nothing in front falls back to the plain key
    // instead of failing.
    const Row rows[] = {
        {"com.microsoft.teams2", "down 49 option; up 49 option"},
        {"com.microsoft.teams", "down 49 option; up 49 option"},
        {"us.zoom.xos", "down 49; up 49"},
        {std::nullopt, "down 49; up 49"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.front.value_or("nothing in front"));
        Desk desk;
        if (row.front) desk.workspace.setFrontmostBundleIdentifier(row.front, 9);
        else desk.workspace.setFrontmost(std::nullopt);
        EXPECT_TRUE(desk.a().setMeetingPushToTalk(true));
        EXPECT_EQ(*desk.a().lastResult, "Meeting microphone open");
        // This marker text shows that the repeated call returns early: had it done any reporting,
        // the marker would be overwritten.
        desk.a().lastResult = "unchanged";
        EXPECT_TRUE(desk.a().setMeetingPushToTalk(true));  // already held: nothing
        EXPECT_EQ(*desk.a().lastResult, "unchanged");
        EXPECT_TRUE(desk.a().setMeetingPushToTalk(false));
        EXPECT_EQ(*desk.a().lastResult, "Meeting microphone muted");
        // The hold was requested twice, yet the log must contain a single key-down and its
        // matching key-up.
        EXPECT_EQ(desk.log(), events(row.events));
    }
}

// The flag may change only after the key event succeeded. Here the key-down fails, so the state
// stays at not held, and a later release has nothing to undo.
TEST(CodexAutomationMeetings, AFailedPushToTalkKeepsTheHeldState) {
    Desk desk;
    desk.injector.failKeyCode(KeyCodes::space);
    EXPECT_FALSE(desk.a().setMeetingPushToTalk(true));
    EXPECT_FALSE(desk.a().meetingPushToTalkHeld());
}

TEST(CodexAutomationMeetings, EachMeetingAppGetsItsOwnShortcut) {
    struct Row {
        MC command;
        const char* zoom;
        const char* teams;  // empty: an accessibility press
        const char* other;
    };
    const Row rows[] = {
        {MC::mute, "key 0 shift+command", "key 46 shift+command", "key 2 command"},
        {MC::video, "key 9 shift+command", "key 31 shift+command", "key 14 command"},
        {MC::chat, "key 4 shift+command", "", "key 8 control+command"},
        {MC::participants, "key 32 command", "", "key 35 control+command"},
        {MC::share, "key 1 shift+command", "key 14 shift+command", "key 17 control+command"},
        {MC::raiseHand, "key 16 option", "key 40 control+shift", "key 4 control+command"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.command));
        // Six commands against three applications give eighteen cases, each on a fresh Desk. The
        // last identifier belongs to neither special case, so it exercises the fallback shortcuts.
        for (auto [front, expected] : {std::pair{"us.zoom.xos", row.zoom}, std::pair{"com.microsoft.teams2", row.teams},
                                       std::pair{"com.apple.Terminal", row.other}}) {
            SCOPED_TRACE(front);
            Desk desk;
            desk.workspace.addRunningApplication(front, 9);
            desk.workspace.setFrontmostBundleIdentifier(front, 9);
            // The tree is built for each application, although only two `teams` cases press a
            // button in it. Without these buttons those two would return false; for the other
            // cases the tree must make no difference, since their keystrokes are compared exactly.
            auto teams = std::make_shared<SimAccessibilityElement>(9);
            teams->addChild(SimAccessibilityElement::button("Show conversation", 9));
            teams->addChild(SimAccessibilityElement::button("Participants", 9));
            desk.tree.addApplication(9, teams);
            EXPECT_TRUE(desk.a().meetingShortcut(row.command));
            EXPECT_EQ(desk.log(), events(expected));
        }
    }
}

// The reported text is the command's own name, not the title of the button: pressing "Show
// conversation" gives "Chat", and pressing "People (4)" gives "People".
TEST(CodexAutomationMeetings, TeamsChatAndPeopleArePressedByTheirLabels) {
    Desk desk;
    desk.workspace.addRunningApplication("com.microsoft.teams", 9);
    desk.workspace.setFrontmostBundleIdentifier("com.microsoft.teams", 9);
    auto teams = std::make_shared<SimAccessibilityElement>(9);
    auto conversation = SimAccessibilityElement::button("Show conversation", 9);
    auto people = SimAccessibilityElement::button("People (4)", 9);  // through the prefix "People "
    teams->addChild(conversation).addChild(people);
    desk.tree.addApplication(9, teams);

    EXPECT_TRUE(desk.a().meetingShortcut(MC::chat));
    EXPECT_EQ(*desk.a().lastResult, "Chat");
    EXPECT_TRUE(desk.a().meetingShortcut(MC::participants));
    EXPECT_EQ(*desk.a().lastResult, "People");
    // One press on each button shows that neither command also hit the other's button.
    EXPECT_EQ(conversation->presses(), 1);
    EXPECT_EQ(people->presses(), 1);
}

TEST(CodexAutomationMeetings, OnlyKeynoteGetsItsOwnPresentationShortcut) {
    struct Row {
        std::optional<std::string> front;
        const char* events;
    };
    // The second row has a presentation application of its own and still expects the same keys as
    // having nothing in front, so the shortcut depends on one identifier only.
    const Row rows[] = {
        {"com.apple.iWork.Keynote", "key 35 option+command"},
        {"com.microsoft.Powerpoint", "key 36 shift+command"},
        {std::nullopt, "key 36 shift+command"},
    };
    for (const auto& row : rows) {
        Desk desk;
        if (row.front) desk.workspace.setFrontmostBundleIdentifier(row.front);
        else desk.workspace.setFrontmost(std::nullopt);
        EXPECT_TRUE(desk.a().presentationShortcut(CodexAutomation::PresentationCommand::start));
        EXPECT_EQ(desk.log(), events(row.events));
    }
}

// ---------------------------------------------------------------------------
// Application switcher

TEST(CodexAutomationSwitcher, TheFirstStepEitherWayOpensOnTheNextApplication) {
    // Reversing a closed switcher opens it without Shift, so both directions must give the same
    // log: Command down on its own, then a full Tab press. Command has no key-up here, because it
    // must stay down for as long as the switcher is open.
    for (bool reverse : {false, true}) {
        Desk desk;
        EXPECT_TRUE(reverse ? desk.a().reverseAppSwitcher() : desk.a().advanceAppSwitcher());
        EXPECT_EQ(*desk.a().lastResult, "App switcher open");
        EXPECT_TRUE(desk.a().appSwitcherModifierHeld());
        EXPECT_EQ(desk.log(), events("down 55 command; key 48 command"));
    }
}

TEST(CodexAutomationSwitcher, StepsWhileOpenThenCommitReleasesCommand) {
    Desk desk;
    desk.a().advanceAppSwitcher();
    // The opening events are dropped so that the log below covers only the steps and the commit.
    desk.injector.clear();
    EXPECT_TRUE(desk.a().advanceAppSwitcher());
    EXPECT_EQ(*desk.a().lastResult, "Next application");
    EXPECT_TRUE(desk.a().reverseAppSwitcher());
    EXPECT_EQ(*desk.a().lastResult, "Previous application");
    EXPECT_TRUE(desk.a().commitAppSwitcher());
    EXPECT_EQ(*desk.a().lastResult, "Application selected");
    EXPECT_FALSE(desk.a().appSwitcherModifierHeld());
    // In call order: advancing is Tab with Command, reversing adds Shift, and committing is
    // nothing more than the Command key-up. Neither step presses Command again, as it is still
    // down from the opening.
    EXPECT_EQ(desk.log(), events("key 48 command; key 48 shift+command; up 55"));
    EXPECT_TRUE(desk.injector.nothingHeld());
}

TEST(CodexAutomationSwitcher, CancelSendsEscapeAndReleasesCommand) {
    Desk desk;
    desk.a().advanceAppSwitcher();
    desk.injector.clear();
    EXPECT_TRUE(desk.a().cancelAppSwitcher());
    EXPECT_EQ(*desk.a().lastResult, "App switcher cancelled");
    // Escape goes out with the Command flag because Command is still held at that moment. The
    // key-up has to follow it, since letting go first would select an application, which is what a
    // commit does.
    EXPECT_EQ(desk.log(), events("key 53 command; up 55"));
    EXPECT_TRUE(desk.injector.nothingHeld());

    // A failed Escape still lets go of Command.
    desk.a().advanceAppSwitcher();
    desk.injector.failKeyCode(KeyCodes::escape);
    EXPECT_FALSE(desk.a().cancelAppSwitcher());
    // The release succeeds, but the failed Escape decides both the result and the reported text.
    EXPECT_EQ(*desk.a().lastResult, "Could not cancel app switcher");
    EXPECT_FALSE(desk.a().appSwitcherModifierHeld());
    EXPECT_TRUE(desk.injector.nothingHeld());
}

// A commit or cancel with nothing open counts as success and leaves the last message alone. No
// stray Command key-up or Escape may reach the application in front.
TEST(CodexAutomationSwitcher, CommitAndCancelWhileClosedChangeNothing) {
    Desk desk;
    desk.a().lastResult = "before";
    EXPECT_TRUE(desk.a().commitAppSwitcher());
    EXPECT_TRUE(desk.a().cancelAppSwitcher());
    EXPECT_EQ(*desk.a().lastResult, "before");
    EXPECT_TRUE(desk.log().empty());
}

// Opening takes two events, and here the first succeeds while the second fails. The service has to
// undo the Command key-down itself, because with the switcher not marked as open a later commit
// would do nothing.
TEST(CodexAutomationSwitcher, AFailedFirstTabReleasesCommand) {
    Desk desk;
    desk.injector.failKeyCode(KeyCodes::tab);
    EXPECT_FALSE(desk.a().advanceAppSwitcher());
    EXPECT_FALSE(desk.a().appSwitcherModifierHeld());
    // The Tab's failure is reported, not the closing key-up's success.
    EXPECT_EQ(*desk.a().lastResult, "Unable to create keyboard event");
    EXPECT_EQ(desk.log(), events("down 55 command; up 55"));
    EXPECT_TRUE(desk.injector.nothingHeld());
}

// ---------------------------------------------------------------------------
// Palette macros and typing

TEST(CodexAutomationMacros, NameAndReturnFollowThePaletteOnTime) {
    Desk desk;
    bool completed = false;
    const double start = desk.clock.uptime();
    // Each entry pairs the seconds since the start with a description of the event.
    std::vector<std::pair<double, std::string>> timeline;
    // Copies only the events that arrived since the last call, using the timeline's own size as
    // the position reached. Each is stamped with the time at which it was noticed, so it can be
    // late by up to one 0.01 second step; the 0.011 tolerances below allow for that.
    auto note = [&] {
        for (std::size_t i = timeline.size(); i < desk.injector.events().size(); ++i)
            timeline.emplace_back(desk.clock.uptime() - start, describe(desk.injector.events()[i]));
    };
    ASSERT_TRUE(desk.a().beginReasoningAdjustment([&] { completed = true; }));
    EXPECT_EQ(*desk.a().lastResult, "Reasoning effort");
    // The palette keystroke is posted during the call itself, so it is recorded here, before time
    // moves, and gets the offset 0.
    note();
    // Sixty steps of 0.01 reach 0.6 seconds, past the completion at 0.52.
    for (int step = 0; step < 60; ++step) {
        desk.queue.advance(0.01);
        note();
        // The bound lies between the steps at 0.51 and 0.52, so the step that lands on the
        // deadline, where rounding could go either way, is left unchecked.
        if (desk.clock.uptime() - start < 0.515) {
            EXPECT_FALSE(completed);
        }
    }
    EXPECT_TRUE(completed);
    // The five events are the palette key's down and up, one text event, and Return's down and up.
    // That puts the text at index 2 and the Return key-down at index 3. The size is asserted
    // because the checks below index into the list.
    ASSERT_EQ(timeline.size(), 5u);
    EXPECT_NEAR(timeline[0].first, 0.0, 1e-9);
    EXPECT_EQ(timeline[2].second, "text Reasoning effort");
    EXPECT_NEAR(timeline[2].first, 0.18, 0.011);
    EXPECT_EQ(timeline[3].second, "down 36");
    EXPECT_NEAR(timeline[3].first, 0.34, 0.011);
    EXPECT_EQ(*desk.a().lastResult, "Sent shortcut");  // the Return's own text
}

TEST(CodexAutomationMacros, StepsRunAtTheirDeadlinesAndNotBefore) {
    Desk desk;
    bool completed = false;
    const double start = desk.clock.uptime();
    // Turns an offset from the start into the distance still to go, measured from the current
    // clock, so rounding errors of earlier advances do not add up. Offsets have to be passed in
    // rising order.
    auto advanceTo = [&](double t) { desk.queue.advance(start + t - desk.clock.uptime()); };
    desk.a().beginReasoningAdjustment([&] { completed = true; });
    struct Step {
        double at;
        std::size_t events;
        bool completed;
    };
    // Each deadline is pinned from both sides, a microsecond before and a nanosecond after. The
    // event count goes from 2 to 3 when the text is typed at 0.18 and to 5 when Return is pressed
    // at 0.34. The callback at 0.52 posts nothing, so the count stays at 5 and only the flag
    // changes.
    for (auto step : {Step{0.18 - 1e-6, 2, false}, Step{0.18 + 1e-9, 3, false}, Step{0.34 - 1e-6, 3, false},
                      Step{0.34 + 1e-9, 5, false}, Step{0.52 - 1e-6, 5, false}, Step{0.52 + 1e-9, 5, true}}) {
        SCOPED_TRACE(step.at);
        advanceTo(step.at);
        EXPECT_EQ(desk.log().size(), step.events);
        EXPECT_EQ(completed, step.completed);
    }
}

// If the palette did not open, the name and Return would land in whatever has the focus. The
// failure must therefore leave the queue empty, and the completion callback is not called either.
TEST(CodexAutomationMacros, AFailedPaletteKeystrokeSchedulesNothing) {
    Desk desk;
    desk.injector.failKeyCode(KeyCodes::p);
    bool completed = false;
    EXPECT_FALSE(desk.a().beginReasoningAdjustment([&] { completed = true; }));
    EXPECT_EQ(*desk.a().lastResult, "Unable to create keyboard event");
    EXPECT_EQ(desk.queue.pendingCount(), 0u);
    desk.queue.runUntilIdle();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(desk.log().empty());
}

TEST(CodexAutomationMacros, NothingFollowsOnceTheServiceIsGone) {
    Desk desk;
    bool completed = false;
    desk.a().beginReasoningAdjustment([&] { completed = true; });
    // The queue outlives the service, so the steps already scheduled still come due after this.
    // They have to notice that their owner is gone and neither post anything nor call the
    // callback.
    desk.automation.reset();
    desk.queue.runUntilIdle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(desk.log(), events("key 35 shift+command"));
}

TEST(CodexAutomationTyping, TextGoesOutInChunksOfTwentyUnits) {
    struct Row {
        std::string text;
        std::vector<std::size_t> chunks;  // UTF-16 units per chunk
    };
    const std::string smile = "\xF0\x9F\x98\x80";  // one character, two units
    // The limit counts UTF-16 units, not bytes: the last row has five bytes but four units. In the
    // row with the pair, 19 units are taken and the pair would make 21, so the chunk closes at 19
    // and the next one holds the pair and "b", 3 units. Empty text posts no event at all.
    const Row rows[] = {
        {std::string(45, 'a'), {20, 20, 5}},
        {std::string(20, 'a'), {20}},
        {"", {}},
        {std::string(19, 'a') + smile + "b", {19, 3}},  // the pair is not split
        {"caf\xC3\xA9", {4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Desk desk;
        desk.a().type(row.text);
        std::vector<std::size_t> chunks;
        std::u16string joined;
        for (const auto& event : desk.injector.events()) {
            // Asserted rather than expected, since an event of another kind would make the chunk
            // sizes gathered here meaningless.
            ASSERT_EQ(event.kind, InjectedEvent::Kind::text);
            chunks.push_back(event.text.size());
            joined += event.text;
        }
        EXPECT_EQ(chunks, row.chunks);
        // The starting value is a `std::size_t` because `std::accumulate` sums in the type of that
        // value.
        EXPECT_EQ(joined.size(), std::accumulate(row.chunks.begin(), row.chunks.end(), std::size_t{0}));
    }
}

// ---------------------------------------------------------------------------
// Accessibility presses

// A chain of `levels` plain groups under `top`, with the button at the bottom.
std::shared_ptr<SimAccessibilityElement> buryButton(SimAccessibilityElement& top, int levels, const std::string& title) {
    SimAccessibilityElement* parent = &top;
    // Counting from 1 adds one group fewer than `levels`, as the button itself is the last level:
    // 23 levels are 22 groups and then the button.
    for (int i = 1; i < levels; ++i) {
        auto group = std::make_shared<SimAccessibilityElement>(test::codexPid);
        group->set("AXRole", "AXGroup");
        parent->addChild(group);
        // A raw pointer is enough here, since the element above keeps the group alive as its child
        // once the local shared pointer is gone.
        parent = group.get();
    }
    auto button = SimAccessibilityElement::button(title, test::codexPid);
    parent->addChild(button);
    return button;
}

TEST(CodexAutomationPresses, TheSearchLooksTwentyThreeLevelsDeep) {
    struct Row {
        int depth;
        bool found;
    };
    for (auto row : {Row{23, true}, Row{24, false}}) {
        SCOPED_TRACE(row.depth);
        Desk desk;
        auto button = buryButton(*desk.codexWindow, row.depth, "Approve");
        // The last argument is the depth at which the search starts counting. With 0, the button
        // at level 23 is still found and the one at level 24 is not.
        EXPECT_EQ(desk.a().findButton(desk.codexWindow, AutomationLabels::approve, 0) == button, row.found);
        // From the application the window is one level further down.
        EXPECT_EQ(desk.a().findButton(desk.codexApp, AutomationLabels::approve, 0) != nullptr, row.depth < 23);
    }
}

TEST(CodexAutomationPresses, LabelsMatchExactlyIgnoringCaseOrByAPrefixWithItsSpace) {
    struct Row {
        const char* attribute;
        const char* label;
        bool match;
    };
    // Surrounding whitespace does not count, so "  Run\n" and "Approve " match, while a blank
    // title matches nothing. "Allow once" matches through a prefix that ends in a space; "Allowed"
    // lacks that space and is turned down, just as "Running" is not taken for "Run".
    const Row rows[] = {
        {"AXTitle", "Approve", true},
        {"AXTitle", "approve", true},
        {"AXTitle", "ALLOW", true},
        {"AXTitle", "Allow once", true},
        {"AXTitle", "allow ONCE", true},
        {"AXTitle", "Allowed", false},
        {"AXTitle", "Allow", true},
        {"AXTitle", "  Run\n", true},
        {"AXTitle", "Running", false},
        {"AXTitle", "Approve ", true},
        {"AXDescription", "Accept all", true},
        {"AXHelp", "Run", true},
        {"AXIdentifier", "accept", true},
        {"AXValue", "Approve", false},  // not a label
        {"AXTitle", "", false},
        {"AXTitle", " ", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.attribute) + " \"" + row.label + "\"");
        Desk desk;
        auto button = std::make_shared<SimAccessibilityElement>(test::codexPid);
        // Apart from its role the button has a single attribute, so a match can come only from the
        // attribute under test.
        button->set("AXRole", "AXButton").set(row.attribute, row.label);
        desk.codexWindow->addChild(button);
        EXPECT_EQ(desk.a().findButton(desk.codexWindow, AutomationLabels::approve, 0) == button, row.match);
    }
}

TEST(CodexAutomationPresses, OnlyButtonsMatchAndEveryButtonIsSearchedInto) {
    Desk desk;
    auto link = std::make_shared<SimAccessibilityElement>(test::codexPid);
    link->set("AXRole", "AXLink").set("AXTitle", "Approve");
    auto nonString = std::make_shared<SimAccessibilityElement>(test::codexPid);
    nonString->setNonString("AXRole");
    nonString->set("AXTitle", "Approve");
    auto outer = SimAccessibilityElement::button("Toolbar", test::codexPid);
    auto inner = SimAccessibilityElement::button("Approve", test::codexPid);
    outer->addChild(inner);
    // Both decoys carry the wanted title and come first, so a search that was lax about the role
    // would return one of them. The outer button has the right role but the wrong title, and it
    // must be searched into rather than skipped.
    desk.codexWindow->addChild(link).addChild(nonString).addChild(outer);
    EXPECT_EQ(desk.a().findButton(desk.codexWindow, AutomationLabels::approve, 0), inner);
}

TEST(CodexAutomationPresses, AWindowWithoutTheButtonLeadsToTheWholeApplication) {
    Desk desk;
    auto elsewhere = std::make_shared<SimAccessibilityElement>(test::codexPid);
    elsewhere->set("AXRole", "AXWindow");
    auto button = SimAccessibilityElement::button("Approve", test::codexPid);
    elsewhere->addChild(button);
    desk.codexApp->addChild(elsewhere);
    // The focused window is searched first and holds no match, so the press succeeds only if the
    // search then widens to the whole application, where the second window hangs.
    EXPECT_TRUE(desk.a().run(M::codexApprove));
    EXPECT_EQ(button->presses(), 1);

    // And without a focused window at all.
    desk.codexApp->setFocusedWindow(nullptr);
    EXPECT_TRUE(desk.a().run(M::codexApprove));
    // The count runs on from the first press, so 2 means that this run pressed the button exactly
    // once more.
    EXPECT_EQ(button->presses(), 2);
}

TEST(CodexAutomationPresses, RefusalsSayWhy) {
    struct Row {
        const char* name;
        std::function<void(Desk&)> arrange;
        MappedAction action;
        const char* lastResult;
    };
    // A missing button is reported by the kind of request, but a button that was found and would
    // not be pressed is reported by its label. A foreground application that has a process but no
    // bundle identifier is treated like having none, as there is nothing to recognise it by.
    const Row rows[] = {
        {"no request on screen", [](Desk&) {}, M::codexApprove, "No approve request is visible"},
        {"no decline", [](Desk&) {}, M::codexDecline, "No decline request is visible"},
        {"press refused",
         [](Desk& d) {
             auto button = SimAccessibilityElement::button("Approve", test::codexPid);
             button->setPressOutcome(AXOutcome::failure);
             d.codexWindow->addChild(button);
         },
         M::codexApprove, "Could not press Approve"},
        {"codex not running", [](Desk& d) { d.workspace.removeRunningApplication("com.openai.codex"); }, M::codexApprove,
         "Application is not running"},
        {"no accessible application", [](Desk& d) { d.tree.addApplication(test::codexPid, nullptr); }, M::codexApprove,
         "Codex publishes no accessibility tree: restart it to pick up desktop accessibility"},
        {"nothing in front", [](Desk& d) { d.workspace.setFrontmost(std::nullopt); }, M::claudeCode,
         "No foreground application"},
        {"front without identity",
         [](Desk& d) { d.workspace.setFrontmost(FrontmostApplication{std::nullopt, 5}); }, M::claudeCode,
         "No foreground application"},
        {"claude without the button", [](Desk&) {}, M::claudeProjects, "No projects request is visible"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        row.arrange(desk);
        EXPECT_FALSE(desk.a().run(row.action));
        EXPECT_EQ(*desk.a().lastResult, row.lastResult);
    }
}

// Without a tree to search, a press or a shake says why and how to get one, and
// keystrokes, which need no accessibility bus, still go out.
TEST(CodexAutomationPresses, WithoutATreeThePressSaysWhyAndKeystrokesStillPost) {
    using DA = DesktopAccessibility;
    struct Row {
        DesktopAccessibility desktop;
        bool appPublishes;  // Codex and Claude publish their trees anyway
        MappedAction action;
        const char* lastResult;
    };
    const char* const noBus = "No accessibility bus is reachable: install at-spi2-core and log in again";
    // An unreachable bus outranks the rest, even when the applications have trees. Next comes the
    // tree itself: if it exists the search runs and the ordinary refusals apply. Only when it is
    // missing does the desktop switch choose between advising to turn accessibility on and
    // advising to restart the application.
    const Row rows[] = {
        {DA::unreachable, true, M::codexApprove, noBus},
        {DA::unreachable, true, M::claudeCode, noBus},
        {DA::unreachable, true, M::deleteTextWithConfirmation, noBus},
        {DA::off, false, M::codexDecline, "Desktop accessibility is off: turn it on in Setup, then restart Codex"},
        {DA::off, false, M::claudeSidebar, "Desktop accessibility is off: turn it on in Setup, then restart Claude"},
        {DA::off, false, M::deleteTextWithConfirmation,
         "Desktop accessibility is off: turn it on in Setup, then restart Claude"},
        {DA::on, false, M::codexApprove, "Codex publishes no accessibility tree: restart it to pick up desktop accessibility"},
        {DA::on, false, M::deleteTextWithConfirmation,
         "Claude publishes no accessibility tree: restart it to pick up desktop accessibility"},
        // A tree that is there is searched whatever the switch says.
        {DA::off, true, M::codexApprove, "No approve request is visible"},
        {DA::off, true, M::deleteTextWithConfirmation, "Focus a text field before shaking"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.action)) + " " + std::to_string(static_cast<int>(row.desktop)));
        Desk desk;
        desk.tree.setDesktopAccessibility(row.desktop);
        // Both trees are removed, because the rows address different applications and the message
        // has to name the right one.
        if (!row.appPublishes) {
            desk.tree.addApplication(test::codexPid, nullptr);
            desk.tree.addApplication(test::claudePid, nullptr);
        }
        EXPECT_FALSE(desk.a().run(row.action));
        EXPECT_EQ(*desk.a().lastResult, row.lastResult);
        EXPECT_TRUE(desk.alert.requests().empty());
        EXPECT_EQ(desk.tree.enableRequests(), 0) << "the switch is the user's: a press never turns it on";

        // The log is read only after this send, so finding Return alone also proves that the
        // refused action before it posted no keystroke.
        EXPECT_TRUE(desk.a().run(M::codexSend));
        EXPECT_EQ(desk.log(), events("key 36"));
    }
}

TEST(CodexAutomationPresses, AHungElementEndsTheSearchAtItsFirstTimeout) {
    Desk desk;
    auto hung = std::make_shared<SimAccessibilityElement>(test::codexPid);
    hung->setHung(true);
    auto after = SimAccessibilityElement::button("Approve", test::codexPid);
    // The hung element comes first so that the search meets it before the real button. Waiting out
    // a timeout for each further element could stall the caller for a long time, so the search
    // gives up even though a match lies right behind.
    desk.codexWindow->addChild(hung).addChild(after);

    EXPECT_FALSE(desk.a().run(M::codexApprove));
    EXPECT_EQ(*desk.a().lastResult, "No approve request is visible");
    EXPECT_EQ(hung->calls(), 1);   // one timeout, then nothing more
    EXPECT_EQ(after->calls(), 0);  // neither its siblings
    EXPECT_EQ(after->presses(), 0);

    // A hung application answers nothing: one call, not a walk.
    Desk frozen;
    frozen.codexApp->setHung(true);
    EXPECT_FALSE(frozen.a().run(M::codexApprove));
    // A search normally falls back from the focused window to the application. A timeout on the
    // application must end that as well, so the count stays at one call.
    EXPECT_EQ(frozen.codexApp->calls(), 1);
}

// ---------------------------------------------------------------------------
// Guarded deletion

std::shared_ptr<SimAccessibilityElement> focusField(Desk& desk, const char* role, const char* value,
                                                    std::optional<bool> settable = true) {
    auto field = std::make_shared<SimAccessibilityElement>(test::claudePid);
    field->set("AXRole", role);
    // A null value leaves the attribute unset, which is a different case from a field whose value
    // is an empty string.
    if (value) field->set("AXValue", value);
    // An empty optional stands for a field that does not say whether its value can be set.
    field->setValueSettable(settable);
    // The field belongs to the Claude process, and this owner supplies both the name shown in the
    // question and the application to return to afterwards.
    desk.tree.setFocusedElement(field);
    return field;
}

TEST(CodexAutomationDeletion, FieldsThatCannotBeClearedSafelyAreRefused) {
    struct Row {
        const char* name;
        std::function<void(Desk&)> arrange;
        const char* lastResult;
    };
    // The rows with a focused field break one condition each and keep the others, so a message can
    // be traced to its check. Unknown settability is refused just like a plain no. The combo box
    // gets as far as the emptiness message, which shows that its role is accepted as a text field.
    const Row rows[] = {
        {"nothing focused", [](Desk&) {}, "Focus a text field before shaking"},
        {"focus query hung", [](Desk& d) { d.tree.setFocusedElement(nullptr, AXOutcome::timedOut); },
         "Focus a text field before shaking"},
        {"a button", [](Desk& d) { focusField(d, "AXButton", "x"); }, "Shake to delete only works in a focused text field"},
        {"no role",
         [](Desk& d) { focusField(d, "AXTextField", "x")->setNonString("AXRole"); },
         "Shake to delete only works in a focused text field"},
        {"secure field", [](Desk& d) { focusField(d, "AXTextField", "secret", false); },
         "This text field does not allow safe clearing"},
        {"settability unknown", [](Desk& d) { focusField(d, "AXTextArea", "x", std::nullopt); },
         "This text field does not allow safe clearing"},
        {"empty", [](Desk& d) { focusField(d, "AXTextField", ""); }, "The focused text field is already empty"},
        {"no value", [](Desk& d) { focusField(d, "AXComboBox", nullptr); }, "The focused text field is already empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        row.arrange(desk);
        EXPECT_FALSE(desk.a().confirmDeleteFocusedText());
        EXPECT_EQ(*desk.a().lastResult, row.lastResult);
        // The user must not be asked to confirm a deletion that cannot be carried out.
        EXPECT_TRUE(desk.alert.requests().empty());
    }
}

TEST(CodexAutomationDeletion, ConfirmingClearsTheFieldAndReturnsToItsApplication) {
    Desk desk;
    auto field = focusField(desk, "AXTextArea", "draft");
    desk.alert.setAnswer(ConfirmationAnswer::confirmed);
    bool openWhileAsking = false;
    // Runs while the question is on screen, the only moment when it can be seen that the service
    // had already brought itself to the front, exactly once, before asking.
    desk.alert.whileOpen = [&] { openWhileAsking = desk.alert.isOpen() && desk.workspace.ownActivations() == 1; };

    EXPECT_TRUE(desk.a().confirmDeleteFocusedText());
    EXPECT_EQ(*desk.a().lastResult, "Text deleted");
    // Clearing is a single write of an empty value to the element held since before the question,
    // so it does not depend on where the keyboard focus is after the dialog closes.
    EXPECT_EQ(field->writes(), std::vector<std::string>{""});
    EXPECT_TRUE(openWhileAsking);
    EXPECT_FALSE(desk.alert.isOpen());
    ASSERT_EQ(desk.alert.requests().size(), 1u);
    const auto& request = desk.alert.requests()[0];
    EXPECT_EQ(request.message, "Delete all text?");
    EXPECT_EQ(request.informativeText,
              "This will clear the focused text field in Claude. The action cannot be undone by JoyHarbor.");
    EXPECT_EQ(request.confirmTitle, "Delete");
    EXPECT_EQ(request.cancelTitle, "Cancel");
    EXPECT_TRUE(request.destructive);
    // Asking took the focus away from the field's application, so that application is activated
    // again, and only once.
    EXPECT_EQ(desk.workspace.activationRequests(), std::vector<std::int64_t>{test::claudePid});
}

TEST(CodexAutomationDeletion, CancellingOrALateChangeLeavesTheTextAlone) {
    Desk desk;
    auto field = focusField(desk, "AXTextField", "draft");
    // No answer has been set, and the simulated alert then does not confirm, so this call takes
    // the cancel path.
    EXPECT_FALSE(desk.a().confirmDeleteFocusedText());
    EXPECT_EQ(*desk.a().lastResult, "Delete cancelled");
    EXPECT_TRUE(field->writes().empty());
    // Cancelling has to hand the focus back too, just as confirming does.
    EXPECT_EQ(desk.workspace.activationRequests(), std::vector<std::int64_t>{test::claudePid});

    desk.alert.setAnswer(ConfirmationAnswer::confirmed);
    // The failing write stands for a field that changed while the question was open. The user's
    // confirmation does not turn this into a success.
    field->setWriteOutcome(AXOutcome::failure);
    EXPECT_FALSE(desk.a().confirmDeleteFocusedText());
    EXPECT_EQ(*desk.a().lastResult, "The text field changed before it could be cleared");
}

TEST(CodexAutomationDeletion, AnUnknownOwnerIsTheCurrentApp) {
    Desk desk;
    // Without a process identifier there is no application to name, so the question uses a general
    // phrase, and there is none to activate afterwards. The question is still asked, because the
    // field itself can be cleared.
    focusField(desk, "AXTextField", "draft")->setProcessIdentifier(std::nullopt);
    desk.a().confirmDeleteFocusedText();
    ASSERT_EQ(desk.alert.requests().size(), 1u);
    EXPECT_EQ(desk.alert.requests()[0].informativeText,
              "This will clear the focused text field in the current app. The action cannot be undone by JoyHarbor.");
    EXPECT_TRUE(desk.workspace.activationRequests().empty());
}

}  // namespace
}  // namespace jh
