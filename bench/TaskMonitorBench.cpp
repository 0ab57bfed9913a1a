// The Codex task monitor's poll without the sqlite3 start (a scripted runner
// answers the query): six tasks whose logs are unchanged, so every row is a cache
// hit; and one changed task, whose log tail is read and inferred afresh, with a
// 10 KB and a 100 MB log. The tail is bounded, so the second must not cost more
// than the first.

#include "automation/CodexTaskMonitor.h"
#include "platform/linux/PosixFileReader.h"
#include "platform/sim/SimProcessRunner.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace jh;
namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "jh-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        std::ofstream(path_ / "state_5.sqlite") << "";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A realistic end of a log: tool calls, outputs, a user message and a completion.
std::string logTail(std::size_t bytes) {
    std::string text;
    const std::string call =
        R"({"type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"ls\"]}"}})"
        "\n"
        R"({"type":"response_item","payload":{"type":"function_call_output","output":"build\nsrc\nREADME.md"}})"
        "\n";
    while (text.size() + call.size() + 200 < bytes) text += call;
    text += R"({"type":"event_msg","payload":{"type":"user_message","message":"Make the build  green again"}})" "\n";
    text += R"({"type":"event_msg","payload":{"type":"task_complete"}})" "\n";
    return text;
}

// `total` bytes: a sparse start (no disk used) followed by the real tail.
void writeLog(const fs::path& path, std::size_t total, const std::string& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(total - tail.size())) != 0) std::abort();
    if (::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(total - tail.size())) !=
        static_cast<ssize_t>(tail.size()))
        std::abort();
    ::close(fd);
}

std::string row(int index, const fs::path& log) {
    return "task-" + std::to_string(index) + "\x1f" "Task number " + std::to_string(index) + "\x1f" + log.string() +
           "\x1f" "1700000000000\x1f" "1700000000000\n";
}

void BM_PollSixUnchangedTasks(benchmark::State& state) {
    Scratch scratch;
    std::string output;
    for (int i = 0; i < 6; ++i) {
        const fs::path log = scratch.path() / ("task-" + std::to_string(i) + ".jsonl");
        writeLog(log, 200'000, logTail(200'000));
        output += row(i, log);
    }
    SimProcessRunner runner;
    runner.respond(output);
    PosixFileReader files;
    const std::string database = (scratch.path() / "state_5.sqlite").string();
    auto warm = CodexTaskLog::loadTasks(database, {}, runner, files, 1.9e9, 10, nullptr);
    const RolloutCache cache = std::get<TaskLoadResult>(warm).cache;
    for (auto _ : state) {
        auto outcome = CodexTaskLog::loadTasks(database, cache, runner, files, 1.9e9, 10, nullptr);
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_PollSixUnchangedTasks)->Unit(benchmark::kMicrosecond);

void BM_ChangedTaskTailAndState(benchmark::State& state) {
    Scratch scratch;
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path log = scratch.path() / "task.jsonl";
    writeLog(log, size, logTail(std::min<std::size_t>(size, 200'000)));
    SimProcessRunner runner;
    runner.respond(row(0, log));
    PosixFileReader files;
    const std::string database = (scratch.path() / "state_5.sqlite").string();
    for (auto _ : state) {
        // An empty cache: the log counts as changed on every poll.
        auto outcome = CodexTaskLog::loadTasks(database, {}, runner, files, 1.9e9, 10, nullptr);
        if (std::get<TaskLoadResult>(outcome).tasks.at(0).state != CodexTaskState::complete) std::abort();
        benchmark::DoNotOptimize(outcome);
    }
    state.SetLabel(std::to_string(size / 1000) + " KB log");
}
BENCHMARK(BM_ChangedTaskTailAndState)->Arg(10'000)->Arg(1'000'000)->Arg(100'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
