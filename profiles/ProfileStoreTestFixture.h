#pragma once
// Shared by the profile store's tests: a store on simulated ports, and helpers
// to craft stored lists.

#include "profiles/ProfileJson.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"
#include "profiles/ProfileStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jh::testing {

// Remembers the order of writes, to show what is stored before what.
class RecordingSettingsStore : public MemorySettingsStore {
public:
    void set(std::string_view key, SettingValue value) override {
        order.emplace_back(key);
        MemorySettingsStore::set(key, std::move(value));
    }
    std::vector<std::string> order;
};

inline std::string encodeList(const std::vector<ControllerProfile>& list) { return jsonDump(toJson(list)); }

inline ControllerProfile* find(std::vector<ControllerProfile>& list, ProfileKind kind) {
    for (auto& profile : list)
        if (profile.kind == kind) return &profile;
    return nullptr;
}

class ProfileStoreFixture : public ::testing::Test {
protected:
    ProfileStoreFixture() : queue(clock), sink(std::make_shared<MemoryLogSink>()) {}

    // Marks every migration as done, so a crafted list is loaded as it stands.
    void markMigrated() {
        for (auto key : {ProfileStore::mouseRefinementKey, ProfileStore::interactionLayersKey,
                         ProfileStore::expandedProfileCatalogKey, ProfileStore::stickClickCopyPasteKey,
                         ProfileStore::universalL2DictationKey, ProfileStore::universalR2CaptureKey})
            settings.externalSet(key, SettingValue(true));
    }
    void storeList(const std::vector<ControllerProfile>& list) {
        settings.externalSet(ProfileStore::storageKey, SettingValue(SettingData{encodeList(list)}));
    }

    ProfileStore& makeStore() {
        store = std::make_unique<ProfileStore>(settings, workspace, queue, sink);
        return *store;
    }

    // What is stored under the list key, decoded.
    std::vector<ControllerProfile> storedList() const {
        auto data = settings.getData(ProfileStore::storageKey);
        if (!data) return {};
        return controllerProfilesFromJson(jsonParse(*data));
    }

    int countLog(std::string_view fragment) const {
        int n = 0;
        for (const auto& entry : sink->entries) n += entry.message.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    ManualClock clock;
    SimMainQueue queue;
    RecordingSettingsStore settings;
    SimWorkspace workspace;
    std::shared_ptr<MemoryLogSink> sink;
    std::unique_ptr<ProfileStore> store;
};

}  // namespace jh::testing
