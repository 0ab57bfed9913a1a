#include "platform/qt/SingleInstance.h"
#include "testsupport/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The guard and the signals are tested on real processes: the probe program claims
// the instance the way the application does and reports on stdout.
namespace jh::qt {
namespace {

using Clock = std::chrono::steady_clock;

class Probe {
public:
    explicit Probe(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> all{JH_INSTANCE_PROBE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
        if (failed) throw std::runtime_error(std::string("cannot start the probe: ") + std::strerror(failed));
    }
    ~Probe() {
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    pid_t pid() const { return pid_; }

    // The next line of output, or empty at its end or when none came within the guard.
    std::string readLine(std::chrono::milliseconds guard = test::processGuard) {
        const auto deadline = Clock::now() + test::scaled(guard);
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return {};
            pollfd fd{output_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left)) <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // The exit status as the shell shows it (128 + n for death by signal n), or -1 when
    // it has not ended within the guard.
    int wait() {
        const auto status = test::waitForExit(pid_);
        if (!status) return -1;
        exited_ = true;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }

    void signal(int number) { ::kill(pid_, number); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    bool exited_ = false;
};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/jh-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

TEST_F(InstanceTest, ALaterStartHandsOverToTheHolderAndExitsZero) {
    Probe holder({folder});
    ASSERT_EQ(holder.readLine(), "holding");
    for (int i = 0; i < 2; ++i) {
        Probe later({folder});
        EXPECT_EQ(later.wait(), 0);
        EXPECT_EQ(later.readLine(std::chrono::milliseconds(100)), "");  // it never held the instance
        EXPECT_EQ(holder.readLine(), "open");
    }
}

TEST_F(InstanceTest, AHolderThatDoesNotAnswerMakesALaterStartFailAfterTwoSeconds) {
    // This test process takes the lock and serves no socket.
    const int fd = ::open((folder + "/joyharbor.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto started = Clock::now();
    Probe later({folder});
    EXPECT_EQ(later.wait(), 1);
    const double waited = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GE(waited, 1.9);
    ::close(fd);
}

// The probe's child, held by a descriptor while the holder that started it still runs
// (its id alone could name another process by then) and killed on every way out of a
// case, a failed one's too. Not ours to reap: it was the probe's.
struct ProbeChild {
    int handle = -1;
    ~ProbeChild() {
        if (handle < 0) return;
        ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        ::close(handle);
    }
};

TEST_F(InstanceTest, AKilledHolderOrItsSurvivingChildBlocksNothing) {
    for (const bool withChild : {false, true}) {
        SCOPED_TRACE(withChild ? "child lives on" : "holder alone");
        pid_t child = 0;
        ProbeChild childHandle;
        {
            std::vector<std::string> args{folder};
            if (withChild) args.push_back("--spawn-child");
            Probe holder(args);
            std::string line = holder.readLine();
            if (withChild) {
                ASSERT_EQ(line.rfind("child ", 0), 0u) << line;
                child = static_cast<pid_t>(std::stoi(line.substr(6)));
                childHandle.handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
                ASSERT_GE(childHandle.handle, 0) << std::strerror(errno);
                line = holder.readLine();
            }
            ASSERT_EQ(line, "holding");
            holder.signal(SIGKILL);
            EXPECT_EQ(holder.wait(), 128 + SIGKILL);
        }
        // Its socket is left behind; the next start takes over and serves it again.
        ASSERT_TRUE(std::filesystem::exists(folder + "/joyharbor.socket"));
        if (withChild) {
            ASSERT_EQ(::kill(child, 0), 0) << "the child should still run";
        }
        Probe next({folder});
        EXPECT_EQ(next.readLine(), "holding");
        Probe later({folder});
        EXPECT_EQ(later.wait(), 0);
        EXPECT_EQ(next.readLine(), "open");
    }
}

TEST_F(InstanceTest, EachQuittingSignalRunsTheShutdownAndASecondOneEndsAHangingOne) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        Probe holder({folder});
        ASSERT_EQ(holder.readLine(), "holding");
        holder.signal(number);
        EXPECT_EQ(holder.readLine(), "shutdown");
        EXPECT_EQ(holder.wait(), 0);
    }
    Probe hanging({folder, "--hang-on-quit"});
    ASSERT_EQ(hanging.readLine(), "holding");
    hanging.signal(SIGTERM);
    ASSERT_EQ(hanging.readLine(), "shutdown");
    hanging.signal(SIGTERM);
    EXPECT_EQ(hanging.wait(), 128 + SIGTERM);
}

// The environment a test sets, put back as it was at the end.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::vector<std::string> names) {
        for (auto& name : names) {
            const char* value = std::getenv(name.c_str());
            saved_.emplace_back(std::move(name), value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(RuntimeFolder, UsesTheUsersRuntimeFolderElseAPrivateOneInTheirStateFolder) {
    const SavedEnvironment saved({"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"});
    char pattern[] = "/tmp/jh-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    EXPECT_EQ(userRuntimeFolder().path, pattern);
    // Unset, relative or missing: our own folder in the state folder, private to this user.
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::unsetenv("XDG_STATE_HOME");
    for (const char* value : {"", "relative/run", "/nonexistent/run"}) {
        ::setenv("XDG_RUNTIME_DIR", value, 1);
        const RuntimeFolder folder = userRuntimeFolder();
        EXPECT_EQ(folder.path, root + "/home/.local/state/joyharbor") << value << folder.error;
        struct stat info {};
        ASSERT_EQ(::lstat(folder.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    EXPECT_EQ(userRuntimeFolder().path, root + "/state/joyharbor");
    // Ours but open to others: private again. Another user's, or a link: refused.
    ::chmod((root + "/state/joyharbor").c_str(), 0777);
    EXPECT_EQ(userRuntimeFolder().path, root + "/state/joyharbor");
    struct stat info {};
    ASSERT_EQ(::lstat((root + "/state/joyharbor").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::chown((root + "/state/joyharbor").c_str(), 4321, 4321), 0);
    EXPECT_EQ(userRuntimeFolder().error, root + "/state/joyharbor is not a folder of this user");
    std::filesystem::remove_all(root + "/state/joyharbor");
    std::filesystem::create_directory_symlink(root, root + "/state/joyharbor");
    EXPECT_EQ(userRuntimeFolder().error, root + "/state/joyharbor is not a folder of this user");
    std::filesystem::remove_all(root);
}

// A socket's path holds at most 107 bytes: in a deep home the fallback folder still
// holds the instance, and a later start still reaches it.
TEST(RuntimeFolder, ADeepHomeStillHoldsTheInstanceAndIsReached) {
    const SavedEnvironment saved({"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"});
    char pattern[] = "/tmp/jh-deep-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string home = std::string(pattern) + "/" + std::string(60, 'h') + "/" + std::string(60, 'o');
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_STATE_HOME");
    const RuntimeFolder folder = userRuntimeFolder();
    ASSERT_EQ(folder.error, "");
    ASSERT_GT(SingleInstance(folder.path).socketPath().size(), 107u);
    {
        Probe holder({folder.path});
        ASSERT_EQ(holder.readLine(), "holding");
        EXPECT_TRUE(std::filesystem::is_socket(folder.path + "/joyharbor.socket"));
        Probe later({folder.path});
        EXPECT_EQ(later.wait(), 0);
        EXPECT_EQ(holder.readLine(), "open");
    }
    std::filesystem::remove_all(pattern);
}

TEST(SingleInstanceClaim, ALockThatCannotBeOpenedIsAClearFailure) {
    SingleInstance instance("/nonexistent/folder");
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::failed);
    EXPECT_NE(instance.error().find("/nonexistent/folder/joyharbor.lock"), std::string::npos) << instance.error();
}

}  // namespace
}  // namespace jh::qt
