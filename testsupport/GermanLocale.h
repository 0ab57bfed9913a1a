#pragma once
// A German C locale for tests that check number texts stay locale-free: Qt sets
// the C locale from the environment at start, and then printf writes "1,65". The
// machine need not have de_DE generated: the locale is built with localedef from
// the system's locale sources into the test's own folder and found through
// LOCPATH. Building fails loudly (never skips) when localedef or the sources are
// missing: install the `locales` package (scripts/deps.sh).
//
//   jh::test::GermanLocale german;
//   ASSERT_TRUE(german.ready());   // LC_NUMERIC is now de_DE.UTF-8
//
// Header-only, so any test binary can use it without linking more.

#include "testsupport/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jh::test {

class GermanLocale {
public:
    static constexpr const char* name = "de_DE.UTF-8";
    // localedef only computes: about a second of CPU, and up to 30 s when six build at
    // once on two cores beside four busy loops. A hang guard well past that.
    static constexpr std::chrono::milliseconds localedefGuard{120'000};
    // Builds the locale into a fresh folder of this test's own under `parent`
    // (the test temporary folder by default), then switches LC_NUMERIC to it.
    GermanLocale() : GermanLocale(std::filesystem::path(::testing::TempDir())) {}

    explicit GermanLocale(const std::filesystem::path& parent) : folder_(parent / ownFolderName()) {
        if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr)) previousNumeric_ = numeric;
        if (const char* path = std::getenv("LOCPATH")) previousLocPath_ = path;
        ready_ = build();
        if (!ready_) return;
        ::setenv("LOCPATH", folder_.c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, name)) {
            ready_ = ::testing::AssertionFailure()
                     << "setlocale(LC_NUMERIC, \"" << name << "\") refused the locale built in " << folder_;
            restoreEnvironment();
        }
    }

    // Puts LC_NUMERIC and LOCPATH back and removes the locale's folder.
    ~GermanLocale() {
        std::setlocale(LC_NUMERIC, previousNumeric_.c_str());
        restoreEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // Success, or why the locale could not be built or used.
    const ::testing::AssertionResult& ready() const { return ready_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    // Unique to the process and the running test; only this folder is ever removed.
    static std::string ownFolderName() {
        std::string test = "test";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : test)
            if (c == '/') c = '_';  // parameterised names
        return "jh-locale-" + std::to_string(::getpid()) + "-" + test;
    }

    static std::filesystem::path sourcesFolder() {
        const char* i18n = std::getenv("I18NPATH");
        return std::filesystem::path(i18n && *i18n ? i18n : "/usr/share/i18n");
    }

    static std::optional<std::filesystem::path> findProgram(const char* program) {
        const char* path = std::getenv("PATH");
        std::string list = path ? path : "";
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            const std::string dir = list.substr(start, end - start);
            if (!dir.empty()) {
                const auto candidate = std::filesystem::path(dir) / program;
                if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            }
            start = end + 1;
        }
        return std::nullopt;
    }

    ::testing::AssertionResult build() const {
        const auto localedef = findProgram("localedef");
        if (!localedef)
            return ::testing::AssertionFailure() << "localedef was not found on PATH: install the locales package";
        const auto sources = sourcesFolder();
        if (!std::filesystem::exists(sources / "locales" / "de_DE"))
            return ::testing::AssertionFailure()
                   << "the de_DE locale source is missing in " << (sources / "locales") << ": install the locales package";
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        std::filesystem::create_directories(folder_, error);
        if (error) return ::testing::AssertionFailure() << "cannot make " << folder_ << ": " << error.message();

        // Every category German but collation, whose tables (unused by any number
        // text) take two thirds of localedef's time.
        const auto source = folder_ / "de_DE.source";
        {
            std::ofstream out(source);
            out << "comment_char %\nescape_char /\n";
            for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME", "LC_MESSAGES", "LC_PAPER",
                                         "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
                out << category << "\ncopy \"de_DE\"\nEND " << category << "\n";
            out << "LC_COLLATE\ncopy \"C\"\nEND LC_COLLATE\n";
            if (!out) return ::testing::AssertionFailure() << "cannot write " << source;
        }

        const auto output = folder_ / name;
        const auto log = folder_ / "localedef.log";
        std::string program = localedef->string(), input = source.string(), target = output.string();
        char inputFlag[] = "-i", charmapFlag[] = "-f", charmap[] = "UTF-8";
        char* argv[] = {program.data(), inputFlag, input.data(), charmapFlag, charmap, target.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return ::testing::AssertionFailure() << "cannot start " << program << ": " << std::generic_category().message(spawned);

        const auto ended = waitForExit(child, localedefGuard);
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return ::testing::AssertionFailure()
                   << "localedef did not finish within " << scaled(localedefGuard).count() << " ms and was stopped";
        }
        const int status = *ended;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !std::filesystem::exists(output / "LC_NUMERIC")) {
            std::ifstream in(log);
            const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return ::testing::AssertionFailure()
                   << "localedef failed (status " << status << ") building " << output << ": " << said;
        }
        return ::testing::AssertionSuccess();
    }

    void restoreEnvironment() const {
        if (previousLocPath_)
            ::setenv("LOCPATH", previousLocPath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }

    std::filesystem::path folder_;
    std::string previousNumeric_ = "C";
    std::optional<std::string> previousLocPath_;
    ::testing::AssertionResult ready_ = ::testing::AssertionFailure() << "not built";
};

}  // namespace jh::test
