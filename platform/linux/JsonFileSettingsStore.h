#pragma once
// User defaults in one JSON document under $XDG_CONFIG_HOME/JoyHarbor/.
//
// The document lives in memory between flushes. A flush takes an exclusive flock
// on a lock file beside the document (a lock on the document itself would be lost
// when the rename replaces it), re-reads the document, merges only the keys this
// process changed, and replaces the file atomically (temporary file, fsync,
// rename). Another process writing other keys loses nothing, and a crash mid-write
// leaves the old or the new document, never a torn one.
//
// Writes are coalesced: with a main queue, changes reach the disk one short delay
// after the first unflushed change, so a slider drag does not rewrite the file on
// every step; values are readable in this process at once. Destruction flushes.

#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace jh {

class JsonFileSettingsStore : public SettingsStore {
public:
    // Where a flush stops when a test simulates a crash.
    enum class SimulatedCrash { none, afterTemporaryWrite, beforeRename };

    // `queue` may be null: every change is then flushed before `set` returns.
    JsonFileSettingsStore(std::filesystem::path document, MainQueue* queue = nullptr, double flushDelay = 0.25);
    ~JsonFileSettingsStore() override;

    static std::filesystem::path defaultDocumentPath();

    std::optional<SettingValue> value(std::string_view key) const override;
    void set(std::string_view key, SettingValue value) override;
    void remove(std::string_view key) override;
    void synchronize() override;

    // Writes pending changes now. Returns false (and keeps them pending) when the disk refused.
    bool flush();
    int flushCount() const { return flushCount_; }
    bool hasPendingChanges() const;
    const std::string& lastError() const { return lastError_; }
    void simulateCrash(SimulatedCrash where) { crash_ = where; }

private:
    void markDirty(const std::string& key);
    bool flushLocked();
    bool reloadIfChangedLocked();
    nlohmann::json readDocumentLocked(bool& ok) const;

    std::filesystem::path document_;
    std::filesystem::path lockPath_;
    MainQueue* queue_;
    double flushDelay_;
    mutable std::mutex mutex_;
    std::map<std::string, SettingValue, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;
    TimerHandle pendingFlush_;
    bool flushScheduled_ = false;
    int flushCount_ = 0;
    std::string lastError_;
    SimulatedCrash crash_ = SimulatedCrash::none;
    // Identity of the document last read, so synchronize() re-reads only when it changed.
    struct Stamp {
        std::uintmax_t size = 0;
        std::int64_t mtimeNs = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    } stamp_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Encoding of one setting in the document: bools, integers, doubles and texts as
// themselves; opaque data as {"$data": "<base64>"}.
nlohmann::json encodeSettingValue(const SettingValue& value);
std::optional<SettingValue> decodeSettingValue(const nlohmann::json& value);

}  // namespace jh
