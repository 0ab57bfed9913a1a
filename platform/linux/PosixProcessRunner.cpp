/*
 * Starts a program, collects its two output streams and reports how it ended, all within one time
 * limit. The run goes through three stages that share a single deadline: spawn, read until both
 * pipes reach end of file, then poll for the exit status. Running out of time in either of the
 * last two leads to the same ending, where the child is killed and reaped. Output read before that
 * stays in the result.
 */
#include "platform/linux/PosixProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

extern char** environ;

namespace jh {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice, perhaps after it had been reused for something else.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Milliseconds left until `deadline`, rounded up so the loop never spins at 0.
int millisecondsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return 0;
    // With 1 µs left this gives 1 ms, with 1500 µs it gives 2 ms. The cap below keeps the value
    // within an int; a longer limit just takes another turn of the loop.
    const auto ms = (left + 999) / 1000;
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

void fillStatus(ProcessResult& result, int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        result.termination = ProcessResult::Termination::exited;
        result.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        result.termination = ProcessResult::Termination::signalled;
        result.status = WTERMSIG(waitStatus);
    }
}

// With WNOHANG the answer is 0 while the child still runs, its pid once reaped, and negative on a
// real error.
pid_t waitInterruptible(pid_t pid, int* status, int flags) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

ProcessResult PosixProcessRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                                      double timeoutSeconds) {
    ProcessResult result;
    // Takes the error as a number because posix_spawn returns its error, while pipe2 leaves it in
    // errno.
    auto fail = [&](const std::string& what, int error) {
        result.termination = ProcessResult::Termination::launchFailed;
        result.launchError = "Could not launch " + executable + ": " + what + " (" + std::strerror(error) + ")";
        return result;
    };

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps these descriptors out of programs started elsewhere in the process; a
    // stray copy of a write end would hold back end of file. The dup2 copies made for the child do
    // not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return fail("no pipe", errno);
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return fail("no pipe", errno);
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);

    // The child starts with default signal handling and nothing blocked, whatever
    // this process (a GUI with its own handlers) has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Exec resets handled signals by itself, but ignored ones stay ignored, so a SIGPIPE ignored
    // here would be ignored in the child without this set.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // Two extra places: the program's own name in front and the closing null. The pointers borrow
    // from `executable` and `arguments`, which outlive the spawn call.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) return fail("spawn failed", spawnError);

    // Only the child holds the write ends now, so end of file means it closed them.
    outWrite.reset();
    errWrite.reset();

    // NaN, infinity, zero and negative values all become a limit of 0, which times out on the
    // first pass below.
    const double limit = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? timeoutSeconds : 0;
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(limit));
    bool timedOut = false;
    std::array<char, 65536> buffer;

    while (outRead.get() >= 0 || errRead.get() >= 0) {
        // Holds just the pipes still open, packed from index 0. Once standard output has closed,
        // standard error moves to index 0, and `owners` and `sinks` keep the match.
        pollfd fds[2];
        nfds_t count = 0;
        Fd* owners[2];
        std::string* sinks[2];
        if (outRead.get() >= 0) {
            fds[count] = {outRead.get(), POLLIN, 0};
            owners[count] = &outRead;
            sinks[count++] = &result.standardOutput;
        }
        if (errRead.get() >= 0) {
            fds[count] = {errRead.get(), POLLIN, 0};
            owners[count] = &errRead;
            sinks[count++] = &result.standardError;
        }
        const int wait = millisecondsUntil(deadline);
        if (wait == 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            timedOut = true;  // cannot wait any more: treat as a stuck child
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // After a poll that ran out of time both entries are 0. A hang-up is reported even
            // though POLLIN alone was asked for, and the read below then returns 0.
            if (fds[i].revents == 0) continue;
            // One read for a ready pipe per turn: poll has promised that it will not block, but a
            // second read could.
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Makes get() return -1, which drops the pipe from the next turn and ends the loop
                // once both are gone.
                owners[i]->reset();
            }
        }
    }

    // Both pipes are closed, but the child may still be running (it closed them or
    // handed them to a grandchild): wait for it within the same limit.
    int waitStatus = 0;
    if (!timedOut) {
        // The pause doubles from 200 µs through 400, 800, 1600, 3200 and 6400 to 12800 µs and
        // stays there, so a quick exit is noticed soon and a slow one costs little.
        auto pause = std::chrono::microseconds(200);
        while (true) {
            const pid_t r = waitInterruptible(pid, &waitStatus, WNOHANG);
            if (r == pid) {
                fillStatus(result, waitStatus);
                return result;
            }
            if (r < 0) {  // already reaped elsewhere: the status is lost
                result.termination = ProcessResult::Termination::exited;
                result.status = -1;
                return result;
            }
            // Checked after waitpid, so a child that has already ended gets its real status even
            // when the deadline has just passed.
            if (millisecondsUntil(deadline) == 0) break;
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(10)) pause *= 2;
        }
    }

    ::kill(pid, SIGKILL);
    // This wait may block, since SIGKILL cannot be caught or ignored; without it the child would
    // remain as a zombie.
    waitInterruptible(pid, &waitStatus, 0);
    result.termination = ProcessResult::Termination::timedOut;
    result.status = 0;
    return result;
}

}  // namespace jh
