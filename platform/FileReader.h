#pragma once
// Reading other applications' files without trusting what a path names: only a
// regular file is ever opened, and opening never blocks (a FIFO or a device at the
// path reads as nothing instead of stalling the reader). For a file the user
// chose, the operations that say why they failed (the system's own text), and an
// open that never follows a symbolic link.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace jh {

// A date no file carries (0001-01-01 UTC, seconds since 1970): what an unreadable
// modification date reads as.
inline constexpr double kDistantPast = -62135596800.0;

struct FileAttributes {
    std::uint64_t size = 0;
    double modified = kDistantPast;  // wall time, seconds since 1970, with sub-second precision
    bool operator==(const FileAttributes&) const = default;
};

// A value, or why there is none: `error` is empty exactly when the operation worked.
template <typename T>
struct FileOutcome {
    T value{};
    std::string error;

    explicit operator bool() const { return error.empty(); }
};

// What an item in the file system is, told apart by device and inode.
struct FileIdentity {
    enum class Type { regular, directory, symbolicLink, other };
    Type type = Type::other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool isRegularFile() const { return type == Type::regular; }
    // The same item: a path swapped for another one between two looks differs here.
    bool sameItem(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // The length when the file was opened.
    virtual std::uint64_t size() const = 0;
    // What was opened (looked at on the open handle, not on a path).
    virtual FileIdentity identity() const = 0;
    // `count` bytes from `offset` (fewer at the end of the file), or why they
    // could not be read.
    virtual FileOutcome<std::string> readExplained(std::uint64_t offset, std::size_t count) = 0;
    // The same, none when reading fails.
    std::optional<std::string> read(std::uint64_t offset, std::size_t count) {
        FileOutcome<std::string> outcome = readExplained(offset, count);
        if (!outcome) return std::nullopt;
        return std::move(outcome.value);
    }
};

class FileReader {
public:
    virtual ~FileReader() = default;
    // Size and modification date of what `path` names (links followed); none when
    // they cannot be read.
    virtual std::optional<FileAttributes> attributes(const std::string& path) const = 0;
    // Opens `path` for reading when it is an absolute path naming a regular file;
    // null otherwise (relative path, missing, unreadable, FIFO, device, folder).
    virtual std::unique_ptr<ReadableFile> openRegularFile(const std::string& path) const = 0;

    // What `path` itself names, a symbolic link at its end not followed; why not
    // when it cannot be looked at.
    virtual FileOutcome<FileIdentity> identity(const std::string& path) const = 0;
    // Opens what an absolute `path` names for reading, never following a symbolic
    // link at its end and never blocking, whatever kind of item it is: the caller
    // checks the opened item's identity. Why not when it cannot be opened.
    virtual FileOutcome<std::unique_ptr<ReadableFile>> openNoFollow(const std::string& path) const = 0;
};

}  // namespace jh
