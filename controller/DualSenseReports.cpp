/*
 * Builds the byte-exact reports sent to a DualSense controller and picks the useful bytes out of
 * the reports it sends back. The Bluetooth audio builders start from a zeroed array, write header,
 * sub-blocks and a shared audio state block, and append the CRC last, because it covers everything
 * before it. The input parsers return nothing for a buffer that does not match, and their button
 * bytes are in the form decodedButtons takes. The trigger functions turn fractional positions and
 * strengths into effect blocks, which the effects packet then combines. No state is kept here, so
 * callers supply the sequence numbers.
 */
#include "controller/DualSenseReports.h"

#include <algorithm>
#include <cmath>

namespace jh {

namespace {

// Reflected CRC-32 (polynomial 0xEDB88320), the same as zlib's crc32.
constexpr std::array<std::uint32_t, 256> makeCRCTable() {
    // Each entry is the CRC of one byte value, shifted out bit by bit. For i = 128, seven plain
    // shifts bring c to 1 and the eighth gives 0xEDB88320, so table[128] is the polynomial itself.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

// Evaluated at compile time, so the table costs no start-up work and does not depend on
// initialization order.
constexpr auto crcTable = makeCRCTable();

// Advances a running CRC by one byte. The initial and final inversions are left to outputCRC, so
// the value in between is not a finished checksum.
constexpr std::uint32_t crcUpdate(std::uint32_t crc, std::uint8_t byte) {
    return crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The shift drops the upper four bits, so the number wraps every 16 reports: 0x13 becomes 0x30.
std::uint8_t highNibbleSequence(std::uint8_t sequence) { return static_cast<std::uint8_t>(sequence << 4); }

// The stream-control sub-block of reports 0x32 and 0x36; `sequenceByte` goes into byte 10.
template <std::size_t N>
void writeStreamControl(std::array<std::uint8_t, N>& report, bool microphoneOn, std::uint8_t sequenceByte) {
    using L = DualSenseStreamControlLayout;
    report[L::header] = DualSenseSubBlock::streamControlTag;
    report[L::header + 1] = DualSenseSubBlock::streamControlLength;
    report[L::streamState] = microphoneOn ? L::microphoneOn : L::microphoneOff;
    std::fill_n(report.begin() + L::levels, L::levelCount, L::levelValue);
    report[L::sequence] = sequenceByte;
}

// Where the tag byte of an input report 0x31 of `kind` sits, or nothing when the buffer
// has no tag, another kind, or fewer than `minimumLength` bytes from the tag on.
std::optional<std::size_t> bluetoothInputTag(std::uint8_t reportID, std::span<const std::uint8_t> bytes,
                                             std::uint8_t kind, std::size_t minimumLength) {
    using L = DualSenseBluetoothInputLayout;
    // The empty check must come first, since bytes[0] is read below.
    if (reportID != L::reportID || bytes.empty()) return std::nullopt;
    // The system hands the report over either with or without its ID in front; a
    // 77-byte buffer is always the body alone, whatever its first byte.
    const bool startsWithID = bytes.size() != L::lengthWithoutID && bytes[0] == L::reportID;
    // A 78-byte report that starts with its ID has its tag at index 1; the 77-byte body alone has
    // it at index 0. Callers add their field offsets to this index, so both forms share one
    // layout.
    const std::size_t tag = startsWithID ? 1 : 0;
    // The size test guards the read of bytes[tag]: a buffer holding nothing but the ID has no tag
    // to look at.
    if (bytes.size() <= tag || (bytes[tag] & L::kindMask) != kind) return std::nullopt;
    // The length is counted from the tag, so a leading ID does not help a short report pass.
    // Callers index and copy without further checks and rely on this.
    if (bytes.size() < tag + minimumLength) return std::nullopt;
    return tag;
}

}  // namespace

// Computes the audio state shared by the state, initialization and speaker reports, so that they
// agree for the same inputs. An active microphone wins over explicitlySetMicrophoneMute, which
// only matters when the microphone is off.
DualSenseAudioStateBlock DualSenseBluetoothAudioProtocol::controllerAudioState(bool microphoneActive,
                                                                               bool speakerActive,
                                                                               bool explicitlySetMicrophoneMute) {
    using L = DualSenseAudioStateLayout;
    const bool m = microphoneActive;
    const bool s = speakerActive;
    // Separates "microphone off" from "microphone explicitly muted". With both flags false the
    // microphone level, light and mute bytes stay zero and enableFlags1 carries no 0x03 bits.
    const bool audio = m || explicitlySetMicrophoneMute;
    DualSenseAudioStateBlock block{};
    if (audio) {
        // An active speaker adds 0x20 here in both branches: 0xC0 becomes 0xE0, and 0x80 becomes
        // 0xA0 below.
        block[L::enableFlags0] = s ? 0xE0 : 0xC0;
        block[L::enableFlags1] = 0x83;
        block[L::microphoneLevel] = m ? 0x08 : 0x00;
        block[L::microphoneMuteLight] = m ? 0x00 : 0x01;
        block[L::microphoneMuteControl] = m ? 0x00 : 0x10;
    } else {
        block[L::enableFlags0] = s ? 0xA0 : 0x80;
        block[L::enableFlags1] = s ? 0x80 : 0x00;
    }
    block[L::speakerLevel] = s ? 0x64 : 0x00;
    block[L::audioRouting] = s ? 0x39 : 0x09;  // 0x39 routes output to the built-in speaker
    // Stays 1 for an explicit mute even with the speaker off; it is 0 only when neither side has
    // anything to apply.
    block[L::audioEnable] = (s || audio) ? 0x01 : 0x00;
    return block;
}

std::uint32_t DualSenseBluetoothAudioProtocol::outputCRC(std::span<const std::uint8_t> bytes) {
    // The seed byte goes through the CRC before the report but is not part of it, so a plain
    // CRC-32 over the report bytes alone gives a different result.
    std::uint32_t crc = crcUpdate(0xFFFFFFFFu, DualSenseOutputCRC::seed);
    for (std::uint8_t byte : bytes) crc = crcUpdate(crc, byte);
    return crc ^ 0xFFFFFFFFu;
}

// Overwrites the last bytes of the report with the CRC of all bytes before them, lowest byte
// first. Call it after the last field is written, as any later change makes the checksum stale. A
// buffer too short to hold the CRC is left untouched.
void DualSenseBluetoothAudioProtocol::fillOutputCRC(std::span<std::uint8_t> report) {
    if (report.size() < DualSenseOutputCRC::size) return;
    const std::size_t end = report.size() - DualSenseOutputCRC::size;
    const std::uint32_t crc = outputCRC(report.first(end));
    for (std::size_t i = 0; i < DualSenseOutputCRC::size; ++i)
        report[end + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

DualSenseStateReport DualSenseBluetoothAudioProtocol::audioStateReport(std::uint8_t sequence, bool microphoneActive,
                                                                       bool speakerActive,
                                                                       bool explicitlySetMicrophoneMute) {
    using L = DualSenseStateReportLayout;
    DualSenseStateReport report{};
    report[0] = L::reportID;
    report[L::sequence] = highNibbleSequence(sequence);
    report[L::outputTag] = L::outputTagValue;
    // The block is sized by its own type and copied whole, so the layout must leave room for it
    // before the CRC.
    const auto block = controllerAudioState(microphoneActive, speakerActive, explicitlySetMicrophoneMute);
    std::copy(block.begin(), block.end(), report.begin() + L::audioState);
    fillOutputCRC(report);
    return report;
}

// Switches the microphone stream on or off. The low four bits of the sequence appear twice: 0x13
// gives 0x30 in the report's sequence byte and 0x03 in the stream-control block.
DualSenseAudioCommandReport DualSenseBluetoothAudioProtocol::microphoneStreamReport(bool active,
                                                                                    std::uint8_t sequence) {
    using L = DualSenseMicrophoneStreamReportLayout;
    DualSenseAudioCommandReport report{};
    report[0] = L::reportID;
    report[L::sequence] = highNibbleSequence(sequence);
    writeStreamControl(report, active, static_cast<std::uint8_t>(sequence & 0x0F));
    report[L::zeroBlock] = DualSenseSubBlock::zeroBlockTag;
    report[L::zeroBlock + 1] = DualSenseSubBlock::zeroBlockLength;
    fillOutputCRC(report);
    return report;
}

// Takes no sequence number because the layout supplies a fixed one. It never asks for an explicit
// mute, so an inactive microphone leaves the mute fields zero.
DualSenseAudioCommandReport DualSenseBluetoothAudioProtocol::audioInitializationReport(bool microphoneActive,
                                                                                       bool speakerActive) {
    using L = DualSenseAudioInitializationReportLayout;
    DualSenseAudioCommandReport report{};
    report[0] = L::reportID;
    report[L::sequence] = L::sequenceValue;
    report[L::header] = DualSenseSubBlock::audioStateTag;
    report[L::header + 1] = DualSenseSubBlock::audioStateLength;
    const auto block = controllerAudioState(microphoneActive, speakerActive, false);
    std::copy(block.begin(), block.end(), report.begin() + L::audioState);
    fillOutputCRC(report);
    return report;
}

std::optional<DualSenseSpeakerReport> DualSenseBluetoothAudioProtocol::speakerAudioReport(
    std::span<const std::uint8_t> opusFrame, std::uint8_t reportSequence, std::uint8_t packetSequence,
    bool microphoneActive) {
    using L = DualSenseSpeakerReportLayout;
    // The frame has a fixed slot, so a frame of another size is refused rather than padded or cut.
    if (opusFrame.size() != L::frameSize) return std::nullopt;
    DualSenseSpeakerReport report{};
    report[0] = L::reportID;
    report[L::reportSequence] = highNibbleSequence(reportSequence);
    // The two counters are independent: reportSequence wraps at 16 in the high nibble, while
    // packetSequence is written here as a full byte.
    writeStreamControl(report, microphoneActive, packetSequence);
    report[L::audioStateHeader] = DualSenseSubBlock::audioStateTag;
    report[L::audioStateHeader + 1] = DualSenseSubBlock::audioStateLength;
    // The speaker is always marked active, since a report carrying a frame is meant to be played.
    const auto block = controllerAudioState(microphoneActive, true, false);
    std::copy(block.begin(), block.end(), report.begin() + L::audioState);
    report[L::zeroBlock] = DualSenseSubBlock::zeroBlockTag;
    report[L::zeroBlock + 1] = DualSenseSubBlock::zeroBlockLength;
    report[L::frameHeader] = DualSenseSubBlock::speakerFrameTag;
    report[L::frameHeader + 1] = DualSenseSubBlock::speakerFrameLength;
    std::copy(opusFrame.begin(), opusFrame.end(), report.begin() + L::frame);
    fillOutputCRC(report);
    return report;
}

std::optional<DualSenseMicrophonePayload> DualSenseBluetoothAudioProtocol::microphoneOpusPayload(
    std::uint8_t reportID, std::span<const std::uint8_t> bytes) {
    using L = DualSenseBluetoothInputLayout;
    const auto tag = bluetoothInputTag(reportID, bytes, L::kindMicrophone, L::minimumMicrophoneLength);
    if (!tag) return std::nullopt;
    const std::size_t t = *tag;
    DualSenseMicrophonePayload payload;
    // Copies exactly the payload array's size. The minimum length passed to bluetoothInputTag has
    // to cover the payload offset plus that size, or this would read past the buffer.
    std::copy_n(bytes.begin() + t + L::microphonePayload, payload.size(), payload.begin());
    return payload;
}

// Accepts only state reports. Microphone reports share the same report ID and differ in the tag's
// kind bits, so they yield nothing here.
std::optional<DualSenseBluetoothControlFrame> DualSenseBluetoothAudioProtocol::bluetoothControlFrame(
    std::uint8_t reportID, std::span<const std::uint8_t> bytes) {
    using L = DualSenseBluetoothInputLayout;
    const auto tag = bluetoothInputTag(reportID, bytes, L::kindState, L::minimumStateLength);
    if (!tag) return std::nullopt;
    const std::size_t t = *tag;
    return DualSenseBluetoothControlFrame{bytes[t + L::leftTrigger], bytes[t + L::buttons0], bytes[t + L::buttons1],
                                          bytes[t + L::buttons2]};
}

std::optional<DualSenseButtonBytes> DualSenseBluetoothAudioProtocol::usbInputButtons(
    std::uint8_t reportID, std::span<const std::uint8_t> bytes, ControllerTransport transport) {
    using L = DualSenseUSBInputLayout;
    // Bluetooth is refused even when the ID matches; every other transport value is let through.
    if (reportID != L::reportID || transport == ControllerTransport::bluetooth) return std::nullopt;
    // The first byte counts as the ID only at the full length with ID. In a body without it, that
    // byte is input data and may happen to equal the ID.
    const std::size_t o = (bytes.size() == L::lengthWithID && bytes[0] == L::reportID) ? 1 : 0;
    if (bytes.size() < o + L::minimumLength) return std::nullopt;
    return DualSenseButtonBytes{bytes[o + L::buttons0], bytes[o + L::buttons1], bytes[o + L::buttons2]};
}

// Sets one enable flag and the light value and leaves the rest zero. Unlike the Bluetooth audio
// reports, it gets no CRC.
DualSenseMicrophoneLightReport DualSenseBluetoothAudioProtocol::microphoneLightReport(MicrophoneLEDState state) {
    using L = DualSenseMicrophoneLightReportLayout;
    DualSenseMicrophoneLightReport report{};
    report[0] = L::reportID;
    report[L::enableFlags1] = L::microphoneLightEnable;
    report[L::microphoneLight] = static_cast<std::uint8_t>(state);
    return report;
}

DualSenseMicrophoneLightReport DualSenseBluetoothAudioProtocol::unmutedMicrophoneLightReport(MicrophoneLEDState state) {
    using M = DualSenseUSBMicrophoneMuteLayout;
    // The second layout's offsets are applied to a report built with the first, so both must
    // describe a buffer of the same size.
    static_assert(sizeof(DualSenseMicrophoneLightReport) == M::size);
    DualSenseMicrophoneLightReport report = microphoneLightReport(state);
    // OR keeps the flags that microphoneLightReport has already set in this byte.
    report[M::enableFlags1] |= M::powerSaveControlEnable;
    report[M::powerSaveControl] = 0x00;  // not muted, and nothing powered down
    return report;
}

// --- Button bytes -------------------------------------------------------------------

RawButtonSet decodedButtons(std::uint8_t buttons0, std::uint8_t buttons1, std::uint8_t buttons2) {
    // Diagonals insert two directions: buttons0 = 0x21 has hat 1, giving up and right, and bit
    // 0x20, giving cross. Hat values 8 to 15 match none of the ranges.
    RawButtonSet set;
    // The low nibble of buttons0 is the hat: 0 up, then clockwise in eighths; 8...15 centred.
    const unsigned hat = buttons0 & 0x0F;
    if (hat == 0 || hat == 1 || hat == 7) set.insert(ControllerInput::dpadUp);
    if (hat >= 1 && hat <= 3) set.insert(ControllerInput::dpadRight);
    if (hat >= 3 && hat <= 5) set.insert(ControllerInput::dpadDown);
    if (hat >= 5 && hat <= 7) set.insert(ControllerInput::dpadLeft);

    struct Bit {
        int byte;
        std::uint8_t mask;
        ControllerInput input;
    };
    // Each row names the byte, the bit and the resulting input. Bits without a row, such as 0x04
    // of buttons1, are ignored.
    static constexpr Bit bits[] = {
        {0, 0x10, ControllerInput::square},   {0, 0x20, ControllerInput::cross},
        {0, 0x40, ControllerInput::circle},   {0, 0x80, ControllerInput::triangle},
        {1, 0x01, ControllerInput::l1},       {1, 0x02, ControllerInput::r1},
        {1, 0x08, ControllerInput::r2},       {1, 0x10, ControllerInput::create},
        {1, 0x20, ControllerInput::options},  {1, 0x40, ControllerInput::l3},
        {1, 0x80, ControllerInput::r3},       {2, 0x01, ControllerInput::ps},
        {2, 0x02, ControllerInput::touchpadClick}, {2, 0x04, ControllerInput::microphone},
    };
    const std::uint8_t bytes[3] = {buttons0, buttons1, buttons2};
    for (const Bit& b : bits)
        if (bytes[b.byte] & b.mask) set.insert(b.input);
    return set;
}

// --- Adaptive triggers --------------------------------------------------------------

namespace {

// Scales a fraction to an integer within the given bounds. Clamping before rounding keeps
// infinities and huge values away from lround, and whole-number bounds mean rounding cannot leave
// the range.
int roundedWithin(double value, double scale, int lowest, int highest) {
    // std::clamp would pass a NaN through, and converting it to an integer has no useful result.
    if (std::isnan(value)) return lowest;
    const double scaled = std::clamp(value * scale, static_cast<double>(lowest), static_cast<double>(highest));
    return static_cast<int>(std::lround(scaled));
}

void putLittleEndian16(TriggerEffectBlock& block, std::size_t offset, std::uint16_t value) {
    block[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLittleEndian32(TriggerEffectBlock& block, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Position 0 maps to the first zone and 1 to the last, before the caller's bounds narrow the
// result.
int triggerZone(double position, int lowest, int highest) {
    return roundedWithin(position, dualsense::kTriggerZoneCount - 1, lowest, highest);
}

// The lower bound is 1, so zero or negative strength still gives the weakest force. The effect
// builders subtract 1 to store it, which therefore cannot go below zero.
int triggerStrength(double strength) {
    return roundedWithin(strength, dualsense::kMaximumTriggerStrength, 1, dualsense::kMaximumTriggerStrength);
}

TriggerEffectBlock triggerEffectOff() {
    TriggerEffectBlock block{};
    block[0] = dualsense::kTriggerModeOff;
    return block;
}

// Applies the same resistance from the start zone to the end of travel.
TriggerEffectBlock triggerFeedbackEffect(double startPosition, double strength) {
    const int start = triggerZone(startPosition);
    const auto force = static_cast<std::uint32_t>(triggerStrength(strength) - 1);
    std::uint16_t zones = 0;
    std::uint32_t forces = 0;
    for (int zone = start; zone < dualsense::kTriggerZoneCount; ++zone) {
        // Each active zone sets one bit in the mask and a three-bit force in the other field. Zone
        // 2 with force 5 adds 0x0004 to zones and 5 << 6 = 0x140 to forces.
        zones = static_cast<std::uint16_t>(zones | (1u << zone));
        forces |= force << (3 * zone);
    }
    TriggerEffectBlock block{};
    block[0] = dualsense::kTriggerModeFeedback;
    putLittleEndian16(block, dualsense::kTriggerZoneMask, zones);
    putLittleEndian32(block, dualsense::kTriggerZoneForces, forces);
    return block;
}

TriggerEffectBlock triggerWeaponEffect(double startPosition, double endPosition, double strength) {
    const int start = triggerZone(startPosition, 2, 7);
    // The end is forced past the start, even if endPosition is smaller. Start 3 with an end that
    // scales to 1 gives end 4 and mask 0x18. Capping start at 7 keeps these bounds valid, since
    // end may reach 8.
    const int end = triggerZone(endPosition, start + 1, 8);
    TriggerEffectBlock block{};
    block[0] = dualsense::kTriggerModeWeapon;
    putLittleEndian16(block, dualsense::kTriggerZoneMask, static_cast<std::uint16_t>((1u << start) | (1u << end)));
    block[dualsense::kTriggerWeaponForce] = static_cast<std::uint8_t>(triggerStrength(strength) - 1);
    return block;
}

// A missing side keeps its enable bit clear and its block zero. That differs from passing
// triggerEffectOff(), which sets the enable bit and sends the off mode.
DualSenseEffectsPacket dualSenseTriggerEffectsPacket(const std::optional<TriggerEffectBlock>& left,
                                                     const std::optional<TriggerEffectBlock>& right) {
    DualSenseEffectsPacket packet{};
    if (right) {
        packet[dualsense::kEnableBitsOffset] |= dualsense::kEnableRightTriggerEffect;
        std::copy(right->begin(), right->end(), packet.begin() + dualsense::kRightTriggerEffectOffset);
    }
    if (left) {
        packet[dualsense::kEnableBitsOffset] |= dualsense::kEnableLeftTriggerEffect;
        std::copy(left->begin(), left->end(), packet.begin() + dualsense::kLeftTriggerEffectOffset);
    }
    return packet;
}

}  // namespace jh
