#pragma once
// The single owner of the controller profiles: loads them from the user
// defaults (repairing the list to one profile per kind and running the one-time
// migrations), picks the active profile from the application in front, and
// carries every edit, each stored before it returns. Main thread only.

#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "platform/StoredSetting.h"
#include "platform/Workspace.h"
#include "profiles/Models.h"
#include "profiles/ProfileFields.h"
#include "support/Generation.h"
#include "support/Published.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace jh {

// A bundle-identifier pattern: one ending in "*" matches every identifier that
// begins with the text before the star (that text itself included); any other
// pattern must equal the identifier exactly, letter case included.
bool bundleIdentifierMatches(std::string_view pattern, std::string_view bundleIdentifier);

class ProfileStore {
public:
    static constexpr std::string_view storageKey = "controllerProfiles.v3";
    // Where a stored list that cannot be read is kept before the defaults replace it.
    static constexpr std::string_view unreadableStorageKey = "controllerProfiles.v3.unreadable";
    static constexpr std::string_view autoSwitchKey = "profileAutoSwitch.v3";
    static constexpr std::string_view mouseRefinementKey = "mouseRefinement.v1";
    static constexpr std::string_view interactionLayersKey = "interactionLayers.v1";
    static constexpr std::string_view expandedProfileCatalogKey = "expandedProfileCatalog.v1";
    static constexpr std::string_view stickClickCopyPasteKey = "stickClickCopyPaste.v1";
    static constexpr std::string_view universalL2DictationKey = "universalL2Dictation.v1";
    static constexpr std::string_view universalR2CaptureKey = "universalR2Capture.v1";
    // Seconds a manual choice lasts before the active profile is evaluated again.
    static constexpr double contextInterval = 1.25;

    // Loads, repairs, migrates and stores the list, then starts automatic
    // switching (activation and change observers, one evaluation).
    // Never fails. The ports must outlive the store.
    ProfileStore(SettingsStore& settings, Workspace& workspace, MainQueue& queue, std::shared_ptr<LogSink> logSink);
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // One profile per kind, in the built-in order. Views may observe these and
    // assign them; the list itself is best changed through the operations below,
    // which store it.
    Published<std::vector<ControllerProfile>> profiles;
    Published<ProfileKind> activeKind{ProfileKind::codex};
    Published<ProfileKind> editingKind{ProfileKind::codex};
    // Every assignment stores the value and re-evaluates the active profile.
    // Absent (or not a boolean) means on.
    StoredSetting<bool> autoSwitchEnabled;

    // Whether the stored list could not be read at construction, so that it was kept
    // under `unreadableStorageKey` and the built-in profiles took its place.
    bool storedListSetAside() const { return storedListSetAside_; }

    // A copy of the first stored profile of `kind`; the built-in Codex profile when
    // none is stored.
    ControllerProfile profile(ProfileKind kind) const;
    // The same profile without copying, for the per-event path. The reference stays
    // valid until `profiles` next changes (the fallback, a built-in preset, for good).
    const ControllerProfile& profileRef(ProfileKind kind) const;

    // One entry per default, in the defaults' order: the first stored profile of
    // that kind, else the default itself.
    static std::vector<ControllerProfile> merged(const std::vector<ControllerProfile>& stored,
                                                 const std::vector<ControllerProfile>& defaults);

    // Re-reads the stored list (another process may have written it) and publishes
    // it only when it differs; an absent, unreadable or empty value changes nothing.
    void reloadExternalChanges();

    // ----- Automatic switching -------------------------------------------------

    // Picks the profile for the frontmost application (and, in a browser, its
    // window title); publishes `activeKind` only when the result differs.
    void refreshActiveProfile();
    // The manual choice: both the active and the editing profile.
    void setActiveProfile(ProfileKind kind);
    // The wheel's choice, which sticks while the application now in front stays there.
    void setActiveProfileFromWheel(ProfileKind kind);
    const std::optional<std::string>& wheelOverrideBundleIdentifier() const { return wheelOverrideBundleIdentifier_; }

    // ----- Editing (all on the profile of `editingKind`) ------------------------
    // Each stores the whole list and then publishes it once. An operation does
    // nothing when no stored profile has the editing kind. Numbers are stored
    // unclamped, but a number that is not finite (which JSON cannot hold) is
    // refused: the field keeps its value and the operation returns false.

    void setAction(MappedAction action, ControllerInput input);
    void setGestureAction(MappedAction action, TouchGesture gesture);
    void setGyroAction(MappedAction action, GyroGesture gesture);
    // Sets one setting (a member with a row in profiles/ProfileFields.h), as in
    // `update(&GyroSettings::enabled, true)`.
    template <typename Settings, typename T>
        requires(!std::is_same_v<T, BindingMap>)
    bool update(T Settings::*member, std::type_identity_t<T> value);
    // Binds the seven motion gestures to their suggested actions; other settings stay.
    void applySuggestedGyroMappings();
    void resetGyroToShakeOnly();
    // Restores the built-in profile of the editing kind, app assignments included.
    void resetEditingProfile();
    // Replaces the stored profile of `destination` by `imported` (kind set to the
    // destination), keeping the stored name and app assignments unless asked to
    // take them from `imported` (a name taken is put under the name rule); makes
    // `destination` the editing kind. Returns
    // false, changing nothing, when there is no such profile or `imported` holds a
    // number that cannot be stored.
    bool importProfile(const ControllerProfile& imported, ProfileKind destination, bool importName,
                       bool importAppAssignments);

private:
    // Encodes and stores `list`; false (and nothing written) when it cannot be encoded.
    bool persist(const std::vector<ControllerProfile>& list);
    std::vector<ControllerProfile> loadStoredList();
    // Runs the migrations whose flags are not yet set; returns the flags to set.
    std::vector<std::string_view> runMigrations(std::vector<ControllerProfile>& list) const;
    std::optional<std::string> frontmostBundleIdentifier() const;
    std::optional<std::string> focusedWindowTitle() const;
    ProfileKind automaticKind(const std::optional<std::string>& front, const std::optional<std::string>& title) const;

    // Finds the editing profile in a copy of the list, lets `change` edit it,
    // stores the copy and publishes it. False when there is no editing profile or
    // the result cannot be stored (then nothing changes).
    template <typename Change>
    bool editEditingProfile(Change&& change);

    SettingsStore& settings_;
    Workspace& workspace_;
    MainQueue& queue_;
    Logger logger_;
    std::optional<std::string> wheelOverrideBundleIdentifier_;
    bool storedListSetAside_ = false;
    Connection activationObserver_;
    Connection autoSwitchObserver_;
    Connection activeChangeObserver_;
    TimerHandle manualChoiceTimer_;
    Lifetime lifetime_;  // last: callbacks stop before any other member goes
};

template <typename Change>
bool ProfileStore::editEditingProfile(Change&& change) {
    const ProfileKind kind = editingKind.get();
    std::vector<ControllerProfile> list = profiles.get();
    for (auto& profile : list) {
        if (profile.kind != kind) continue;
        change(profile);
        if (!persist(list)) return false;
        profiles.set(std::move(list));
        return true;
    }
    return false;
}

template <typename Settings, typename T>
    requires(!std::is_same_v<T, BindingMap>)
bool ProfileStore::update(T Settings::*member, std::type_identity_t<T> value) {
    // JSON cannot hold NaN or infinity; storing one would make every later write of
    // the list fail, so such a value is refused up front.
    if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(value)) return false;
    }
    const auto section = profileSection<Settings>().member;
    return editEditingProfile([&](ControllerProfile& profile) { (profile.*section).*member = value; });
}

}  // namespace jh
