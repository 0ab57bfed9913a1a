#pragma once
// What the mapping editor reads and changes of the profile being edited, and
// nothing more: the editor holds no service. The host reads the editing profile
// afresh on every call, and tells the editor the editing kind and to refresh
// whenever the profile list or the editing kind publishes.

#include "profiles/Models.h"
#include "support/Signal.h"
#include "ui/dashboard/DashboardState.h"

#include <functional>

namespace jh {
class ProfileStore;
}

namespace jh::ui {

// The two things the host asks of the editor it serves.
struct MappingEditorHooks {
    std::function<void(ProfileKind)> setProfileKind;
    std::function<void()> refresh;
};

class ButtonMappingHost {
public:
    ButtonMappingHost(ProfileStore& profiles, DashboardState& state);
    ButtonMappingHost(const ButtonMappingHost&) = delete;
    ButtonMappingHost& operator=(const ButtonMappingHost&) = delete;

    // The action the editing profile binds to `input`; `none` for a missing key
    // or a text that names no action.
    MappedAction actionForInput(ControllerInput input) const;
    // Stores `action` (also `none`) under `input` in the editing profile.
    void setAction(MappedAction action, ControllerInput input);
    // Puts back what the built-in profile of the editing kind binds to the
    // selected input, `none` included, leaving every other binding as it is.
    void resetSelected();

    // The editor to keep in step (replacing any earlier one); empty hooks detach it.
    void attachEditor(MappingEditorHooks editor);

    ProfileKind profileKind() const;
    Published<ControllerInput>& selectedInput() { return state_.selectedInput; }

private:
    void storeChanged();

    ProfileStore& profiles_;
    DashboardState& state_;
    MappingEditorHooks editor_;
    Connection listChanged_;
    Connection editingChanged_;
};

}  // namespace jh::ui
