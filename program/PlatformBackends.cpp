/*
 * Creates the Linux and Qt backends as members of one heap-allocated struct and hands them to the
 * application through ports() and a few narrower accessors. Construction follows the declaration
 * order in Parts, because later backends take earlier ones (the log sink, the main queue, the
 * held-input record) as arguments, and destruction runs the other way. The constructor then ties
 * the two X connections to Qt's event loop, and the destructor undoes the one tie that would
 * outlast the struct. What the accessors return by reference is valid only while the
 * PlatformBackends object lives.
 */
#include "program/PlatformBackends.h"

#include "automation/CodexExtensionService.h"
#include "automation/CodexTaskMonitor.h"
#include "platform/linux/HidapiBackend.h"
#include "platform/linux/InotifyFileWatch.h"
#include "platform/linux/JsonFileSettingsStore.h"
#include "platform/linux/OfdLockFile.h"
#include "platform/linux/PosixFileReader.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/SdlGamepadBackend.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/SystemLogSinks.h"
#include "platform/linux/ThreadSerialQueue.h"
#include "platform/linux/XdgApplicationMenu.h"
#include "platform/linux/x11/AtspiAccessibilityTree.h"
#include "platform/linux/x11/HeldInputLetGo.h"
#include "platform/linux/x11/HeldInputRecord.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XTestInputInjector.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtConfirmationAlert.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtSaveDialog.h"
#include "platform/qt/QtScreenAreaCapture.h"
#include "platform/qt/QtToastPanel.h"
#include "ui/capture/ScreenshotEditorViews.h"
#include "ui/capture/ScreenshotPainter.h"

#include <QApplication>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>

#include <cstdlib>

namespace jh {

namespace {

constexpr const char* kSubsystem = "com.brivelton.joyharbor";

// An unset HOME gives an empty string, since building a std::string from the null that getenv
// returns is undefined.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

std::string displayName() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

// The program's image folders, found as the views find their pictures.
std::vector<std::string> imageFolders() {
    std::vector<std::string> folders;
    for (const auto& folder : CodexExtension::resourceDirectories(CodexExtension::processPaths().executablePath, "images"))
        folders.push_back(folder.string());
    return folders;
}

}  // namespace

// The order of these members is part of the logic: an initializer may use only members declared
// above it, and a member is destroyed before those above it. Moving logSink below settings, for
// example, would build a Logger from a pointer not yet constructed.
struct PlatformBackends::Parts {
    // The parameter `folder` is emptied by the move, so later initializers must read the member
    // runtimeFolder, which is why it stands near the top.
    Parts(std::vector<std::string> args, std::string folder)
        : arguments(std::move(args)), runtimeFolder(std::move(folder)) {}

    std::vector<std::string> arguments;
    std::string runtimeFolder;
    std::shared_ptr<LogSink> logSink = makeSystemLogSink();
    // Stands above settings, hid, audioSystem and taskDatabaseWatch, which all receive it, so it
    // is still there while they are being destroyed.
    qt::QtMainQueue mainQueue;
    SystemClock clock;
    JsonFileSettingsStore settings{JsonFileSettingsStore::defaultDocumentPath(), Logger(logSink, kSubsystem, "settings"),
                                   &mainQueue};
    SdlGamepadBackend gamepads{Logger(logSink, kSubsystem, "controller")};
    HidapiBackend hid{mainQueue, Logger(logSink, kSubsystem, "hid")};
    // Declared after gamepads and hid, so this queue is destroyed while both still exist.
    ThreadSerialQueue controllerOutputQueue{"com.brivelton.joyharbor.dualsense-output"};
    ThreadSerialQueue speakerEncoderQueue{"com.brivelton.joyharbor.bluetooth-speaker-encode"};
    x11::X11Workspace workspace;
    // What a dead instance left held on this display is let go of before the injector
    // posts anything; then the record follows what this one holds.
    std::unique_ptr<x11::HeldInputRecord> heldRecord =
        runtimeFolder.empty()
            ? std::make_unique<x11::HeldInputRecord>()
            : x11::HeldInputRecord::open(runtimeFolder, displayName(), Logger(logSink, kSubsystem, "input"));
    // Dereferences heldRecord, so neither branch above may yield null. The injector below gets the
    // same record as a raw pointer; unique_ptr ownership stays here, and the record goes after
    // both of its users.
    x11::HeldInputLetGo letGo{*heldRecord, displayName(), Logger(logSink, kSubsystem, "input")};
    x11::XTestInputInjector injector{{}, {}, heldRecord.get()};
    x11::AtspiAccessibilityTree accessibilityTree;
    QtClipboard clipboard;
    QtScreenAreaCapture screenAreaCapture{clipboard};
    qt::QtConfirmationAlert confirmationAlert;
    QtScreenshotEditorWindows editorWindows;
    QtScreenshotRenderer screenshotRenderer;
    // The save dialog belongs to the window in front: the editor's, when it saves.
    QtSaveDialog saveDialog{[] { return QApplication::activeWindow(); }};
    ThreadSerialQueue taskMonitorQueue{"com.brivelton.joyharbor.task-monitor"};
    PosixProcessRunner processRunner;
    PosixFileReader fileReader;
    qt::QtToastPanelFactory toastPanels;
    qt::QtScreens screens;
    // The default sound server (PulseAudio, or PipeWire's pulse server).
    PulseAudioSystem audioSystem{mainQueue};
    OfdLockFile microphoneLockFile{OfdLockFile::microphonePublisherLockPath()};
    ThreadSerialQueue microphoneDecodeQueue{"com.brivelton.joyharbor.bluetooth-microphone-decode"};
    // The folders are looked up once, during construction.
    XdgApplicationMenu applicationMenu{imageFolders()};
    InotifyFileWatch taskDatabaseWatch{mainQueue};
    // The workspace reads its display's events when they arrive, and whenever the
    // loop wakes: Xlib may have queued some while another call read the connection.
    QSocketNotifier workspaceEvents{workspace.fileDescriptor(), QSocketNotifier::Read};
    // Stays an empty connection when the thread has no event dispatcher; disconnecting it is then
    // harmless.
    QMetaObject::Connection workspaceOnWake;
    // The injector reads its own events at every keystroke; read here as well, a
    // change of window is taken in before the next keystroke instead of by it.
    QSocketNotifier injectorEvents{injector.fileDescriptor(), QSocketNotifier::Read};
};

PlatformBackends::PlatformBackends(std::vector<std::string> arguments, std::string runtimeFolder)
    : parts_(std::make_unique<Parts>(std::move(arguments), std::move(runtimeFolder))) {
    // Capturing this reference binds the lambdas to the object inside Parts, not to the local
    // name, so they stay valid after the constructor returns. Parts sits on the heap and never
    // moves.
    x11::X11Workspace& workspace = parts_->workspace;
    // Needs no explicit disconnect: the connection ends with its sender, the notifier, which is
    // declared after the workspace and so destroyed before it.
    QObject::connect(&parts_->workspaceEvents, &QSocketNotifier::activated, [&workspace] { workspace.processEvents(); });
    x11::XTestInputInjector& injector = parts_->injector;
    QObject::connect(&parts_->injectorEvents, &QSocketNotifier::activated, [&injector] { injector.processEvents(); });
    // Null without a dispatcher on this thread; the workspace is then read only on socket
    // activity.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        parts_->workspaceOnWake =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&workspace] { workspace.processEvents(); });
}

// The dispatcher is not owned here and can outlive this object. The body runs before parts_ is
// released, so no later wake can call processEvents() on a destroyed workspace.
PlatformBackends::~PlatformBackends() { QObject::disconnect(parts_->workspaceOnWake); }

// Designated initializers must follow the field order of AppPorts, or this does not compile. The
// database path and extension paths are worked out anew on each call, while the backends are the
// same objects every time.
AppPorts PlatformBackends::ports() {
    Parts& p = *parts_;
    return AppPorts{
        .mainQueue = p.mainQueue,
        .clock = p.clock,
        .settings = p.settings,
        .logSink = p.logSink,
        .gamepadBackend = p.gamepads,
        .hidBackend = p.hid,
        .controllerOutputQueue = p.controllerOutputQueue,
        .speakerEncoderQueue = p.speakerEncoderQueue,
        .workspace = p.workspace,
        .inputInjector = p.injector,
        .accessibilityTree = p.accessibilityTree,
        .screenAreaCapture = p.screenAreaCapture,
        .clipboard = p.clipboard,
        .confirmationAlert = p.confirmationAlert,
        .screenshotEditorWindows = p.editorWindows,
        .screenshotRenderer = p.screenshotRenderer,
        .saveDialog = p.saveDialog,
        .taskMonitorQueue = p.taskMonitorQueue,
        .processRunner = p.processRunner,
        .fileReader = p.fileReader,
        .taskDatabasePath = CodexTaskMonitor::defaultDatabasePath(homeFolder()),
        .codexExtensionPaths = CodexExtension::processPaths(),
        .toastPanels = p.toastPanels,
        .screens = p.screens,
        .arguments = p.arguments,
        .audioSystem = p.audioSystem,
        .microphoneLockFile = p.microphoneLockFile,
        .microphoneDecodeQueue = p.microphoneDecodeQueue,
        .applicationMenu = p.applicationMenu,
        .taskDatabaseWatch = &p.taskDatabaseWatch,
    };
}

MainQueue& PlatformBackends::mainQueue() { return parts_->mainQueue; }
InputInjector& PlatformBackends::inputInjector() { return parts_->injector; }
int PlatformBackends::letGoTrigger() const { return parts_->letGo.triggerDescriptor(); }
// A caller that needs the sink beyond this object's life must copy the shared_ptr, not keep the
// reference.
const std::shared_ptr<LogSink>& PlatformBackends::logSink() const { return parts_->logSink; }
const std::optional<JsonFileSettingsStore::NotLoaded>& PlatformBackends::settingsNotLoaded() const {
    return parts_->settings.notLoadedAtStart();
}

}  // namespace jh
