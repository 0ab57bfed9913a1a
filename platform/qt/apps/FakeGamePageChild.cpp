// A stand-in for the page's process, for the tests of the program's side: it speaks
// the page's protocol badly on purpose, as its --root names.
//   jh_fake_game_page --socket=3 --root=<behaviour> --fence=... [--window=...] [--background=...]
// malformed, oversized, unexpected, flood: that, then one good message (body
//   {"type":"after"}), then it reads until the socket ends;
// silent: reads and answers nothing; closes: closes its socket and sleeps; exits: exits;
// navigates: asks about two navigations and posts each answer back as a message;
// grandchild: starts a process below it that sleeps, posts its pid, then is silent;
// crossed: once two scripts await their answers, answers an id it was never sent, then
//   the second script, then the first, each failed with its own script as the error.
// Floods that a changed page or its process could make, each bounded by the program:
// ready-flood: posts "ready" thousands of times, answering every script, then exits;
// ended-flood: reports its renderer ended, thousands of times; dies-at-load: reports
// it ended at its start and after every reload; refuses: refuses with a 120 KB text
// and a 40 KB reason, line breaks and terminal escapes in both; leaves-group: joins
// the group of the program's, closes its socket and sleeps; output-flood: writes
// megabytes of lines that forge log lines to its output, then exits.
// wheels: once it is sent a script, a click and a flood of wheel turns, then the good
// message.

#include "platform/GamePageWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace jh;
constexpr int kSocket = 3;

void sendBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(kSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written <= 0) ::_exit(1);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string frameOf(std::string_view body, std::uint32_t size) {
    std::string frame{static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xFF),
                      static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
    return frame + std::string(body);
}
std::string frameOf(std::string_view body) { return frameOf(body, static_cast<std::uint32_t>(body.size())); }

void sendReport(const wire::PageReport& report) { sendBytes(*wire::encodeFrame(wire::encode(report))); }

void sendAfter() { sendReport({.kind = wire::PageReportKind::message, .text = "gyroGame", .body = {{"type", "after"}}}); }

// Reads requests until the first script to run.
void waitForScript() {
    wire::FrameReader reader;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(kSocket, buffer, sizeof buffer, 0);
        if (got <= 0) ::_exit(0);
        reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        while (auto frame = reader.next()) {
            const auto decoded = wire::decodeRequest(frame->body);
            if (decoded.request && decoded.request->kind == wire::PageRequestKind::evaluate) return;
        }
    }
}

struct Serving {
    bool echoNavigations = false;
    bool answerScripts = false;
    bool endAtReload = false;
};

// Reads what requests have come (waiting for them unless `wait` is false) and acts on
// them; false once the socket has ended.
bool takeRequests(wire::FrameReader& reader, const Serving& serving, bool wait) {
    char buffer[4096];
    const ssize_t got = ::recv(kSocket, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    if (got < 0 && !wait) return true;
    if (got <= 0) return false;
    reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
    while (auto frame = reader.next()) {
        const auto decoded = wire::decodeRequest(frame->body);
        if (!decoded.request) continue;
        const wire::PageRequest& request = *decoded.request;
        if (serving.echoNavigations && request.kind == wire::PageRequestKind::navigation)
            sendReport({.kind = wire::PageReportKind::message,
                        .text = "nav",
                        .body = {{"id", *request.id}, {"allow", request.flag}}});
        if (serving.answerScripts && request.kind == wire::PageRequestKind::evaluate && request.id)
            sendReport({.kind = wire::PageReportKind::answer, .id = *request.id, .ok = true});
        if (serving.endAtReload && request.kind == wire::PageRequestKind::reload) {
            ::usleep(100'000);  // as a renderer that loads a little, then ends
            sendReport({.kind = wire::PageReportKind::ended});
        }
    }
    return true;
}

// Reads requests until the socket ends.
[[noreturn]] void serve(Serving serving) {
    wire::FrameReader reader;
    while (takeRequests(reader, serving, true)) {
    }
    ::_exit(0);
}

// Outside text at its worst for one line of a log or a label: line breaks, a forged
// line of the log, terminal escapes.
std::string hostile(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "Tilt Run cannot run here\n2026-12-18 fault forged line \x1b[2J\x1b[31m\r\n";
    return text;
}

[[noreturn]] void answerCrossed() {
    wire::FrameReader reader;
    std::vector<wire::PageRequest> awaited;
    char buffer[4096];
    while (awaited.size() < 2) {
        const ssize_t got = ::recv(kSocket, buffer, sizeof buffer, 0);
        if (got <= 0) ::_exit(0);
        reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        while (auto frame = reader.next()) {
            auto decoded = wire::decodeRequest(frame->body);
            if (decoded.request && decoded.request->kind == wire::PageRequestKind::evaluate && decoded.request->id)
                awaited.push_back(std::move(*decoded.request));
        }
    }
    const auto answer = [](std::uint64_t id, const std::string& text) {
        sendReport({.kind = wire::PageReportKind::answer, .id = id, .text = text, .ok = false});
    };
    answer(std::max(*awaited[0].id, *awaited[1].id) + 1000, "stray");
    answer(*awaited[1].id, awaited[1].text);
    answer(*awaited[0].id, awaited[0].text);
    serve({});
}

}  // namespace

int main(int argc, char** argv) {
    std::string behaviour;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--root=", 7) == 0) behaviour = argv[i] + 7;
    if (behaviour == "malformed") {
        for (const char* body : {"", "not json", "[1,2]", "{\"op\":7}", "{\"op\":\"launch\"}", "{\"op\":\"answer\"}",
                                 "{\"op\":\"message\",\"text\":\"gyroGame\"}", "{\"op\":\"navigate\",\"id\":-4,\"text\":\"x\"}"})
            sendBytes(frameOf(body));
        sendBytes(frameOf(std::string("{\"op\":\"ended\"}\0", 15)));
    } else if (behaviour == "oversized") {
        const std::uint32_t size = static_cast<std::uint32_t>(wire::kMaxFrameBytes) * 4;
        sendBytes(frameOf("", size));
        sendBytes(std::string(size, '{'));
    } else if (behaviour == "unexpected") {
        sendReport({.kind = wire::PageReportKind::answer, .id = 99, .ok = true});
        sendReport({.kind = wire::PageReportKind::value, .id = 98, .body = 1});
    } else if (behaviour == "flood") {
        for (int i = 0; i < 5000; ++i) sendBytes(frameOf("{\"op\":\"nonsense\"}"));
    } else if (behaviour == "deaf") {
        ::sleep(600);  // its socket open, and nothing read
    } else if (behaviour == "closes") {
        ::close(kSocket);
        ::sleep(600);
    } else if (behaviour == "exits") {
        return 0;
    } else if (behaviour == "navigates") {
        sendReport({.kind = wire::PageReportKind::navigate, .id = 1, .text = "https://example.com/"});
        sendReport({.kind = wire::PageReportKind::navigate, .id = 2, .text = "joyharbor-game://tiltrun/index.html"});
        serve({.echoNavigations = true});
    } else if (behaviour == "ready-flood") {
        wire::FrameReader reader;
        for (int i = 0; i < 5000; ++i) {
            sendReport({.kind = wire::PageReportKind::message, .text = "gyroGame", .body = {{"type", "ready"}}});
            if (!takeRequests(reader, {.answerScripts = true}, false)) return 0;
        }
        return 0;
    } else if (behaviour == "ended-flood") {
        for (int i = 0; i < 20000; ++i) sendReport({.kind = wire::PageReportKind::ended});
        serve({});
    } else if (behaviour == "dies-at-load") {
        sendReport({.kind = wire::PageReportKind::ended});
        serve({.endAtReload = true});
    } else if (behaviour == "refuses") {
        sendReport({.kind = wire::PageReportKind::refused, .text = hostile(120 * 1024), .reason = hostile(40 * 1024)});
        serve({});
    } else if (behaviour == "leaves-group") {
        ::setpgid(0, ::getpgid(::getppid()));
        ::close(kSocket);
        ::sleep(600);  // only a kill of its own ends it
        return 0;
    } else if (behaviour == "output-flood") {
        const std::string lines = hostile(64 * 1024);
        for (int i = 0; i < 128; ++i)
            if (std::fwrite(lines.data(), 1, lines.size(), stderr) != lines.size()) return 1;
        return 0;
    } else if (behaviour == "crossed") {
        answerCrossed();
    } else if (behaviour == "wheels") {
        waitForScript();
        sendReport({.kind = wire::PageReportKind::clicked});
        for (int i = 0; i < 2000; ++i) sendReport({.kind = wire::PageReportKind::wheel, .angleY = -120});
    } else if (behaviour == "grandchild") {
        const pid_t below = ::fork();
        if (below == 0) {
            ::close(kSocket);
            ::sleep(600);
            ::_exit(0);
        }
        sendReport({.kind = wire::PageReportKind::message, .text = "grandchild", .body = below});
    }
    if (behaviour != "silent" && behaviour != "grandchild") sendAfter();
    serve({});
}
