/*
 * Turns a controller profile into the text of a shared JSON file and back, and derives a file name
 * for it. Writing checks the values first and then wraps the profile in an envelope with format,
 * version and date. Reading goes from cheap to specific: size, blankness, JSON syntax, permitted
 * keys, typed decoding, format, version and last the same value checks that writing uses. That
 * order decides which error a file with several problems reports. The functions share no mutable
 * state, and the permitted settings keys and number ranges come from the section tables, so a new
 * settings row is covered without a change here.
 */
#include "profiles/ProfileTransfer.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileJson.h"

#include "support/Unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <type_traits>
#include <variant>

namespace jh {

ProfileTransferError ProfileTransferError::unsupportedVersion(std::int64_t version) {
    return ProfileTransferError(Kind::unsupportedVersion, version,
                                "Profile version " + std::to_string(version) +
                                    " is not supported by this version of JoyHarbor.");
}
ProfileTransferError ProfileTransferError::invalidValue(std::string message) {
    return ProfileTransferError(Kind::invalidValue, 0, std::move(message));
}
// The 256 KB in the text is written by hand and not derived from maximumFileSize, the limit that
// decode compares with, so the two have to be changed together.
ProfileTransferError ProfileTransferError::fileTooLarge() {
    return ProfileTransferError(Kind::fileTooLarge, 0, "The profile is larger than the 256 KB safety limit.");
}
// Raised for text that parsed as JSON and passed the key check but holds a missing or unusable
// value, such as a malformed date. Text that does not parse at all is notJSON.
ProfileTransferError ProfileTransferError::invalidJSON() {
    return ProfileTransferError(Kind::invalidJSON, 0, "The selected file is not a valid JoyHarbor JSON profile.");
}
ProfileTransferError ProfileTransferError::invalidSchema() {
    return ProfileTransferError(Kind::invalidSchema, 0, "The profile contains missing or unrecognised fields.");
}
ProfileTransferError ProfileTransferError::invalidFormat() {
    return ProfileTransferError(Kind::invalidFormat, 0, "The selected JSON file is not a JoyHarbor profile.");
}
ProfileTransferError ProfileTransferError::emptyFile() {
    return ProfileTransferError(Kind::emptyFile, 0, "The selected file is empty.");
}
ProfileTransferError ProfileTransferError::notJSON() {
    return ProfileTransferError(Kind::notJSON, 0, "The selected file is not JSON.");
}
ProfileTransferError ProfileTransferError::notRegularFile() {
    return ProfileTransferError(Kind::notRegularFile, 0, "The selected item is not a regular file.");
}
ProfileTransferError ProfileTransferError::symbolicLink() {
    return ProfileTransferError(Kind::symbolicLink, 0,
                                "The selected file is a symbolic link. Choose the file it points to.");
}
ProfileTransferError ProfileTransferError::notLocalFile() {
    return ProfileTransferError(Kind::notLocalFile, 0, "The selected item is not a file on this computer.");
}

namespace ProfileTransfer {
namespace {

using Keys = std::span<const std::string_view>;

// A key that encode adds to the envelope has to be added here too, or decode refuses the files
// that encode writes.
constexpr std::string_view topLevelKeys[] = {"format", "version", "exportedAt", "profile"};
// The profile's own keys; its settings blocks follow from their rows.
constexpr std::string_view profileKeys[] = {"kind", "name", "bundleIdentifiers", "windowTitleKeywords", "bindings"};

bool isAllowed(std::string_view key, Keys allowed) {
    return std::find(allowed.begin(), allowed.end(), key) != allowed.end();
}

bool isSectionKey(std::string_view key) {
    bool found = false;
    forEachProfileSection([&](const auto& section) { found = found || section.key == key; });
    return found;
}

template <typename Settings>
bool isFieldKey(std::string_view key) {
    const auto fields = profileSection<Settings>().fields;
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return field.key == key; });
}

// The object under `key`, which must be present, an object, and hold only keys
// that `allowed` accepts.
template <typename Allowed>
const Json& requireShapedObject(const Json& parent, std::string_view key, Allowed allowed) {
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object()) throw ProfileTransferError::invalidSchema();
    for (auto member = it->begin(); member != it->end(); ++member) {
        if (!allowed(std::string_view(member.key()))) throw ProfileTransferError::invalidSchema();
    }
    return *it;
}

// Only the keys and the nesting are examined; value types are the decoder's. The
// legacy "oneFingerPointer" of old stored lists has no row, so no shared file holds it.
void validateJSONShape(const Json& root) {
    if (!root.is_object()) throw ProfileTransferError::invalidSchema();
    // This loop only refuses strangers. A missing "format", "version" or "exportedAt" passes here
    // and fails later in decode, when the value is required; "profile" is the one key whose
    // presence is checked below.
    for (auto member = root.begin(); member != root.end(); ++member) {
        if (!isAllowed(member.key(), topLevelKeys)) throw ProfileTransferError::invalidSchema();
    }
    const Json& profile = requireShapedObject(root, "profile", [](std::string_view key) {
        return isAllowed(key, profileKeys) || isSectionKey(key);
    });
    // Each settings block has to be present, even if empty: an absent block is refused here and
    // not filled with defaults. A field absent within a block is left to the decoder.
    forEachProfileSection([&](const auto& section) {
        using Settings = typename std::remove_cvref_t<decltype(section)>::Settings;
        requireShapedObject(profile, section.key, [](std::string_view key) { return isFieldKey<Settings>(key); });
    });
}

// Only the trimmed copy is examined; the value itself is imported unchanged.
void validateText(std::string_view text, std::string_view label, std::size_t maximumLength) {
    // The limit counts graphemes, so a letter with a combining accent uses up one place, not two.
    // Because the checks see the trimmed copy, "Mail" followed by a line break is accepted,
    // whereas a line break inside the word counts as a control character.
    const std::string trimmed = trimWhitespace(text);
    if (trimmed.empty() || hasMoreGraphemesThan(trimmed, maximumLength)) {
        throw ProfileTransferError::invalidValue(std::string(label) + " is empty or too long.");
    }
    if (containsControlOrFormatCharacter(trimmed)) {
        throw ProfileTransferError::invalidValue(std::string(label) + " contains control characters.");
    }
}

std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void validateTextList(const std::vector<std::string>& list, std::string_view label, std::size_t maximumCount,
                      std::size_t maximumLength) {
    if (list.size() > maximumCount) throw ProfileTransferError::invalidValue("Too many " + asciiLowercase(label) + ".");
    for (const auto& entry : list) validateText(entry, label, maximumLength);
}

template <typename E>
void validateBindings(const BindingMap& bindings, std::string_view label) {
    // Each key has to name a case of E, so a valid map cannot hold more entries than E has cases.
    // Testing the size first refuses an oversized map before any entry is parsed.
    if (bindings.size() > caseCount<E>()) {
        throw ProfileTransferError::invalidValue("Too many " + std::string(label) + " bindings.");
    }
    // The file's own text is quoted as an excerpt, so the alert fits the screen whatever it holds.
    for (const auto& [key, value] : bindings) {
        if (!parseCase<E>(key))
            throw ProfileTransferError::invalidValue("Unknown " + std::string(label) + ": " + quotedExcerpt(key) + ".");
        if (!parseCase<MappedAction>(value))
            throw ProfileTransferError::invalidValue("Unknown action: " + quotedExcerpt(value) + ".");
    }
}

void validateNumber(double value, NumberRange range, std::string_view label) {
    // The finite test comes first so that a NaN or an infinity is refused whatever the range's own
    // comparison makes of it.
    if (!std::isfinite(value) || !range.contains(value)) {
        throw ProfileTransferError::invalidValue(std::string(label) + " is outside the supported range.");
    }
}

// Accepts letters, marks and decimal digits of any script. Other number characters, such as a
// superscript two or a Roman numeral sign, do not count as digits. Space and hyphen pass only to
// serve as word breaks in safeFilename, while an underscore stays in the name.
bool isFilenameCharacter(UChar32 c) {
    if (c == '-' || c == '_' || c == ' ') return true;
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

std::string unicodeLowercase(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// The caller has to make sure that offset + count lies within the text, as no bound is checked
// here. Signs and spaces are refused, and after a failure `out` may hold a partial number.
bool parseDigits(std::string_view text, std::size_t offset, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// The value checks, in order; the first failure is reported.
void validate(const ControllerProfile& profile) {
    validateText(profile.name, "Profile name", ControllerProfile::nameLimit);
    validateTextList(profile.bundleIdentifiers, "App identifiers", 64, 200);
    validateTextList(profile.windowTitleKeywords, "Window-title keywords", 64, 120);
    validateBindings<ControllerInput>(profile.bindings, "button");
    validateBindings<TouchGesture>(profile.touchpad.gestureBindings, "touch gesture");
    validateBindings<GyroGesture>(profile.gyro.gestureBindings, "gyro gesture");
    forEachProfileSection([&](const auto& section) {
        using Settings = typename std::remove_cvref_t<decltype(section)>::Settings;
        const Settings& settings = profile.*section.member;
        for (const auto& field : section.fields) {
            // get_if gives null for a field that is not a double, so switches and other kinds of
            // field are passed over. For a double it gives a pointer to the member pointer, hence
            // the two stars.
            if (const auto* member = std::get_if<double Settings::*>(&field.member))
                validateNumber(settings.**member, field.range, field.label);
        }
    });
}

}  // namespace

std::string encode(const ControllerProfile& profile, double exportedAt) {
    // Runs before anything is built, so a profile whose values decode would refuse is never
    // written.
    validate(profile);
    Json envelope = Json::object();
    envelope["format"] = std::string(formatIdentifier);
    envelope["version"] = currentVersion;
    envelope["exportedAt"] = formatInternetDate(exportedAt);
    envelope["profile"] = toJson(profile);
    // Objects keep their keys sorted, so the dump is in sorted-key order; "/" is not escaped.
    return jsonDump(envelope, /*pretty=*/true) + "\n";
}

SharedControllerProfile decode(std::string_view data) {
    if (data.size() > maximumFileSize) throw ProfileTransferError::fileTooLarge();

    // Nothing, or only the white space JSON allows between values.
    if (std::all_of(data.begin(), data.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
        throw ProfileTransferError::emptyFile();
    Json root;
    try {
        root = jsonParse(data);
    } catch (const JsonError&) {
        throw ProfileTransferError::notJSON();
    }
    // Comes before the typed decoding so that a misspelt or extra key is reported as such and not
    // silently ignored.
    validateJSONShape(root);

    SharedControllerProfile shared;
    try {
        shared.format = jsonRequired<std::string>(root, "format");
        // An integral number such as 1.0 is the integer 1; 1.5 or a text is no version.
        shared.version = jsonRequired<std::int64_t>(root, "version");
        const auto date = parseInternetDate(jsonRequired<std::string>(root, "exportedAt"));
        // Thrown as a JsonError so that the handler below reports a bad date in the same way as a
        // value of the wrong type.
        if (!date) throw JsonError("Expected an ISO 8601 date for \"exportedAt\"");
        shared.exportedAt = *date;
        shared.profile = controllerProfileFromJson(jsonRequire(root, "profile"));
    } catch (const JsonError&) {
        throw ProfileTransferError::invalidJSON();
    } catch (const Json::exception&) {
        throw ProfileTransferError::invalidJSON();
    }

    // The format is compared before the version because a version number means something only
    // within its own format.
    if (shared.format != formatIdentifier) throw ProfileTransferError::invalidFormat();
    if (shared.version != currentVersion) throw ProfileTransferError::unsupportedVersion(shared.version);
    validate(shared.profile);
    return shared;
}

// Works in stages: unsuitable characters become hyphens, the words between breaks are joined by
// single hyphens, and the result is lowercased, cut to length and given the extension. "Work: A/B"
// becomes "Work- A-B", then "Work-A-B", then "work-a-b". A name such as "!!!" leaves no words, so
// the profile's kind supplies the stem.
std::string safeFilename(const ControllerProfile& profile) {
    // Keep letters, marks and digits of any script; everything else separates words.
    std::string mapped;
    mapped.reserve(profile.name.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(profile.name.data());
    const auto length = static_cast<int32_t>(profile.name.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT moves past an ill-formed sequence and sets c negative, so broken UTF-8 also
        // turns into a hyphen and never reaches the file name.
        if (c >= 0 && isFilenameCharacter(c)) {
            mapped.append(profile.name, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        } else {
            mapped.push_back('-');
        }
    }

    std::string joined;
    std::size_t pieceStart = 0;
    for (std::size_t k = 0; k <= mapped.size(); ++k) {
        // The loop runs one step past the end so that the last word is flushed too; the size test
        // has to stand first, since there is no character to read at that position.
        if (k == mapped.size() || mapped[k] == ' ' || mapped[k] == '-') {
            if (k > pieceStart) {
                if (!joined.empty()) joined.push_back('-');
                joined.append(mapped, pieceStart, k - pieceStart);
            }
            pieceStart = k + 1;
        }
    }

    std::string stem = unicodeLowercase(joined);
    // Long names are cut on a character boundary so the name fits the file system.
    stem = truncateUtf8Bytes(stem, maximumFilenameBytes - fileExtension.size());
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    if (stem.empty()) stem = std::string(caseName(profile.kind));
    return stem + std::string(fileExtension);
}

std::string formatInternetDate(double secondsSince1970) {
    using namespace std::chrono;
    // Beyond four-digit years an internet date-time has no text.
    constexpr double earliest = -62167219200.0;  // 0000-01-01T00:00:00Z
    constexpr double latest = 253402300799.0;    // 9999-12-31T23:59:59Z
    // The upper bound is exclusive at latest + 1, so a time with a fraction inside the last second
    // of 9999 is still accepted and rounds down to 23:59:59.
    if (!std::isfinite(secondsSince1970) || secondsSince1970 < earliest || secondsSince1970 >= latest + 1) {
        throw JsonError("Cannot store a date outside the years 0000 to 9999");
    }
    // floor, not a plain cast, keeps times before 1970 in the right second: -0.5 becomes -1, which
    // is 1969-12-31T23:59:59Z, where a cast would give 0 and the next day.
    const auto whole = static_cast<std::int64_t>(std::floor(secondsSince1970));
    const sys_seconds time{seconds{whole}};
    // Rounding down to the day keeps the time of day non-negative before 1970 as well: -1 falls on
    // day -1 with 86399 seconds left over.
    const sys_days day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> clock{time - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
}

std::optional<double> parseInternetDate(std::string_view text) {
    using namespace std::chrono;
    // "YYYY-MM-DDTHH:MM:SS" then "Z" or a "+HH:MM" / "-HH:MM" offset.
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    // The fixed length of 20 or 25 established above is what makes these positions, and those read
    // below, valid to index.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    int y, mo, d, h, mi, s;
    if (!parseDigits(text, 0, 4, y) || !parseDigits(text, 5, 2, mo) || !parseDigits(text, 8, 2, d) ||
        !parseDigits(text, 11, 2, h) || !parseDigits(text, 14, 2, mi) || !parseDigits(text, 17, 2, s))
        return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') return std::nullopt;
    } else {
        if ((text[19] != '+' && text[19] != '-') || text[22] != ':') return std::nullopt;
        int oh, om;
        if (!parseDigits(text, 20, 2, oh) || !parseDigits(text, 23, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // A zone ahead of UTC has a positive offset, which is subtracted at the end.
        // 1970-01-01T01:00:00+02:00 gives 3600 - 7200 = -3600, an hour before the epoch.
        offsetSeconds = (oh * 3600 + om * 60) * (text[19] == '+' ? 1 : -1);
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses dates that the digit checks let through, such as month 13 or 30 February, before the
    // conversion to days relies on a real date.
    if (!ymd.ok()) return std::nullopt;
    const auto daysSinceEpoch = sys_days{ymd}.time_since_epoch().count();
    // The day count is widened before it is multiplied, because from 2038 on the seconds no longer
    // fit in 32 bits.
    const std::int64_t total = static_cast<std::int64_t>(daysSinceEpoch) * 86400 + h * 3600 + mi * 60 + s - offsetSeconds;
    return static_cast<double>(total);
}

}  // namespace ProfileTransfer
}  // namespace jh
