/*
 * Builds the DualSense output reports for audio state, microphone streaming, speaker frames and
 * the microphone light, and picks microphone payloads and button bytes out of input reports. The
 * Bluetooth audio builders share one pattern: start from a zeroed report, write the ID, sequence
 * and sub-blocks, then add the checksum as the last step. The audio state block comes from
 * controllerAudioState in each report that carries one. The Bluetooth parsers first locate the tag
 * byte, then check the kind and the length, and return nothing when a check fails. No state is
 * kept here, so callers supply the sequence numbers.
 */
#include "controller/DualSenseBluetoothAudioProtocol.h"

#include <algorithm>

namespace jh {

namespace {

// Reflected CRC-32 (polynomial 0xEDB88320), the same as zlib's crc32.
constexpr std::array<std::uint32_t, 256> makeCRCTable() {
    // Entry i is the checksum remainder of the single byte i, worked out bit by bit from the
    // lowest bit up. It lets crcUpdate handle a whole byte with one lookup.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr auto crcTable = makeCRCTable();

constexpr std::uint32_t crcUpdate(std::uint32_t crc, std::uint8_t byte) {
    return crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The cast drops the bits shifted out at the top, so only the low four bits of the counter
// survive: 0x1A becomes 0xA0, and the value repeats after 16 reports.
std::uint8_t highNibbleSequence(std::uint8_t sequence) { return static_cast<std::uint8_t>(sequence << 4); }

// The stream-control sub-block of reports 0x32 and 0x36; `sequenceByte` goes into byte 10.
template <std::size_t N>
void writeStreamControl(std::array<std::uint8_t, N>& report, bool microphoneOn, std::uint8_t sequenceByte) {
    using L = DualSenseStreamControlLayout;
    // The header is a tag followed by a length byte, as in the other sub-blocks. Bytes of the
    // block that are not set here keep the zero the report was initialised with.
    report[L::header] = DualSenseSubBlock::streamControlTag;
    report[L::header + 1] = DualSenseSubBlock::streamControlLength;
    report[L::streamState] = microphoneOn ? L::microphoneOn : L::microphoneOff;
    std::fill_n(report.begin() + L::levels, L::levelCount, L::levelValue);
    report[L::sequence] = sequenceByte;
}

// Where the tag byte of an input report 0x31 sits, or nothing when the buffer has none.
std::optional<std::size_t> bluetoothInputTag(std::uint8_t reportID, std::span<const std::uint8_t> bytes) {
    using L = DualSenseBluetoothInputLayout;
    if (reportID != L::reportID || bytes.empty()) return std::nullopt;
    // The system hands the report over either with or without its ID in front; a
    // 77-byte buffer is always the body alone, whatever its first byte.
    const bool startsWithID = bytes.size() != L::lengthWithoutID && bytes[0] == L::reportID;
    // Index 0 is a valid position, so callers must test whether the optional holds a value and not
    // whether the index is nonzero.
    if (!startsWithID) return 0;
    // The buffer holds the ID and nothing after it, so there is no tag to read.
    if (bytes.size() < 2) return std::nullopt;
    return 1;
}

}  // namespace

DualSenseAudioStateBlock DualSenseBluetoothAudioProtocol::controllerAudioState(bool microphoneActive,
                                                                               bool speakerActive,
                                                                               bool explicitlySetMicrophoneMute) {
    using L = DualSenseAudioStateLayout;
    const bool m = microphoneActive;
    const bool s = speakerActive;
    // With the microphone off, the mute fields are written only on explicit request. Otherwise the
    // other branch leaves them at 0 and uses flag values without the bits set here.
    const bool audio = m || explicitlySetMicrophoneMute;
    DualSenseAudioStateBlock block{};
    if (audio) {
        // The speaker adds bit 0x20 to this byte in both branches: 0xC0 becomes 0xE0 here, and
        // 0x80 becomes 0xA0 below.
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
    block[L::audioEnable] = (s || audio) ? 0x01 : 0x00;
    return block;
}

std::uint32_t DualSenseBluetoothAudioProtocol::outputCRC(std::span<const std::uint8_t> bytes) {
    // The seed byte is run through the checksum ahead of the data although it is not part of the
    // report. The result equals a plain CRC-32 over the seed followed by the bytes.
    std::uint32_t crc = crcUpdate(0xFFFFFFFFu, DualSenseOutputCRC::seed);
    for (std::uint8_t byte : bytes) crc = crcUpdate(crc, byte);
    return crc ^ 0xFFFFFFFFu;
}

void DualSenseBluetoothAudioProtocol::fillOutputCRC(std::span<std::uint8_t> report) {
    // A buffer too short to hold the checksum is left untouched, which also keeps the subtraction
    // below from wrapping around.
    if (report.size() < DualSenseOutputCRC::size) return;
    const std::size_t end = report.size() - DualSenseOutputCRC::size;
    // The checksum covers everything in front of its own field, so a byte changed after this call
    // makes it wrong. It is stored lowest byte first: 0x12345678 begins with 0x78.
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
    const auto block = controllerAudioState(microphoneActive, speakerActive, explicitlySetMicrophoneMute);
    std::copy(block.begin(), block.end(), report.begin() + L::audioState);
    fillOutputCRC(report);
    return report;
}

DualSenseAudioCommandReport DualSenseBluetoothAudioProtocol::microphoneStreamReport(bool active,
                                                                                    std::uint8_t sequence) {
    using L = DualSenseMicrophoneStreamReportLayout;
    DualSenseAudioCommandReport report{};
    report[0] = L::reportID;
    report[L::sequence] = highNibbleSequence(sequence);
    // The same counter appears twice, in the high nibble of the report's sequence byte and in the
    // low nibble here: 0x1A gives 0xA0 there and 0x0A here.
    writeStreamControl(report, active, static_cast<std::uint8_t>(sequence & 0x0F));
    report[L::zeroBlock] = DualSenseSubBlock::zeroBlockTag;
    report[L::zeroBlock + 1] = DualSenseSubBlock::zeroBlockLength;
    fillOutputCRC(report);
    return report;
}

DualSenseAudioCommandReport DualSenseBluetoothAudioProtocol::audioInitializationReport(bool microphoneActive,
                                                                                       bool speakerActive) {
    using L = DualSenseAudioInitializationReportLayout;
    DualSenseAudioCommandReport report{};
    report[0] = L::reportID;
    // This report takes no counter from the caller; its sequence byte is a fixed value.
    report[L::sequence] = L::sequenceValue;
    report[L::header] = DualSenseSubBlock::audioStateTag;
    report[L::header + 1] = DualSenseSubBlock::audioStateLength;
    // The mute flag is false, so with the microphone inactive the report leaves the mute fields at
    // 0 and does not ask for a mute.
    const auto block = controllerAudioState(microphoneActive, speakerActive, false);
    std::copy(block.begin(), block.end(), report.begin() + L::audioState);
    fillOutputCRC(report);
    return report;
}

std::optional<DualSenseSpeakerReport> DualSenseBluetoothAudioProtocol::speakerAudioReport(
    std::span<const std::uint8_t> opusFrame, std::uint8_t reportSequence, std::uint8_t packetSequence,
    bool microphoneActive) {
    using L = DualSenseSpeakerReportLayout;
    // The frame's slot has a fixed size and its length byte is a constant, so a shorter or longer
    // frame is refused, not padded or cut.
    if (opusFrame.size() != L::frameSize) return std::nullopt;
    DualSenseSpeakerReport report{};
    report[0] = L::reportID;
    report[L::reportSequence] = highNibbleSequence(reportSequence);
    // Two counters are in play: the report's own is reduced to a nibble above, while the packet
    // counter goes into the stream block as a full byte.
    writeStreamControl(report, microphoneActive, packetSequence);
    report[L::audioStateHeader] = DualSenseSubBlock::audioStateTag;
    report[L::audioStateHeader + 1] = DualSenseSubBlock::audioStateLength;
    // The speaker is on in each of these reports. With the microphone inactive the first two flag
    // bytes are 0xA0 and 0x80, with it active 0xE0 and 0x83.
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
    const auto tag = bluetoothInputTag(reportID, bytes);
    if (!tag) return std::nullopt;
    const std::size_t t = *tag;
    // Only the masked bits tell the kind of report, so the remaining bits of the tag may have any
    // value.
    if ((bytes[t] & L::kindMask) != L::kindMicrophone) return std::nullopt;
    // The minimum counts from the tag, so a buffer with the ID in front must be one byte longer.
    // This check has to precede the copy, which does no bounds checking of its own.
    if (bytes.size() < t + L::minimumMicrophoneLength) return std::nullopt;
    DualSenseMicrophonePayload payload;
    std::copy_n(bytes.begin() + t + L::microphonePayload, payload.size(), payload.begin());
    return payload;
}

std::optional<DualSenseBluetoothControlFrame> DualSenseBluetoothAudioProtocol::bluetoothControlFrame(
    std::uint8_t reportID, std::span<const std::uint8_t> bytes) {
    using L = DualSenseBluetoothInputLayout;
    const auto tag = bluetoothInputTag(reportID, bytes);
    if (!tag) return std::nullopt;
    const std::size_t t = *tag;
    // State and microphone reports arrive under the same ID, so this test is what keeps audio data
    // from being read as button presses.
    if ((bytes[t] & L::kindMask) != L::kindState) return std::nullopt;
    if (bytes.size() < t + L::minimumStateLength) return std::nullopt;
    return DualSenseBluetoothControlFrame{bytes[t + L::leftTrigger], bytes[t + L::buttons0], bytes[t + L::buttons1],
                                          bytes[t + L::buttons2]};
}

std::optional<DualSenseButtonBytes> DualSenseBluetoothAudioProtocol::usbInputButtons(
    std::uint8_t reportID, std::span<const std::uint8_t> bytes, ControllerTransport transport) {
    using L = DualSenseUSBInputLayout;
    // A Bluetooth transport is refused even if the ID matches, because the offsets below belong to
    // the USB layout.
    if (reportID != L::reportID || transport == ControllerTransport::bluetooth) return std::nullopt;
    // The ID counts as present only if both the length and the first byte agree. At another
    // length, a first byte that happens to equal the ID is taken as data.
    const std::size_t o = (bytes.size() == L::lengthWithID && bytes[0] == L::reportID) ? 1 : 0;
    if (bytes.size() < o + L::minimumLength) return std::nullopt;
    return DualSenseButtonBytes{bytes[o + L::buttons0], bytes[o + L::buttons1], bytes[o + L::buttons2]};
}

DualSenseMicrophoneLightReport DualSenseBluetoothAudioProtocol::microphoneLightReport(MicrophoneLEDState state) {
    using L = DualSenseMicrophoneLightReportLayout;
    DualSenseMicrophoneLightReport report{};
    report[0] = L::reportID;
    report[L::enableFlags1] = L::microphoneLightEnable;
    // The enumerator's numeric value goes out as the report byte, so renumbering
    // MicrophoneLEDState changes what is sent.
    report[L::microphoneLight] = static_cast<std::uint8_t>(state);
    return report;
}

DualSenseMicrophoneLightReport DualSenseBluetoothAudioProtocol::unmutedMicrophoneLightReport(MicrophoneLEDState state) {
    using M = DualSenseUSBMicrophoneMuteLayout;
    // The light report is edited below through the offsets of a second layout, which works only
    // while both describe a report of the same size.
    static_assert(sizeof(DualSenseMicrophoneLightReport) == M::size);
    DualSenseMicrophoneLightReport report = microphoneLightReport(state);
    // The bit is added with OR so that enable flags already in this byte are kept.
    report[M::enableFlags1] |= M::powerSaveControlEnable;
    report[M::powerSaveControl] = 0x00;  // not muted, and nothing powered down
    return report;
}

}  // namespace jh
