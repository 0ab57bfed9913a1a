/*
 * Answers from a cached icon, or makes the single search each profile kind gets.
 */
#include "app/ProfileIconResolver.h"

namespace jh {

std::optional<ApplicationIcon> ProfileIconResolver::icon(const ControllerProfile& profile) {
    if (const auto found = cache_.find(profile.kind); found != cache_.end()) return found->second;
    // The insert fails for a kind already searched; with nothing in the cache, that search found
    // no icon.
    if (!attempted_.insert(profile.kind).second) return std::nullopt;
    for (const auto& identifier : profile.bundleIdentifiers) {
        if (identifier.find('*') != std::string::npos) continue;
        if (auto icon = workspace_.applicationIcon(identifier)) {
            cache_.emplace(profile.kind, *icon);
            return icon;
        }
    }
    return std::nullopt;
}

}  // namespace jh
