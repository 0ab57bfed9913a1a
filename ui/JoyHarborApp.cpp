#include "ui/JoyHarborApp.h"

#include "app/AppModel.h"
#include "platform/qt/QtConfirmationAlert.h"
#include "ui/common/SymbolIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace jh {

JoyHarborApp::JoyHarborApp(AppModel& model, const ViewServices& services, std::function<void()> quit)
    : model_(model),
      services_(services),
      logger_(services.logSink, std::string(kLogSubsystem), "app"),
      quit_(std::move(quit)) {
    if (!quit_) quit_ = [] { QCoreApplication::quit(); };
    frameWatch_.setInterval(25);
    connect(&frameWatch_, &QTimer::timeout, this, [this] { fitToFrame(); });
    makeWindow();
    qApp->installEventFilter(this);
    menu_ = std::make_unique<QMenu>();
    menuContent_ = std::make_unique<MenuContent>(*menu_, model_, [this] { openDashboard(); }, [this] { quit_(); });
    // The window is not what keeps the application alive while the tray is there.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setContextMenu(menu_.get());
        // A left click opens the window; the menu stays on the other button.
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) openDashboard();
        });
    } else {
        logger_.notice("No system tray is available: closing the window quits JoyHarbor");
    }
    observeMenuState(model_, changes_, [this] { refresh(); });
    refresh();  // the icon and tip first: a tray icon shown without an icon is refused
    if (tray_) tray_->show();
    QTimer::singleShot(0, this, [this] { openDashboard(); });
}

JoyHarborApp::~JoyHarborApp() {
    if (window_) window_->removeEventFilter(this);
    if (qApp) qApp->removeEventFilter(this);
}

void JoyHarborApp::makeWindow() {
    // The new window is made before the old one goes, so nothing sees no window at all.
    auto window = std::make_unique<ui::DashboardView>(model_, services_);
    window->setWindowTitle(QStringLiteral("JoyHarbor"));
    window->installEventFilter(this);
    window_ = std::move(window);
    placed_ = false;
    closed_ = false;
}

QSize JoyHarborApp::fitting(QSize wanted, const QRect& area, const QMargins& frame) {
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    return wanted.boundedTo(room).expandedTo(QSize(1, 1));
}

namespace {

// Where a window of client `size` inside `frame` sits centred in `area` (a window's
// position is its frame's).
QPoint centred(QSize size, const QRect& area, const QMargins& frame) {
    const QSize outer = size.grownBy(frame);
    return {area.x() + std::max(0, (area.width() - outer.width()) / 2),
            area.y() + std::max(0, (area.height() - outer.height()) / 2)};
}

}  // namespace

void JoyHarborApp::place() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window_->resize(ui::DashboardView::idealSize);
        return;
    }
    const QRect area = screen->availableGeometry();
    window_->setMinimumSize(fitting(ui::DashboardView::minimumContentSize, area, frame_));
    const QSize size = fitting(ui::DashboardView::idealSize, area, frame_);
    window_->resize(size);
    window_->move(centred(size, area, frame_));
}

void JoyHarborApp::fitToFrame() {
    QWindow* handle = window_->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // Without a window manager there is never a frame: stop looking after a while.
    if (frame.isNull()) {
        if (++frameChecks_ >= 120 || !window_->isVisible()) frameWatch_.stop();
        return;
    }
    frameWatch_.stop();
    frame_ = frame;
    const QRect area = handle->screen() ? handle->screen()->availableGeometry() : QRect();
    if (area.isEmpty()) return;
    window_->setMinimumSize(fitting(ui::DashboardView::minimumContentSize, area, frame));
    if (area.contains(window_->geometry().marginsAdded(frame))) return;
    const QSize size = fitting(window_->size(), area, frame);
    window_->resize(size);
    window_->move(centred(size, area, frame));
}

void JoyHarborApp::openDashboard() {
    if (closed_) makeWindow();
    if (!placed_) {
        placed_ = true;
        place();
        frameChecks_ = 0;
        frameWatch_.start();
    }
    // A minimised window comes back as it was before (maximised stays maximised):
    // without a task bar, nothing else would bring it back. What it was is the window
    // system's word: a widget told of a maximise and a minimise in one go keeps only
    // the minimise. Qt folds the window manager's changes it reads late, so a window
    // minimised again before Qt caught up with its last way back can look normal to
    // it: one that is shown but not on the screen is brought back all the same.
    const QWindow* handle = window_->windowHandle();
    if (window_->isMinimized() || (handle && window_->isVisible() && !handle->isExposed())) {
        const Qt::WindowStates was = handle ? handle->windowStates() : window_->windowState();
        // Minimised in Qt's eyes first, so that taking it off maps the window again.
        if (!(was & Qt::WindowMinimized)) window_->setWindowState(was | Qt::WindowMinimized);
        window_->setWindowState(was & ~(Qt::WindowMinimized | Qt::WindowActive));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void JoyHarborApp::showNotice(const QString& title, const QString& text) {
    // After the window is shown: the notice belongs to what is in front there, the
    // tutorial sheet too, so that nothing covers it and it has the keyboard.
    QTimer::singleShot(0, this, [this, title, text] {
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, window_->frontmost());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        qt::makeRoomForTitle(*box);
        box->open();
    });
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
    if (watched == qApp && event->type() == QEvent::Quit && !quitting_) {
        quitting_ = true;
        window_->applicationQuitting();
    }
    if (watched == window_.get() && event->type() == QEvent::Close) closed_ = true;
    if (watched == window_.get() && event->type() == QEvent::Close && !tray_ && !quitting_) {
        quitting_ = true;
        logger_.notice("The window was closed and there is no system tray: quitting");
        QTimer::singleShot(0, this, [this] { quit_(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace jh
