/*
 * Checks the builders, parsers and trigger encoders byte by byte against literal expected values.
 * Output reports go through expectBytes, which compares them with a sparse map of non-zero
 * offsets, while storedCRC reads the checksum back and zlibOutputCRC recomputes it independently.
 * Input tests go the other way: inputBuffer makes a buffer whose bytes reveal their own offset,
 * and each case names where a parser must read from, or that it must refuse. Offsets and constants
 * are mostly written out as numbers instead of taken from the layout structs, so a changed layout
 * constant shows up as a failure. The tests share no mutable state and can run in any order.
 */
#include "controller/DualSenseReports.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace jh {
namespace {

using P = DualSenseBluetoothAudioProtocol;

// zlib's CRC-32 over the seed byte and the report without its last four bytes: an
// oracle written by someone else.
std::uint32_t zlibOutputCRC(std::span<const std::uint8_t> report) {
    // Written out instead of using DualSenseOutputCRC::seed, so changing that constant makes the
    // comparison fail.
    const std::uint8_t seed = 0xA2;
    // With a null buffer zlib returns its starting value; each later call continues from the
    // previous result, as if the seed and the body were one contiguous buffer.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &seed, 1);
    // The report must hold at least four bytes, because the unsigned subtraction would wrap below
    // that. At exactly four the length is 0 and the result is the CRC of the seed alone.
    crc = crc32(crc, report.data(), static_cast<uInt>(report.size() - 4));
    return static_cast<std::uint32_t>(crc);
}

// Reads the last four bytes with the lowest byte first, so 49 2D DA EA gives 0xEADA2D49. The
// buffer must have at least four bytes. Widening before the shift keeps the top byte out of a
// signed int.
std::uint32_t storedCRC(std::span<const std::uint8_t> report) {
    const auto n = report.size();
    return std::uint32_t(report[n - 4]) | std::uint32_t(report[n - 3]) << 8 | std::uint32_t(report[n - 2]) << 16 |
           std::uint32_t(report[n - 1]) << 24;
}

// Compares every byte before the CRC with a sparse list of the non-zero ones; bytes in
// [skipFrom, skipTo) are checked by the caller.
void expectBytes(std::span<const std::uint8_t> actual, std::size_t checkedLength,
                 const std::map<std::size_t, std::uint8_t>& nonZero, std::size_t skipFrom = 0, std::size_t skipTo = 0) {
    // EXPECT_EQ carries on after a mismatch, so one run lists each wrong byte. checkedLength must
    // not exceed the size of `actual`, and map entries at or beyond it are never looked at.
    for (std::size_t i = 0; i < checkedLength; ++i) {
        // The default range 0 to 0 is empty, so nothing is skipped unless the caller asks for it.
        if (i >= skipFrom && i < skipTo) continue;
        const auto it = nonZero.find(i);
        // An offset missing from the map must hold zero, so a byte written to the wrong place
        // fails twice: once where it is missing and once where it landed.
        const std::uint8_t expected = it == nonZero.end() ? 0 : it->second;
        EXPECT_EQ(actual[i], expected) << "byte " << i;
    }
}

// Bytes as ints, so a failed comparison prints numbers.
using Bytes = std::vector<int>;

template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// A hat value meaning "no direction".
constexpr std::uint8_t kHatCentred = 0x08;

// ---- CRC -----------------------------------------------------------------------------

TEST(DualSenseOutputCRC, MatchesZlibOverTheSeedAndTheReportBody) {
    // The bodies cover no bytes at all, the customary CRC check string, and a long run of one
    // value; the counting pattern added below makes the result depend on byte order too.
    std::vector<std::vector<std::uint8_t>> bodies = {
        {},
        {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
        std::vector<std::uint8_t>(398, 0xFF),
    };
    std::vector<std::uint8_t> counting(397);
    // The 8-bit counter wraps after 255, so byte 256 is 0 again and the last byte, 396, is 140.
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});
    bodies.push_back(counting);
    for (const auto& body : bodies) {
        std::vector<std::uint8_t> report = body;
        // zlibOutputCRC drops the last four bytes, so four placeholders are appended for it, while
        // outputCRC gets the bare body. Both then cover the same bytes.
        report.resize(body.size() + 4, 0);
        EXPECT_EQ(P::outputCRC(body), zlibOutputCRC(report)) << "length " << body.size();
    }
}

TEST(DualSenseOutputCRC, FillWritesLittleEndianAndLeavesShortBuffersAlone) {
    // One byte less than the CRC needs: the fill must neither write part of it nor reach outside
    // the buffer.
    std::array<std::uint8_t, 3> tooShort = {1, 2, 3};
    P::fillOutputCRC(tooShort);
    EXPECT_EQ(tooShort, (std::array<std::uint8_t, 3>{1, 2, 3}));

    // Four bytes cover no report byte: the CRC of the seed alone replaces all of them.
    std::array<std::uint8_t, 4> seedOnly = {9, 9, 9, 9};
    P::fillOutputCRC(seedOnly);
    EXPECT_EQ(seedOnly, (std::array<std::uint8_t, 4>{0x49, 0x2D, 0xDA, 0xEA}));
    EXPECT_EQ(storedCRC(seedOnly), zlibOutputCRC(seedOnly));

    // Six body bytes and four stale ones. The CRC covers 31 01 02 03 04 05 and replaces AA BB CC
    // DD; the checks on bytes 0 and 5 show that both ends of the body survive.
    std::array<std::uint8_t, 10> report = {0x31, 1, 2, 3, 4, 5, 0xAA, 0xBB, 0xCC, 0xDD};
    P::fillOutputCRC(report);
    EXPECT_EQ(storedCRC(report), zlibOutputCRC(report));
    EXPECT_EQ(report[0], 0x31);
    EXPECT_EQ(report[5], 5);
}

// ---- Audio state block ---------------------------------------------------------------

TEST(DualSenseAudioState, BlockForEachCombination) {
    struct Case {
        bool m, s, x;
        std::map<std::size_t, std::uint8_t> nonZero;
    };
    // Byte 0 starts at 0x80, gains 0x20 with the speaker and 0x40 with the microphone or an
    // explicit mute setting: speaker plus explicit mute gives 0xE0. Byte 7 goes from 0x09 to 0x39
    // with the speaker. The mute light and control, bytes 8 and 9, are set only when the
    // microphone is off and the mute is explicit, so the two rows with the microphone on and the
    // speaker off are equal whatever x says.
    const std::vector<Case> cases = {
        {false, false, false, {{0, 0x80}, {7, 0x09}}},
        {false, true, false, {{0, 0xA0}, {1, 0x80}, {5, 0x64}, {7, 0x39}, {37, 0x01}}},
        {true, false, true, {{0, 0xC0}, {1, 0x83}, {6, 0x08}, {7, 0x09}, {37, 0x01}}},
        {true, false, false, {{0, 0xC0}, {1, 0x83}, {6, 0x08}, {7, 0x09}, {37, 0x01}}},
        {false, false, true, {{0, 0xC0}, {1, 0x83}, {7, 0x09}, {8, 0x01}, {9, 0x10}, {37, 0x01}}},
        {false, true, true, {{0, 0xE0}, {1, 0x83}, {5, 0x64}, {7, 0x39}, {8, 0x01}, {9, 0x10}, {37, 0x01}}},
        {true, true, false, {{0, 0xE0}, {1, 0x83}, {5, 0x64}, {6, 0x08}, {7, 0x39}, {37, 0x01}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "m=" << c.m << " s=" << c.s << " x=" << c.x);
        const auto block = P::controllerAudioState(c.m, c.s, c.x);
        // The block has no CRC of its own, so its full length is compared.
        expectBytes(block, block.size(), c.nonZero);
    }
}

// ---- Output reports: golden vectors --------------------------------------------------

struct GoldenReport {
    std::string name;
    // A vector, because the 78-byte state reports and the 142-byte 0x32 reports are different
    // array types and have to share one table.
    std::vector<std::uint8_t> bytes;
    std::map<std::size_t, std::uint8_t> nonZero;
    // The checksum as a number, lowest byte last in the literal but first in the report.
    std::uint32_t crc;
};

template <std::size_t N>
std::vector<std::uint8_t> asVector(const std::array<std::uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

std::vector<std::uint8_t> speakerFrame() {
    std::vector<std::uint8_t> frame(200);
    // Steps of 7 modulo 256 give 3, 10, 17 and so on, wrapping at i = 37 (262 becomes 6). As 7 is
    // odd, no value repeats within 200 bytes, so a shifted or cut copy of the frame cannot match.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return frame;
}

TEST(DualSenseOutputReports, GoldenVectorsClosedByTheCRC) {
    // Sequence 3 appears twice: in the high nibble of byte 1 as 0x30 and as the plain value 0x03
    // in byte 10. The zero block contributes only its tag and length, at 11 and 12.
    const std::map<std::size_t, std::uint8_t> streamControlOn3 = {
        {0, 0x32}, {1, 0x30}, {2, 0x91}, {3, 0x07}, {4, 0xFF}, {5, 0x40}, {6, 0x40},
        {7, 0x40}, {8, 0x40}, {9, 0x40}, {10, 0x03}, {11, 0x92}, {12, 0x40}};
    // The highest 4-bit sequence fills the nibble, 0xF0, and is 0x0F in byte 10. Apart from the
    // sequence and CRC, only byte 4 differs from the microphone-on report.
    const std::map<std::size_t, std::uint8_t> streamControlOff15 = {
        {0, 0x32}, {1, 0xF0}, {2, 0x91}, {3, 0x07}, {4, 0xFE}, {5, 0x40}, {6, 0x40},
        {7, 0x40}, {8, 0x40}, {9, 0x40}, {10, 0x0F}, {11, 0x92}, {12, 0x40}};
    // The audio state block's offsets move by where it starts: by 3 in a state report, so its byte
    // 37 is at 40, and by 4 in an initialisation report, where it is at 41. A state report with
    // sequence 0 has a zero byte 1, which is why the map omits it, while the initialisation keeps
    // 0x10 there.
    const std::vector<GoldenReport> golden = {
        {"state report, sequence 5, microphone on, explicit mute",
         asVector(P::audioStateReport(5, true, false, true)),
         {{0, 0x31}, {1, 0x50}, {2, 0x10}, {3, 0xC0}, {4, 0x83}, {9, 0x08}, {10, 0x09}, {40, 0x01}},
         0x6CF983FE},
        {"state report, sequence 0, all off",
         asVector(P::audioStateReport(0, false, false, false)),
         {{0, 0x31}, {2, 0x10}, {3, 0x80}, {10, 0x09}},
         0xCFA4CA1B},
        {"microphone stream on, sequence 3", asVector(P::microphoneStreamReport(true, 3)), streamControlOn3,
         0xE6FEAD21},
        {"microphone stream off, sequence 15", asVector(P::microphoneStreamReport(false, 15)), streamControlOff15,
         0x6A557C21},
        {"audio initialisation, all off",
         asVector(P::audioInitializationReport(false, false)),
         {{0, 0x32}, {1, 0x10}, {2, 0x90}, {3, 0x3F}, {4, 0x80}, {11, 0x09}},
         0xABEF1D70},
        {"audio initialisation, microphone and speaker",
         asVector(P::audioInitializationReport(true, true)),
         {{0, 0x32}, {1, 0x10}, {2, 0x90}, {3, 0x3F}, {4, 0xE0}, {5, 0x83}, {9, 0x64}, {10, 0x08}, {11, 0x39},
          {41, 0x01}},
         0x37898741},
    };
    for (const auto& g : golden) {
        SCOPED_TRACE(g.name);
        // The last four bytes are left to the CRC checks below; in a 78-byte report this compares
        // bytes 0 to 73.
        expectBytes(g.bytes, g.bytes.size() - 4, g.nonZero);
        EXPECT_EQ(storedCRC(g.bytes), g.crc);
        EXPECT_EQ(storedCRC(g.bytes), zlibOutputCRC(g.bytes));
    }
}

TEST(DualSenseOutputReports, SpeakerReportGoldenVectors) {
    const auto frame = speakerFrame();
    struct Case {
        std::uint8_t reportSequence, packetSequence;
        bool microphone;
        std::map<std::size_t, std::uint8_t> nonZero;
        std::uint32_t crc;
    };
    // The state block starts at 13, so its bytes 5, 7 and 37 are found at 18, 20 and 50. The first
    // row pairs report sequence 9 with packet sequence 200 (0x90 and 0xC8) to show that the two
    // counters are independent; the second has both at their maximum. With the microphone off,
    // bytes 21 and 22 stay zero: a speaker report does not set the mute explicitly.
    const std::vector<Case> cases = {
        {9, 200, false,
         {{0, 0x36}, {1, 0x90}, {2, 0x91}, {3, 0x07}, {4, 0xFE}, {5, 0x40}, {6, 0x40}, {7, 0x40},
          {8, 0x40}, {9, 0x40}, {10, 0xC8}, {11, 0x90}, {12, 0x3F}, {13, 0xA0}, {14, 0x80}, {18, 0x64},
          {20, 0x39}, {50, 0x01}, {76, 0x92}, {77, 0x40}, {142, 0x93}, {143, 0xC8}},
         0x53BBA577},
        {15, 255, true,
         {{0, 0x36}, {1, 0xF0}, {2, 0x91}, {3, 0x07}, {4, 0xFF}, {5, 0x40}, {6, 0x40}, {7, 0x40},
          {8, 0x40}, {9, 0x40}, {10, 0xFF}, {11, 0x90}, {12, 0x3F}, {13, 0xE0}, {14, 0x83}, {18, 0x64},
          {19, 0x08}, {20, 0x39}, {50, 0x01}, {76, 0x92}, {77, 0x40}, {142, 0x93}, {143, 0xC8}},
         0xAA5DAA47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "report sequence " << int(c.reportSequence));
        const auto report = P::speakerAudioReport(frame, c.reportSequence, c.packetSequence, c.microphone);
        // ASSERT leaves the test here, because the lines below dereference the optional.
        ASSERT_TRUE(report.has_value());
        // Skips the 200 frame bytes, which the next check compares with the input. The padding
        // from 344 to 393 is still required to be zero.
        expectBytes(*report, report->size() - 4, c.nonZero, 144, 344);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), report->begin() + 144));
        EXPECT_EQ(storedCRC(*report), c.crc);
        EXPECT_EQ(storedCRC(*report), zlibOutputCRC(*report));
    }
}

TEST(DualSenseOutputReports, SpeakerReportRefusesFramesOfAnyOtherSize) {
    // 199 and 201 sit on either side of the one accepted size, and 400 shows that two frames in
    // one buffer are refused, not split.
    for (std::size_t size : {0u, 1u, 199u, 201u, 400u}) {
        const std::vector<std::uint8_t> frame(size, 0x55);
        EXPECT_FALSE(P::speakerAudioReport(frame, 0, 0, false).has_value()) << size << " bytes";
    }
}

TEST(DualSenseOutputReports, MicrophoneLightReportOverUSB) {
    for (auto [state, value] : {std::pair{MicrophoneLEDState::off, 0}, std::pair{MicrophoneLEDState::on, 1}}) {
        const auto report = P::microphoneLightReport(state);
        // The enable bit in byte 2 is expected in both states: switching the light off is a write
        // of 0 to byte 9, which the controller would ignore without that bit.
        std::map<std::size_t, std::uint8_t> nonZero = {{0, 0x02}, {2, 0x01}};
        if (value) nonZero[9] = static_cast<std::uint8_t>(value);
        expectBytes(report, report.size(), nonZero);  // USB reports carry no CRC
    }
}

// The light again, with the power-save control applied and holding no microphone mute.
TEST(DualSenseOutputReports, UnmutedMicrophoneLightReportOverUSB) {
    for (auto [state, value] : {std::pair{MicrophoneLEDState::off, 0}, std::pair{MicrophoneLEDState::on, 1}}) {
        const auto report = P::unmutedMicrophoneLightReport(state);
        ASSERT_EQ(report.size(), 63u);
        // 0x03 joins the light's enable bit 0x01 with the power-save bit 0x02. With the second bit
        // set, the zero in byte 10 is applied and clears the mute.
        std::map<std::size_t, std::uint8_t> nonZero = {{0, 0x02}, {2, 0x03}};
        if (value) nonZero[9] = static_cast<std::uint8_t>(value);
        expectBytes(report, report.size(), nonZero);  // byte 10, the power-save control, stays 0
    }
}

// ---- Sequences -----------------------------------------------------------------------

TEST(DualSenseSequences, ReportSequencesWrapAfter15AndPacketSequencesAfter255) {
    EXPECT_EQ(P::nextReportSequence(0), 1);
    EXPECT_EQ(P::nextReportSequence(14), 15);
    EXPECT_EQ(P::nextReportSequence(15), 0);
    EXPECT_EQ(P::nextPacketSequence(254), 255);
    EXPECT_EQ(P::nextPacketSequence(255), 0);

    // Seventeen reports in a row: the sequence nibble runs 0...15 and starts over.
    std::uint8_t q = 0;
    // Collects the sequence as read back from the reports, not the counter itself, so both the
    // stepping and the encoding are covered.
    std::vector<int> seen;
    for (int i = 0; i < 17; ++i) {
        const auto state = P::audioStateReport(q, false, false, true);
        const auto stream = P::microphoneStreamReport(true, q);
        // Given the same sequence, the two builders must produce the same byte 1, with the low
        // nibble clear. The stream report repeats the value unshifted in byte 10.
        EXPECT_EQ(state[1], stream[1]);
        EXPECT_EQ(stream[1] & 0x0F, 0);
        EXPECT_EQ(stream[10], stream[1] >> 4);
        EXPECT_EQ(storedCRC(state), zlibOutputCRC(state));
        seen.push_back(stream[1] >> 4);
        q = P::nextReportSequence(q);
    }
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen[15], 15);
    EXPECT_EQ(seen[16], 0);

    const auto frame = speakerFrame();
    // Starts just below the limit, so three packets are enough to cross the wrap: 254, 255, 0.
    std::uint8_t packet = 254;
    std::vector<int> packets;
    for (int i = 0; i < 3; ++i) {
        // Dereferenced without a check because the frame is exactly 200 bytes, the size the
        // builder accepts.
        packets.push_back((*P::speakerAudioReport(frame, 0, packet, false))[10]);
        packet = P::nextPacketSequence(packet);
    }
    EXPECT_EQ(packets, (std::vector<int>{254, 255, 0}));
}

// ---- Input framing -------------------------------------------------------------------

// A buffer whose byte i holds i + 100 (so each offset is recognisable), with a few bytes set.
std::vector<std::uint8_t> inputBuffer(std::size_t length, std::map<std::size_t, std::uint8_t> set = {}) {
    // The longest buffer used here is 78 bytes, so the values run from 100 to 177 without wrapping
    // and each one is unique. An untouched byte 0 is 100 (0x64), which matches neither report ID.
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i + 100);
    // Entries beyond the end are dropped, so a short buffer can take the same map as a long one.
    for (auto [i, v] : set)
        if (i < length) bytes[i] = v;
    return bytes;
}

TEST(DualSenseInputFraming, BluetoothReport0x31) {
    struct Case {
        std::string name;
        std::uint8_t reportID;
        std::vector<std::uint8_t> bytes;
        // Both expected offsets count from the start of the buffer as passed, including a report
        // ID if there is one. An empty optional means that parser must refuse the buffer.
        std::optional<std::size_t> payloadAt;            // first of the 71 payload bytes
        std::optional<std::array<std::size_t, 4>> frameAt;  // L2, buttons0, buttons1, buttons2
    };
    // A leading ID moves each offset up by one, so L2 goes from 5 to 6. A 77-byte buffer has no
    // ID, so its first byte 0x31 is the tag: the low nibble 1 makes it a state report even though
    // byte 1 looks like a microphone tag. A microphone body needs 2 + 71 = 73 bytes, so 74 with
    // the ID passes and 73 leaves only 72. A state body needs 11.
    const std::vector<Case> cases = {
        {"78 bytes with ID, state tag", 0x31, inputBuffer(78, {{0, 0x31}, {1, 0x11}}), {}, {{6, 9, 10, 11}}},
        {"78 bytes with ID, microphone tag", 0x31, inputBuffer(78, {{0, 0x31}, {1, 0x12}}), 3, {}},
        {"77 bytes starting 0x31 is the body: state tag at 0", 0x31, inputBuffer(77, {{0, 0x31}, {1, 0x12}}), {},
         {{5, 8, 9, 10}}},
        {"77 bytes, microphone tag at 0", 0x31, inputBuffer(77, {{0, 0x02}}), 2, {}},
        {"74 bytes with ID, microphone tag: just long enough", 0x31, inputBuffer(74, {{0, 0x31}, {1, 0x02}}), 3, {}},
        {"73 bytes with ID, microphone tag: too short", 0x31, inputBuffer(73, {{0, 0x31}, {1, 0x02}}), {}, {}},
        {"high nibble of the tag ignored", 0x31, inputBuffer(78, {{0, 0x31}, {1, 0xA1}}), {}, {{6, 9, 10, 11}}},
        {"11-byte body, state tag", 0x31, inputBuffer(11, {{0, 0x01}}), {}, {{5, 8, 9, 10}}},
        {"10-byte body, state tag: too short", 0x31, inputBuffer(10, {{0, 0x01}}), {}, {}},
        {"12 bytes with ID, state tag", 0x31, inputBuffer(12, {{0, 0x31}, {1, 0x01}}), {}, {{6, 9, 10, 11}}},
        {"tag of another kind", 0x31, inputBuffer(78, {{0, 0x31}, {1, 0x13}}), {}, {}},
        {"only the report ID", 0x31, {0x31}, {}, {}},
        {"empty", 0x31, {}, {}, {}},
        {"another report ID", 0x01, inputBuffer(78, {{0, 0x31}, {1, 0x11}}), {}, {}},
        {"another report ID, microphone tag", 0x32, inputBuffer(78, {{0, 0x31}, {1, 0x12}}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parsers see each buffer, so a microphone packet must also be refused as a control
        // frame and the reverse.
        const auto payload = P::microphoneOpusPayload(c.reportID, c.bytes);
        ASSERT_EQ(payload.has_value(), c.payloadAt.has_value());
        if (payload) {
            // Compares 71 bytes from the expected offset; an off-by-one start fails because
            // neighbouring bytes differ.
            EXPECT_TRUE(std::equal(payload->begin(), payload->end(), c.bytes.begin() + *c.payloadAt));
        }
        const auto frame = P::bluetoothControlFrame(c.reportID, c.bytes);
        ASSERT_EQ(frame.has_value(), c.frameAt.has_value());
        if (frame) {
            const auto& at = *c.frameAt;
            EXPECT_EQ(*frame, (DualSenseBluetoothControlFrame{c.bytes[at[0]], c.bytes[at[1]], c.bytes[at[2]],
                                                              c.bytes[at[3]]}));
        }
    }
}

TEST(DualSenseInputFraming, USBReport0x01NeverDecodedOverBluetooth) {
    struct Case {
        std::string name;
        ControllerTransport transport;
        std::uint8_t reportID;
        std::vector<std::uint8_t> bytes;
        std::optional<std::size_t> buttonsAt;
    };
    // The ID is dropped only when the length is 64 and the first byte is 0x01; either condition
    // alone leaves the buttons at 7. Ten bytes just reach the third button byte at 9. The
    // full-length Bluetooth buffer equals the first USB one, so the transport alone decides its
    // refusal.
    const std::vector<Case> cases = {
        {"64 bytes with ID", ControllerTransport::usb, 0x01, inputBuffer(64, {{0, 0x01}}), 8},
        {"63 bytes without ID", ControllerTransport::usb, 0x01, inputBuffer(63, {{0, 0x01}}), 7},
        {"64 bytes not starting with the ID", ControllerTransport::usb, 0x01, inputBuffer(64), 7},
        {"10 bytes: just long enough", ControllerTransport::usb, 0x01, inputBuffer(10), 7},
        {"9 bytes: too short", ControllerTransport::usb, 0x01, inputBuffer(9), {}},
        {"empty", ControllerTransport::usb, 0x01, {}, {}},
        {"unknown transport keeps the report", ControllerTransport::unknown, 0x01, inputBuffer(64, {{0, 0x01}}), 8},
        {"Bluetooth, full-length buffer", ControllerTransport::bluetooth, 0x01, inputBuffer(64, {{0, 0x01}}), {}},
        // The short report a Bluetooth controller sends before switching to 0x31.
        {"Bluetooth, short report", ControllerTransport::bluetooth, 0x01, inputBuffer(10, {{0, 0x01}}), {}},
        {"another report ID", ControllerTransport::usb, 0x31, inputBuffer(64, {{0, 0x01}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buttons = P::usbInputButtons(c.reportID, c.bytes, c.transport);
        ASSERT_EQ(buttons.has_value(), c.buttonsAt.has_value());
        if (buttons) {
            const auto at = *c.buttonsAt;
            EXPECT_EQ(*buttons, (DualSenseButtonBytes{c.bytes[at], c.bytes[at + 1], c.bytes[at + 2]}));
        }
    }
}

// ---- Button bytes --------------------------------------------------------------------

TEST(DualSenseRawButtons, HatDirectionsAndButtonBits) {
    using I = ControllerInput;
    // The hat counts clockwise from up in eighths of a turn: even values are one direction, odd
    // values the two neighbours, so 3 is right and down. 8 and 15 both mean no direction.
    const std::vector<std::pair<std::uint8_t, std::vector<I>>> hats = {
        {0, {I::dpadUp}},   {1, {I::dpadUp, I::dpadRight}},   {2, {I::dpadRight}}, {3, {I::dpadRight, I::dpadDown}},
        {4, {I::dpadDown}}, {5, {I::dpadDown, I::dpadLeft}},  {6, {I::dpadLeft}},  {7, {I::dpadUp, I::dpadLeft}},
        {8, {}},            {15, {}},
    };
    for (const auto& [hat, inputs] : hats) {
        RawButtonSet expected;
        for (I input : inputs) expected.insert(input);
        EXPECT_EQ(decodedButtons(hat, 0, 0), expected) << "hat " << int(hat);
    }
    // Each row is the index of the button byte, the bit within it and the input it must give.
    const std::vector<std::tuple<int, std::uint8_t, I>> bits = {
        {0, 0x10, I::square}, {0, 0x20, I::cross},   {0, 0x40, I::circle},  {0, 0x80, I::triangle},
        {1, 0x01, I::l1},     {1, 0x02, I::r1},      {1, 0x08, I::r2},      {1, 0x10, I::create},
        {1, 0x20, I::options}, {1, 0x40, I::l3},     {1, 0x80, I::r3},      {2, 0x01, I::ps},
        {2, 0x02, I::touchpadClick}, {2, 0x04, I::microphone},
    };
    for (const auto& [byte, mask, input] : bits) {
        // Byte 0 starts with a centred hat, because a zero low nibble means up and would add
        // dpadUp to each result. Setting 0x10 then gives 0x18: square and nothing else.
        std::uint8_t b[3] = {kHatCentred, 0, 0};
        b[byte] |= mask;
        RawButtonSet expected;
        expected.insert(input);
        EXPECT_EQ(decodedButtons(b[0], b[1], b[2]), expected) << caseName(input);
    }
    // The digital L2 bit and the unused bits decode to nothing.
    EXPECT_TRUE(decodedButtons(kHatCentred, 0x04, 0xF8).empty());
}

// ---- Adaptive triggers ---------------------------------------------------------------

TEST(AdaptiveTriggers, PositionsAndStrengthsRoundIntoZones) {
    struct Row {
        double value;
        int zone;      // triggerZone(value)
        int strength;  // triggerStrength(value)
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Positions scale by 9 and strengths by 8 before rounding. 0.05 gives 0.45, zone 0, while 0.06
    // gives 0.54, zone 1; as a strength, 0.06 gives 0.48, which rounds to 0 and is raised to 1.
    // Values outside 0 to 1, infinity included, end at the nearest limit, and a value that is not
    // a number takes the lowest.
    const std::vector<Row> rows{
        {0.0, 0, 1},   {0.05, 0, 1},  {0.06, 1, 1}, {0.18, 2, 1}, {0.48, 4, 4},
        {0.62, 6, 5},  {0.88, 8, 7},  {1.0, 9, 8},  {1.7, 9, 8},  {-0.3, 0, 1},
        {nan, 0, 1},   {std::numeric_limits<double>::infinity(), 9, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(triggerZone(row.value), row.zone);
        EXPECT_EQ(triggerStrength(row.value), row.strength);
    }
}

TEST(AdaptiveTriggers, EffectBlockBytes) {
    // The comparisons below list all eleven bytes, so unused ones are checked to be zero. Zone
    // masks are stored low byte first, 0x03F0 as F0 03, and a strength of 1 to 8 is stored as 0 to
    // 7.
    EXPECT_EQ(bytes(triggerEffectOff()), (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // L2 at connect: zones 4…9 active (0x03F0), strength 1 → force value 0 everywhere.
    EXPECT_EQ(bytes(triggerFeedbackEffect(0.48, 0.18)), (Bytes{0x21, 0xF0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Full strength from zone 0: every zone, force 7 in each 3-bit field.
    EXPECT_EQ(bytes(triggerFeedbackEffect(0.0, 1.0)), (Bytes{0x21, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0}));
    // Strength 4 (value 3 = 0b011) in zones 8 and 9: bits 24–26 and 27–29.
    EXPECT_EQ(bytes(triggerFeedbackEffect(0.85, 0.5)), (Bytes{0x21, 0x00, 0x03, 0, 0, 0, 0x1B, 0, 0, 0, 0}));

    // R2 at connect: zones 6 and 8 (0x0140), strength 5 → 4.
    EXPECT_EQ(bytes(triggerWeaponEffect(0.62, 0.88, 0.62)), (Bytes{0x25, 0x40, 0x01, 0x04, 0, 0, 0, 0, 0, 0, 0}));
    // Start held to 2…7, end to start + 1…8.
    EXPECT_EQ(bytes(triggerWeaponEffect(0.0, 0.0, 0.0)), (Bytes{0x25, 0x0C, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0}));
    // Position 1.0 is zone 9, but the start is held to 7 and the end to 8. Bits 7 and 8 make
    // 0x0180, stored as 80 01, and strength 8 is stored as 7.
    EXPECT_EQ(bytes(triggerWeaponEffect(1.0, 1.0, 1.0)), (Bytes{0x25, 0x80, 0x01, 0x07, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(AdaptiveTriggers, PacketCarriesBlocksAtTheirOffsets) {
    // The two effects have different modes, 0x21 and 0x25, so swapping the triggers would fail the
    // comparison.
    const auto left = triggerFeedbackEffect(0.48, 0.18);
    const auto right = triggerWeaponEffect(0.62, 0.88, 0.62);
    const DualSenseEffectsPacket both = dualSenseTriggerEffectsPacket(left, right);
    ASSERT_EQ(both.size(), 47u);
    Bytes expected(47, 0);
    // 0x0C is both enable bits, 0x04 for the right trigger and 0x08 for the left.
    expected[0] = 0x0C;
    for (std::size_t i = 0; i < 11; ++i) {
        // The right block comes first in the packet, at 10 to 20, and the left follows at 21 to
        // 31, although the function takes the left one first.
        expected[10 + i] = right[i];
        expected[21 + i] = left[i];
    }
    EXPECT_EQ(bytes(both), expected);

    const DualSenseEffectsPacket onlyLeft = dualSenseTriggerEffectsPacket(left, std::nullopt);
    // With the right trigger's bit 0x04 clear, its empty block is not applied and that trigger
    // keeps its current effect.
    EXPECT_EQ(onlyLeft[0], 0x08);
    EXPECT_EQ(onlyLeft[10], 0);  // the right block stays empty
    EXPECT_EQ(onlyLeft[21], 0x21);
}

}  // namespace
}  // namespace jh
