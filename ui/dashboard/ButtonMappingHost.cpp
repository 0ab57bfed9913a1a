/*
 * Forwards the mapping editor's reads and edits to the profile store, keeping no copy of a
 * profile, and pushes store changes back through the attached hooks. Both subscriptions made in
 * the constructor end in the same notification.
 */
#include "ui/dashboard/ButtonMappingHost.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStore.h"

#include <utility>

namespace jh::ui {

ButtonMappingHost::ButtonMappingHost(ProfileStore& profiles, DashboardState& state)
    : profiles_(profiles), state_(state) {
    listChanged_ = profiles_.profiles.observe([this](const auto&) { storeChanged(); });
    editingChanged_ = profiles_.editingKind.observe([this](const auto&) { storeChanged(); });
}

MappedAction ButtonMappingHost::actionForInput(ControllerInput input) const {
    return profiles_.profileRef(profiles_.editingKind.get()).action(input);
}

void ButtonMappingHost::setAction(MappedAction action, ControllerInput input) { profiles_.setAction(action, input); }

void ButtonMappingHost::resetSelected() {
    const ControllerInput input = state_.selectedInput.get();
    profiles_.setAction(builtInProfile(profiles_.editingKind.get()).action(input), input);
}

void ButtonMappingHost::attachEditor(MappingEditorHooks editor) { editor_ = std::move(editor); }

ProfileKind ButtonMappingHost::profileKind() const { return profiles_.editingKind.get(); }

void ButtonMappingHost::storeChanged() {
    // The kind goes first, so the refresh already runs with it. Either hook may be empty: the
    // subscriptions start before an editor is attached, and detaching leaves empty hooks.
    if (editor_.setProfileKind) editor_.setProfileKind(profiles_.editingKind.get());
    if (editor_.refresh) editor_.refresh();
}

}  // namespace jh::ui
