#pragma once
// How many lines of an outside source (a page's console, a child process's output)
// the log takes: each cut to kLogLineGraphemes clusters, a burst, then a steady rate;
// what is refused is counted, for a line that says how many were dropped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace jh {

inline constexpr std::size_t kLogLineGraphemes = 500;

// `text` as logged: at most kLogLineGraphemes clusters, the last "…" where it was cut.
// A line of megabytes costs what a short one does.
std::string logLine(std::string_view text);
// Outside text as logged: `logLine`'s cut, and nothing in it that breaks the line or
// turns the text around (as `quotedExcerpt` makes it).
std::string inertLogLine(std::string_view text);

class LogLineBudget {
public:
    static constexpr int kBurst = 20;
    static constexpr int kPerSecond = 2;

    // Whether a line arriving at `now` (on the steady clock) is logged; a refused one is counted.
    bool take(std::chrono::steady_clock::time_point now);
    // The lines refused since the last call.
    std::uint64_t takeDropped() { return std::exchange(dropped_, 0); }
    std::uint64_t dropped() const { return dropped_; }

private:
    double lines_ = kBurst;
    std::optional<std::chrono::steady_clock::time_point> since_;
    std::uint64_t dropped_ = 0;
};

// "…dropped 3 <what>s" (or "…dropped 1 <what>").
std::string droppedLinesText(std::uint64_t dropped, std::string_view what);

}  // namespace jh
