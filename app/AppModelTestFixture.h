#pragma once
// The coordinator on simulated ports, for its tests and those of the layers built
// on it: one manual clock under every queue, a pad backend, the recording
// injector, a desktop with Codex (pid 42) and Claude (pid 7, in front) running, a
// confirmation alert, the toast's panel and a screen. `build()` makes the model;
// `connect()` plugs a DualSense in.
#include "app/AppModel.h"
#include "capture/SimScreenshotEditorWindows.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimAudioSystem.h"
#include "platform/sim/SimLockFile.h"
#include "platform/sim/SimAccessibilityTree.h"
#include "platform/sim/SimApplicationMenu.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimConfirmationAlert.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimInputInjector.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimProcessRunner.h"
#include "platform/sim/SimSaveDialog.h"
#include "platform/sim/SimScreenAreaCapture.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSerialQueue.h"
#include "platform/sim/SimToastPanel.h"
#include "platform/sim/SimWorkspace.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh::test {

// A file system holding no files: the task monitor finds no logs.
class NoFiles : public FileReader {
public:
    std::optional<FileAttributes> attributes(const std::string&) const override { return std::nullopt; }
    std::unique_ptr<ReadableFile> openRegularFile(const std::string&) const override { return nullptr; }
    FileOutcome<FileIdentity> identity(const std::string&) const override { return {{}, "No such file or directory"}; }
    FileOutcome<std::unique_ptr<ReadableFile>> openNoFollow(const std::string&) const override {
        return {nullptr, "No such file or directory"};
    }
};

// Exports the capture as it is: enough to tell a copy or a save happened.
struct PassThroughRenderer : ScreenshotRenderer {
    std::shared_ptr<const ScreenshotImage> render(const ScreenshotImage& image,
                                                  const std::vector<ScreenshotAnnotation>&) override {
        return std::make_shared<const ScreenshotImage>(image);
    }
    std::optional<std::vector<std::uint8_t>> encodePNG(const ScreenshotImage&) override {
        return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
    }
};

struct Coordinator {
    static constexpr std::int64_t codexPid = 42;
    static constexpr std::int64_t claudePid = 7;

    ManualClock clock;
    SimMainQueue queue{clock};
    MemorySettingsStore settings;
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    SimGamepadBackend gamepad;
    SimHidBackend hid;
    SimSerialQueue outputQueue{clock};
    SimSerialQueue encoderQueue{clock};
    SimSerialQueue monitorQueue{clock};
    SimWorkspace workspace;
    SimInputInjector injector;
    SimAccessibilityTree tree;
    SimScreenAreaCapture capture;
    SimClipboard clipboard;
    SimConfirmationAlert alert;
    SimScreenshotEditorWindows editorWindows;
    PassThroughRenderer renderer;
    SimSaveDialog saveDialog;
    SimProcessRunner runner;
    NoFiles files;
    SimToastPanelFactory panels{queue};
    SimScreens screens;
    SimAudioSystem audio{queue};
    SimLockFile microphoneLock;
    SimSerialQueue decodeQueue{clock};
    SimApplicationMenu applicationMenu;
    std::unique_ptr<AppModel> model;
    std::optional<GamepadId> pad;

    Coordinator() {
        workspace.addRunningApplication("com.openai.codex", codexPid, "Codex");
        workspace.addRunningApplication("com.anthropic.claudefordesktop", claudePid, "Claude");
        workspace.setFrontmostBundleIdentifier("com.anthropic.claudefordesktop", claudePid);
        // The task database answers with no rows.
        runner.respond("");
        editorWindows.desktopValue = {{{{0, 0, 1440, 900}, {0, 25, 1440, 875}}}, 0, ScreenshotPoint{100, 100}};
    }

    // Another desktop may stand in for `workspace`, another menu for `applicationMenu`,
    // other backends for `injector` and `tree`.
    Workspace* desktop = nullptr;
    ApplicationMenu* menu = nullptr;
    InputInjector* keyboard = nullptr;
    AccessibilityTree* accessibility = nullptr;

    AppPorts ports(std::vector<std::string> arguments = {"joyharbor"}) {
        return AppPorts{queue,    clock,       settings,     log,       gamepad,          hid,          outputQueue,
                        encoderQueue, desktop ? *desktop : workspace, keyboard ? *keyboard : injector,
                        accessibility ? *accessibility : tree, capture, clipboard, alert,
                        editorWindows, renderer, saveDialog,
                        monitorQueue, runner,    files,      "/nonexistent/state_5.sqlite", CodexExtensionPaths{},
                        panels,   screens,     std::move(arguments), audio, microphoneLock, decodeQueue,
                        menu ? *menu : applicationMenu};
    }

    // Builds the model and lets its scheduled start run.
    AppModel& build(std::vector<std::string> arguments = {"joyharbor"}) {
        model = std::make_unique<AppModel>(ports(std::move(arguments)));
        queue.runPending();
        return *model;
    }
    AppModel& m() { return *model; }

    GamepadId connect() {
        pad = gamepad.attach(SimGamepadBackend::dualSense());
        queue.runPending();
        return *pad;
    }
    void disconnect() {
        gamepad.detach(*pad);
        pad.reset();
        queue.runPending();
    }

    // Straight into the model, as the controller service delivers them.
    void press(ControllerInput input) { model->handle(ControllerEvent::button(input, true)); }
    void release(ControllerInput input) { model->handle(ControllerEvent::button(input, false)); }
    void tap(ControllerInput input) {
        press(input);
        release(input);
    }

    // Holds `kind` active whatever is in front.
    void useProfile(ProfileKind kind) {
        model->profiles.autoSwitchEnabled = false;
        model->profiles.setActiveProfile(kind);
    }

    // Binds `input` in the active profile (editing kind = active kind).
    void bind(ControllerInput input, MappedAction action) {
        model->profiles.editingKind = model->profiles.activeKind.get();
        model->profiles.setAction(action, input);
    }

    std::vector<std::string> injected() const { return injector.log(); }
    // The haptic cues the pad played, told apart by their rumble pulses.
    std::vector<HapticCue> cues() const {
        std::vector<HapticCue> out;
        for (const auto& call : gamepad.rumbleCalls) {
            for (const auto& row : EnumTable<HapticCue>::rows) {
                const RumbleSequence sequence = rumblePulses(row.pattern);
                if (std::vector<RumblePulse>(sequence.view().begin(), sequence.view().end()) == call.pulses) {
                    out.push_back(row.value);
                    break;
                }
            }
        }
        return out;
    }
    std::optional<HapticCue> lastCue() const {
        const auto all = cues();
        return all.empty() ? std::nullopt : std::optional(all.back());
    }
    void forgetOutput() {
        gamepad.rumbleCalls.clear();
        injector.clear();
    }
    SimToastPanel* toast() const { return panels.panel(); }
};

}  // namespace jh::test
