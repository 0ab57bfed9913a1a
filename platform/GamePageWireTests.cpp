/*
 * Tests the wire in both of its layers. FrameReader and encodeFrame are checked against frames put
 * together by hand in frameOf, so that writer and reader cannot simply agree on the same mistake.
 * Messages go through encode, dump and the matching decoder and are compared field by field, once
 * with chosen values and once for each row of the kind tables. The last tests feed broken bodies
 * to the decoders and go through the cases of refusalAsRoot. Each test builds its own reader and
 * values, so they can run in any order.
 */
#include "platform/GamePageWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include <string>
#include <tuple>
#include <vector>

namespace jh::wire {
namespace {

// Builds the header by itself and has no size limit, unlike encodeFrame, which gives nothing for
// an oversized body. The tests need such frames to make the reader drop one. A body of 14 bytes
// gets the header 0, 0, 0, 14.
std::string frameOf(std::string_view body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    // The braces make a string of exactly four characters, zero bytes included.
    std::string frame{static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xFF),
                      static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
    return frame + std::string(body);
}

// Every frame `reader` yields after taking `bytes` in pieces of `piece` bytes.
std::vector<FrameReader::Frame> readAll(FrameReader& reader, std::string_view bytes, std::size_t piece) {
    std::vector<FrameReader::Frame> frames;
    // `piece` must not be 0, or the loop would never advance. The last substr is cut short at the
    // end of `bytes`.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // One piece can complete several frames, so the reader is emptied after each append.
        reader.append(bytes.substr(at, piece));
        while (auto frame = reader.next()) frames.push_back(std::move(*frame));
    }
    return frames;
}

// Sends a good frame, an oversized one and another good one as a single stream. Pieces of 1 and 7
// bytes split the headers; the whole stream at once makes next() find the end of the oversized
// frame already in the buffer.
TEST(GamePageWire, FramesArriveWholeInAnyPiecesAndAnOversizedOneIsSkippedWithoutBeingHeld) {
    // One byte over the limit, the smallest body the reader has to drop.
    const std::string big(kMaxFrameBytes + 1, 'x');
    const std::string stream = *encodeFrame({{"op", "ended"}}) + frameOf(big) + *encodeFrame({{"op", "reload"}});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, stream.size()}) {
        FrameReader reader;
        std::size_t mostHeld = 0;
        std::vector<FrameReader::Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.append(std::string_view(stream).substr(at, piece));
            while (auto frame = reader.next()) frames.push_back(std::move(*frame));
            // Measured after the frames are drawn off, so it counts only what the reader keeps
            // while waiting for more bytes.
            mostHeld = std::max(mostHeld, reader.buffered());
        }
        // Stops here on a wrong count, before the indexes below reach past the end.
        ASSERT_EQ(frames.size(), 3u) << piece;
        EXPECT_EQ(frames[0].body, R"({"op":"ended"})");
        EXPECT_TRUE(frames[1].body.empty());
        EXPECT_EQ(frames[1].dropped, "a frame of 262145 bytes, over the 262144 bytes allowed");
        EXPECT_EQ(frames[2].body, R"({"op":"reload"})");
        EXPECT_EQ(reader.buffered(), 0u);
        // With pieces of 1 or 7 bytes the bound is 64: room for a small frame still arriving (18
        // or 19 bytes here), but far from the 262145 of the dropped one.
        EXPECT_LE(mostHeld, std::max<std::size_t>(piece, 64)) << piece;
    }
    // A half frame waits; nothing comes of it.
    FrameReader reader;
    // Nine bytes are the whole header and 5 of the 14 body bytes, so next() knows the size but
    // must keep waiting.
    EXPECT_TRUE(readAll(reader, frameOf("{\"op\":\"ended\"}").substr(0, 9), 3).empty());
    // The text alone is over the limit, so the writer gives no frame.
    EXPECT_FALSE(encodeFrame({{"op", "loadHtml"}, {"text", big}}).has_value());
}

// Hand-picked messages, among them evaluate with and without an id, text beyond ASCII and a null
// body. Members left at their defaults are compared too, so a decoder that fills in something
// extra fails.
TEST(GamePageWire, RequestsAndReportsGoThereAndBack) {
    const PageRequest requests[] = {
        {.kind = PageRequestKind::loadRoot},
        {.kind = PageRequestKind::loadHtml, .text = "<p>é</p>"},
        {.kind = PageRequestKind::evaluate, .text = "window.joyHarborGame?.stop()"},
        {.kind = PageRequestKind::evaluate, .id = 7, .text = "x()"},
        {.kind = PageRequestKind::reload},
        {.kind = PageRequestKind::shown, .flag = true},
        {.kind = PageRequestKind::size, .width = 640, .height = 420, .radius = 17},
        {.kind = PageRequestKind::navigation, .id = 3, .flag = true},
        {.kind = PageRequestKind::query, .id = 9, .text = "1+1"},
        {.kind = PageRequestKind::keys, .flag = true},
        {.kind = PageRequestKind::key, .text = "é", .flag = true, .key = 0x01000015, .modifiers = 0x02000000,
         .scanCode = 116, .virtualKey = 0xff54, .nativeModifiers = 1},
    };
    for (const PageRequest& sent : requests) {
        // Going through dump() matters: the decoder then sees the number types that parsing gives,
        // where 640 is unsigned although the struct holds an int.
        const auto got = decodeRequest(encode(sent).dump());
        ASSERT_TRUE(got.request) << caseName(sent.kind) << ": " << got.problem;
        EXPECT_EQ(got.request->kind, sent.kind);
        // Compares the optionals, so an evaluate sent without an id must come back without one,
        // not with 0.
        EXPECT_EQ(got.request->id, sent.id);
        EXPECT_EQ(got.request->text, sent.text);
        EXPECT_EQ(got.request->flag, sent.flag);
        EXPECT_EQ(got.request->width, sent.width);
        EXPECT_EQ(got.request->radius, sent.radius);
        EXPECT_EQ(std::tuple(got.request->key, got.request->modifiers, got.request->scanCode, got.request->virtualKey,
                             got.request->nativeModifiers),
                  std::tuple(sent.key, sent.modifiers, sent.scanCode, sent.virtualKey, sent.nativeModifiers));
    }
    // The wheel values touch both ends of the allowed range, 32767 and -32767. The value report
    // carries null, which must count as a body that is there.
    const PageReport reports[] = {
        {.kind = PageReportKind::message, .text = "gyroGame", .body = Json{{"type", "ready"}}},
        {.kind = PageReportKind::answer, .id = 7, .text = "TypeError: x", .ok = false},
        {.kind = PageReportKind::navigate, .id = 4, .text = "https://example.com/"},
        {.kind = PageReportKind::ended},
        {.kind = PageReportKind::refused, .text = "shown", .reason = "why"},
        {.kind = PageReportKind::value, .id = 9, .body = nullptr},
        {.kind = PageReportKind::wheel, .angleX = -120, .angleY = kMostWheelDelta, .pixelX = 3, .pixelY = -kMostWheelDelta},
        {.kind = PageReportKind::clicked},
    };
    for (const PageReport& sent : reports) {
        const auto got = decodeReport(encode(sent).dump());
        ASSERT_TRUE(got.report) << caseName(sent.kind) << ": " << got.problem;
        EXPECT_EQ(got.report->kind, sent.kind);
        EXPECT_EQ(got.report->id, sent.id);
        EXPECT_EQ(got.report->text, sent.text);
        EXPECT_EQ(got.report->reason, sent.reason);
        EXPECT_EQ(got.report->ok, sent.ok);
        EXPECT_EQ(got.report->body, sent.body);
        EXPECT_EQ(std::tuple(got.report->angleX, got.report->angleY, got.report->pixelX, got.report->pixelY),
                  std::tuple(sent.angleX, sent.angleY, sent.pixelX, sent.pixelY));
    }
}

// A body of exactly the limit is taken whole, one byte more is dropped (and what
// follows it read): by the reader, and by the writer, which sends no such frame.
TEST(GamePageWire, ABodyOfExactlyTheLimitPassesWholeAndOneByteMoreIsDropped) {
    struct Case {
        std::size_t bytes;
        bool passes;
    };
    for (const Case c : {Case{kMaxFrameBytes, true}, Case{kMaxFrameBytes + 1, false}}) {
        SCOPED_TRACE(c.bytes);
        Json message{{"op", "loadHtml"}, {"text", ""}};
        // With empty text the message is 27 bytes long, so 262117 letters bring it to 262144. This
        // works because x is never escaped and takes one byte.
        message["text"] = std::string(c.bytes - message.dump().size(), 'x');
        const std::string body = message.dump();
        // Confirms the sum; with another length the case would not test the limit.
        ASSERT_EQ(body.size(), c.bytes);
        const auto sent = encodeFrame(message);
        EXPECT_EQ(sent.has_value(), c.passes);
        // A frame that was sent must match the hand-built one byte for byte, header included.
        EXPECT_TRUE(!sent || *sent == frameOf(body));
        FrameReader reader;
        // The small frame behind the big one shows that exactly the announced number of bytes was
        // consumed: one too many or too few would spoil its header.
        const auto frames = readAll(reader, frameOf(body) + frameOf(R"({"op":"ended"})"), 4096);
        ASSERT_EQ(frames.size(), 2u);
        // Compared inside EXPECT_TRUE, so a failure prints the length and not a quarter of a
        // megabyte of text.
        EXPECT_TRUE(frames[0].body == (c.passes ? body : "")) << frames[0].body.size() << " bytes taken";
        EXPECT_EQ(frames[0].dropped.empty(), c.passes) << frames[0].dropped;
        EXPECT_EQ(frames[1].body, R"({"op":"ended"})");
    }
}

// Every kind from the wire's own tables, each field given a value of its own: a field
// the kind's message carries (under the field's name) comes back as sent, any other
// at its default, and the message carries nothing else.
TEST(GamePageWire, EveryKindGoesThereAndBackWithEachFieldInItsOwnPlace) {
    // Lists the keys that are neither "op" nor in `fields`. Comparing that list with an empty one
    // makes a failure name the strays.
    const auto keysBeyond = [](const Json& encoded, std::initializer_list<std::string_view> fields) {
        std::vector<std::string> beyond;
        for (const auto& [key, value] : encoded.items())
            if (key != "op" && std::find(fields.begin(), fields.end(), key) == fields.end()) beyond.push_back(key);
        return beyond;
    };
    for (const auto& row : EnumTable<PageRequestKind>::rows) {
        SCOPED_TRACE(row.name);
        // Each value differs from its default and the numbers differ from one another, so a lost
        // field or two swapped ones show up.
        const PageRequest sent{.kind = row.value, .id = 7, .text = "<p>é</p>", .flag = true, .width = 640, .height = 420,
                               .radius = 17, .key = 0x01000015, .modifiers = 0x02000000, .scanCode = 116, .virtualKey = 0xff54,
                               .nativeModifiers = 1};
        const PageRequest unset{};
        const Json encoded = encode(sent);
        EXPECT_EQ(encoded.value("op", ""), row.name);
        EXPECT_EQ(keysBeyond(encoded, {"id", "text", "flag", "width", "height", "radius", "key", "modifiers", "scanCode",
                                       "virtualKey", "nativeModifiers"}),
                  std::vector<std::string>{});
        const auto got = decodeRequest(encoded.dump());
        ASSERT_TRUE(got.request) << got.problem;
        // What to expect is read off the encoded message: for size, width must return as 640,
        // while text, which is not in it, must be as in `unset`.
        const auto carried = [&](const char* key, const auto& value, const auto& sentValue, const auto& unsetValue) {
            EXPECT_EQ(value, encoded.contains(key) ? sentValue : unsetValue) << key;
        };
        EXPECT_EQ(got.request->kind, row.value);
        carried("id", got.request->id, sent.id, unset.id);
        carried("text", got.request->text, sent.text, unset.text);
        carried("flag", got.request->flag, sent.flag, unset.flag);
        carried("width", got.request->width, sent.width, unset.width);
        carried("height", got.request->height, sent.height, unset.height);
        carried("radius", got.request->radius, sent.radius, unset.radius);
        carried("key", got.request->key, sent.key, unset.key);
        carried("modifiers", got.request->modifiers, sent.modifiers, unset.modifiers);
        carried("scanCode", got.request->scanCode, sent.scanCode, unset.scanCode);
        carried("virtualKey", got.request->virtualKey, sent.virtualKey, unset.virtualKey);
        carried("nativeModifiers", got.request->nativeModifiers, sent.nativeModifiers, unset.nativeModifiers);
    }
    for (const auto& row : EnumTable<PageReportKind>::rows) {
        SCOPED_TRACE(row.name);
        // Chosen like the request above: text and reason differ, and so do the id and the four
        // wheel numbers.
        const PageReport sent{.kind = row.value, .id = 9, .text = "gyroGame", .reason = "why", .ok = true,
                              .body = Json{{"type", "ready"}}, .angleX = 3, .angleY = -120, .pixelX = -5, .pixelY = 40};
        const PageReport unset{};
        const Json encoded = encode(sent);
        EXPECT_EQ(encoded.value("op", ""), row.name);
        EXPECT_EQ(keysBeyond(encoded, {"id", "text", "reason", "ok", "body", "angleX", "angleY", "pixelX", "pixelY"}),
                  std::vector<std::string>{});
        const auto got = decodeReport(encoded.dump());
        ASSERT_TRUE(got.report) << got.problem;
        const auto carried = [&](const char* key, const auto& value, const auto& sentValue, const auto& unsetValue) {
            EXPECT_EQ(value, encoded.contains(key) ? sentValue : unsetValue) << key;
        };
        EXPECT_EQ(got.report->kind, row.value);
        carried("id", got.report->id, sent.id, unset.id);
        carried("text", got.report->text, sent.text, unset.text);
        carried("reason", got.report->reason, sent.reason, unset.reason);
        carried("ok", got.report->ok, sent.ok, unset.ok);
        // For kinds without a body this expects null, which is what a default Json holds.
        carried("body", got.report->body, sent.body, unset.body);
        carried("angleX", got.report->angleX, sent.angleX, unset.angleX);
        carried("angleY", got.report->angleY, sent.angleY, unset.angleY);
        carried("pixelX", got.report->pixelX, sent.pixelX, unset.pixelX);
        carried("pixelY", got.report->pixelY, sent.pixelY, unset.pixelY);
    }
}

// Each report body must be refused with the right reason. The requests at the end are checked for
// refusal alone; among them are an id given as a string, 4294967296, which is one past 32 bits,
// and a key text of 33 bytes, one over the limit.
TEST(GamePageWire, ABadReportIsNoneAndSaysWhy) {
    struct Case {
        std::string body;
        std::string problem;  // its start
    };
    // The body ending in a zero byte needs its explicit length of 15, since a plain literal would
    // stop at that byte and leave the valid 14-byte message. The 200 nested brackets are
    // well-formed, so that case rests on jsonParse refusing such depth. For wheel, 32768 and
    // -32768 lie just outside the range on either side.
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"op\":\"ended\"", "not JSON"},
        {std::string("{\"op\":\"ended\"}\0", 15), "not JSON"},
        {"{\"op\":\"ended\"} {}", "not JSON"},
        {std::string(200, '[') + std::string(200, ']'), "not JSON"},
        {"[\"ended\"]", "not an object"},
        {"\"ended\"", "not an object"},
        {"{}", "no op"},
        {"{\"op\":5}", "no op"},
        {"{\"op\":\"reload\"}", "an unknown op"},  // a request, not a report
        {"{\"op\":\"Ended\"}", "an unknown op"},
        {"{\"op\":\"answer\",\"ok\":true,\"text\":\"\"}", "no id"},
        {"{\"op\":\"answer\",\"id\":-1,\"ok\":true,\"text\":\"\"}", "no id"},
        {"{\"op\":\"answer\",\"id\":1.5,\"ok\":true,\"text\":\"\"}", "no id"},
        {"{\"op\":\"answer\",\"id\":\"1\",\"ok\":true,\"text\":\"\"}", "no id"},
        {"{\"op\":\"answer\",\"id\":1,\"ok\":1,\"text\":\"\"}", "no ok"},
        {"{\"op\":\"message\",\"text\":\"gyroGame\"}", "no body"},
        {"{\"op\":\"message\",\"text\":[],\"body\":{}}", "no text"},
        {"{\"op\":\"navigate\",\"id\":1}", "no text"},
        {"{\"op\":\"refused\",\"text\":\"x\"}", "no reason"},
        {"{\"op\":\"value\",\"id\":1}", "no body"},
        {"{\"op\":\"wheel\",\"angleX\":0,\"angleY\":-120,\"pixelX\":0}", "no pixelY"},
        {"{\"op\":\"wheel\",\"angleX\":0,\"angleY\":1.5,\"pixelX\":0,\"pixelY\":0}", "no angleY"},
        {"{\"op\":\"wheel\",\"angleX\":0,\"angleY\":32768,\"pixelX\":0,\"pixelY\":0}", "angleY out of range"},
        {"{\"op\":\"wheel\",\"angleX\":-32768,\"angleY\":0,\"pixelX\":0,\"pixelY\":0}", "angleX out of range"},
    };
    for (const Case& c : cases) {
        const auto got = decodeReport(c.body);
        EXPECT_FALSE(got.report) << c.body;
        // Only the start is compared, because the text of the parser's own error follows "not
        // JSON: ".
        EXPECT_EQ(got.problem.substr(0, c.problem.size()), c.problem) << c.body << ": " << got.problem;
    }
    // The page's process reads the program's requests as strictly.
    for (const std::string& body : std::vector<std::string>{"{\"op\":\"size\",\"width\":-1,\"height\":1,\"radius\":0}",
                             "{\"op\":\"size\",\"width\":40000,\"height\":1,\"radius\":0}",
                             "{\"op\":\"evaluate\",\"text\":\"x\",\"id\":\"2\"}", "{\"op\":\"shown\"}",
                             "{\"op\":\"ended\"}", "{\"op\":\"keys\",\"flag\":1}",
                             "{\"op\":\"key\",\"flag\":true,\"key\":65,\"modifiers\":0,\"scanCode\":38,"
                             "\"virtualKey\":97,\"nativeModifiers\":4294967296,\"text\":\"a\"}",
                             "{\"op\":\"key\",\"flag\":true,\"key\":-1,\"modifiers\":0,\"scanCode\":38,"
                             "\"virtualKey\":97,\"nativeModifiers\":0,\"text\":\"a\"}",
                             "{\"op\":\"key\",\"flag\":true,\"key\":65,\"modifiers\":0,\"scanCode\":38,"
                             "\"virtualKey\":97,\"nativeModifiers\":0,\"text\":\"" + std::string(33, 'a') + "\"}"})
        EXPECT_FALSE(decodeRequest(body).request) << body;
}

TEST(GamePageWire, ThePageRefusesOnlyRootWithoutTheSandboxSwitch) {
    struct Case {
        bool root;
        const char* variable;
        bool refused;
    };
    // As root, 0 still leads to a refusal and 1 lets the page run; without root neither case is
    // refused.
    for (const Case& c : {Case{false, nullptr, false}, {false, "0", false}, {true, nullptr, true}, {true, "0", true},
                          {true, "", true}, {true, "1", false}}) {
        const auto refusal = refusalAsRoot(c.root, c.variable);
        // A null pointer cannot be streamed as text, so a word is printed for it.
        EXPECT_EQ(refusal.has_value(), c.refused) << c.root << " " << (c.variable ? c.variable : "unset");
        // The checks below look inside the refusal, which exists only in the refused cases.
        if (!refusal) continue;
        EXPECT_EQ(refusal->kind, PageReportKind::refused);
        EXPECT_EQ(refusal->text, "Tilt Run is unavailable when JoyHarbor runs as root.");
        // Looks only for the variable with its value, so the rest of the log text may be reworded.
        EXPECT_NE(refusal->reason.find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
    }
}

}  // namespace
}  // namespace jh::wire
