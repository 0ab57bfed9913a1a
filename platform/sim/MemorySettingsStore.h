#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <string>

namespace jh {

// User defaults in memory. Counts writes (set and remove) so tests can tell that
// loading wrote nothing, or that an edit wrote exactly once.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingValue> value(std::string_view key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void set(std::string_view key, SettingValue value) override {
        values_[std::string(key)] = std::move(value);
        ++writeCount_;
        ++writesByKey_[std::string(key)];
    }
    void remove(std::string_view key) override {
        auto it = values_.find(key);
        if (it != values_.end()) values_.erase(it);
        ++writeCount_;
        ++writesByKey_[std::string(key)];
    }
    void synchronize() override { ++synchronizeCount_; }

    int writeCount() const { return writeCount_; }
    int writes(std::string_view key) const {
        auto it = writesByKey_.find(key);
        return it == writesByKey_.end() ? 0 : it->second;
    }
    int synchronizeCount() const { return synchronizeCount_; }
    void resetCounters() {
        writeCount_ = 0;
        synchronizeCount_ = 0;
        writesByKey_.clear();
    }
    // Another process's write: changes the value without counting as our write.
    void externalSet(std::string_view key, SettingValue value) { values_[std::string(key)] = std::move(value); }
    void externalRemove(std::string_view key) {
        auto it = values_.find(key);
        if (it != values_.end()) values_.erase(it);
    }
    const std::map<std::string, SettingValue, std::less<>>& all() const { return values_; }

private:
    std::map<std::string, SettingValue, std::less<>> values_;
    std::map<std::string, int, std::less<>> writesByKey_;
    int writeCount_ = 0;
    int synchronizeCount_ = 0;
};

}  // namespace jh
