#pragma once
// The eight user settings of screen capture and the annotation editor. Loaded
// once at construction (writing nothing); every assignment afterwards, also one
// that does not change the value, is written to its key at once, whichever path
// the assignment takes (a view's binding or reset()).

#include "capture/ScreenshotEditorModels.h"
#include "platform/SettingsStore.h"
#include "platform/StoredSetting.h"

#include <string_view>

namespace jh {

class ScreenCapturePreferences {
public:
    static constexpr std::string_view copyOriginalKey = "screenCapture.copyOriginal.v1";
    static constexpr std::string_view openEditorKey = "screenCapture.openEditor.v1";
    static constexpr std::string_view copyEditedKey = "screenCapture.copyEdited.v1";
    static constexpr std::string_view staysOnTopKey = "screenCapture.staysOnTop.v1";
    static constexpr std::string_view returnToAppKey = "screenCapture.returnToApp.v1";
    static constexpr std::string_view defaultToolKey = "screenCapture.defaultTool.v1";
    static constexpr std::string_view defaultColorKey = "screenCapture.defaultColor.v1";
    static constexpr std::string_view defaultStrokeKey = "screenCapture.defaultStroke.v1";

    explicit ScreenCapturePreferences(SettingsStore& defaults);
    ScreenCapturePreferences(const ScreenCapturePreferences&) = delete;
    ScreenCapturePreferences& operator=(const ScreenCapturePreferences&) = delete;

    StoredSetting<bool> copyOriginalToClipboard;
    StoredSetting<bool> openEditorAfterCapture;
    StoredSetting<bool> copyEditedImageOnDone;
    StoredSetting<bool> editorStaysOnTop;
    StoredSetting<bool> returnToPreviousApp;
    StoredSetting<ScreenshotEditorTool> defaultTool;
    StoredSetting<ScreenshotAnnotationColor> defaultColor;
    StoredSetting<ScreenshotStrokeSize> defaultStrokeSize;

    // Assigns every default, in field order, through the writing path: all eight keys are written.
    void reset();

    // Whether a capture stays on the clipboard: without the editor there is
    // nothing else to hand the user, so it always does.
    bool keepsCaptureOnClipboard() const { return copyOriginalToClipboard.get() || !openEditorAfterCapture.get(); }
};

}  // namespace jh
