// Numbers a hand-edited settings file holds outside their controls' ranges: every
// engine that reads one behaves as with the value its control shows, and the
// stored list keeps what the file said until the user moves the control. Every
// number field of the table is walked, and an engine must read each: its two ends
// make a run do differently.
#include "app/AppModelTestFixture.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace jh::test {
namespace {

using Trace = std::vector<std::string>;

// The active (Codex) profile as every engine can show itself: the left stick
// points, the right scrolls, one finger points and two scroll, motion is on, and
// no gesture is bound, so a detected one is only named.
ControllerProfile baseProfile() {
    ControllerProfile profile = ControllerProfile::codex();
    profile.pointer.source = ControllerStick::left;
    profile.pointer.scrollSource = ControllerStick::right;
    profile.touchpad.oneFingerMode = TouchpadMotionMode::pointer;
    profile.touchpad.twoFingerScroll = true;
    profile.touchpad.gestureBindings.clear();
    profile.gyro = GyroSettings::shakeOnly();
    profile.gyro.gestureBindings.clear();
    return profile;
}

// The stored list, as a hand edit leaves it.
std::string storedList(const std::function<void(ControllerProfile&)>& edit) {
    std::vector<ControllerProfile> list = ControllerProfile::defaults();
    for (auto& profile : list) {
        if (profile.kind != ProfileKind::codex) continue;
        profile = baseProfile();
        edit(profile);
    }
    return jsonDump(toJson(list));
}

// The coordinator started on `stored`, every migration already done, on one
// 1440 × 900 screen with the pointer in its middle.
struct Started {
    Coordinator c;
    explicit Started(const std::string& stored) {
        c.settings.setData(ProfileStore::storageKey, stored);
        for (std::string_view flag :
             {ProfileStore::mouseRefinementKey, ProfileStore::interactionLayersKey,
              ProfileStore::expandedProfileCatalogKey, ProfileStore::stickClickCopyPasteKey,
              ProfileStore::universalL2DictationKey, ProfileStore::universalR2CaptureKey})
            c.settings.setBool(flag, true);
        c.injector.setDisplays({{0, 0, 1440, 900}});
        c.build();
        c.connect();
        c.useProfile(ProfileKind::codex);
        c.forgetOutput();
    }
};

// A stick held at rising deflections for 0.3 s each, then let go: what reached the desktop.
Trace stickDeflections(Coordinator& c, ControllerStick stick) {
    for (const float deflection : {0.03f, 0.2f, 0.4f, 0.6f, 1.0f}) {
        c.m().handle(ControllerEvent::stick(stick, deflection, 0));
        c.queue.advance(0.3);
    }
    c.m().handle(ControllerEvent::stick(stick, 0, 0));
    c.queue.advance(0.1);
    return c.injected();
}

// One finger drawn across, then two.
Trace touchpadStrokes(Coordinator& c) {
    const auto touch = [&](TouchFinger finger, float x, float y, bool active) {
        c.m().handle(ControllerEvent::touch(finger, x, y, active));
    };
    for (int i = 0; i <= 20; ++i) touch(TouchFinger::primary, 0.2f + 0.01f * i, 0.5f, true);
    touch(TouchFinger::primary, 0.4f, 0.5f, false);
    c.queue.advance(1.0);
    for (int i = 0; i <= 20; ++i) {
        touch(TouchFinger::primary, 0.3f, 0.3f + 0.01f * i, true);
        touch(TouchFinger::secondary, 0.5f, 0.3f + 0.01f * i, true);
    }
    touch(TouchFinger::primary, 0.3f, 0.5f, false);
    touch(TouchFinger::secondary, 0.5f, 0.5f, false);
    c.queue.advance(1.0);
    return c.injected();
}

// Tilts, twists and shakes, each weak, middling and strong, with rests between:
// the gestures detected, with the sample that completed each.
Trace motionGestures(Coordinator& c) {
    Trace gestures;
    int index = 0;
    const Connection watch = c.m().lastGyroGesture.observe([&](const std::optional<GyroGesture>& gesture) {
        if (gesture) gestures.push_back(std::string(caseName(*gesture)) + " at " + std::to_string(index));
    });
    const auto feed = [&](double seconds, const std::function<void(ControllerMotionSample&, int)>& shape) {
        for (int i = 0; i < int(seconds / 0.02); ++i, ++index) {
            ControllerMotionSample sample = ControllerMotionSample::resting();
            shape(sample, i);
            sample.timestamp = 100 + 0.02 * index;
            c.m().handle(ControllerEvent::motion(sample));
        }
    };
    const auto rest = [](ControllerMotionSample&, int) {};
    feed(1.0, rest);
    for (const double gravity : {0.3, 0.6, 0.95}) {
        feed(1.0, [gravity](ControllerMotionSample& s, int) { s.gravityX = gravity; });
        feed(1.0, rest);
    }
    for (const double rate : {1.0, 3.0, 7.0}) {
        feed(1.0, [rate](ControllerMotionSample& s, int) { s.rotationZ = rate; });
        feed(1.0, rest);
    }
    for (const double peak : {1.0, 2.0, 4.0}) {
        feed(0.5, [peak](ControllerMotionSample& s, int i) { s.accelerationX = i % 2 ? 0.0 : (i % 4 ? -peak : peak); });
        feed(1.0, rest);
    }
    return gestures;
}

// A run of the engines that shows what a number field holds.
using Probe = std::function<Trace(Coordinator&)>;

// One number field of the table and the run that reads it.
struct FieldCase {
    std::string name;  // "section.key"
    NumberRange range;
    std::function<void(ControllerProfile&, double)> set;
    Probe run;
};

// Each number field, walked from the field table, with its probe; a field without
// one fails, and so does a probe for no field.
std::vector<FieldCase> numberFields(const std::map<std::string, Probe, std::less<>>& probes) {
    std::vector<FieldCase> cases;
    forEachProfileSection([&](const auto& section) {
        using Settings = typename std::remove_cvref_t<decltype(section)>::Settings;
        for (const ProfileField<Settings>& field : section.fields) {
            const auto* member = std::get_if<double Settings::*>(&field.member);
            if (!member) continue;
            const std::string name = std::string(section.key) + "." + std::string(field.key);
            const auto probe = probes.find(name);
            if (probe == probes.end()) {
                ADD_FAILURE() << name << " has no probe: which engine reads it, and how does a run show it?";
                continue;
            }
            const auto set = [in = section.member, m = *member](ControllerProfile& p, double value) {
                (p.*in).*m = value;
            };
            cases.push_back({name, field.range, set, probe->second});
        }
    });
    for (const auto& [name, probe] : probes)
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const FieldCase& c) { return c.name == name; }))
            << name << " is no number field of the table";
    return cases;
}

TEST(StoredSettingsOutOfRange, EnginesReadThemAsTheirControlsShowThemAndTheStoreKeepsThem) {
    const Probe pointer = [](Coordinator& c) { return stickDeflections(c, ControllerStick::left); };
    const Probe scroll = [](Coordinator& c) { return stickDeflections(c, ControllerStick::right); };
    const std::map<std::string, Probe, std::less<>> probes = {
        {"pointer.speed", pointer},
        {"pointer.acceleration", pointer},
        {"pointer.deadZone", pointer},
        {"pointer.scrollSpeed", scroll},
        {"pointer.scrollAcceleration", scroll},
        {"pointer.scrollDeadZone", scroll},
        {"touchpad.pointerSensitivity", touchpadStrokes},
        {"touchpad.scrollSensitivity", touchpadStrokes},
        {"gyro.shakeThreshold", motionGestures},
        {"gyro.tiltThreshold", motionGestures},
        {"gyro.rotationThreshold", motionGestures},
    };
    for (const FieldCase& row : numberFields(probes)) {
        const double width = row.range.highest - row.range.lowest;
        const std::pair<const char*, double> values[] = {
            {"huge", 1e12},
            {"negative huge", -1e308},
            {"below the lowest", row.range.lowest - width / 2},
            {"above the highest", row.range.highest + width / 2},
        };
        std::map<double, Trace> shownRuns;  // by the value the control shows
        for (const auto& [name, stored] : values) {
            SCOPED_TRACE(row.name + " " + name);
            const double shown = row.range.clamp(stored);
            if (!shownRuns.contains(shown)) {
                Started asShown(storedList([&](ControllerProfile& p) { row.set(p, shown); }));
                shownRuns[shown] = row.run(asShown.c);
                EXPECT_FALSE(shownRuns[shown].empty()) << "the run shows nothing of the setting";
            }

            const std::string bytes = storedList([&](ControllerProfile& p) { row.set(p, stored); });
            Started edited(bytes);
            EXPECT_EQ(row.run(edited.c), shownRuns[shown]);
            EXPECT_EQ(edited.c.settings.getData(ProfileStore::storageKey), bytes);
        }
        // The field's two ends do differently, or no engine reads it.
        EXPECT_NE(shownRuns[row.range.lowest], shownRuns[row.range.highest]) << row.name << ": no engine reads it";
    }
}

}  // namespace
}  // namespace jh::test
