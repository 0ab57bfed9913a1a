// The application at rest: build/joyharbor started on a private Xvfb with openbox,
// with its own home, settings and runtime folders and no controller, left to settle,
// then measured over ten seconds of doing nothing (JH_IDLE_SECONDS for longer): CPU
// time as a share of one core, wake-ups a second (every thread's context switches),
// and resident memory at the end, of the program and of its whole process tree (with
// the Tilt Run page's process and WebEngine's below it); each thread that woke is
// listed on stderr. Also the window on the Gyro page with Tilt Run running,
// minimised there for longer than the panel keeps its page, the program closed to the
// tray with the Gyro page never shown and after it was shown, and the time from a warm
// start to its window. And the program's memory and its tree's at rest, with the Gyro
// page shown and after it was left, and the time from the key that shows the Gyro page
// to its Tilt Run page being ready.
// JH_IDLE_APPLICATION measures another build of the program, side by side.

#include "testsupport/ProcFiles.h"
#include "testsupport/x11/TrayHost.h"
#include "testsupport/x11/XTestFixture.h"
#include "ui/features/GyroMiniGameView.h"

#include <benchmark/benchmark.h>
// After the fixture: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace jh {
namespace {

// utime + stime of the process, in clock ticks (0 once it is gone).
long cpuTicks(pid_t pid) {
    const std::string text = testsupport::readProcFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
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

// Per thread: its name, nanoseconds on a CPU and context switches so far.
struct ThreadUse {
    std::string name;
    long long runNs = 0;
    long long switches = 0;
};

std::map<std::string, ThreadUse> threadUse(pid_t pid) {
    std::map<std::string, ThreadUse> threads;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadUse use;
        std::ifstream(task.path() / "comm") >> use.name;
        std::ifstream(task.path() / "schedstat") >> use.runNs;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos) use.switches += std::stoll(line.substr(line.find(':') + 1));
        threads[task.path().filename().string()] = use;
    }
    return threads;
}

double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// `pid` and every process below it (WebEngine's zygotes and the renderers they fork),
// from each process's parent in /proc.
std::vector<pid_t> processTree(pid_t pid) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& process : testsupport::processTable()) children.emplace(process.parent, process.pid);
    std::vector<pid_t> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (auto [child, end] = children.equal_range(tree[i]); child != end; ++child) tree.push_back(child->second);
    return tree;
}

double treeResidentMegabytes(const std::vector<pid_t>& tree) {
    double megabytes = 0;
    for (const pid_t member : tree) megabytes += residentMegabytes(member);
    return megabytes;
}

// The program's own home, settings and runtime folders in the session's folder, with
// the tutorial already offered, so nothing stands over the window at rest.
std::vector<std::string> programEnvironment(testsupport::XSession& session) {
    const std::string folder = session.folder();
    for (const char* sub : {"/home", "/config/JoyHarbor", "/runtime"}) std::filesystem::create_directories(folder + sub);
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    std::ofstream(folder + "/config/JoyHarbor/settings.json") << "{\"quickTutorial.offered.v2\": true}\n";
    return {"HOME=" + folder + "/home", "XDG_CONFIG_HOME=" + folder + "/config", "XDG_RUNTIME_DIR=" + folder + "/runtime",
            "QT_QPA_PLATFORM=xcb"};
}

const char* application() {
    const char* other = std::getenv("JH_IDLE_APPLICATION");
    return other && *other ? other : JH_APPLICATION;
}

// Every thread of `pid` and of every process below it, by process and thread id.
std::map<std::string, ThreadUse> treeThreadUse(pid_t pid) {
    std::map<std::string, ThreadUse> threads;
    for (const pid_t member : processTree(pid))
        for (auto& [tid, use] : threadUse(member)) threads[std::to_string(member) + "/" + tid] = use;
    return threads;
}

// What the threads in `after` used since `before`, in all; each that woke is listed
// on stderr, after `label`.
struct Use {
    long long runNs = 0, switches = 0;
};
Use usedSince(const std::map<std::string, ThreadUse>& before, const std::map<std::string, ThreadUse>& after,
              double seconds, const char* label) {
    Use total;
    for (const auto& [tid, use] : after) {
        const auto was = before.find(tid);
        const ThreadUse start = was != before.end() ? was->second : ThreadUse{};
        total.runNs += use.runNs - start.runNs;
        total.switches += use.switches - start.switches;
        if (use.switches != start.switches)
            std::fprintf(stderr, "  %sthread %s (%s): %.2f wake-ups/s, %.4f %% of a core\n", label, tid.c_str(),
                         use.name.c_str(), static_cast<double>(use.switches - start.switches) / seconds,
                         100.0 * static_cast<double>(use.runNs - start.runNs) / (seconds * 1e9));
    }
    return total;
}

// Watches `pid` doing nothing for JH_IDLE_SECONDS (10 s by default), and its whole tree.
void measureIdle(benchmark::State& state, pid_t pid) {
    const char* asked = std::getenv("JH_IDLE_SECONDS");
    const double seconds = asked && std::atof(asked) > 0 ? std::atof(asked) : 10;
    double cpuPercent = 0, megabytes = 0, wakeups = 0;
    for (auto _ : state) {
        const long before = cpuTicks(pid);
        const auto threadsBefore = threadUse(pid);
        const auto treeBefore = treeThreadUse(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto treeAfter = treeThreadUse(pid);
        const auto threadsAfter = threadUse(pid);
        const long after = cpuTicks(pid);
        cpuPercent = 100.0 * static_cast<double>(after - before) / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
        megabytes = residentMegabytes(pid);
        const Use program = usedSince(threadsBefore, threadsAfter, seconds, "");
        state.counters["cpu_percent_precise"] = 100.0 * static_cast<double>(program.runNs) / (seconds * 1e9);
        wakeups = static_cast<double>(program.switches) / seconds;
        // The same over the whole tree: the page's process and WebEngine's below it too.
        const Use tree = usedSince(treeBefore, treeAfter, seconds, "tree: ");
        state.counters["tree_cpu_percent_precise"] = 100.0 * static_cast<double>(tree.runNs) / (seconds * 1e9);
        state.counters["tree_wakeups_per_s"] = static_cast<double>(tree.switches) / seconds;
    }
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["rss_MB"] = megabytes;
    const std::vector<pid_t> tree = processTree(pid);
    state.counters["tree_rss_MB"] = treeResidentMegabytes(tree);
    state.counters["processes"] = static_cast<double>(tree.size());
}

// The window open on the home page.
void BM_IdleApplication(benchmark::State& state) {
    testsupport::XSession session({.windowManager = true});
    const pid_t pid = session.spawn({application()}, programEnvironment(session));
    std::this_thread::sleep_for(std::chrono::seconds(4));  // start-up done, window shown
    if (!testsupport::processExists(pid)) {
        state.SkipWithError("the program did not stay up");
        return;
    }
    measureIdle(state, pid);
    session.stop(pid);
}
BENCHMARK(BM_IdleApplication)->Iterations(1)->Unit(benchmark::kSecond);

// The window of `pid` named "JoyHarbor" that the window manager manages, if any.
std::optional<Window> windowOf(Display* display, pid_t pid) {
    const auto property = [display](Window window, const char* name, Atom type, long length, unsigned long& count) {
        Atom actual = 0;
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        count = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type, &actual,
                               &format, &count, &after, &data) != Success)
            data = nullptr;
        return data;
    };
    unsigned long count = 0;
    unsigned char* list = property(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, 1024, count);
    std::optional<Window> found;
    for (unsigned long i = 0; list && i < count && !found; ++i) {
        const Window window = reinterpret_cast<Window*>(list)[i];
        unsigned long n = 0;
        unsigned char* owner = property(window, "_NET_WM_PID", XA_CARDINAL, 1, n);
        if (owner && n == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(owner)) == pid) {
            unsigned char* name = property(window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 64, n);
            if (name && std::string(reinterpret_cast<char*>(name), n) == "JoyHarbor") found = window;
            if (name) XFree(name);
        }
        if (owner) XFree(owner);
    }
    if (list) XFree(list);
    return found;
}

// Empties the kernel's page cache, so the next start reads its libraries from disk;
// false where this process may not (it takes root).
bool dropPageCache() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return bool(drop);
}

// From the program's start to its window managed on screen. Warm: settings, caches and
// the display as a second start finds them; cold: the page cache emptied before each
// start. The median of seven starts, and the fastest.
void startToWindow(benchmark::State& state, bool cold) {
    testsupport::XSession session({.windowManager = true});
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows vanish while read
    const std::vector<std::string> environment = programEnvironment(session);
    const auto start = [&] { return session.spawn({application()}, environment); };
    using Clock = std::chrono::steady_clock;
    std::vector<double> cpu;  // the program's own CPU time to its window, less bent by load than the wall clock
    const auto timeToWindow = [&]() -> std::optional<double> {
        const auto begun = Clock::now();
        const pid_t pid = start();
        std::optional<double> ms;
        while (Clock::now() - begun < std::chrono::seconds(15)) {
            if (windowOf(session.connection(), pid)) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
                cpu.push_back(1000.0 * static_cast<double>(cpuTicks(pid)) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        session.stop(pid);
        return ms;
    };
    if (!timeToWindow()) {  // the first start writes the settings and fills the caches
        state.SkipWithError("the program showed no window");
        return;
    }
    std::vector<double> times;
    cpu.clear();
    for (auto _ : state) {
        for (int run = 0; run < 7; ++run) {
            if (cold && !dropPageCache()) {
                state.SkipWithError("a cold start empties the page cache, which takes root");
                return;
            }
            const auto ms = timeToWindow();
            if (!ms) {
                state.SkipWithError("the program showed no window");
                return;
            }
            times.push_back(*ms);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["fastest_ms"] = times.front();
    std::sort(cpu.begin(), cpu.end());
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
}
void BM_StartToWindow(benchmark::State& state) { startToWindow(state, false); }
BENCHMARK(BM_StartToWindow)->Iterations(1)->Unit(benchmark::kSecond);
void BM_ColdStartToWindow(benchmark::State& state) { startToWindow(state, true); }
BENCHMARK(BM_ColdStartToWindow)->Iterations(1)->Unit(benchmark::kSecond);

// Whether a WebEngine renderer runs below `pid`: a WebEngine process forked by another
// (a zygote), whether WebEngine runs in the program or in a process of its own.
bool rendererBelow(pid_t pid) {
    std::map<pid_t, std::string> names;
    const auto below = testsupport::processesBelow(pid);
    for (const auto& process : below) names[process.pid] = process.name;
    for (const auto& process : below)
        if (process.name.starts_with("QtWebEngine") && names[process.parent].starts_with("QtWebEngine")) return true;
    return false;
}

// The Gyro page shown through the keyboard, as a user without a mouse would: the
// sidebar's first row has the focus in a new window, and Gyro is its fourth. True
// once WebEngine's first renderer runs.
bool showGyroPage(testsupport::TrayHost& keyboard, pid_t pid) {
    for (const unsigned long key : {XK_Tab, XK_Tab, XK_Tab, XK_space}) keyboard.tap(key);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!rendererBelow(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The program started with a tray, its window found; with `gyroShown` the Gyro page
// shown and its Tilt Run page loaded. None, with the reason given to `state`, when
// one of those did not come.
std::optional<Window> startInTray(benchmark::State& state, testsupport::XSession& session,
                                  testsupport::TrayHost& tray, pid_t& pid, bool gyroShown) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::vector<std::string> environment = programEnvironment(session);
    // WebEngine's sandbox ends a program run as root at its first page.
    if (::geteuid() == 0) environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    pid = session.spawn({application()}, environment);
    if (!tray.waitForIcon()) {
        state.SkipWithError("the program docked no tray icon");
        return std::nullopt;
    }
    std::optional<Window> window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!(window = windowOf(session.connection(), pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!window) {
        state.SkipWithError("the program showed no window");
        return std::nullopt;
    }
    if (gyroShown) {
        std::this_thread::sleep_for(std::chrono::seconds(2));  // shown and active
        if (!showGyroPage(tray, pid)) {
            state.SkipWithError("the Gyro page started no WebEngine renderer");
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));  // the page loaded and running
        window = windowOf(session.connection(), pid);
        if (!window) {
            state.SkipWithError("the program's window went with the Gyro page");
            return std::nullopt;
        }
    }
    return window;
}

// The window open on the Gyro page, Tilt Run's page running in it.
void BM_IdleOnGyroPage(benchmark::State& state) {
    testsupport::XSession session({.windowManager = true});
    testsupport::TrayHost tray(session.display());
    pid_t pid = 0;
    if (!startInTray(state, session, tray, pid, true)) return;
    measureIdle(state, pid);
    session.stop(pid);
}
BENCHMARK(BM_IdleOnGyroPage)->Iterations(1)->Unit(benchmark::kSecond);

// The window closed to the tray: the program as it spends most of its day, with the
// Tilt Run page never shown or shown before the window closed.
void idleInTray(benchmark::State& state, bool gyroShown) {
    testsupport::XSession session({.windowManager = true});
    testsupport::TrayHost tray(session.display());
    pid_t pid = 0;
    const std::optional<Window> window = startInTray(state, session, tray, pid, gyroShown);
    if (!window) return;
    if (!testsupport::closeWindow(session.connection(), *window)) {
        state.SkipWithError("the program's window did not close to the tray");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the window's leftovers done
    if (!testsupport::processExists(pid)) {
        state.SkipWithError("the program quit when its window closed");
        return;
    }
    measureIdle(state, pid);
    session.stop(pid);
}
// The window minimised on the Gyro page and left so for longer than the panel keeps
// its page.
void BM_IdleMinimisedAfterGyroPage(benchmark::State& state) {
    testsupport::XSession session({.windowManager = true});
    testsupport::TrayHost tray(session.display());
    pid_t pid = 0;
    const std::optional<Window> window = startInTray(state, session, tray, pid, true);
    if (!window) return;
    XIconifyWindow(session.connection(), *window, DefaultScreen(session.connection()));
    XSync(session.connection(), False);
    std::this_thread::sleep_for(std::chrono::duration<double>(ui::GyroMiniGameView::unshownPageSeconds + 4));
    measureIdle(state, pid);
    session.stop(pid);
}
BENCHMARK(BM_IdleMinimisedAfterGyroPage)->Iterations(1)->Unit(benchmark::kSecond);

// The program's memory and its whole tree's at rest on the home page, with the Gyro
// page shown, and ten seconds after leaving it for the next page, with the processes
// left below the program then.
void BM_MemoryAcrossGyroPage(benchmark::State& state) {
    testsupport::XSession session({.windowManager = true});
    testsupport::TrayHost tray(session.display());
    pid_t pid = 0;
    if (!startInTray(state, session, tray, pid, false)) return;
    const auto measure = [&](const char* when) {
        const std::vector<pid_t> tree = processTree(pid);
        state.counters[std::string(when) + "_rss_MB"] = residentMegabytes(pid);
        state.counters[std::string(when) + "_tree_rss_MB"] = treeResidentMegabytes(tree);
        state.counters[std::string(when) + "_processes_below"] = static_cast<double>(tree.size() - 1);
    };
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(4));  // start-up done, window shown
        measure("rest");
        if (!showGyroPage(tray, pid)) {
            state.SkipWithError("the Gyro page started no WebEngine renderer");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));  // the page loaded and running
        measure("shown");
        // The next row of the sidebar, which still has the focus.
        for (const unsigned long key : {XK_Tab, XK_space}) tray.tap(key);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        measure("after");
    }
    session.stop(pid);
}
BENCHMARK(BM_MemoryAcrossGyroPage)->Iterations(1)->Unit(benchmark::kSecond);

// From the key that shows the Gyro page to the program's log saying that its Tilt Run
// page is ready: the first show of the program (cold) and the median of five more,
// each after the page was left for the next row's and the page's processes had gone.
void BM_GyroPageShownToReady(benchmark::State& state) {
    testsupport::XSession session({.windowManager = true});
    testsupport::TrayHost tray(session.display());
    pid_t pid = 0;
    if (!startInTray(state, session, tray, pid, false)) return;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // shown and active
    const std::string log = session.folder() + "/joyharbor.log";
    const auto readies = [&] {
        std::ifstream in(log);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.find("Tilt Run JavaScript bridge ready") != std::string::npos;
        return n;
    };
    Display* display = session.connection();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    std::vector<double> times;
    for (auto _ : state) {
        for (const unsigned long key : {XK_Tab, XK_Tab}) tray.tap(key);
        for (int show = 0; show < 6; ++show) {
            // To the Gyro row: from the row above at first, from the row below after.
            if (show == 0) {
                tray.tap(XK_Tab);
            } else {
                XTestFakeKeyEvent(display, shift, True, 0);
                XSync(display, False);  // before the tray's connection sends the Tab
                tray.tap(XK_Tab);
                XTestFakeKeyEvent(display, shift, False, 0);
                XSync(display, False);
            }
            const std::size_t before = readies();
            const auto shown = std::chrono::steady_clock::now();
            tray.tap(XK_space);
            while (readies() == before) {
                if (std::chrono::steady_clock::now() - shown > std::chrono::seconds(30)) {
                    state.SkipWithError("the page never said it was ready");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shown).count());
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (const unsigned long key : {XK_Tab, XK_space}) tray.tap(key);  // the next row's page
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
    }
    session.stop(pid);
    state.counters["cold_ms"] = times.front();
    std::vector<double> warm(times.begin() + 1, times.end());
    std::sort(warm.begin(), warm.end());
    state.counters["warm_median_ms"] = warm[warm.size() / 2];
}
BENCHMARK(BM_GyroPageShownToReady)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleInTray(benchmark::State& state) { idleInTray(state, false); }
BENCHMARK(BM_IdleInTray)->Iterations(1)->Unit(benchmark::kSecond);
void BM_IdleInTrayAfterGyroPage(benchmark::State& state) { idleInTray(state, true); }
BENCHMARK(BM_IdleInTrayAfterGyroPage)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace jh
