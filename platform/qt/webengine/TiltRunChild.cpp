// joyharbor-tiltrun: the Tilt Run page in a process of its own. The program starts it
// with one end of a socket pair and serves the page's port to it over that
// (platform/GamePageWire.h). First thing, while it has one thread, it takes its
// network namespace, where that keeps the program's display in reach; then WebEngine
// starts behind its second wall. Given a window (and its one-time value, in
// kPageWindowTokenVariable), it shows on the server that holds that window or refuses.
// It ends, with every process below it (its process group), when the program ends or
// closes the socket.
//
//   joyharbor-tiltrun --socket=FD --root=FOLDER --fence=network-namespace|second-wall
//                     [--window=X11-WINDOW] [--background=#RRGGBB]

#include "platform/GamePageWire.h"
#include "platform/qt/webengine/KeySelection.h"
#include "platform/qt/webengine/PageNetworkFence.h"
#include "platform/qt/webengine/WebEngineGamePage.h"
#include "platform/qt/webengine/WindowShape.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace jh;

struct Arguments {
    int socket = -1;
    std::string root;
    std::optional<PageFence> fence;
    unsigned long window = 0;
    QColor background = Qt::transparent;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (!argument.starts_with(name)) return std::nullopt;
            return std::string(argument.substr(name.size()));
        };
        if (auto v = value("--socket=")) {
            a.socket = std::atoi(v->c_str());
        } else if (auto v = value("--root=")) {
            a.root = *v;
        } else if (auto v = value("--fence=")) {
            a.fence = parseCase<PageFence>(*v);
        } else if (auto v = value("--window=")) {
            a.window = std::strtoul(v->c_str(), nullptr, 10);
        } else if (auto v = value("--background=")) {
            a.background = QColor(QString::fromStdString(*v));
        } else {
            std::fprintf(stderr, "joyharbor-tiltrun: unknown argument %s\n", argv[i]);
            return std::nullopt;
        }
    }
    if (a.socket < 0 || a.root.empty() || !a.fence) {
        std::fprintf(stderr, "joyharbor-tiltrun: needs --socket, --root and --fence\n");
        return std::nullopt;
    }
    return a;
}

// Ends this process and every process below it, at once: its group is its own.
[[noreturn]] void endGroup() {
    if (::getpgrp() == ::getpid()) ::kill(0, SIGKILL);
    ::_exit(0);
}

bool sendAll(int socket, const jh::wire::PageReport& report) {
    const auto frame = wire::encodeFrame(wire::encode(report));
    if (!frame) {
        std::fprintf(stderr, "Tilt Run page: a %s of over %zu bytes is not sent\n",
                     std::string(caseName(report.kind)).c_str(), wire::kMaxFrameBytes);
        return true;
    }
    std::string_view left = *frame;
    while (!left.empty()) {
        const ssize_t written = ::send(socket, left.data(), left.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{socket, POLLOUT, 0};
            ::poll(&entry, 1, -1);
            continue;
        }
        if (written <= 0) return false;
        left.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The page refused where WebEngine could not run it (as root, sandboxed).
bool refusedAsRoot(int socket) {
    const auto refusal = wire::refusalAsRoot(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX"));
    if (refusal) sendAll(socket, *refusal);
    return refusal.has_value();
}

// The page's display, when the program gave it a window on its own server: then the
// page shows on that server or nowhere. Its one-time value leaves the environment
// here, before anything below this process could inherit it.
std::optional<qt::PageDisplay> pageDisplay(const Arguments& arguments) {
    const char* token = std::getenv(std::string(kPageWindowTokenVariable).c_str());
    std::optional<qt::PageDisplay> display;
    if (token && *token && arguments.window != 0) {
        const char* name = std::getenv("DISPLAY");
        display = qt::PageDisplay{.name = name ? name : "", .window = arguments.window, .token = token};
    }
    ::unsetenv(std::string(kPageWindowTokenVariable).c_str());
    return display;
}

// Refuses, in one sentence for the panel, where the page cannot show on the program's
// display: it shows nowhere else.
bool refusedDisplay(int socket, const qt::DisplayReach& reach) {
    if (reach.programs) return false;
    sendAll(socket, {.kind = wire::PageReportKind::refused,
                     .text = reach.connected ? "Tilt Run is unavailable: its page reached another display than JoyHarbor's."
                                             : "Tilt Run is unavailable: its page could not connect to the display.",
                     .reason = reach.why});
    return true;
}

// Whether anything at (x, y), in CSS pixels, can scroll the way a wheel turn of (dx,
// dy) goes (positive: left, up), the document included.
constexpr const char* kScrollsAt = R"JS(function (x, y, dx, dy) {
  const shut = (o) => o === 'hidden' || o === 'clip';
  const room = (el) => (dy > 0 && el.scrollTop > 0) || (dy < 0 && Math.ceil(el.scrollTop + el.clientHeight) < el.scrollHeight) ||
    (dx > 0 && el.scrollLeft > 0) || (dx < 0 && Math.ceil(el.scrollLeft + el.clientWidth) < el.scrollWidth);
  const root = document.scrollingElement || document.documentElement;
  for (let el = document.elementFromPoint(x, y); el && el !== root && el !== document.body; el = el.parentElement) {
    const style = getComputedStyle(el);
    const open = (o) => o === 'auto' || o === 'scroll' || o === 'overlay';
    if ((open(style.overflowY) || open(style.overflowX)) && room(el)) return true;
  }
  if (!root) return false;
  const top = getComputedStyle(document.documentElement);
  const body = document.body ? getComputedStyle(document.body) : top;
  const shutY = shut(top.overflowY) || shut(body.overflowY), shutX = shut(top.overflowX) || shut(body.overflowX);
  return (!shutY && dy !== 0 && room(root)) || (!shutX && dx !== 0 && room(root));
})JS";

int wheelDelta(int delta) { return std::clamp(delta, -wire::kMostWheelDelta, wire::kMostWheelDelta); }

// The page, served to the program over the socket.
class PageServer : public QObject {
public:
    PageServer(const Arguments& arguments)
        : socket_(arguments.socket),
          window_(arguments.window),
          embedded_(arguments.window != 0 && QGuiApplication::platformName() == QLatin1String("xcb")),
          page_(arguments.root, nullptr),
          notifier_(arguments.socket, QSocketNotifier::Read) {
        ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
        if (arguments.background.isValid() && arguments.background.alpha() == 255) {
            // Embedded, the window is opaque: the colour behind it in the program's window.
            page_.webPage()->setBackgroundColor(arguments.background);
            page_.view()->setAttribute(Qt::WA_TranslucentBackground, false);
        }
        page_.view()->setWindowFlag(Qt::FramelessWindowHint);
        // A click into the page gives it the keys, as a web view takes the focus.
        qApp->installEventFilter(this);
        page_.setEvents({
            .message =
                [this](std::string_view handler, const Json& body) {
                    report({.kind = wire::PageReportKind::message, .text = std::string(handler), .body = body});
                },
            .processEnded = [this] { report({.kind = wire::PageReportKind::ended}); },
            .allowNavigation = [this](std::string_view url) { return askNavigation(url); },
        });
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readSocket(); });
    }
    ~PageServer() override { qApp->removeEventFilter(this); }

private:
    void report(const wire::PageReport& r) {
        if (!sendAll(socket_, r)) endGroup();
    }

    // Reads what has arrived; the program gone, so is the page.
    bool receive() {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                reader_.append(std::string_view(buffer, static_cast<std::size_t>(got)));
                if (static_cast<std::size_t>(got) == sizeof buffer) continue;
                return true;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            endGroup();
        }
    }

    // The frames read so far, as requests; the bad ones said on stderr and dropped.
    void collect() {
        while (auto frame = reader_.next()) {
            if (!frame->dropped.empty()) {
                std::fprintf(stderr, "Tilt Run page: request dropped: %s\n", frame->dropped.c_str());
                continue;
            }
            auto decoded = wire::decodeRequest(frame->body);
            if (!decoded.request) {
                std::fprintf(stderr, "Tilt Run page: request dropped: %s\n", decoded.problem.c_str());
                continue;
            }
            waiting_.push_back(std::move(*decoded.request));
        }
    }

    void readSocket() {
        receive();
        collect();
        handleWaiting();
    }

    void handleWaiting() {
        while (!waiting_.empty()) {
            wire::PageRequest request = std::move(waiting_.front());
            waiting_.pop_front();
            handle(request);
        }
    }

    void handle(const wire::PageRequest& request) {
        using K = wire::PageRequestKind;
        switch (request.kind) {
        case K::loadRoot: page_.loadRoot(); return;
        case K::loadHtml: page_.loadHtml(request.text); return;
        case K::evaluate:
            if (!request.id) return page_.evaluate(request.text);
            page_.evaluate(request.text, [this, id = *request.id](Status status) {
                report({.kind = wire::PageReportKind::answer, .id = id, .text = status.error, .ok = status.ok});
            });
            return;
        case K::reload: page_.reload(); return;
        case K::shown: page_.setShown(request.flag); return;
        case K::size: place(request.width, request.height, request.radius); return;
        case K::navigation: return;  // an answer that came too late
        case K::keys: takeKeys(request.flag); return;
        case K::key: keyed(request); return;
        case K::query:
            page_.webPage()->runJavaScript(QString::fromStdString(request.text), [this, id = *request.id](const QVariant& value) {
                const QByteArray text =
                    QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
                Json body = nullptr;
                try {
                    body = jsonParse(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))).at(0);
                } catch (const JsonError&) {
                }
                report({.kind = wire::PageReportKind::value, .id = id, .body = std::move(body)});
            });
            return;
        }
    }

    // Sized, and shown the first time: inside the program's window on X11, never a
    // window of its own there. WebEngine's view draws through a widget that makes its
    // window anew (for GL) when it is added, and the new window would be a top-level
    // one: so the window is made, embedded and shown only once that widget is there.
    void place(int width, int height, int radius) {
        size_ = {width, height, radius};
        if (embedded_ && !drawingWidgetAdded()) return;
        QWidget* view = page_.view();
        if (embedded_ && !view->windowHandle()) {
            view->winId();
            view->windowHandle()->setParent(QWindow::fromWinId(static_cast<WId>(window_)));
        }
        // The sizes come in device pixels, as the shape takes them; the view's are logical.
        const qreal ratio = view->devicePixelRatioF();
        view->setGeometry(0, 0, std::max(1, static_cast<int>(std::lround(width / ratio))),
                          std::max(1, static_cast<int>(std::lround(height / ratio))));
        if (embedded_) qt::applyRoundedShape(static_cast<unsigned long>(view->winId()), width, height, radius);
        if (!view->isVisible()) view->show();
        selectKeys();
    }
    // Embedded, the page's windows take the keys only once the user clicked into the
    // page; until then, or once the program takes its focus back, keys pressed over
    // the page go on to the program's control.
    void selectKeys() {
        if (embedded_ && page_.view()->windowHandle())
            qt::selectKeyEvents(static_cast<unsigned long>(page_.view()->winId()), keys_);
    }
    // A key the program's window got while the page keeps the keys, to the widget
    // WebEngine reads them from.
    void keyed(const wire::PageRequest& key) {
        if (!keys_) return;
        QWidget* into = page_.view()->focusProxy() ? page_.view()->focusProxy() : page_.view();
        QKeyEvent event(key.flag ? QEvent::KeyPress : QEvent::KeyRelease, static_cast<int>(key.key),
                        Qt::KeyboardModifiers::fromInt(static_cast<int>(key.modifiers & Qt::KeyboardModifierMask)),
                        key.scanCode, key.virtualKey, key.nativeModifiers, QString::fromStdString(key.text));
        QCoreApplication::sendEvent(into, &event);
    }
    void takeKeys(bool keys) {
        if (keys == keys_) return;
        keys_ = keys;
        selectKeys();
    }
    // A wheel turn over the page that nothing under the pointer can scroll is handed to
    // the program. WebEngine's own word for that (its unhandled wheel) never comes for
    // a page that cannot scroll at all, so the page's boxes are asked, from a world of
    // scripts the page cannot reach.
    void wheeled(const QWheelEvent& wheel) {
        const qreal zoom = page_.webPage()->zoomFactor();
        const QPointF at = wheel.position() / (zoom > 0 ? zoom : 1);
        const QString script = QStringLiteral("(%1)(%2, %3, %4, %5)")
                                   .arg(QLatin1String(kScrollsAt))
                                   .arg(at.x())
                                   .arg(at.y())
                                   .arg(wheel.angleDelta().x() + wheel.pixelDelta().x())
                                   .arg(wheel.angleDelta().y() + wheel.pixelDelta().y());
        const wire::PageReport turn{.kind = wire::PageReportKind::wheel,
                                    .angleX = wheelDelta(wheel.angleDelta().x()),
                                    .angleY = wheelDelta(wheel.angleDelta().y()),
                                    .pixelX = wheelDelta(wheel.pixelDelta().x()),
                                    .pixelY = wheelDelta(wheel.pixelDelta().y())};
        page_.webPage()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [this, turn](const QVariant& scrolls) {
            if (scrolls.typeId() == QMetaType::Bool && !scrolls.toBool()) report(turn);
        });
    }
    bool drawingWidgetAdded() const { return !page_.view()->findChildren<QWidget*>().isEmpty(); }
    // Places the view once its drawing widget arrives.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == page_.view()) {
            if (event->type() == QEvent::ChildAdded && size_ && !page_.view()->windowHandle())
                QTimer::singleShot(0, this, [this] { place(size_->width, size_->height, size_->radius); });
            return false;
        }
        if (event->type() == QEvent::Wheel && event->spontaneous() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == page_.view())
            wheeled(*static_cast<QWheelEvent*>(event));
        if (event->type() == QEvent::MouseButtonPress && !keys_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == page_.view()) {
            // Before the page sees the press: the keys that follow it are the page's.
            takeKeys(true);
            report({.kind = wire::PageReportKind::clicked});
        }
        return false;
    }

    // Asked of the program, which answers at once; what else arrives meanwhile waits.
    bool askNavigation(std::string_view url) {
        const std::uint64_t id = ++nextNavigation_;
        report({.kind = wire::PageReportKind::navigate, .id = id, .text = std::string(url)});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
                if (at->kind == wire::PageRequestKind::navigation && at->id == id) {
                    const bool allow = at->flag;
                    waiting_.erase(at);
                    if (!waiting_.empty()) QTimer::singleShot(0, [this] { handleWaiting(); });
                    return allow;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{socket_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) > 0) {
                receive();
                collect();
            }
        }
        std::fprintf(stderr, "Tilt Run page: no answer about a navigation; cancelled\n");
        if (!waiting_.empty()) QTimer::singleShot(0, [this] { handleWaiting(); });
        return false;
    }

    int socket_;
    unsigned long window_;
    bool embedded_;
    bool keys_ = false;  // the page's windows take the keys
    qt::WebEngineGamePage page_;
    QSocketNotifier notifier_;
    wire::FrameReader reader_;
    std::deque<wire::PageRequest> waiting_;
    std::uint64_t nextNavigation_ = 0;
    struct Placed {
        int width, height, radius;
    };
    std::optional<Placed> size_;
};

void onEnd(int) { endGroup(); }

#ifdef JH_PAGE_WALL_LAYER_SWITCH
// The engine's flags without those of one layer: "proxy" (where its TCP goes) or
// "names" (no host name resolves). None when the layer is no other or has no flags
// there: a test of the other layer alone would try both.
std::optional<std::vector<std::string>> withoutLayer(std::vector<std::string> flags, std::string_view layer) {
    const std::size_t all = flags.size();
    std::erase_if(flags, [&](const std::string& flag) {
        if (layer == "proxy") return flag.starts_with("--proxy-server=") || flag.starts_with("--proxy-bypass-list=");
        if (layer == "names") return flag.starts_with("--host-resolver-rules=");
        return false;
    });
    if (flags.size() == all) return std::nullopt;
    return flags;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parse(argc, argv);
    if (!arguments) return 2;
    // The program's end (its parent-death signal) or a stop ends the whole group.
    struct sigaction end {};
    end.sa_handler = onEnd;
    ::sigaction(SIGTERM, &end, nullptr);
    ::sigaction(SIGINT, &end, nullptr);
    ::sigaction(SIGHUP, &end, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // WebEngine's helpers stay below it, in its group
    if (::getppid() == 1) return 0;      // the program went before it could say so
    if (refusedAsRoot(arguments->socket)) return 0;

    // Qt ends the process when it cannot connect: the reason goes to the panel first.
    // And a display that is not the program's is never drawn on.
    const std::optional<qt::PageDisplay> display = pageDisplay(*arguments);
    if (display && refusedDisplay(arguments->socket, qt::reachProgramsDisplay(*display))) return 0;

    // Single-threaded still: the namespace first, then the proxy port inside it.
    const qt::FenceOutcome fence = qt::enterNetworkFence(*arguments->fence, display);
    std::fprintf(stderr, "%s\n", qt::fenceLine(fence).c_str());
    if (fence.broken) {
        sendAll(arguments->socket, {.kind = wire::PageReportKind::refused,
                                    .text = "Tilt Run is unavailable: its page's network fence could not be made.",
                                    .reason = fence.why});
        return 0;
    }
    const int proxyPort = qt::holdProxyPort();
    if (proxyPort == 0) std::fprintf(stderr, "Tilt Run page: no loopback port to hold for its proxy; port 9 stands in\n");

    // Set, WebEngine takes its flags from there instead of from the arguments: the
    // second wall's would all be gone.
    if (std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
        ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        std::fprintf(stderr, "Tilt Run page: QTWEBENGINE_CHROMIUM_FLAGS is ignored; the page's engine takes only its own flags\n");
    }
    std::vector<std::string> flags = qt::gamePageEngineFlags(proxyPort == 0 ? 9 : proxyPort);
#ifdef JH_PAGE_WALL_LAYER_SWITCH
    // A test build only: one layer of the second wall left out, to try the other alone.
    const char* off = std::getenv("JH_PAGE_WALL_LAYER_OFF");
    auto fewer = withoutLayer(std::move(flags), off ? off : "");
    if (!fewer) {
        std::fprintf(stderr, "joyharbor-tiltrun: JH_PAGE_WALL_LAYER_OFF names no layer with flags to leave out\n");
        return 2;
    }
    flags = std::move(*fewer);
#endif
    static std::vector<std::string> qtArguments{argv[0], "--webEngineArgs"};
    for (std::string& flag : flags) qtArguments.push_back(std::move(flag));
    static std::vector<char*> qtArgv;
    for (std::string& argument : qtArguments) qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());

    // Shared memory goes to the server by passing descriptors, which TCP cannot carry:
    // over it WebEngine's first frame would never come.
    if (const char* name = std::getenv("DISPLAY"); name && qt::displayOverTcp(name)) ::setenv("QT_XCB_NO_MITSHM", "1", 0);
    qt::registerGamePageScheme();
    // Qt's informational messages (WebEngine's report of its GL context among them)
    // are for those who ask, as in the program; QT_LOGGING_RULES turns them on again.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(qtArgc, qtArgv.data());
    if (display) {
        // The connection the page draws through is the one that must be the program's.
        qt::DisplayReach reach{.connected = true, .programs = false, .why = {}};
        auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) {
            reach.why = "its Qt platform is " + QGuiApplication::platformName().toStdString() + ", not X11";
        } else {
            reach.programs = qt::onProgramsServer(x11->connection(), *display, reach.why);
        }
        if (refusedDisplay(arguments->socket, reach)) return 0;
    }
    PageServer server(*arguments);
    const int code = QApplication::exec();
    endGroup();
    return code;
}
