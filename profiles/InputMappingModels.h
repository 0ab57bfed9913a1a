/*
 * Gives each enumeration a compile-time table whose rows pair a case with its stored name and,
 * where it has them, display text, picker group or way of running. Code that holds a case reaches
 * its row through enumRow, mostly by way of the small accessors here; parseCase goes the other
 * way, from stored text to a case. Bindings stay outside the enumerations as strings in a
 * BindingMap and become a MappedAction only when readBinding is asked for one. The tables are
 * constants, so there is no shared mutable state and no order of calls to keep.
 */
#pragma once
// The closed vocabularies the whole system speaks: controls, mapped actions and
// their picker groups, profile kinds, touchpad and motion gestures, and the small
// setting enumerations. A case's name is its stored and exchanged form, so every
// name, text and order here is part of the on-disk format.

#include "support/EnumTable.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

// ---------------------------------------------------------------------------
// ControllerInput: the nineteen physical controls of a DualSense. The case name
// is the key of a binding.

enum class ControllerInput {
    // A binding is found by the case name, so renaming a case here and in its row leaves bindings
    // saved under the old name unread: readBinding finds no entry for the new key and returns
    // none.
    cross, circle, square, triangle,
    dpadUp, dpadDown, dpadLeft, dpadRight,
    l1, r1, l2, r2, l3, r3,
    create, options, ps, touchpadClick, microphone
};

// The views point at string literals, which live as long as the program, so a row or any text
// taken from it can be kept without copying.
struct ControllerInputRow {
    ControllerInput value;
    std::string_view name;
    std::string_view label;       // settings, help texts, messages
    // The arrows used for the D-pad take three bytes each in UTF-8, so the size of this view is
    // not a count of visible characters. Measure or shorten it as text, not by bytes.
    std::string_view shortLabel;  // badges and overlay chips, where space is scarce
};

// This specialisation is what enumRow and the other table helpers find for ControllerInput. It has
// to stand before the first use of the table, which is the static_assert below; specialising a
// template after it has been instantiated for the same type is an error.
template <>
struct EnumTable<ControllerInput> {
    // The row type is spelled out because it cannot be deduced from nested braces, while the
    // length is taken from the number of rows. A new control therefore needs an enumerator and a
    // row, but no size to update. The rows follow the declared order.
    static constexpr auto rows = std::to_array<ControllerInputRow>({
        {ControllerInput::cross, "cross", "Cross", "Cross"},
        {ControllerInput::circle, "circle", "Circle", "Circle"},
        {ControllerInput::square, "square", "Square", "Square"},
        {ControllerInput::triangle, "triangle", "Triangle", "Triangle"},
        {ControllerInput::dpadUp, "dpadUp", "D-pad Up", "↑"},
        {ControllerInput::dpadDown, "dpadDown", "D-pad Down", "↓"},
        {ControllerInput::dpadLeft, "dpadLeft", "D-pad Left", "←"},
        {ControllerInput::dpadRight, "dpadRight", "D-pad Right", "→"},
        {ControllerInput::l1, "l1", "L1", "L1"},
        {ControllerInput::r1, "r1", "R1", "R1"},
        {ControllerInput::l2, "l2", "L2", "L2"},
        {ControllerInput::r2, "r2", "R2", "R2"},
        {ControllerInput::l3, "l3", "L3", "L3"},
        {ControllerInput::r3, "r3", "R3", "R3"},
        {ControllerInput::create, "create", "Create", "Create"},
        {ControllerInput::options, "options", "Options", "Options"},
        {ControllerInput::ps, "ps", "PS", "PS"},
        {ControllerInput::touchpadClick, "touchpadClick", "Touchpad Click", "Pad"},
        {ControllerInput::microphone, "microphone", "Microphone", "Mic"},
    });
};
// The check runs at compile time in every source file that includes this header, so a table that
// fails it stops the build rather than showing up as a wrong lookup at run time.
static_assert(enumTableIsWellFormed<ControllerInput>());

// The name label is overloaded for several enumerations here. As they are scoped enums with no
// implicit conversions, the argument's type alone picks the table.
constexpr std::string_view label(ControllerInput input) { return enumRow(input).label; }
constexpr std::string_view shortLabel(ControllerInput input) { return enumRow(input).shortLabel; }

// ---------------------------------------------------------------------------
// ActionCategory: the fifteen groups of the action pickers, in picker order.
// Never stored.

enum class ActionCategory {
    // The first ten groups belong to particular applications or tasks, and each is the own
    // category of at least one ProfileKind. Since codex is the first enumerator, it is also what a
    // value-initialised ActionCategory holds, which matters for the unused slots in
    // ProfileKindRow.
    codex, claude, meeting, presentation, communication, files, creative, terminal,
    // The groups mouse, navigation and keyboard follow the own categories in the preferred list of
    // each kind but general, which starts with them. The group other is preferred by general
    // alone, and apps is in no preferred list.
    mouse, navigation, keyboard, browser, media, apps, other
};

// There is no separate short text here, and the name can differ from the label: meeting is shown
// as "Meetings" and files as "Files & photos".
struct ActionCategoryRow {
    ActionCategory value;
    std::string_view name;
    std::string_view label;  // section title
};

template <>
struct EnumTable<ActionCategory> {
    // Some case names also occur in other enumerations: codex, claude and terminal are profile
    // kinds too. That causes no clash, because each enumeration has a table of its own and lookups
    // name the type they want.
    static constexpr auto rows = std::to_array<ActionCategoryRow>({
        {ActionCategory::codex, "codex", "Codex"},
        {ActionCategory::claude, "claude", "Claude"},
        {ActionCategory::meeting, "meeting", "Meetings"},
        {ActionCategory::presentation, "presentation", "Presentations"},
        {ActionCategory::communication, "communication", "Communication"},
        {ActionCategory::files, "files", "Files & photos"},
        {ActionCategory::creative, "creative", "Creative tools"},
        {ActionCategory::terminal, "terminal", "Terminal"},
        {ActionCategory::mouse, "mouse", "Mouse"},
        {ActionCategory::navigation, "navigation", "Navigation"},
        {ActionCategory::keyboard, "keyboard", "Keyboard"},
        {ActionCategory::browser, "browser", "Browser"},
        {ActionCategory::media, "media", "Media"},
        {ActionCategory::apps, "apps", "Apps"},
        {ActionCategory::other, "other", "Other"},
    });
};
static_assert(enumTableIsWellFormed<ActionCategory>());

// The view refers to the literal in the table, so callers may hold on to it.
constexpr std::string_view label(ActionCategory category) { return enumRow(category).label; }

// ---------------------------------------------------------------------------
// MappedAction: the 122 actions a control, touchpad gesture or motion gesture can
// be bound to. The case name is the stored binding value; the label is what
// pickers, the status toast and the last-action line show.

enum class MappedAction {
    // Being first, none is the value of a value-initialised MappedAction. It is also what
    // readBinding returns for a missing or unknown binding, so an unbound control and an
    // unreadable one look the same to the caller.
    none,
    // The codex group mixes all four ways of running: ten of its nineteen actions are keystrokes,
    // six are automation, the two task steps go to the coordinator, and dictation is held. The
    // prefix of a name therefore says nothing about its kind; ask kind() instead.
    codexSend, codexStop, codexReview, codexPlan, codexNewTask, codexCommandMenu, codexFocus,
    codexPreviousTask, codexNextTask, codexBack, codexForward, codexSidebar, codexQuickChat,
    codexTerminal, codexApprove, codexDecline, codexDictation, codexFastMode,
    codexContinueInNewTask,
    // Only the new chat is a single keystroke; the other three of this group run as automation.
    claudeNewChat, claudeSidebar, claudeCode, claudeProjects,
    // The whole meeting group is automation except push to talk, which is held because the release
    // of the control has to end what the press began.
    meetingMute, meetingPushToTalk, meetingVideo, meetingChat, meetingParticipants, meetingShare,
    meetingRaiseHand,
    // Starting a presentation is automation, while moving through it, and leaving it, are single
    // keystrokes.
    presentationStart, presentationNext, presentationPrevious, presentationBlackScreen,
    presentationPointer, presentationNotesUp, presentationNotesDown, presentationExit,
    // Slack and mail actions share the communication group, so the slack and mail profiles both
    // offer all nine of them first.
    slackJumpConversation, slackPreviousUnread, slackNextUnread, slackThreads, slackActivity,
    slackHuddle, mailArchive, mailReply, mailUnread,
    // The four photo actions make up the whole files group, so they are what the finder profile
    // leads with as well as the photos profile.
    photosFavorite, photosEdit, photosRotate, photosInfo,
    // Timeline and Figma actions together form the creative group, which the figma, videoEditing
    // and logic profiles all have as their own category.
    timelinePlayPause, timelineReverse, timelinePause, timelineForward, timelineMarkIn,
    timelineMarkOut, timelinePreviousEdit, timelineNextEdit, timelineRecord, timelineRewind,
    timelineFastForward, figmaComment, figmaFrame, figmaHand, figmaDevMode,
    terminalNewTab, terminalCloseTab, terminalNextTab, terminalPreviousTab, terminalClear,
    terminalInterrupt, terminalSearchHistory, terminalSplitPane, terminalClosePane,
    // Clicks are held actions, so the button can go down on the press and up on the release.
    // Handling one as a keystroke would leave no separate release to drag with.
    mouseLeftClick, mouseRightClick, mouseMiddleClick,
    // Although declared between the mouse and navigation cases, this action is listed under other.
    // The group comes from the row, never from the position in this list.
    screenshotSelection,
    // These two are the general forms; codexBack and codexForward are separate actions with their
    // own stored names and sit in the codex group.
    back, forward, missionControl, showDesktop, appSwitcher,
    // The keyboard group also takes in the editing commands, zoom and the arrow keys, so the
    // arrows are not found under navigation.
    returnKey, escapeKey, spaceKey, tabKey, copy, paste, cut, selectAll, undo, redo, zoomIn,
    zoomOut, arrowUp, arrowDown, arrowLeft, arrowRight,
    browserAddress, browserNewTab, browserCloseTab, browserReopenTab, browserReload, browserFind,
    browserNextTab, browserPreviousTab,
    // Media and volume actions are automation, in contrast to the browser actions above, which are
    // all single keystrokes.
    mediaPlayPause, mediaNext, mediaPrevious, volumeUp, volumeDown, volumeMute,
    // Opening an application belongs to apps, not to the application's own group: openCodex is not
    // listed with the other codex actions.
    openCodex, openChrome, openSpotify, openClaude,
    // All three are in the group other, but they run differently: dictation is held, while the
    // overlay and the guarded deletion are the coordinator's.
    systemDictation, showControllerOverlay, deleteTextWithConfirmation
};

// How an action runs, which decides the one path that handles it: a single
// keystroke; another automation step (a palette macro, an accessibility press, a
// media key, an application brought forward); the coordinator's own (task selection,
// the overlay, the guarded deletion, no action); or held, where the press starts
// something that the same control's release ends.
enum class ActionKind { keystroke, automation, coordinator, held };

// One row holds everything fixed about an action, so its picker group and its way of running
// cannot drift apart from its name in separate lists. What the action sends or presses is not part
// of the row.
struct MappedActionRow {
    MappedAction value;
    std::string_view name;
    std::string_view label;
    // Having just one group means an action appears once when the pickers are filled by category,
    // even if several profiles could use it.
    ActionCategory category;  // one fixed picker group per action
    // This must agree with the code that carries out the action. A held action marked as a
    // keystroke, for example, would be sent down a path that has no release step.
    ActionKind kind;
};

template <>
struct EnumTable<MappedAction> {
    using K = ActionKind;
    // The alias K only shortens the last column. Labels put a middle dot between group and action,
    // and that dot takes two bytes in UTF-8: "Codex · Send" shows twelve characters but has a size
    // of thirteen. A stored name must keep its spelling, since readBinding turns one it cannot
    // parse into none.
    static constexpr auto rows = std::to_array<MappedActionRow>({
        {MappedAction::none, "none", "No action", ActionCategory::other, K::coordinator},
        {MappedAction::codexSend, "codexSend", "Codex · Send", ActionCategory::codex, K::keystroke},
        {MappedAction::codexStop, "codexStop", "Codex · Stop", ActionCategory::codex, K::keystroke},
        {MappedAction::codexReview, "codexReview", "Codex · Review changes", ActionCategory::codex, K::keystroke},
        {MappedAction::codexPlan, "codexPlan", "Codex · Plan mode", ActionCategory::codex, K::automation},
        {MappedAction::codexNewTask, "codexNewTask", "Codex · New task", ActionCategory::codex, K::keystroke},
        {MappedAction::codexCommandMenu, "codexCommandMenu", "Codex · Command menu", ActionCategory::codex, K::keystroke},
        {MappedAction::codexFocus, "codexFocus", "Codex · Focus", ActionCategory::codex, K::automation},
        {MappedAction::codexPreviousTask, "codexPreviousTask", "Codex · Previous task", ActionCategory::codex, K::coordinator},
        {MappedAction::codexNextTask, "codexNextTask", "Codex · Next task", ActionCategory::codex, K::coordinator},
        {MappedAction::codexBack, "codexBack", "Codex · Back", ActionCategory::codex, K::keystroke},
        {MappedAction::codexForward, "codexForward", "Codex · Forward", ActionCategory::codex, K::keystroke},
        {MappedAction::codexSidebar, "codexSidebar", "Codex · Toggle sidebar", ActionCategory::codex, K::keystroke},
        {MappedAction::codexQuickChat, "codexQuickChat", "Codex · Quick chat", ActionCategory::codex, K::keystroke},
        {MappedAction::codexTerminal, "codexTerminal", "Codex · Toggle terminal", ActionCategory::codex, K::keystroke},
        {MappedAction::codexApprove, "codexApprove", "Codex · Approve", ActionCategory::codex, K::automation},
        {MappedAction::codexDecline, "codexDecline", "Codex · Decline", ActionCategory::codex, K::automation},
        {MappedAction::codexDictation, "codexDictation", "Codex · Dictation", ActionCategory::codex, K::held},
        {MappedAction::codexFastMode, "codexFastMode", "Codex · Fast mode", ActionCategory::codex, K::automation},
        {MappedAction::codexContinueInNewTask, "codexContinueInNewTask", "Codex · Continue in new task", ActionCategory::codex, K::automation},
        {MappedAction::claudeNewChat, "claudeNewChat", "Claude · New chat", ActionCategory::claude, K::keystroke},
        {MappedAction::claudeSidebar, "claudeSidebar", "Claude · Toggle sidebar", ActionCategory::claude, K::automation},
        {MappedAction::claudeCode, "claudeCode", "Claude · Code", ActionCategory::claude, K::automation},
        {MappedAction::claudeProjects, "claudeProjects", "Claude · Projects", ActionCategory::claude, K::automation},
        {MappedAction::meetingMute, "meetingMute", "Meeting · Mute / unmute", ActionCategory::meeting, K::automation},
        {MappedAction::meetingPushToTalk, "meetingPushToTalk", "Meeting · Push to talk", ActionCategory::meeting, K::held},
        {MappedAction::meetingVideo, "meetingVideo", "Meeting · Camera", ActionCategory::meeting, K::automation},
        {MappedAction::meetingChat, "meetingChat", "Meeting · Chat", ActionCategory::meeting, K::automation},
        {MappedAction::meetingParticipants, "meetingParticipants", "Meeting · Participants", ActionCategory::meeting, K::automation},
        {MappedAction::meetingShare, "meetingShare", "Meeting · Share tray", ActionCategory::meeting, K::automation},
        {MappedAction::meetingRaiseHand, "meetingRaiseHand", "Meeting · Raise hand", ActionCategory::meeting, K::automation},
        {MappedAction::presentationStart, "presentationStart", "Presentation · Start", ActionCategory::presentation, K::automation},
        {MappedAction::presentationNext, "presentationNext", "Presentation · Next", ActionCategory::presentation, K::keystroke},
        {MappedAction::presentationPrevious, "presentationPrevious", "Presentation · Previous", ActionCategory::presentation, K::keystroke},
        {MappedAction::presentationBlackScreen, "presentationBlackScreen", "Presentation · Black screen", ActionCategory::presentation, K::keystroke},
        {MappedAction::presentationPointer, "presentationPointer", "Presentation · Pointer", ActionCategory::presentation, K::keystroke},
        {MappedAction::presentationNotesUp, "presentationNotesUp", "Presentation · Notes up", ActionCategory::presentation, K::keystroke},
        {MappedAction::presentationNotesDown, "presentationNotesDown", "Presentation · Notes down", ActionCategory::presentation, K::keystroke},
        {MappedAction::presentationExit, "presentationExit", "Presentation · Exit", ActionCategory::presentation, K::keystroke},
        {MappedAction::slackJumpConversation, "slackJumpConversation", "Slack · Jump to conversation", ActionCategory::communication, K::keystroke},
        {MappedAction::slackPreviousUnread, "slackPreviousUnread", "Slack · Previous unread", ActionCategory::communication, K::keystroke},
        {MappedAction::slackNextUnread, "slackNextUnread", "Slack · Next unread", ActionCategory::communication, K::keystroke},
        {MappedAction::slackThreads, "slackThreads", "Slack · Threads", ActionCategory::communication, K::keystroke},
        {MappedAction::slackActivity, "slackActivity", "Slack · Activity", ActionCategory::communication, K::keystroke},
        {MappedAction::slackHuddle, "slackHuddle", "Slack · Huddle", ActionCategory::communication, K::keystroke},
        {MappedAction::mailArchive, "mailArchive", "Mail · Archive", ActionCategory::communication, K::keystroke},
        {MappedAction::mailReply, "mailReply", "Mail · Reply", ActionCategory::communication, K::keystroke},
        {MappedAction::mailUnread, "mailUnread", "Mail · Read / unread", ActionCategory::communication, K::keystroke},
        {MappedAction::photosFavorite, "photosFavorite", "Photos · Favourite", ActionCategory::files, K::keystroke},
        {MappedAction::photosEdit, "photosEdit", "Photos · Edit", ActionCategory::files, K::keystroke},
        {MappedAction::photosRotate, "photosRotate", "Photos · Rotate", ActionCategory::files, K::keystroke},
        {MappedAction::photosInfo, "photosInfo", "Photos · Info", ActionCategory::files, K::keystroke},
        {MappedAction::timelinePlayPause, "timelinePlayPause", "Timeline · Play / pause", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineReverse, "timelineReverse", "Timeline · Reverse", ActionCategory::creative, K::keystroke},
        {MappedAction::timelinePause, "timelinePause", "Timeline · Pause", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineForward, "timelineForward", "Timeline · Forward", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineMarkIn, "timelineMarkIn", "Timeline · Mark in", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineMarkOut, "timelineMarkOut", "Timeline · Mark out", ActionCategory::creative, K::keystroke},
        {MappedAction::timelinePreviousEdit, "timelinePreviousEdit", "Timeline · Previous edit", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineNextEdit, "timelineNextEdit", "Timeline · Next edit", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineRecord, "timelineRecord", "Timeline · Record", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineRewind, "timelineRewind", "Timeline · Rewind", ActionCategory::creative, K::keystroke},
        {MappedAction::timelineFastForward, "timelineFastForward", "Timeline · Fast forward", ActionCategory::creative, K::keystroke},
        {MappedAction::figmaComment, "figmaComment", "Figma · Comment tool", ActionCategory::creative, K::keystroke},
        {MappedAction::figmaFrame, "figmaFrame", "Figma · Frame tool", ActionCategory::creative, K::keystroke},
        {MappedAction::figmaHand, "figmaHand", "Figma · Hand tool", ActionCategory::creative, K::keystroke},
        {MappedAction::figmaDevMode, "figmaDevMode", "Figma · Dev mode", ActionCategory::creative, K::keystroke},
        {MappedAction::terminalNewTab, "terminalNewTab", "Terminal · New tab", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalCloseTab, "terminalCloseTab", "Terminal · Close tab", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalNextTab, "terminalNextTab", "Terminal · Next tab", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalPreviousTab, "terminalPreviousTab", "Terminal · Previous tab", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalClear, "terminalClear", "Terminal · Clear", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalInterrupt, "terminalInterrupt", "Terminal · Interrupt", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalSearchHistory, "terminalSearchHistory", "Terminal · Search history", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalSplitPane, "terminalSplitPane", "Terminal · Split pane", ActionCategory::terminal, K::keystroke},
        {MappedAction::terminalClosePane, "terminalClosePane", "Terminal · Close pane", ActionCategory::terminal, K::keystroke},
        {MappedAction::mouseLeftClick, "mouseLeftClick", "Mouse · Left click", ActionCategory::mouse, K::held},
        {MappedAction::mouseRightClick, "mouseRightClick", "Mouse · Right click", ActionCategory::mouse, K::held},
        {MappedAction::mouseMiddleClick, "mouseMiddleClick", "Mouse · Middle click", ActionCategory::mouse, K::held},
        {MappedAction::screenshotSelection, "screenshotSelection", "Screenshot · Select area", ActionCategory::other, K::held},
        {MappedAction::back, "back", "Navigate back", ActionCategory::navigation, K::keystroke},
        {MappedAction::forward, "forward", "Navigate forward", ActionCategory::navigation, K::keystroke},
        {MappedAction::missionControl, "missionControl", "Mission Control", ActionCategory::navigation, K::keystroke},
        {MappedAction::showDesktop, "showDesktop", "Show desktop", ActionCategory::navigation, K::keystroke},
        {MappedAction::appSwitcher, "appSwitcher", "App switcher", ActionCategory::navigation, K::keystroke},
        {MappedAction::returnKey, "returnKey", "Return", ActionCategory::keyboard, K::keystroke},
        {MappedAction::escapeKey, "escapeKey", "Escape", ActionCategory::keyboard, K::keystroke},
        {MappedAction::spaceKey, "spaceKey", "Space", ActionCategory::keyboard, K::keystroke},
        {MappedAction::tabKey, "tabKey", "Tab", ActionCategory::keyboard, K::keystroke},
        {MappedAction::copy, "copy", "Edit · Copy", ActionCategory::keyboard, K::keystroke},
        {MappedAction::paste, "paste", "Edit · Paste", ActionCategory::keyboard, K::keystroke},
        {MappedAction::cut, "cut", "Edit · Cut", ActionCategory::keyboard, K::keystroke},
        {MappedAction::selectAll, "selectAll", "Edit · Select all", ActionCategory::keyboard, K::keystroke},
        {MappedAction::undo, "undo", "Edit · Undo", ActionCategory::keyboard, K::keystroke},
        {MappedAction::redo, "redo", "Edit · Redo", ActionCategory::keyboard, K::keystroke},
        {MappedAction::zoomIn, "zoomIn", "View · Zoom in", ActionCategory::keyboard, K::keystroke},
        {MappedAction::zoomOut, "zoomOut", "View · Zoom out", ActionCategory::keyboard, K::keystroke},
        {MappedAction::arrowUp, "arrowUp", "Arrow up", ActionCategory::keyboard, K::keystroke},
        {MappedAction::arrowDown, "arrowDown", "Arrow down", ActionCategory::keyboard, K::keystroke},
        {MappedAction::arrowLeft, "arrowLeft", "Arrow left", ActionCategory::keyboard, K::keystroke},
        {MappedAction::arrowRight, "arrowRight", "Arrow right", ActionCategory::keyboard, K::keystroke},
        {MappedAction::browserAddress, "browserAddress", "Browser · Address bar", ActionCategory::browser, K::keystroke},
        {MappedAction::browserNewTab, "browserNewTab", "Browser · New tab", ActionCategory::browser, K::keystroke},
        {MappedAction::browserCloseTab, "browserCloseTab", "Browser · Close tab", ActionCategory::browser, K::keystroke},
        {MappedAction::browserReopenTab, "browserReopenTab", "Browser · Reopen tab", ActionCategory::browser, K::keystroke},
        {MappedAction::browserReload, "browserReload", "Browser · Reload", ActionCategory::browser, K::keystroke},
        {MappedAction::browserFind, "browserFind", "Browser · Find", ActionCategory::browser, K::keystroke},
        {MappedAction::browserNextTab, "browserNextTab", "Browser · Next tab", ActionCategory::browser, K::keystroke},
        {MappedAction::browserPreviousTab, "browserPreviousTab", "Browser · Previous tab", ActionCategory::browser, K::keystroke},
        {MappedAction::mediaPlayPause, "mediaPlayPause", "Media · Play / pause", ActionCategory::media, K::automation},
        {MappedAction::mediaNext, "mediaNext", "Media · Next", ActionCategory::media, K::automation},
        {MappedAction::mediaPrevious, "mediaPrevious", "Media · Previous", ActionCategory::media, K::automation},
        {MappedAction::volumeUp, "volumeUp", "Volume up", ActionCategory::media, K::automation},
        {MappedAction::volumeDown, "volumeDown", "Volume down", ActionCategory::media, K::automation},
        {MappedAction::volumeMute, "volumeMute", "Mute", ActionCategory::media, K::automation},
        {MappedAction::openCodex, "openCodex", "Open Codex", ActionCategory::apps, K::automation},
        {MappedAction::openChrome, "openChrome", "Open Chrome", ActionCategory::apps, K::automation},
        {MappedAction::openSpotify, "openSpotify", "Open Spotify", ActionCategory::apps, K::automation},
        {MappedAction::openClaude, "openClaude", "Open Claude", ActionCategory::apps, K::automation},
        {MappedAction::systemDictation, "systemDictation", "Universal dictation", ActionCategory::other, K::held},
        {MappedAction::showControllerOverlay, "showControllerOverlay", "Show controller overlay", ActionCategory::other, K::coordinator},
        {MappedAction::deleteTextWithConfirmation, "deleteTextWithConfirmation", "Text · Delete with confirmation", ActionCategory::other, K::coordinator},
    });
};
// With this many rows an enumerator and its row are easily edited apart, so the table is checked
// right where it ends.
static_assert(enumTableIsWellFormed<MappedAction>());

// This and the next two accessors read the same row. All are constexpr, so they can also be used
// in constant expressions such as array sizes, template arguments or further static_asserts.
constexpr std::string_view label(MappedAction action) { return enumRow(action).label; }
// For mouseLeftClick this gives mouse, and for openClaude it gives apps.
constexpr ActionCategory category(MappedAction action) { return enumRow(action).category; }
// For codexSend this gives keystroke, and for none it gives coordinator, so an unbound control
// still has a kind and needs no special case before the call.
constexpr ActionKind kind(MappedAction action) { return enumRow(action).kind; }

// ---------------------------------------------------------------------------
// ProfileKind: the sixteen kinds of per-application profile. The case name is
// stored as a profile's kind and a wheel slot's kind, and identifies the profile.
// Declared order is what pickers list; the built-in catalog has its own order
// (builtInProfileKindOrder below).

enum class ProfileKind {
    // A new kind needs a row in the table below and also a place in builtInProfileKindOrder. That
    // array takes its length from its own entries, so one left out there does not by itself fail
    // to compile; the kind would just be absent from anything that walks the array.
    codex, general, chrome, spotify, claude, xcode, finder, meetings,
    presentations, slack, mail, photos, figma, videoEditing, logic, terminal
};

// Unlike the rows for controls and actions, this one carries no display text, and there is
// accordingly no label overload for ProfileKind.
struct ProfileKindRow {
    ProfileKind value;
    std::string_view name;
    // The symbol name need not match the case name: codex uses "terminal", while the terminal kind
    // uses "apple.terminal".
    std::string_view systemImage;  // symbol name of the fallback badge
    // The kind's own categories, offered first by the mapping editor. `general`
    // has none; its preferred list is fixed separately (see the .cpp).
    std::array<ActionCategory, 2> ownCategories;
    // The count tells real entries from filler. Slots left out of a row are value-initialised to
    // the first enumerator, codex, so without the count general would seem to own codex twice and
    // chrome would own browser and codex. It may not exceed 2, the length of the array; a kind
    // with three categories needs a longer array first.
    std::size_t ownCategoryCount;
};

template <>
struct EnumTable<ProfileKind> {
    using C = ActionCategory;
    // The number after each list must match the entries in it. For xcode both slots are filled and
    // the count is 2, for general the list is empty and the count is 0. Where two categories are
    // given, their order is the order in which the editor offers them.
    static constexpr auto rows = std::to_array<ProfileKindRow>({
        {ProfileKind::codex, "codex", "terminal", {C::codex}, 1},
        {ProfileKind::general, "general", "macbook", {}, 0},
        {ProfileKind::chrome, "chrome", "globe", {C::browser}, 1},
        {ProfileKind::spotify, "spotify", "music.note", {C::media}, 1},
        {ProfileKind::claude, "claude", "sparkles", {C::claude}, 1},
        {ProfileKind::xcode, "xcode", "hammer", {C::codex, C::terminal}, 2},
        {ProfileKind::finder, "finder", "folder", {C::files}, 1},
        {ProfileKind::meetings, "meetings", "video", {C::meeting}, 1},
        {ProfileKind::presentations, "presentations", "play.rectangle", {C::presentation}, 1},
        {ProfileKind::slack, "slack", "number", {C::communication}, 1},
        {ProfileKind::mail, "mail", "envelope", {C::communication}, 1},
        {ProfileKind::photos, "photos", "photo.on.rectangle", {C::files}, 1},
        {ProfileKind::figma, "figma", "paintbrush.pointed", {C::creative}, 1},
        {ProfileKind::videoEditing, "videoEditing", "timeline.selection", {C::creative}, 1},
        {ProfileKind::logic, "logic", "waveform", {C::creative}, 1},
        {ProfileKind::terminal, "terminal", "apple.terminal", {C::terminal}, 1},
    });
};
static_assert(enumTableIsWellFormed<ProfileKind>());

// Every kind has a symbol in the table, general included, so the result is not empty for any
// declared case.
constexpr std::string_view systemImage(ProfileKind kind) { return enumRow(kind).systemImage; }
// The categories the mapping editor offers first for a profile of this kind.
std::vector<ActionCategory> preferredActionCategories(ProfileKind kind);

// The order of the built-in profile list (and so of a fresh profile list), which
// differs from the declared order.
inline constexpr std::array builtInProfileKindOrder{
    ProfileKind::codex,    ProfileKind::claude,       ProfileKind::general,      ProfileKind::finder,
    ProfileKind::chrome,   ProfileKind::meetings,     ProfileKind::presentations, ProfileKind::slack,
    ProfileKind::mail,     ProfileKind::photos,       ProfileKind::spotify,      ProfileKind::figma,
    ProfileKind::videoEditing, ProfileKind::logic,    ProfileKind::terminal,     ProfileKind::xcode,
};

// ---------------------------------------------------------------------------
// TouchGesture: the twelve touchpad gestures; the case name is the key of a
// touchpad gesture binding.

enum class TouchGesture {
    // Taps and holds are told apart by time rather than direction, so swipeGesture never returns
    // one of these four; it deals only with the eight swipes below.
    oneFingerTap, twoFingerTap, oneFingerLongPress, twoFingerLongPress,
    // swipeGesture names each of these cases outright and does no arithmetic on their values, so
    // it does not depend on left, right, up and down being in this order.
    oneFingerSwipeLeft, oneFingerSwipeRight, oneFingerSwipeUp, oneFingerSwipeDown,
    twoFingerSwipeLeft, twoFingerSwipeRight, twoFingerSwipeUp, twoFingerSwipeDown
};

// The name and the label may use different words for the same gesture: oneFingerLongPress is shown
// as "One-finger hold". Bindings use the name, so the label must not be used as a key.
struct TouchGestureRow {
    TouchGesture value;
    std::string_view name;
    std::string_view label;
};

template <>
struct EnumTable<TouchGesture> {
    // One and two fingers have separate rows, and so separate binding keys. A binding for
    // oneFingerTap is not consulted as a fallback when readBinding is given "twoFingerTap".
    static constexpr auto rows = std::to_array<TouchGestureRow>({
        {TouchGesture::oneFingerTap, "oneFingerTap", "One-finger tap"},
        {TouchGesture::twoFingerTap, "twoFingerTap", "Two-finger tap"},
        {TouchGesture::oneFingerLongPress, "oneFingerLongPress", "One-finger hold"},
        {TouchGesture::twoFingerLongPress, "twoFingerLongPress", "Two-finger hold"},
        {TouchGesture::oneFingerSwipeLeft, "oneFingerSwipeLeft", "One-finger swipe left"},
        {TouchGesture::oneFingerSwipeRight, "oneFingerSwipeRight", "One-finger swipe right"},
        {TouchGesture::oneFingerSwipeUp, "oneFingerSwipeUp", "One-finger swipe up"},
        {TouchGesture::oneFingerSwipeDown, "oneFingerSwipeDown", "One-finger swipe down"},
        {TouchGesture::twoFingerSwipeLeft, "twoFingerSwipeLeft", "Two-finger swipe left"},
        {TouchGesture::twoFingerSwipeRight, "twoFingerSwipeRight", "Two-finger swipe right"},
        {TouchGesture::twoFingerSwipeUp, "twoFingerSwipeUp", "Two-finger swipe up"},
        {TouchGesture::twoFingerSwipeDown, "twoFingerSwipeDown", "Two-finger swipe down"},
    });
};
static_assert(enumTableIsWellFormed<TouchGesture>());

// The text is for display; to find a gesture's binding, pass the row's name to readBinding.
constexpr std::string_view label(TouchGesture gesture) { return enumRow(gesture).label; }

// Classifies a finished swipe (TouchGesture.swipe). The deltas are the touch's
// movement in touchpad coordinates, which grow upwards. A tie in magnitude is
// horizontal; fewer than two fingers (zero included) is a one-finger swipe.
TouchGesture swipeGesture(int fingers, float deltaX, float deltaY);

// ---------------------------------------------------------------------------
// GyroGesture: the seven motion gestures; the case name is the key of a motion
// gesture binding.

enum class GyroGesture { shake, tiltLeft, tiltRight, tiltUp, tiltDown, twistCounterclockwise, twistClockwise };

// This has the same shape as TouchGestureRow but is a type of its own, since its value field has
// to be of the enumeration that the table describes.
struct GyroGestureRow {
    GyroGesture value;
    std::string_view name;
    std::string_view label;
};

template <>
struct EnumTable<GyroGesture> {
    // Opposite movements are separate cases, so each direction can have its own action. The labels
    // say "Hold" for the tilts alone, which sets them apart from the shake and the twists.
    static constexpr auto rows = std::to_array<GyroGestureRow>({
        {GyroGesture::shake, "shake", "Hard shake"},
        {GyroGesture::tiltLeft, "tiltLeft", "Hold tilt left"},
        {GyroGesture::tiltRight, "tiltRight", "Hold tilt right"},
        {GyroGesture::tiltUp, "tiltUp", "Hold tilt up"},
        {GyroGesture::tiltDown, "tiltDown", "Hold tilt down"},
        {GyroGesture::twistCounterclockwise, "twistCounterclockwise", "Twist counter-clockwise"},
        {GyroGesture::twistClockwise, "twistClockwise", "Twist clockwise"},
    });
};
// The check covers the table only; which movement counts as a gesture is decided elsewhere.
static_assert(enumTableIsWellFormed<GyroGesture>());

// For tiltLeft this gives "Hold tilt left".
constexpr std::string_view label(GyroGesture gesture) { return enumRow(gesture).label; }

// ---------------------------------------------------------------------------
// Small setting enumerations.

// The touchpad contact a touch event reports.
enum class TouchFinger { primary, secondary };
// A row with just a value and a name is enough for parsing and writing a case. With no label field
// there is no label overload either, so asking for one fails to compile.
struct TouchFingerRow {
    TouchFinger value;
    std::string_view name;
};
template <>
struct EnumTable<TouchFinger> {
    // These are roles of a contact, not a count of fingers; the count is a separate number in
    // swipeGesture.
    static constexpr auto rows = std::to_array<TouchFingerRow>({
        {TouchFinger::primary, "primary"},
        {TouchFinger::secondary, "secondary"},
    });
};
static_assert(enumTableIsWellFormed<TouchFinger>());

// A thumbstick; as a setting, the stick that drives the pointer or scrolling
// (`off` for none).
enum class ControllerStick { off, left, right };
// Because off is declared first, a value-initialised ControllerStick drives nothing.
struct ControllerStickRow {
    ControllerStick value;
    std::string_view name;
};
template <>
struct EnumTable<ControllerStick> {
    // The setting has its own word for "no stick", so a stored "off" is a real choice and can be
    // told from text that matches no case.
    static constexpr auto rows = std::to_array<ControllerStickRow>({
        {ControllerStick::off, "off"},
        {ControllerStick::left, "left"},
        {ControllerStick::right, "right"},
    });
};
static_assert(enumTableIsWellFormed<ControllerStick>());

// What one moving finger on the touchpad does.
enum class TouchpadMotionMode { scroll, pointer, gesturesOnly };
// The value-initialised mode is scroll, not gesturesOnly, so code that wants a touchpad without
// motion has to set that mode explicitly.
struct TouchpadMotionModeRow {
    TouchpadMotionMode value;
    std::string_view name;
};
template <>
struct EnumTable<TouchpadMotionMode> {
    // These names are the stored words for the setting. Adding a mode takes an enumerator and a
    // row, and any code that switches on the mode has to handle it too.
    static constexpr auto rows = std::to_array<TouchpadMotionModeRow>({
        {TouchpadMotionMode::scroll, "scroll"},
        {TouchpadMotionMode::pointer, "pointer"},
        {TouchpadMotionMode::gesturesOnly, "gesturesOnly"},
    });
};
// From here on the header deals with bindings, which refer to the tables above by name only.
static_assert(enumTableIsWellFormed<TouchpadMotionMode>());

// ---------------------------------------------------------------------------
// Bindings are stored as plain strings, control (or gesture) case name to action
// case name, so that a value written by a newer or hand-edited profile survives a
// round trip even when this build does not know it.

using BindingMap = std::map<std::string, std::string, std::less<>>;

// The action bound under `key`; no entry, or a value that is no action case
// name, reads as `none`.
MappedAction readBinding(const BindingMap& bindings, std::string_view key);

}  // namespace jh
