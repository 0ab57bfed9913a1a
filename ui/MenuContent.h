#pragma once
// The tray menu and the interim dashboard read the application's model through
// this one small face: a snapshot of what they show, the operations they call and a
// change notification. The composition root fills it from the model.

#include "profiles/ControllerEvents.h"
#include "support/Signal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QFont;
class QMenu;

namespace jh {

struct MenuState {
    CodexTaskState currentState = CodexTaskState::disconnected;
    bool controllerConnected = false;
    std::string lastAction;
    bool selfTestRunning = false;
};

struct MenuModel {
    std::function<MenuState()> state;
    std::function<void()> start;
    std::function<void()> newCodexTask;  // the model's "New task" shortcut
    std::function<void()> runSelfTest;
    // Subscribes `changed` to changes of what `state` returns, keeping the
    // connections in the subscriber's bag.
    std::function<void(ConnectionBag&, std::function<void()> changed)> observe;
};

// "DualSense · <state>" while connected, else "DualSense disconnected".
QString menuStatusLine(const MenuState& state);
// A text from the model as a menu entry's text: '&' would otherwise mark a shortcut.
QString menuEntryText(std::string_view text);

// The last action as the menu shows it: at most two lines of `width` pixels in
// `font`, broken between words where it can, the second elided at its end.
QStringList menuCaptionLines(QString text, const QFont& font, int width);

// Fills `menu` with the status line, the last action (one entry a line; all disabled), "Open
// JoyHarbor", "New Codex task", "Run hardware self-test" (disabled while a self-test
// runs or no controller is connected) and "Quit JoyHarbor"; it is rebuilt and the
// model started each time the menu opens.
class MenuContent {
public:
    // The menu is 280 points wide with a 12-point margin: a line of the last action
    // never makes it wider.
    static constexpr int captionWidth = 280 - 2 * 12;

    MenuContent(QMenu& menu, MenuModel& model, std::function<void()> openDashboard, std::function<void()> quit);

    void rebuild();

private:
    QMenu& menu_;
    MenuModel& model_;
    std::function<void()> openDashboard_;
    std::function<void()> quit_;
};

}  // namespace jh
