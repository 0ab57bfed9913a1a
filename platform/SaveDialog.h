#pragma once
// The modal "save as" dialog and the file write that follows it. The write is
// all or nothing: a failed write leaves no file, never a partial one.

#include "support/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jh {

struct SaveDialogRequest {
    std::string title;
    std::string suggestedName;
    std::string filterName;                // e.g. "PNG image"
    std::vector<std::string> extensions;   // without the dot, e.g. {"png"}
    std::string defaultSuffix;             // added when the chosen name has none
    std::string directory{};               // where it opens; the Pictures folder when empty

    bool operator==(const SaveDialogRequest&) const = default;
};

class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // Runs the dialog modally; the chosen file's path, or none when cancelled.
    virtual std::optional<std::string> chooseFile(const SaveDialogRequest& request) = 0;
    // Writes `data` to `path` atomically; the failure carries a readable reason.
    virtual Status writeFile(const std::string& path, const std::vector<std::uint8_t>& data) = 0;
};

}  // namespace jh
