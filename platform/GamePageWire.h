#pragma once
// What the program and the Tilt Run page's own process (`joyharbor-tiltrun`) say to
// each other over their socket pair. Each message is one frame: four bytes, the
// body's length (big-endian), then the body, one JSON object whose "op" names the
// message. Bodies are bounded; a reader drops an oversized frame whole (skipping its
// bytes) and keeps reading after it. Answers name the request they answer by its id.
// The program trusts nothing the page's process sends: `decodeReport` takes a body
// only when its op and every field it needs are there with their types.
//
// Program to page (PageRequest): loadRoot; loadHtml (text); evaluate (text), with an
// id when an answer is wanted; reload; shown (flag); size (width, height, radius, in
// device pixels); navigation (id, flag: the answer to a navigate); query (id, text:
// a script whose value is wanted, for tests); keys (flag: whether the game keeps
// the keyboard, the user having clicked into it); key (flag: pressed or let go, key,
// modifiers, scanCode, virtualKey, nativeModifiers, text: a key the program's window
// got while the game keeps the keyboard, as Qt and X gave it).
// Page to program (PageReport): message (text: the handler, body); answer (id, ok,
// text: why not); navigate (id, text: the URL, waits for its navigation answer);
// ended (its renderer ended); refused (text: what to show, reason: for the log);
// value (id, body: a query's value, null when it failed); wheel (angleX, angleY,
// pixelX, pixelY: a wheel turn over the page that the page did not scroll);
// clicked (the user pressed a button on the page, which now keeps the keys).

#include "support/EnumTable.h"
#include "support/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jh {

// What keeps the page from the network: a network namespace of its own (nothing but
// a loopback interface, down), or only the second wall inside it (the engine's flags
// and the request fence), which holds in either case.
enum class PageFence { OwnNetworkNamespace, SecondWallOnly };

struct PageFenceRow {
    PageFence value;
    std::string_view name;  // as the page's process takes it on its command line
};

}  // namespace jh

template <>
struct jh::EnumTable<jh::PageFence> {
    static constexpr std::array<jh::PageFenceRow, 2> rows{{
        {jh::PageFence::OwnNetworkNamespace, "network-namespace"},
        {jh::PageFence::SecondWallOnly, "second-wall"},
    }};
};
static_assert(jh::enumTableIsWellFormed<jh::PageFence>());

namespace jh {

// The first words of the line the page's process logs, once, about which fence holds
// and why.
inline constexpr std::string_view kPageFenceLine = "Tilt Run page fence: ";

// The one-time value that tells the page's process its display is the program's: the
// program sets it, as a STRING property of this name, on the X window it gives the
// process (--window), and hands it over in this environment variable, which the
// process reads and removes before anything else starts. A process given one shows
// nothing until it has read the same value from that window on the server it reached.
inline constexpr std::string_view kPageWindowTokenProperty = "_JOYHARBOR_PAGE_TOKEN";
inline constexpr std::string_view kPageWindowTokenVariable = "JOYHARBOR_PAGE_TOKEN";

}  // namespace jh

namespace jh::wire {

// The largest body either side sends or takes.
inline constexpr std::size_t kMaxFrameBytes = 256 * 1024;
inline constexpr std::size_t kFrameHeaderBytes = 4;

// The frame carrying `message`; none when its body would be over kMaxFrameBytes.
// Text that is no UTF-8 is sent with U+FFFD in its place.
std::optional<std::string> encodeFrame(const Json& message);

// Cuts the bytes a socket delivers into frames.
class FrameReader {
public:
    struct Frame {
        std::string body;     // the frame's body, when it was taken
        std::string dropped;  // or why it was dropped
    };

    void append(std::string_view bytes);
    // The next whole frame, or none until more bytes arrive.
    std::optional<Frame> next();
    // Bytes held for a frame not yet whole.
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t skipping_ = 0;  // bytes of a dropped frame still to come
};

enum class PageRequestKind { loadRoot, loadHtml, evaluate, reload, shown, size, navigation, query, keys, key };
enum class PageReportKind { message, answer, navigate, ended, refused, value, wheel, clicked };

struct PageRequestKindRow {
    PageRequestKind value;
    std::string_view name;
};
struct PageReportKindRow {
    PageReportKind value;
    std::string_view name;
};

}  // namespace jh::wire

template <>
struct jh::EnumTable<jh::wire::PageRequestKind> {
    using K = jh::wire::PageRequestKind;
    static constexpr std::array<jh::wire::PageRequestKindRow, 10> rows{{
        {K::loadRoot, "loadRoot"},
        {K::loadHtml, "loadHtml"},
        {K::evaluate, "evaluate"},
        {K::reload, "reload"},
        {K::shown, "shown"},
        {K::size, "size"},
        {K::navigation, "navigation"},
        {K::query, "query"},
        {K::keys, "keys"},
        {K::key, "key"},
    }};
};
static_assert(jh::enumTableIsWellFormed<jh::wire::PageRequestKind>());

template <>
struct jh::EnumTable<jh::wire::PageReportKind> {
    using K = jh::wire::PageReportKind;
    static constexpr std::array<jh::wire::PageReportKindRow, 8> rows{{
        {K::message, "message"},
        {K::answer, "answer"},
        {K::navigate, "navigate"},
        {K::ended, "ended"},
        {K::refused, "refused"},
        {K::value, "value"},
        {K::wheel, "wheel"},
        {K::clicked, "clicked"},
    }};
};
static_assert(jh::enumTableIsWellFormed<jh::wire::PageReportKind>());

namespace jh::wire {

struct PageRequest {
    PageRequestKind kind = PageRequestKind::reload;
    std::optional<std::uint64_t> id = {};  // evaluate (when answered), navigation, query
    std::string text = {};                 // loadHtml's HTML, evaluate's and query's script
    bool flag = false;                // shown, navigation's allow, keys, key's press
    int width = 0, height = 0, radius = 0;
    // key: Qt's key and modifiers, X's key code, key symbol and state; `text` its text,
    // at most kMostKeyTextBytes.
    std::uint32_t key = 0, modifiers = 0, scanCode = 0, virtualKey = 0, nativeModifiers = 0;
};

inline constexpr std::size_t kMostKeyTextBytes = 32;

struct PageReport {
    PageReportKind kind = PageReportKind::ended;
    std::uint64_t id = 0;  // answer, navigate, value
    std::string text = {};    // message's handler, answer's error, navigate's URL, refused's text
    std::string reason = {};  // refused
    bool ok = false;          // answer
    Json body = {};           // message, value
    // wheel: its turn in eighths of a degree (120 a notch) and, from a device that
    // scrolls by pixels, in the page's pixels; each within ±kMostWheelDelta.
    int angleX = 0, angleY = 0, pixelX = 0, pixelY = 0;
};

inline constexpr int kMostWheelDelta = 32767;

Json encode(const PageRequest& request);
Json encode(const PageReport& report);

// The message in `body`, or why it is none (not JSON, no object, an unknown op, a
// field missing or of another type).
struct Decoded {
    std::optional<PageReport> report;
    std::optional<PageRequest> request;
    std::string problem;
};
Decoded decodeReport(std::string_view body);
Decoded decodeRequest(std::string_view body);

// As root without QTWEBENGINE_DISABLE_SANDBOX=1 (`disableSandbox`, null when unset),
// WebEngine's sandbox would end the page's process at its start: the page's refusal,
// which the page's process sends instead. None otherwise.
std::optional<PageReport> refusalAsRoot(bool runsAsRoot, const char* disableSandbox);

}  // namespace jh::wire
