#pragma once
// Everything the application's model reaches of the operating system, chosen by
// the composition root: the Linux and Qt backends in the application, the
// simulations in tests. Every port must outlive the model.
#include "app/OverlayPanel.h"
#include "automation/CodexExtensionService.h"
#include "capture/ScreenshotEditorController.h"
#include "platform/FileWatch.h"
#include "platform/AccessibilityTree.h"
#include "platform/ApplicationMenu.h"
#include "platform/AudioSystem.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/ConfirmationAlert.h"
#include "platform/FileReader.h"
#include "platform/GamepadBackend.h"
#include "platform/HidBackend.h"
#include "platform/InputInjector.h"
#include "platform/LockFile.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/ProcessRunner.h"
#include "platform/SaveDialog.h"
#include "platform/ScreenAreaCapture.h"
#include "platform/Screens.h"
#include "platform/SerialQueue.h"
#include "platform/SettingsStore.h"
#include "platform/ToastPanel.h"
#include "platform/Workspace.h"

#include <memory>
#include <string>
#include <vector>

namespace jh {

struct AppPorts {
    MainQueue& mainQueue;
    const Clock& clock;
    SettingsStore& settings;  // the user defaults
    std::shared_ptr<LogSink> logSink;

    // The controller: the pad backend, the raw HID link and its two serial queues
    // (output reports and speaker timer; speaker encoding).
    GamepadBackend& gamepadBackend;
    HidBackend& hidBackend;
    SerialQueue& controllerOutputQueue;
    SerialQueue& speakerEncoderQueue;

    // The desktop.
    Workspace& workspace;
    InputInjector& inputInjector;
    AccessibilityTree& accessibilityTree;
    ScreenAreaCapture& screenAreaCapture;
    Clipboard& clipboard;
    ConfirmationAlert& confirmationAlert;

    // The capture editor: its windows, and what it draws, copies and saves with.
    ScreenshotEditorWindowSystem& screenshotEditorWindows;
    ScreenshotRenderer& screenshotRenderer;
    SaveDialog& saveDialog;

    // The Codex task monitor: its worker queue, the sqlite3 runner, the log reader
    // and the task database.
    SerialQueue& taskMonitorQueue;
    ProcessRunner& processRunner;
    const FileReader& fileReader;
    std::string taskDatabasePath;

    // The customization workspace's folders and resources.
    CodexExtensionPaths codexExtensionPaths;

    // The status toast's panel and the screen it sits on.
    ToastPanelFactory& toastPanels;
    const Screens& screens;

    // The process arguments, the program name first.
    std::vector<std::string> arguments;

    // Audio: the sound system, the lock file that keeps one publisher of the
    // controller microphone per user, and the wireless microphone's decode queue.
    AudioSystem& audioSystem;
    LockFile& microphoneLockFile;
    SerialQueue& microphoneDecodeQueue;

    // The application menu the setup page installs us into.
    ApplicationMenu& applicationMenu;

    // The controller overlays' panel; without one the overlays are kept as values only.
    OverlayPanelFactory* overlayPanels = nullptr;

    // What tells the task monitor that the database or a log changed; without one it
    // polls every 3 s.
    FileWatch* taskDatabaseWatch = nullptr;
};

}  // namespace jh
