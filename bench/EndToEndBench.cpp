// From a pad press to the KeyPress another client reads, on a private Xvfb with
// openbox: an SDL virtual pad's D-pad up, bound to Return, goes through the SDL
// thread, the Qt main queue, the coordinator and the XTest injector, and a second X
// connection timestamps the KeyPress. Each press reports the time in each step and
// the allocations on the SDL thread, on the main thread and in the injector; C++
// allocations (operator new: our code and the C++ libraries it calls) apart from the
// C libraries' own (malloc: Xlib, xcb, SDL). Beside it, the floors on the same
// display: one XSync, a bare chord with one XSync, and the injector's chord.

#include "app/AppModelTestFixture.h"
#include "app/QuickTutorial.h"
#include "platform/linux/SdlGamepadBackend.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/HeldInputRecord.h"
#include "platform/linux/x11/XTestInputInjector.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtToastPanel.h"
#include "platform/sim/MemoryLogSink.h"
#include "testsupport/VirtualPadTestFixture.h"
#include "testsupport/x11/RoundTrips.h"
#include "testsupport/x11/XTestFixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <SDL.h>
#include <benchmark/benchmark.h>
// After the others: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status  // Xlib's; ours is jh::Status

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// ---- Allocation counts per thread ---------------------------------------------------

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

namespace {

struct ThreadAllocations {
    std::atomic<std::uint64_t> cxx{0};  // operator new
    std::atomic<std::uint64_t> c{0};    // malloc, calloc, realloc of nothing, not from operator new
};
thread_local ThreadAllocations threadAllocations;

void* newed(std::size_t size) {
    threadAllocations.cxx.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    threadAllocations.c.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    threadAllocations.c.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    if (!p) threadAllocations.c.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((noinline)) void* operator new(std::size_t size) { return newed(size); }
__attribute__((noinline)) void* operator new[](std::size_t size) { return newed(size); }
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    threadAllocations.cxx.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    threadAllocations.cxx.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept { __libc_free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { __libc_free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
#pragma GCC diagnostic pop

namespace jh {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Counts {
    std::uint64_t cxx = 0, c = 0;
    static Counts of(const ThreadAllocations& a) {
        return {a.cxx.load(std::memory_order_relaxed), a.c.load(std::memory_order_relaxed)};
    }
    Counts operator-(const Counts& o) const { return {cxx - o.cxx, c - o.c}; }
};

testsupport::XSession& session() {
    static testsupport::XSession s({.windowManager = true});
    return s;
}

// The steps' marks of one press, written by whichever thread reaches them first.
struct Marks {
    std::atomic<std::int64_t> pressed{0}, posted{0}, running{0}, injecting{0}, injected{0}, delivered{0};
    Counts sdlAtPost;     // the SDL thread's counts when it posted the press
    Counts mainAtStart;   // the main thread's when the press's task started
    Counts mainAtEnd;     // and when the injector returned
    Counts injector;      // inside the injector call
    void reset() {
        for (auto* m : {&pressed, &posted, &running, &injecting, &injected, &delivered}) m->store(0);
    }
};
Marks marks;
ThreadAllocations* sdlThreadAllocations = nullptr;
std::atomic<std::uint64_t> postsFromOtherThreads{0};

// The Qt main queue, marking the first post after a press (on the SDL thread) and
// the start of the task it carries (on the main thread).
class MarkingQueue final : public MainQueue {
public:
    void post(Task task) override {
        if (!inner_.isMainThread()) postsFromOtherThreads.fetch_add(1);
        if (!inner_.isMainThread() && marks.pressed.load() != 0 && marks.posted.load() == 0) {
            sdlThreadAllocations = &threadAllocations;
            marks.posted.store(now());
            // The marking wrapper is the benchmark's: its allocation is not counted.
            const Counts beforeWrapper = Counts::of(threadAllocations);
            Task marked = [task = std::move(task)] {
                if (marks.running.load() == 0) {
                    marks.running.store(now());
                    marks.mainAtStart = Counts::of(threadAllocations);
                }
                task();
            };
            const Counts wrapper = Counts::of(threadAllocations) - beforeWrapper;
            inner_.post(std::move(marked));
            marks.sdlAtPost = Counts::of(threadAllocations) - wrapper;
            return;
        }
        inner_.post(std::move(task));
    }
    TimerHandle after(double seconds, Task task) override { return inner_.after(seconds, std::move(task)); }
    TimerHandle every(double interval, Task task) override { return inner_.every(interval, std::move(task)); }
    bool isMainThread() const override { return inner_.isMainThread(); }

private:
    qt::QtMainQueue inner_;
};

// The injector's held-input record as the program keeps it: a file in the session's
// folder, mapped and written in place.
std::unique_ptr<x11::HeldInputRecord> programRecord() {
    return x11::HeldInputRecord::open(session().folder(), session().display(),
                                      Logger(std::make_shared<MemoryLogSink>(), "bench", "input"));
}

// The XTest injector, marking the keystroke's call.
class MarkingInjector final : public InputInjector {
public:
    explicit MarkingInjector(const std::string& display) : record_(programRecord()), inner_(display, {}, record_.get()) {}
    bool isTrusted() const override { return inner_.isTrusted(); }
    bool requestTrust() override { return inner_.requestTrust(); }
    Status postKey(KeyCode code, EventFlags flags, bool keyDown) override { return inner_.postKey(code, flags, keyDown); }
    Status postKeystroke(KeyCode code, EventFlags flags) override {
        const Counts before = Counts::of(threadAllocations);
        marks.injecting.store(now());
        Status status = inner_.postKeystroke(code, flags);
        marks.injected.store(now());
        marks.injector = Counts::of(threadAllocations) - before;
        marks.mainAtEnd = Counts::of(threadAllocations);
        return status;
    }
    Status postText(std::u16string_view chunk) override { return inner_.postText(chunk); }
    Status postMediaKey(std::int32_t key, bool keyDown) override { return inner_.postMediaKey(key, keyDown); }
    std::optional<ScreenPoint> pointerLocation() const override { return inner_.pointerLocation(); }
    std::size_t activeDisplays(std::span<ScreenRect> into) const override { return inner_.activeDisplays(into); }
    std::optional<ScreenRect> mainDisplayBounds() const override { return inner_.mainDisplayBounds(); }
    Status movePointer(ScreenPoint to, std::optional<MouseButton> dragged) override {
        return inner_.movePointer(to, dragged);
    }
    Status postMouseButton(MouseButton button, bool down, ScreenPoint at) override {
        return inner_.postMouseButton(button, down, at);
    }
    Status postScroll(std::int32_t wheel1, std::int32_t wheel2) override { return inner_.postScroll(wheel1, wheel2); }
    void releaseAll() override { inner_.releaseAll(); }

private:
    std::unique_ptr<x11::HeldInputRecord> record_;
    x11::XTestInputInjector inner_;
};

// A focused window of class "Codex" on a connection of its own, read by a thread that
// timestamps each KeyPress as it arrives and then ends the main loop's wait.
class KeyReader {
public:
    explicit KeyReader(QEventLoop& loop) : loop_(loop) {
        display_ = XOpenDisplay(session().display().c_str());
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0);
        XClassHint hint{const_cast<char*>("codex"), const_cast<char*>("Codex")};
        XSetClassHint(display_, window_, &hint);
        XSelectInput(display_, window_, KeyPressMask | FocusChangeMask);
        XMapWindow(display_, window_);
        XFlush(display_);
        for (bool focused = false; !focused;) {
            XEvent event;
            XNextEvent(display_, &event);
            focused = event.type == FocusIn;
        }
        thread_ = std::thread([this] { read(); });
    }
    ~KeyReader() {
        // A message to the window wakes the reader, which then ends.
        Display* d = session().connection();
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window_;
        message.xclient.format = 32;
        XSendEvent(d, window_, False, NoEventMask, &message);
        XFlush(d);
        thread_.join();
        XCloseDisplay(display_);
    }

private:
    void read() {
        for (;;) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage) return;
            if (event.type != KeyPress || marks.delivered.load() != 0) continue;
            marks.delivered.store(now());
            QMetaObject::invokeMethod(&loop_, "quit", Qt::QueuedConnection);
        }
    }

    QEventLoop& loop_;
    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread thread_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void runFor(QEventLoop& loop, int milliseconds) {
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Argument 1: the press's toast is the program's own window on the private display;
// 0: a simulated one, which draws nothing.
void BM_PadPressToKeyPress(benchmark::State& state) {
    const bool realToast = state.range(0) != 0;
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DISPLAY", session().display().c_str(), 1);
    int argc = 1;
    char name[] = "bench_EndToEnd";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QEventLoop loop;
    qt::QtToastPanelFactory toasts;

    test::Coordinator c;
    MarkingQueue queue;
    SystemClock clock;
    SdlGamepadBackend pads{Logger(c.log, std::string(kLogSubsystem), "bench")};
    x11::X11Workspace workspace(session().display());
    MarkingInjector injector(session().display());
    KeyReader reader(loop);
    // A first start would offer the tutorial, which takes the pad's presses.
    c.settings.setBool(QuickTutorialStore::completedKey, true);
    c.settings.setBool(QuickTutorialStore::offeredKey, true);
    auto model = std::make_unique<AppModel>(AppPorts{
        queue, clock, c.settings, c.log, pads, c.hid, c.outputQueue, c.encoderQueue, workspace, injector, c.tree,
        c.capture, c.clipboard, c.alert, c.editorWindows, c.renderer, c.saveDialog, c.monitorQueue, c.runner, c.files,
        "/nonexistent/state_5.sqlite", CodexExtensionPaths{}, realToast ? static_cast<ToastPanelFactory&>(toasts) : c.panels,
        c.screens, {"joyharbor"}, c.audio,
        c.microphoneLock, c.decodeQueue, c.applicationMenu});
    runFor(loop, 200);
    model->profiles.autoSwitchEnabled = false;
    model->profiles.setActiveProfile(ProfileKind::codex);
    model->profiles.setAction(MappedAction::returnKey, ControllerInput::dpadUp);

    testsupport::VirtualPad pad("Bench Pad");
    for (int i = 0; i < 500 && !model->controller.isConnected.get(); ++i) runFor(loop, 10);
    if (!pad.attached() || !model->controller.isConnected.get()) {
        state.SkipWithError("the virtual pad did not connect");
        return;
    }

    std::vector<double> total, sdl, wake, modelStep, injectorStep, delivery;
    Counts sdlAllocations, mainAllocations, injectorAllocations;
    std::uint64_t measured = 0;
    const auto press = [&] {
        marks.reset();
        Counts sdlBefore = sdlThreadAllocations ? Counts::of(*sdlThreadAllocations) : Counts{};
        marks.pressed.store(now());
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
        QTimer::singleShot(500, &loop, &QEventLoop::quit);  // a lost press does not hang the run
        loop.exec();
        // The release goes through before the next press: SDL samples the virtual
        // pad's state, and a release and press between two samples are no change.
        const std::uint64_t posts = postsFromOtherThreads.load();
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
        for (int i = 0; i < 2000 && postsFromOtherThreads.load() == posts; ++i) runFor(loop, 1);
        runFor(loop, 1);
        if (marks.delivered.load() == 0 || marks.injected.load() == 0 || marks.running.load() == 0) return false;
        const auto us = [](std::int64_t from, std::int64_t to) { return static_cast<double>(to - from) / 1000.0; };
        total.push_back(us(marks.pressed, marks.delivered));
        sdl.push_back(us(marks.pressed, marks.posted));
        wake.push_back(us(marks.posted, marks.running));
        modelStep.push_back(us(marks.running, marks.injecting));
        injectorStep.push_back(us(marks.injecting, marks.injected));
        delivery.push_back(us(marks.injected, marks.delivered));
        if (sdlThreadAllocations && sdlBefore.cxx + sdlBefore.c > 0) {
            const Counts s = marks.sdlAtPost - sdlBefore;
            sdlAllocations.cxx += s.cxx;
            sdlAllocations.c += s.c;
            const Counts m = marks.mainAtEnd - marks.mainAtStart;
            mainAllocations.cxx += m.cxx - marks.injector.cxx;
            mainAllocations.c += m.c - marks.injector.c;
            injectorAllocations.cxx += marks.injector.cxx;
            injectorAllocations.c += marks.injector.c;
            ++measured;
        }
        return true;
    };
    for (int i = 0; i < 20; ++i) press();  // warm up
    total.clear(), sdl.clear(), wake.clear(), modelStep.clear(), injectorStep.clear(), delivery.clear();
    sdlAllocations = mainAllocations = injectorAllocations = {};
    measured = 0;
    std::uint64_t lost = 0;
    for (auto _ : state) {
        // A press that brings no KeyPress within half a second is counted and pressed again.
        while (!press()) {
            if (++lost > 50) {
                state.SkipWithError("presses do not arrive");
                return;
            }
        }
        state.SetIterationTime(total.back() / 1e6);
    }
    state.counters["lost"] = static_cast<double>(lost);
    const auto per = [&](std::uint64_t n) { return measured ? static_cast<double>(n) / static_cast<double>(measured) : 0.0; };
    state.counters["median_us"] = percentile(total, 0.5);
    state.counters["p90_us"] = percentile(total, 0.9);
    state.counters["p99_us"] = percentile(total, 0.99);
    state.counters["max_us"] = percentile(total, 1.0);
    state.counters["sdl_us"] = percentile(sdl, 0.5);
    state.counters["wake_us"] = percentile(wake, 0.5);
    state.counters["model_us"] = percentile(modelStep, 0.5);
    state.counters["injector_us"] = percentile(injectorStep, 0.5);
    state.counters["delivery_us"] = percentile(delivery, 0.5);
    state.counters["sdl_ours"] = per(sdlAllocations.cxx);
    state.counters["sdl_clib"] = per(sdlAllocations.c);
    state.counters["main_ours"] = per(mainAllocations.cxx);
    state.counters["main_clib"] = per(mainAllocations.c);
    state.counters["inj_ours"] = per(injectorAllocations.cxx);
    state.counters["inj_xlib"] = per(injectorAllocations.c);
    model.reset();
}
BENCHMARK(BM_PadPressToKeyPress)
    ->ArgName("toast")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- The floors on the same display -------------------------------------------------

void BM_OneXSync(benchmark::State& state) {
    Display* d = XOpenDisplay(session().display().c_str());
    for (auto _ : state) XSync(d, False);
    XCloseDisplay(d);
}
BENCHMARK(BM_OneXSync)->Unit(benchmark::kMicrosecond);

void BM_BareChordWithOneXSync(benchmark::State& state) {
    Display* d = XOpenDisplay(session().display().c_str());
    const unsigned control = XKeysymToKeycode(d, XK_Control_L), key = XKeysymToKeycode(d, XK_Return);
    for (auto _ : state) {
        XTestFakeKeyEvent(d, control, True, CurrentTime);
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        XTestFakeKeyEvent(d, control, False, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_BareChordWithOneXSync)->Unit(benchmark::kMicrosecond);

// The injector's chord (Command+Return: Control+Return here), then one round trip on
// its connection, so the server has taken it; and the round trips it made itself.
void BM_InjectorChordWithOneRoundTrip(benchmark::State& state) {
    const auto record = programRecord();
    x11::XTestInputInjector injector(session().display(), {}, record.get());
    std::uint64_t roundTrips = 0;
    for (auto _ : state) {
        roundTrips += testsupport::roundTripsOf([&] {
            benchmark::DoNotOptimize(injector.postKeystroke(KeyCodes::returnKey, KeyFlags::command));
        });
        benchmark::DoNotOptimize(injector.pointerLocation());
    }
    state.counters["roundtrips_per_chord"] =
        static_cast<double>(roundTrips) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_InjectorChordWithOneRoundTrip)->Unit(benchmark::kMicrosecond);

// A held key's press and release (the meeting key's), each with the one sync it makes,
// noted in and cleared from the record; and what they allocate.
void BM_InjectorHeldKeyPressAndRelease(benchmark::State& state) {
    const auto record = programRecord();
    x11::XTestInputInjector injector(session().display(), {}, record.get());
    Counts allocations;
    for (auto _ : state) {
        const Counts before = Counts::of(threadAllocations);
        benchmark::DoNotOptimize(injector.postKey(KeyCodes::space, 0, true));
        benchmark::DoNotOptimize(injector.postKey(KeyCodes::space, 0, false));
        const Counts made = Counts::of(threadAllocations) - before;
        allocations.cxx += made.cxx;
        allocations.c += made.c;
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ours_per_hold"] = static_cast<double>(allocations.cxx) / n;
    state.counters["xlib_per_hold"] = static_cast<double>(allocations.c) / n;
}
BENCHMARK(BM_InjectorHeldKeyPressAndRelease)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh
