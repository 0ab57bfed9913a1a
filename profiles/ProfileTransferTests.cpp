/*
 * Runs the shared profile file through reading, checking, writing and naming, and pins the exact
 * error or text that comes out. Most decoding cases start from a freshly encoded valid file,
 * change it as parsed JSON, turn it back into text and hand it to decode, so that the result can
 * be traced to that change. Two small helpers turn a thrown ProfileTransferError into an optional
 * value, which lets tables of rows hold accepted and refused input side by side. The value checks
 * are driven from both ends, since export and import must refuse the same profile with the same
 * message. Dates and suggested file names are tested directly, without a file around them.
 */
#include "profiles/ProfileTransfer.h"
#include "profiles/ProfileJson.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace jh {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of ProfileTransferError and not in the unnamed one below. With it a failed comparison shows the
// error's message, also when the error sits inside an optional.
void PrintTo(const ProfileTransferError& error, std::ostream* os) { *os << "ProfileTransferError(" << error.message() << ")"; }

namespace {

using Kind = ProfileTransferError::Kind;

// A whole number of seconds, so the time survives the trip through the file's date text unchanged
// and can be compared exactly.
constexpr double kExportTime = 1'750'000'000.0;  // 2025-06-15T15:06:40Z

// A valid shared file, as JSON to take apart.
Json validFile() { return jsonParse(ProfileTransfer::encode(ControllerProfile::figma(), kExportTime)); }

// An empty result means that decode accepted the data. Only ProfileTransferError is caught: any
// other exception leaves the helper and fails the test, so a stray parser exception cannot pass
// for a proper refusal.
std::optional<ProfileTransferError> decodeError(std::string_view data) {
    try {
        ProfileTransfer::decode(data);
    } catch (const ProfileTransferError& error) {
        return error;
    }
    return std::nullopt;
}

// The export counterpart of decodeError. A JsonError from writing the date is not caught here, but
// the fixed export time has a valid date text, so the result depends on the profile alone.
std::optional<ProfileTransferError> encodeError(const ControllerProfile& profile) {
    try {
        ProfileTransfer::encode(profile, kExportTime);
    } catch (const ProfileTransferError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(ProfileTransferError, MessagesAreTheUserFacingTexts) {
    struct Row {
        ProfileTransferError error;
        std::string message;
    };
    // The texts are written out in full because users see them, so a change of wording has to be
    // made here as well. The 256 KB in the size message is 262,144 / 1024. Both a positive and a
    // negative version are listed, which shows that the sign reaches the text.
    const Row rows[] = {
        {ProfileTransferError::unsupportedVersion(2), "Profile version 2 is not supported by this version of JoyHarbor."},
        {ProfileTransferError::unsupportedVersion(-7), "Profile version -7 is not supported by this version of JoyHarbor."},
        {ProfileTransferError::invalidValue("Tilt angle is outside the supported range."),
         "Tilt angle is outside the supported range."},
        {ProfileTransferError::fileTooLarge(), "The profile is larger than the 256 KB safety limit."},
        {ProfileTransferError::invalidJSON(), "The selected file is not a valid JoyHarbor JSON profile."},
        {ProfileTransferError::invalidSchema(), "The profile contains missing or unrecognised fields."},
        {ProfileTransferError::invalidFormat(), "The selected JSON file is not a JoyHarbor profile."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.message(), row.message);
        // what() returns a C string, so the contents have to be compared; EXPECT_EQ on two char
        // pointers would compare addresses.
        EXPECT_STREQ(row.error.what(), row.message.c_str());
    }
    // Equality covers kind, version and message. The later tests rely on this: comparing two
    // errors there also checks the text, and two invalidValue errors with different messages count
    // as different faults.
    EXPECT_EQ(ProfileTransferError::unsupportedVersion(2), ProfileTransferError::unsupportedVersion(2));
    EXPECT_FALSE(ProfileTransferError::unsupportedVersion(2) == ProfileTransferError::unsupportedVersion(3));
    EXPECT_FALSE(ProfileTransferError::invalidValue("a") == ProfileTransferError::invalidValue("b"));
}

// Most refused rows carry a single fault and show which kind it maps to. Rows with two faults fix
// the order: an extra key is reported before a bad version, and a bad version before a blank name.
// Missing parts differ by place: a file without its profile or gyro object is invalidSchema, one
// without format or exportedAt is invalidJSON.
TEST(ProfileTransferDecode, FileErrorsInTheirOrder) {
    struct Row {
        const char* name;
        // Edits the parsed file in place, so a row states only how it differs from a valid file.
        std::function<void(Json&)> change;
        std::optional<ProfileTransferError> expected;  // none: accepted
    };
    // The accepted rows mark where tolerance ends. A version of 1.0 passes because its value is
    // whole, while 1.5 does not. An offset is allowed in the date, and 17:06:40+02:00 is the same
    // instant as 15:06:40Z, but a date with no zone or with a fraction of a second is refused.
    const Row rows[] = {
        {"untouched", [](Json&) {}, std::nullopt},
        {"top-level array", [](Json& f) { f = Json::array({f}); }, ProfileTransferError::invalidSchema()},
        {"top-level string", [](Json& f) { f = "profile"; }, ProfileTransferError::invalidSchema()},
        {"extra top-level key", [](Json& f) { f["signature"] = "x"; }, ProfileTransferError::invalidSchema()},
        {"extra profile key", [](Json& f) { f["profile"]["icon"] = "x"; }, ProfileTransferError::invalidSchema()},
        {"extra pointer key", [](Json& f) { f["profile"]["pointer"]["turbo"] = true; }, ProfileTransferError::invalidSchema()},
        {"extra gyro key", [](Json& f) { f["profile"]["gyro"]["roll"] = 1; }, ProfileTransferError::invalidSchema()},
        {"legacy oneFingerPointer", [](Json& f) { f["profile"]["touchpad"]["oneFingerPointer"] = true; },
         ProfileTransferError::invalidSchema()},
        {"no gyro object", [](Json& f) { f["profile"].erase("gyro"); }, ProfileTransferError::invalidSchema()},
        {"no profile object", [](Json& f) { f.erase("profile"); }, ProfileTransferError::invalidSchema()},
        {"touchpad not an object", [](Json& f) { f["profile"]["touchpad"] = Json::array(); },
         ProfileTransferError::invalidSchema()},
        // Extra keys are refused even when everything else would be fine, and before any value is read.
        {"extra key and bad version", [](Json& f) { f["extra"] = 1; f["version"] = 2; }, ProfileTransferError::invalidSchema()},
        {"no format", [](Json& f) { f.erase("format"); }, ProfileTransferError::invalidJSON()},
        {"no exportedAt", [](Json& f) { f.erase("exportedAt"); }, ProfileTransferError::invalidJSON()},
        {"version as text", [](Json& f) { f["version"] = "1"; }, ProfileTransferError::invalidJSON()},
        {"fractional version", [](Json& f) { f["version"] = 1.5; }, ProfileTransferError::invalidJSON()},
        {"date not a date", [](Json& f) { f["exportedAt"] = "yesterday"; }, ProfileTransferError::invalidJSON()},
        {"date with a month 13", [](Json& f) { f["exportedAt"] = "2025-13-01T10:00:00Z"; }, ProfileTransferError::invalidJSON()},
        {"date without zone", [](Json& f) { f["exportedAt"] = "2025-06-15T15:06:40"; }, ProfileTransferError::invalidJSON()},
        {"date with fraction", [](Json& f) { f["exportedAt"] = "2025-06-15T15:06:40.5Z"; }, ProfileTransferError::invalidJSON()},
        {"date as number", [](Json& f) { f["exportedAt"] = 1750000000; }, ProfileTransferError::invalidJSON()},
        {"capitalised kind", [](Json& f) { f["profile"]["kind"] = "Figma"; }, ProfileTransferError::invalidJSON()},
        {"speed as text", [](Json& f) { f["profile"]["pointer"]["speed"] = "fast"; }, ProfileTransferError::invalidJSON()},
        {"format in other letter case", [](Json& f) { f["format"] = "com.brivelton.JoyHarbor.profile"; },
         ProfileTransferError::invalidFormat()},
        {"version 2", [](Json& f) { f["version"] = 2; }, ProfileTransferError::unsupportedVersion(2)},
        {"version 0", [](Json& f) { f["version"] = 0; }, ProfileTransferError::unsupportedVersion(0)},
        {"version 1.0 is 1", [](Json& f) { f["version"] = 1.0; }, std::nullopt},
        {"date with an offset", [](Json& f) { f["exportedAt"] = "2025-06-15T17:06:40+02:00"; }, std::nullopt},
        {"bad version before bad name", [](Json& f) { f["version"] = 2; f["profile"]["name"] = " "; },
         ProfileTransferError::unsupportedVersion(2)},
        {"blank name", [](Json& f) { f["profile"]["name"] = " \n "; },
         ProfileTransferError::invalidValue("Profile name is empty or too long.")},
        {"speed out of range", [](Json& f) { f["profile"]["pointer"]["speed"] = 5000; },
         ProfileTransferError::invalidValue("Pointer speed is outside the supported range.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so one row's damage cannot leak into the next.
        Json file = validFile();
        row.change(file);
        // The changed tree is written out as text again, so decode does its own parsing and sees
        // what a file on disk would hold.
        const auto error = decodeError(file.dump());
        // Both sides must agree on whether there is an error before either is dereferenced below.
        // A failed ASSERT leaves the whole test, so the rows after it do not run.
        ASSERT_EQ(error.has_value(), row.expected.has_value()) << (error ? error->message() : "accepted");
        if (error) {
            EXPECT_EQ(*error, *row.expected);
            EXPECT_EQ(error->message(), row.expected->message());
        }
    }
}

TEST(ProfileTransferDecode, SizeLimitIsCheckedBeforeParsing) {
    const std::string file = ProfileTransfer::encode(ControllerProfile::figma(), kExportTime);
    // Guards the subtraction that follows: the sizes are unsigned, and a file above the limit
    // would wrap round to a huge padding length.
    ASSERT_LT(file.size(), ProfileTransfer::maximumFileSize);
    // Trailing white space keeps the JSON valid, so only the size decides.
    std::string atLimit = file + std::string(ProfileTransfer::maximumFileSize - file.size(), ' ');
    ASSERT_EQ(atLimit.size(), 262'144u);
    // The limit is inclusive: exactly 262,144 bytes are still read. One more space, 262,145 bytes
    // in all, is refused in the next check.
    EXPECT_EQ(ProfileTransfer::decode(atLimit).profile, ControllerProfile::figma());
    EXPECT_EQ(decodeError(atLimit + " "), ProfileTransferError::fileTooLarge());
    // Not parsed at all: garbage of that size is still "too large", not "invalid".
    EXPECT_EQ(decodeError(std::string(262'145, '{')), ProfileTransferError::fileTooLarge());
    // One byte fewer than the row above brings the same garbage to the parser, which fails at the
    // second brace because an object must continue with a quoted key or a closing brace. The two
    // results together show that the size decides first.
    EXPECT_EQ(decodeError(std::string(262'144, '{')), ProfileTransferError::notJSON());
}

// A file that is no JSON at all says so, not that fields are missing.
TEST(ProfileTransferDecode, WhatIsNoJSONSaysSo) {
    // White space alone counts as empty, not as broken JSON. The NUL row needs the count
    // constructor, since a plain literal would end at its first NUL when converted to a string.
    // The last row marks the border: an empty array parses, so the complaint moves from the text
    // to its shape.
    const std::pair<std::string, ProfileTransferError> rows[] = {
        {"", ProfileTransferError::emptyFile()},
        {" \n\t\r\n", ProfileTransferError::emptyFile()},
        {std::string(4096, '\0'), ProfileTransferError::notJSON()},  // what /dev/zero would give
        {"\xff\xfe{}", ProfileTransferError::notJSON()},
        {"format = \"com.brivelton.joyharbor.profile\"", ProfileTransferError::notJSON()},
        {"{\"format\": 1", ProfileTransferError::notJSON()},
        {"[]", ProfileTransferError::invalidSchema()},  // JSON, but not the profile's shape
    };
    for (const auto& [data, error] : rows) {
        // Cuts the label so that the 4096-byte row does not flood a failure report; substr accepts
        // data shorter than 40 bytes, including the empty string.
        SCOPED_TRACE(data.substr(0, 40));
        EXPECT_EQ(decodeError(data), error);
        // Checks only that the text ends as a sentence, for the wording of these errors is not
        // spelled out in this test. It also needs the message to be non-empty, as back() on an
        // empty string is undefined.
        EXPECT_EQ(error.message().back(), '.');
    }
}

// The entries are all identical. The row with 64 equal identifiers passes, so duplicates are
// neither refused nor merged before counting.
std::vector<std::string> repeated(std::size_t count, const std::string& text) { return std::vector<std::string>(count, text); }

// Takes a string piece because one character here can be several bytes long; the string
// constructor that repeats a single char could not build such text.
std::string times(std::size_t count, std::string_view piece) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// The numbered keys k0, k1 and so on are distinct, so the map really holds count entries, where
// equal keys would collapse into one. They are invented names, yet the rows using them expect the
// "too many" message, so the count is judged before the names.
BindingMap entries(std::size_t count) {
    BindingMap map;
    for (std::size_t i = 0; i < count; ++i) map["k" + std::to_string(i)] = "none";
    return map;
}

// Each row changes a valid built-in profile and is tried on export and, where JSON can hold the
// value, on import too.
TEST(ProfileTransferValidate, ValueChecksWithTheirMessages) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Written as a letter plus a combining mark to tell the ways of counting apart. Eighty of them
    // are 160 scalars and 240 bytes, and still pass the limit of 80, so the limit is in
    // user-visible characters.
    const std::string eAcute = "e\u0301";  // one character of two scalars
    struct Row {
        const char* name;
        std::function<void(ControllerProfile&)> change;
        std::optional<std::string> message;  // none: passes
        bool representable = true;           // false: JSON cannot carry it, so only export meets it
    };
    // Limits are probed on or near their edges: 64 identifiers pass and 65 fail, a speed of 300
    // passes and 299.99 fails. Names are trimmed before they are measured, so 80 letters with
    // spaces around them fit. The unknown-control rows take out "cross" before adding their key,
    // so that the added entry does not trip the count check first. In quoted text a line break and
    // a direction override each become U+FFFD.
    const Row rows[] = {
        {"built-in", [](ControllerProfile&) {}, std::nullopt},
        {"80 characters with marks", [&](ControllerProfile& p) { p.name = times(80, eAcute); }, std::nullopt},
        {"81 characters with marks", [&](ControllerProfile& p) { p.name = times(81, eAcute); },
         "Profile name is empty or too long."},
        {"80 after trimming", [&](ControllerProfile& p) { p.name = "  " + times(80, "x") + "\n"; }, std::nullopt},
        {"only spaces", [](ControllerProfile& p) { p.name = "   "; }, "Profile name is empty or too long."},
        {"zero-width joiner left after trimming", [](ControllerProfile& p) { p.name = " \u200D "; },
         "Profile name contains control characters."},
        {"tab inside", [](ControllerProfile& p) { p.name = "My\tProfile"; }, "Profile name contains control characters."},
        {"64 identifiers", [](ControllerProfile& p) { p.bundleIdentifiers = repeated(64, "com.example.app"); }, std::nullopt},
        {"65 identifiers", [](ControllerProfile& p) { p.bundleIdentifiers = repeated(65, "com.example.app"); },
         "Too many app identifiers."},
        {"empty identifier", [](ControllerProfile& p) { p.bundleIdentifiers.push_back(""); },
         "App identifiers is empty or too long."},
        {"200-character identifier", [](ControllerProfile& p) { p.bundleIdentifiers.push_back(times(200, "a")); }, std::nullopt},
        {"201-character identifier", [](ControllerProfile& p) { p.bundleIdentifiers.push_back(times(201, "a")); },
         "App identifiers is empty or too long."},
        {"65 keywords", [](ControllerProfile& p) { p.windowTitleKeywords = repeated(65, "Figma"); },
         "Too many window-title keywords."},
        {"121-character keyword", [](ControllerProfile& p) { p.windowTitleKeywords.push_back(times(121, "k")); },
         "Window-title keywords is empty or too long."},
        {"keyword with a newline inside", [](ControllerProfile& p) { p.windowTitleKeywords.push_back("a\nb"); },
         "Window-title keywords contains control characters."},
        {"20 bindings", [](ControllerProfile& p) { p.bindings = entries(20); }, "Too many button bindings."},
        {"unknown control", [](ControllerProfile& p) { p.bindings.erase("cross"); p.bindings["jump"] = "copy"; },
         "Unknown button: jump."},
        {"unknown action", [](ControllerProfile& p) { p.bindings["cross"] = "teleport"; }, "Unknown action: teleport."},
        // The file's own text is quoted as a short excerpt on one line.
        {"unknown action of 200,022 characters", [](ControllerProfile& p) { p.bindings["cross"] = times(200'022, "x"); },
         "Unknown action: " + times(39, "x") + "…."},
        {"unknown control with a line break and a right-to-left override",
         [](ControllerProfile& p) { p.bindings.erase("cross"); p.bindings["ju\nmp\u202E"] = "copy"; },
         "Unknown button: ju\uFFFDmp\uFFFD."},
        {"unknown gyro action cut beside its marks", [](ControllerProfile& p) {
             // The excerpt keeps 39 characters and then an ellipsis. This text has 41: 38 letters,
             // two accented ones and a line separator, so the cut falls after the first accented
             // letter. Counting scalars instead would stop at its bare "e" and lose the accent.
             p.gyro.gestureBindings["shake"] = times(38, "a") + "e\u0301e\u0301\u2028";
         }, "Unknown action: " + times(38, "a") + "e\u0301…."},
        {"13 touch gestures", [](ControllerProfile& p) { p.touchpad.gestureBindings = entries(13); },
         "Too many touch gesture bindings."},
        {"unknown touch gesture", [](ControllerProfile& p) { p.touchpad.gestureBindings["pinch"] = "zoomIn"; },
         "Unknown touch gesture: pinch."},
        {"unknown gyro gesture", [](ControllerProfile& p) { p.gyro.gestureBindings["roll"] = "back"; },
         "Unknown gyro gesture: roll."},
        {"unknown gyro action", [](ControllerProfile& p) { p.gyro.gestureBindings["shake"] = "Copy"; }, "Unknown action: Copy."},
        {"pointer speed 300", [](ControllerProfile& p) { p.pointer.speed = 300; }, std::nullopt},
        {"pointer speed 1600", [](ControllerProfile& p) { p.pointer.speed = 1600; }, std::nullopt},
        {"pointer speed 299.99", [](ControllerProfile& p) { p.pointer.speed = 299.99; },
         "Pointer speed is outside the supported range."},
        {"acceleration 2.61", [](ControllerProfile& p) { p.pointer.acceleration = 2.61; },
         "Pointer acceleration is outside the supported range."},
        {"dead zone 0.04", [](ControllerProfile& p) { p.pointer.deadZone = 0.04; },
         "Pointer dead zone is outside the supported range."},
        {"scroll speed 1800", [](ControllerProfile& p) { p.pointer.scrollSpeed = 1800; }, std::nullopt},
        {"scroll speed 1801", [](ControllerProfile& p) { p.pointer.scrollSpeed = 1801; },
         "Scroll speed is outside the supported range."},
        {"scroll acceleration 0.99", [](ControllerProfile& p) { p.pointer.scrollAcceleration = 0.99; },
         "Scroll acceleration is outside the supported range."},
        {"scroll dead zone 0.36", [](ControllerProfile& p) { p.pointer.scrollDeadZone = 0.36; },
         "Scroll dead zone is outside the supported range."},
        {"touch pointer 0.34", [](ControllerProfile& p) { p.touchpad.pointerSensitivity = 0.34; },
         "Touchpad pointer sensitivity is outside the supported range."},
        {"touch scroll 2.21", [](ControllerProfile& p) { p.touchpad.scrollSensitivity = 2.21; },
         "Touchpad scroll sensitivity is outside the supported range."},
        {"shake 3.61", [](ControllerProfile& p) { p.gyro.shakeThreshold = 3.61; }, "Shake force is outside the supported range."},
        {"tilt 0.88", [](ControllerProfile& p) { p.gyro.tiltThreshold = 0.88; }, std::nullopt},
        {"tilt 0.8800001", [](ControllerProfile& p) { p.gyro.tiltThreshold = 0.8800001; },
         "Tilt angle is outside the supported range."},
        {"twist 6.01", [](ControllerProfile& p) { p.gyro.rotationThreshold = 6.01; }, "Twist speed is outside the supported range."},
        {"NaN speed", [=](ControllerProfile& p) { p.pointer.speed = nan; }, "Pointer speed is outside the supported range.", false},
        {"infinite twist", [=](ControllerProfile& p) { p.gyro.rotationThreshold = inf; },
         "Twist speed is outside the supported range.", false},
        // The first failing check is reported: the name before the numbers.
        {"bad name and bad speed", [](ControllerProfile& p) { p.name = ""; p.pointer.speed = 1; },
         "Profile name is empty or too long."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new copy for each row, so changes do not add up and the row's own fault is the one
        // reported.
        ControllerProfile profile = ControllerProfile::figma();
        row.change(profile);
        // The rows hold only the message because a refused value is always an invalidValue error
        // here; an absent message becomes an absent error, the form both helpers return.
        const auto expected = row.message ? std::optional(ProfileTransferError::invalidValue(*row.message)) : std::nullopt;

        // Export refuses what import would refuse ...
        EXPECT_EQ(encodeError(profile), expected);
        // ... and a hand-made file carrying the same profile is refused with the same message.
        if (row.representable) {
            // encode would throw for this profile, so the envelope comes from a valid file and the
            // faulty profile is put into it as JSON. That is the only way here to bring such
            // values before decode.
            Json file = validFile();
            file["profile"] = toJson(profile);
            EXPECT_EQ(decodeError(file.dump()), expected);
        }
    }
}

TEST(ProfileTransferEncode, OutputIsPrettySortedAndReadsBack) {
    ControllerProfile profile = ControllerProfile::figma();
    // The slash is there for the escaping check below. JSON allows it to be written either bare or
    // as "\/", and the output is expected to use the bare form.
    profile.bundleIdentifiers.push_back("com.example/figma");
    // The extra 0.75 seconds cannot be stored in the date text, so the test can tell rounding down
    // from rounding to the nearest second.
    const std::string file = ProfileTransfer::encode(profile, kExportTime + 0.75);

    // Keys sorted in every object, one member per line, "/" not escaped.
    auto at = [&](std::string_view key) { return file.find("\"" + std::string(key) + "\":"); };
    // Positions in the text stand for the order of the keys. The search includes both quotes and
    // the colon, so a value, or a longer key such as "pointerSensitivity", is not taken for the
    // key.
    EXPECT_LT(at("exportedAt"), at("format"));
    EXPECT_LT(at("format"), at("profile"));
    EXPECT_LT(at("profile"), at("version"));
    const char* profileKeys[] = {"bindings", "bundleIdentifiers", "gyro", "kind",
                                 "name", "pointer", "touchpad", "windowTitleKeywords"};
    // Comparing each key with its left neighbour is enough, because order carries over along the
    // chain.
    for (std::size_t i = 1; i < std::size(profileKeys); ++i) EXPECT_LT(at(profileKeys[i - 1]), at(profileKeys[i]));
    // The line breaks and the two leading spaces are part of the search text, so this fixes the
    // indent as well as one member per line.
    EXPECT_NE(file.find("\n  \"format\": \"com.brivelton.joyharbor.profile\",\n"), std::string::npos);
    // The time passed in ended in 40.75 seconds. Rounding to the nearest would have given 41 here.
    EXPECT_NE(file.find("\"exportedAt\": \"2025-06-15T15:06:40Z\""), std::string::npos);
    EXPECT_NE(file.find("com.example/figma"), std::string::npos);

    // Equal to the input apart from the export time's fractional seconds.
    const SharedControllerProfile shared = ProfileTransfer::decode(file);
    // Compares the whole envelope, so format, version, time and profile are all covered. The outer
    // parentheses are needed because the preprocessor would otherwise split the braced list at its
    // commas into extra macro arguments.
    EXPECT_EQ(shared, (SharedControllerProfile{"com.brivelton.joyharbor.profile", 1, kExportTime, profile}));
}

// encode checks a profile before writing it, so this also shows that the built-in profiles stay
// within the limits. A new default outside a range would throw here.
TEST(ProfileTransferEncode, EveryBuiltInProfileRoundTrips) {
    for (const auto& profile : ControllerProfile::defaults()) {
        SCOPED_TRACE(std::string(profile.id()));
        // Only the profile is compared; the envelope is covered by the test above.
        EXPECT_EQ(ProfileTransfer::decode(ProfileTransfer::encode(profile, kExportTime)).profile, profile);
    }
}

TEST(ProfileTransferDates, InternetDateTimes) {
    using ProfileTransfer::formatInternetDate;
    using ProfileTransfer::parseInternetDate;
    EXPECT_EQ(formatInternetDate(0), "1970-01-01T00:00:00Z");
    // Rounding goes towards the past, not towards zero: -0.5 becomes -1, the last second of 1969.
    // Plain truncation would give midnight of 1 January 1970.
    EXPECT_EQ(formatInternetDate(-0.5), "1969-12-31T23:59:59Z");  // whole seconds, rounded down
    // 951,782,400 is 11,016 days of 86,400 seconds: 10,957 to the start of 2000, then 31 for
    // January and 28 for February. It lands on a leap day, which 2000 has because it is divisible
    // by 400.
    EXPECT_EQ(formatInternetDate(951'782'400), "2000-02-29T00:00:00Z");
    // Neither NaN nor 1e300 has a calendar date. Converting such a double to an integer is
    // undefined in C++, so these values must be turned away before any conversion.
    EXPECT_THROW(formatInternetDate(std::numeric_limits<double>::quiet_NaN()), JsonError);
    EXPECT_THROW(formatInternetDate(1e300), JsonError);

    EXPECT_EQ(parseInternetDate("2000-02-29T00:00:00Z"), 951'782'400.0);
    // The offset is subtracted from the local time: 01:30 minus +01:30 is midnight UTC. In the
    // next case 22:00 minus -02:00 is 24:00, which carries over into 29 February.
    EXPECT_EQ(parseInternetDate("2000-02-29T01:30:00+01:30"), 951'782'400.0);
    EXPECT_EQ(parseInternetDate("2000-02-28T22:00:00-02:00"), 951'782'400.0);
    // Each text breaks one rule: a leap day in a common year, hour 24, minute 60, a space for the
    // "T", a small "z", an offset without its colon, a sign before the year, a one-digit month,
    // and no text at all.
    for (const char* bad : {"2001-02-29T00:00:00Z", "2000-02-29T24:00:00Z", "2000-02-29T00:60:00Z",
                            "2000-02-29 00:00:00Z", "2000-02-29T00:00:00z", "2000-02-29T00:00:00+0100",
                            "+2000-02-29T00:00:00Z", "2000-2-29T00:00:00Z", ""}) {
        EXPECT_EQ(parseInternetDate(bad), std::nullopt) << bad;
    }
}

TEST(ProfileTransferFilename, SuggestedNames) {
    struct Row {
        ProfileKind kind;
        std::string name;
        std::string expected;
    };
    // A run of unusable characters becomes one hyphen, and hyphens at either end are dropped: in
    // "My Profile (2)" the space and bracket between "Profile" and "2" give a single hyphen, and
    // the closing bracket vanishes. Letters of other scripts are kept, so a name is not reduced to
    // ASCII. The fallback is used as it stands, which is why videoEditing keeps its capital
    // letter.
    const Row rows[] = {
        {ProfileKind::codex, "My Profile (2)", "my-profile-2.joyharbor-profile"},
        {ProfileKind::figma, "!!! ... ???", "figma.joyharbor-profile"},
        {ProfileKind::videoEditing, "   ", "videoEditing.joyharbor-profile"},
        {ProfileKind::codex, "Music & media", "music-media.joyharbor-profile"},
        {ProfileKind::codex, "--a--b  c--", "a-b-c.joyharbor-profile"},
        {ProfileKind::codex, "snake_case Name", "snake_case-name.joyharbor-profile"},
        {ProfileKind::codex, "Über Straße", "über-straße.joyharbor-profile"},
        {ProfileKind::codex, "Cafe\u0301 Noir", "cafe\u0301-noir.joyharbor-profile"},  // the mark stays
        {ProfileKind::codex, "日本語 プロファイル", "日本語-プロファイル.joyharbor-profile"},
        {ProfileKind::codex, "Ω-Profil ٣", "ω-profil-٣.joyharbor-profile"},
        {ProfileKind::codex, "a/b\\c:d", "a-b-c-d.joyharbor-profile"},
        {ProfileKind::codex, "tab\there", "tab-here.joyharbor-profile"},
    };
    for (const auto& row : rows) {
        // Every row starts from the same profile and sets only kind and name. The kind shows up in
        // the result just where the name leaves nothing usable.
        ControllerProfile profile = ControllerProfile::codex();
        profile.kind = row.kind;
        profile.name = row.name;
        EXPECT_EQ(ProfileTransfer::safeFilename(profile), row.expected) << row.name;
    }
}

TEST(ProfileTransferFilename, LongNamesFitInto255BytesOnCharacterBoundaries) {
    // This is 18 bytes long, which leaves 255 - 18 = 237 bytes for the stem. The lengths 236 and
    // 237 below come from that.
    const std::string extension = ".joyharbor-profile";
    ControllerProfile profile = ControllerProfile::codex();

    // Three-byte characters (e + combining acute): the cut never separates a mark from its letter.
    profile.name = times(200, "e\u0301");
    std::string name = ProfileTransfer::safeFilename(profile);
    EXPECT_LE(name.size(), 255u);
    // Has to hold before the stem is cut out: were the name shorter than the extension, the
    // unsigned subtraction would wrap.
    ASSERT_TRUE(name.ends_with(extension));
    std::string stem = name.substr(0, name.size() - extension.size());
    // The 200 characters take 600 bytes, and 237 / 3 = 79 of them fit exactly. The division leaves
    // no remainder, so the result fills the limit to the last byte.
    EXPECT_EQ(stem, times(237 / 3, "e\u0301"));
    EXPECT_TRUE(isValidUtf8(name));

    // A cut that ends on a separator drops it rather than leaving a dangling hyphen.
    profile.name = times(236, "a") + " bc";
    // The cleaned stem is 236 letters and "-bc", 239 bytes. Cutting it to 237 leaves the hyphen at
    // the end, and dropping that gives 236 letters and a name of 254 bytes, one under the limit.
    EXPECT_EQ(ProfileTransfer::safeFilename(profile), times(236, "a") + extension);

    // Exactly fitting names are kept whole.
    profile.name = times(237, "z");
    // 237 + 18 is exactly 255, so the limit is inclusive and nothing is cut.
    EXPECT_EQ(ProfileTransfer::safeFilename(profile), times(237, "z") + extension);
    EXPECT_EQ(ProfileTransfer::safeFilename(profile).size(), 255u);
}

}  // namespace
}  // namespace jh
