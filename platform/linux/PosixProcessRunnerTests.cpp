#include "platform/linux/PosixProcessRunner.h"
#include "testsupport/TestTime.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>

namespace jh {
namespace {

using Termination = ProcessResult::Termination;

// No child may be left behind, running or as a zombie.
void expectNoChildren() {
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(PosixProcessRunner, ReportsExitSignalAndBothStreamsApart) {
    struct Case {
        const char* script;
        Termination termination;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"printf out; printf err >&2; exit 3", Termination::exited, 3, "out", "err"},
        {"printf ok", Termination::exited, 0, "ok", ""},
        {"kill -9 $$", Termination::signalled, 9, "", ""},
        // Standard input is /dev/null: cat ends at once instead of waiting.
        {"cat; printf done", Termination::exited, 0, "done", ""},
    };
    PosixProcessRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ProcessResult result = runner.run("/bin/sh", {"-c", c.script}, 10);
        EXPECT_EQ(result.termination, c.termination);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.standardOutput, c.out);
        EXPECT_EQ(result.standardError, c.err);
    }
    expectNoChildren();
}

TEST(PosixProcessRunner, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    PosixProcessRunner runner;
    const ProcessResult result = runner.run("/bin/echo", {"$HOME; echo injected", "'\"`x`"}, 10);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "$HOME; echo injected '\"`x`\n");
}

TEST(PosixProcessRunner, DrainsBothPipesSoAChildFillingStandardErrorFinishes) {
    // Far more than a pipe holds on each stream, stderr first: reading only one
    // stream at a time would leave the child blocked on the other.
    PosixProcessRunner runner;
    const ProcessResult result =
        runner.run("/bin/sh", {"-c", "head -c 400000 /dev/zero >&2; head -c 300000 /dev/zero"}, 30);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardError.size(), 400000u);
    EXPECT_EQ(result.standardOutput.size(), 300000u);
}

TEST(PosixProcessRunner, KillsAndReapsAChildThatOutlivesItsLimit) {
    PosixProcessRunner runner;
    for (const char* script : {"printf partial; exec sleep 300",
                               // closes both pipes first, so only the wait can notice
                               "exec >&- 2>&-; exec sleep 300"}) {
        SCOPED_TRACE(script);
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult result = runner.run("/bin/sh", {"-c", script}, 0.3);
        EXPECT_EQ(result.termination, Termination::timedOut);
        EXPECT_FALSE(result.succeeded());
        // Killed, not waited out: far less than the child's 300 s, however busy the machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, jh::test::scaled(jh::test::processGuard));
        if (std::string(script).starts_with("printf")) {
            EXPECT_EQ(result.standardOutput, "partial");
        }
        expectNoChildren();
    }
}

TEST(PosixProcessRunner, AMissingProgramIsALaunchFailureWithAReason) {
    PosixProcessRunner runner;
    const ProcessResult result = runner.run("/nonexistent/tool", {"x"}, 5);
    EXPECT_EQ(result.termination, Termination::launchFailed);
    EXPECT_NE(result.launchError.find("/nonexistent/tool"), std::string::npos);
    EXPECT_NE(result.launchError.find("No such file"), std::string::npos);
    expectNoChildren();
}

}  // namespace
}  // namespace jh
