#pragma once
// How long a test waits for an event before it calls it a hang. Every wait in the
// tests waits for the event itself (a signal, a readable descriptor, a child's exit)
// and gives up only after one of these guards, which never measure speed: a busy or
// slow machine only makes the event come later. JH_TEST_TIME_SCALE (a number of at
// least 1, 1 when unset) lengthens every guard; scripts/test.sh raises it for the
// sanitizer builds, which run several times slower.
//
//   ASSERT_TRUE(QTest::qWaitFor(ready, jh::test::guardMs(jh::test::eventGuard)));
//
// Header-only, so any test binary can use it without linking more.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jh::test {

// For an event inside the test's own process (a queued task, a window shown, a page answered).
inline constexpr std::chrono::milliseconds eventGuard{15'000};
// For anything that starts or waits on another process (a server, a child, a bus name).
inline constexpr std::chrono::milliseconds processGuard{30'000};

// JH_TEST_TIME_SCALE, read once. A value that is not a number of at least 1 ends the
// test process with the reason (never taken for 1, and never thrown through a test
// whose threads still run).
inline double timeScale() {
    static const double scale = [] {
        const char* text = std::getenv("JH_TEST_TIME_SCALE");
        if (!text || !*text) return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (*end != '\0' || !std::isfinite(value) || value < 1.0) {
            std::fprintf(stderr, "JH_TEST_TIME_SCALE must be a number of at least 1, not \"%s\"\n", text);
            std::fflush(stderr);
            std::_Exit(2);
        }
        return value;
    }();
    return scale;
}

// `guard` lengthened by the scale.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds guard) {
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(static_cast<double>(guard.count()) * timeScale())));
}

// The same, in the int milliseconds Qt's waits take.
inline int guardMs(std::chrono::milliseconds guard) { return static_cast<int>(scaled(guard).count()); }

// Polls `condition` until it holds or the scaled guard passes; for state that has no
// descriptor or signal to wait on (another process's window, a bus's answer).
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds guard = eventGuard,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(guard);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Waits for the child `pid` to end, woken by its exit (a pidfd), and reaps it: its
// wait status, or nothing when it still runs after the scaled guard (it is left running).
inline std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds guard = processGuard) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + scaled(guard);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) break;
        if (reaped < 0) {
            if (pidfd >= 0) ::close(pidfd);
            return std::nullopt;  // not our child, or reaped already
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0) ::close(pidfd);
            return std::nullopt;
        }
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a kernel without pidfds
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return status;
}

}  // namespace jh::test
