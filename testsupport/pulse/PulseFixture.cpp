/*
 * Runs a pulseaudio daemon of its own in a fresh folder under /tmp and talks to it through the
 * command-line clients pactl and parec. `start` makes the folder and address that `environment`
 * hands to each child, then launches the daemon, polls it until it answers and pins the default
 * devices. `pactl`, `loadModule`, `listShort` and the default getters build on one captured pactl
 * run, while `record` reads raw samples from parec. These need a successful `start` first, and
 * `stop` ends the daemon before it removes the folder.
 */
#include "testsupport/pulse/PulseFixture.h"

#include "testsupport/TestTime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace jh::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Plain numbers with no destructor: whoever calls `spawn` reaps `pid` and closes `output`.
struct Spawned {
    pid_t pid = -1;
    int output = -1;  // read end of the child's stdout, when captured
};

// Starts `args` with `env`; stdout into a pipe when `capture`, else /dev/null. stderr of the
// daemon goes to `logPath` when given.
Spawned spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, bool capture,
              const std::string& logPath = {}) {
    // The pointers borrow from `args` and `env`, which outlive the spawn call. posix_spawnp wants
    // both arrays to end in a null pointer.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (capture) {
        // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 puts
        // on stdout, which doesn't inherit the flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.empty() ? "/dev/null" : logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    Spawned child;
    // The error comes back as the return value, not through errno. The program is looked up on
    // this process's PATH, not the one in `env`.
    const int error = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or the reader would never see EOF after the child
    // exits.
    if (capture) close(pipeFds[1]);
    if (error != 0) {
        if (capture) close(pipeFds[0]);
        throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(error) +
                                 (error == ENOENT ? " (install it with scripts/deps.sh)" : ""));
    }
    child.output = capture ? pipeFds[0] : -1;
    return child;
}

// Blocks until the child ends, retrying when a signal interrupts the wait. A child killed by a
// signal gives -1, so callers that test for 0 count it as a failure.
int waitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads until EOF, `limit` bytes or the deadline.
std::string readAll(int fd, Clock::time_point deadline, std::size_t limit = SIZE_MAX) {
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides
        // whether to go on.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        // Asking for no more than what is left keeps the result from exceeding `limit`: with
        // 192000 wanted and 190000 held, at most 2000 bytes are read.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

PulseFixture::~PulseFixture() { stop(); }

// Built from scratch rather than inherited, so the user's own sound server settings don't leak in;
// only PATH is passed on. LANG=C keeps pactl's labels in the English that `infoField` looks for.
std::vector<std::string> PulseFixture::environment() const {
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + folder_, "PULSE_RUNTIME_PATH=" + folder_ + "/pulse",
                                 "HOME=" + folder_, "PULSE_SERVER=" + address_, "LANG=C"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
}

void PulseFixture::start() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/jh-pulse.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a runtime folder under /tmp");
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/pulse");
    address_ = "unix:" + folder_ + "/pulse/native";

    // Staying in the foreground makes the spawned pid the daemon's own, which `stop` and `pid()`
    // rely on. `-n` skips the default script, so only the socket module is loaded at first.
    const Spawned daemon = spawn({"pulseaudio", "--system=false", "--exit-idle-time=-1", "--daemonize=no", "-n",
                                  "--load=module-native-protocol-unix"},
                                 environment(), false, folder_ + "/pulseaudio.log");
    pid_ = daemon.pid;

    const auto guard = test::scaled(test::processGuard);
    const auto deadline = Clock::now() + guard;
    while (true) {
        // A successful `pactl info` proves that the server answers, which the mere existence of
        // the socket file would not.
        const Spawned probe = spawn({"pactl", "-s", address_, "info"}, environment(), false);
        if (waitExit(probe.pid) == 0) break;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has just reaped the daemon, so its pid may be reused; forgetting it keeps
            // `stop` from signalling another process.
            pid_ = -1;
            throw std::runtime_error("pulseaudio exited at start; see " + folder_ + "/pulseaudio.log");
        }
        if (Clock::now() > deadline) throw std::runtime_error("pulseaudio did not answer within " + std::to_string(guard.count()) + " ms at " +
                                     address_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The devices must exist before they can be named as defaults.
    loadModule("module-null-sink", {std::string("sink_name=") + pinnedSink});
    loadModule("module-null-source", {std::string("source_name=") + pinnedSource});
    pactl({"set-default-sink", pinnedSink});
    pactl({"set-default-source", pinnedSource});
}

// Can be called repeatedly, or without a `start`: the pid and folder are reset once handled, and a
// second call finds nothing to do.
void PulseFixture::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Woken by its exit; SIGKILL only for a server still running after the guard.
        if (!test::waitForExit(pid_)) {
            kill(pid_, SIGKILL);
            test::waitForExit(pid_);
        }
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        // The error code overload doesn't throw on a failed removal, which matters because the
        // destructor runs this.
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::string PulseFixture::pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"pactl", "-s", address_};
    argv.insert(argv.end(), args.begin(), args.end());
    const Spawned child = spawn(argv, environment(), true);
    // Output is drained before the wait, since a child with more to write than the pipe holds
    // would otherwise block and never exit.
    const std::string out = readAll(child.output, Clock::now() + test::scaled(test::processGuard));
    close(child.output);
    if (waitExit(child.pid) != 0) {
        std::string joined;
        for (const auto& a : args) joined += " " + a;
        throw std::runtime_error("pactl" + joined + " failed");
    }
    return out;
}

std::uint32_t PulseFixture::loadModule(const std::string& module, const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"load-module", module};
    argv.insert(argv.end(), args.begin(), args.end());
    // pactl prints the new index followed by a newline; stoul stops at the newline and throws if
    // there is no number at all.
    return static_cast<std::uint32_t>(std::stoul(pactl(argv)));
}

std::vector<std::string> PulseFixture::listShort(const std::string& what) const {
    std::istringstream text(pactl({"list", "short", what}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

namespace {
// Matches only at the start of a line and returns what follows the colon and space: for "Default
// Sink" (12 characters) the value begins at offset 14. A missing key gives an empty string.
std::string infoField(const std::string& info, const std::string& key) {
    std::istringstream text(info);
    for (std::string line; std::getline(text, line);)
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return {};
}
}  // namespace

std::string PulseFixture::defaultSink() const { return infoField(pactl({"info"}), "Default Sink"); }
std::string PulseFixture::defaultSource() const { return infoField(pactl({"info"}), "Default Source"); }

std::vector<float> PulseFixture::record(const std::string& source, double seconds, int channels) const {
    const Spawned child = spawn({"parec", "-s", address_, "-d", source, "--format=float32le", "--rate=48000",
                                 "--channels=" + std::to_string(channels), "--latency-msec=20", "--raw"},
                                environment(), true);
    // Half a second of two channels is 24000 * 2 * 4 = 192000 bytes. Truncating to whole frames
    // before multiplying keeps the channels complete.
    const std::size_t bytes = static_cast<std::size_t>(seconds * 48000) * static_cast<std::size_t>(channels) * sizeof(float);
    const std::string raw =
        readAll(child.output,
                Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000)) + test::scaled(test::processGuard),
                bytes);
    // parec records until told to stop, so it is ended by signal and its exit status says nothing
    // about success.
    kill(child.pid, SIGTERM);
    close(child.output);
    waitExit(child.pid);
    // May hold fewer samples than asked for when the stream ended or the deadline passed early;
    // the division drops a trailing partial float.
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace jh::testsupport
