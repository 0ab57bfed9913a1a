#include "ui/JoyHarborApp.h"

#include "app/AppModel.h"
#include "ui/common/SymbolIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace jh {

JoyHarborApp::JoyHarborApp(AppModel& model, const ViewServices& services, std::function<void()> quit)
    : model_(model), logger_(services.logSink, std::string(kLogSubsystem), "app"), quit_(std::move(quit)) {
    if (!quit_) quit_ = [] { QCoreApplication::quit(); };
    window_ = std::make_unique<DashboardView>(model_);
    window_->setWindowTitle(QStringLiteral("JoyHarbor"));
    window_->installEventFilter(this);
    qApp->installEventFilter(this);
    menu_ = std::make_unique<QMenu>();
    menuContent_ = std::make_unique<MenuContent>(*menu_, model_, [this] { openDashboard(); }, [this] { quit_(); });
    // The window is not what keeps the application alive while the tray is there.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setToolTip(QStringLiteral("JoyHarbor"));
        tray_->setContextMenu(menu_.get());
        tray_->show();
    } else {
        logger_.notice("No system tray is available: closing the window quits JoyHarbor");
    }
    observeMenuState(model_, changes_, [this] { refresh(); });
    refresh();
    QTimer::singleShot(0, this, [this] { openDashboard(); });
}

JoyHarborApp::~JoyHarborApp() {
    if (window_) window_->removeEventFilter(this);
    if (qApp) qApp->removeEventFilter(this);
}

void JoyHarborApp::openDashboard() {
    if (!placed_) {
        placed_ = true;
        QSize size(kDefaultWidth, kDefaultHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            size = size.boundedTo(area.size());
            window_->resize(size);
            window_->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        } else {
            window_->resize(size);
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void JoyHarborApp::refresh() {
    // This runs on every change of the model's status, results of controller presses
    // among them: the icon is redrawn only when the connection changed (the menu
    // follows the model itself).
    const MenuState state = menuState(model_);
    if (tray_ && shownConnected_ != state.controllerConnected) {
        shownConnected_ = state.controllerConnected;
        const QColor ink = QApplication::palette().color(QPalette::WindowText);
        tray_->setIcon(SymbolIcons::icon(state.controllerConnected ? "gamecontroller.fill" : "gamecontroller", ink, 22));
    }
    if (tray_) {
        // A tray host is told of every new tip (over D-Bus): only a changed one goes out.
        const QString tip = QStringLiteral("JoyHarbor — ") + menuStatusLine(state);
        if (tray_->toolTip() != tip) tray_->setToolTip(tip);
    }
}

bool JoyHarborApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) quitting_ = true;
    if (watched == window_.get() && event->type() == QEvent::Close && !tray_ && !quitting_) {
        quitting_ = true;
        logger_.notice("The window was closed and there is no system tray: quitting");
        QTimer::singleShot(0, this, [this] { quit_(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace jh
