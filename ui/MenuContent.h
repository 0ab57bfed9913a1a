#pragma once
// The tray menu shows a snapshot of the application's model (its state, the
// controller's connection, the last action, whether a self-test runs) and calls a
// few of its operations.

#include "profiles/ControllerEvents.h"
#include "support/Signal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QFont;
class QMenu;

namespace jh {

class AppModel;

struct MenuState {
    CodexTaskState currentState = CodexTaskState::disconnected;
    bool controllerConnected = false;
    std::string lastAction;
    bool selfTestRunning = false;
};

// What the menu and the dashboard show of `model` now.
MenuState menuState(const AppModel& model);
// Subscribes `changed` to every value `menuState` reads, keeping the connections in
// `bag`.
void observeMenuState(AppModel& model, ConnectionBag& bag, std::function<void()> changed);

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
// model started each time the menu opens, and rebuilt on a change while it is open.
class MenuContent {
public:
    // The menu is 280 points wide with a 12-point margin: a line of the last action
    // never makes it wider.
    static constexpr int captionWidth = 280 - 2 * 12;

    MenuContent(QMenu& menu, AppModel& model, std::function<void()> openDashboard, std::function<void()> quit);

    void rebuild();

private:
    QMenu& menu_;
    AppModel& model_;
    std::function<void()> openDashboard_;
    std::function<void()> quit_;
    ConnectionBag changes_;
};

}  // namespace jh
