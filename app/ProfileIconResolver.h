#pragma once
// Finds the icon that stands for a profile: that of the first installed
// application among its bundle identifiers. One search per profile kind for the
// life of the resolver, whether it found an icon or not; the badges redraw often.
// Main thread only.
#include "platform/Workspace.h"
#include "profiles/Models.h"

#include <map>
#include <optional>
#include <set>

namespace jh {

class ProfileIconResolver {
public:
    explicit ProfileIconResolver(const Workspace& workspace) : workspace_(workspace) {}

    // Keyed by the profile's kind only; prefix entries (with a "*") are skipped.
    std::optional<ApplicationIcon> icon(const ControllerProfile& profile);

private:
    const Workspace& workspace_;
    std::map<ProfileKind, ApplicationIcon> cache_;
    std::set<ProfileKind> attempted_;
};

}  // namespace jh
