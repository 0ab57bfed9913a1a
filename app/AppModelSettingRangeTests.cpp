// Numbers a hand-edited settings file holds outside their controls' ranges: every
// engine that reads one behaves as with the value its control shows, and the
// stored list keeps what the file said until the user moves the control.
#include "app/AppModelTestFixture.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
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

// One number field and the engine run that reads it.
struct FieldCase {
    std::string_view key;
    NumberRange range;
    std::function<void(ControllerProfile&, double)> set;
    std::function<Trace(Coordinator&)> run;
};

template <typename Settings>
FieldCase field(Settings ControllerProfile::*section, double Settings::*member, std::function<Trace(Coordinator&)> run) {
    return {profileField(member).key, profileFieldRange(member),
            [section, member](ControllerProfile& profile, double value) { (profile.*section).*member = value; },
            std::move(run)};
}

TEST(StoredSettingsOutOfRange, EnginesReadThemAsTheirControlsShowThemAndTheStoreKeepsThem) {
    const auto pointer = [](Coordinator& c) { return stickDeflections(c, ControllerStick::left); };
    const auto scroll = [](Coordinator& c) { return stickDeflections(c, ControllerStick::right); };
    using P = StickPointerSettings;
    using T = TouchpadSettings;
    using G = GyroSettings;
    constexpr auto pointerSection = &ControllerProfile::pointer;
    constexpr auto touchpadSection = &ControllerProfile::touchpad;
    constexpr auto gyroSection = &ControllerProfile::gyro;
    const FieldCase fields[] = {
        field(pointerSection, &P::speed, pointer),
        field(pointerSection, &P::acceleration, pointer),
        field(pointerSection, &P::deadZone, pointer),
        field(pointerSection, &P::scrollSpeed, scroll),
        field(pointerSection, &P::scrollAcceleration, scroll),
        field(pointerSection, &P::scrollDeadZone, scroll),
        field(touchpadSection, &T::pointerSensitivity, touchpadStrokes),
        field(touchpadSection, &T::scrollSensitivity, touchpadStrokes),
        field(gyroSection, &G::shakeThreshold, motionGestures),
        field(gyroSection, &G::tiltThreshold, motionGestures),
        field(gyroSection, &G::rotationThreshold, motionGestures),
    };
    for (const FieldCase& row : fields) {
        const double width = row.range.highest - row.range.lowest;
        const std::pair<const char*, double> values[] = {
            {"huge", 1e12},
            {"negative huge", -1e308},
            {"below the lowest", row.range.lowest - width / 2},
            {"above the highest", row.range.highest + width / 2},
        };
        std::map<double, Trace> shownRuns;  // by the value the control shows
        for (const auto& [name, stored] : values) {
            SCOPED_TRACE(std::string(row.key) + " " + name);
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
    }
}

}  // namespace
}  // namespace jh::test
