// The application at rest: build/joyharbor started on a private Xvfb with openbox,
// with its own home, settings and runtime folders and no controller, left to settle,
// then measured over ten seconds of doing nothing: CPU time as a share of one core,
// and resident memory at the end.

#include "testsupport/x11/XTestFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace jh {
namespace {

// utime + stime of the process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stol(field);
        if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_IdleApplication(benchmark::State& state) {
    testsupport::XSession session({.windowManager = true});
    const std::string folder = session.folder();
    for (const char* sub : {"/home", "/config", "/runtime"}) std::filesystem::create_directories(folder + sub);
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    const pid_t pid = session.spawn({JH_APPLICATION},
                                    {"HOME=" + folder + "/home", "XDG_CONFIG_HOME=" + folder + "/config",
                                     "XDG_RUNTIME_DIR=" + folder + "/runtime", "QT_QPA_PLATFORM=xcb"});
    std::this_thread::sleep_for(std::chrono::seconds(4));  // start-up done, window shown
    if (!testsupport::processExists(pid)) {
        state.SkipWithError("build/joyharbor did not stay up");
        return;
    }
    constexpr double seconds = 10;
    double cpuPercent = 0, megabytes = 0;
    for (auto _ : state) {
        const long before = cpuTicks(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const long after = cpuTicks(pid);
        cpuPercent = 100.0 * static_cast<double>(after - before) / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
        megabytes = residentMegabytes(pid);
    }
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["rss_MB"] = megabytes;
    session.stop(pid);
}
BENCHMARK(BM_IdleApplication)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace jh
