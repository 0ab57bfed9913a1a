/*
 * Keeps settings in memory and in one JSON document that several processes may share. A change
 * goes into values_ and its key into dirty_; a flush takes the lock file, reads the document
 * again, applies just the dirty keys and renames a new file into place, so that other processes'
 * keys survive. Failed flushes leave dirty_ as it is for the next attempt. Methods ending in
 * Locked expect mutex_ to be held, and the lock file is taken after that mutex.
 */
#include "platform/linux/JsonFileSettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace jh {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters of six bits each, and a rest of one or two bytes is filled up
// with '='. A lone 'M' (0x4D) gives n = 0x4D0000, whose first two groups are 19 and 16, so the
// text is "TQ==".
std::string base64Encode(const std::string& in) {
    std::string out;
    // Four characters for each group of three begun: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    while (i + 2 < in.size()) {
        // The casts matter where char is signed: a byte from 0x80 up would be negative and spill
        // ones into the higher groups.
        const unsigned n = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
        i += 3;
    }
    if (i < in.size()) {
        unsigned n = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The reverse of base64Encode. It gives nothing for a length that is no multiple of four, for a
// character outside the alphabet, and for '=' anywhere but in the last two places. "TQ==" gives
// the values 19, 16, 0, 0 with two pads, so one byte, 0x4D, comes out; an empty text gives empty
// bytes.
std::optional<std::string> base64Decode(const std::string& in) {
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    auto decode = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < in.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = in[i + k];
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Once a '=' was seen only another may follow, so "TQ=A" is refused.
            if (pad) return std::nullopt;
            v[k] = decode(c);
            if (v[k] < 0) return std::nullopt;
        }
        const unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((n >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

// An exclusive lock between processes, held as long as the object lives. It needs a file of its
// own: the document is replaced by a rename, and a lock on the old file would not keep out a
// process that opens the new one.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        // flock waits for the current holder; a signal that interrupts the wait just starts it
        // again.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

std::string describe(std::string_view what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.filename().string() + ": " + std::strerror(error);
}

// Far beyond any real document; a bigger one is not read, so it cannot exhaust memory.
constexpr std::size_t kMaxDocumentBytes = 16 * 1024 * 1024;

// Reads all of `path` into `out`; returns 0 or the errno of the failure. Only a regular
// file (or a link to one) of at most kMaxDocumentBytes is read: for anything else it
// returns 0 and leaves why in `unusable`. The open does not block, so a FIFO cannot
// stall it.
int readWholeFile(const std::filesystem::path& path, std::string& out, std::string& unusable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    out.clear();
    // Asked of the open descriptor and not of the path, so the check and the read concern the same
    // file even if the path is replaced in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    const auto tooLarge = [&] {
        return path.filename().string() + " is larger than " + std::to_string(kMaxDocumentBytes / (1024 * 1024)) +
               " MiB";
    };
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxDocumentBytes) {
        unusable = S_ISREG(st.st_mode) ? tooLarge() : path.filename().string() + " is not a regular file";
        ::close(fd);
        return 0;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n > 0 && out.size() + static_cast<std::size_t>(n) > kMaxDocumentBytes) {
            // Grew while being read.
            unusable = tooLarge();
            out.clear();
            break;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return error;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

// write may take fewer bytes than offered, so the loop goes on from `done`. After a false, errno
// still holds the cause for the caller.
bool writeAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces `target` with `bytes` through a temporary file made from `temporaryPattern`
// (written, synced, renamed; then the folder synced), so that `target` is whole
// before and after. The caller holds the lock. Returns the failure, or an empty text.
std::string replaceFile(const std::string& temporaryPattern, const std::filesystem::path& target,
                        std::string_view bytes, JsonFileSettingsStore::SimulatedCrash crash) {
    std::string temporary = temporaryPattern;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return describe("could not create a temporary file for", target, errno);
    ::fchmod(fd, 0600);
    using Crash = JsonFileSettingsStore::SimulatedCrash;
    // The simulated crash writes half of the bytes, 5 of 10 for example, to leave behind what an
    // interrupted write would leave.
    const bool wrote = writeAll(fd, crash == Crash::afterTemporaryWrite ? bytes.substr(0, bytes.size() / 2) : bytes);
    int error = wrote ? 0 : errno;
    // Synced before the rename: otherwise a power loss could leave the target's name on a file
    // whose content never reached the disk.
    if (wrote && ::fsync(fd) != 0) error = errno;
    // close can report a late write failure too, but an earlier error is the one to keep.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (crash != Crash::none) {
        // The process "dies" here: the temporary file stays behind, the target is untouched.
        return "simulated crash while writing " + target.filename().string();
    }
    // The rename puts the new file in place in one step. It happens only when all before it
    // succeeded; after an error the temporary file is deleted and the target keeps its old
    // content.
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return describe("could not write", target, error);
    }
    // Syncing the folder makes the rename itself last. The new content is already in place here,
    // so a failure is not reported.
    if (int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Tells whether to log a problem, and remembers its text: a retry that fails in the same way stays
// quiet until the text changes or the caller clears it after a success.
bool isNewProblem(std::string& lastLogged, const std::string& problem) {
    if (problem == lastLogged) return false;
    lastLogged = problem;
    return true;
}

}  // namespace

Json encodeSettingValue(const SettingValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            // JSON has no kind for raw bytes, so they become an object whose one key is "$data",
            // the shape decodeSettingValue looks for.
            if constexpr (std::is_same_v<T, SettingData>) {
                return Json{{"$data", base64Encode(v.bytes)}};
            } else {
                return Json(v);
            }
        },
        value);
}

std::optional<SettingValue> decodeSettingValue(const Json& value) {
    if (value.is_boolean()) return SettingValue(value.get<bool>());
    if (value.is_number_integer()) {
        // An unsigned number above INT64_MAX does not fit the signed kind, so it becomes a double:
        // 9223372036854775808 keeps its size, though low digits of such numbers may be rounded.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return SettingValue(static_cast<double>(value.get<std::uint64_t>()));
        return SettingValue(value.get<std::int64_t>());
    }
    if (value.is_number_float()) return SettingValue(value.get<double>());
    if (value.is_string()) return SettingValue(value.get<std::string>());
    // Only the exact shape written by encodeSettingValue counts. A second key in the object or
    // invalid base64 falls through to nothing.
    if (value.is_object() && value.size() == 1 && value.contains("$data") && value["$data"].is_string()) {
        if (auto bytes = base64Decode(value["$data"].get<std::string>())) return SettingValue(SettingData{*bytes});
    }
    return std::nullopt;  // a kind we do not write: left in the file, invisible here
}

// The kind decides what a flush does: `failed` stops it, `unreadable` makes it keep the old
// content aside first, and `absent` lets it start from the empty object that `document` holds by
// default.
struct JsonFileSettingsStore::Read {
    enum class Kind { absent, document, unreadable, failed } kind = Kind::absent;
    Json document = Json::object();
    std::string bytes;    // as read, for the copy kept aside
    std::string problem;  // why it is unreadable or could not be read
    bool unusable = false;  // unreadable and not read at all (no regular file, too large): moved aside whole
};

JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path document, Logger logger, MainQueue* queue,
                                             double flushDelay)
    : document_(std::move(document)), logger_(std::move(logger)), queue_(queue), flushDelay_(flushDelay) {
    // Both names are the document's with an ending added: settings.json gives settings.json.lock
    // and settings.json.unreadable, in the same folder.
    lockPath_ = document_;
    lockPath_ += ".lock";
    asidePath_ = document_;
    asidePath_ += ".unreadable";
    std::error_code ec;
    // An error is ignored here, as writeLocked tries again before each save.
    std::filesystem::create_directories(document_.parent_path(), ec);
    std::lock_guard lock(mutex_);
    reloadIfChangedLocked();
    // A copy of its own, because a later successful read clears notLoaded_.
    notLoadedAtStart_ = notLoaded_;
}

// The last chance to save: the timer is cancelled and what is pending is written here. The log
// call is wrapped because an exception leaving a destructor ends the program.
JsonFileSettingsStore::~JsonFileSettingsStore() {
    pendingFlush_.cancel();
    std::lock_guard lock(mutex_);
    if (dirty_.empty() || flushLocked()) return;
    try {
        logger_.error("Settings changes could not be saved before exit and are lost: %{public}s", lastError_);
    } catch (...) {
    }
}

std::filesystem::path JsonFileSettingsStore::defaultDocumentPath() {
    std::filesystem::path base;
    // XDG_CONFIG_HOME counts only as an absolute path, as the XDG base directory rules ask.
    // Otherwise .config under a non-empty HOME is taken, and the temporary folder when there is
    // neither.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / "JoyHarbor" / "settings.json";
}

std::optional<SettingValue> JsonFileSettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// The new value is readable through value() at once, before it is saved. The inner block releases
// mutex_, because markDirty takes it itself.
void JsonFileSettingsStore::set(std::string_view key, SettingValue value) {
    {
        std::lock_guard lock(mutex_);
        if (holdsLocked(key, &value)) return;
        values_[std::string(key)] = std::move(value);
    }
    markDirty(std::string(key));
}

// The key is marked dirty even when values_ lacks it: a dirty key without a value is what tells
// writeLocked to erase it from the document.
void JsonFileSettingsStore::remove(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        if (holdsLocked(key, nullptr)) return;
        auto it = values_.find(key);
        if (it != values_.end()) values_.erase(it);
    }
    markDirty(std::string(key));
}

// Tells whether a set, or a removal when `value` is null, would change nothing. A key whose value
// could not be decoded counts as present, so that removing it still reaches the document.
bool JsonFileSettingsStore::holdsLocked(std::string_view key, const SettingValue* value) {
    const auto matches = [&] {
        const auto it = values_.find(key);
        if (!value) return it == values_.end() && !undecodedKeys_.contains(key);
        return it != values_.end() && it->second == *value;
    };
    if (!matches()) return false;
    // A pending change writes this value anyway; otherwise the value must still be
    // the document's, as another process may have written the key since.
    if (dirty_.contains(key)) return true;
    // Memory alone is not enough. If it holds 5 and another process has since saved 7, setting 5
    // must be written: the reload brings in the 7 and the second comparison fails.
    reloadIfChangedLocked();
    return matches();
}

// Without a queue each change is saved at once. With one, the first change schedules a flush and
// the following ones join it, until flushLocked clears the flag.
void JsonFileSettingsStore::markDirty(const std::string& key) {
    std::unique_lock lock(mutex_);
    dirty_.insert(key);
    if (!queue_) {
        flushLocked();
        return;
    }
    if (flushScheduled_) return;
    flushScheduled_ = true;
    pendingFlush_ = queue_->after(flushDelay_, alive_.guard([this] { flush(); }));
}

bool JsonFileSettingsStore::hasPendingChanges() const {
    std::lock_guard lock(mutex_);
    return !dirty_.empty();
}

bool JsonFileSettingsStore::flush() {
    std::lock_guard lock(mutex_);
    return flushLocked();
}

void JsonFileSettingsStore::synchronize() {
    std::lock_guard lock(mutex_);
    if (!dirty_.empty()) {
        flushLocked();  // the flush re-reads, so other processes' keys arrive too
        return;
    }
    // Held while reading, so that no other process that takes this lock replaces the document
    // meanwhile.
    FileLock fileLock(lockPath_);
    reloadIfChangedLocked();
}

JsonFileSettingsStore::Read JsonFileSettingsStore::readDocumentLocked() const {
    Read read;
    std::string unusable;
    if (const int error = readWholeFile(document_, read.bytes, unusable); error != 0) {
        if (error == ENOENT) return read;  // no document yet
        read.kind = Read::Kind::failed;
        read.problem = describe("could not read", document_, error);
        return read;
    }
    // Assumed until the text has been parsed to an object, so each return before that carries the
    // right kind.
    read.kind = Read::Kind::unreadable;
    if (!unusable.empty()) {
        read.problem = std::move(unusable);
        read.unusable = true;
        return read;
    }
    try {
        Json parsed = jsonParse(read.bytes);
        if (!parsed.is_object()) {
            read.problem = "the document is not a JSON object";
            return read;
        }
        read.document = std::move(parsed);
        read.kind = Read::Kind::document;
    } catch (const JsonError& error) {
        read.problem = error.what();
    }
    return read;
}

// Returns true only when new values were taken in. An unchanged size, time and inode spare the
// read; the inode helps to tell a replaced file from one of the same size and time.
bool JsonFileSettingsStore::reloadIfChangedLocked() {
    struct stat st {};
    if (::stat(document_.c_str(), &st) != 0) return false;
    // Taken before the read: if the document is replaced in between, the older stamp is kept and
    // the next call reads again.
    const Stamp stamp{static_cast<std::uintmax_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      static_cast<std::uint64_t>(st.st_ino)};
    if (stamp == stamp_) return false;
    Read read = readDocumentLocked();
    if (read.kind == Read::Kind::absent) return false;
    // The values in memory stay as they are, and so does stamp_, so the next call tries the
    // document again.
    if (read.kind != Read::Kind::document) {
        lastError_ = read.problem;
        notLoaded_ = NotLoaded{read.problem, read.kind == Read::Kind::unreadable, asidePath_};
        if (!isNewProblem(lastLoggedReadError_, read.problem)) return false;
        if (read.kind == Read::Kind::failed) {
            logger_.error("The settings document could not be read, so its values were not loaded: %{public}s",
                          read.problem);
        } else {
            logger_.error("The settings document is unreadable, so its values were not loaded; the next save keeps it "
                          "as %{public}s before replacing it: %{public}s",
                          asidePath_.filename().string(), read.problem);
        }
        return false;
    }
    lastLoggedReadError_.clear();
    notLoaded_.reset();
    stamp_ = stamp;
    std::map<std::string, SettingValue, std::less<>> fresh;
    std::set<std::string, std::less<>> undecoded;
    for (auto it = read.document.begin(); it != read.document.end(); ++it) {
        if (auto v = decodeSettingValue(it.value())) fresh[it.key()] = std::move(*v);
        else undecoded.insert(it.key());
    }
    // Keys changed here and not yet flushed keep this process's value.
    for (const auto& key : dirty_) {
        // A dirty key missing from values_ is a removal not yet saved; it must not come back from
        // the document.
        auto mine = values_.find(key);
        if (mine != values_.end()) fresh[key] = mine->second;
        else fresh.erase(key);
    }
    values_ = std::move(fresh);
    undecodedKeys_ = std::move(undecoded);
    return true;
}

// Needs the file lock: without it, this could delete the temporary file another process is just
// writing. The paths are collected first, so the folder does not change under the iterator.
void JsonFileSettingsStore::removeStaleTemporaryFilesLocked() const {
    const std::string prefix = document_.filename().string() + ".tmp-";
    std::vector<std::filesystem::path> stale;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(document_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) stale.push_back(it->path());
    }
    // A leftover that cannot be removed costs disk space, never a key: the flush goes on.
    for (const auto& path : stale) std::filesystem::remove(path, ec);
}

// Returns the failure, or an empty text. Reading again under the file lock is what makes the merge
// right: with b = 3 dirty and a document that by now holds a = 1, b = 2 and another process's c =
// 4, the result is a = 1, b = 3, c = 4.
std::string JsonFileSettingsStore::writeLocked() {
    std::error_code ec;
    std::filesystem::create_directories(document_.parent_path(), ec);  // the folder may have been deleted
    FileLock fileLock(lockPath_);
    if (!fileLock.ok()) return describe("could not lock", lockPath_, fileLock.error());
    removeStaleTemporaryFilesLocked();

    Read read = readDocumentLocked();
    // A document that exists but could not be read may hold good settings, so it is not replaced
    // and the save is given up.
    if (read.kind == Read::Kind::failed) return read.problem;
    if (crash_ == SimulatedCrash::outOfMemory) throw std::bad_alloc();
    // In the document's own folder, since a rename works only within one file system. The ending
    // must match the prefix that removeStaleTemporaryFilesLocked looks for.
    const std::string temporaryPattern = document_.string() + ".tmp-XXXXXX";
    if (read.kind == Read::Kind::unreadable) {
        // Replace nothing until what it held is kept, whole and synced. What was not read
        // is kept by moving the entry itself (a link stays a link, a FIFO a FIFO).
        std::string failure;
        if (!read.unusable) failure = replaceFile(temporaryPattern, asidePath_, read.bytes, SimulatedCrash::none);
        else if (::rename(document_.c_str(), asidePath_.c_str()) != 0) failure = describe("could not move", document_, errno);
        if (!failure.empty())
            return "the unreadable document was left in place, as it could not be kept aside: " + failure;
        // From here on read.document is an empty object, so the new document gets just the dirty
        // keys; the rest is in the copy kept aside.
        logger_.notice("The unreadable settings document was kept as %{public}s", asidePath_.filename().string());
    }
    for (const auto& key : dirty_) {
        auto it = values_.find(key);
        if (it == values_.end()) read.document.erase(key);
        else read.document[key] = encodeSettingValue(it->second);
    }
    // Compact: indentation would grow with the square of an outside key's nesting.
    const std::string text = read.document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    // Text that is not valid UTF-8 was dumped with replacement characters; the strict handler
    // would have thrown instead and failed the save.
    return replaceFile(temporaryPattern, document_, text, crash_);
}

// Turns whatever writeLocked throws into an ordinary failure. True means nothing is pending any
// more, also when there was nothing to save.
bool JsonFileSettingsStore::flushLocked() {
    // Cleared before the attempt, so that after a failure the next change can schedule a flush
    // again.
    flushScheduled_ = false;
    pendingFlush_.cancel();
    if (dirty_.empty()) return true;
    // Nothing escapes a flush: it runs from timers and the destructor. Whatever went
    // wrong, the changes stay pending for the next attempt.
    std::string failure;
    bool written = false;
    try {
        failure = writeLocked();
        written = failure.empty();
    } catch (const std::exception& error) {
        // Building the message may run out of memory as well. `written` is still false then, so an
        // empty text is not taken for a success.
        try {
            failure = std::string("unexpected error: ") + error.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            failure = "unexpected error";
        } catch (...) {
        }
    }
    if (written) {
        ++flushCount_;
        // Emptied before the reload below, which would otherwise put this process's values over
        // what the document holds.
        dirty_.clear();
        lastError_.clear();
        lastLoggedFlushError_.clear();
        try {
            // Adopt what other processes wrote in the meantime.
            stamp_ = Stamp{};
            // The blank stamp set above makes this call read the document instead of finding it
            // unchanged.
            reloadIfChangedLocked();
        } catch (...) {
            // The changes are saved; other processes' keys arrive with the next read.
        }
        return true;
    }
    try {
        lastError_ = failure;
        if (isNewProblem(lastLoggedFlushError_, failure)) {
            logger_.error("Could not save the settings; the changes stay in memory and are saved with the next change "
                          "or at exit: %{public}s",
                          failure);
        }
    } catch (...) {
        // Out of memory even for the message: the changes are still pending.
    }
    return false;
}

}  // namespace jh
