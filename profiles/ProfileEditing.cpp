// Every change a user makes to a profile. Each operation edits a copy of the
// list, stores it, and only then publishes it, so observers never see a list
// that is not on disk and an edit that cannot be stored changes nothing.

#include "profiles/ProfileStore.h"

#include "profiles/ExpandedProfileCatalog.h"

namespace jh {

void ProfileStore::setAction(MappedAction action, ControllerInput input) {
    // `none` is stored as "none", so the control stays explicitly unbound.
    editEditingProfile([&](ControllerProfile& profile) {
        profile.bindings.insert_or_assign(std::string(caseName(input)), std::string(caseName(action)));
    });
}

void ProfileStore::setGestureAction(MappedAction action, TouchGesture gesture) {
    editEditingProfile([&](ControllerProfile& profile) {
        profile.touchpad.gestureBindings.insert_or_assign(std::string(caseName(gesture)), std::string(caseName(action)));
    });
}

void ProfileStore::setGyroAction(MappedAction action, GyroGesture gesture) {
    editEditingProfile([&](ControllerProfile& profile) {
        profile.gyro.gestureBindings.insert_or_assign(std::string(caseName(gesture)), std::string(caseName(action)));
    });
}

void ProfileStore::applySuggestedGyroMappings() {
    static constexpr std::pair<GyroGesture, MappedAction> suggestions[] = {
        {GyroGesture::shake, MappedAction::deleteTextWithConfirmation},
        {GyroGesture::tiltLeft, MappedAction::back},
        {GyroGesture::tiltRight, MappedAction::forward},
        {GyroGesture::tiltUp, MappedAction::missionControl},
        {GyroGesture::tiltDown, MappedAction::showDesktop},
        {GyroGesture::twistCounterclockwise, MappedAction::browserPreviousTab},
        {GyroGesture::twistClockwise, MappedAction::browserNextTab},
    };
    editEditingProfile([&](ControllerProfile& profile) {
        for (const auto& [gesture, action] : suggestions) {
            profile.gyro.gestureBindings.insert_or_assign(std::string(caseName(gesture)), std::string(caseName(action)));
        }
    });
}

void ProfileStore::resetGyroToShakeOnly() {
    editEditingProfile([&](ControllerProfile& profile) { profile.gyro = GyroSettings::shakeOnly(); });
}

void ProfileStore::resetEditingProfile() {
    editEditingProfile([&](ControllerProfile& profile) { profile = builtInProfile(profile.kind); });
}

bool ProfileStore::importProfile(const ControllerProfile& imported, ProfileKind destination, bool importName,
                                 bool importAppAssignments) {
    std::vector<ControllerProfile> list = profiles.get();
    ControllerProfile* stored = nullptr;
    for (auto& profile : list) {
        if (profile.kind == destination) {
            stored = &profile;
            break;
        }
    }
    if (!stored) return false;

    ControllerProfile result = imported;
    result.kind = destination;
    result.name = importName ? ControllerProfile::nameByRule(imported.name, destination) : stored->name;
    if (!importAppAssignments) {
        result.bundleIdentifiers = stored->bundleIdentifiers;
        result.windowTitleKeywords = stored->windowTitleKeywords;
    }
    *stored = std::move(result);
    // A profile holding a number JSON cannot carry is refused whole.
    if (!persist(list)) return false;

    profiles.set(std::move(list));
    editingKind = destination;
    logger_.notice("Imported profile into %s, app assignments=%{bool}d", caseName(destination), importAppAssignments);
    return true;
}

}  // namespace jh
