#include "profiles/ProfileTransfer.h"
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

namespace jh {

ProfileTransferError ProfileTransferError::unsupportedVersion(std::int64_t version) {
    return ProfileTransferError(Kind::unsupportedVersion, version,
                                "Profile version " + std::to_string(version) +
                                    " is not supported by this version of JoyHarbor.");
}
ProfileTransferError ProfileTransferError::invalidValue(std::string message) {
    return ProfileTransferError(Kind::invalidValue, 0, std::move(message));
}
ProfileTransferError ProfileTransferError::fileTooLarge() {
    return ProfileTransferError(Kind::fileTooLarge, 0, "The profile is larger than the 256 KB safety limit.");
}
ProfileTransferError ProfileTransferError::invalidJSON() {
    return ProfileTransferError(Kind::invalidJSON, 0, "The selected file is not a valid JoyHarbor JSON profile.");
}
ProfileTransferError ProfileTransferError::invalidSchema() {
    return ProfileTransferError(Kind::invalidSchema, 0, "The profile contains missing or unrecognised fields.");
}
ProfileTransferError ProfileTransferError::invalidFormat() {
    return ProfileTransferError(Kind::invalidFormat, 0, "The selected JSON file is not a JoyHarbor profile.");
}

namespace ProfileTransfer {
namespace {

using Keys = std::span<const std::string_view>;

constexpr std::string_view topLevelKeys[] = {"format", "version", "exportedAt", "profile"};
constexpr std::string_view profileKeys[] = {"kind", "name", "bundleIdentifiers", "windowTitleKeywords",
                                            "bindings", "pointer", "touchpad", "gyro"};
constexpr std::string_view pointerKeys[] = {"source", "speed", "acceleration", "deadZone",
                                            "scrollSource", "scrollSpeed", "scrollAcceleration", "scrollDeadZone"};
// No "oneFingerPointer": the legacy key belongs to old stored lists, never to a shared file.
constexpr std::string_view touchpadKeys[] = {"oneFingerMode", "twoFingerScroll", "pointerSensitivity",
                                             "scrollSensitivity", "gestureBindings"};
constexpr std::string_view gyroKeys[] = {"enabled", "shakeThreshold", "tiltThreshold", "rotationThreshold", "gestureBindings"};

bool hasOnlyKeys(const Json& object, Keys allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), std::string_view(it.key())) == allowed.end()) return false;
    }
    return true;
}

// The object under `key`, which must be present, an object, and hold only allowed keys.
const Json& requireShapedObject(const Json& parent, std::string_view key, Keys allowed) {
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object() || !hasOnlyKeys(*it, allowed)) throw ProfileTransferError::invalidSchema();
    return *it;
}

// Only the keys and the nesting are examined; value types are the decoder's.
void validateJSONShape(const Json& root) {
    if (!root.is_object() || !hasOnlyKeys(root, topLevelKeys)) throw ProfileTransferError::invalidSchema();
    const Json& profile = requireShapedObject(root, "profile", profileKeys);
    requireShapedObject(profile, "pointer", pointerKeys);
    requireShapedObject(profile, "touchpad", touchpadKeys);
    requireShapedObject(profile, "gyro", gyroKeys);
}

// Only the trimmed copy is examined; the value itself is imported unchanged.
void validateText(std::string_view text, std::string_view label, std::size_t maximumLength) {
    const std::string trimmed = trimWhitespace(text);
    if (trimmed.empty() || graphemeCount(trimmed) > maximumLength) {
        throw ProfileTransferError::invalidValue(std::string(label) + " is empty or too long");
    }
    if (containsControlOrFormatCharacter(trimmed)) {
        throw ProfileTransferError::invalidValue(std::string(label) + " contains control characters");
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
    if (list.size() > maximumCount) throw ProfileTransferError::invalidValue("Too many " + asciiLowercase(label));
    for (const auto& entry : list) validateText(entry, label, maximumLength);
}

template <typename E>
void validateBindings(const BindingMap& bindings, std::string_view label) {
    if (bindings.size() > caseCount<E>()) {
        throw ProfileTransferError::invalidValue("Too many " + std::string(label) + " bindings");
    }
    for (const auto& [key, value] : bindings) {
        if (!parseCase<E>(key)) throw ProfileTransferError::invalidValue("Unknown " + std::string(label) + ": " + key);
        if (!parseCase<MappedAction>(value)) throw ProfileTransferError::invalidValue("Unknown action: " + value);
    }
}

void validateNumber(double value, double lowest, double highest, std::string_view label) {
    // NaN fails both comparisons, so it is outside every range.
    if (!std::isfinite(value) || !(value >= lowest && value <= highest)) {
        throw ProfileTransferError::invalidValue(std::string(label) + " is outside the supported range");
    }
}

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
    validateText(profile.name, "Profile name", 80);
    validateTextList(profile.bundleIdentifiers, "App identifiers", 64, 200);
    validateTextList(profile.windowTitleKeywords, "Window-title keywords", 64, 120);
    validateBindings<ControllerInput>(profile.bindings, "button");
    validateBindings<TouchGesture>(profile.touchpad.gestureBindings, "touch gesture");
    validateBindings<GyroGesture>(profile.gyro.gestureBindings, "gyro gesture");
    validateNumber(profile.pointer.speed, 300, 1600, "Pointer speed");
    validateNumber(profile.pointer.acceleration, 1.0, 2.6, "Pointer acceleration");
    validateNumber(profile.pointer.deadZone, 0.05, 0.35, "Pointer dead zone");
    validateNumber(profile.pointer.scrollSpeed, 300, 1800, "Scroll speed");
    validateNumber(profile.pointer.scrollAcceleration, 1.0, 2.6, "Scroll acceleration");
    validateNumber(profile.pointer.scrollDeadZone, 0.05, 0.35, "Scroll dead zone");
    validateNumber(profile.touchpad.pointerSensitivity, 0.35, 2.2, "Touchpad pointer sensitivity");
    validateNumber(profile.touchpad.scrollSensitivity, 0.35, 2.2, "Touchpad scroll sensitivity");
    validateNumber(profile.gyro.shakeThreshold, 1.4, 3.6, "Shake force");
    validateNumber(profile.gyro.tiltThreshold, 0.45, 0.88, "Tilt angle");
    validateNumber(profile.gyro.rotationThreshold, 1.5, 6.0, "Twist speed");
}

}  // namespace

std::string encode(const ControllerProfile& profile, double exportedAt) {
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

    Json root;
    try {
        root = jsonParse(data);
    } catch (const JsonError&) {
        throw ProfileTransferError::invalidSchema();
    }
    validateJSONShape(root);

    SharedControllerProfile shared;
    try {
        shared.format = jsonRequired<std::string>(root, "format");
        // An integral number such as 1.0 is the integer 1; 1.5 or a text is no version.
        shared.version = jsonRequired<std::int64_t>(root, "version");
        const auto date = parseInternetDate(jsonRequired<std::string>(root, "exportedAt"));
        if (!date) throw JsonError("Expected an ISO 8601 date for \"exportedAt\"");
        shared.exportedAt = *date;
        shared.profile = controllerProfileFromJson(jsonRequire(root, "profile"));
    } catch (const JsonError&) {
        throw ProfileTransferError::invalidJSON();
    } catch (const Json::exception&) {
        throw ProfileTransferError::invalidJSON();
    }

    if (shared.format != formatIdentifier) throw ProfileTransferError::invalidFormat();
    if (shared.version != currentVersion) throw ProfileTransferError::unsupportedVersion(shared.version);
    validate(shared.profile);
    return shared;
}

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
        if (c >= 0 && isFilenameCharacter(c)) {
            mapped.append(profile.name, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        } else {
            mapped.push_back('-');
        }
    }

    std::string joined;
    std::size_t pieceStart = 0;
    for (std::size_t k = 0; k <= mapped.size(); ++k) {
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
    if (!std::isfinite(secondsSince1970) || secondsSince1970 < earliest || secondsSince1970 >= latest + 1) {
        throw JsonError("Cannot store a date outside the years 0000 to 9999");
    }
    const auto whole = static_cast<std::int64_t>(std::floor(secondsSince1970));
    const sys_seconds time{seconds{whole}};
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
        offsetSeconds = (oh * 3600 + om * 60) * (text[19] == '+' ? 1 : -1);
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    const auto daysSinceEpoch = sys_days{ymd}.time_since_epoch().count();
    const std::int64_t total = static_cast<std::int64_t>(daysSinceEpoch) * 86400 + h * 3600 + mi * 60 + s - offsetSeconds;
    return static_cast<double>(total);
}

}  // namespace ProfileTransfer
}  // namespace jh
