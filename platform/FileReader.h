#pragma once
// Reading other applications' files without trusting what a path names: only a
// regular file is ever opened, and opening never blocks (a FIFO or a device at the
// path reads as nothing instead of stalling the reader).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jh {

// A date no file carries (0001-01-01 UTC, seconds since 1970): what an unreadable
// modification date reads as.
inline constexpr double kDistantPast = -62135596800.0;

struct FileAttributes {
    std::uint64_t size = 0;
    double modified = kDistantPast;  // wall time, seconds since 1970, with sub-second precision
    bool operator==(const FileAttributes&) const = default;
};

class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // The length when the file was opened.
    virtual std::uint64_t size() const = 0;
    // `count` bytes from `offset` (fewer at the end of the file); none when reading fails.
    virtual std::optional<std::string> read(std::uint64_t offset, std::size_t count) = 0;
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
};

}  // namespace jh
