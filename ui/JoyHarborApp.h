#pragma once
// The application's two faces on the one model: the "JoyHarbor" window with the
// dashboard, shown and brought to the front once the event loop runs, and the tray
// icon with its menu. With a tray host, closing the window leaves the tray working
// and "Open JoyHarbor" brings it back; without one, closing the window quits, since
// nothing would be left to reach the application by. A window opened again after
// closing is a new one, starting at the home page. Its first size and its minimum
// fit the screen's work area with the window's frame, which is known once mapped.

#include "platform/Logger.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/MenuContent.h"
#include "ui/ViewServices.h"

#include <QMargins>
#include <QMenu>
#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace jh {

class JoyHarborApp final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = ui::DashboardView::idealSize.width();
    static constexpr int kDefaultHeight = ui::DashboardView::idealSize.height();

    // `quit` ends the application ("Quit JoyHarbor", closing the window without a
    // tray); QCoreApplication::quit by default.
    JoyHarborApp(AppModel& model, const ViewServices& services, std::function<void()> quit = {});
    ~JoyHarborApp() override;

    // Shows the window and brings it to the front (also "Open JoyHarbor" and a
    // later start handing over).
    void openDashboard();
    // Tells the user, once and over the window, of something that happened before it
    // showed (settings that could not be read).
    void showNotice(const QString& title, const QString& text);
    // The tray icon follows the controller's connection.
    void refresh();

    // `wanted` cut down to what fits `area` with `frame` around it.
    static QSize fitting(QSize wanted, const QRect& area, const QMargins& frame);

    ui::DashboardView* window() const { return window_.get(); }
    QSystemTrayIcon* tray() const { return tray_.get(); }
    QMenu* menu() const { return menu_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow();
    // Sizes, bounds and centres the window in its screen's work area, with the
    // frame as far as it is known.
    void place();
    // Once the window manager has framed the window: the minimum and, while the
    // frame sticks out of the work area, the size and position again.
    void fitToFrame();

    AppModel& model_;
    ViewServices services_;  // a copy: callers may pass a temporary
    Logger logger_;
    std::function<void()> quit_;
    std::unique_ptr<ui::DashboardView> window_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<MenuContent> menuContent_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    ConnectionBag changes_;
    bool placed_ = false;
    bool closed_ = false;  // the window was closed: the next opening makes a new one
    QMargins frame_;       // the window manager's frame, learnt from a mapped window
    QTimer frameWatch_;    // looks for the frame after mapping; it has no event of its own
    int frameChecks_ = 0;
    std::optional<bool> shownConnected_;
    bool quitting_ = false;  // windows closed while quitting are not the user closing one
};

}  // namespace jh
