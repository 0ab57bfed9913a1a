#include "support/LogLineBudget.h"

#include "support/Unicode.h"

#include <algorithm>
#include <utility>

namespace jh {

std::string cutLogLine(std::string_view utf8) {
    if (utf8.size() <= kLogLineLongestWhole) return prefixWithEllipsis(utf8, kLogLineGraphemes);
    // A cluster of more than 32 bytes is rare; cut at a code point's start before
    // counting clusters, so the count reads a bounded head only.
    std::size_t end = kLogLineLongestWhole;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return truncateGraphemes(utf8.substr(0, end), kLogLineGraphemes - 1) + "…";
}

bool LogLineBudget::take(double seconds) {
    if (since_) lines_ = std::min<double>(kBurst, lines_ + std::max(0.0, seconds - *since_) * kPerSecond);
    since_ = seconds;
    if (lines_ < 1) {
        ++dropped_;
        return false;
    }
    lines_ -= 1;
    return true;
}

std::uint64_t LogLineBudget::takeDropped() { return std::exchange(dropped_, 0); }

std::string droppedLinesText(std::uint64_t count, std::string_view what) {
    std::string text = "…dropped " + std::to_string(count) + ' ';
    text += what;
    text += count == 1 ? " line" : " lines";
    return text;
}

}  // namespace jh
