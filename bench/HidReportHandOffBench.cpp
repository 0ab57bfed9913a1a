// HID input reports handed from a reader thread to the main thread: the copy into a
// preallocated slot, the one wake-up per burst and the drain. Heap allocations are
// counted per report; the hand-off must make none.

#include "platform/Wake.h"
#include "platform/linux/HidapiBackend.h"
#include "support/HandOffRing.h"

#include "testsupport/AllocationCounter.h"
#include "testsupport/SlotMainQueue.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace jh {
namespace {

using testsupport::SlotMainQueue;

const std::vector<std::uint8_t> kReport(78, 0x31);

void report(benchmark::State& state, long long allocations, long long reports) {
    state.counters["allocs/report"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(reports));
    state.SetItemsProcessed(reports);
}

using Ring = HandOffRing<HidQueuedReport, WhenFull::wait>;

const auto never = [] { return false; };

void push(Ring& ring) {
    ring.push([](HidQueuedReport& slot) { slot.assign(1, kReport); }, never);
}

long long drain(Ring& ring) {
    return static_cast<long long>(ring.drain([](const HidQueuedReport& report) { benchmark::DoNotOptimize(report.bytes.data()); }));
}

// Reports per wake-up: 1 is the worst case, a burst shares one.
void BM_HidReportHandOff(benchmark::State& state) {
    SlotMainQueue queue;
    Ring ring(128);
    long long handled = 0;
    Wake wake(queue, [&] { handled += drain(ring); });
    const auto burst = state.range(0);
    const long long before = static_cast<long long>(testsupport::allocationCount());
    for (auto _ : state) {
        for (long long i = 0; i < burst; ++i) {
            push(ring);
            wake.signal();
        }
        queue.run();
    }
    report(state, static_cast<long long>(testsupport::allocationCount()) - before, handled);
}
BENCHMARK(BM_HidReportHandOff)->Arg(1)->Arg(16);

// A reader thread pushing while the main thread drains: the lock shared by both.
void BM_HidReportHandOffAcrossThreads(benchmark::State& state) {
    Ring ring(128);
    constexpr long long kPerRun = 4096;
    long long handled = 0;
    const long long before = static_cast<long long>(testsupport::allocationCount());
    for (auto _ : state) {
        std::thread reader([&] {
            for (long long i = 0; i < kPerRun; ++i) push(ring);
        });
        long long got = 0;
        while (got < kPerRun) got += drain(ring);
        reader.join();
        handled += got;
    }
    // The thread itself allocates its start block once per run.
    report(state, static_cast<long long>(testsupport::allocationCount()) - before - static_cast<long long>(state.iterations()), handled);
}
BENCHMARK(BM_HidReportHandOffAcrossThreads)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh
