#include "platform/linux/JsonFileSettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace jh {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::string& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    while (i + 2 < in.size()) {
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

class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool writeAll(int fd, const std::string& text) {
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

}  // namespace

nlohmann::json encodeSettingValue(const SettingValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, SettingData>) {
                return nlohmann::json{{"$data", base64Encode(v.bytes)}};
            } else {
                return nlohmann::json(v);
            }
        },
        value);
}

std::optional<SettingValue> decodeSettingValue(const nlohmann::json& value) {
    if (value.is_boolean()) return SettingValue(value.get<bool>());
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return SettingValue(static_cast<double>(value.get<std::uint64_t>()));
        return SettingValue(value.get<std::int64_t>());
    }
    if (value.is_number_float()) return SettingValue(value.get<double>());
    if (value.is_string()) return SettingValue(value.get<std::string>());
    if (value.is_object() && value.size() == 1 && value.contains("$data") && value["$data"].is_string()) {
        if (auto bytes = base64Decode(value["$data"].get<std::string>())) return SettingValue(SettingData{*bytes});
    }
    return std::nullopt;  // a kind we do not write: left in the file, invisible here
}

JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path document, MainQueue* queue, double flushDelay)
    : document_(std::move(document)), queue_(queue), flushDelay_(flushDelay) {
    lockPath_ = document_;
    lockPath_ += ".lock";
    std::error_code ec;
    std::filesystem::create_directories(document_.parent_path(), ec);
    std::lock_guard lock(mutex_);
    reloadIfChangedLocked();
}

JsonFileSettingsStore::~JsonFileSettingsStore() {
    pendingFlush_.cancel();
    std::lock_guard lock(mutex_);
    if (!dirty_.empty()) flushLocked();
}

std::filesystem::path JsonFileSettingsStore::defaultDocumentPath() {
    std::filesystem::path base;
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

void JsonFileSettingsStore::set(std::string_view key, SettingValue value) {
    {
        std::lock_guard lock(mutex_);
        values_[std::string(key)] = std::move(value);
    }
    markDirty(std::string(key));
}

void JsonFileSettingsStore::remove(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it != values_.end()) values_.erase(it);
    }
    markDirty(std::string(key));
}

void JsonFileSettingsStore::markDirty(const std::string& key) {
    std::unique_lock lock(mutex_);
    dirty_.insert(key);
    if (!queue_) {
        flushLocked();
        return;
    }
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<int> alive = alive_;
    pendingFlush_ = queue_->after(flushDelay_, [this, alive] {
        if (alive.expired()) return;
        flush();
    });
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
    FileLock fileLock(lockPath_);
    reloadIfChangedLocked();
}

nlohmann::json JsonFileSettingsStore::readDocumentLocked(bool& ok) const {
    ok = true;
    std::ifstream in(document_, std::ios::binary);
    if (!in) return nlohmann::json::object();  // no document yet
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        ok = false;
        return nlohmann::json::object();
    }
    return parsed;
}

bool JsonFileSettingsStore::reloadIfChangedLocked() {
    struct stat st {};
    if (::stat(document_.c_str(), &st) != 0) return false;
    const Stamp stamp{static_cast<std::uintmax_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      static_cast<std::uint64_t>(st.st_ino)};
    if (stamp == stamp_) return false;
    bool ok = false;
    auto doc = readDocumentLocked(ok);
    if (!ok) {
        lastError_ = "Settings document is unreadable; keeping the values in memory";
        return false;
    }
    stamp_ = stamp;
    std::map<std::string, SettingValue, std::less<>> fresh;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (auto v = decodeSettingValue(it.value())) fresh[it.key()] = std::move(*v);
    }
    // Keys changed here and not yet flushed keep this process's value.
    for (const auto& key : dirty_) {
        auto mine = values_.find(key);
        if (mine != values_.end()) fresh[key] = mine->second;
        else fresh.erase(key);
    }
    values_ = std::move(fresh);
    return true;
}

bool JsonFileSettingsStore::flushLocked() {
    flushScheduled_ = false;
    pendingFlush_.cancel();
    if (dirty_.empty()) return true;
    FileLock fileLock(lockPath_);
    if (!fileLock.ok()) {
        lastError_ = "Could not lock " + lockPath_.string() + ": " + std::strerror(errno);
        return false;
    }
    bool readable = false;
    auto doc = readDocumentLocked(readable);
    if (!readable) {
        // Keep the unreadable document aside instead of silently replacing what it held.
        std::error_code ec;
        auto aside = document_;
        aside += ".unreadable";
        std::filesystem::copy_file(document_, aside, std::filesystem::copy_options::overwrite_existing, ec);
    }
    for (const auto& key : dirty_) {
        auto it = values_.find(key);
        if (it == values_.end()) doc.erase(key);
        else doc[key] = encodeSettingValue(it->second);
    }
    const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    auto temp = document_;
    temp += ".tmp-XXXXXX";
    std::string tempName = temp.string();
    int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        lastError_ = "Could not create a temporary settings file: " + std::string(std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0600);
    const bool wrote = writeAll(fd, crash_ == SimulatedCrash::afterTemporaryWrite ? text.substr(0, text.size() / 2) : text);
    const bool synced = wrote && ::fsync(fd) == 0;
    ::close(fd);
    if (crash_ != SimulatedCrash::none) {
        // The process "dies" here: the temporary file stays behind, the document is untouched.
        lastError_ = "Simulated crash during flush";
        return false;
    }
    if (!synced || ::rename(tempName.c_str(), document_.c_str()) != 0) {
        lastError_ = "Could not write " + document_.string() + ": " + std::strerror(errno);
        ::unlink(tempName.c_str());
        return false;
    }
    if (int dir = ::open(document_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    ++flushCount_;
    dirty_.clear();
    lastError_.clear();
    // Adopt what other processes wrote in the meantime.
    stamp_ = Stamp{};
    reloadIfChangedLocked();
    return true;
}

}  // namespace jh
