// The program's composition (the real backends as PlatformBackends builds them, the
// model, the quitting signals and the last-resort let-go wired as main() wires them)
// with a virtual SDL pad, for the tests of what a held input becomes when the
// process ends: it holds Square on the meeting key (Space) and Cross on the left
// mouse button, then runs its loop.
//   jh_held_probe <runtime folder> [--stuck]
// With --stuck the main thread stops for good once both are down (it prints "stuck"
// first), so only what does not need it can let go. The test reads the display.

#include "app/AppModel.h"
#include "platform/qt/QuitOnSignals.h"
#include "profiles/ProfileStore.h"
#include "program/PlatformBackends.h"
#include "testsupport/VirtualPadTestFixture.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: jh_held_probe <runtime folder> [--stuck]\n");
        return 2;
    }
    const bool stuck = argc > 2 && std::strcmp(argv[2], "--stuck") == 0;
    QApplication application(argc, argv);
    jh::qt::QuitOnSignals quitOnSignals;
    jh::PlatformBackends backends({"joyharbor"}, argv[1]);
    quitOnSignals.setLetGoDescriptor(backends.letGoTrigger());
    int exitCode = 0;
    {
        jh::AppPorts ports = backends.ports();
        ports.settings.setBool(jh::ProfileStore::autoSwitchKey, false);
        jh::AppModel model(ports);
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [&model] { model.shutdown(); });
        jh::testsupport::VirtualPad pad;
        if (!pad.attached()) {
            std::fprintf(stderr, "no virtual pad: %s\n", SDL_GetError());
            quitOnSignals.setLetGoDescriptor(-1);
            return 1;
        }
        bool pressed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!model.isStarted() || !model.controller.isConnected.get()) return;
            if (!pressed) {
                model.profiles.editingKind = model.profiles.activeKind.get();
                model.profiles.setAction(jh::MappedAction::meetingPushToTalk, jh::ControllerInput::square);
                model.profiles.setAction(jh::MappedAction::mouseLeftClick, jh::ControllerInput::cross);
                pad.button(SDL_CONTROLLER_BUTTON_X, true);
                pad.button(SDL_CONTROLLER_BUTTON_A, true);
                pressed = true;
                return;
            }
            if (stuck && model.automation.meetingPushToTalkHeld() && model.pointer.buttonHeld(jh::MouseButton::left)) {
                std::printf("stuck\n");
                std::fflush(stdout);
                for (;;) ::pause();
            }
        });
        poll.start(10);
        exitCode = QApplication::exec();
    }
    backends.inputInjector().releaseAll();
    quitOnSignals.setLetGoDescriptor(-1);
    return exitCode;
}
