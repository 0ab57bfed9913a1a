#pragma once
// Byte formats of the DualSense reports we build and take apart: the Bluetooth audio
// state, microphone-stream, audio-initialisation and speaker reports (each closed by the
// controller's CRC-32), the Bluetooth input report 0x31, the USB input report 0x01 and the
// USB microphone-light report (plain, and with the hardware microphone mute switched off). Every function is pure and allocation-free, so the HID
// input path and the output queue can call them from any thread.
//
// Offsets count from 0 and include the report ID at position 0 of every output report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "profiles/ControllerEvents.h"  // ControllerTransport

namespace jh {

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
static_assert(DualSenseAudioStateLayout::audioEnable < DualSenseAudioStateLayout::size);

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
static_assert(DualSenseAudioInitializationReportLayout::audioState + DualSenseAudioStateLayout::size <=
              DualSenseAudioInitializationReportLayout::crc);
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
static_assert(DualSenseBluetoothInputLayout::minimumMicrophoneLength == 73);
static_assert(DualSenseBluetoothInputLayout::minimumStateLength == 11);

// USB input report 0x01: 64 bytes with the report ID in front, 63 without.
struct DualSenseUSBInputLayout {
    static constexpr std::uint8_t reportID = 0x01;
    static constexpr std::size_t lengthWithID = 64;
    static constexpr std::size_t buttons0 = 7;           // counted without the report ID
    static constexpr std::size_t buttons1 = 8;
    static constexpr std::size_t buttons2 = 9;
    static constexpr std::size_t minimumLength = buttons2 + 1;
};
static_assert(DualSenseUSBInputLayout::minimumLength == 10);

// USB output report 0x02 (63 bytes), used only to set the microphone light.
struct DualSenseMicrophoneLightReportLayout {
    static constexpr std::uint8_t reportID = 0x02;
    static constexpr std::size_t size = 63;
    static constexpr std::size_t enableFlags1 = 2;
    // Enable bit for the microphone light: without it the controller ignores byte 9.
    static constexpr std::uint8_t microphoneLightEnable = 0x01;
    static constexpr std::size_t microphoneLight = 9;
};
static_assert(DualSenseMicrophoneLightReportLayout::microphoneLight < DualSenseMicrophoneLightReportLayout::size);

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
static_assert(DualSenseUSBMicrophoneMuteLayout::size == 63);
static_assert(DualSenseUSBMicrophoneMuteLayout::powerSaveControl < DualSenseUSBMicrophoneMuteLayout::size);
static_assert(DualSenseUSBMicrophoneMuteLayout::powerSaveControl ==
              DualSenseMicrophoneLightReportLayout::microphoneLight + 1);
static_assert((DualSenseUSBMicrophoneMuteLayout::powerSaveControlEnable &
               DualSenseMicrophoneLightReportLayout::microphoneLightEnable) == 0);

// ---- Values --------------------------------------------------------------------------

using DualSenseAudioStateBlock = std::array<std::uint8_t, DualSenseAudioStateLayout::size>;
using DualSenseStateReport = std::array<std::uint8_t, DualSenseStateReportLayout::size>;
using DualSenseAudioCommandReport = std::array<std::uint8_t, DualSenseMicrophoneStreamReportLayout::size>;
using DualSenseSpeakerReport = std::array<std::uint8_t, DualSenseSpeakerReportLayout::size>;
using DualSenseMicrophonePayload = std::array<std::uint8_t, DualSenseBluetoothInputLayout::microphonePayloadSize>;
using DualSenseMicrophoneLightReport = std::array<std::uint8_t, DualSenseMicrophoneLightReportLayout::size>;
static_assert(sizeof(DualSenseAudioStateBlock) == 63);
static_assert(sizeof(DualSenseStateReport) == 78);
static_assert(sizeof(DualSenseAudioCommandReport) == 142);
static_assert(DualSenseAudioInitializationReportLayout::size == DualSenseMicrophoneStreamReportLayout::size);
static_assert(sizeof(DualSenseSpeakerReport) == 398);
static_assert(sizeof(DualSenseMicrophonePayload) == 71);
static_assert(sizeof(DualSenseMicrophoneLightReport) == 63);

// The four bytes of a Bluetooth state input report the HID service uses.
struct DualSenseBluetoothControlFrame {
    std::uint8_t leftTrigger = 0;  // raw L2, 0...255
    std::uint8_t buttons0 = 0;
    std::uint8_t buttons1 = 0;
    std::uint8_t buttons2 = 0;
    friend bool operator==(const DualSenseBluetoothControlFrame&, const DualSenseBluetoothControlFrame&) = default;
};
static_assert(sizeof(DualSenseBluetoothControlFrame) == 4);

// The three button bytes of a USB input report.
struct DualSenseButtonBytes {
    std::uint8_t buttons0 = 0;
    std::uint8_t buttons1 = 0;
    std::uint8_t buttons2 = 0;
    friend bool operator==(const DualSenseButtonBytes&, const DualSenseButtonBytes&) = default;
};
static_assert(sizeof(DualSenseButtonBytes) == 3);

enum class MicrophoneLEDState : std::uint8_t { off = 0, on = 1 };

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

}  // namespace jh
