/*
 * Carries the first SIGTERM, SIGINT or SIGHUP through a pipe to the Qt event loop, where the
 * callback runs or, without one, the application quits. A second signal bypasses the loop: it
 * writes to the let-go descriptor under a one-second alarm, or exits at once if none is set. The
 * handler reaches this state through globals, so two instances must not overlap.
 */
#include "platform/qt/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace jh::qt {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
std::atomic<int> letGoFd{-1};
std::atomic<int> signalsSeen{0};
// The let-go takes milliseconds; a display that does not answer must not keep the
// process.
constexpr unsigned kLetGoGuardSeconds = 1;

void onSignal(int number) {
    const int seen = signalsSeen.fetch_add(1);
    const unsigned char byte = static_cast<unsigned char>(number);
    if (seen == 0) {
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
        return;
    }
    if (seen > 1) return;  // the let-go is under way
    const int fd = letGoFd.load();
    // _exit skips destructors and atexit handlers, which must not run inside a signal handler;
    // SIGTERM (15) gives status 143.
    if (fd < 0) ::_exit(128 + number);
    ::alarm(kLetGoGuardSeconds);
    if (::write(fd, &byte, 1) != 1) ::_exit(128 + number);
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void(int)> handler) : onSignal_(std::move(handler)) {
    // Non-blocking, so the handler's write cannot hang and the read loop below stops once the pipe
    // is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) qFatal("Cannot create the signal pipe");
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(pipeFds[0], &byte, 1) == 1) {
            if (onSignal_) onSignal_(byte);
            else QCoreApplication::quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

void QuitOnSignals::setLetGoDescriptor(int letGoDescriptor) { letGoFd.store(letGoDescriptor); }

QuitOnSignals::~QuitOnSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Default handling returns before the pipe closes, so a later signal does not write to a
    // closed descriptor.
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
    letGoFd.store(-1);
    signalsSeen.store(0);
}

}  // namespace jh::qt
