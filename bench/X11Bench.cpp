// The X11 backends against a private Xvfb: one translated chord posted through
// XTest (and synced, so the server has taken it), one pointer move, one scroll event
// and a frontmost-application read from the window manager's hints.

#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XTestInputInjector.h"
#include "testsupport/x11/XTestFixture.h"

#include <benchmark/benchmark.h>

namespace jh::x11 {
namespace {

testsupport::XSession& session() {
    static testsupport::XSession s({.windowManager = true});
    return s;
}

void BM_ChordToXvfb(benchmark::State& state) {
    testsupport::TestWindow window(session(), "Google-chrome", "Bench", 1);
    XTestInputInjector injector(session().display());
    for (auto _ : state) {
        benchmark::DoNotOptimize(injector.postKeystroke(KeyCodes::p, KeyFlags::shift | KeyFlags::command));
        // The keystroke only flushes; one round trip on its connection waits until the
        // server has taken it.
        benchmark::DoNotOptimize(injector.pointerLocation());
        if (state.iterations() % 256 == 0) window.clear();  // keep the window's queue short
    }
}
BENCHMARK(BM_ChordToXvfb);

void BM_PointerMoveToXvfb(benchmark::State& state) {
    XTestInputInjector injector(session().display());
    double x = 0;
    for (auto _ : state) {
        x = x > 1000 ? 0 : x + 1;
        benchmark::DoNotOptimize(injector.movePointer({x, 300}, std::nullopt));
        benchmark::DoNotOptimize(injector.pointerLocation());
    }
}
BENCHMARK(BM_PointerMoveToXvfb);

void BM_FrontmostApplication(benchmark::State& state) {
    testsupport::TestWindow window(session(), "Codex", "Bench", 1);
    X11Workspace workspace(session().display());
    for (auto _ : state) benchmark::DoNotOptimize(workspace.frontmostApplication());
}
BENCHMARK(BM_FrontmostApplication);

}  // namespace
}  // namespace jh::x11
