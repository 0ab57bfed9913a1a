#pragma once
// Text helpers for user-visible strings (UTF-8). Counts and cuts are in grapheme
// clusters, so a cut never splits a combining mark, an emoji sequence or a flag.

#include <cstddef>
#include <string>
#include <string_view>

namespace jh {

std::size_t graphemeCount(std::string_view utf8);

// Whether `utf8` has more than `limit` clusters; reads no further than cluster `limit` + 1.
bool hasMoreGraphemesThan(std::string_view utf8, std::size_t limit);

// The first `maxGraphemes` clusters of `utf8` (all of it when shorter); reads no
// further than that, however long `utf8` is.
std::string truncateGraphemes(std::string_view utf8, std::size_t maxGraphemes);

// `utf8` itself when it has at most `limit` clusters; otherwise its first
// `limit - 1` clusters followed by "…".
std::string prefixWithEllipsis(std::string_view utf8, std::size_t limit);

// Outside text made safe to quote in a message of ours, whatever it holds: every
// control, format or line-break character (and every byte that is no UTF-8) becomes
// U+FFFD, so nothing breaks the line or turns the text around; then, like
// `prefixWithEllipsis`, at most `limit` clusters. A cluster of more than
// `excerptClusterCodePoints` code points (marks stacked without end) also ends the
// excerpt, kept to that many and followed by "…".
inline constexpr std::size_t excerptClusterCodePoints = 8;
std::string quotedExcerpt(std::string_view utf8, std::size_t limit = 40);

// A name a user gave, made fit for one line of ours: white space trimmed; line
// breaks, tabs and the other white-space controls become one space each run, every
// other control and the bidirectional embedding, override and isolate marks go
// (the joiners U+200C and U+200D stay, emoji sequences and scripts need them);
// at most `maxClusters` clusters, and a cluster of more than
// `nameClusterCodePoints` code points ends the name, kept to that many. Empty
// when nothing visible is left. A text this returns comes back unchanged.
inline constexpr std::size_t nameClusterCodePoints = 16;  // the longest emoji sequences have 10 or 11
std::string singleLineName(std::string_view utf8, std::size_t maxClusters);

// Whether `utf8` holds a code point that shows: neither white space, nor a control
// or format character, nor one that fonts draw as nothing (Default_Ignorable).
bool hasVisibleCharacter(std::string_view utf8);

// Runs of white space (Unicode White_Space, newlines included) collapse to one
// blank, and leading and trailing white space is removed.
std::string normaliseWhitespace(std::string_view utf8);

// Removes leading and trailing white space and newlines (Unicode White_Space).
std::string trimWhitespace(std::string_view utf8);
// The same without a copy: the part of `utf8` between its white space.
std::string_view trimmedWhitespaceView(std::string_view utf8);

// Case-insensitive, Unicode-aware (full case folding). An empty needle never matches.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);

bool isValidUtf8(std::string_view bytes);

// Character-category checks over every code point of `utf8`.
bool containsControlOrFormatCharacter(std::string_view utf8);  // Cc, Cf (zero-width joiner is Cf)

// The longest prefix of `utf8` that fits in `maxBytes` bytes without cutting a
// grapheme cluster.
std::string truncateUtf8Bytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace jh
