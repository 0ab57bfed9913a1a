/*
 * Tests the capture preferences against an in-memory settings store that counts writes. Each test
 * builds its own store, fills it beforehand where stored values matter, and then constructs the
 * preferences, because loading happens only in the constructor. From there the checks go both
 * ways: through the settings for what was loaded, and through the store for what was written and
 * how often.
 */
#include "capture/ScreenCapturePreferences.h"

#include "platform/sim/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace jh {
namespace {

using P = ScreenCapturePreferences;

// The reset test walks this list, so a new setting's key has to be added here or its write goes
// unchecked. The order does not matter.
const std::vector<std::string_view> allKeys = {P::copyOriginalKey, P::openEditorKey,  P::copyEditedKey,
                                               P::staysOnTopKey,   P::returnToAppKey, P::defaultToolKey,
                                               P::defaultColorKey, P::defaultStrokeKey};

// The expected values are spelled out instead of being taken from the class, so a changed default
// fails here until it is confirmed.
void expectDefaults(const ScreenCapturePreferences& p) {
    EXPECT_TRUE(p.copyOriginalToClipboard.get());
    EXPECT_TRUE(p.openEditorAfterCapture.get());
    EXPECT_TRUE(p.copyEditedImageOnDone.get());
    EXPECT_FALSE(p.editorStaysOnTop.get());
    EXPECT_TRUE(p.returnToPreviousApp.get());
    EXPECT_EQ(p.defaultTool.get(), ScreenshotEditorTool::highlighter);
    EXPECT_EQ(p.defaultColor.get(), ScreenshotAnnotationColor::yellow);
    EXPECT_EQ(p.defaultStrokeSize.get(), ScreenshotStrokeSize::medium);
}

TEST(ScreenCapturePreferences, EmptyStoreGivesTheDefaultsAndWritesNothing) {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs(store);
    expectDefaults(prefs);
    // Loading must only read: a default written here would stay in the store and hide any later
    // change of that default.
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_TRUE(store.all().empty());
}

TEST(ScreenCapturePreferences, StoredValuesLoadAndBadOnesFallBackWithoutBeingRewritten) {
    struct Case {
        const char* name;
        std::string_view key;
        SettingValue stored;
        std::function<void(const ScreenCapturePreferences&)> check;
    };
    // The wrong-type rows pair a value with the opposite default, so a lenient conversion would
    // show: the string "true" sits under a setting that defaults to false, and the integer 0 under
    // one that defaults to true. "Pen" and " bold" show that names must match exactly, without
    // case folding or trimming.
    const std::vector<Case> cases = {
        {"bool loads", P::staysOnTopKey, SettingValue(true), [](auto& p) { EXPECT_TRUE(p.editorStaysOnTop.get()); }},
        {"false loads", P::copyOriginalKey, SettingValue(false),
         [](auto& p) { EXPECT_FALSE(p.copyOriginalToClipboard.get()); }},
        {"string for a bool", P::staysOnTopKey, SettingValue(std::string("true")),
         [](auto& p) { EXPECT_FALSE(p.editorStaysOnTop.get()); }},
        {"integer for a bool", P::returnToAppKey, SettingValue(std::int64_t{0}),
         [](auto& p) { EXPECT_TRUE(p.returnToPreviousApp.get()); }},
        {"tool loads", P::defaultToolKey, SettingValue(std::string("pen")),
         [](auto& p) { EXPECT_EQ(p.defaultTool.get(), ScreenshotEditorTool::pen); }},
        {"capitalised tool", P::defaultToolKey, SettingValue(std::string("Pen")),
         [](auto& p) { EXPECT_EQ(p.defaultTool.get(), ScreenshotEditorTool::highlighter); }},
        {"tool of another kind", P::defaultToolKey, SettingValue(true),
         [](auto& p) { EXPECT_EQ(p.defaultTool.get(), ScreenshotEditorTool::highlighter); }},
        {"colour loads", P::defaultColorKey, SettingValue(std::string("black")),
         [](auto& p) { EXPECT_EQ(p.defaultColor.get(), ScreenshotAnnotationColor::black); }},
        {"unknown colour", P::defaultColorKey, SettingValue(std::string("purple")),
         [](auto& p) { EXPECT_EQ(p.defaultColor.get(), ScreenshotAnnotationColor::yellow); }},
        {"bold loads", P::defaultStrokeKey, SettingValue(std::string("bold")),
         [](auto& p) { EXPECT_EQ(p.defaultStrokeSize.get(), ScreenshotStrokeSize::bold); }},
        {"fine loads", P::defaultStrokeKey, SettingValue(std::string("fine")),
         [](auto& p) { EXPECT_EQ(p.defaultStrokeSize.get(), ScreenshotStrokeSize::fine); }},
        {"unknown stroke", P::defaultStrokeKey, SettingValue(std::string("huge")),
         [](auto& p) { EXPECT_EQ(p.defaultStrokeSize.get(), ScreenshotStrokeSize::medium); }},
        {"padded stroke", P::defaultStrokeKey, SettingValue(std::string(" bold")),
         [](auto& p) { EXPECT_EQ(p.defaultStrokeSize.get(), ScreenshotStrokeSize::medium); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore store;
        // Seeds the value without raising the write count, which the zero check below depends on.
        // It has to come before the constructor, which reads the store.
        store.externalSet(c.key, c.stored);
        ScreenCapturePreferences prefs(store);
        c.check(prefs);
        EXPECT_EQ(store.writeCount(), 0);
        EXPECT_EQ(store.value(c.key), c.stored);  // the wrong value stays until next set
    }
}

TEST(ScreenCapturePreferences, EveryAssignmentWritesAtOnceEvenWhenUnchanged) {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs(store);

    prefs.defaultColor = ScreenshotAnnotationColor::red;
    EXPECT_EQ(store.getString(P::defaultColorKey), "red");

    prefs.copyOriginalToClipboard = true;  // already true
    EXPECT_EQ(store.getBool(P::copyOriginalKey), true);
    prefs.copyOriginalToClipboard = true;
    // Both assignments repeat the value already held, so skipping equal values would leave this
    // count at 0 instead of 2.
    EXPECT_EQ(store.writes(P::copyOriginalKey), 2);

    prefs.editorStaysOnTop = true;
    prefs.defaultTool = ScreenshotEditorTool::redact;
    prefs.defaultStrokeSize = ScreenshotStrokeSize::fine;
    EXPECT_EQ(store.getBool(P::staysOnTopKey), true);
    EXPECT_EQ(store.getString(P::defaultToolKey), "redact");
    EXPECT_EQ(store.getString(P::defaultStrokeKey), "fine");
    // One write for the colour, two for copyOriginal, and one each for stays-on-top, tool and
    // stroke.
    EXPECT_EQ(store.writeCount(), 6);

    // A view observing the value sees it already stored.
    bool storedWhenNotified = false;
    auto connection = prefs.openEditorAfterCapture.observe(
        [&](const bool& v) { storedWhenNotified = store.getBool(P::openEditorKey) == v; });
    prefs.openEditorAfterCapture = false;
    // The flag starts out false, so this also fails when the observer is not called at all.
    EXPECT_TRUE(storedWhenNotified);
}

TEST(ScreenCapturePreferences, ResetWritesAllEightKeysEvenWhenAlreadyDefault) {
    MemorySettingsStore store;
    ScreenCapturePreferences prefs(store);
    prefs.reset();
    expectDefaults(prefs);
    // Every setting already holds its default here, so exactly one write per key shows that
    // reset() neither skips unchanged values nor writes twice.
    for (auto key : allKeys) EXPECT_EQ(store.writes(key), 1) << key;
    EXPECT_EQ(store.getBool(P::staysOnTopKey), false);
    EXPECT_EQ(store.getString(P::defaultToolKey), "highlighter");
    EXPECT_EQ(store.getString(P::defaultColorKey), "yellow");
    EXPECT_EQ(store.getString(P::defaultStrokeKey), "medium");

    // Moves one enum and one bool off their defaults, so the second reset() has real changes to
    // undo.
    prefs.defaultTool = ScreenshotEditorTool::text;
    prefs.returnToPreviousApp = false;
    prefs.reset();
    expectDefaults(prefs);
    // A later start reads back what reset wrote.
    ScreenCapturePreferences reloaded(store);
    expectDefaults(reloaded);
}

TEST(ScreenCapturePreferences, WithoutTheEditorTheCaptureAlwaysStaysOnTheClipboard) {
    struct Case {
        bool copyOriginal;
        bool openEditor;
        bool keeps;
    };
    // All four combinations of the two switches. Only copying off with the editor on gives false;
    // with both off the capture is still kept, since the editor will not open to show it.
    for (const auto& c : std::vector<Case>{{true, true, true}, {false, true, false}, {true, false, true},
                                           {false, false, true}}) {
        MemorySettingsStore store;
        ScreenCapturePreferences prefs(store);
        prefs.copyOriginalToClipboard = c.copyOriginal;
        prefs.openEditorAfterCapture = c.openEditor;
        EXPECT_EQ(prefs.keepsCaptureOnClipboard(), c.keeps) << c.copyOriginal << c.openEditor;
    }
}

}  // namespace
}  // namespace jh
