#pragma once
// The application's two faces on the one model: the "JoyHarbor" window with the
// dashboard, shown and brought to the front once the event loop runs, and the tray
// icon with its menu. With a tray host, closing the window leaves the tray working
// and "Open JoyHarbor" brings it back; without one, closing the window quits, since
// nothing would be left to reach the application by.

#include "platform/Logger.h"
#include "ui/DashboardView.h"
#include "ui/MenuContent.h"
#include "ui/ViewServices.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

namespace jh {

class JoyHarborApp final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1565;
    static constexpr int kDefaultHeight = 1005;

    // `quit` ends the application ("Quit JoyHarbor", closing the window without a
    // tray); QCoreApplication::quit by default.
    JoyHarborApp(AppModel& model, const ViewServices& services, std::function<void()> quit = {});
    ~JoyHarborApp() override;

    // Shows the window and brings it to the front (also "Open JoyHarbor" and a
    // later start handing over).
    void openDashboard();
    // The tray icon follows the controller's connection.
    void refresh();

    DashboardView* window() const { return window_.get(); }
    QSystemTrayIcon* tray() const { return tray_.get(); }
    QMenu* menu() const { return menu_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppModel& model_;
    Logger logger_;
    std::function<void()> quit_;
    std::unique_ptr<DashboardView> window_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<MenuContent> menuContent_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    ConnectionBag changes_;
    bool placed_ = false;
    std::optional<bool> shownConnected_;
    bool quitting_ = false;  // windows closed while quitting are not the user closing one
};

}  // namespace jh
