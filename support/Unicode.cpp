/*
 * Measures, cuts and cleans UTF-8 text with ICU, working in grapheme clusters so that a letter
 * keeps its marks and an emoji sequence stays in one piece. Counting and plain cutting go through
 * one list of boundaries, held as byte offsets that can be used directly in substr. The two
 * functions for outside text first clean it and then walk the clusters themselves, because they
 * also limit the code points within a cluster. Code point loops share a convention: U8_NEXT moves
 * past what it read and yields a negative value for ill-formed bytes, which each caller handles in
 * its own way. Nothing is kept between calls.
 */
#include "support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>
#include <vector>

namespace jh {
namespace {

// Byte offsets of the grapheme boundaries in `utf8`, 0 and size() included; with a
// `maxClusters`, only those of the first `maxClusters` clusters, so a long text
// costs no more than its start.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8,
                                            std::size_t maxClusters = std::numeric_limits<std::size_t>::max()) {
    std::vector<std::size_t> bounds;
    // The single bound 0 keeps size() - 1 at zero for an empty text, so callers can subtract
    // without wrapping round.
    if (utf8.empty()) {
        bounds.push_back(0);
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A UText reads the UTF-8 bytes in place, so the iterator reports byte offsets and no UTF-16
    // copy is made. It must be closed on every way out, after the iterator's last use.
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status) || !it) {
        utext_close(&text);
        // Without ICU data every byte offset of a code point start is the best we can do.
        bounds.push_back(0);
        bounds.push_back(utf8.size());
        return bounds;
    }
    it->setText(&text, status);
    for (int32_t pos = it->first(); pos != icu::BreakIterator::DONE; pos = it->next()) {
        bounds.push_back(static_cast<std::size_t>(pos));
        // There is one bound more than there are clusters. For "abc" with a limit of 2 the loop
        // stores 0, 1 and 2, then stops at three bounds.
        if (bounds.size() > maxClusters) break;
    }
    utext_close(&text);
    return bounds;
}

// Stops at the first code point that `pred` accepts. Ill-formed bytes are skipped, so `pred` never
// receives a negative value, and an empty text gives false.
template <typename Pred>
bool anyCodePoint(std::string_view utf8, Pred pred) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) continue;
        if (pred(c)) return true;
    }
    return false;
}

// Returns a view into the caller's bytes, which must outlive it. Ill-formed bytes count as text,
// so trimming stops at them from either side.
std::string_view trimView(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // In a text of nothing but white space `start` has already reached the end, so this loop does
    // not run and the result is empty.
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(bytes, 0, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// One cluster more than `count`, enough to tell whether a text goes beyond it.
std::size_t oneMore(std::size_t count) { return count == std::numeric_limits<std::size_t>::max() ? count : count + 1; }

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
    if (utf8.empty()) return 0;
    return graphemeBoundaries(utf8).size() - 1;
}

// Looks at no more than limit + 1 clusters, so asking whether a very long text exceeds a small
// limit stays cheap.
bool hasMoreGraphemesThan(std::string_view utf8, std::size_t limit) {
    if (utf8.empty()) return false;
    return graphemeBoundaries(utf8, oneMore(limit)).size() - 1 > limit;
}

std::string truncateGraphemes(std::string_view utf8, std::size_t maxGraphemes) {
    auto bounds = graphemeBoundaries(utf8, oneMore(maxGraphemes));
    if (bounds.size() - 1 <= maxGraphemes) return std::string(utf8);
    // bounds[n] is the offset at which the first n clusters end, so this keeps exactly
    // `maxGraphemes` of them.
    return std::string(utf8.substr(0, bounds[maxGraphemes]));
}

std::string prefixWithEllipsis(std::string_view utf8, std::size_t limit) {
    auto bounds = graphemeBoundaries(utf8, oneMore(limit));
    const std::size_t count = utf8.empty() ? 0 : bounds.size() - 1;
    if (count <= limit) return std::string(utf8);
    // The "…" takes one place of the limit: seven letters with a limit of 6 keep five. A limit of
    // 0 gives the "…" alone for a text that is not empty.
    const std::size_t keep = limit == 0 ? 0 : limit - 1;
    return std::string(utf8.substr(0, bounds[keep])) + "…";
}

std::string quotedExcerpt(std::string_view utf8, std::size_t limit) {
    // Replaced first, so a replaced character no longer joins its neighbours into a cluster.
    std::string safe;
    safe.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Ill-formed bytes are treated as a control character, so the branch below replaces them
        // too. Format characters include the zero-width joiner, which means a joined emoji falls
        // apart into its members with a replacement character between them.
        const int8_t type = c < 0 ? static_cast<int8_t>(U_CONTROL_CHAR) : u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
            type == U_PARAGRAPH_SEPARATOR) {
            safe += "\xEF\xBF\xBD";
        } else {
            safe.append(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    if (safe.empty()) return safe;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, safe.data(), static_cast<int64_t>(safe.size()), &status);
    const auto* safeBytes = reinterpret_cast<const uint8_t*>(safe.data());
    if (U_FAILURE(status) || !it) {
        // Without ICU's data each code point counts as a cluster.
        utext_close(&text);
        const auto end = static_cast<int32_t>(safe.size());
        // `keep` trails behind `point` and stops one code point short of the limit, which leaves
        // room for the "…". With a limit of 2, "abc" gives "a…".
        int32_t keep = 0, point = 0;
        for (std::size_t points = 0; point < end; ++points) {
            if (points == limit) return safe.substr(0, static_cast<std::size_t>(keep)) + "…";
            U8_FWD_1(safeBytes, point, end);
            if (points + 1 < limit) keep = point;
        }
        return safe;
    }
    it->setText(&text, status);
    std::size_t clusters = 0;
    std::size_t cut = 0;  // the end of the last cluster kept when the excerpt ends in "…"
    // Stands as the result unless the loop finds a reason to cut.
    std::string out = safe;
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        // A cluster beyond the limit proves that the text is too long. For "abcdef" and a limit of
        // 4 the fifth cluster leads here, with `cut` at 3, and the result is "abc…".
        if (++clusters > limit) {
            out = safe.substr(0, cut) + "…";
            break;
        }
        // Steps through the cluster by code points up to the cap; stopping short of `end` means
        // that the cluster holds more than the cap allows.
        int32_t point = start;
        std::size_t points = 0;
        while (point < end && points < excerptClusterCodePoints) {
            U8_FWD_1(safeBytes, point, end);
            ++points;
        }
        if (point < end) {
            // No room for a part of it before the "…" when it is the last cluster allowed.
            out = safe.substr(0, clusters >= limit ? cut : static_cast<std::size_t>(point)) + "…";
            break;
        }
        // Stops moving at the last cluster but one of the limit, so that the "…" still fits when a
        // further cluster turns up.
        if (clusters < limit) cut = static_cast<std::size_t>(end);
    }
    utext_close(&text);
    return out;
}

namespace {

// The embeddings, overrides and isolates together with the characters that close them. The
// zero-width joiner and non-joiner lie outside both ranges, so emoji sequences and Persian
// spelling survive.
bool isDirectionalFormatting(UChar32 c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Controls, line and paragraph separators and the directional formatting marks out;
// a run of the ones that break or space the text becomes one space.
std::string withoutControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    // True while the last thing written is a space that stands for a break, so "\r\n" yields one
    // space. Characters dropped in between leave it alone, so they do not split a run. An ordinary
    // space is copied like other text and ends the run.
    bool spaced = false;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
            spaced = false;
            continue;
        }
        const int8_t type = u_charType(c);
        // Tab, line feed, carriage return and next line are both controls and white space, so they
        // become a space; testing this first keeps them from being dropped with the other controls
        // below.
        if (type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || (type == U_CONTROL_CHAR && u_isUWhiteSpace(c))) {
            if (!spaced) out.push_back(' ');
            spaced = true;
            continue;
        }
        if (type == U_CONTROL_CHAR || isDirectionalFormatting(c)) continue;
        spaced = false;
        out.append(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

}  // namespace

std::string singleLineName(std::string_view utf8, std::size_t maxClusters) {
    // Has to be a named string, because `text` is a view into it. Trimming follows the cleaning so
    // that padding next to a removed mark goes as well.
    const std::string cleaned = withoutControls(utf8);
    const std::string_view text = trimView(cleaned);
    if (text.empty()) return {};

    std::size_t keep = text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (U_FAILURE(status) || !it) {
        // Without ICU's data each code point counts as a cluster.
        int32_t point = 0;
        const auto end = static_cast<int32_t>(text.size());
        for (std::size_t points = 0; point < end && points < maxClusters; ++points) U8_FWD_1(bytes, point, end);
        keep = static_cast<std::size_t>(point);
    } else {
        it->setText(&utext, status);
        std::size_t clusters = 0;
        for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
             start = end, end = it->next()) {
            // The cut falls where the first surplus cluster starts, and nothing is added to show
            // it.
            if (++clusters > maxClusters) {
                keep = static_cast<std::size_t>(start);
                break;
            }
            int32_t point = start;
            std::size_t points = 0;
            while (point < end && points < nameClusterCodePoints) {
                U8_FWD_1(bytes, point, end);
                ++points;
            }
            if (point < end) {
                // Marks stacked without end: nothing after them is kept either, so
                // the cut part cannot join what follows into a new cluster.
                keep = static_cast<std::size_t>(point);
                break;
            }
        }
    }
    utext_close(&utext);
    // A cut can leave a space at the end, so the kept part is trimmed once more: 79 letters, a
    // space and an X with a limit of 80 come back as the 79 letters.
    std::string name(trimView(text.substr(0, keep)));
    // Zero-width spaces or Hangul fillers survive the steps above, but a name made of them alone
    // would look blank, so it becomes empty.
    if (!hasVisibleCharacter(name)) return {};
    return name;
}

bool hasVisibleCharacter(std::string_view utf8) {
    return anyCodePoint(utf8, [](UChar32 c) {
        if (c < 0x80) return c > 0x20 && c < 0x7F;  // ASCII shows but for its spaces and controls
        const int8_t type = u_charType(c);
        // The default-ignorable property is needed for characters such as the Hangul filler, which
        // is classed as a letter yet shows nothing. A combining mark without a letter does count
        // as visible.
        return !u_isUWhiteSpace(c) && type != U_CONTROL_CHAR && type != U_FORMAT_CHAR &&
               !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    });
}

std::string normaliseWhitespace(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    bool pendingBlank = false;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            // A blank is only remembered here and written when more text follows. Leading white
            // space is dropped because `out` is still empty, and trailing white space because
            // nothing comes after it.
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out.push_back(' ');
        pendingBlank = false;
        out.append(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string trimWhitespace(std::string_view utf8) { return std::string(trimView(utf8)); }

// Makes no copy, so the result is valid only as long as the caller's bytes are.
std::string_view trimmedWhitespaceView(std::string_view utf8) { return trimView(utf8); }

// Full case folding on both sides lets "straße" match "STRASSE", independent of locale. The texts
// are not normalised, so a precomposed é does not match an e followed by a combining accent.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return false;
    icu::UnicodeString h = icu::UnicodeString::fromUTF8(icu::StringPiece(haystack.data(), static_cast<int32_t>(haystack.size())));
    icu::UnicodeString n = icu::UnicodeString::fromUTF8(icu::StringPiece(needle.data(), static_cast<int32_t>(needle.size())));
    h.foldCase();
    n.foldCase();
    if (n.isEmpty()) return false;
    return h.indexOf(n) >= 0;
}

// Stops at the first ill-formed sequence, such as a lead byte without its continuation. An empty
// input is valid.
bool isValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Tabs and line feeds are controls and count here, as does the zero-width joiner. Ill-formed bytes
// do not, since the shared loop skips them.
bool containsControlOrFormatCharacter(std::string_view utf8) {
    return anyCodePoint(utf8, [](UChar32 c) {
        const int8_t type = u_charType(c);
        return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
    });
}

std::string truncateUtf8Bytes(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return std::string(utf8);
    auto bounds = graphemeBoundaries(utf8);
    // Moves up to the last cluster boundary within `maxBytes`. With bounds 0, 3 and 6 and a limit
    // of 4 it ends at 3; when even the first cluster is too large it stays at 0 and the result is
    // empty.
    std::size_t cut = 0;
    for (std::size_t b : bounds) {
        if (b > maxBytes) break;
        cut = b;
    }
    return std::string(utf8.substr(0, cut));
}

}  // namespace jh
