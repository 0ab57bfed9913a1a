#include "capture/ScreenCapturePreferences.h"

#include <string>

namespace jh {

namespace {

bool loadBool(const SettingsStore& store, std::string_view key, bool fallback) {
    // A value of another kind falls back silently and stays stored until the
    // setting is next assigned.
    return store.getBool(key).value_or(fallback);
}

template <typename E, typename Parse>
E loadCase(const SettingsStore& store, std::string_view key, Parse parse, E fallback) {
    const auto text = store.getString(key);
    if (!text) return fallback;
    return parse(*text).value_or(fallback);
}

}  // namespace

ScreenCapturePreferences::ScreenCapturePreferences(SettingsStore& defaults)
    : copyOriginalToClipboard(loadBool(defaults, copyOriginalKey, true)),
      openEditorAfterCapture(loadBool(defaults, openEditorKey, true)),
      copyEditedImageOnDone(loadBool(defaults, copyEditedKey, true)),
      editorStaysOnTop(loadBool(defaults, staysOnTopKey, false)),
      returnToPreviousApp(loadBool(defaults, returnToAppKey, true)),
      defaultTool(loadCase(defaults, defaultToolKey, parseCase<ScreenshotEditorTool>, ScreenshotEditorTool::highlighter)),
      defaultColor(
          loadCase(defaults, defaultColorKey, parseCase<ScreenshotAnnotationColor>, ScreenshotAnnotationColor::yellow)),
      defaultStrokeSize(
          loadCase(defaults, defaultStrokeKey, parseCase<ScreenshotStrokeSize>, ScreenshotStrokeSize::medium)),
      defaults_(defaults) {
    // Connected first, so the value is stored before any view hears of it; a
    // Published notifies on every assignment, unchanged values included.
    auto writeBool = [this](std::string_view key) {
        return [this, key](const bool& value) { defaults_.setBool(key, value); };
    };
    writers_.add(copyOriginalToClipboard.observe(writeBool(copyOriginalKey)));
    writers_.add(openEditorAfterCapture.observe(writeBool(openEditorKey)));
    writers_.add(copyEditedImageOnDone.observe(writeBool(copyEditedKey)));
    writers_.add(editorStaysOnTop.observe(writeBool(staysOnTopKey)));
    writers_.add(returnToPreviousApp.observe(writeBool(returnToAppKey)));
    writers_.add(defaultTool.observe(
        [this](const ScreenshotEditorTool& v) { defaults_.setString(defaultToolKey, std::string(caseName(v))); }));
    writers_.add(defaultColor.observe(
        [this](const ScreenshotAnnotationColor& v) { defaults_.setString(defaultColorKey, std::string(caseName(v))); }));
    writers_.add(defaultStrokeSize.observe(
        [this](const ScreenshotStrokeSize& v) { defaults_.setString(defaultStrokeKey, std::string(caseName(v))); }));
}

void ScreenCapturePreferences::reset() {
    copyOriginalToClipboard = true;
    openEditorAfterCapture = true;
    copyEditedImageOnDone = true;
    editorStaysOnTop = false;
    returnToPreviousApp = true;
    defaultTool = ScreenshotEditorTool::highlighter;
    defaultColor = ScreenshotAnnotationColor::yellow;
    defaultStrokeSize = ScreenshotStrokeSize::medium;
}

}  // namespace jh
