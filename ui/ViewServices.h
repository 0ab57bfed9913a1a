#pragma once
// What the views may use besides the model, filled by the composition root: the
// clock, the application icons that profile badges show and the log. A view reaches
// the system only through these, so no view includes a backend header.

#include "app/ProfileIconResolver.h"
#include "platform/Clock.h"
#include "platform/FileReader.h"
#include "platform/GamePage.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/OpenDialog.h"
#include "platform/SaveDialog.h"
#include "platform/SettingsStore.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace jh {

// Told that a page made cannot be shown after all: what to show in its place, and why.
using GamePageRefused = std::function<void(std::string shown, std::string reason)>;

// A game page made for a panel: the page and the widget it draws in (a child of the
// parent given), or, when this machine can make none, what to show in its place and
// why, for the log. A page that may still refuse later (its process says no, or keeps
// ending) takes, through `whenRefused`, whom to tell; the panel then lets it go.
struct MadeGamePage {
    std::unique_ptr<GamePage> page;
    QWidget* view = nullptr;
    std::string refusal;
    std::string refusalReason;
    std::function<void(GamePageRefused)> whenRefused = {};
};
using GamePageMaker = std::function<MadeGamePage(QWidget* parent)>;

struct ViewServices {
    const Clock& clock;
    ProfileIconResolver& profileIcons;
    std::shared_ptr<LogSink> logSink;
    // The profile sharing card's file dialogs and the careful read of a chosen
    // file; without them its buttons stay disabled.
    SaveDialog* saveDialog = nullptr;
    OpenDialog* openDialog = nullptr;
    const FileReader* fileReader = nullptr;
    // The user defaults the model keeps private: the Tilt Run best time. Null keeps it
    // for the run only.
    SettingsStore* settings = nullptr;
    // Makes the Tilt Run page; empty when there is none to make.
    GamePageMaker makeGamePage = {};
    // The main thread's timers: a Tilt Run page left minimised goes after a while.
    // Null keeps a minimised page until it is shown again.
    MainQueue* mainQueue = nullptr;
};

}  // namespace jh
