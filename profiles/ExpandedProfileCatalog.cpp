/*
 * Holds the built-in controller profiles as constant data and hands them out. Each profile is
 * written as a row of application identifiers, window title keywords and button bindings, which
 * make() turns into a ControllerProfile with text keys and shared pointer, touchpad and gyro
 * settings. The whole array is built on the first request and kept for the rest of the run; the
 * named accessors go through builtInProfile(), which searches it by kind and returns a reference,
 * while defaults() returns copies. The set of browser identifiers is a separate constant, built on
 * its own first use.
 */
#include "profiles/ExpandedProfileCatalog.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace jh {
namespace {

using I = ControllerInput;
using A = MappedAction;

// One button and what it does. The rows below fill it by position and make() unpacks it by
// position, so the order of the two members matters in both places.
struct Binding {
    ControllerInput input;
    MappedAction action;
};

// Every built-in profile binds all nineteen controls, once each.
using PresetBindings = std::array<Binding, 19>;

// Builds one preset from its row. The names, identifiers and keywords arrive as views of string
// literals and are copied into the profile. The bindings have a fixed size of 19: a twentieth row
// does not compile, but a missing one does, and the array then ends in a zero-valued Binding.
// After adding or removing a control, count the rows of each preset. Either list may be empty, as
// both are for the general profile.
ControllerProfile make(ProfileKind kind, std::string_view name, std::initializer_list<std::string_view> bundleIdentifiers,
                       std::initializer_list<std::string_view> windowTitleKeywords, const PresetBindings& bindings) {
    ControllerProfile profile;
    profile.kind = kind;
    profile.name = std::string(name);
    for (auto id : bundleIdentifiers) profile.bundleIdentifiers.emplace_back(id);
    for (auto keyword : windowTitleKeywords) profile.windowTitleKeywords.emplace_back(keyword);
    // The profile keeps bindings as text, not as enum values: {I::cross, A::mouseLeftClick}
    // becomes the case name of the input as key and the case name of the action as value. A case
    // name changed in an enum table therefore changes the contents of the presets too.
    for (const auto& [input, action] : bindings) {
        profile.bindings.emplace(std::string(caseName(input)), std::string(caseName(action)));
    }
    // The values are given by position, a stick and three numbers for the first half and the same
    // for the second, so a change to the order of the fields must be carried over here. The Codex
    // profile differs only in the first half, with 820, 1.7 and 0.17 for the left stick against
    // 900, 1.65 and 0.16 elsewhere; the right stick's values are the same in both branches and
    // need changing twice.
    if (kind == ProfileKind::codex) {
        profile.pointer = {ControllerStick::left, 820, 1.7, 0.17, ControllerStick::right, 1050, 1.35, 0.18};
    } else {
        profile.pointer = {ControllerStick::left, 900, 1.65, 0.16, ControllerStick::right, 1050, 1.35, 0.18};
    }
    // Touchpad and gyro do not depend on the kind: every preset starts with the same two settings.
    profile.touchpad = TouchpadSettings::trackpadDefault();
    profile.gyro = GyroSettings::shakeOnly();
    return profile;
}

using Catalog = std::array<ControllerProfile, builtInProfileKindOrder.size()>;

// Writes out the presets. Some controls keep their meaning throughout: r2 takes a screenshot
// selection, touchpadClick shows the overlay, and microphone repeats l2, which is dictation.
// Outside the Codex profile, ps opens Codex. An action may appear twice in a profile, as back does
// on dpadLeft and l1 for claude, but an input may not. The array's size comes from
// builtInProfileKindOrder, so a kind added there needs a row here; without it the last element
// would be a default-constructed profile.
Catalog buildCatalog() {
    // In the order of builtInProfileKindOrder.
    Catalog catalog{
        make(ProfileKind::codex, "Codex",
             {"com.openai.codex", "com.brivelton.joyharbor", "com.brivelton.quenmoor"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::codexStop}, {I::square, A::codexReview}, {I::triangle, A::codexPlan},
                 {I::dpadUp, A::codexSend}, {I::dpadDown, A::codexSidebar}, {I::dpadLeft, A::codexBack}, {I::dpadRight, A::codexForward},
                 {I::l1, A::codexPreviousTask}, {I::r1, A::codexNextTask}, {I::l2, A::codexDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::copy}, {I::r3, A::paste}, {I::create, A::codexNewTask}, {I::options, A::codexCommandMenu},
                 {I::ps, A::codexFocus}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::codexDictation},
             }}),
        make(ProfileKind::claude, "Claude",
             {"com.anthropic.claudefordesktop", "com.anthropic.Claude"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::copy}, {I::triangle, A::claudeCode},
                 {I::dpadUp, A::returnKey}, {I::dpadDown, A::claudeSidebar}, {I::dpadLeft, A::back}, {I::dpadRight, A::forward},
                 {I::l1, A::back}, {I::r1, A::forward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::claudeProjects}, {I::r3, A::claudeSidebar}, {I::create, A::claudeNewChat}, {I::options, A::claudeProjects},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::general, "General desktop",
             {},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::mouseRightClick}, {I::square, A::copy}, {I::triangle, A::paste},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::arrowLeft}, {I::dpadRight, A::arrowRight},
                 {I::l1, A::back}, {I::r1, A::forward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::copy}, {I::r3, A::paste}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::finder, "Finder",
             {"com.apple.finder"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::mouseRightClick}, {I::square, A::copy}, {I::triangle, A::paste},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::arrowLeft}, {I::dpadRight, A::arrowRight},
                 {I::l1, A::back}, {I::r1, A::forward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::browserFind}, {I::r3, A::spaceKey}, {I::create, A::browserNewTab}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::chrome, "Web browsers",
             {"com.google.Chrome", "com.apple.Safari", "org.mozilla.firefox", "com.microsoft.edgemac", "com.brave.Browser", "company.thebrowser.Browser"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::browserNewTab}, {I::triangle, A::browserAddress},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::browserPreviousTab}, {I::dpadRight, A::browserNextTab},
                 {I::l1, A::back}, {I::r1, A::forward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::browserFind}, {I::r3, A::browserReload}, {I::create, A::browserReopenTab}, {I::options, A::browserCloseTab},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::meetings, "Meetings",
             {"us.zoom.xos", "com.microsoft.teams2", "com.microsoft.teams"},
             {"Google Meet"},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::meetingChat}, {I::triangle, A::meetingRaiseHand},
                 {I::dpadUp, A::volumeUp}, {I::dpadDown, A::volumeDown}, {I::dpadLeft, A::meetingMute}, {I::dpadRight, A::meetingVideo},
                 {I::l1, A::meetingParticipants}, {I::r1, A::meetingShare}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::meetingMute}, {I::r3, A::meetingVideo}, {I::create, A::systemDictation}, {I::options, A::meetingChat},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::presentations, "Presentations",
             {"com.apple.iWork.Keynote", "com.microsoft.Powerpoint"},
             {"Google Slides"},
             {{
                 {I::cross, A::presentationNext}, {I::circle, A::presentationPrevious}, {I::square, A::presentationBlackScreen}, {I::triangle, A::presentationStart},
                 {I::dpadUp, A::presentationNotesUp}, {I::dpadDown, A::presentationNotesDown}, {I::dpadLeft, A::presentationPrevious}, {I::dpadRight, A::presentationNext},
                 {I::l1, A::presentationPrevious}, {I::r1, A::presentationNext}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::presentationNotesDown}, {I::r3, A::presentationNotesUp}, {I::create, A::presentationStart}, {I::options, A::presentationExit},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::slack, "Slack",
             {"com.tinyspeck.slackmacgap"},
             {"Slack"},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::slackThreads}, {I::triangle, A::slackActivity},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::slackPreviousUnread}, {I::dpadRight, A::slackNextUnread},
                 {I::l1, A::slackPreviousUnread}, {I::r1, A::slackNextUnread}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::slackJumpConversation}, {I::r3, A::slackHuddle}, {I::create, A::slackJumpConversation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::mail, "Mail",
             {"com.apple.mail", "com.microsoft.Outlook"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::mailArchive}, {I::triangle, A::mailReply},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::back}, {I::dpadRight, A::forward},
                 {I::l1, A::back}, {I::r1, A::forward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::browserFind}, {I::r3, A::mailUnread}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::photos, "Photos",
             {"com.apple.Photos"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::photosFavorite}, {I::triangle, A::photosEdit},
                 {I::dpadUp, A::zoomIn}, {I::dpadDown, A::zoomOut}, {I::dpadLeft, A::arrowLeft}, {I::dpadRight, A::arrowRight},
                 {I::l1, A::arrowLeft}, {I::r1, A::arrowRight}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::photosInfo}, {I::r3, A::photosRotate}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::spotify, "Music & media",
             {"com.spotify.client", "com.apple.Music", "org.videolan.vlc"},
             {},
             {{
                 {I::cross, A::mediaPlayPause}, {I::circle, A::volumeMute}, {I::square, A::mediaPrevious}, {I::triangle, A::mediaNext},
                 {I::dpadUp, A::volumeUp}, {I::dpadDown, A::volumeDown}, {I::dpadLeft, A::mediaPrevious}, {I::dpadRight, A::mediaNext},
                 {I::l1, A::mediaPrevious}, {I::r1, A::mediaNext}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::showDesktop}, {I::r3, A::missionControl}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::figma, "Figma",
             {"com.figma.Desktop"},
             {"Figma"},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::figmaFrame}, {I::triangle, A::figmaComment},
                 {I::dpadUp, A::zoomIn}, {I::dpadDown, A::zoomOut}, {I::dpadLeft, A::undo}, {I::dpadRight, A::redo},
                 {I::l1, A::undo}, {I::r1, A::redo}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::figmaHand}, {I::r3, A::figmaDevMode}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::videoEditing, "Video editing",
             {"com.apple.FinalCut", "com.blackmagic-design.DaVinciResolve*", "com.adobe.PremierePro*"},
             {},
             {{
                 {I::cross, A::timelinePlayPause}, {I::circle, A::escapeKey}, {I::square, A::timelineMarkIn}, {I::triangle, A::timelineMarkOut},
                 {I::dpadUp, A::timelinePreviousEdit}, {I::dpadDown, A::timelineNextEdit}, {I::dpadLeft, A::arrowLeft}, {I::dpadRight, A::arrowRight},
                 {I::l1, A::timelinePreviousEdit}, {I::r1, A::timelineNextEdit}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::timelinePause}, {I::r3, A::screenshotSelection}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::logic, "Logic Pro",
             {"com.apple.logic10"},
             {},
             {{
                 {I::cross, A::timelinePlayPause}, {I::circle, A::escapeKey}, {I::square, A::timelineRewind}, {I::triangle, A::timelineFastForward},
                 {I::dpadUp, A::volumeUp}, {I::dpadDown, A::volumeDown}, {I::dpadLeft, A::timelineRewind}, {I::dpadRight, A::timelineFastForward},
                 {I::l1, A::timelineRewind}, {I::r1, A::timelineFastForward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::volumeDown}, {I::r3, A::volumeUp}, {I::create, A::systemDictation}, {I::options, A::escapeKey},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::terminal, "Terminal",
             {"com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "com.mitchellh.ghostty"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::copy}, {I::triangle, A::paste},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::arrowLeft}, {I::dpadRight, A::arrowRight},
                 {I::l1, A::terminalPreviousTab}, {I::r1, A::terminalNextTab}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::terminalSearchHistory}, {I::r3, A::terminalClear}, {I::create, A::terminalNewTab}, {I::options, A::terminalCloseTab},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
        make(ProfileKind::xcode, "Xcode & editors",
             {"com.apple.dt.Xcode", "com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92"},
             {},
             {{
                 {I::cross, A::mouseLeftClick}, {I::circle, A::escapeKey}, {I::square, A::browserFind}, {I::triangle, A::appSwitcher},
                 {I::dpadUp, A::arrowUp}, {I::dpadDown, A::arrowDown}, {I::dpadLeft, A::arrowLeft}, {I::dpadRight, A::arrowRight},
                 {I::l1, A::back}, {I::r1, A::forward}, {I::l2, A::systemDictation}, {I::r2, A::screenshotSelection},
                 {I::l3, A::showDesktop}, {I::r3, A::missionControl}, {I::create, A::openCodex}, {I::options, A::browserFind},
                 {I::ps, A::openCodex}, {I::touchpadClick, A::showControllerOverlay}, {I::microphone, A::systemDictation},
             }}),
    };
    // The local is not const, so the strings and maps can be moved out where the array is not
    // built in place.
    return catalog;
}

// The one access to the shared presets. Building them on first use, not at program start, means
// that a static object elsewhere may already ask for a profile in its own initialiser. The array
// is const and never rebuilt, so references into it stay valid until the program's statics are
// destroyed.
const Catalog& catalog() {
    // Built once on first use; static initialisation is thread-safe.
    static const Catalog presets = buildCatalog();
    return presets;
}

}  // namespace

const ControllerProfile& builtInProfile(ProfileKind kind) {
    const Catalog& presets = catalog();
    // Searches by kind instead of using the kind as an index, so a wrong order of rows cannot
    // return the wrong profile. For general it compares codex and claude first and stops at the
    // third element. With so few entries a scan is enough.
    for (const auto& preset : presets) {
        if (preset.kind == kind) return preset;
    }
    // Needed because a reference must be returned on every path. A kind without a row would end
    // here and get the first element, the Codex preset, with no sign of an error.
    return presets.front();  // unreachable: the catalog holds every kind
}

// The named accessors return the shared constant preset, not a copy: calling one twice gives the
// same object. Code that wants to adapt a preset has to copy it first. A new kind needs an
// accessor here besides its row in buildCatalog().
const ControllerProfile& ControllerProfile::codex() { return builtInProfile(ProfileKind::codex); }
const ControllerProfile& ControllerProfile::claude() { return builtInProfile(ProfileKind::claude); }
// The only preset with neither identifiers nor title keywords, so nothing in its own lists ties it
// to an application.
const ControllerProfile& ControllerProfile::general() { return builtInProfile(ProfileKind::general); }
const ControllerProfile& ControllerProfile::finder() { return builtInProfile(ProfileKind::finder); }
// Covers six browsers, not just the one in its name; the profile's display name is "Web browsers".
const ControllerProfile& ControllerProfile::chrome() { return builtInProfile(ProfileKind::chrome); }
// Besides its identifiers it carries a title keyword, for meetings that run in a browser window
// and have no application identifier of their own. The presentations preset does the same for
// slides.
const ControllerProfile& ControllerProfile::meetings() { return builtInProfile(ProfileKind::meetings); }
// One of the four presets in which cross is not a left click: here it goes to the next slide, in
// spotify, videoEditing and logic it plays or pauses.
const ControllerProfile& ControllerProfile::presentations() { return builtInProfile(ProfileKind::presentations); }
const ControllerProfile& ControllerProfile::slack() { return builtInProfile(ProfileKind::slack); }
const ControllerProfile& ControllerProfile::mail() { return builtInProfile(ProfileKind::mail); }
const ControllerProfile& ControllerProfile::photos() { return builtInProfile(ProfileKind::photos); }
// Like chrome, broader than its name: the row lists three media players under "Music & media".
const ControllerProfile& ControllerProfile::spotify() { return builtInProfile(ProfileKind::spotify); }
const ControllerProfile& ControllerProfile::figma() { return builtInProfile(ProfileKind::figma); }
// Two of its identifiers end in an asterisk. make() stores them exactly as written, so a plain
// comparison with a real identifier does not match them; the reader of the list has to treat the
// asterisk as a pattern.
const ControllerProfile& ControllerProfile::videoEditing() { return builtInProfile(ProfileKind::videoEditing); }
const ControllerProfile& ControllerProfile::logic() { return builtInProfile(ProfileKind::logic); }
const ControllerProfile& ControllerProfile::terminal() { return builtInProfile(ProfileKind::terminal); }
// Also lists two other editors, which therefore share its bindings.
const ControllerProfile& ControllerProfile::xcode() { return builtInProfile(ProfileKind::xcode); }

// Unlike the accessors above, this returns full copies of all presets, in catalogue order. The
// caller owns them and can edit or reorder them without touching the shared constants, at the
// price of copying every string and binding on each call.
std::vector<ControllerProfile> ControllerProfile::defaults() {
    const Catalog& presets = catalog();
    return std::vector<ControllerProfile>(presets.begin(), presets.end());
}

// The identifiers are the same six as in the chrome row of buildCatalog(), but neither list is
// derived from the other: a browser added to one has to be added to the other for the two to
// agree. The transparent std::less<> lets callers look up a string_view without first building a
// std::string. Matching is exact and case-sensitive.
const std::set<std::string, std::less<>>& ControllerProfile::browserBundleIdentifiers() {
    static const std::set<std::string, std::less<>> browsers{
        "com.google.Chrome", "com.apple.Safari", "org.mozilla.firefox",
        "com.microsoft.edgemac", "com.brave.Browser", "company.thebrowser.Browser",
    };
    // Refers to the function's static set, so callers may keep the reference and need not copy.
    return browsers;
}

}  // namespace jh
