#pragma once
// The sixteen built-in profiles, one per ProfileKind: the first list a new user
// gets, the fallback for an unreadable stored list, the source of kinds a stored
// list lacks and the target of the editors' resets. The presets themselves are
// ControllerProfile's static members (codex(), …, defaults(),
// browserBundleIdentifiers()), declared with the record in profiles/Models.h.

#include "profiles/Models.h"

namespace jh {

// The built-in preset of a kind, without copying; valid for the whole run.
const ControllerProfile& builtInProfile(ProfileKind kind);

}  // namespace jh
