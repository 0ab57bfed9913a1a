#pragma once
// The modal "open" dialog for one existing file. It answers a URL, as a file
// chooser may (a desktop portal can hand over items that are no local files);
// the caller decides what it accepts.

#include <optional>
#include <string>
#include <vector>

namespace jh {

struct OpenDialogRequest {
    std::string title;
    std::string filterName;              // e.g. "JoyHarbor profiles"
    std::vector<std::string> patterns;   // e.g. {"*.joyharbor-profile", "*.json"}
    std::string directory;               // where it opens; the home folder when empty

    bool operator==(const OpenDialogRequest&) const = default;
};

class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    // Runs the dialog modally; the chosen item's URL ("file:///…"), or none when cancelled.
    virtual std::optional<std::string> chooseFile(const OpenDialogRequest& request) = 0;
};

}  // namespace jh
