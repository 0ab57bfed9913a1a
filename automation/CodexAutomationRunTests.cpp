// Every mapped action and every Codex command, run on a simulated desktop: what
// reaches the desktop, the result and the status text.

#include "automation/AutomationTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace jh {
namespace {

using test::Desk;
using test::events;
using M = MappedAction;
using C = ControllerAction;

// The expected outcome of one action. It is a template so that both action enums share one
// checker; the tables fill it by position, so reordering the fields would silently shift meanings
// or break the rows.
template <typename Action>
struct Row {
    // Also names the row in failure messages and serves as the key that catches a row listed
    // twice.
    Action action;
    // A script that `events` turns into the form of the desktop's log, entries separated by
    // semicolons: "key 35 shift+command; text Plan mode; key 36" is a keystroke, typed text and
    // another keystroke, in that order.
    const char* events;  // after every delayed step has run
    bool ok;
    // Doubles as the expected `Status::error` in rows where `ok` is false, so a refused action
    // needs its full reason here.
    std::string_view lastResult;  // right after `run` returns
    // Counted after the delayed steps have run. `codexCommandMenu` and `codexPlan` both begin with
    // key 35 shift+command, yet expect 1 and 2, so the second activation belongs to the rest of
    // the macro.
    int codexActivations;
};

// Claude is in front; Codex shows an "Approve" and a "Deny" button; Claude shows
// "Toggle sidebar", "Code" and "Projects"; nothing has keyboard focus.
void furnish(Desk& desk) {
    // Codex's buttons hang below its window while Claude stays in front, so the approve and
    // decline rows succeed only if the press reaches an application in the background; both expect
    // no activation of Codex.
    desk.codexWindow->addChild(SimAccessibilityElement::button("Approve", test::codexPid));
    // Titled differently from the "Decline" that the decline rows expect as status text, which
    // shows that the text comes from the action and not from the button that was pressed.
    desk.codexWindow->addChild(SimAccessibilityElement::button("Deny", test::codexPid));
    // These hang directly from the application element, not from a window. As with "Deny", the
    // sidebar's title differs from the expected status, "Open sidebar".
    for (const char* title : {"Toggle sidebar", "Code", "Projects"})
        desk.claudeApp->addChild(SimAccessibilityElement::button(title, test::claudePid));
}

// Needs exactly one row for each `MappedAction`, so a new enum value fails the test until it has a
// row here. The expectations rest on the furnished desktop: Codex and Claude are running and get
// focused, Chrome and Spotify are not and get launched, and the guarded deletion is refused
// because no field has focus.
const Row<MappedAction> mappedRows[] = {
    {M::none, "", true, "No action assigned", 0},
    {M::codexSend, "key 36", true, "Sent shortcut", 1},
    {M::codexStop, "key 53", true, "Sent shortcut", 1},
    {M::codexReview, "key 11 option+command", true, "Sent shortcut", 1},
    {M::codexPlan, "key 35 shift+command; text Plan mode; key 36", true, "Plan mode", 2},
    {M::codexNewTask, "key 45 command", true, "Sent shortcut", 1},
    {M::codexCommandMenu, "key 35 shift+command", true, "Sent shortcut", 1},
    {M::codexFocus, "", true, "Application focused", 1},
    {M::codexPreviousTask, "key 33 shift+command", true, "Sent shortcut", 1},
    {M::codexNextTask, "key 30 shift+command", true, "Sent shortcut", 1},
    {M::codexBack, "key 33 command", true, "Sent shortcut", 1},
    {M::codexForward, "key 30 command", true, "Sent shortcut", 1},
    {M::codexSidebar, "key 11 command", true, "Sent shortcut", 1},
    {M::codexQuickChat, "key 45 option+command", true, "Sent shortcut", 1},
    {M::codexTerminal, "key 50 control", true, "Sent shortcut", 1},
    {M::codexApprove, "", true, "Approve", 0},
    {M::codexDecline, "", true, "Decline", 0},
    {M::codexDictation, "down 2 control+shift", true, "Held Codex dictation shortcut", 1},
    {M::codexFastMode, "key 35 shift+command; text Fast mode; key 36", true, "Fast mode", 2},
    {M::codexContinueInNewTask, "key 35 shift+command; text Continue in new chat; key 36", true, "Continue in new chat", 2},
    {M::claudeNewChat, "key 45 command", true, "Sent shortcut", 0},
    {M::claudeSidebar, "", true, "Open sidebar", 0},
    {M::claudeCode, "", true, "Code", 0},
    {M::claudeProjects, "", true, "Projects", 0},
    {M::meetingMute, "key 2 command", true, "Sent shortcut", 0},
    {M::meetingPushToTalk, "", true, "Hold L2 for push to talk", 0},
    {M::meetingVideo, "key 14 command", true, "Sent shortcut", 0},
    {M::meetingChat, "key 8 control+command", true, "Sent shortcut", 0},
    {M::meetingParticipants, "key 35 control+command", true, "Sent shortcut", 0},
    {M::meetingShare, "key 17 control+command", true, "Sent shortcut", 0},
    {M::meetingRaiseHand, "key 4 control+command", true, "Sent shortcut", 0},
    {M::presentationStart, "key 36 shift+command", true, "Sent shortcut", 0},
    {M::presentationNext, "key 124", true, "Sent shortcut", 0},
    {M::presentationPrevious, "key 123", true, "Sent shortcut", 0},
    {M::presentationBlackScreen, "key 11", true, "Sent shortcut", 0},
    {M::presentationPointer, "key 8", true, "Sent shortcut", 0},
    {M::presentationNotesUp, "key 32", true, "Sent shortcut", 0},
    {M::presentationNotesDown, "key 2", true, "Sent shortcut", 0},
    {M::presentationExit, "key 53", true, "Sent shortcut", 0},
    {M::slackJumpConversation, "key 40 command", true, "Sent shortcut", 0},
    {M::slackPreviousUnread, "key 126 option+shift", true, "Sent shortcut", 0},
    {M::slackNextUnread, "key 125 option+shift", true, "Sent shortcut", 0},
    {M::slackThreads, "key 17 shift+command", true, "Sent shortcut", 0},
    {M::slackActivity, "key 46 shift+command", true, "Sent shortcut", 0},
    {M::slackHuddle, "key 4 shift+command", true, "Sent shortcut", 0},
    {M::mailArchive, "key 0 control+command", true, "Sent shortcut", 0},
    {M::mailReply, "key 15 command", true, "Sent shortcut", 0},
    {M::mailUnread, "key 32 shift+command", true, "Sent shortcut", 0},
    {M::photosFavorite, "key 47", true, "Sent shortcut", 0},
    {M::photosEdit, "key 36", true, "Sent shortcut", 0},
    {M::photosRotate, "key 15 command", true, "Sent shortcut", 0},
    {M::photosInfo, "key 34 command", true, "Sent shortcut", 0},
    {M::timelinePlayPause, "key 49", true, "Sent shortcut", 0},
    {M::timelineReverse, "key 38", true, "Sent shortcut", 0},
    {M::timelinePause, "key 40", true, "Sent shortcut", 0},
    {M::timelineForward, "key 37", true, "Sent shortcut", 0},
    {M::timelineMarkIn, "key 34", true, "Sent shortcut", 0},
    {M::timelineMarkOut, "key 31", true, "Sent shortcut", 0},
    {M::timelinePreviousEdit, "key 126", true, "Sent shortcut", 0},
    {M::timelineNextEdit, "key 125", true, "Sent shortcut", 0},
    {M::timelineRecord, "key 15", true, "Sent shortcut", 0},
    {M::timelineRewind, "key 43", true, "Sent shortcut", 0},
    {M::timelineFastForward, "key 47", true, "Sent shortcut", 0},
    {M::figmaComment, "key 8", true, "Sent shortcut", 0},
    {M::figmaFrame, "key 3", true, "Sent shortcut", 0},
    {M::figmaHand, "key 4", true, "Sent shortcut", 0},
    {M::figmaDevMode, "key 2 shift", true, "Sent shortcut", 0},
    {M::terminalNewTab, "key 17 command", true, "Sent shortcut", 0},
    {M::terminalCloseTab, "key 13 command", true, "Sent shortcut", 0},
    {M::terminalNextTab, "key 48 control", true, "Sent shortcut", 0},
    {M::terminalPreviousTab, "key 48 control+shift", true, "Sent shortcut", 0},
    {M::terminalClear, "key 37 command", true, "Sent shortcut", 0},
    {M::terminalInterrupt, "key 47 command", true, "Sent shortcut", 0},
    {M::terminalSearchHistory, "key 15 control", true, "Sent shortcut", 0},
    {M::terminalSplitPane, "key 2 command", true, "Sent shortcut", 0},
    {M::terminalClosePane, "key 2 shift+command", true, "Sent shortcut", 0},
    {M::mouseLeftClick, "", true, "Mouse action", 0},
    {M::mouseRightClick, "", true, "Mouse action", 0},
    {M::mouseMiddleClick, "", true, "Mouse action", 0},
    {M::screenshotSelection, "", true, "Mouse action", 0},
    {M::back, "key 33 command", true, "Sent shortcut", 0},
    {M::forward, "key 30 command", true, "Sent shortcut", 0},
    {M::missionControl, "key 126 control", true, "Sent shortcut", 0},
    {M::showDesktop, "key 103", true, "Sent shortcut", 0},
    {M::appSwitcher, "key 48 command", true, "Sent shortcut", 0},
    {M::returnKey, "key 36", true, "Sent shortcut", 0},
    {M::escapeKey, "key 53", true, "Sent shortcut", 0},
    {M::spaceKey, "key 49", true, "Sent shortcut", 0},
    {M::tabKey, "key 48", true, "Sent shortcut", 0},
    {M::copy, "key 8 command", true, "Sent shortcut", 0},
    {M::paste, "key 9 command", true, "Sent shortcut", 0},
    {M::cut, "key 7 command", true, "Sent shortcut", 0},
    {M::selectAll, "key 0 command", true, "Sent shortcut", 0},
    {M::undo, "key 6 command", true, "Sent shortcut", 0},
    {M::redo, "key 6 shift+command", true, "Sent shortcut", 0},
    {M::zoomIn, "key 24 command", true, "Sent shortcut", 0},
    {M::zoomOut, "key 27 command", true, "Sent shortcut", 0},
    {M::arrowUp, "key 126", true, "Sent shortcut", 0},
    {M::arrowDown, "key 125", true, "Sent shortcut", 0},
    {M::arrowLeft, "key 123", true, "Sent shortcut", 0},
    {M::arrowRight, "key 124", true, "Sent shortcut", 0},
    {M::browserAddress, "key 37 command", true, "Sent shortcut", 0},
    {M::browserNewTab, "key 17 command", true, "Sent shortcut", 0},
    {M::browserCloseTab, "key 13 command", true, "Sent shortcut", 0},
    {M::browserReopenTab, "key 17 shift+command", true, "Sent shortcut", 0},
    {M::browserReload, "key 15 command", true, "Sent shortcut", 0},
    {M::browserFind, "key 3 command", true, "Sent shortcut", 0},
    {M::browserNextTab, "key 124 option+command", true, "Sent shortcut", 0},
    {M::browserPreviousTab, "key 123 option+command", true, "Sent shortcut", 0},
    {M::mediaPlayPause, "media 16 down; media 16 up", true, "Sent media key", 0},
    {M::mediaNext, "media 17 down; media 17 up", true, "Sent media key", 0},
    {M::mediaPrevious, "media 18 down; media 18 up", true, "Sent media key", 0},
    {M::volumeUp, "media 0 down; media 0 up", true, "Sent media key", 0},
    {M::volumeDown, "media 1 down; media 1 up", true, "Sent media key", 0},
    {M::volumeMute, "media 7 down; media 7 up", true, "Sent media key", 0},
    {M::openCodex, "", true, "Application focused", 1},
    {M::openChrome, "", true, "Launching application", 0},
    {M::openSpotify, "", true, "Launching application", 0},
    {M::openClaude, "", true, "Application focused", 0},
    {M::systemDictation, "", false, "System dictation is not available on this desktop", 0},
    {M::showControllerOverlay, "", true, "Controller overlay", 0},
    {M::deleteTextWithConfirmation, "", false, "Focus a text field before shaking", 0},
};

// Each row on a fresh desktop: every action once, with what it posts after all its
// delayed steps, its result and its status text.
template <typename Action>
void expectRows(std::span<const Row<Action>> rows, std::size_t caseCount) {
    // Together with the duplicate check below, this proves complete coverage: as many rows as
    // there are enum values, none repeated, leaves no value out. A wrong count ends the function
    // before any row runs.
    ASSERT_EQ(rows.size(), caseCount);
    std::set<Action> seen;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.action)));
        // `insert` reports false in `second` when the action was already there. The check does not
        // stop the loop, so the remaining rows are still tested.
        EXPECT_TRUE(seen.insert(row.action).second) << "listed twice";
        // Built anew for each row, so a key left held, a pending delayed step or a changed front
        // application cannot leak into the next row. The dictation row, for one, ends with its key
        // still down.
        Desk desk;
        furnish(desk);
        const Status outcome = desk.a().run(row.action);
        EXPECT_EQ(outcome.ok, row.ok);
        // Read before the queue is drained, because the table states the text as it stands when
        // `run` returns, not what later steps may leave.
        EXPECT_EQ(*desk.a().lastResult, row.lastResult);
        // A failure carries the text the status shows; a success carries none.
        EXPECT_EQ(outcome.error, row.ok ? std::string_view() : row.lastResult);
        // Palette macros finish here: the name is typed 0.18 s after the opening keystroke and
        // Return follows 0.16 s later, 0.34 s in all. Comparing the log before this point would
        // find only the opening keystroke.
        desk.queue.runUntilIdle();
        EXPECT_EQ(desk.log(), events(row.events));
        // Must also wait for the drained queue, since a macro's second activation would otherwise
        // be missed.
        EXPECT_EQ(desk.codexActivations(), row.codexActivations);
        // Only an action that says it holds a key (its script starts with a bare
        // key-down) leaves anything held.
        EXPECT_EQ(desk.injector.nothingHeld(), !std::string_view(row.events).starts_with("down "));
    }
}

// The held actions the coordinator performs itself, the automation answers with their
// status text and leaves the desktop alone.
TEST(CodexAutomationRun, EveryMappedActionReachesTheDesktopAsWritten) {
    // The action type is spelled out because a template argument cannot be deduced through the
    // conversion from an array to a span.
    expectRows<MappedAction>(mappedRows, allCases<MappedAction>().size());
}

// Covers the branch of activation taken when the application is not running: the bundle identifier
// finds nothing, so the fallback path is handed to the launcher.
TEST(CodexAutomationRun, ApplicationsThatDoNotRunAreLaunchedFromTheirFallbackPath) {
    Desk desk;
    desk.a().run(M::openChrome);
    desk.a().run(M::openSpotify);
    // Codex runs on a new desktop, where `codexFocus` would merely bring it forward; it has to be
    // removed first to reach the launch branch.
    desk.workspace.removeRunningApplication("com.openai.codex");
    desk.a().run(M::codexFocus);
    const std::vector<SimWorkspace::Launch> expected{
        {"com.google.Chrome", "/Applications/Google Chrome.app"},
        {"com.spotify.client", "/Applications/Spotify.app"},
        {"com.openai.codex", "/Applications/ChatGPT.app"},
    };
    // Compares the whole list, so order and number count too: one launch for each of the three
    // calls and none besides.
    EXPECT_EQ(desk.workspace.launches(), expected);

    // Set only after the successful launches have been compared. The reason given here does not
    // reach the user, who sees the fixed text checked below.
    desk.workspace.setLaunchFailure("no such application");
    EXPECT_FALSE(desk.a().run(M::openChrome));
    EXPECT_EQ(*desk.a().lastResult, "Could not launch application");
}

// Needs one row for each `ControllerAction`. Commands that also exist as mapped actions expect the
// same result in both tables, as `sendMessage` and `codexSend` do, so a changed shortcut must be
// edited in both. `reasoning` appears only here.
const Row<ControllerAction> commandRows[] = {
    {C::sendMessage, "key 36", true, "Sent shortcut", 1},
    {C::interrupt, "key 53", true, "Sent shortcut", 1},
    {C::toggleReview, "key 11 option+command", true, "Sent shortcut", 1},
    {C::togglePlan, "key 35 shift+command; text Plan mode; key 36", true, "Plan mode", 2},
    {C::newTask, "key 45 command", true, "Sent shortcut", 1},
    {C::commandMenu, "key 35 shift+command", true, "Sent shortcut", 1},
    {C::focusCodex, "", true, "Application focused", 1},
    {C::previousTask, "key 33 shift+command", true, "Sent shortcut", 1},
    {C::nextTask, "key 30 shift+command", true, "Sent shortcut", 1},
    {C::back, "key 33 command", true, "Sent shortcut", 1},
    {C::forward, "key 30 command", true, "Sent shortcut", 1},
    {C::toggleSidebar, "key 11 command", true, "Sent shortcut", 1},
    {C::quickChat, "key 45 option+command", true, "Sent shortcut", 1},
    {C::toggleTerminal, "key 50 control", true, "Sent shortcut", 1},
    {C::approve, "", true, "Approve", 0},
    {C::decline, "", true, "Decline", 0},
    {C::continueInNewTask, "key 35 shift+command; text Continue in new chat; key 36", true, "Continue in new chat", 2},
    {C::toggleFastMode, "key 35 shift+command; text Fast mode; key 36", true, "Fast mode", 2},
    {C::reasoning, "key 35 shift+command; text Reasoning effort; key 36", true, "Reasoning effort", 2},
};

// Claude is in front when each command starts, so a keystroke row passes only if Codex was
// activated on the way.
TEST(CodexAutomationRun, EveryCodexCommandGoesToCodex) {
    expectRows<ControllerAction>(commandRows, allCases<ControllerAction>().size());
}

TEST(CodexAutomationRun, WithoutPermissionNothingIsPostedAndThePromptIsShown) {
    Desk desk;
    desk.injector.setTrusted(false);
    // Rebuilt after trust is withdrawn, so that the new automation starts out with the untrusted
    // answer, as the next check confirms.
    desk.automation = std::make_unique<CodexAutomation>(desk.injector, desk.workspace, desk.tree, desk.alert, desk.queue);
    EXPECT_FALSE(*desk.a().accessibilityTrusted);

    // One action for each route to the desktop: a keystroke to Codex, one to the front
    // application, a media key, a palette macro, a button press and the guarded deletion. All must
    // stop with the same text, so the permission check comes ahead of whatever else each route
    // would complain about.
    for (MappedAction action : {M::codexSend, M::copy, M::mediaPlayPause, M::codexPlan, M::codexApprove,
                                M::deleteTextWithConfirmation}) {
        SCOPED_TRACE(std::string(caseName(action)));
        EXPECT_FALSE(desk.a().run(action));
        EXPECT_EQ(*desk.a().lastResult, "Accessibility permission is required for controller actions");
    }
    // Gives a refused macro the chance to betray itself: had `codexPlan` queued its typing before
    // being refused, the text would show up in the log now.
    desk.queue.runUntilIdle();
    EXPECT_TRUE(desk.log().empty());
    // One prompt for each of the six refused actions, so an earlier refusal does not silence later
    // prompts.
    EXPECT_EQ(desk.injector.promptCount(), 6);

    // Links and activation need no permission.
    EXPECT_TRUE(desk.a().openSettings());
    EXPECT_TRUE(desk.a().run(M::openClaude));

    // A yes from the prompt is stored; the call that asked still fails, the next works.
    desk.injector.setPromptAnswer(true);
    EXPECT_FALSE(desk.a().run(M::copy));
    EXPECT_TRUE(*desk.a().accessibilityTrusted);
    EXPECT_TRUE(desk.a().run(M::copy));
    // A single copy in the log: the call that brought up the prompt posted nothing and was not
    // replayed once the answer was yes.
    EXPECT_EQ(desk.log(), events("key 8 command"));
}

TEST(CodexAutomationRun, TheSystemsOwnTrustAnswerPassesTheGateWithoutChangingTheStoredOne) {
    Desk desk;
    // Makes the two answers disagree: the stored one says no while the injector still reports
    // trust. The action must go through without a prompt and leave the stored value false, unlike
    // a yes given in the prompt, which is stored.
    desk.a().accessibilityTrusted = false;
    EXPECT_TRUE(desk.a().run(M::copy));
    EXPECT_FALSE(*desk.a().accessibilityTrusted);
    EXPECT_EQ(desk.injector.promptCount(), 0);
}

TEST(CodexAutomationRun, AKeyTheDesktopCannotExpressFailsAndPostsNothing) {
    Desk desk;
    desk.injector.failKeyCode(300);
    EXPECT_FALSE(desk.a().key(300, KeyFlags::command, false));
    EXPECT_EQ(*desk.a().lastResult, "Unable to create keyboard event");
    // The same failure through the half-keystroke call, which does write the status text when it
    // fails.
    EXPECT_FALSE(desk.a().postKeyState(300, 0, true));
    EXPECT_EQ(*desk.a().lastResult, "Unable to create keyboard event");
    EXPECT_TRUE(desk.log().empty());

    // postKeyState leaves the status alone when it works.
    desk.a().lastResult = "before";
    // Only the key-down is sent, and it reaches the log, so the check for an empty log has to come
    // before this.
    EXPECT_TRUE(desk.a().postKeyState(49, 0, true));
    EXPECT_EQ(*desk.a().lastResult, "before");
}

TEST(CodexAutomationRun, ACodexKeystrokeThatCannotReachCodexPostsNothingAndSaysWhatToDo) {
    struct Case {
        const char* what;
        // Kept as a function because each command gets its own desktop, which has to be put into
        // the same state again.
        std::function<void(Desk&)> arrange;
        // Expected both in the returned error and in `lastResult`.
        const char* text;
    };
    const Case cases[] = {
        {"Codex refuses to come forward", [](Desk& d) { d.workspace.setActivationAccepted(false); },
         "Codex could not be brought to the front. Open its window, then try again."},
        {"Codex is not installed",
         [](Desk& d) {
             // Both changes are needed: with the application removed but launching still possible,
             // this would become the third case, where Codex is only starting.
             d.workspace.removeRunningApplication("com.openai.codex");
             d.workspace.setLaunchFailure("no such application");
         },
         "Codex is not running and could not be started. Open Codex, then try again."},
        {"Codex is only starting", [](Desk& d) { d.workspace.removeRunningApplication("com.openai.codex"); },
         "Codex is starting. Try again once its window is open."},
    };
    for (const Case& c : cases) {
        // Four plain keystrokes and one palette macro, `togglePlan`, whose later steps must be
        // held back as well.
        for (ControllerAction command : {C::sendMessage, C::interrupt, C::toggleReview, C::newTask, C::togglePlan}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::string(caseName(command)));
            Desk desk;
            c.arrange(desk);
            const Status outcome = desk.a().run(command);
            EXPECT_FALSE(outcome);
            EXPECT_EQ(outcome.error, c.text);
            EXPECT_EQ(*desk.a().lastResult, c.text);
            // Without draining the queue, a macro that still typed its name and pressed Return
            // into the front window would go unnoticed.
            desk.queue.runUntilIdle();
            EXPECT_TRUE(desk.log().empty());  // nothing went to the window in front
        }
    }

    Desk desk;
    desk.workspace.setActivationAccepted(false);
    // Asking only for focus yields the short general text; the advice on what to do next belongs
    // to keystrokes meant for Codex.
    EXPECT_FALSE(desk.a().run(M::codexFocus));
    EXPECT_EQ(*desk.a().lastResult, "Could not focus application");
}

TEST(CodexAutomationRun, AMediaKeyThatCannotBeMadeFailsButKeepsItsText) {
    Desk desk;
    desk.injector.failMediaKeys(true);
    EXPECT_FALSE(desk.a().mediaKey(MediaKeys::playPause));
    // The same text as after a success, so here only the returned `Status` tells the two apart.
    EXPECT_EQ(*desk.a().lastResult, "Sent media key");
}

}  // namespace
}  // namespace jh
