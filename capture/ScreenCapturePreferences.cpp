/*
 * Ties each capture setting to its key and its default, and puts them all back on request.
 */
#include "capture/ScreenCapturePreferences.h"

namespace jh {

// reset() goes back to the defaults given here, so a changed default also needs expectDefaults()
// in the tests changed.
ScreenCapturePreferences::ScreenCapturePreferences(SettingsStore& defaults)
    : copyOriginalToClipboard(defaults, copyOriginalKey, true),
      openEditorAfterCapture(defaults, openEditorKey, true),
      copyEditedImageOnDone(defaults, copyEditedKey, true),
      editorStaysOnTop(defaults, staysOnTopKey, false),
      returnToPreviousApp(defaults, returnToAppKey, true),
      defaultTool(defaults, defaultToolKey, ScreenshotEditorTool::highlighter),
      defaultColor(defaults, defaultColorKey, ScreenshotAnnotationColor::yellow),
      defaultStrokeSize(defaults, defaultStrokeKey, ScreenshotStrokeSize::medium) {}

// Settings are reset one by one, so an observer called for an early one can still read old values
// in later ones.
void ScreenCapturePreferences::reset() {
    copyOriginalToClipboard.reset();
    openEditorAfterCapture.reset();
    copyEditedImageOnDone.reset();
    editorStaysOnTop.reset();
    returnToPreviousApp.reset();
    defaultTool.reset();
    defaultColor.reset();
    defaultStrokeSize.reset();
}

}  // namespace jh
