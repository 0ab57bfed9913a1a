/*
 * Pins the enum vocabulary of the input-mapping models, plus swipe classification and the reading
 * and JSON form of saved bindings. The expected names, labels and groupings are written as
 * literals and compared with what allCases, caseName, parseCase, label and category return, so
 * renaming, adding or reordering an enumerator generally means editing a table here too. Many
 * comparisons follow allCases order, which makes the declared order part of the contract. The two
 * helper templates walk one enum type at a time, and the tests share no state, so they can run in
 * any order.
 */
#include "profiles/InputMappingModels.h"
#include "profiles/ProfileJson.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace jh {
namespace {

// Collects the names in the order allCases yields them, so comparing the result with a literal
// vector checks spelling, order and count in one step.
template <typename E>
std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (E value : allCases<E>()) names.emplace_back(caseName(value));
    return names;
}

// Because the parsed value is compared with the original, two cases sharing one stored name would
// fail here: at least one of them would parse back to the other.
template <typename E>
void expectEveryCaseRoundTrips() {
    for (E value : allCases<E>()) {
        const auto parsed = parseCase<E>(caseName(value));
        // Must be fatal, since the next line dereferences the optional. ASSERT returns from this
        // helper, not from the calling test, so the enums checked after it still get their turn.
        // It also requires the helper to return void.
        ASSERT_TRUE(parsed.has_value()) << caseName(value);
        EXPECT_EQ(*parsed, value) << caseName(value);
    }
}

// The enum types are listed by hand, so a new stored vocabulary gets round-trip coverage once it
// has a call here.
TEST(ControllerVocabulary, EveryCaseRoundTripsThroughItsStoredName) {
    expectEveryCaseRoundTrips<ControllerInput>();
    expectEveryCaseRoundTrips<MappedAction>();
    expectEveryCaseRoundTrips<ActionCategory>();
    expectEveryCaseRoundTrips<ProfileKind>();
    expectEveryCaseRoundTrips<TouchGesture>();
    expectEveryCaseRoundTrips<GyroGesture>();
    expectEveryCaseRoundTrips<TouchFinger>();
    expectEveryCaseRoundTrips<ControllerStick>();
    expectEveryCaseRoundTrips<TouchpadMotionMode>();
}

// The stored names are the on-disk format; a typo here would silently orphan
// every saved binding, so they are pinned in declared order.
TEST(ControllerVocabulary, StoredNamesInDeclaredOrder) {
    // The extra parentheses around the expected vector are needed because braces do not shield
    // commas from the preprocessor; without them the macro would see too many arguments.
    EXPECT_EQ(storedNames<ControllerInput>(),
              (std::vector<std::string>{"cross", "circle", "square", "triangle", "dpadUp", "dpadDown", "dpadLeft",
                                        "dpadRight", "l1", "r1", "l2", "r2", "l3", "r3", "create", "options", "ps",
                                        "touchpadClick", "microphone"}));
    EXPECT_EQ(storedNames<ProfileKind>(),
              (std::vector<std::string>{"codex", "general", "chrome", "spotify", "claude", "xcode", "finder",
                                        "meetings", "presentations", "slack", "mail", "photos", "figma",
                                        "videoEditing", "logic", "terminal"}));
    EXPECT_EQ(storedNames<TouchGesture>(),
              (std::vector<std::string>{"oneFingerTap", "twoFingerTap", "oneFingerLongPress", "twoFingerLongPress",
                                        "oneFingerSwipeLeft", "oneFingerSwipeRight", "oneFingerSwipeUp",
                                        "oneFingerSwipeDown", "twoFingerSwipeLeft", "twoFingerSwipeRight",
                                        "twoFingerSwipeUp", "twoFingerSwipeDown"}));
    EXPECT_EQ(storedNames<GyroGesture>(),
              (std::vector<std::string>{"shake", "tiltLeft", "tiltRight", "tiltUp", "tiltDown",
                                        "twistCounterclockwise", "twistClockwise"}));
    EXPECT_EQ(storedNames<TouchFinger>(), (std::vector<std::string>{"primary", "secondary"}));
    EXPECT_EQ(storedNames<ControllerStick>(), (std::vector<std::string>{"off", "left", "right"}));
    EXPECT_EQ(storedNames<TouchpadMotionMode>(), (std::vector<std::string>{"scroll", "pointer", "gesturesOnly"}));
    // For the actions, just the two ends of the declared order are pinned here. The remaining
    // names, and their relative order within a category, are covered by
    // ActionCategoriesMatchThePickerTable.
    EXPECT_EQ(caseName(allCases<MappedAction>().front()), "none");
    EXPECT_EQ(caseName(allCases<MappedAction>().back()), "deleteTextWithConfirmation");
}

// Parsing is an exact, case-sensitive match: no trimming, no case folding, and display labels are
// not accepted in place of stored names.
TEST(ControllerVocabulary, NearMissesParseToNothing) {
    using namespace std::string_literals;
    // The s suffix matters for "none\0": as a std::string it keeps its fifth character, the NUL,
    // whereas a plain literal converted to a view would stop at "none" and parse successfully. The
    // temporary strings live as long as the loop, so the views taken from them stay valid.
    for (std::string_view text : {"CodexSend"s, " codexSend"s, "codexSend "s, "codexsend"s, "codex Send"s, ""s,
                                  "None"s, "none\0"s, "Codex · Send"s}) {
        EXPECT_FALSE(parseCase<MappedAction>(text).has_value()) << '"' << text << '"';
    }
    // "D-pad Up" and "↑" are the long and short labels of dpadUp, whose stored name is the sole
    // accepted spelling for it.
    for (std::string_view text : {"Cross", "cross ", " cross", "CROSS", "dpadup", "DpadUp", "D-pad Up", "↑", "L1"}) {
        EXPECT_FALSE(parseCase<ControllerInput>(text).has_value()) << '"' << text << '"';
    }
    EXPECT_FALSE(parseCase<ProfileKind>("Codex").has_value());
    // The stored name is "videoEditing", so a snake_case spelling is a different key.
    EXPECT_FALSE(parseCase<ProfileKind>("video_editing").has_value());
    EXPECT_FALSE(parseCase<TouchGesture>("onefingertap").has_value());
    EXPECT_FALSE(parseCase<GyroGesture>("Shake").has_value());
    // Differs from the stored "twistCounterclockwise" by one capital letter.
    EXPECT_FALSE(parseCase<GyroGesture>("twistCounterClockwise").has_value());
    EXPECT_FALSE(parseCase<ControllerStick>("Off").has_value());
    EXPECT_FALSE(parseCase<TouchpadMotionMode>("pointers").has_value());
    EXPECT_FALSE(parseCase<TouchFinger>("primary ").has_value());
    EXPECT_FALSE(parseCase<ActionCategory>("Codex").has_value());

    // "none" is a real action with its own stored name. The parse gives an optional holding
    // MappedAction::none, which is distinct from the empty optional that a failed parse gives.
    EXPECT_EQ(parseCase<MappedAction>("none"), MappedAction::none);
    EXPECT_EQ(category(MappedAction::none), ActionCategory::other);
}

TEST(ControllerVocabulary, ControlLabels) {
    struct Row {
        ControllerInput input;
        std::string_view label;
        std::string_view shortLabel;
    };
    // The short label may equal the long one, as for cross and ps, or replace it with an arrow or
    // abbreviation: touchpadClick goes from "Touchpad Click" to "Pad".
    for (const Row& row : {Row{ControllerInput::cross, "Cross", "Cross"},
                           Row{ControllerInput::dpadUp, "D-pad Up", "↑"},
                           Row{ControllerInput::dpadDown, "D-pad Down", "↓"},
                           Row{ControllerInput::dpadLeft, "D-pad Left", "←"},
                           Row{ControllerInput::dpadRight, "D-pad Right", "→"},
                           Row{ControllerInput::ps, "PS", "PS"},
                           Row{ControllerInput::touchpadClick, "Touchpad Click", "Pad"},
                           Row{ControllerInput::microphone, "Microphone", "Mic"}}) {
        EXPECT_EQ(label(row.input), row.label);
        EXPECT_EQ(shortLabel(row.input), row.shortLabel);
    }
}

TEST(ControllerVocabulary, ActionLabels) {
    EXPECT_EQ(label(MappedAction::none), "No action");
    EXPECT_EQ(label(MappedAction::codexSend), "Codex · Send");
    EXPECT_EQ(label(MappedAction::meetingMute), "Meeting · Mute / unmute");
    EXPECT_EQ(label(MappedAction::photosFavorite), "Photos · Favourite");
    EXPECT_EQ(label(MappedAction::screenshotSelection), "Screenshot · Select area");
    EXPECT_EQ(label(MappedAction::volumeMute), "Mute");
    EXPECT_EQ(label(MappedAction::systemDictation), "Universal dictation");
    EXPECT_EQ(label(MappedAction::deleteTextWithConfirmation), "Text · Delete with confirmation");
    // Grouped labels are "group · action", with one blank on each side of the middle dot.
    std::set<std::string_view> seen;
    // Labels must be unique across the whole action list, so that two actions cannot look the same
    // to a user. The set keeps views rather than copies, so label has to return text that outlives
    // the loop.
    for (MappedAction action : allCases<MappedAction>()) {
        const std::string_view text = label(action);
        EXPECT_TRUE(seen.insert(text).second) << "duplicate label " << text;
        const auto dot = text.find("·");
        // Ungrouped labels such as "Mute" have no dot. They still take part in the uniqueness
        // check above, but the spacing rules do not apply.
        if (dot == std::string_view::npos) continue;
        // The dot needs a blank and at least one character of group name before it, hence an
        // offset of 2 or more. In "Codex · Send" the dot is at offset 6 and the blank at 5.
        EXPECT_GT(dot, 1u) << text;
        EXPECT_EQ(text.substr(dot - 1, 1), " ") << text;
        // The middle dot takes two bytes in UTF-8, so the text after it starts at dot plus the
        // literal's size, not dot plus one. For "Codex · Send" that is offset 8, the second blank.
        EXPECT_EQ(text.substr(dot + std::string_view("·").size(), 1), " ") << text;
        EXPECT_EQ(text.find("·", dot + 1), std::string_view::npos) << text;
    }
}

TEST(ControllerVocabulary, CategoryAndGestureLabels) {
    std::vector<std::string_view> categoryLabels;
    for (ActionCategory c : allCases<ActionCategory>()) categoryLabels.push_back(label(c));
    // Labels are not capitalised stored names: ActionCategory::files, for example, is shown as
    // "Files & photos". Position in the list ties a label to its category.
    EXPECT_EQ(categoryLabels, (std::vector<std::string_view>{"Codex", "Claude", "Meetings", "Presentations",
                                                              "Communication", "Files & photos", "Creative tools",
                                                              "Terminal", "Mouse", "Navigation", "Keyboard",
                                                              "Browser", "Media", "Apps", "Other"}));
    std::vector<std::string_view> gyroLabels;
    for (GyroGesture g : allCases<GyroGesture>()) gyroLabels.push_back(label(g));
    // Same order as the stored gyro names pinned above, so "shake" pairs with "Hard shake" and
    // "tiltLeft" with "Hold tilt left".
    EXPECT_EQ(gyroLabels, (std::vector<std::string_view>{"Hard shake", "Hold tilt left", "Hold tilt right",
                                                          "Hold tilt up", "Hold tilt down", "Twist counter-clockwise",
                                                          "Twist clockwise"}));
    // The stored name says long press while the label says hold; the wording can change without
    // touching saved bindings.
    EXPECT_EQ(label(TouchGesture::oneFingerLongPress), "One-finger hold");
    EXPECT_EQ(label(TouchGesture::twoFingerSwipeDown), "Two-finger swipe down");
}

// The main window's picker table of categories, written out independently of the
// vocabulary table: every action once, in declared order within its section.
TEST(ControllerVocabulary, ActionCategoriesMatchThePickerTable) {
    // Actions are kept as stored names rather than enumerators, so the table also proves that the
    // names parse.
    struct Section {
        ActionCategory category;
        std::vector<std::string_view> actions;
    };
    const std::vector<Section> sections{
    {ActionCategory::codex,
     {"codexSend", "codexStop", "codexReview", "codexPlan", "codexNewTask", "codexCommandMenu",
      "codexFocus", "codexPreviousTask", "codexNextTask", "codexBack", "codexForward",
      "codexSidebar", "codexQuickChat", "codexTerminal", "codexApprove", "codexDecline",
      "codexDictation", "codexFastMode", "codexContinueInNewTask"}},
    {ActionCategory::claude,
     {"claudeNewChat", "claudeSidebar", "claudeCode", "claudeProjects"}},
    {ActionCategory::meeting,
     {"meetingMute", "meetingPushToTalk", "meetingVideo", "meetingChat", "meetingParticipants",
      "meetingShare", "meetingRaiseHand"}},
    {ActionCategory::presentation,
     {"presentationStart", "presentationNext", "presentationPrevious", "presentationBlackScreen",
      "presentationPointer", "presentationNotesUp", "presentationNotesDown", "presentationExit"}},
    {ActionCategory::communication,
     {"slackJumpConversation", "slackPreviousUnread", "slackNextUnread", "slackThreads",
      "slackActivity", "slackHuddle", "mailArchive", "mailReply", "mailUnread"}},
    {ActionCategory::files,
     {"photosFavorite", "photosEdit", "photosRotate", "photosInfo"}},
    {ActionCategory::creative,
     {"timelinePlayPause", "timelineReverse", "timelinePause", "timelineForward",
      "timelineMarkIn", "timelineMarkOut", "timelinePreviousEdit", "timelineNextEdit",
      "timelineRecord", "timelineRewind", "timelineFastForward", "figmaComment", "figmaFrame",
      "figmaHand", "figmaDevMode"}},
    {ActionCategory::terminal,
     {"terminalNewTab", "terminalCloseTab", "terminalNextTab", "terminalPreviousTab",
      "terminalClear", "terminalInterrupt", "terminalSearchHistory", "terminalSplitPane",
      "terminalClosePane"}},
    {ActionCategory::mouse,
     {"mouseLeftClick", "mouseRightClick", "mouseMiddleClick"}},
    {ActionCategory::navigation,
     {"back", "forward", "missionControl", "showDesktop", "appSwitcher"}},
    {ActionCategory::keyboard,
     {"returnKey", "escapeKey", "spaceKey", "tabKey", "copy", "paste", "cut", "selectAll", "undo",
      "redo", "zoomIn", "zoomOut", "arrowUp", "arrowDown", "arrowLeft", "arrowRight"}},
    {ActionCategory::browser,
     {"browserAddress", "browserNewTab", "browserCloseTab", "browserReopenTab", "browserReload",
      "browserFind", "browserNextTab", "browserPreviousTab"}},
    {ActionCategory::media,
     {"mediaPlayPause", "mediaNext", "mediaPrevious", "volumeUp", "volumeDown", "volumeMute"}},
    {ActionCategory::apps,
     {"openCodex", "openChrome", "openSpotify", "openClaude"}},
    {ActionCategory::other,
     {"none", "screenshotSelection", "systemDictation", "showControllerOverlay",
      "deleteTextWithConfirmation"}},
    };
    ASSERT_EQ(sections.size(), 15u);
    // Gathers actions across all sections, which lets a failed insert reveal an action listed
    // twice, even in two different categories.
    std::set<MappedAction> listed;
    for (const Section& section : sections) {
        // Reset for each section because order is compared within a section only. Across sections
        // it need not hold: "none" is declared first, yet belongs to the last section.
        std::optional<MappedAction> previous;
        for (std::string_view name : section.actions) {
            const auto action = parseCase<MappedAction>(name);
            ASSERT_TRUE(action.has_value()) << name;
            EXPECT_EQ(category(*action), section.category) << name;
            EXPECT_TRUE(listed.insert(*action).second) << name << " listed twice";
            if (previous) {
                // Enumerators compare by their numeric value, so this checks strictly rising
                // values, for example codexSend before codexStop.
                EXPECT_LT(*previous, *action) << name << " out of declared order";
            }
            previous = action;
        }
    }
    // The sections add up as 19 + 4 + 7 + 8 + 9 + 4 + 15 + 9 + 3 + 5 + 16 + 8 + 6 + 4 + 5 = 122.
    // Since the set holds distinct actions, matching caseCount in the next check means full
    // coverage. A new action needs a table entry and a new total here.
    EXPECT_EQ(listed.size(), 122u);
    EXPECT_EQ(listed.size(), caseCount<MappedAction>());  // no action is missing from the picker
}

TEST(ProfileKindVocabulary, SymbolImages) {
    // Matched to ProfileKind by position. The first entry, "terminal", belongs to the codex kind,
    // while the terminal kind is last and uses "apple.terminal".
    const std::vector<std::string_view> expected{
        "terminal", "macbook",      "globe",  "music.note",         "sparkles",           "hammer",
        "folder",   "video",        "play.rectangle", "number",     "envelope",           "photo.on.rectangle",
        "paintbrush.pointed", "timeline.selection", "waveform", "apple.terminal"};
    std::vector<std::string_view> actual;
    for (ProfileKind kind : allCases<ProfileKind>()) actual.push_back(systemImage(kind));
    EXPECT_EQ(actual, expected);
}

TEST(ProfileKindVocabulary, PreferredActionCategories) {
    using C = ActionCategory;
    struct Row {
        ProfileKind kind;
        std::vector<ActionCategory> expected;
    };
    // Order within a row is significant, since vectors are compared element by element. The usual
    // shape is the profile's own category followed by mouse, navigation and keyboard. Two rows
    // differ: xcode leads with both codex and terminal, and general has no category of its own and
    // ends with other.
    const std::vector<Row> rows{
        {ProfileKind::codex, {C::codex, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::general, {C::mouse, C::navigation, C::keyboard, C::other}},
        {ProfileKind::chrome, {C::browser, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::spotify, {C::media, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::claude, {C::claude, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::xcode, {C::codex, C::terminal, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::finder, {C::files, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::meetings, {C::meeting, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::presentations, {C::presentation, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::slack, {C::communication, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::mail, {C::communication, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::photos, {C::files, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::figma, {C::creative, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::videoEditing, {C::creative, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::logic, {C::creative, C::mouse, C::navigation, C::keyboard}},
        {ProfileKind::terminal, {C::terminal, C::mouse, C::navigation, C::keyboard}},
    };
    ASSERT_EQ(rows.size(), 16u);
    for (const Row& row : rows) EXPECT_EQ(preferredActionCategories(row.kind), row.expected) << caseName(row.kind);
}

TEST(ProfileKindVocabulary, BuiltInOrderIsAPermutationOfTheDeclaredOrder) {
    EXPECT_EQ(builtInProfileKindOrder.front(), ProfileKind::codex);
    EXPECT_EQ(builtInProfileKindOrder[1], ProfileKind::claude);
    EXPECT_EQ(builtInProfileKindOrder.back(), ProfileKind::xcode);
    // The set collapses duplicates, so a kind repeated in place of another would leave it smaller
    // than the declared list.
    std::set<ProfileKind> kinds(builtInProfileKindOrder.begin(), builtInProfileKindOrder.end());
    EXPECT_EQ(kinds.size(), allCases<ProfileKind>().size());
    // The two orders must stay different: general is second in declared order, but claude is
    // second here. Both are copied into vectors so that they can be compared whatever their own
    // container types are.
    EXPECT_NE(std::vector<ProfileKind>(builtInProfileKindOrder.begin(), builtInProfileKindOrder.end()),
              std::vector<ProfileKind>(allCases<ProfileKind>().begin(), allCases<ProfileKind>().end()));
}

// The larger absolute delta picks the axis, with ties going to horizontal, and the sign then picks
// the direction. For (0.3, -0.31) the vertical part is larger and negative, giving a downward
// swipe. The finger count is clamped to one or two, so out-of-range counts still give a gesture.
TEST(TouchGestureSwipe, Classification) {
    using G = TouchGesture;
    struct Row {
        int fingers;
        float deltaX;
        float deltaY;
        TouchGesture expected;
    };
    const Row rows[] = {
        {1, 0.3f, -0.3f, G::oneFingerSwipeRight},   // equal magnitudes are horizontal
        {1, -0.3f, 0.3f, G::oneFingerSwipeLeft},
        {1, 0.3f, -0.31f, G::oneFingerSwipeDown},
        {1, 0.3f, 0.31f, G::oneFingerSwipeUp},      // touchpad y grows upwards
        {1, 0.0f, 0.0f, G::oneFingerSwipeRight},    // no movement: tie, not negative
        {1, -0.0f, -0.0f, G::oneFingerSwipeRight},  // negative zero is not below zero
        {0, -0.5f, 0.1f, G::oneFingerSwipeLeft},    // zero fingers count as one
        {-1, 0.1f, 0.5f, G::oneFingerSwipeUp},
        {2, 0.5f, 0.1f, G::twoFingerSwipeRight},
        {2, 0.1f, -0.5f, G::twoFingerSwipeDown},
        {2, -0.2f, 0.2f, G::twoFingerSwipeLeft},
        {3, -0.5f, 0.1f, G::twoFingerSwipeLeft},    // three or more count as two
        {5, 0.0f, 0.4f, G::twoFingerSwipeUp},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(swipeGesture(row.fingers, row.deltaX, row.deltaY), row.expected)
            << row.fingers << " fingers, " << row.deltaX << ", " << row.deltaY;
    }
}

TEST(Bindings, ReadingABindingValue) {
    // Keys and values are raw text, so a map can hold entries that the vocabulary does not
    // recognise. Reading one yields MappedAction::none instead of an error.
    const BindingMap bindings{{"dpadUp", "codexSend"},
                              {"dpadDown", "CodexSend"},
                              {"cross", " mouseLeftClick"},
                              {"Circle", "codexStop"},
                              {"l1", ""}};
    EXPECT_EQ(readBinding(bindings, "dpadUp"), MappedAction::codexSend);
    EXPECT_EQ(readBinding(bindings, "dpadDown"), MappedAction::none);  // capitalised value
    EXPECT_EQ(readBinding(bindings, "cross"), MappedAction::none);     // leading blank
    // The value "codexStop" is valid, but the key "Circle" does not match "circle", so the entry
    // is not found.
    EXPECT_EQ(readBinding(bindings, "circle"), MappedAction::none);    // stored under a near-miss key
    EXPECT_EQ(readBinding(bindings, "l1"), MappedAction::none);
    EXPECT_EQ(readBinding(bindings, "r1"), MappedAction::none);        // no entry
}

TEST(Bindings, JsonFormKeepsUnknownTextAndRejectsNonStrings) {
    // Neither futureControl nor futureAction is in the vocabulary. Conversion works on plain
    // strings without parsing them as enum cases, so entries this build does not know survive a
    // load and save.
    const BindingMap bindings{{"cross", "mouseLeftClick"}, {"futureControl", "futureAction"}};
    // Goes through dumped text rather than just the Json value, so the serialised form is covered
    // as well.
    EXPECT_EQ(bindingMapFromJson(jsonParse(jsonDump(bindingMapToJson(bindings)))), bindings);
    EXPECT_EQ(bindingMapFromJson(Json::object()), BindingMap{});

    // These are well-formed JSON texts with the wrong shape: first a non-object at the top level,
    // then non-string values. The last one starts with a valid entry, showing that a single bad
    // value rejects the whole map instead of being skipped.
    for (const char* bad : {R"([])", R"("cross")", R"(null)", R"({"cross": 1})", R"({"cross": null})",
                            R"({"cross": "copy", "circle": ["paste"]})"}) {
        EXPECT_THROW(bindingMapFromJson(jsonParse(bad), "bindings"), JsonError) << bad;
    }
    // EXPECT_THROW checks the exception type alone, so the message needs an explicit catch. It
    // must name both the offending key and the context string passed by the caller. FAIL is
    // reached when nothing is thrown; it records a failure and returns, so the catch block does
    // not intercept it.
    try {
        bindingMapFromJson(jsonParse(R"({"cross": 1})"), "bindings");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "Expected a string for \"cross\" in \"bindings\"");
    }
}

}  // namespace
}  // namespace jh
