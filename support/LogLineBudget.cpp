#include "support/LogLineBudget.h"

#include "support/Unicode.h"

#include <algorithm>
#include <utility>

namespace jh {

std::string logLine(std::string_view text) {
    // Cut in bytes first; a cluster of more than sixteen bytes is rare, and still cut
    // whole below (never inside a code point: the cut backs off continuation bytes).
    constexpr std::size_t kBytes = kLogLineGraphemes * 16;
    if (text.size() <= kBytes) return prefixWithEllipsis(text, kLogLineGraphemes);
    std::size_t end = kBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return truncateGraphemes(text.substr(0, end), kLogLineGraphemes - 1) + "…";
}

std::string inertLogLine(std::string_view text) { return quotedExcerpt(logLine(text), kLogLineGraphemes); }

bool LogLineBudget::take(std::chrono::steady_clock::time_point now) {
    if (since_) lines_ = std::min<double>(kBurst, lines_ + std::chrono::duration<double>(now - *since_).count() * kPerSecond);
    since_ = now;
    if (lines_ < 1) {
        ++dropped_;
        return false;
    }
    lines_ -= 1;
    return true;
}

std::string droppedLinesText(std::uint64_t dropped, std::string_view what) {
    return "…dropped " + std::to_string(dropped) + " " + std::string(what) + (dropped == 1 ? "" : "s");
}

}  // namespace jh
