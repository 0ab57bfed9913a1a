#pragma once
// A file watch the test drives: the folders it is told to watch are recorded,
// the ones named missing or failing answer so, and `change` reports a change as
// the system would.

#include "platform/FileWatch.h"

#include <algorithm>
#include <set>
#include <utility>

namespace jh {

class SimFileWatch final : public FileWatch {
public:
    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    std::vector<Outcome> watchOnly(const std::vector<std::string>& folders) override {
        std::vector<Outcome> out;
        watched.clear();
        for (const auto& folder : folders) {
            Outcome outcome = Outcome::watching;
            if (missing.contains(folder)) outcome = Outcome::missing;
            if (failing.contains(folder)) outcome = Outcome::failed;
            if (outcome == Outcome::watching) watched.insert(folder);
            out.push_back(outcome);
        }
        return out;
    }

    // Reports a change in a watched folder; false (and nothing reported) when it is not watched.
    bool change(const std::string& folder, const std::string& name) {
        if (!watched.contains(folder) || !handler_) return false;
        handler_(folder, name);
        return true;
    }

    std::set<std::string> watched;
    std::set<std::string> missing;
    std::set<std::string> failing;

private:
    Handler handler_;
};

}  // namespace jh
