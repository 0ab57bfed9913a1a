// The wireless microphone's hot paths. One 71-byte packet through the decode step (the
// copy out of its slot, the decode, the ring write, the level and the metrics window)
// against a bare `opus_decode_float`; `ingest` on the main thread, whose allocations are
// counted per packet and must be none; one real-time render of 256 and 1,024 stereo
// frames, with its allocations counted too.

#include "controller/BluetoothMicrophoneService.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimAudioSystem.h"
#include "platform/sim/SimLockFile.h"
#include "platform/sim/SimMainQueue.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/AudioSignals.h"

#include <benchmark/benchmark.h>
#include <opus.h>

#include <array>
#include <cstring>

namespace jh {
namespace {

const std::vector<testsupport::MicrophonePacket>& packets() {
    static const auto encoded = testsupport::encodeMicrophoneTone(1000, 100);
    return encoded;
}

// A decode queue whose hand-overs land in preallocated slots and run when the benchmark
// says, so what is measured is the pipeline and not a particular thread's bookkeeping.
class SlotSerialQueue final : public SerialQueue {
public:
    void async(Task task) override { tasks_[count_++ % tasks_.size()] = std::move(task); }
    bool sync(Task task) override {
        run();
        task();
        return true;
    }
    TimerHandle after(double, Task) override { return {}; }
    TimerHandle every(double, double, Task) override { return {}; }
    bool isCurrent() const override { return false; }
    void run() {
        for (std::size_t i = 0; i < count_; ++i) {
            Task task = std::move(tasks_[i % tasks_.size()]);
            task();
        }
        count_ = 0;
    }

private:
    std::array<Task, 16> tasks_;
    std::size_t count_ = 0;
};

void BM_BareOpusDecode(benchmark::State& state) {
    int status = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, 1, &status);
    std::array<float, 480> pcm{};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = packets()[i++ % packets().size()];
        benchmark::DoNotOptimize(opus_decode_float(decoder, p.data(), static_cast<opus_int32>(p.size()), pcm.data(), 480, 0));
        benchmark::ClobberMemory();
    }
    opus_decoder_destroy(decoder);
}
BENCHMARK(BM_BareOpusDecode);

void BM_DecodeStep(benchmark::State& state) {
    ManualClock clock;
    SlotSerialQueue queue;
    std::size_t windows = 0;
    auto pipeline = std::make_unique<BluetoothOpusPipeline>(queue, clock, [&](const BluetoothDecodeResult& r) {
        benchmark::DoNotOptimize(r);
        ++windows;
    });
    const auto session = pipeline->reset();
    std::array<std::uint8_t, 71> slot{};
    std::size_t i = 0;
    testsupport::AllocationScope allocations;
    for (auto _ : state) {
        std::memcpy(slot.data(), packets()[i++ % packets().size()].data(), slot.size());
        pipeline->decode(slot, session.generation);
        clock.advance(0.010);  // packets come 10 ms apart: a window closes every tenth
    }
    state.counters["allocs/packet"] =
        benchmark::Counter(static_cast<double>(allocations.count()), benchmark::Counter::kAvgIterations);
    state.counters["windows"] = static_cast<double>(windows);
}
BENCHMARK(BM_DecodeStep);

void BM_Ingest(benchmark::State& state) {
    ManualClock clock;
    SimMainQueue mainQueue(clock);
    SlotSerialQueue decodeQueue;
    SimAudioSystem audio(mainQueue);
    SimLockFile lockFile;
    DualSenseMicrophonePublisherCoordinator claim(lockFile);
    auto service = std::make_unique<BluetoothMicrophoneService>(audio, claim, mainQueue, decodeQueue, clock,
                                                                Logger(nullptr, "bench", "bench"));
    if (!service->startCapture()) state.SkipWithError("no capture");
    std::size_t i = 0, counted = 0;
    for (auto _ : state) {
        const std::size_t before = testsupport::allocationCount();
        service->ingest(packets()[i++ % packets().size()]);
        counted += testsupport::allocationCount() - before;
        // The decode queue takes it (uncounted: that is the decode step's own cost).
        state.PauseTiming();
        decodeQueue.run();
        mainQueue.runPending();
        clock.advance(0.010);
        state.ResumeTiming();
    }
    state.counters["allocs/packet"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Ingest);

void BM_Render(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    auto ring = std::make_unique<MicrophonePCMRingBuffer>();
    std::vector<float> refill(72000, 0.25f);
    std::vector<float> out(frames * 2);
    const AudioBuffer buffer{2, out.size() * sizeof(float), out.data()};
    std::size_t counted = 0;
    for (auto _ : state) {
        if (ring->state().availableFrames < frames + MicrophonePCMRingBuffer::primeFrames) {
            state.PauseTiming();
            ring->write(refill, static_cast<long>(refill.size()));
            state.ResumeTiming();
        }
        const std::size_t before = testsupport::allocationCount();
        ring->render(frames, std::span<const AudioBuffer>(&buffer, 1));
        counted += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs/render"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Render)->Arg(256)->Arg(1024);

}  // namespace
}  // namespace jh
