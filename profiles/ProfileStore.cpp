/*
 * Brings the stored profiles into use and keeps them current. At construction the stored list is
 * loaded, completed from the built-in profiles, migrated, published and stored, in that order, and
 * only then are the migration flags set and the observers connected. When an application is
 * activated, the list is read again before the active profile is chosen, so a change made by
 * another writer takes part in the choice. Loading and reloading both pass through merged and
 * ruleNames, so both give one profile per built-in kind with names under the name rule. A list
 * that cannot be turned into JSON leaves the stored one as it was.
 */
#include "profiles/ProfileStore.h"
#include "profiles/ProfileJson.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "support/Unicode.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace jh {
namespace {

// Rewrites the binding of `input` to `to` when it names `from`. A missing entry or
// a text that names no action reads as `none`, which no migration rewrites, so
// such bindings survive untouched.
void rewrite(BindingMap& bindings, ControllerInput input, MappedAction from, MappedAction to) {
    // A control the user has bound to something else no longer names `from` and is left alone.
    // This is what lets a migration change old defaults without undoing a customisation.
    if (readBinding(bindings, caseName(input)) != from) return;
    bindings.insert_or_assign(std::string(caseName(input)), std::string(caseName(to)));
}

MappedAction binding(const ControllerProfile& profile, ControllerInput input) {
    return readBinding(profile.bindings, caseName(input));
}

void migrateMouseRefinement(std::vector<ControllerProfile>& list) {
    for (auto& profile : list) {
        // Unlike the rewrites this does not look at the old value: the mode of each profile
        // becomes scroll. Only the migration's flag keeps a mode chosen later from being replaced
        // at the next start.
        profile.touchpad.oneFingerMode = TouchpadMotionMode::scroll;
        if (profile.kind == ProfileKind::general) {
            rewrite(profile.bindings, ControllerInput::square, MappedAction::missionControl, MappedAction::copy);
            rewrite(profile.bindings, ControllerInput::triangle, MappedAction::appSwitcher, MappedAction::paste);
        }
    }
}

void migrateInteractionLayers(std::vector<ControllerProfile>& list) {
    for (auto& profile : list) {
        if (profile.kind == ProfileKind::codex) {
            rewrite(profile.bindings, ControllerInput::dpadUp, MappedAction::codexPlan, MappedAction::codexSend);
        }
        // Applies to all kinds, while the change above concerns Codex alone.
        rewrite(profile.bindings, ControllerInput::touchpadClick, MappedAction::mouseLeftClick,
                MappedAction::showControllerOverlay);
    }
}

void migrateExpandedProfileCatalog(std::vector<ControllerProfile>& list) {
    // The old Claude profile is recognised by two of its bindings; only the first
    // Claude profile is considered.
    for (auto& profile : list) {
        if (profile.kind != ProfileKind::claude) continue;
        if (binding(profile, ControllerInput::cross) == MappedAction::returnKey &&
            binding(profile, ControllerInput::create) == MappedAction::openClaude) {
            // Replaces the profile whole, so its name, app assignments and other bindings also
            // become the built-in ones.
            profile = ControllerProfile::claude();
        }
        // Ends the search at the first Claude profile, whether or not it was replaced.
        return;
    }
}

void migrateStickClickCopyPaste(std::vector<ControllerProfile>& list) {
    for (auto& profile : list) {
        if (profile.kind == ProfileKind::general) {
            rewrite(profile.bindings, ControllerInput::l3, MappedAction::showDesktop, MappedAction::copy);
            rewrite(profile.bindings, ControllerInput::r3, MappedAction::missionControl, MappedAction::paste);
        } else if (profile.kind == ProfileKind::codex) {
            rewrite(profile.bindings, ControllerInput::l3, MappedAction::codexQuickChat, MappedAction::copy);
            rewrite(profile.bindings, ControllerInput::r3, MappedAction::codexTerminal, MappedAction::paste);
        }
    }
}

void migrateUniversalL2Dictation(std::vector<ControllerProfile>& list) {
    // The L2 defaults these kinds had before L2 became dictation everywhere.
    static constexpr std::array<std::pair<ProfileKind, MappedAction>, 7> formerDefaults{{
        {ProfileKind::general, MappedAction::mouseRightClick},
        {ProfileKind::chrome, MappedAction::browserPreviousTab},
        {ProfileKind::spotify, MappedAction::volumeDown},
        {ProfileKind::meetings, MappedAction::meetingPushToTalk},
        {ProfileKind::photos, MappedAction::zoomOut},
        {ProfileKind::figma, MappedAction::mouseRightClick},
        {ProfileKind::videoEditing, MappedAction::timelineReverse},
    }};
    for (auto& profile : list) {
        // Each kind appears once in the table, so at most one row applies. A Spotify profile with
        // L2 on volumeDown changes to systemDictation; one with L2 on zoomOut does not match its
        // own row and keeps it.
        for (const auto& [kind, former] : formerDefaults) {
            if (profile.kind == kind) {
                rewrite(profile.bindings, ControllerInput::l2, former, MappedAction::systemDictation);
            }
        }
    }
}

// Here the kind plays no part: R2 is changed on any profile where it holds one of these actions,
// so zoomIn on R2 is replaced in a Spotify profile as much as in Photos. The new action is not in
// the list, so a second run changes nothing.
void migrateUniversalR2Capture(std::vector<ControllerProfile>& list) {
    static constexpr std::array<MappedAction, 6> formerDefaults{
        MappedAction::mouseLeftClick, MappedAction::browserNextTab,  MappedAction::volumeUp,
        MappedAction::zoomIn,         MappedAction::timelineForward, MappedAction::timelineRecord,
    };
    for (auto& profile : list) {
        const MappedAction current = binding(profile, ControllerInput::r2);
        for (MappedAction former : formerDefaults) {
            if (current == former) {
                rewrite(profile.bindings, ControllerInput::r2, former, MappedAction::screenshotSelection);
                break;
            }
        }
    }
}

bool hasKind(const std::vector<ControllerProfile>& list, ProfileKind kind) {
    for (const auto& profile : list) {
        if (profile.kind == kind) return true;
    }
    return false;
}

// Decodes a stored list; throws JsonError when it cannot be read.
std::vector<ControllerProfile> decodeStoredList(std::string_view data) {
    return controllerProfilesFromJson(jsonParse(data));
}

// What the log says about a name that was replaced. The size is kept instead of the stored text,
// which may be very long.
struct RuledName {
    ProfileKind kind;
    std::size_t storedBytes;
    std::string name;  // as it is used
};

// Puts every name under the one name rule, so that no view is handed a text of
// megabytes, a line break or a direction override to lay out. A name the rule
// keeps as it is stays untouched. `published` holds the names already in use: a
// name used so already was logged when it was first put under the rule.
std::vector<RuledName> ruleNames(std::vector<ControllerProfile>& list,
                                 const std::vector<ControllerProfile>* published = nullptr) {
    std::vector<RuledName> changed;
    for (auto& profile : list) {
        std::string ruled = ControllerProfile::nameByRule(profile.name, profile.kind);
        if (ruled == profile.name) continue;
        // Measured before the assignment below, which discards the stored text.
        const std::size_t storedBytes = profile.name.size();
        profile.name = std::move(ruled);
        // Compares the ruled name, not the stored one, because the published list holds names
        // after the rule was applied.
        const bool inUse = published && std::any_of(published->begin(), published->end(), [&](const auto& p) {
                               return p.kind == profile.kind && p.name == profile.name;
                           });
        // Only the log entry depends on this; the name in `list` has been replaced either way.
        if (!inUse) changed.push_back({profile.kind, storedBytes, profile.name});
    }
    return changed;
}

// The kind is marked public and the name is not, since the name is the user's own text.
void logRuledNames(const Logger& logger, const std::vector<RuledName>& changed) {
    for (const auto& name : changed) {
        logger.notice("The stored name of the %{public}s profile (%zu bytes) is not one line of at most %zu visible "
                      "characters; it is used as \"%s\"",
                      caseName(name.kind), name.storedBytes, ControllerProfile::nameLimit, quotedExcerpt(name.name));
    }
}

}  // namespace

// A star counts only as the last character: "com.example.*" matches "com.example.editor", and "*"
// alone matches any identifier because its prefix is empty. Other patterns must be equal to the
// identifier, including case, and an empty pattern matches only an empty identifier.
bool bundleIdentifierMatches(std::string_view pattern, std::string_view bundleIdentifier) {
    if (!pattern.empty() && pattern.back() == '*') {
        return bundleIdentifier.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    return pattern == bundleIdentifier;
}

ProfileStore::ProfileStore(SettingsStore& settings, Workspace& workspace, MainQueue& queue,
                           std::shared_ptr<LogSink> logSink)
    : autoSwitchEnabled(settings, autoSwitchKey, true),
      settings_(settings),
      workspace_(workspace),
      queue_(queue),
      logger_(std::move(logSink), std::string(kLogSubsystem), "profiles") {
    std::vector<ControllerProfile> list = loadStoredList();

    // Built-in defaults go through this too when the flags are unset, so a first start also ends
    // with the flags written.
    const std::vector<std::string_view> flagsToSet = runMigrations(list);
    profiles.set(std::move(list));

    // The list goes first: a crash before the flags are written only means the
    // (idempotent) migrations run again, never that one is marked done unsaved.
    if (persist(profiles.get())) {
        for (std::string_view flag : flagsToSet) settings_.setBool(flag, true);
    }

    autoSwitchObserver_ = autoSwitchEnabled.observe([this](const bool&) { refreshActiveProfile(); });
    // The work is posted to the queue instead of being done inside the workspace's callback. Both
    // the callback and the posted task capture `this` and may come due at different times, so each
    // is guarded. Reloading comes first so that the choice uses the list just read.
    activationObserver_ = workspace_.observeApplicationActivated(lifetime_.guard([this] {
        queue_.post(lifetime_.guard([this] {
            reloadExternalChanges();
            refreshActiveProfile();
        }));
    }));
    // Another window, another browser tab, a focus change without an activation: the
    // workspace announces each, so nothing polls for them.
    activeChangeObserver_ = workspace_.observeActiveApplicationChanged(
        lifetime_.guard([this] { queue_.post(lifetime_.guard([this] { refreshActiveProfile(); })); }));

    // The observers report only later changes, so the first choice is made here.
    refreshActiveProfile();
}

// The observers' callbacks use this object, so they are disconnected while its members still
// exist.
ProfileStore::~ProfileStore() {
    manualChoiceTimer_.cancel();
    activeChangeObserver_.disconnect();
    activationObserver_.disconnect();
    autoSwitchObserver_.disconnect();
}

// Nothing stored and an empty list both give the defaults without a log entry. A value that is not
// data, or that does not parse, is first copied to unreadableStorageKey; this has to happen here,
// because the constructor goes on to store the new list under storageKey.
std::vector<ControllerProfile> ProfileStore::loadStoredList() {
    const std::optional<SettingValue> stored = settings_.value(storageKey);
    if (!stored) return ControllerProfile::defaults();

    std::string problem;
    if (const auto* data = std::get_if<SettingData>(&*stored)) {
        try {
            std::vector<ControllerProfile> decoded = decodeStoredList(data->bytes);
            // An empty list holds nothing worth keeping.
            if (decoded.empty()) return ControllerProfile::defaults();
            // Merging comes first, so the name rule and its log entries concern only profiles that
            // will be used, not duplicates that are dropped.
            std::vector<ControllerProfile> list = merged(decoded, ControllerProfile::defaults());
            logRuledNames(logger_, ruleNames(list));
            return list;
        } catch (const JsonError& error) {
            problem = error.what();
        }
    } else {
        problem = "the stored value is not data";
    }

    // The defaults are about to replace the list: keep what was there, so that a
    // damaged list (and every customisation in it) can still be recovered.
    settings_.set(unreadableStorageKey, *stored);
    storedListSetAside_ = true;
    logger_.error("Stored profiles are unreadable and were replaced by the built-in profiles; the old value is kept "
                  "under %{public}s (%s)",
                  unreadableStorageKey, problem);
    return ControllerProfile::defaults();
}

// Applies the migrations whose flag is unset and returns those flags without setting them. The
// constructor sets them once the list is stored.
std::vector<std::string_view> ProfileStore::runMigrations(std::vector<ControllerProfile>& list) const {
    using Migration = void (*)(std::vector<ControllerProfile>&);
    // The order has an effect: the catalog migration may replace the Claude profile whole, which
    // discards what the two before it did there, while the three after it work on the replacement.
    static constexpr std::array<std::pair<std::string_view, Migration>, 6> migrations{{
        {mouseRefinementKey, migrateMouseRefinement},
        {interactionLayersKey, migrateInteractionLayers},
        {expandedProfileCatalogKey, migrateExpandedProfileCatalog},
        {stickClickCopyPasteKey, migrateStickClickCopyPaste},
        {universalL2DictationKey, migrateUniversalL2Dictation},
        {universalR2CaptureKey, migrateUniversalR2Capture},
    }};
    std::vector<std::string_view> ran;
    for (const auto& [flag, migrate] : migrations) {
        // A flag that was never written counts as not yet run.
        if (settings_.getBool(flag).value_or(false)) continue;
        migrate(list);
        ran.push_back(flag);
    }
    return ran;
}

// Returns false when nothing was written. Callers rely on that: an import then publishes nothing,
// and the constructor leaves the migration flags unset.
bool ProfileStore::persist(const std::vector<ControllerProfile>& list) {
    std::string data;
    try {
        // The whole list is converted before the settings are touched, so one profile with a
        // number that is not finite stops the write and the earlier stored list remains.
        data = jsonDump(toJson(list));
    } catch (const JsonError& error) {
        logger_.error("Profiles were not stored: %{public}s", std::string(error.what()));
        return false;
    }
    settings_.setData(storageKey, std::move(data));
    return true;
}

// The result has the kinds and the order of `defaults`. The first stored profile of a kind wins,
// and stored kinds without a default are dropped. Two stored Slack profiles A and B, for example,
// give A in Slack's place and built-in profiles everywhere else.
std::vector<ControllerProfile> ProfileStore::merged(const std::vector<ControllerProfile>& stored,
                                                    const std::vector<ControllerProfile>& defaults) {
    std::vector<ControllerProfile> result;
    result.reserve(defaults.size());
    for (const auto& fallback : defaults) {
        const ControllerProfile* chosen = &fallback;
        for (const auto& candidate : stored) {
            if (candidate.kind == fallback.kind) {
                chosen = &candidate;
                break;
            }
        }
        result.push_back(*chosen);
    }
    return result;
}

// Takes over a list that was changed in the settings since it was last read. Unlike the load at
// construction, a missing, empty or unreadable list changes nothing here: the published profiles
// are better than the defaults. The result is published but not written back.
void ProfileStore::reloadExternalChanges() {
    settings_.synchronize();
    const auto data = settings_.getData(storageKey);
    if (!data) return;
    std::vector<ControllerProfile> decoded;
    try {
        decoded = decodeStoredList(*data);
    } catch (const JsonError&) {
        return;
    }
    if (decoded.empty()) return;
    std::vector<ControllerProfile> result = merged(decoded, ControllerProfile::defaults());
    // The rule has to be applied before the comparison below. The published names are already
    // ruled, so a stored name that breaks the rule would otherwise look like a change at each
    // activation.
    const std::vector<RuledName> changed = ruleNames(result, &profiles.get());
    // The usual case: the list this store wrote itself reads back equal, and observers are not
    // disturbed.
    if (result == profiles.get()) return;

    logRuledNames(logger_, changed);
    profiles.set(std::move(result));
    // Falls back to Codex if the kind being edited is no longer in the list, as an edit would then
    // find no profile to change.
    if (!hasKind(profiles.get(), editingKind.get())) editingKind = ProfileKind::codex;
    if (!hasKind(profiles.get(), activeKind.get())) activeKind = ProfileKind::codex;
}

// Refers into the published list, or to the built-in Codex profile when the kind is absent. The
// reference must not be kept across a change of `profiles`, which replaces the list it points
// into; profile() returns a copy for callers that need to keep one.
const ControllerProfile& ProfileStore::profileRef(ProfileKind kind) const {
    for (const auto& profile : profiles.get()) {
        if (profile.kind == kind) return profile;
    }
    // The first built-in profile, which is the Codex one.
    return ControllerProfile::codex();
}

ControllerProfile ProfileStore::profile(ProfileKind kind) const { return profileRef(kind); }

}  // namespace jh
