// A stand-in for the page's process, for the tests of the program's side: it speaks
// the page's protocol badly on purpose, as its --root names.
//   jh_fake_game_page --socket=3 --root=<behaviour> --fence=... [--window=...] [--background=...]
// malformed, oversized, unexpected, flood: that, then one good message (body
//   {"type":"after"}), then it reads until the socket ends;
// silent: reads and answers nothing; closes: closes its socket and sleeps; exits: exits;
// navigates: asks about two navigations and posts each answer back as a message;
// grandchild: starts a process below it that sleeps, posts its pid, then is silent;
// wheels: once it is sent a script, a click and a flood of wheel turns, then the good
// message.

#include "platform/GamePageWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

// Reads requests until the socket ends; answers navigations when asked to.
[[noreturn]] void serve(bool echoNavigations) {
    wire::FrameReader reader;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(kSocket, buffer, sizeof buffer, 0);
        if (got <= 0) ::_exit(0);
        reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        while (auto frame = reader.next()) {
            const auto decoded = wire::decodeRequest(frame->body);
            if (!echoNavigations || !decoded.request || decoded.request->kind != wire::PageRequestKind::navigation) continue;
            sendReport({.kind = wire::PageReportKind::message,
                        .text = "nav",
                        .body = {{"id", *decoded.request->id}, {"allow", decoded.request->flag}}});
        }
    }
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
        serve(true);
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
    serve(false);
}
