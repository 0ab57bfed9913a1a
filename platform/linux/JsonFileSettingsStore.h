#pragma once
// User defaults in one JSON document under $XDG_CONFIG_HOME/JoyHarbor/.
//
// The document lives in memory between flushes. A flush takes an exclusive flock
// on a lock file beside the document (a lock on the document itself would be lost
// when the rename replaces it), re-reads the document, merges only the keys this
// process changed, and replaces the file atomically (temporary file, fsync,
// rename). Another process writing other keys loses nothing, and a crash mid-write
// leaves the old or the new document, never a torn one. Every writer (our
// helper scripts too) holds the lock for as long as its temporary
// file "settings.json.tmp-XXXXXX" exists, so a flush removes any it finds: they
// are left by writers that died.
//
// A document that cannot be read (torn by an outside editor, nested too deep, not
// an object) loads nothing; the next flush first keeps it aside, complete and
// synced, as "settings.json.unreadable", and only then replaces it. A flush that
// fails keeps its changes pending for the next change and for destruction, and is
// logged once for each distinct error.
//
// Setting a key to the value the document holds, or removing a key it lacks, changes
// nothing and writes nothing.
//
// Writes are coalesced: with a main queue, changes reach the disk one short delay
// after the first unflushed change, so a slider drag does not rewrite the file on
// every step; values are readable in this process at once. Destruction flushes.

#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "support/Generation.h"
#include "support/Json.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace jh {

class JsonFileSettingsStore : public SettingsStore {
public:
    // Where a flush stops when a test simulates a crash; `outOfMemory` throws
    // std::bad_alloc from inside the flush.
    enum class SimulatedCrash { none, afterTemporaryWrite, beforeRename, outOfMemory };

    // `queue` may be null: every change is then flushed before `set` returns.
    JsonFileSettingsStore(std::filesystem::path document, Logger logger, MainQueue* queue = nullptr,
                          double flushDelay = 0.25);
    ~JsonFileSettingsStore() override;

    static std::filesystem::path defaultDocumentPath();

    std::optional<SettingValue> value(std::string_view key) const override;
    void set(std::string_view key, SettingValue value) override;
    void remove(std::string_view key) override;
    void synchronize() override;

    // Writes pending changes now. Returns false (and keeps them pending) when the disk
    // refused; never throws.
    bool flush();
    int flushCount() const { return flushCount_; }
    bool hasPendingChanges() const;
    const std::string& lastError() const { return lastError_; }
    void simulateCrash(SimulatedCrash where) { crash_ = where; }

    // The document found at construction that could not be loaded: why, and whether
    // the next save keeps it aside (as `keptAs`) rather than it being unreadable to us.
    struct NotLoaded {
        std::string problem;
        bool keptAside = false;
        std::filesystem::path keptAs;
    };
    const std::optional<NotLoaded>& notLoadedAtStart() const { return notLoadedAtStart_; }

private:
    struct Read;

    // Whether the document holds `value` under `key` (null: holds no such key), so
    // that writing it would change nothing.
    bool holdsLocked(std::string_view key, const SettingValue* value);
    void markDirty(const std::string& key);
    bool flushLocked();
    // The failure of a flush, or an empty text once the document is replaced.
    std::string writeLocked();
    bool reloadIfChangedLocked();
    Read readDocumentLocked() const;
    void removeStaleTemporaryFilesLocked() const;

    std::filesystem::path document_;
    std::filesystem::path lockPath_;
    std::filesystem::path asidePath_;
    Logger logger_;
    MainQueue* queue_;
    double flushDelay_;
    mutable std::mutex mutex_;
    std::map<std::string, SettingValue, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;
    std::set<std::string, std::less<>> undecodedKeys_;  // in the document in a kind we do not read
    TimerHandle pendingFlush_;
    bool flushScheduled_ = false;
    int flushCount_ = 0;
    std::string lastError_;
    std::string lastLoggedFlushError_;
    std::string lastLoggedReadError_;
    SimulatedCrash crash_ = SimulatedCrash::none;
    std::optional<NotLoaded> notLoaded_;  // of the last read
    std::optional<NotLoaded> notLoadedAtStart_;
    // Identity of the document last read, so synchronize() re-reads only when it changed.
    struct Stamp {
        std::uintmax_t size = 0;
        std::int64_t mtimeNs = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    } stamp_;
    Lifetime alive_;  // last: the delayed flush stops before any other member goes
};

// Encoding of one setting in the document: bools, integers, doubles and texts as
// themselves; opaque data as {"$data": "<base64>"}.
Json encodeSettingValue(const SettingValue& value);
std::optional<SettingValue> decodeSettingValue(const Json& value);

}  // namespace jh
