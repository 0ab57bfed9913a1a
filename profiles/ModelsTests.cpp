/*
 * Tests the stored form of profiles: what may be absent, what must fail, what the error says and
 * what is written back. Most reading tests take one old stored record, change a single thing in
 * its JSON and decode the whole profile, so a failure points at that change. Writing is tested by
 * round trips through text and by numbers that JSON cannot hold. The last tests cover equality,
 * the touchpad preset and the reading of lists.
 */
#include "profiles/Models.h"
#include "profiles/ProfileJson.h"

#include "profiles/ExpandedProfileCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace jh {
namespace {

// A stored profile as an older build wrote it: no keywords, no gyro block, only
// the four original pointer keys, the legacy one-finger flag.
Json oldStoredProfile() {
    // Parsed anew on each call, so a case can edit its copy freely. Some values matter to later
    // checks: 900 is an integer where a double is read, "warpDrive" names no action, and the
    // legacy flag is false, which is not what its absence means.
    return jsonParse(R"({
        "kind": "finder",
        "name": "Finder",
        "bundleIdentifiers": ["com.apple.finder"],
        "bindings": {"cross": "mouseLeftClick", "circle": "warpDrive"},
        "pointer": {"source": "left", "speed": 900, "acceleration": 1.65, "deadZone": 0.16},
        "touchpad": {"oneFingerPointer": false, "twoFingerScroll": true, "pointerSensitivity": 1,
                     "scrollSensitivity": 1.0, "gestureBindings": {"oneFingerTap": "mouseLeftClick"}}
    })");
}

// One edit of the old record with the outcome it must have. `what` labels the failures reported
// while the case runs.
struct DecodeCase {
    const char* what;
    // Works on the raw JSON before decoding, so it can also remove keys or give them the wrong
    // type.
    std::function<void(Json&)> edit;
    // Null when the read must fail; else a check of the decoded profile.
    std::function<void(const ControllerProfile&)> check;
};

void runDecodeCases(const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = oldStoredProfile();
        c.edit(json);
        // An empty std::function tests as false, so a nullptr in the table selects the branch that
        // expects a throw.
        if (!c.check) {
            EXPECT_THROW(controllerProfileFromJson(json), JsonError);
            continue;
        }
        // Without this catch an unexpected error would leave the test body and the remaining cases
        // would not run.
        try {
            c.check(controllerProfileFromJson(json));
        } catch (const JsonError& error) {
            ADD_FAILURE() << "unexpected JsonError: " << error.what();
        }
    }
}

TEST(ControllerProfileJsonTest, OptionalKeysTakeTheirDefaults) {
    // Speed is a parameter because one case stores 700 and expects the other three scroll values
    // to stay at their defaults.
    const auto defaultScroll = [](const StickPointerSettings& p, double speed) {
        EXPECT_EQ(p.scrollSource, ControllerStick::right);
        EXPECT_EQ(p.scrollSpeed, speed);
        // Written as literals, not through the constants of StickPointerSettings, so a changed
        // default fails here: it would alter what records without the scroll keys mean. Exact
        // comparison works because both sides come from the same decimal literal.
        EXPECT_EQ(p.scrollAcceleration, 1.35);
        EXPECT_EQ(p.scrollDeadZone, 0.18);
    };
    // The lambdas capture defaultScroll by reference, which holds because the table is used up
    // within this call.
    runDecodeCases({
        {"old record", [](Json&) {},
         [&](const ControllerProfile& p) {
             EXPECT_EQ(p.kind, ProfileKind::finder);
             EXPECT_TRUE(p.windowTitleKeywords.empty());
             EXPECT_EQ(p.gyro, GyroSettings::shakeOnly());
             EXPECT_EQ(p.pointer.source, ControllerStick::left);
             EXPECT_EQ(p.pointer.speed, 900.0);  // written as an integer
             defaultScroll(p.pointer, 1050);
             EXPECT_EQ(p.touchpad.pointerSensitivity, 1.0);
         }},
        {"nulls count as missing",
         [](Json& j) {
             // These four keys are optional, and null reads like absence for them. A required key
             // gets no such treatment: a null name fails in FaultsFailTheWholeProfile.
             j["windowTitleKeywords"] = nullptr;
             j["gyro"] = nullptr;
             j["pointer"]["scrollSource"] = nullptr;
             j["pointer"]["scrollSpeed"] = nullptr;
         },
         [&](const ControllerProfile& p) {
             EXPECT_TRUE(p.windowTitleKeywords.empty());
             EXPECT_EQ(p.gyro, GyroSettings::shakeOnly());
             defaultScroll(p.pointer, 1050);
         }},
        {"one scroll key present, the others default", [](Json& j) { j["pointer"]["scrollSpeed"] = 700; },
         [&](const ControllerProfile& p) { defaultScroll(p.pointer, 700); }},
        {"all scroll keys present",
         [](Json& j) {
             // The chosen values all differ from the defaults, so a key that was ignored would
             // show.
             j["pointer"]["scrollSource"] = "off";
             j["pointer"]["scrollSpeed"] = 400.5;
             j["pointer"]["scrollAcceleration"] = 2;
             // Zero is a stored value and not an absence: it must come back as 0, not as the
             // default 0.18. It is also an integer read into a double, like the 2 above.
             j["pointer"]["scrollDeadZone"] = 0;
         },
         [](const ControllerProfile& p) {
             EXPECT_EQ(p.pointer.scrollSource, ControllerStick::off);
             EXPECT_EQ(p.pointer.scrollSpeed, 400.5);
             EXPECT_EQ(p.pointer.scrollAcceleration, 2.0);
             EXPECT_EQ(p.pointer.scrollDeadZone, 0.0);
         }},
        {"keywords present", [](Json& j) { j["windowTitleKeywords"] = Json::array({"Google Meet", ""}); },
         [](const ControllerProfile& p) { EXPECT_EQ(p.windowTitleKeywords, (std::vector<std::string>{"Google Meet", ""})); }},
        {"unknown binding text survives and does nothing", [](Json&) {},
         [](const ControllerProfile& p) {
             // Decoding keeps the text, and `action` turns it into `none` at lookup. An action
             // name this build does not know therefore survives being read and written again.
             EXPECT_EQ(p.bindings.at("circle"), "warpDrive");
             EXPECT_EQ(p.action(ControllerInput::circle), MappedAction::none);
             EXPECT_EQ(p.action(ControllerInput::cross), MappedAction::mouseLeftClick);
             EXPECT_EQ(p.action(ControllerInput::square), MappedAction::none);  // unbound
         }},
        {"binding keys are not checked either", [](Json& j) { j["bindings"]["jetpack"] = "copy"; },
         [](const ControllerProfile& p) { EXPECT_EQ(p.bindings.at("jetpack"), "copy"); }},
        {"unknown keys ignored at every level",
         [](Json& j) {
             j["colour"] = "blue";
             j["pointer"]["wobble"] = 3;
             j["touchpad"]["pressure"] = true;
             // The old record has no gyro block, so a complete one goes in before the stray key; a
             // block holding "spin" alone would fail for its missing keys.
             j["gyro"] = toJson(GyroSettings::shakeOnly());
             j["gyro"]["spin"] = 1;
         },
         [](const ControllerProfile& p) { EXPECT_EQ(p.gyro, GyroSettings::shakeOnly()); }},
        {"out-of-range numbers stay as read",
         [](Json& j) {
             // Reading does not clamp. The engines bring numbers into range when they use them, so
             // the record still equals what was stored.
             j["pointer"]["speed"] = 99999;
             j["pointer"]["deadZone"] = -2.5;
         },
         [](const ControllerProfile& p) {
             EXPECT_EQ(p.pointer.speed, 99999.0);
             EXPECT_EQ(p.pointer.deadZone, -2.5);
         }},
    });
}

TEST(ControllerProfileJsonTest, OneFingerModeAndTheLegacyFlag) {
    struct Case {
        const char* what;
        // Null in this table means the key is left out, so a stored null is not what these cases
        // try.
        Json mode;    // null: key absent
        Json legacy;  // null: key absent
        std::optional<TouchpadMotionMode> expected;  // none: the read fails
    };
    // The row with neither key expects pointer although TouchpadSettings itself starts at scroll.
    // The misspelt "pointers" stands beside a valid legacy flag to show that a bad mode fails and
    // does not fall back to the flag.
    const Case cases[] = {
        {"legacy false", Json(), false, TouchpadMotionMode::scroll},
        {"legacy true", Json(), true, TouchpadMotionMode::pointer},
        {"neither key", Json(), Json(), TouchpadMotionMode::pointer},
        {"mode wins over legacy", "gesturesOnly", true, TouchpadMotionMode::gesturesOnly},
        {"mode alone", "scroll", Json(), TouchpadMotionMode::scroll},
        {"mode not a case name, legacy present", "pointers", true, std::nullopt},
        {"mode capitalised", "Pointer", Json(), std::nullopt},
        {"mode not text", 1, Json(), std::nullopt},
        {"legacy not a boolean", Json(), "yes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = oldStoredProfile();
        // A reference into `json`, so the edits below change the record that is decoded
        // afterwards.
        Json& touchpad = json["touchpad"];
        // The old record carries the flag as false. Left in place, it would make the row with
        // neither key read as scroll and not as pointer.
        touchpad.erase("oneFingerPointer");
        if (!c.mode.is_null()) touchpad["oneFingerMode"] = c.mode;
        if (!c.legacy.is_null()) touchpad["oneFingerPointer"] = c.legacy;
        if (!c.expected) {
            EXPECT_THROW(controllerProfileFromJson(json), JsonError);
            continue;
        }
        const auto profile = controllerProfileFromJson(json);
        // Dereferencing is valid here because rows without an expected mode have already moved on.
        EXPECT_EQ(profile.touchpad.oneFingerMode, *c.expected);
        // Written back, only the mode remains.
        const Json written = toJson(profile.touchpad);
        EXPECT_EQ(written.at("oneFingerMode"), caseName(*c.expected));
        EXPECT_FALSE(written.contains("oneFingerPointer"));
    }
}

TEST(ControllerProfileJsonTest, FaultsFailTheWholeProfile) {
    // The unedited record decodes, as the "old record" case shows, so the throw must come from the
    // edit. Faults in optional parts count as well: keywords may be absent, but not a single
    // string.
    runDecodeCases({
        {"kind capitalised", [](Json& j) { j["kind"] = "Finder"; }, nullptr},
        {"kind unknown", [](Json& j) { j["kind"] = "browser"; }, nullptr},
        {"kind missing", [](Json& j) { j.erase("kind"); }, nullptr},
        {"name not text", [](Json& j) { j["name"] = 5; }, nullptr},
        {"name null", [](Json& j) { j["name"] = nullptr; }, nullptr},
        {"bundle identifiers missing", [](Json& j) { j.erase("bundleIdentifiers"); }, nullptr},
        {"bundle identifier not text", [](Json& j) { j["bundleIdentifiers"].push_back(7); }, nullptr},
        {"keywords a single string", [](Json& j) { j["windowTitleKeywords"] = "Slack"; }, nullptr},
        {"bindings missing", [](Json& j) { j.erase("bindings"); }, nullptr},
        {"binding value not text", [](Json& j) { j["bindings"]["cross"] = true; }, nullptr},
        {"bindings an array", [](Json& j) { j["bindings"] = Json::array(); }, nullptr},
        {"pointer missing", [](Json& j) { j.erase("pointer"); }, nullptr},
        {"pointer speed missing", [](Json& j) { j["pointer"].erase("speed"); }, nullptr},
        {"pointer speed as text", [](Json& j) { j["pointer"]["speed"] = "900"; }, nullptr},
        {"pointer source unknown", [](Json& j) { j["pointer"]["source"] = "middle"; }, nullptr},
        // An enumeration present with an unknown value never falls back to its default.
        {"scroll source unknown", [](Json& j) { j["pointer"]["scrollSource"] = "up"; }, nullptr},
        {"scroll speed as text", [](Json& j) { j["pointer"]["scrollSpeed"] = "fast"; }, nullptr},
        {"touchpad missing", [](Json& j) { j.erase("touchpad"); }, nullptr},
        {"two-finger scroll as text", [](Json& j) { j["touchpad"]["twoFingerScroll"] = "yes"; }, nullptr},
        {"gesture bindings missing", [](Json& j) { j["touchpad"].erase("gestureBindings"); }, nullptr},
        {"gyro block partial",
         [](Json& j) {
             // Starts from a complete block and removes one key, so that key alone is at fault.
             // Unlike the pointer's scroll keys, rotationThreshold has no default to fall back on
             // once the block is present.
             j["gyro"] = toJson(GyroSettings::shakeOnly());
             j["gyro"].erase("rotationThreshold");
         },
         nullptr},
        {"gyro block not an object", [](Json& j) { j["gyro"] = true; }, nullptr},
    });
    // Checked apart from the table, whose edits begin with an object: here the top-level value
    // itself is of the wrong kind.
    EXPECT_THROW(controllerProfileFromJson(Json::array()), JsonError);
    EXPECT_THROW(controllerProfileFromJson(Json("codex")), JsonError);
}

TEST(ControllerProfileJsonTest, ErrorsSayWhereTheFaultIs) {
    Json json = oldStoredProfile();
    json["gyro"] = toJson(GyroSettings::shakeOnly());
    json["gyro"].erase("rotationThreshold");
    try {
        controllerProfileFromJson(json);
        // Reached when nothing was thrown. FAIL returns from the test, so the list check further
        // down would then be skipped.
        FAIL() << "expected a JsonError";
    } catch (const JsonError& error) {
        const std::string message = error.what();
        // The block's name comes from the prefix added by `within`, the key's name from the read
        // inside it; both have to survive in one message.
        EXPECT_NE(message.find("gyro"), std::string::npos) << message;
        EXPECT_NE(message.find("rotationThreshold"), std::string::npos) << message;
    }

    // The valid codex profile in front puts the fault at index 1, which tells a position counted
    // from 1, "profile 2", from a bare index.
    Json list = Json::array({toJson(ControllerProfile::codex()), oldStoredProfile()});
    list[1]["pointer"]["source"] = "middle";
    try {
        controllerProfilesFromJson(list);
        FAIL() << "expected a JsonError";
    } catch (const JsonError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("profile 2"), std::string::npos) << message;
        // The rejected text is quoted as well, so the message shows what was stored and not just
        // where.
        EXPECT_NE(message.find("middle"), std::string::npos) << message;
    }
}

TEST(ControllerProfileJsonTest, WritesEveryFieldAndReadsBackEqual) {
    // Lists the keys in the order the JSON object iterates them, which is alphabetical and not the
    // order of writing: "kind" is written first but stands fourth in the expected list.
    const auto keys = [](const Json& object) {
        std::vector<std::string> names;
        for (const auto& [key, value] : object.items()) names.push_back(key);
        return names;
    };
    // The old record has six keys and comes back with eight, gaining "gyro" and
    // "windowTitleKeywords". Its pointer block grows from four keys to eight, and the legacy flag
    // gives way to "oneFingerMode". Exact lists also catch a key too many.
    const Json written = toJson(controllerProfileFromJson(oldStoredProfile()));
    EXPECT_EQ(keys(written), (std::vector<std::string>{"bindings", "bundleIdentifiers", "gyro", "kind", "name", "pointer",
                                                       "touchpad", "windowTitleKeywords"}));
    EXPECT_EQ(keys(written.at("pointer")),
              (std::vector<std::string>{"acceleration", "deadZone", "scrollAcceleration", "scrollDeadZone", "scrollSource",
                                        "scrollSpeed", "source", "speed"}));
    EXPECT_EQ(keys(written.at("touchpad")), (std::vector<std::string>{"gestureBindings", "oneFingerMode",
                                                                      "pointerSensitivity", "scrollSensitivity",
                                                                      "twoFingerScroll"}));
    EXPECT_EQ(keys(written.at("gyro")), (std::vector<std::string>{"enabled", "gestureBindings", "rotationThreshold",
                                                                  "shakeThreshold", "tiltThreshold"}));
    // No keywords are written as an empty array, not as null and not by leaving the key out.
    EXPECT_EQ(written.at("windowTitleKeywords"), Json::array());

    // Every built-in profile, and an edited one with odd but storable values.
    std::vector<ControllerProfile> profiles = ControllerProfile::defaults();
    ControllerProfile odd = ControllerProfile::chrome();
    // Quotation marks, a combining accent and a flag must return byte for byte, since names are
    // compared as plain strings.
    odd.name = "Navigateurs “web” · é\u0301 🇬🇧";
    odd.bundleIdentifiers = {"org.example.b", "org.example.a*"};
    odd.windowTitleKeywords = {"Docs", "Sheets"};
    odd.bindings["cross"] = "notAnAction";
    // Filled by position in the member order of StickPointerSettings, so reordering that struct
    // would change this line's meaning: scrollSpeed is -1 and scrollDeadZone 1e-9. The negative
    // speed shows that neither direction clamps, the tiny fraction that the text keeps a double's
    // exact value.
    odd.pointer = {ControllerStick::right, 12345.5, 0.1, 0.999, ControllerStick::off, -1, 5, 1e-9};
    odd.touchpad.oneFingerMode = TouchpadMotionMode::gesturesOnly;
    odd.touchpad.twoFingerScroll = false;
    // An empty map has to come back empty, not filled with the preset's gestures.
    odd.touchpad.gestureBindings.clear();
    odd.gyro.enabled = false;
    odd.gyro.tiltThreshold = 0.1;
    odd.gyro.gestureBindings["tiltLeft"] = "back";
    profiles.push_back(odd);

    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.name);
        // Goes through text and not just through Json values, so the printing and parsing of
        // numbers and strings are covered too.
        EXPECT_EQ(controllerProfileFromJson(jsonParse(jsonDump(toJson(profile)))), profile);
        // The second argument selects jsonDump's other form, which must decode to the same
        // profile.
        EXPECT_EQ(controllerProfileFromJson(jsonParse(jsonDump(toJson(profile), true))), profile);
    }
    EXPECT_EQ(controllerProfilesFromJson(jsonParse(jsonDump(toJson(profiles)))), profiles);
}

TEST(ControllerProfileJsonTest, WriterRefusesNonFiniteNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The edits reach all three settings blocks and use NaN and both infinities, none of which has
    // a JSON notation.
    const std::pair<const char*, std::function<void(ControllerProfile&)>> edits[] = {
        {"pointer speed NaN", [&](ControllerProfile& p) { p.pointer.speed = nan; }},
        {"scroll dead zone infinite", [&](ControllerProfile& p) { p.pointer.scrollDeadZone = inf; }},
        {"touch sensitivity -infinite", [&](ControllerProfile& p) { p.touchpad.scrollSensitivity = -inf; }},
        {"shake threshold NaN", [&](ControllerProfile& p) { p.gyro.shakeThreshold = nan; }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        ControllerProfile profile = ControllerProfile::codex();
        edit(profile);
        EXPECT_THROW(toJson(profile), JsonError);
        // The sound profile comes first, so this shows that a later bad entry fails the whole list
        // and is not left out of it.
        EXPECT_THROW(toJson(std::vector<ControllerProfile>{ControllerProfile::general(), profile}), JsonError);
    }
    try {
        ControllerProfile profile = ControllerProfile::codex();
        profile.pointer.deadZone = nan;
        toJson(profile);
        FAIL() << "expected a JsonError";
    } catch (const JsonError& error) {
        // The message must name the offending key, as "a number cannot be written" would not tell
        // which of a profile's many numbers it was.
        EXPECT_NE(std::string(error.what()).find("deadZone"), std::string::npos) << error.what();
    }
}

TEST(ControllerProfileTest, IdentityAndEquality) {
    // Member order in the stored text does not matter for maps.
    const auto a = controllerProfileFromJson(jsonParse(R"({"kind":"slack","name":"S","bundleIdentifiers":["x","y"],
        "bindings":{"cross":"copy","circle":"paste"},
        "pointer":{"source":"left","speed":900,"acceleration":1.65,"deadZone":0.16},
        "touchpad":{"twoFingerScroll":true,"pointerSensitivity":1,"scrollSensitivity":1,"gestureBindings":{}}})"));
    // Holds the same data as `a` with the keys in another order and some numbers spelt
    // differently, such as 900.0 for 900. Neither text has a one-finger key or a gyro block, so
    // both sides take the same fallbacks.
    const auto b = controllerProfileFromJson(jsonParse(R"({"bindings":{"circle":"paste","cross":"copy"},"kind":"slack",
        "bundleIdentifiers":["x","y"],"name":"S","touchpad":{"gestureBindings":{},"scrollSensitivity":1.0,
        "pointerSensitivity":1.0,"twoFingerScroll":true},
        "pointer":{"deadZone":0.16,"acceleration":1.65,"speed":900.0,"source":"left"}})"));
    EXPECT_EQ(a, b);

    auto reordered = a;
    // Identifiers are a list, whose order counts in the comparison because the icon lookup tries
    // them in that order.
    reordered.bundleIdentifiers = {"y", "x"};
    EXPECT_NE(reordered, a);

    auto renamed = a;
    renamed.name = "Slack";
    // The id comes from the kind alone, so renaming keeps it while equality, which covers the
    // name, is lost.
    EXPECT_EQ(renamed.id(), a.id());
    EXPECT_EQ(a.id(), "slack");
    EXPECT_NE(renamed, a);
}

TEST(TouchpadSettingsTest, TrackpadDefaultPreset) {
    const TouchpadSettings& preset = TouchpadSettings::trackpadDefault();
    EXPECT_EQ(preset.oneFingerMode, TouchpadMotionMode::scroll);
    EXPECT_TRUE(preset.twoFingerScroll);
    EXPECT_EQ(preset.pointerSensitivity, 1.0);
    EXPECT_EQ(preset.scrollSensitivity, 1.0);
    // One for each row in trackpadDefault. A repeated gesture would not add an entry to the map,
    // so seven also means that the gestures are distinct.
    EXPECT_EQ(preset.gestureBindings.size(), 7u);
    EXPECT_EQ(preset.action(TouchGesture::twoFingerTap), MappedAction::mouseRightClick);
    EXPECT_EQ(preset.action(TouchGesture::oneFingerLongPress), MappedAction::mouseLeftClick);
    EXPECT_EQ(preset.action(TouchGesture::twoFingerSwipeDown), MappedAction::showDesktop);
    // This gesture and the next have no row in the preset, so they show what an unbound one
    // resolves to.
    EXPECT_EQ(preset.action(TouchGesture::oneFingerSwipeLeft), MappedAction::none);
    EXPECT_EQ(preset.action(TouchGesture::twoFingerLongPress), MappedAction::none);
    EXPECT_EQ(&TouchpadSettings::trackpadDefault(), &preset);  // built once
}

TEST(ControllerProfileJsonTest, ListReading) {
    EXPECT_TRUE(controllerProfilesFromJson(Json::array()).empty());
    // An empty object holds no profiles either, but it is refused: the list must be an array even
    // when there is nothing in it.
    EXPECT_THROW(controllerProfilesFromJson(Json::object()), JsonError);
    // The kind is valid and is read first, so the failure comes from the missing name, and one
    // such entry fails the whole list.
    EXPECT_THROW(controllerProfilesFromJson(jsonParse(R"([{"kind":"codex"}])")), JsonError);
}

}  // namespace
}  // namespace jh
