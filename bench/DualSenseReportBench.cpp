// DualSense report costs: one Bluetooth output report built and closed by its CRC, one
// input report taken apart, one feedback tone encoded.

#include <benchmark/benchmark.h>

#include <vector>

#include "controller/DualSenseBluetoothSpeakerEncoder.h"
#include "controller/DualSenseReports.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimSerialQueue.h"

namespace jh {
namespace {

using P = DualSenseBluetoothAudioProtocol;

// Feeds the same patterned 200-byte frame to every report, so only the counter changes between
// passes.
void BM_SpeakerReportWithCRC(benchmark::State& state) {
    std::vector<std::uint8_t> frame(200);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::uint8_t sequence = 0;
    for (auto _ : state) {
        // The counter goes in twice: its low four bits, then the whole byte. At 0x12 the call gets
        // 2 and 0x12; after 255 the byte wraps to 0.
        auto report = P::speakerAudioReport(frame, sequence & 0x0F, sequence, false);
        benchmark::DoNotOptimize(report);
        ++sequence;
    }
    // Throughput counts the report layout's full size, not the 200 bytes of the frame.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(DualSenseSpeakerReportLayout::size));
}
BENCHMARK(BM_SpeakerReportWithCRC);

void BM_StateReportWithCRC(benchmark::State& state) {
    std::uint8_t sequence = 0;
    for (auto _ : state) {
        auto report = P::audioStateReport(sequence, true, false, true);
        benchmark::DoNotOptimize(report);
        // Each pass takes its sequence from the previous one, so the step to the next number is
        // timed as well.
        sequence = P::nextReportSequence(sequence);
    }
}
BENCHMARK(BM_StateReportWithCRC);

// Makes a 78-byte report in which each byte holds its own index, except the first two: 0x31 and
// the caller's tag.
std::vector<std::uint8_t> bluetoothInput(std::uint8_t tag) {
    std::vector<std::uint8_t> bytes(78);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    bytes[0] = 0x31;
    bytes[1] = tag;
    return bytes;
}

void BM_ParseBluetoothStateReport(benchmark::State& state) {
    const auto bytes = bluetoothInput(0x11);
    for (auto _ : state) {
        // The HID service asks for a microphone payload first, then for the control frame.
        auto payload = P::microphoneOpusPayload(0x31, bytes);
        auto frame = P::bluetoothControlFrame(0x31, bytes);
        benchmark::DoNotOptimize(payload);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ParseBluetoothStateReport);

void BM_ParseBluetoothMicrophoneReport(benchmark::State& state) {
    // Differs from the state report's input only in byte 1, 0x12 instead of 0x11, and times the
    // payload call alone.
    const auto bytes = bluetoothInput(0x12);
    for (auto _ : state) {
        auto payload = P::microphoneOpusPayload(0x31, bytes);
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_ParseBluetoothMicrophoneReport);

void BM_ParseUSBInputReport(benchmark::State& state) {
    // All bytes but the report id stay zero.
    std::vector<std::uint8_t> bytes(64);
    bytes[0] = 0x01;
    for (auto _ : state) {
        auto buttons = P::usbInputButtons(0x01, bytes, ControllerTransport::usb);
        benchmark::DoNotOptimize(buttons);
    }
}
BENCHMARK(BM_ParseUSBInputReport);

// A 0.1 s tone, the length of most feedback tones: 18 encoder calls.
void BM_EncodeTone(benchmark::State& state) {
    ManualClock clock;
    SimSerialQueue queue(clock);
    DualSenseBluetoothSpeakerEncoder encoder(queue);
    std::size_t frames = 0;
    for (auto _ : state) {
        // The argument is in milliseconds; dividing by 1000.0 keeps the fraction, so 10 gives 0.01
        // s where integer division would give 0.
        encoder.encodeTone(880, state.range(0) / 1000.0, 0.3f, [&](DualSenseBluetoothSpeakerEncoder::Result result) {
            frames = std::get<DualSenseBluetoothSpeakerEncoder::Frames>(result).size();
        });
        // Runs the queued work inside the timed loop, while the frames variable the callback
        // writes to is still alive.
        queue.runPending();
    }
    // Holds the last pass's frame count, not a sum, since the callback overwrites it.
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_EncodeTone)->Arg(100)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh
