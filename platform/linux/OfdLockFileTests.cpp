/*
 * Checks the lock against competitors in the same process and in others, and checks how its path
 * is built from the environment. The fixture gives a test its own temporary folder, with a lock
 * path whose parent folder does not exist yet. Forked children play the peer or the holder, and
 * pipes carry their results back and fix the order of steps. The children leave through _exit, so
 * they do not run the test program's exit handlers or destructors.
 */
#include "platform/linux/OfdLockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace jh {
namespace {

struct LockFolder : ::testing::Test {
    std::string folder;
    std::string path;
    void SetUp() override {
        char pattern[] = "/tmp/jh-lock.XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder = pattern;
        path = folder + "/Veltrane/microphone-publisher.lock";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Whether a peer using plain `lockf` could take the lock now (asked from a child
    // process, since locks never conflict within one process's own lockf).
    bool peerLockfSucceeds() {
        // The child opens the file anew, because an inherited descriptor would share the parent's
        // open file description and so its lock. A missing file counts as failure, since nothing
        // here creates it. A lock won by the child goes when it exits, so asking leaves nothing
        // held.
        const pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            _exit(fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST_F(LockFolder, ExcludesASecondDescriptorAndAPeerAndSurvivesClosingAnotherDescriptor) {
    OfdLockFile first(path), second(path);
    ASSERT_TRUE(first.tryLock());  // the folders are made on the way
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(peerLockfSucceeds());

    // A process-associated lock would go with any descriptor of the file closed here.
    const int other = ::open(path.c_str(), O_RDONLY);
    ::close(other);
    EXPECT_FALSE(peerLockfSucceeds());
    EXPECT_FALSE(second.tryLock());

    first.unlock();
    EXPECT_TRUE(peerLockfSucceeds());
    // The peer that succeeded just above has already been reaped, so its lock cannot stand in the
    // way.
    EXPECT_TRUE(second.tryLock());
}

TEST_F(LockFolder, AChildHoldsTheLockUntilItExits) {
    // The first pipe tells the parent whether the child got the lock; the second keeps the child
    // alive until the parent has tried and been refused.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        OfdLockFile lock(path);
        const char held = lock.tryLock() ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        char c;
        (void)!read(go[0], &c, 1);
        _exit(0);  // without unlocking: the lock ends with the process
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    OfdLockFile mine(path);
    EXPECT_FALSE(mine.tryLock());
    (void)!write(go[1], "x", 1);
    int status = 0;
    // The lock is certain to be gone once the child has been reaped; trying right after the write
    // would race with its exit.
    waitpid(child, &status, 0);
    EXPECT_TRUE(mine.tryLock());
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST_F(LockFolder, AProgramStartedWhileHoldingItDoesNotKeepItAfterWeExit) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        OfdLockFile lock(path);
        // Stays -1 when either the lock or the start fails, so one number reports both to the
        // parent.
        pid_t sleeper = -1;
        if (lock.tryLock()) {
            char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
            if (posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ) != 0) sleeper = -1;
        }
        (void)!write(report[1], &sleeper, sizeof sleeper);
        _exit(0);
    }
    pid_t sleeper = -1;
    ASSERT_EQ(read(report[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    int status = 0;
    waitpid(holder, &status, 0);
    // Stopping here also keeps -1 away from the kill below, where it would signal every process we
    // may signal.
    ASSERT_GT(sleeper, 0) << "the holder could not lock or start sleep";

    OfdLockFile mine(path);
    EXPECT_TRUE(mine.tryLock());  // the still-running program has no copy of the descriptor

    // The sleeper is the holder's child, not ours, so it is killed but cannot be waited for here.
    kill(sleeper, SIGKILL);
    ::close(report[0]);
    ::close(report[1]);
}

TEST(OfdLockFilePath, FollowsTheDataHomeOrFallsBackToTheHomeFolder) {
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied because setenv and unsetenv may invalidate the pointers from getenv; afterwards those
    // pointers merely tell whether the variable was set.
    const std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
    struct Case {
        const char* dataHome;  // nullptr: unset
        const char* homeFolder;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/Veltrane/microphone-publisher.lock"},
        {nullptr, "/home/u", "/home/u/.local/share/Veltrane/microphone-publisher.lock"},
        {"relative/data", "/home/u", "/home/u/.local/share/Veltrane/microphone-publisher.lock"},
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.dataHome) setenv("XDG_DATA_HOME", c.dataHome, 1); else unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.homeFolder, 1);
        EXPECT_EQ(OfdLockFile::microphonePublisherLockPath(), c.expected);
    }
    if (savedData) setenv("XDG_DATA_HOME", data.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace jh
