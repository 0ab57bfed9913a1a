#pragma once
// The shared profile file: a JSON envelope around one profile, the checks every
// file passes before anything is imported (and every profile before it is
// exported), the errors with the texts the import and export screens show, and
// the suggested file name.

#include "profiles/Models.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace jh {

struct SharedControllerProfile {
    std::string format;
    std::int64_t version = 0;
    double exportedAt = 0;  // wall time, seconds since 1970 (UTC); whole seconds once read
    ControllerProfile profile;

    bool operator==(const SharedControllerProfile&) const = default;
};

class ProfileTransferError : public std::exception {
public:
    enum class Kind {
        unsupportedVersion,
        invalidValue,
        fileTooLarge,
        invalidJSON,
        invalidSchema,
        invalidFormat,
        emptyFile,
        notJSON,
        notRegularFile,
        symbolicLink,
        notLocalFile,
    };

    static ProfileTransferError unsupportedVersion(std::int64_t version);
    static ProfileTransferError invalidValue(std::string message);
    static ProfileTransferError fileTooLarge();
    static ProfileTransferError invalidJSON();
    static ProfileTransferError invalidSchema();
    static ProfileTransferError invalidFormat();
    // What the chosen item is when it is no profile file at all: each says so.
    static ProfileTransferError emptyFile();
    static ProfileTransferError notJSON();
    static ProfileTransferError notRegularFile();
    static ProfileTransferError symbolicLink();
    static ProfileTransferError notLocalFile();

    Kind kind() const { return kind_; }
    // The version an unsupportedVersion error names (0 for the other kinds).
    std::int64_t version() const { return version_; }
    // The user-facing description.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ProfileTransferError& other) const {
        return kind_ == other.kind_ && version_ == other.version_ && message_ == other.message_;
    }

private:
    ProfileTransferError(Kind kind, std::int64_t version, std::string message)
        : kind_(kind), version_(version), message_(std::move(message)) {}

    Kind kind_;
    std::int64_t version_;
    std::string message_;
};

namespace ProfileTransfer {

inline constexpr std::string_view formatIdentifier = "com.brivelton.joyharbor.profile";
inline constexpr std::int64_t currentVersion = 1;
inline constexpr std::size_t maximumFileSize = 262'144;
inline constexpr std::string_view fileExtension = ".joyharbor-profile";
// Longest file name most file systems accept, in bytes.
inline constexpr std::size_t maximumFilenameBytes = 255;

// The file for `profile`, exported at `exportedAt` (wall time, seconds since
// 1970): pretty-printed JSON with sorted keys. Throws ProfileTransferError
// (invalidValue) when the profile fails a check, and JsonError when the date
// cannot be written.
std::string encode(const ControllerProfile& profile, double exportedAt);

// Reads and checks a file; throws ProfileTransferError for the first fault.
SharedControllerProfile decode(std::string_view data);

// The suggested file name: the name reduced to lower-case letters, marks, digits,
// underscores and single hyphens, or the kind's case name when nothing is left,
// with the extension; never longer than 255 bytes.
std::string safeFilename(const ControllerProfile& profile);

// ISO 8601 internet date-time texts in UTC, whole seconds ("2025-03-01T09:30:00Z").
// Formatting throws JsonError for a date that has no such text; parsing gives
// nothing for a malformed text.
std::string formatInternetDate(double secondsSince1970);
std::optional<double> parseInternetDate(std::string_view text);

}  // namespace ProfileTransfer

}  // namespace jh
