#pragma once
// Being told when something changes in a few folders, instead of looking again and
// again: an entry created, written, given new attributes, moved in or out or
// removed, or the folder itself removed or moved away.

#include <functional>
#include <string>
#include <vector>

namespace jh {

class FileWatch {
public:
    // `folder` is a watched folder as given to `watchOnly`, `name` the entry in it
    // that changed. An empty name says the folder itself went, or that changes were
    // lost (a full queue): look again at everything.
    using Handler = std::function<void(const std::string& folder, const std::string& name)>;
    enum class Outcome { watching, missing, failed };

    virtual ~FileWatch() = default;
    // Runs on the main thread for every change from then on.
    virtual void setHandler(Handler handler) = 0;
    // Watches exactly `folders` (absolute paths) from now on, dropping any other;
    // for each, whether it is watched, is not there (or is no folder), or cannot be
    // watched (no watch left, no permission, no service).
    virtual std::vector<Outcome> watchOnly(const std::vector<std::string>& folders) = 0;
};

}  // namespace jh
