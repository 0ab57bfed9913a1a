/*
 * Turns requests and reports into JSON bodies and length-prefixed frames, and back. Going out, a
 * struct passes through encode and then encodeFrame. Coming in, socket bytes go to
 * FrameReader::append, repeated next() calls draw off the frames, and each body taken goes to
 * decodeReport or decodeRequest. Both decoders start in opened() and then pull their fields
 * through small typed readers, which share one problem string for the reason of a failure. A
 * malformed body gives an empty optional and that reason, not an exception. Only FrameReader keeps
 * state between calls.
 */
#include "platform/GamePageWire.h"

#include <algorithm>
#include <limits>

namespace jh::wire {

namespace {

std::string sizeText(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

// A field of `object` that must be there with its type; `problem` names it when not.
const Json* field(const Json& object, const char* name, Json::value_t type, std::string& problem) {
    const auto found = object.find(name);
    // Parsing stores a whole number without a minus sign as unsigned, so number_integer must take
    // both kinds: 640 and -120 pass, 1.5 does not. number_unsigned takes 7 and refuses -1.
    const bool matches = found != object.end() &&
                         (found->type() == type ||
                          (type == Json::value_t::number_unsigned && found->is_number_unsigned()) ||
                          (type == Json::value_t::number_integer && found->is_number_integer()));
    if (!matches) {
        // An earlier reason is kept. Callers rely on `problem` being non-empty after a null
        // result.
        if (problem.empty()) problem = std::string("no ") + name + " of its type";
        return nullptr;
    }
    // Points into `object`, so it is good only while that object lives unchanged.
    return &*found;
}

bool idField(const Json& object, std::uint64_t& id, std::string& problem) {
    const Json* value = field(object, "id", Json::value_t::number_unsigned, problem);
    if (value) id = value->get<std::uint64_t>();
    return value != nullptr;
}

bool textField(const Json& object, const char* name, std::string& text, std::string& problem) {
    const Json* value = field(object, name, Json::value_t::string, problem);
    if (value) text = value->get<std::string>();
    return value != nullptr;
}

bool flagField(const Json& object, const char* name, bool& flag, std::string& problem) {
    const Json* value = field(object, name, Json::value_t::boolean, problem);
    if (value) flag = value->get<bool>();
    return value != nullptr;
}

// A size in device pixels: 0 to 32767, as X windows are.
bool pixelsField(const Json& object, const char* name, int& pixels, std::string& problem) {
    const Json* value = field(object, name, Json::value_t::number_integer, problem);
    if (!value) return false;
    const auto number = value->get<std::int64_t>();
    // Checked in 64 bits before narrowing. An unsigned value from 2^63 up turns negative in the
    // conversion and is refused as well.
    if (number < 0 || number > 32767) {
        problem = std::string(name) + " out of range";
        return false;
    }
    pixels = static_cast<int>(number);
    return true;
}

// A wheel's turn, signed, within ±kMostWheelDelta.
bool deltaField(const Json& object, const char* name, int& delta, std::string& problem) {
    const Json* value = field(object, name, Json::value_t::number_integer, problem);
    if (!value) return false;
    const auto number = value->get<std::int64_t>();
    if (number < -kMostWheelDelta || number > kMostWheelDelta) {
        problem = std::string(name) + " out of range";
        return false;
    }
    delta = static_cast<int>(number);
    return true;
}

bool wordField(const Json& object, const char* name, std::uint32_t& word, std::string& problem) {
    const Json* value = field(object, name, Json::value_t::number_unsigned, problem);
    if (!value) return false;
    const auto number = value->get<std::uint64_t>();
    // Without this check the cast below would wrap: 4294967296 would arrive as 0.
    if (number > std::numeric_limits<std::uint32_t>::max()) {
        problem = std::string(name) + " out of range";
        return false;
    }
    word = static_cast<std::uint32_t>(number);
    return true;
}

// The body's object and its op, when it has both.
template <typename Kind>
std::optional<std::pair<Json, Kind>> opened(std::string_view body, std::string& problem) {
    Json object;
    try {
        object = jsonParse(body);
    } catch (const JsonError& error) {
        problem = std::string("not JSON: ") + error.what();
        return std::nullopt;
    }
    if (!object.is_object()) {
        problem = "not an object";
        return std::nullopt;
    }
    std::string op;
    if (!textField(object, "op", op, problem)) return std::nullopt;
    // The names come from Kind's own table, so "reload" opens as a request but is an unknown op
    // for a report.
    const auto kind = parseCase<Kind>(op);
    if (!kind) {
        problem = "an unknown op";
        return std::nullopt;
    }
    return std::pair{std::move(object), *kind};
}

}  // namespace

// The limit is tested on the dumped bytes, after escaping and replacement, so a text shorter than
// the limit can still be too long once quoted.
std::optional<std::string> encodeFrame(const Json& message) {
    std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (body.size() > kMaxFrameBytes) return std::nullopt;
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(kFrameHeaderBytes + body.size());
    // Highest byte first: a body of 258 bytes gets the header 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((size >> shift) & 0xFF));
    frame += body;
    return frame;
}

// Takes pieces of any size, cut anywhere, even inside a header. Call next() until it gives none
// after each append: whole frames pile up otherwise, and an oversized one is recognised only
// there.
void FrameReader::append(std::string_view bytes) {
    // Bytes of a frame being dropped are never held.
    const std::size_t skipped = std::min(skipping_, bytes.size());
    skipping_ -= skipped;
    bytes.remove_prefix(skipped);
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(bytes);
}

// Takes at most one frame off the front per call. A dropped frame is a result too, so look at
// `dropped` before using `body`.
std::optional<FrameReader::Frame> FrameReader::next() {
    // While a drop is under way the next bytes are body, not a header.
    if (skipping_ > 0 || buffered() < kFrameHeaderBytes) return std::nullopt;
    std::uint32_t size = 0;
    // The cast matters: where char is signed, a byte of 0x80 or more would widen to a negative
    // number and set all the higher bits of `size`.
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i)
        size = (size << 8) | static_cast<unsigned char>(buffer_[start_ + i]);
    if (size > kMaxFrameBytes) {
        // Dropped whole: what has arrived of it goes now, the rest as it comes.
        const std::size_t held = std::min<std::size_t>(buffered() - kFrameHeaderBytes, size);
        // With 4096 bytes buffered of a frame announcing 262145, `held` is 4092 and 258053 bytes
        // are still to be skipped.
        start_ += kFrameHeaderBytes + held;
        skipping_ = size - held;
        // Bytes left to skip mean that the buffer is used up. With none left, the next frame may
        // already follow, and it moves to the front.
        if (skipping_ == 0 || start_ == buffer_.size()) {
            // Whatever follows a skipped frame starts afresh at the buffer's front.
            buffer_.erase(0, start_);
            start_ = 0;
        }
        return Frame{{}, "a frame of " + sizeText(size) + ", over the " + sizeText(kMaxFrameBytes) + " allowed"};
    }
    // The header stays in the buffer and is read again on the next call.
    if (buffered() < kFrameHeaderBytes + size) return std::nullopt;
    Frame frame{buffer_.substr(start_ + kFrameHeaderBytes, size), {}};
    start_ += kFrameHeaderBytes + size;
    // Compact once the consumed front outweighs what is left.
    if (start_ > buffer_.size() / 2) {
        // The part moved is smaller than the part consumed. With three frames of 18 bytes held,
        // the first leaves start_ at 18 of 54 and nothing moves; the second takes it to 36, and
        // the last 18 bytes move down.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return frame;
}

// Writes only the fields that belong to the kind; whatever else the caller set is not sent. Names
// and choice of fields must match decodeRequest.
Json encode(const PageRequest& request) {
    Json out{{"op", caseName(request.kind)}};
    switch (request.kind) {
    case PageRequestKind::loadRoot:
    case PageRequestKind::reload: break;
    case PageRequestKind::loadHtml: out["text"] = request.text; break;
    case PageRequestKind::evaluate:
        out["text"] = request.text;
        // Without an id the key is left out altogether, not sent as 0: its absence says that no
        // answer is wanted.
        if (request.id) out["id"] = *request.id;
        break;
    case PageRequestKind::shown:
    case PageRequestKind::keys: out["flag"] = request.flag; break;
    case PageRequestKind::size:
        out["width"] = request.width;
        out["height"] = request.height;
        out["radius"] = request.radius;
        break;
    case PageRequestKind::navigation:
        // The decoder insists on an id here, so a missing one goes out as 0.
        out["id"] = request.id.value_or(0);
        out["flag"] = request.flag;
        break;
    case PageRequestKind::query:
        out["id"] = request.id.value_or(0);
        out["text"] = request.text;
        break;
    case PageRequestKind::key:
        out["flag"] = request.flag;
        out["key"] = request.key;
        out["modifiers"] = request.modifiers;
        out["scanCode"] = request.scanCode;
        out["virtualKey"] = request.virtualKey;
        out["nativeModifiers"] = request.nativeModifiers;
        out["text"] = request.text;
        break;
    }
    return out;
}

Json encode(const PageReport& report) {
    Json out{{"op", caseName(report.kind)}};
    switch (report.kind) {
    case PageReportKind::message:
        out["text"] = report.text;
        out["body"] = report.body;
        break;
    case PageReportKind::answer:
        out["id"] = report.id;
        out["ok"] = report.ok;
        out["text"] = report.text;
        break;
    case PageReportKind::navigate:
        out["id"] = report.id;
        out["text"] = report.text;
        break;
    case PageReportKind::ended: break;
    case PageReportKind::refused:
        out["text"] = report.text;
        out["reason"] = report.reason;
        break;
    case PageReportKind::value:
        out["id"] = report.id;
        out["body"] = report.body;
        break;
    case PageReportKind::wheel:
        out["angleX"] = report.angleX;
        out["angleY"] = report.angleY;
        out["pixelX"] = report.pixelX;
        out["pixelY"] = report.pixelY;
        break;
    case PageReportKind::clicked: break;
    }
    return out;
}

// Fills a local report and hands it over only when its fields passed, so the caller gets a
// complete report or a problem, never a half-filled one.
Decoded decodeReport(std::string_view body) {
    Decoded decoded;
    std::string& problem = decoded.problem;
    auto object = opened<PageReportKind>(body, problem);
    if (!object) return decoded;
    const Json& o = object->first;
    PageReport report{.kind = object->second};
    bool ok = true;
    switch (report.kind) {
    case PageReportKind::message:
        // The body may be of any type, null included, so only its presence is tested. A missing
        // one leaves `problem` empty, which the check after the switch turns into "no body".
        ok = textField(o, "text", report.text, problem) && o.contains("body");
        if (ok) report.body = o.at("body");
        break;
    case PageReportKind::answer:
        ok = idField(o, report.id, problem) && flagField(o, "ok", report.ok, problem) &&
             textField(o, "text", report.text, problem);
        break;
    case PageReportKind::navigate: ok = idField(o, report.id, problem) && textField(o, "text", report.text, problem); break;
    case PageReportKind::ended: break;
    case PageReportKind::refused:
        ok = textField(o, "text", report.text, problem) && textField(o, "reason", report.reason, problem);
        break;
    case PageReportKind::value:
        ok = idField(o, report.id, problem) && o.contains("body");
        if (ok) report.body = o.at("body");
        break;
    case PageReportKind::wheel:
        ok = deltaField(o, "angleX", report.angleX, problem) && deltaField(o, "angleY", report.angleY, problem) &&
             deltaField(o, "pixelX", report.pixelX, problem) && deltaField(o, "pixelY", report.pixelY, problem);
        break;
    case PageReportKind::clicked: break;
    }
    if (!ok && problem.empty()) problem = "no body";
    if (ok) decoded.report = std::move(report);
    return decoded;
}

Decoded decodeRequest(std::string_view body) {
    Decoded decoded;
    std::string& problem = decoded.problem;
    auto object = opened<PageRequestKind>(body, problem);
    if (!object) return decoded;
    const Json& o = object->first;
    PageRequest request{.kind = object->second};
    bool ok = true;
    std::uint64_t id = 0;
    switch (request.kind) {
    case PageRequestKind::loadRoot:
    case PageRequestKind::reload: break;
    case PageRequestKind::loadHtml: ok = textField(o, "text", request.text, problem); break;
    case PageRequestKind::evaluate:
        ok = textField(o, "text", request.text, problem);
        // An absent id leaves request.id empty. One that is there must be unsigned, so the string
        // "2" fails the whole request.
        if (ok && o.contains("id")) {
            ok = idField(o, id, problem);
            request.id = id;
        }
        break;
    case PageRequestKind::shown:
    case PageRequestKind::keys: ok = flagField(o, "flag", request.flag, problem); break;
    case PageRequestKind::size:
        ok = pixelsField(o, "width", request.width, problem) && pixelsField(o, "height", request.height, problem) &&
             pixelsField(o, "radius", request.radius, problem);
        break;
    case PageRequestKind::navigation:
        ok = idField(o, id, problem) && flagField(o, "flag", request.flag, problem);
        // Set even after a failure, but the request is then not handed over.
        request.id = id;
        break;
    case PageRequestKind::query:
        ok = idField(o, id, problem) && textField(o, "text", request.text, problem);
        request.id = id;
        break;
    case PageRequestKind::key:
        ok = flagField(o, "flag", request.flag, problem) && wordField(o, "key", request.key, problem) &&
             wordField(o, "modifiers", request.modifiers, problem) && wordField(o, "scanCode", request.scanCode, problem) &&
             wordField(o, "virtualKey", request.virtualKey, problem) &&
             wordField(o, "nativeModifiers", request.nativeModifiers, problem) &&
             textField(o, "text", request.text, problem);
        // Counts bytes, not characters: é takes two of the 32 in UTF-8.
        if (ok && request.text.size() > kMostKeyTextBytes) {
            problem = "text too long for a key";
            ok = false;
        }
        break;
    }
    if (ok) decoded.request = std::move(request);
    return decoded;
}

std::optional<PageReport> refusalAsRoot(bool runsAsRoot, const char* disableSandbox) {
    // Only the exact text 1 lifts the refusal; 0 does not. The null test must come first, as a
    // string_view cannot be built from a null pointer.
    if (!runsAsRoot || (disableSandbox && std::string_view(disableSandbox) == "1")) return std::nullopt;
    return PageReport{.kind = PageReportKind::refused,
                      .text = "Tilt Run is unavailable when JoyHarbor runs as root.",
                      .reason = "running as root, WebEngine's sandbox would end the page at its start; "
                                "QTWEBENGINE_DISABLE_SANDBOX=1 lets it run unsandboxed"};
}

}  // namespace jh::wire
