/*
 * Exercises the support helpers through their public calls: signals and published values, the
 * generation and lifetime guards, the Unicode text functions, percent-encoding, and JSON reading
 * and writing. Each test builds its own objects, so none depends on another having run first. The
 * larger groups are tables of rows driven by one loop, in which the input sits beside the exact
 * result and a failure message identifies the row. A new edge case therefore usually means one
 * more row rather than a new test.
 */
#include "support/Generation.h"
#include "support/Json.h"
#include "support/PercentEncoding.h"
#include "support/Published.h"
#include "support/Signal.h"
#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace jh {
namespace {

// The sum of the emitted values shows which emits reached a slot: 1 arrives through the scoped
// slot, 10 finds no slot connected, and 100 arrives through the survivor, which makes 101.
TEST(Signal, ConnectionsDisconnectOnDestructionAndSurviveTheirSignal) {
    // Declared outside the signal's block so that it outlives the signal.
    Connection survivor;
    int calls = 0;
    {
        Signal<int> signal;
        {
            auto scoped = signal.connect([&](int v) { calls += v; });
            signal.emit(1);
        }
        signal.emit(10);  // the scoped slot is gone
        survivor = signal.connect([&](int v) { calls += v; });
        signal.emit(100);
        // The scoped slot's entry is no longer counted, as its connection was marked disconnected
        // when the inner block ended.
        EXPECT_EQ(signal.slotCount(), 1u);
    }
    EXPECT_EQ(calls, 101);
    // The signal's destructor clears the shared flag and drops the control block, so the weak
    // pointer held here finds nothing to lock.
    EXPECT_FALSE(survivor.connected());
    survivor.disconnect();  // harmless after the signal died
}

// The first emit fixes its slot count at one before calling anything, so the slot added while it
// runs has to wait. Once the outermost emit ends, the disconnected entry is pruned, and the second
// emit reaches the added slot alone.
TEST(Signal, SlotsMayDisconnectThemselvesAndConnectOthersWhileEmitting) {
    Signal<> signal;
    int first = 0, late = 0;
    Connection self;
    Connection added;
    // The closure captures `self` by reference and runs only after this assignment, so it finds
    // its own connection there. The signal holds the slot by shared pointer during the call, which
    // keeps the closure alive after it disconnects itself.
    self = signal.connect([&] {
        ++first;
        self.disconnect();
        added = signal.connect([&] { ++late; });
    });
    signal.emit();
    signal.emit();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(late, 1);  // connected during the first emit, called from the second on
}

// The single 3 in `seen` comes from `set`, which notifies even for an equal value. It also shows
// that observing does not deliver the current value, or there would be two.
TEST(Published, SetAlwaysNotifiesSetIfChangedOnlyOnChange) {
    Published<int> value(3);
    std::vector<int> seen;
    // The connection has to be kept in a variable: a temporary would disconnect the slot at the
    // end of the statement.
    auto c = value.observe([&](const int& v) { seen.push_back(v); });
    value.set(3);
    EXPECT_FALSE(value.setIfChanged(3));
    EXPECT_TRUE(value.setIfChanged(4));
    EXPECT_EQ(seen, (std::vector<int>{3, 4}));
    EXPECT_EQ(value.get(), 4);
}

// Two ways to ignore late results: a token stops being current once its generation is bumped, and
// a guarded callback does nothing once its owner is destroyed.
TEST(Guards, GenerationAndLifetime) {
    Generation generation;
    const auto token = generation.current();
    EXPECT_TRUE(generation.isCurrent(token));
    generation.bump();
    EXPECT_FALSE(generation.isCurrent(token));

    int calls = 0;
    // Outlives the owner on purpose, as a callback still queued somewhere would.
    std::function<void()> callback;
    {
        auto owner = std::make_unique<Lifetime>();
        callback = owner->guard([&] { ++calls; });
        callback();
    }
    callback();  // the owner has gone: nothing happens
    EXPECT_EQ(calls, 1);
}

// The family is three emoji held together by two zero-width joiners, 18 bytes but one cluster; the
// accented e is two code points in three bytes. A cut by bytes or by code points would split
// either of them.
TEST(Unicode, GraphemesAreCountedAndCutWhole) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
    const std::string eAcute = "e\xCC\x81";  // e + combining acute
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("abc"), 3u);
    EXPECT_EQ(graphemeCount(family), 1u);
    EXPECT_EQ(graphemeCount(eAcute + eAcute), 2u);
    EXPECT_EQ(truncateGraphemes(eAcute + eAcute + "x", 2), eAcute + eAcute);
    EXPECT_EQ(truncateGraphemes(eAcute + eAcute, 2), eAcute + eAcute);
    EXPECT_FALSE(hasMoreGraphemesThan("", 0));
    EXPECT_FALSE(hasMoreGraphemesThan(family + family, 2));
    EXPECT_TRUE(hasMoreGraphemesThan(family + family + eAcute, 2));
    EXPECT_TRUE(hasMoreGraphemesThan("a", 0));
    EXPECT_EQ(prefixWithEllipsis("abcdef", 6), "abcdef");
    EXPECT_EQ(prefixWithEllipsis("abcdefg", 6), "abcde…");
    EXPECT_EQ(prefixWithEllipsis(family + family + family, 2), family + "…");
    // The cluster boundaries lie at bytes 0, 3 and 6, so a budget of 4 bytes falls back to 3.
    EXPECT_EQ(truncateUtf8Bytes(eAcute + eAcute, 4), eAcute);  // never inside the second cluster
}

// Outside text quoted in a message: short, on one line, in its own direction.
TEST(Unicode, QuotedExcerptsAreShortAndInert) {
    const std::string eAcute = "e\xCC\x81";
    const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD
    // One letter with a hundred combining marks, 101 code points that form a single cluster. A
    // limit on clusters alone would let all of it through.
    const std::string zalgo = "a" + [] {
        std::string marks;
        for (int i = 0; i < 100; ++i) marks += "\xCC\x81";
        return marks;
    }();
    auto times = [](std::size_t count, const std::string& piece) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += piece;
        return out;
    };
    struct Row {
        const char* name;
        std::string text;
        std::string excerpt;
    };
    // The limit is 40 clusters with the "…" counted among them, so a text that is cut keeps 39.
    // The endless cluster after "ok " keeps eight code points, the letter and seven two-byte
    // marks, hence the 1 + 7 * 2 bytes. As the fortieth cluster it is dropped whole, because the
    // "…" needs that place.
    const Row rows[] = {
        {"short, unchanged", "teleport", "teleport"},
        {"empty", "", ""},
        {"40 clusters whole", times(40, "a"), times(40, "a")},
        {"41 clusters cut", times(41, "a"), times(39, "a") + "…"},
        {"200,022 characters", times(200'022, "x"), times(39, "x") + "…"},
        {"marks at the cut stay with their letter", times(38, "a") + eAcute + eAcute + "b", times(38, "a") + eAcute + "…"},
        {"40 clusters of two code points whole", times(40, eAcute), times(40, eAcute)},
        {"line feed and carriage return", "one\r\ntwo", "one" + replaced + replaced + "two"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a" + replaced + "b" + replaced + "c"},
        {"right-to-left override", "abc\xE2\x80\xAE" "def", "abc" + replaced + "def"},
        {"zero-width space and byte order mark", "\xEF\xBB\xBF" "a\xE2\x80\x8B" "b", replaced + "a" + replaced + "b"},
        {"tab, escape, C1 next line", "a\tb\x1B" "c\xC2\x85", "a" + replaced + "b" + replaced + "c" + replaced},
        {"bytes that are no UTF-8", "a\xFF" "b", "a" + replaced + "b"},
        {"replacements count as clusters", times(50, "\n"), times(39, replaced) + "…"},
        {"a cluster of endless marks ends the excerpt", "ok " + zalgo + "b", "ok " + zalgo.substr(0, 1 + 7 * 2) + "…"},
        {"an endless cluster in the last place is left out", times(39, "a") + zalgo, times(39, "a") + "…"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(quotedExcerpt(row.text), row.excerpt);
        // Checked apart from the exact text, so that a row with a wrong expected value still
        // cannot hide an excerpt over the limit.
        EXPECT_LE(graphemeCount(quotedExcerpt(row.text)), 40u);
    }
    // An explicit limit works the same way: four places hold three letters and the "…".
    EXPECT_EQ(quotedExcerpt("abcdef", 4), "abc…");
}

// A name a user gave, on one line of ours whatever it holds; a name by the rule
// comes back unchanged.
TEST(Unicode, SingleLineNamesKeepWhatShowsOnOneLine) {
    auto times = [](std::size_t count, const std::string& piece) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += piece;
        return out;
    };
    const std::string acute = "\xCC\x81";
    const std::string zwsp = "\xE2\x80\x8B";
    // Five code points and, in the kiss sequence below, ten: both fit within the sixteen code
    // points a cluster may keep, so real emoji pass whole while stacked marks are cut.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // woman, light skin, ZWJ, heart, VS16, ZWJ, kiss mark, ZWJ, man, medium-light skin: ten code points
    const std::string kiss = "\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBB\xE2\x80\x8D\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D"
                             "\xF0\x9F\x92\x8B\xE2\x80\x8D\xF0\x9F\x91\xA8\xF0\x9F\x8F\xBC";
    const std::string persian = "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85";  // ZWNJ inside
    struct Row {
        const char* name;
        std::string text;
        std::string ruled;
    };
    // Unlike an excerpt, a name is cut without a "…". With 79 letters, a space and an X there are
    // 81 clusters; the cut to 80 leaves the space at the end, and the second trim removes it. The
    // mark rows repeat a two-byte mark 1 << 19 times, which is one mebibyte, and keep sixteen code
    // points of the cluster.
    const Row rows[] = {
        {"plain", "My browsers", "My browsers"},
        {"padding trimmed", " \t My browsers \xE2\x80\x83", "My browsers"},
        {"line breaks are one space a run", "Work\r\nHome\n\nLate\xE2\x80\xA8Night\xE2\x80\xA9X", "Work Home Late Night X"},
        {"a tab is a space, other controls go", "a\tb\x1B" "c\x7F" "d\xC2\x85" "e\x01", "a bcd e"},
        {"overrides, embeddings and isolates go",
         "abc\xE2\x80\xAE" "def\xE2\x80\xAC" "\xE2\x80\xAA" "g\xE2\x81\xA6" "h\xE2\x81\xA9", "abcdefgh"},
        {"joiners stay", family + " " + persian + " " + kiss, family + " " + persian + " " + kiss},
        {"80 clusters whole", times(80, "W"), times(80, "W")},
        {"81 cut to 80", times(81, "W"), times(80, "W")},
        {"a cut that leaves padding is trimmed", times(79, "W") + " X", times(79, "W")},
        {"a mebibyte of marks is kept to its first cluster's sixteen", "a" + times(1 << 19, acute),
         "a" + times(15, acute)},
        {"marks alone", times(1 << 19, acute), times(16, acute)},
        {"marks stacked mid-name end it", "ok a" + times(40, acute) + "b", "ok a" + times(15, acute)},
        {"200 zero-width spaces show nothing", times(200, zwsp), ""},
        {"zero-width spaces around a name stay", zwsp + "ab" + zwsp, zwsp + "ab" + zwsp},
        {"Hangul fillers show nothing", "\xE3\x85\xA4\xE3\x85\xA4", ""},
        {"only controls and white space", "\n\t \xE2\x80\xAE\r", ""},
        {"bytes that are no UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string ruled = singleLineName(row.text, 80);
        EXPECT_EQ(ruled, row.ruled);
        // Applying the rule to its own result changes nothing, so a stored name can go through it
        // again without drifting.
        EXPECT_EQ(singleLineName(ruled, 80), ruled);
        EXPECT_FALSE(hasMoreGraphemesThan(ruled, 80));
        // A result is either empty or shows something; there is no name that is present but
        // invisible.
        EXPECT_EQ(hasVisibleCharacter(ruled), !ruled.empty());
    }
}

// An empty needle matches nothing, and "ß" folds to "ss", so a match may differ in length from the
// needle as typed.
TEST(Unicode, WhitespaceAndCaseInsensitiveContains) {
    EXPECT_EQ(normaliseWhitespace("  a \t\n b\xE2\x80\x83" "c  "), "a b c");  // em space counts
    EXPECT_EQ(trimWhitespace("\n x y \t"), "x y");
    EXPECT_TRUE(containsCaseInsensitive("Pull Request — GITHUB", "github"));
    EXPECT_TRUE(containsCaseInsensitive("STRASSE", "straße"));  // full case folding
    EXPECT_TRUE(containsCaseInsensitive("ÉCOLE", "école"));
    EXPECT_FALSE(containsCaseInsensitive("anything", ""));
    EXPECT_TRUE(containsControlOrFormatCharacter("a\xE2\x80\x8D" "b"));  // zero-width joiner
    EXPECT_FALSE(containsControlOrFormatCharacter("plain é"));
    // A lead byte whose continuation byte is missing.
    EXPECT_FALSE(isValidUtf8("\xC3"));
}

TEST(PercentEncoding, OnlyUnreservedBytesAndTheKeepSetStand) {
    struct Case {
        std::string_view bytes, keep, expected;
    };
    // The NUL rows give their length explicitly, because a view built from the bare literal would
    // end at the NUL and test nothing but "a".
    const Case cases[] = {
        {"aZ09-._~", "", "aZ09-._~"},
        {"/home/a b?#%", "", "%2Fhome%2Fa%20b%3F%23%25"},
        {"/home/a b", "/", "/home/a%20b"},
        {"\xC3\xA9", "", "%C3%A9"},  // UTF-8 bytes one by one, never by the locale
        {std::string_view("a\0b", 3), "", "a%00b"},
        {std::string_view("a\0b", 3), std::string_view("\0", 1), "a%00b"},  // NUL is never kept, even when asked
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.bytes, c.keep), c.expected) << c.bytes;
}

// The reader converts between number forms only when the value survives: 1.0 reads as an int,
// while 1.5 does not. For an optional key, missing and null both mean no value, but a value of the
// wrong kind still throws.
TEST(Json, NumbersAreNumbersAndKindsAreStrict) {
    const Json doc = jsonParse(R"({"speed": 900, "count": 1.0, "half": 1.5, "name": "x", "nothing": null})");
    EXPECT_EQ(jsonRequired<double>(doc, "speed"), 900.0);
    EXPECT_EQ(jsonRequired<int>(doc, "count"), 1);
    EXPECT_THROW(jsonRequired<int>(doc, "half"), JsonError);
    EXPECT_THROW(jsonRequired<double>(doc, "name"), JsonError);
    EXPECT_THROW(jsonRequired<std::string>(doc, "missing"), JsonError);
    EXPECT_EQ(jsonOptional<double>(doc, "nothing"), std::nullopt);
    EXPECT_EQ(jsonOptional<double>(doc, "missing"), std::nullopt);
    EXPECT_THROW(jsonOptional<bool>(doc, "name"), JsonError);
    // One above the largest value of eight bits, 255.
    EXPECT_THROW(jsonRequired<std::uint8_t>(jsonParse(R"({"b": 256})"), "b"), JsonError);
    // This is 2^63, one above the largest int64_t. That largest value has no exact double and
    // rounds up to 2^63, so a range check made with <= in doubles would let this through. The
    // lower limit, -2^63, is exact and is accepted on the next line.
    EXPECT_THROW(jsonRequired<std::int64_t>(jsonParse(R"({"v": 9223372036854775808.0})"), "v"), JsonError);
    EXPECT_EQ(jsonRequired<std::int64_t>(jsonParse(R"({"v": -9223372036854775808.0})"), "v"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(jsonRequired<int>(jsonParse(R"({"v": 2147483647.0})"), "v"), 2147483647);
    EXPECT_THROW(jsonRequired<int>(jsonParse(R"({"v": 2147483648.0})"), "v"), JsonError);
}

// The infinity sits one object down, so the check has to reach nested values and not just the top
// level. Broken or empty input must surface as JsonError, the one type that callers catch.
TEST(Json, WritersRefuseNonFiniteNumbersAndParsingNeverThrowsForeignErrors) {
    EXPECT_THROW(jsonNumber(std::nan("")), JsonError);
    Json tree = {{"a", {{"b", std::numeric_limits<double>::infinity()}}}};
    EXPECT_THROW(jsonDump(tree), JsonError);
    EXPECT_EQ(jsonDump(Json{{"b", 1}, {"a", 2.5}}), R"({"a":2.5,"b":1})");  // keys sorted
    EXPECT_THROW(jsonParse("{\"a\": "), JsonError);
    EXPECT_THROW(jsonParse(""), JsonError);
}

// Wraps `inner` in `depth` pairs of brackets: a depth of 2 gives [[1]].
std::string nested(std::size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(Json, TheWholeInputIsReadAndDeepNestingIsRefused) {
    using namespace std::string_literals;
    struct Row {
        std::string text;
        std::string_view error;  // empty: accepted
    };
    // The s suffix keeps the bytes after an embedded NUL, which a plain literal would lose on
    // conversion. The object {"a": 1} takes eight bytes, so the NUL behind it is at offset 8. The
    // two rows around kJsonMaxDepth pin the limit from both sides.
    const Row rows[] = {
        {"{\"a\": 1}\0{\"b\": 2}"s, "NUL byte at offset 8"},
        {"{\"a\": 1}\0"s, "NUL byte at offset 8"},
        {"\"a\0b\""s, "NUL byte at offset 2"},
        {"{\"a\": 1} x", "syntax error"},
        {"{\"a\": 1}{}", "syntax error"},
        {"{\"a\": 1} \t\r\n", ""},
        {nested(kJsonMaxDepth), ""},
        {nested(kJsonMaxDepth + 1), "nested deeper than 128 levels"},
        {nested(100'000), "nested deeper than 128 levels"},
        {"{\"a\":" + nested(100'000, "{}") + "}", "nested deeper than 128 levels"},
        // Brackets inside strings are text, not nesting.
        {"[\"" + std::string(1000, '[') + "\\\"\"]", ""},
    };
    for (const Row& row : rows) {
        // Some rows run to 200,000 bytes, so the trace shows just the start.
        SCOPED_TRACE(row.text.substr(0, 40));
        if (row.error.empty()) {
            EXPECT_NO_THROW(jsonParse(row.text));
            continue;
        }
        try {
            jsonParse(row.text);
            // Reached only when parsing did not throw. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            // The expected text needs to be only a part of the message, which leaves the rest of
            // the wording free.
            EXPECT_NE(std::string_view(e.what()).find(row.error), std::string_view::npos) << e.what();
        }
    }
}

// The parser returns no value for a name it does not know, which must turn into JsonError; a JSON
// value that is no string is refused as well.
TEST(Json, EnumerationsReadByExactCaseName) {
    auto parse = [](std::string_view s) -> std::optional<int> {
        if (s == "left") return 1;
        return std::nullopt;
    };
    EXPECT_EQ(jsonEnum(Json("left"), parse), 1);
    EXPECT_THROW(jsonEnum(Json("Left"), parse), JsonError);
    EXPECT_THROW(jsonEnum(Json(1), parse), JsonError);
}

}  // namespace
}  // namespace jh
