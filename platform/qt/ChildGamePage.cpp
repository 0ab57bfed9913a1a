#include "platform/qt/ChildGamePage.h"

#include "support/LogLineBudget.h"
#include "support/Unicode.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace jh::qt {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kEndedBeforeAnswer = "the page's content process ended before it answered";
constexpr const char* kNotStarted = "Tilt Run is unavailable: its page could not be started.";
constexpr const char* kEndedAgain =
    "Tilt Run stopped: its page ended again right after it started. It starts again the next time this page is shown.";
constexpr const char* kRendererEndedAgain =
    "Tilt Run stopped: its page ended again right after it reloaded. It starts again the next time this page is shown.";
// A refusal's text and reason, from the page's process, as long as a sentence.
constexpr std::size_t kRefusalGraphemes = 300;
// The page's process number (3) of its socket, as its command line says.
constexpr int kChildSocketFd = 3;
// Written to a process that reads nothing for this long, a page is not coming back.
constexpr std::size_t kMostUnsent = 4u << 20;
// A line of output longer than this is logged in pieces.
constexpr std::size_t kLongestOutputLine = 64 * 1024;
// Read of its output per turn of the event loop, so a flood holds the program no longer.
constexpr std::size_t kOutputSlice = 64 * 1024;

double secondsSince(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The page's place: an empty widget with one native window, the parent of the page's.
// The page's place, holding the one native window the page's window lives in. Only
// that window is native, so nothing around the place becomes so; its X window is then
// a child of the program's top-level one, which Qt neither moves with the scrolling of
// the place's ancestors nor clips to them. It is kept over the place here, masked to
// the part of it every ancestor shows, and hidden while none of it shows.
class PageHost : public QWidget {
public:
    explicit PageHost(QWidget* parent) : QWidget(parent), native_(new QWidget(this)) {
        native_->setAttribute(Qt::WA_NativeWindow);
        native_->setAttribute(Qt::WA_DontCreateNativeAncestors);
        setMinimumSize(1, 1);
        for (QWidget* around = parentWidget(); around && !around->isWindow(); around = around->parentWidget())
            around->installEventFilter(this);
    }
    std::function<void()> resized;
    std::function<void()> shownOrHidden;
    // Scrolled back into view after none of it showed.
    std::function<void()> revealed;
    // A key it got as the focused widget; true when taken.
    std::function<bool(const QKeyEvent&)> keyed;
    QWidget* native() const { return native_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!keyed || !keyed(*event)) QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!keyed || !keyed(*event)) QWidget::keyReleaseEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) follow();
        return QWidget::eventFilter(watched, event);
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        follow();
        if (shownOrHidden) shownOrHidden();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (shownOrHidden) shownOrHidden();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        follow();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        native_->setGeometry(rect());
        follow();
        if (resized) resized();
    }

private:
    void follow() {
        QWidget* top = window();
        QRect shown = rect();
        for (QWidget* around = parentWidget(); around && around != top; around = around->parentWidget())
            shown &= QRect(mapFrom(around, QPoint(0, 0)), around->size());
        if (shown.isEmpty()) {
            native_->hide();
            return;
        }
        if (shown == rect()) {
            native_->clearMask();
        } else {
            native_->setMask(QRegion(shown));
        }
        const bool wasHidden = native_->isHidden();
        if (wasHidden) native_->show();
        // Its window's place and size as such: Qt's own are the place's before any
        // scrolling, or its first size for a window that was hidden.
        if (QWindow* handle = native_->windowHandle()) handle->setGeometry(QRect(mapTo(top, QPoint(0, 0)), size()));
        if (wasHidden && revealed) revealed();
    }

    QWidget* native_;
};

// The colour the program's window shows where the page goes: the page's window is
// opaque, and its transparent parts show this. Read from the widget a scroll area
// scrolls (or the window), which draws the place whole wherever it is scrolled to;
// none where what is drawn there is not opaque.
QColor behind(QWidget& host) {
    QWidget* around = host.parentWidget();
    if (!around) return {};
    QWidget* drawn = around;
    while (drawn->parentWidget() && !drawn->isWindow() &&
           !qobject_cast<QAbstractScrollArea*>(drawn->parentWidget()->parentWidget()))
        drawn = drawn->parentWidget();
    const QPoint centre = around->mapTo(drawn, around->rect().center());
    const QImage pixel = drawn->grab(QRect(centre, QSize(1, 1))).toImage();
    if (pixel.isNull()) return {};
    const QColor colour = pixel.pixelColor(0, 0);
    return colour.alpha() == 255 ? colour : QColor();
}

// Reaps a killed process once it has gone, never waiting for it: a process sent
// SIGKILL goes at once, unless the kernel holds it a while (a disk wait, a tracer).
// Takes `pidFd` (-1 without one).
void reapWhenGone(pid_t pid, int pidFd) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) {
        if (pidFd >= 0) ::close(pidFd);
        return;
    }
    if (pidFd >= 0) {
        auto* gone = new QSocketNotifier(pidFd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(gone, &QObject::destroyed, [pidFd] { ::close(pidFd); });
        QObject::connect(gone, &QSocketNotifier::activated, gone, [gone, pid] {
            ::waitpid(pid, nullptr, WNOHANG);
            gone->setEnabled(false);
            gone->deleteLater();
        });
        return;
    }
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pid] {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) poll->deleteLater();
    });
    poll->start(50);
}

// A new one-time value set on `window` (kPageWindowTokenProperty), once the server has
// it; empty off X11 or when it could not be set.
std::string markPageWindow(WId window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    unsigned char random[16];
    if (!connection || window == 0 || ::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return {};
    std::string token;
    for (const unsigned char byte : random) {
        static constexpr char digits[] = "0123456789abcdef";
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    const std::string_view name = kPageWindowTokenProperty;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (!atom) return {};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom->atom, XCB_ATOM_STRING,
                        8, static_cast<std::uint32_t>(token.size()), token.data());
    std::free(atom);
    // A round trip: the value is there before the page's process can look.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return token;
}

// Stops watching and lets Qt delete the notifier once its own signal has returned.
void retire(QSocketNotifier*& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

}  // namespace

struct ChildGamePage::Parts {
    ChildGamePageSetup setup;
    Logger logger;
    Logger output;  // the process's own lines
    std::shared_ptr<GamePageEvents> events = std::make_shared<GamePageEvents>();
    std::function<void(std::string, std::string)> refused;
    std::optional<std::pair<std::string, std::string>> untoldRefusal;  // until someone listens
    QPointer<PageHost> host;
    // The parent of the process's notifiers (those retired included) and the context of
    // its timers: they go with the page.
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();

    // What a new process is told to catch up.
    enum class Load { none, root, html };
    Load load = Load::none;
    std::string html;
    bool shown = true;

    // The running process.
    pid_t pid = 0;
    int socket = -1;
    int outputPipe = -1;
    int pidFd = -1;
    QSocketNotifier* socketRead = nullptr;
    QSocketNotifier* socketWrite = nullptr;
    QSocketNotifier* outputRead = nullptr;
    QSocketNotifier* ended = nullptr;
    wire::FrameReader reader;
    std::string unsent;
    std::string outputLine;
    SteadyClock::time_point started;
    // When the page was last reloaded because its renderer ended, in this process.
    std::optional<SteadyClock::time_point> reloaded;
    bool restarted = false;  // this process replaced one that ended
    bool endedQuickly = false;
    bool refusedOnce = false;
    bool gameHasKeys = false;  // as the process was last told
    SteadyClock::time_point wheelsSince;
    int wheels = 0;

    struct Waiting {
        std::function<void(Status)> answered;
        SteadyClock::time_point deadline;
    };
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Waiting> answers;
    std::map<std::uint64_t, std::function<void(Json)>> queries;
    QTimer answerGuard;

    LogLineBudget outputBudget;
    LogLineBudget dropBudget;  // for the messages of the process that are dropped
    QTimer droppedReport;

    explicit Parts(ChildGamePageSetup s)
        : setup(std::move(s)),
          logger(setup.log, std::string(kLogSubsystem), "gyro-game"),
          output(setup.log, std::string(kLogSubsystem), "tiltrun-page") {}

    bool running() const { return pid > 0; }
    // Shown by the port, and its view not hidden.
    bool showing() const { return shown && host && !host->isHidden(); }

    void start();
    void stop();  // ends the process and its group, quietly
    void ended_(const std::string& why);
    void send(const wire::PageRequest& request);
    void flush();
    void readSocket();
    void readOutput();
    void logOutput(std::string_view line);
    void take(const wire::PageReport& report);
    void dropped(std::string_view why);
    void armAnswerGuard();
    void sendSize();
    void refuse(std::string shown, std::string reason);
    void wheel(const wire::PageReport& report);
    void clicked();
    void keysFollowFocus(QWidget* now);
};

void ChildGamePage::Parts::start() {
    if (::access(setup.executable.c_str(), X_OK) != 0) {
        refuse("Tilt Run is unavailable: its program is missing.",
               "no page program at " + setup.executable.string() + ": " + std::strerror(errno));
        return;
    }
    int pair[2];
    int pipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        refuse(kNotStarted, std::string("socketpair: ") + std::strerror(errno));
        return;
    }
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        refuse(kNotStarted, std::string("pipe: ") + std::strerror(errno));
        ::close(pair[0]);
        ::close(pair[1]);
        return;
    }
    // Everything the new process needs, made before the fork: after it only calls
    // that are safe in a forked copy of a threaded program.
    const std::string executable = setup.executable.string();
    std::vector<std::string> arguments{executable, "--socket=" + std::to_string(kChildSocketFd),
                                       "--root=" + setup.root.string(),
                                       "--fence=" + std::string(caseName(setup.fence))};
    std::string token;
    if (host) {
        arguments.push_back("--window=" + std::to_string(host->native()->winId()));
        if (const QColor colour = behind(*host); colour.isValid()) arguments.push_back("--background=" + colour.name().toStdString());
        token = markPageWindow(host->native()->winId());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // This environment, with the window's one-time value in place of any inherited.
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view named(*entry);
        if (!(named.starts_with(kPageWindowTokenVariable) && named.substr(kPageWindowTokenVariable.size()).starts_with('=')))
            environment.emplace_back(named);
    }
    if (!token.empty()) environment.push_back(std::string(kPageWindowTokenVariable) + "=" + token);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const long openMax = std::min(::sysconf(_SC_OPEN_MAX), 65536L);

    const pid_t child = ::fork();
    if (child < 0) {
        const std::string why = std::string("fork: ") + std::strerror(errno);
        for (int fd : {pair[0], pair[1], pipe[0], pipe[1]}) ::close(fd);
        refuse(kNotStarted, why);
        return;
    }
    if (child == 0) {
        // Its own process group, which ends as one; told when this program ends, by
        // any path (the page's process kills its group then).
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) ::signal(signal, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        if (pair[1] == kChildSocketFd) {
            ::fcntl(kChildSocketFd, F_SETFD, 0);
        } else {
            ::dup2(pair[1], kChildSocketFd);  // dup2 clears close-on-exec on the copy
        }
        // Nothing else of this program's goes along (its devices, its display, its lock).
        if (::syscall(SYS_close_range, kChildSocketFd + 1, ~0U, 0) != 0)
            for (long fd = kChildSocketFd + 1; fd < openMax; ++fd) ::close(static_cast<int>(fd));
        ::execve(argv[0], argv.data(), envp.data());
        const char failed[] = "Tilt Run page: cannot run its program\n";
        [[maybe_unused]] const auto written = ::write(2, failed, sizeof failed - 1);
        ::_exit(127);
    }
    ::setpgid(child, child);  // the same as the child's own, whichever runs first
    ::close(pair[1]);
    ::close(pipe[1]);
    pid = child;
    socket = pair[0];
    outputPipe = pipe[0];
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    ::fcntl(outputPipe, F_SETFL, ::fcntl(outputPipe, F_GETFL) | O_NONBLOCK);
    pidFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    started = SteadyClock::now();
    reloaded.reset();
    reader = {};
    unsent.clear();
    outputLine.clear();
    outputBudget = {};

    socketRead = new QSocketNotifier(socket, QSocketNotifier::Read, anchor.get());
    QObject::connect(socketRead, &QSocketNotifier::activated, [this] { readSocket(); });
    socketWrite = new QSocketNotifier(socket, QSocketNotifier::Write, anchor.get());
    socketWrite->setEnabled(false);
    QObject::connect(socketWrite, &QSocketNotifier::activated, [this] { flush(); });
    outputRead = new QSocketNotifier(outputPipe, QSocketNotifier::Read, anchor.get());
    QObject::connect(outputRead, &QSocketNotifier::activated, [this] { readOutput(); });
    if (pidFd >= 0) {
        ended = new QSocketNotifier(pidFd, QSocketNotifier::Read, anchor.get());
        QObject::connect(ended, &QSocketNotifier::activated, [this] { ended_("its process ended"); });
    }

    // Catch up: its size and whether it shows, then what was loaded.
    sendSize();
    if (!showing()) send({.kind = wire::PageRequestKind::shown, .flag = false});
    if (load == Load::root) send({.kind = wire::PageRequestKind::loadRoot});
    if (load == Load::html) send({.kind = wire::PageRequestKind::loadHtml, .text = html});
    gameHasKeys = host && QApplication::focusWidget() == host.data();
    if (gameHasKeys) send({.kind = wire::PageRequestKind::keys, .flag = true});
    wheels = 0;
}

void ChildGamePage::Parts::stop() {
    if (!running()) return;
    retire(socketRead);
    retire(socketWrite);
    retire(ended);
    // What it wrote last is still logged.
    readOutput();
    retire(outputRead);
    // The process too, should it have left its group; it is not reaped yet, so its
    // number is still its own. Never waited for here: the program goes on meanwhile.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    reapWhenGone(pid, std::exchange(pidFd, -1));
    closeFd(socket);
    closeFd(outputPipe);
    if (!outputLine.empty()) logOutput(std::exchange(outputLine, {}));
    if (const auto dropped = outputBudget.takeDropped())
        output.info("%{public}s", droppedLinesText(dropped, "Tilt Run page output line"));
    pid = 0;
    unsent.clear();
    answerGuard.stop();
}

void ChildGamePage::Parts::ended_(const std::string& why) {
    if (!running()) return;
    endedQuickly = restarted && secondsSince(started) < kQuickEndSeconds;
    logger.notice("Tilt Run page's process ended: %{public}s", why);
    stop();
    // Everything awaited is failed, then the listener hears of it (and may reload at once).
    for (auto& [id, waiting] : std::exchange(answers, {})) waiting.answered(Status::failure(kEndedBeforeAnswer));
    for (auto& [id, value] : std::exchange(queries, {})) value(nullptr);
    const auto events = this->events;
    if (events->processEnded) events->processEnded();
}

void ChildGamePage::Parts::send(const wire::PageRequest& request) {
    if (!running()) return;
    const auto frame = wire::encodeFrame(wire::encode(request));
    if (!frame) {
        logger.notice("Tilt Run page not sent a %{public}s of over %{public}s bytes", caseName(request.kind),
                      std::to_string(wire::kMaxFrameBytes));
        if (request.id && answers.contains(*request.id)) {
            auto answered = std::move(answers.at(*request.id).answered);
            answers.erase(*request.id);
            answered(Status::failure("the script is too long to send to the page"));
        }
        if (request.id && queries.contains(*request.id)) {
            auto value = std::move(queries.at(*request.id));
            queries.erase(*request.id);
            value(nullptr);
        }
        return;
    }
    unsent += *frame;
    flush();
}

void ChildGamePage::Parts::flush() {
    while (!unsent.empty() && running()) {
        const ssize_t written = ::send(socket, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            unsent.erase(0, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (unsent.size() > kMostUnsent) {
                // For this process only: a later send may queue this again, and by then
                // a new process may have taken its place.
                QTimer::singleShot(0, anchor.get(), [this, stalled = pid] {
                    if (pid == stalled) ended_("it reads nothing of what it is sent");
                });
                return;
            }
            socketWrite->setEnabled(true);
            return;
        }
        // Its end of the socket is gone: the read side says so too, and ends it there.
        unsent.clear();
        return;
    }
    if (socketWrite) socketWrite->setEnabled(false);
}

void ChildGamePage::Parts::readSocket() {
    char buffer[64 * 1024];
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
        // A peer that closed with our bytes unread resets the connection: closed all the same.
        const bool closed = got == 0 || errno == ECONNRESET;
        ended_(closed ? "its socket closed" : std::string("its socket failed: ") + std::strerror(errno));
        return;
    }
    reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
    const pid_t reading = pid;
    while (running() && pid == reading) {
        auto frame = reader.next();
        if (!frame) break;
        if (!frame->dropped.empty()) {
            dropped(frame->dropped);
            continue;
        }
        auto decoded = wire::decodeReport(frame->body);
        if (!decoded.report) {
            dropped(decoded.problem);
            continue;
        }
        take(*decoded.report);
    }
}

void ChildGamePage::Parts::take(const wire::PageReport& report) {
    using K = wire::PageReportKind;
    switch (report.kind) {
    case K::message:
        if (events->message) events->message(report.text, report.body);
        return;
    case K::answer: {
        const auto waiting = answers.find(report.id);
        if (waiting == answers.end()) return dropped("an answer to no script it was asked");
        auto answered = std::move(waiting->second.answered);
        answers.erase(waiting);
        armAnswerGuard();
        answered(report.ok ? Status::success() : Status::failure(report.text));
        return;
    }
    case K::navigate: {
        const bool allow = events->allowNavigation && events->allowNavigation(report.text);
        send({.kind = wire::PageRequestKind::navigation, .id = report.id, .flag = allow});
        return;
    }
    case K::ended: {
        // Its renderer ended. Again within kQuickEndSeconds of the reload that followed
        // the last end, it is not reloaded: it ends at every load.
        if (reloaded && secondsSince(*reloaded) < kQuickEndSeconds)
            return refuse(kRendererEndedAgain, "its page's renderer ended again within " +
                                                   std::to_string(static_cast<int>(kQuickEndSeconds)) +
                                                   " s of a reload");
        const auto events = this->events;
        if (events->processEnded) events->processEnded();
        return;
    }
    case K::refused:
        // The process's own words: one line of a sentence's length, shown and logged.
        refuse(quotedExcerpt(normaliseWhitespace(report.text), kRefusalGraphemes), report.reason);
        return;
    case K::value: {
        const auto waiting = queries.find(report.id);
        if (waiting == queries.end()) return dropped("a value for no query it was asked");
        auto value = std::move(waiting->second);
        queries.erase(waiting);
        value(report.body);
        return;
    }
    case K::wheel: wheel(report); return;
    case K::clicked: clicked(); return;
    }
}

// A wheel turn the page did not scroll goes where it would have gone had the page
// been one of this program's widgets: to the page's place and on up its parents, to
// the scroll area around it. Only while the pointer is over the page, and no more
// often than a wheel turns.
void ChildGamePage::Parts::wheel(const wire::PageReport& report) {
    const auto now = SteadyClock::now();
    if (now - wheelsSince >= std::chrono::seconds(1)) {
        wheelsSince = now;
        wheels = 0;
    }
    if (++wheels > kMostWheelsPerSecond) return dropped("more wheel turns in a second than a wheel makes");
    const QPoint global = QCursor::pos();
    if (!showing() || !host->rect().contains(host->mapFromGlobal(global))) return;
    for (QWidget* at = host.data(); at; at = at->parentWidget()) {
        QWheelEvent event(at->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(report.pixelX, report.pixelY),
                          QPoint(report.angleX, report.angleY), QGuiApplication::mouseButtons(),
                          QGuiApplication::queryKeyboardModifiers(), Qt::NoScrollPhase, false);
        event.ignore();
        QCoreApplication::sendEvent(at, &event);
        if (event.isAccepted() || at->isWindow() || at->testAttribute(Qt::WA_NoMousePropagation)) return;
    }
}

// The user pressed a button on the page, which took the keys: the program's focus
// leaves its control for the page's place, and comes back with a click on a control
// or a Tab (`keysFollowFocus`). Taken only with the pointer over the page.
void ChildGamePage::Parts::clicked() {
    if (!showing() || !host->rect().contains(host->mapFromGlobal(QCursor::pos()))) {
        gameHasKeys = false;
        send({.kind = wire::PageRequestKind::keys, .flag = false});
        return;
    }
    gameHasKeys = true;
    host->setFocus(Qt::MouseFocusReason);
}

void ChildGamePage::Parts::keysFollowFocus(QWidget* now) {
    // None while the program's window is not active: keys reach neither meanwhile.
    if (!now || !running()) return;
    const bool game = host && now == host.data();
    if (game == gameHasKeys) return;
    gameHasKeys = game;
    send({.kind = wire::PageRequestKind::keys, .flag = game});
}

void ChildGamePage::Parts::refuse(std::string shown, std::string reason) {
    // Quietly: no processEnded, nothing to reload until the page is made again.
    const auto events = this->events;
    *events = {};
    stop();
    for (auto& [id, waiting] : std::exchange(answers, {})) waiting.answered(Status::failure(kEndedBeforeAnswer));
    for (auto& [id, value] : std::exchange(queries, {})) value(nullptr);
    if (std::exchange(refusedOnce, true)) return;
    reason = quotedExcerpt(reason, kRefusalGraphemes);
    // The page cannot show until it is made again: an error, whatever its cause.
    logger.error("Tilt Run page refused: %{public}s", reason);
    if (refused) {
        refused(std::move(shown), std::move(reason));
    } else {
        untoldRefusal.emplace(std::move(shown), std::move(reason));
    }
}

void ChildGamePage::Parts::dropped(std::string_view why) {
    if (dropBudget.take(SteadyClock::now())) {
        logger.notice("Tilt Run page's message dropped: %{public}s", inertLogLine(why));
    } else if (!droppedReport.isActive()) {
        droppedReport.start();
    }
}

void ChildGamePage::Parts::readOutput() {
    if (outputPipe < 0) return;
    char buffer[16 * 1024];
    // What is left is read at the next turn: the pipe stays readable.
    for (std::size_t taken = 0; taken < kOutputSlice; taken += sizeof buffer) {
        const ssize_t got = ::read(outputPipe, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // At its end the pipe stays readable: the process's own end follows.
            if (got == 0) retire(outputRead);
            return;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            if (buffer[i] == '\n') {
                logOutput(std::exchange(outputLine, {}));
            } else if (outputLine.size() < kLongestOutputLine) {
                outputLine.push_back(buffer[i]);
            }
        }
        if (static_cast<std::size_t>(got) < sizeof buffer) return;
    }
}

void ChildGamePage::Parts::logOutput(std::string_view line) {
    if (line.empty()) return;
    if (!outputBudget.take(SteadyClock::now())) {
        if (!droppedReport.isActive()) droppedReport.start();
        return;
    }
    // What the page's process says is for those reading the log, never an error of ours.
    output.info("%{public}s", inertLogLine(line));
}

void ChildGamePage::Parts::armAnswerGuard() {
    if (answers.empty()) {
        answerGuard.stop();
        return;
    }
    SteadyClock::time_point earliest = SteadyClock::time_point::max();
    for (const auto& [id, waiting] : answers) earliest = std::min(earliest, waiting.deadline);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - SteadyClock::now());
    answerGuard.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void ChildGamePage::Parts::sendSize() {
    if (!host) return;
    const qreal ratio = host->devicePixelRatioF();
    send({.kind = wire::PageRequestKind::size,
          .width = static_cast<int>(std::lround(host->width() * ratio)),
          .height = static_cast<int>(std::lround(host->height() * ratio)),
          .radius = static_cast<int>(std::lround(setup.cornerRadius * ratio))});
}

ChildGamePage::ChildGamePage(ChildGamePageSetup setup, QWidget* parent)
    : parts_(std::make_unique<Parts>(std::move(setup))) {
    Parts& p = *parts_;
    p.host = new PageHost(parent);
    // Focused when the user clicks into the page, never by Tab.
    p.host->setFocusPolicy(Qt::ClickFocus);
    // Focused, the place has the keys the program's window gets with the pointer off
    // the page: they are the page's, as a focused web view's are.
    p.host->keyed = [&p](const QKeyEvent& key) {
        if (!p.gameHasKeys || !p.running()) return false;
        const std::string text = key.text().toStdString();
        p.send({.kind = wire::PageRequestKind::key,
                .text = text.size() <= wire::kMostKeyTextBytes ? text : std::string(),
                .flag = key.type() == QEvent::KeyPress,
                .key = static_cast<std::uint32_t>(key.key()),
                .modifiers = static_cast<std::uint32_t>(key.modifiers().toInt()),
                .scanCode = key.nativeScanCode(),
                .virtualKey = key.nativeVirtualKey(),
                .nativeModifiers = key.nativeModifiers()});
        return true;
    };
    QObject::connect(qApp, &QApplication::focusChanged, p.anchor.get(),
                     [&p](QWidget*, QWidget* now) { p.keysFollowFocus(now); });
    p.host->resized = [&p] { p.sendSize(); };
    p.host->shownOrHidden = [&p] { p.send({.kind = wire::PageRequestKind::shown, .flag = p.showing()}); };
    // A page whose window was hidden may have drawn nothing while it was: hidden and
    // shown again, it draws itself afresh.
    p.host->revealed = [&p] {
        if (!p.showing()) return;
        p.send({.kind = wire::PageRequestKind::shown, .flag = false});
        p.send({.kind = wire::PageRequestKind::shown, .flag = true});
    };
    p.answerGuard.setSingleShot(true);
    QObject::connect(&p.answerGuard, &QTimer::timeout, p.anchor.get(), [&p] {
        const auto now = SteadyClock::now();
        for (const auto& [id, waiting] : p.answers)
            if (waiting.deadline <= now) return p.ended_("it left a script unanswered");
        p.armAnswerGuard();
    });
    p.droppedReport.setSingleShot(true);
    p.droppedReport.setInterval(std::chrono::seconds(1));
    QObject::connect(&p.droppedReport, &QTimer::timeout, p.anchor.get(), [&p] {
        if (const auto dropped = p.outputBudget.takeDropped())
            p.output.info("%{public}s", droppedLinesText(dropped, "Tilt Run page output line"));
        if (const auto dropped = p.dropBudget.takeDropped())
            p.logger.notice("%{public}s", droppedLinesText(dropped, "Tilt Run page message"));
    });
    p.start();
}

ChildGamePage::~ChildGamePage() {
    detach();
    parts_->stop();
    parts_->anchor.reset();
    delete parts_->host.data();
}

void ChildGamePage::setEvents(GamePageEvents events) { *parts_->events = std::move(events); }

bool ChildGamePage::loadRoot() {
    std::error_code ec;
    if (!fs::is_regular_file(parts_->setup.root / "index.html", ec)) return false;
    parts_->load = Parts::Load::root;
    parts_->send({.kind = wire::PageRequestKind::loadRoot});
    return true;
}

void ChildGamePage::loadHtml(std::string_view html) {
    parts_->load = Parts::Load::html;
    parts_->html = std::string(html);
    parts_->send({.kind = wire::PageRequestKind::loadHtml, .text = parts_->html});
}

void ChildGamePage::evaluate(std::string_view script) {
    parts_->send({.kind = wire::PageRequestKind::evaluate, .text = std::string(script)});
}

void ChildGamePage::evaluate(std::string_view script, std::function<void(Status)> answered) {
    Parts& p = *parts_;
    if (!p.running()) {
        if (answered) answered(Status::failure(kEndedBeforeAnswer));
        return;
    }
    const std::uint64_t id = ++p.nextId;
    p.answers[id] = {answered ? std::move(answered) : [](Status) {},
                     SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(p.setup.answerSeconds))};
    p.armAnswerGuard();
    p.send({.kind = wire::PageRequestKind::evaluate, .id = id, .text = std::string(script)});
}

void ChildGamePage::reload() {
    Parts& p = *parts_;
    if (p.running()) {
        p.reloaded = SteadyClock::now();
        p.send({.kind = wire::PageRequestKind::reload});
        return;
    }
    if (p.refusedOnce) return;
    if (p.endedQuickly) {
        p.refuse(kEndedAgain, "its page's process ended again within " +
                                  std::to_string(static_cast<int>(kQuickEndSeconds)) + " s of a restart");
        return;
    }
    p.start();
    p.restarted = true;
}

void ChildGamePage::detach() {
    *parts_->events = {};
    parts_->answers.clear();
    parts_->answerGuard.stop();
}

void ChildGamePage::setShown(bool shown) {
    parts_->shown = shown;
    parts_->send({.kind = wire::PageRequestKind::shown, .flag = parts_->showing()});
}

QWidget* ChildGamePage::view() const { return parts_->host.data(); }

pid_t ChildGamePage::pid() const { return parts_->pid; }

void ChildGamePage::setRefused(std::function<void(std::string shown, std::string reason)> refused) {
    parts_->refused = std::move(refused);
    // A refusal that came before anyone listened (the page's program missing) is told now.
    if (auto untold = std::exchange(parts_->untoldRefusal, std::nullopt); untold && parts_->refused)
        parts_->refused(std::move(untold->first), std::move(untold->second));
}

void ChildGamePage::query(std::string_view script, std::function<void(Json value)> value) {
    Parts& p = *parts_;
    if (!p.running()) {
        value(nullptr);
        return;
    }
    const std::uint64_t id = ++p.nextId;
    p.queries[id] = std::move(value);
    p.send({.kind = wire::PageRequestKind::query, .id = id, .text = std::string(script)});
}

}  // namespace jh::qt
