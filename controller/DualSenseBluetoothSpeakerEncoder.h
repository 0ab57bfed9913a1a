#pragma once
// Synthesises a short sine tone with fades, framed by silence, and encodes it into the
// 200-byte, 10 ms Opus frames the DualSense speaker takes over Bluetooth. Encoding runs
// on the encoder's serial queue, one tone at a time in request order.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/SerialQueue.h"

namespace jh {

class DualSenseBluetoothSpeakerEncodingError : public std::runtime_error {
public:
    enum class Kind { encoderCreation, encoderConfiguration, encoding };

    DualSenseBluetoothSpeakerEncodingError(Kind kind, std::int32_t status);

    static DualSenseBluetoothSpeakerEncodingError encoderCreation(std::int32_t status) {
        return {Kind::encoderCreation, status};
    }
    static DualSenseBluetoothSpeakerEncodingError encoderConfiguration(std::int32_t status) {
        return {Kind::encoderConfiguration, status};
    }
    static DualSenseBluetoothSpeakerEncodingError encoding(std::int32_t status) { return {Kind::encoding, status}; }

    Kind kind() const { return kind_; }
    // The libopus status.
    std::int32_t status() const { return status_; }
    // The user-facing text, the same as what().
    std::string description() const { return what(); }

private:
    Kind kind_;
    std::int32_t status_;
};

class DualSenseBluetoothSpeakerEncoder {
public:
    // Label of the queue the composition root makes for the encoder (user-initiated work).
    static constexpr const char* queueLabel = "com.brivelton.joyharbor.bluetooth-speaker-encode";
    static constexpr int sampleRate = 48000;
    static constexpr int framesPerPacket = 480;  // 10 ms
    static constexpr std::size_t packetSize = 200;
    static constexpr int silentFramesAround = 4;

    using Frames = std::vector<std::vector<std::uint8_t>>;
    using Result = std::variant<Frames, DualSenseBluetoothSpeakerEncodingError>;

    // `queue` must outlive every tone requested; the encoder itself may go at any time.
    explicit DualSenseBluetoothSpeakerEncoder(SerialQueue& queue) : queue_(queue) {}

    // Returns at once; `completion` runs on the encoder's queue with the frames or the error.
    void encodeTone(float frequency, double duration, float volume, std::function<void(Result)> completion);

private:
    static Frames makeToneFrames(float frequency, double duration, float volume);

    SerialQueue& queue_;
};

}  // namespace jh
