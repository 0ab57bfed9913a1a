#pragma once
// Byte formats of every DualSense report we build or take apart, in one place:
// - input: the Bluetooth input report 0x31 (microphone packets and control frames), the
//   USB input report 0x01, and the meaning of the three button bytes both carry;
// - output and state: the 63-byte audio state block, the Bluetooth state report 0x31, the
//   USB microphone-light report 0x02 (plain, and with the hardware microphone mute
//   switched off) and the 47-byte effects packet with its adaptive-trigger blocks;
// - audio: the Bluetooth microphone-stream, audio-initialisation and speaker reports,
//   each closed by the controller's CRC-32.
// Every function is pure and allocation-free, so the HID input path, the output queue
// and the controller service can call them from any thread.
//
// Offsets count from 0 and include the report ID at position 0 of every output report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "profiles/ControllerEvents.h"     // ControllerTransport
#include "profiles/InputMappingModels.h"  // ControllerInput

namespace jh {

namespace dualsense {
// True when a field of `width` bytes at `offset` lies inside a report of `length` bytes.
constexpr bool fits(std::size_t offset, std::size_t width, std::size_t length) {
    return offset + width <= length;
}
}  // namespace dualsense

// ---- Layouts -------------------------------------------------------------------------

// The 63-byte audio state block carried by reports 0x31, 0x32 and 0x36.
struct DualSenseAudioStateLayout {
    static constexpr std::size_t size = 63;
    static constexpr std::size_t enableFlags0 = 0;      // which of the fields below apply
    static constexpr std::size_t enableFlags1 = 1;
    static constexpr std::size_t speakerLevel = 5;
    static constexpr std::size_t microphoneLevel = 6;
    static constexpr std::size_t audioRouting = 7;
    static constexpr std::size_t microphoneMuteLight = 8;
    static constexpr std::size_t microphoneMuteControl = 9;
    static constexpr std::size_t audioEnable = 37;
};
static_assert(dualsense::fits(DualSenseAudioStateLayout::audioEnable, 1, DualSenseAudioStateLayout::size));
static_assert(dualsense::fits(DualSenseAudioStateLayout::microphoneMuteControl, 1, DualSenseAudioStateLayout::size));

// Sub-blocks of reports 0x32 and 0x36: one tag byte, one length byte, then the body.
struct DualSenseSubBlock {
    static constexpr std::uint8_t audioStateTag = 0x90;
    static constexpr std::uint8_t audioStateLength = 0x3F;
    static constexpr std::uint8_t streamControlTag = 0x91;
    static constexpr std::uint8_t streamControlLength = 0x07;
    static constexpr std::uint8_t zeroBlockTag = 0x92;
    static constexpr std::uint8_t zeroBlockLength = 0x40;
    static constexpr std::uint8_t speakerFrameTag = 0x93;
    static constexpr std::uint8_t speakerFrameLength = 0xC8;
    static constexpr std::size_t headerSize = 2;
};
static_assert(DualSenseSubBlock::audioStateLength == DualSenseAudioStateLayout::size);

// The CRC closing every Bluetooth output report: little-endian in the last four bytes.
struct DualSenseOutputCRC {
    static constexpr std::size_t size = 4;
    // The controller checks the CRC over the Bluetooth HID transaction header that the
    // host stack puts in front of the report (DATA | Output = 0xA2), so it is seeded with it.
    static constexpr std::uint8_t seed = 0xA2;
};

// Output report 0x31 (78 bytes): the audio state on its own.
struct DualSenseStateReportLayout {
    static constexpr std::uint8_t reportID = 0x31;
    static constexpr std::size_t size = 78;
    static constexpr std::size_t sequence = 1;          // sequence in the high nibble
    static constexpr std::size_t outputTag = 2;
    // Fixed tag the controller expects in every Bluetooth output report of this kind.
    static constexpr std::uint8_t outputTagValue = 0x10;
    static constexpr std::size_t audioState = 3;        // 63 bytes, then 8 zero bytes
    static constexpr std::size_t crc = 74;
};
static_assert(DualSenseStateReportLayout::audioState + DualSenseAudioStateLayout::size + 8 ==
              DualSenseStateReportLayout::crc);
static_assert(DualSenseStateReportLayout::crc + DualSenseOutputCRC::size == DualSenseStateReportLayout::size);
static_assert(DualSenseStateReportLayout::outputTag + 1 == DualSenseStateReportLayout::audioState);

// The stream-control sub-block shared by the microphone-stream and speaker reports.
struct DualSenseStreamControlLayout {
    static constexpr std::size_t header = 2;             // tag 0x91, length 7
    static constexpr std::size_t streamState = 4;        // 0xFF microphone on, 0xFE off
    static constexpr std::size_t levels = 5;             // five bytes of 0x40
    static constexpr std::size_t levelCount = 5;
    static constexpr std::uint8_t levelValue = 0x40;
    static constexpr std::size_t sequence = 10;
    static constexpr std::size_t end = 11;
    static constexpr std::uint8_t microphoneOn = 0xFF;
    static constexpr std::uint8_t microphoneOff = 0xFE;
};
static_assert(DualSenseStreamControlLayout::header + DualSenseSubBlock::headerSize +
                  DualSenseSubBlock::streamControlLength == DualSenseStreamControlLayout::end);
static_assert(DualSenseStreamControlLayout::levels + DualSenseStreamControlLayout::levelCount ==
              DualSenseStreamControlLayout::sequence);

// Output report 0x32 (142 bytes), switching the microphone stream on or off.
struct DualSenseMicrophoneStreamReportLayout {
    static constexpr std::uint8_t reportID = 0x32;
    static constexpr std::size_t size = 142;
    static constexpr std::size_t sequence = 1;          // sequence in the high nibble
    static constexpr std::size_t zeroBlock = 11;        // tag 0x92, length 64, then zeros
    static constexpr std::size_t crc = 138;
};
static_assert(DualSenseMicrophoneStreamReportLayout::zeroBlock == DualSenseStreamControlLayout::end);
static_assert(dualsense::fits(DualSenseMicrophoneStreamReportLayout::zeroBlock,
                              DualSenseSubBlock::headerSize + DualSenseSubBlock::zeroBlockLength,
                              DualSenseMicrophoneStreamReportLayout::crc));
static_assert(DualSenseMicrophoneStreamReportLayout::crc + DualSenseOutputCRC::size ==
              DualSenseMicrophoneStreamReportLayout::size);

// Output report 0x32 (142 bytes) carrying the audio state block: the initialisation.
struct DualSenseAudioInitializationReportLayout {
    static constexpr std::uint8_t reportID = 0x32;
    static constexpr std::size_t size = 142;
    // Always the same value: this report takes no sequence.
    static constexpr std::size_t sequence = 1;
    static constexpr std::uint8_t sequenceValue = 0x10;
    static constexpr std::size_t header = 2;             // tag 0x90, length 63
    static constexpr std::size_t audioState = 4;
    static constexpr std::size_t crc = 138;
};
static_assert(DualSenseAudioInitializationReportLayout::header + DualSenseSubBlock::headerSize ==
              DualSenseAudioInitializationReportLayout::audioState);
static_assert(dualsense::fits(DualSenseAudioInitializationReportLayout::audioState, DualSenseAudioStateLayout::size,
                              DualSenseAudioInitializationReportLayout::crc));
static_assert(DualSenseAudioInitializationReportLayout::crc + DualSenseOutputCRC::size ==
              DualSenseAudioInitializationReportLayout::size);

// Output report 0x36 (398 bytes): one 10 ms Opus frame for the speaker.
struct DualSenseSpeakerReportLayout {
    static constexpr std::uint8_t reportID = 0x36;
    static constexpr std::size_t size = 398;
    static constexpr std::size_t frameSize = 200;
    static constexpr std::size_t reportSequence = 1;     // report sequence in the high nibble
    static constexpr std::size_t packetSequence = 10;    // full byte, in the stream control
    static constexpr std::size_t audioStateHeader = 11;  // tag 0x90, length 63
    static constexpr std::size_t audioState = 13;
    static constexpr std::size_t zeroBlock = 76;         // tag 0x92, length 64, then zeros
    static constexpr std::size_t frameHeader = 142;      // tag 0x93, length 200
    static constexpr std::size_t frame = 144;
    static constexpr std::size_t padding = 344;          // zeros up to the CRC
    static constexpr std::size_t crc = 394;
};
static_assert(DualSenseSpeakerReportLayout::packetSequence == DualSenseStreamControlLayout::sequence);
static_assert(DualSenseSpeakerReportLayout::audioStateHeader == DualSenseStreamControlLayout::end);
static_assert(DualSenseSpeakerReportLayout::audioState + DualSenseAudioStateLayout::size ==
              DualSenseSpeakerReportLayout::zeroBlock);
static_assert(DualSenseSpeakerReportLayout::zeroBlock + DualSenseSubBlock::headerSize +
                  DualSenseSubBlock::zeroBlockLength == DualSenseSpeakerReportLayout::frameHeader);
static_assert(DualSenseSpeakerReportLayout::frame + DualSenseSpeakerReportLayout::frameSize ==
              DualSenseSpeakerReportLayout::padding);
static_assert(DualSenseSubBlock::speakerFrameLength == DualSenseSpeakerReportLayout::frameSize);
static_assert(DualSenseSpeakerReportLayout::crc + DualSenseOutputCRC::size == DualSenseSpeakerReportLayout::size);

// Bluetooth input report 0x31. The buffer may or may not start with the report ID; the
// offsets below count from the tag byte.
struct DualSenseBluetoothInputLayout {
    static constexpr std::uint8_t reportID = 0x31;
    // A buffer of exactly this length never carries the report ID in front.
    static constexpr std::size_t lengthWithoutID = 77;
    static constexpr std::uint8_t kindMask = 0x0F;       // high nibble of the tag is ignored
    static constexpr std::uint8_t kindMicrophone = 2;
    static constexpr std::uint8_t kindState = 1;
    static constexpr std::size_t microphonePayload = 2;
    static constexpr std::size_t microphonePayloadSize = 71;
    static constexpr std::size_t leftTrigger = 5;
    static constexpr std::size_t buttons0 = 8;
    static constexpr std::size_t buttons1 = 9;
    static constexpr std::size_t buttons2 = 10;
    static constexpr std::size_t minimumStateLength = buttons2 + 1;
    static constexpr std::size_t minimumMicrophoneLength = microphonePayload + microphonePayloadSize;
};
static_assert(DualSenseBluetoothInputLayout::minimumMicrophoneLength <= DualSenseBluetoothInputLayout::lengthWithoutID);
static_assert(DualSenseBluetoothInputLayout::minimumStateLength <= DualSenseBluetoothInputLayout::lengthWithoutID);
static_assert(DualSenseBluetoothInputLayout::leftTrigger < DualSenseBluetoothInputLayout::buttons0);

// USB input report 0x01: 64 bytes with the report ID in front, 63 without.
struct DualSenseUSBInputLayout {
    static constexpr std::uint8_t reportID = 0x01;
    static constexpr std::size_t lengthWithID = 64;
    static constexpr std::size_t buttons0 = 7;           // counted without the report ID
    static constexpr std::size_t buttons1 = 8;
    static constexpr std::size_t buttons2 = 9;
    static constexpr std::size_t minimumLength = buttons2 + 1;
};
static_assert(DualSenseUSBInputLayout::minimumLength <= DualSenseUSBInputLayout::lengthWithID - 1);

// USB output report 0x02 (63 bytes), used only to set the microphone light.
struct DualSenseMicrophoneLightReportLayout {
    static constexpr std::uint8_t reportID = 0x02;
    static constexpr std::size_t size = 63;
    static constexpr std::size_t enableFlags1 = 2;
    // Enable bit for the microphone light: without it the controller ignores byte 9.
    static constexpr std::uint8_t microphoneLightEnable = 0x01;
    static constexpr std::size_t microphoneLight = 9;
};
static_assert(dualsense::fits(DualSenseMicrophoneLightReportLayout::microphoneLight, 1,
                              DualSenseMicrophoneLightReportLayout::size));
static_assert(DualSenseMicrophoneLightReportLayout::enableFlags1 < DualSenseMicrophoneLightReportLayout::microphoneLight);

// The same USB report 0x02 with its power-save control applied as well: that byte holds
// the controller's hardware microphone mute. The kernel's DualSense driver mutes the
// microphone there on every other microphone-button press; the wired microphone is never
// meant to be muted by the controller, so the light re-sent after a press also clears it.
struct DualSenseUSBMicrophoneMuteLayout {
    static constexpr std::uint8_t reportID = DualSenseMicrophoneLightReportLayout::reportID;
    static constexpr std::size_t size = DualSenseMicrophoneLightReportLayout::size;
    static constexpr std::size_t enableFlags1 = DualSenseMicrophoneLightReportLayout::enableFlags1;
    // Enable bit for the power-save control: without it the controller ignores byte 10.
    static constexpr std::uint8_t powerSaveControlEnable = 0x02;
    static constexpr std::size_t powerSaveControl = 10;
    static constexpr std::uint8_t microphoneMute = 0x10;  // in the power-save control
};
static_assert(dualsense::fits(DualSenseUSBMicrophoneMuteLayout::powerSaveControl, 1,
                              DualSenseUSBMicrophoneMuteLayout::size));
static_assert(DualSenseUSBMicrophoneMuteLayout::powerSaveControl ==
              DualSenseMicrophoneLightReportLayout::microphoneLight + 1);
static_assert((DualSenseUSBMicrophoneMuteLayout::powerSaveControlEnable &
               DualSenseMicrophoneLightReportLayout::microphoneLightEnable) == 0);

// The 47-byte effects packet: the output state the controller driver forwards. Only the
// trigger fields are filled, so the enable bits leave rumble, audio and lights alone.
namespace dualsense {
inline constexpr std::size_t kEffectsPacketSize = 47;
inline constexpr std::size_t kTriggerEffectSize = 11;
inline constexpr std::size_t kEnableBitsOffset = 0;
inline constexpr std::size_t kRightTriggerEffectOffset = 10;
inline constexpr std::size_t kLeftTriggerEffectOffset = 21;
inline constexpr std::uint8_t kEnableRightTriggerEffect = 0x04;
inline constexpr std::uint8_t kEnableLeftTriggerEffect = 0x08;
static_assert(kEnableBitsOffset < kRightTriggerEffectOffset);
static_assert(kRightTriggerEffectOffset + kTriggerEffectSize == kLeftTriggerEffectOffset);
static_assert(fits(kLeftTriggerEffectOffset, kTriggerEffectSize, kEffectsPacketSize));
static_assert((kEnableRightTriggerEffect & kEnableLeftTriggerEffect) == 0);

// Trigger effect modes (byte 0 of a block).
inline constexpr std::uint8_t kTriggerModeOff = 0x05;
inline constexpr std::uint8_t kTriggerModeFeedback = 0x21;
inline constexpr std::uint8_t kTriggerModeWeapon = 0x25;
// The trigger's travel is ten zones, 0 (rest) to 9 (fully pulled); strengths are 1…8.
inline constexpr int kTriggerZoneCount = 10;
inline constexpr int kMaximumTriggerStrength = 8;
// Feedback blocks: bytes 1–2 the active-zone mask, bytes 3–6 a 3-bit force per zone.
// Weapon blocks: bytes 1–2 the start and end zones as a mask, byte 3 the force.
inline constexpr std::size_t kTriggerZoneMask = 1;
inline constexpr std::size_t kTriggerZoneForces = 3;
inline constexpr std::size_t kTriggerWeaponForce = 3;
static_assert(fits(kTriggerZoneMask, 2, kTriggerEffectSize));
static_assert(fits(kTriggerZoneForces, 4, kTriggerEffectSize));
static_assert(kTriggerZoneCount * 3 <= 32);  // every zone's force fits in the four force bytes
static_assert(kTriggerZoneCount <= 16);      // and its bit in the two mask bytes
}  // namespace dualsense

// ---- Values --------------------------------------------------------------------------

using DualSenseAudioStateBlock = std::array<std::uint8_t, DualSenseAudioStateLayout::size>;
using DualSenseStateReport = std::array<std::uint8_t, DualSenseStateReportLayout::size>;
using DualSenseAudioCommandReport = std::array<std::uint8_t, DualSenseMicrophoneStreamReportLayout::size>;
using DualSenseSpeakerReport = std::array<std::uint8_t, DualSenseSpeakerReportLayout::size>;
using DualSenseMicrophonePayload = std::array<std::uint8_t, DualSenseBluetoothInputLayout::microphonePayloadSize>;
using DualSenseMicrophoneLightReport = std::array<std::uint8_t, DualSenseMicrophoneLightReportLayout::size>;
// Both 0x32 reports share one value type.
static_assert(DualSenseAudioInitializationReportLayout::size == DualSenseMicrophoneStreamReportLayout::size);

// The four bytes of a Bluetooth state input report the HID service uses.
struct DualSenseBluetoothControlFrame {
    std::uint8_t leftTrigger = 0;  // raw L2, 0...255
    std::uint8_t buttons0 = 0;
    std::uint8_t buttons1 = 0;
    std::uint8_t buttons2 = 0;
    friend bool operator==(const DualSenseBluetoothControlFrame&, const DualSenseBluetoothControlFrame&) = default;
};

// The three button bytes of a USB input report.
struct DualSenseButtonBytes {
    std::uint8_t buttons0 = 0;
    std::uint8_t buttons1 = 0;
    std::uint8_t buttons2 = 0;
    friend bool operator==(const DualSenseButtonBytes&, const DualSenseButtonBytes&) = default;
};

enum class MicrophoneLEDState : std::uint8_t { off = 0, on = 1 };

using TriggerEffectBlock = std::array<std::uint8_t, dualsense::kTriggerEffectSize>;
using DualSenseEffectsPacket = std::array<std::uint8_t, dualsense::kEffectsPacketSize>;

// The inputs pressed according to the three button bytes of a DualSense input report,
// as a set of bits indexed by `ControllerInput`.
class RawButtonSet {
public:
    constexpr RawButtonSet() = default;
    constexpr bool contains(ControllerInput input) const { return (bits_ & bit(input)) != 0; }
    constexpr void insert(ControllerInput input) { bits_ |= bit(input); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint32_t bits() const { return bits_; }
    constexpr RawButtonSet symmetricDifference(RawButtonSet other) const { return RawButtonSet(bits_ ^ other.bits_); }
    friend constexpr bool operator==(RawButtonSet, RawButtonSet) = default;

private:
    constexpr explicit RawButtonSet(std::uint32_t bits) : bits_(bits) {}
    static constexpr std::uint32_t bit(ControllerInput input) { return 1u << static_cast<unsigned>(input); }
    std::uint32_t bits_ = 0;
};
static_assert(caseCount<ControllerInput>() <= 32);

// ---- Builders and parsers ------------------------------------------------------------

class DualSenseBluetoothAudioProtocol {
public:
    DualSenseBluetoothAudioProtocol() = delete;

    static DualSenseAudioStateBlock controllerAudioState(bool microphoneActive, bool speakerActive,
                                                         bool explicitlySetMicrophoneMute);

    // CRC-32 (zlib's) of the seed byte 0xA2 followed by `bytes`.
    static std::uint32_t outputCRC(std::span<const std::uint8_t> bytes);
    // Writes the CRC of the seed and the first n - 4 bytes into the last four, little-endian.
    // A buffer shorter than four bytes is left unchanged.
    static void fillOutputCRC(std::span<std::uint8_t> report);

    // Report 0x31, closed. `sequence` is the caller's 4-bit state report sequence.
    static DualSenseStateReport audioStateReport(std::uint8_t sequence, bool microphoneActive, bool speakerActive,
                                                 bool explicitlySetMicrophoneMute);
    static DualSenseAudioCommandReport microphoneStreamReport(bool active, std::uint8_t sequence);
    static DualSenseAudioCommandReport audioInitializationReport(bool microphoneActive, bool speakerActive);
    // Nothing when the frame is not exactly 200 bytes.
    static std::optional<DualSenseSpeakerReport> speakerAudioReport(std::span<const std::uint8_t> opusFrame,
                                                                    std::uint8_t reportSequence,
                                                                    std::uint8_t packetSequence,
                                                                    bool microphoneActive);

    static std::optional<DualSenseMicrophonePayload> microphoneOpusPayload(std::uint8_t reportID,
                                                                           std::span<const std::uint8_t> bytes);
    static std::optional<DualSenseBluetoothControlFrame> bluetoothControlFrame(std::uint8_t reportID,
                                                                               std::span<const std::uint8_t> bytes);

    // Button bytes of a USB input report 0x01. Never over Bluetooth: a Bluetooth controller
    // sends a short report 0x01 of another layout before it switches to report 0x31, and
    // reading it with the USB offsets would give phantom presses.
    static std::optional<DualSenseButtonBytes> usbInputButtons(std::uint8_t reportID,
                                                               std::span<const std::uint8_t> bytes,
                                                               ControllerTransport transport);

    static DualSenseMicrophoneLightReport microphoneLightReport(MicrophoneLEDState state);
    // The light report that also switches the hardware microphone mute off.
    static DualSenseMicrophoneLightReport unmutedMicrophoneLightReport(MicrophoneLEDState state);

    // Report sequences are 4 bits, the speaker packet sequence 8 bits; both wrap.
    static constexpr std::uint8_t nextReportSequence(std::uint8_t sequence) {
        return static_cast<std::uint8_t>((sequence + 1) & 0x0F);
    }
    static constexpr std::uint8_t nextPacketSequence(std::uint8_t sequence) {
        return static_cast<std::uint8_t>(sequence + 1);
    }
};

// Raw button decoding of the DualSense's three button bytes. The digital L2 bit is left
// out on purpose: L2 reaches the controller service as the analog value of each Bluetooth
// state report, with hysteresis there.
RawButtonSet decodedButtons(std::uint8_t buttons0, std::uint8_t buttons1, std::uint8_t buttons2);

// A position 0…1 along the trigger's travel as a zone: round(position × 9), within
// [lowest, highest]; a value that is not a number gives `lowest`.
int triggerZone(double position, int lowest = 0, int highest = dualsense::kTriggerZoneCount - 1);
// A strength 0…1 as 1…8: round(strength × 8), at least 1.
int triggerStrength(double strength);

TriggerEffectBlock triggerEffectOff();
// Resistance from `startPosition` to the end of the travel.
TriggerEffectBlock triggerFeedbackEffect(double startPosition, double strength);
// A resistance that gives way between the two positions, like a trigger break.
// The start zone is held to 2…7 and the end to start + 1…8.
TriggerEffectBlock triggerWeaponEffect(double startPosition, double endPosition, double strength);

// A packet that sets the given triggers and leaves the other as it is.
DualSenseEffectsPacket dualSenseTriggerEffectsPacket(const std::optional<TriggerEffectBlock>& left,
                                                     const std::optional<TriggerEffectBlock>& right);

}  // namespace jh
