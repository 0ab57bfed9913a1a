#pragma once
// How much of what an untrusted writer (a web page, a child process) says reaches the
// log: each line cut to a length, a burst of lines and then a steady rate, and a count
// of the lines refused, so that a flood costs the log a bounded number of lines and
// bytes and still says that it happened.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jh {

// Lines longer than this many grapheme clusters are cut, the last "…".
inline constexpr std::size_t kLogLineGraphemes = 500;

// `utf8` as logged: at most kLogLineGraphemes clusters, the last "…" where it was cut.
// A line of megabytes costs what a short one does.
std::string cutLogLine(std::string_view utf8);

// The longest input `cutLogLine` reads whole; a caller holding another encoding may
// hand it only this many bytes' worth (plus one unit, so the cut still shows).
inline constexpr std::size_t kLogLineLongestWhole = kLogLineGraphemes * 32;

class LogLineBudget {
public:
    static constexpr int kBurst = 20;
    static constexpr int kPerSecond = 2;

    // Whether a line arriving at `seconds` (of a steady clock) is logged; one that is
    // not is counted.
    bool take(double seconds);
    // The lines refused since the last call; forgets them.
    std::uint64_t takeDropped();
    std::uint64_t dropped() const { return dropped_; }

private:
    double lines_ = kBurst;
    std::optional<double> since_;
    std::uint64_t dropped_ = 0;
};

// "…dropped 3 lines" and the like, for `count` lines refused.
std::string droppedLinesText(std::uint64_t count, std::string_view what);

}  // namespace jh
