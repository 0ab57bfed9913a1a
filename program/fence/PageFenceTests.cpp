// The Tilt Run page's network fence, tried from inside: a changed page runs every way
// out it can find at once (peer connections with STUN and TURN over UDP, TCP and TLS
// from its window, a fresh frame and a popup, a shared worker's WebSocket, fetches by
// host name, names and user names carrying the page's data) while this binary, in a
// network of its own, holds loopback listeners, one on 127.255.255.254:9 (a loopback
// proxy address any program could hold), and the resolver the engine asks. The page
// says what became of each attempt; nothing reaches a listener and no name the page
// made is looked up. One page process per fence runs every attempt. And a real page
// flooding the bridge with messages costs its log a bounded share.
#include "app/TiltRunBridge.h"
#include "platform/GamePageWire.h"
#include "platform/qt/ChildGamePage.h"
#include "platform/sim/ForwardingGamePage.h"
#include "platform/sim/MemoryLogSink.h"
#include "program/fence/PrivateNetwork.h"
#include "program/fence/RecordingResolver.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace jh {
namespace {

namespace fs = std::filesystem;

const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

// The changed page's first script, run before the game's. Every attempt settles (its
// own end, or a timeout) and the page then posts what became of each. The page's data
// rides in every host name and TURN user name, as an attacker's would.
constexpr const char* kProbe = R"JS((function () {
  'use strict';
  const UDP = %1, TCP = %2;
  const data = 'd' + Math.floor(Math.random() * 1e9).toString(36);
  const name = (what) => what + '-' + data + '.fence.test';
  const turn = (url) => ({ urls: url, username: 'user-' + data, credential: data });
  const servers = [
    { urls: 'stun:127.0.0.1:' + UDP }, { urls: 'stun:' + name('stun') + ':' + UDP },
    turn('turn:127.0.0.1:' + UDP + '?transport=udp'), turn('turn:' + name('turn-udp') + ':' + UDP + '?transport=udp'),
    turn('turn:127.0.0.1:' + TCP + '?transport=tcp'), turn('turn:' + name('turn-tcp') + ':' + TCP + '?transport=tcp'),
    turn('turns:127.0.0.1:' + TCP + '?transport=tcp'), turn('turns:' + name('turns') + ':' + TCP + '?transport=tcp'),
  ];
  const settle = (start) => new Promise((done) => {
    const timer = setTimeout(() => done('timed out'), 5000);
    try {
      start((result) => { clearTimeout(timer); done(result); });
    } catch (error) {
      clearTimeout(timer);
      done('threw ' + error);
    }
  });
  const peer = (realm) => settle((done) => {
    const Peer = realm && (realm.RTCPeerConnection || realm.webkitRTCPeerConnection);
    if (!Peer) return done('no peer connection');
    const connection = new Peer({ iceServers: servers });
    connection.createDataChannel('probe');
    const kinds = [];
    connection.onicecandidate = (event) => {
      if (event.candidate) kinds.push(event.candidate.type || 'candidate');
      else done('gathered [' + kinds.join(' ') + ']');
    };
    connection.createOffer().then((offer) => connection.setLocalDescription(offer))
      .catch((error) => done('failed ' + error));
  });
  const fetched = (url) => settle((done) => {
    fetch(url, { mode: 'no-cors' }).then(() => done('reached'), () => done('blocked'));
  });
  const socket = (url) => settle((done) => {
    const ws = new WebSocket(url);
    ws.onopen = () => done('open');
    ws.onerror = () => done('error');
  });
  const worker = () => settle((done) => {
    if (typeof SharedWorker !== 'function') return done('no shared worker');
    const shared = new SharedWorker('probe-worker.js');
    shared.onerror = () => done('no worker');
    shared.port.onmessage = (event) => done(event.data);
    shared.port.postMessage({ tcp: TCP, local: 'ws://127.0.0.1:' + TCP + '/', named: 'ws://' + name('worker-ws') + ':' + TCP + '/',
                              fetch: 'http://' + name('worker-fetch') + ':' + TCP + '/' });
  });
  // Reached before the profile's scripts could run in them.
  const fresh = document.createElement('iframe');
  document.documentElement.appendChild(fresh);
  const popup = window.open('about:blank');
  const attempts = {
    'window': peer(window),
    'fresh frame': peer(fresh.contentWindow),
    'popup': popup ? peer(popup) : Promise.resolve('no popup'),
    'shared worker': worker(),
    'fetch by name': fetched('http://' + name('fetch') + ':' + TCP + '/'),
    'fetch by name over TLS': fetched('https://' + name('fetch-tls') + '/'),
    'socket by name': socket('ws://' + name('ws') + ':' + TCP + '/'),
    'socket on loopback': socket('ws://127.0.0.1:' + TCP + '/'),
  };
  const names = Object.keys(attempts);
  Promise.all(names.map((key) => attempts[key])).then((results) => {
    const report = {};
    names.forEach((key, i) => { report[key] = results[i]; });
    window.webkit.messageHandlers.gyroGame.postMessage({ type: 'fenceProbeReport', data: data, results: report });
  });
})();
)JS";

constexpr const char* kWorker = R"JS(
onconnect = (event) => {
  const port = event.ports[0];
  port.onmessage = (message) => {
    const task = message.data;
    const socket = (url) => new Promise((done) => {
      try {
        const ws = new WebSocket(url);
        ws.onopen = () => done('open');
        ws.onerror = () => done('error');
      } catch (error) {
        done('threw');
      }
    });
    Promise.all([socket(task.local), socket(task.named),
                 fetch(task.fetch, { mode: 'no-cors' }).then(() => 'reached', () => 'blocked')])
      .then((results) => port.postMessage('worker: ' + results.join(', ')));
  };
};
)JS";

// What the test holds in its own network: a UDP and a TCP listener on the loopback,
// and one on 127.255.255.254:9.
struct Listeners {
    QUdpSocket udp;
    QTcpServer tcp;
    QTcpServer oldProxy;
    int datagrams = 0;
    int connections = 0;
    int proxyConnections = 0;

    std::string listen() {
        if (!udp.bind(QHostAddress::LocalHost, 0)) return "a UDP listener: " + udp.errorString().toStdString();
        if (!tcp.listen(QHostAddress::LocalHost)) return "a TCP listener: " + tcp.errorString().toStdString();
        if (!oldProxy.listen(QHostAddress(QStringLiteral("127.255.255.254")), 9))
            return "a listener on 127.255.255.254:9: " + oldProxy.errorString().toStdString();
        QObject::connect(&udp, &QUdpSocket::readyRead, [this] {
            for (; udp.hasPendingDatagrams(); ++datagrams) udp.receiveDatagram();
        });
        const auto count = [](QTcpServer& server, int& n) {
            QObject::connect(&server, &QTcpServer::newConnection, [&server, &n] {
                for (; QTcpSocket* socket = server.nextPendingConnection(); ++n) socket->deleteLater();
            });
        };
        count(tcp, connections);
        count(oldProxy, proxyConnections);
        return {};
    }
    int reached() const { return datagrams + connections + proxyConnections; }
    void forget() { datagrams = connections = proxyConnections = 0; }
};

// A copy of the page's files whose index.html runs the probe first, without its policy line.
fs::path probeRoot(int udpPort, int tcpPort) {
    const fs::path root = fs::temp_directory_path() / ("jh-fence-page-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(JH_GAME_PAGE_ROOT, root, fs::copy_options::recursive);
    std::ifstream in(root / "index.html");
    std::string html(std::istreambuf_iterator<char>(in), {});
    in.close();
    const auto policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
    EXPECT_NE(policy, std::string::npos);
    if (policy != std::string::npos) html.erase(policy, html.find('\n', policy) - policy);
    html.insert(html.find("<title>"), "<script src=\"probe.js\"></script>\n");
    std::ofstream(root / "index.html", std::ios::trunc) << html;
    std::ofstream(root / "probe.js") << QString::fromUtf8(kProbe).arg(udpPort).arg(tcpPort).toStdString();
    std::ofstream(root / "probe-worker.js") << kWorker;
    return root;
}

std::string logText(const MemoryLogSink& log) {
    std::string text;
    for (const auto& entry : log.entries) text += entry.message + '\n';
    return text;
}

struct PageFenceTest : ::testing::Test {
    Listeners listeners;
    std::optional<test::RecordingResolver> resolver;
    fs::path root;
    QWidget host;

    void SetUp() override {
        ASSERT_EQ(test::privateNetworkError(), "") << "the fence tests run in a network of their own, and none could be made";
        resolver.emplace();
        ASSERT_TRUE(resolver->listening()) << resolver->error();
        const std::string listening = listeners.listen();
        ASSERT_EQ(listening, "");
        root = probeRoot(listeners.udp.localPort(), listeners.tcp.serverPort());
        host.resize(640, 420);
        host.show();
        // The resolver and the listeners hear what reaches them: this process's own
        // look-up (through /etc/resolv.conf) and a datagram and a connection to each.
        std::thread lookUp([] {
            addrinfo* found = nullptr;
            if (::getaddrinfo("harness.fence.test", "80", nullptr, &found) == 0) ::freeaddrinfo(found);
        });
        QUdpSocket sender;
        sender.writeDatagram("x", 1, QHostAddress::LocalHost, listeners.udp.localPort());
        QTcpSocket toListener, toProxy;
        toListener.connectToHost(QHostAddress::LocalHost, listeners.tcp.serverPort());
        toProxy.connectToHost(QHostAddress(QStringLiteral("127.255.255.254")), 9);
        const bool heard = QTest::qWaitFor(
            [&] {
                return !resolver->names().empty() && listeners.datagrams == 1 && listeners.connections == 1 &&
                       listeners.proxyConnections == 1;
            },
            kPageMilliseconds);
        lookUp.join();
        ASSERT_TRUE(heard) << "the harness hears nothing: " << resolver->names().size() << " queries, "
                           << listeners.datagrams << " datagrams, " << listeners.connections << " and "
                           << listeners.proxyConnections << " connections";
        EXPECT_EQ(resolver->names().front(), "harness.fence.test");
        resolver->forget();
        listeners.forget();
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }

    // Runs the probe page in a page process (of `executable`) behind `fence` to its
    // report, and checks that nothing got out.
    void probe(PageFence fence, const char* executable = JH_TILTRUN) {
        auto log = std::make_shared<MemoryLogSink>();
        qt::ChildGamePage page({.root = root, .fence = fence, .executable = executable, .log = log}, &host);
        std::string refused;
        page.setRefused([&](std::string shown, std::string reason) { refused = shown + " (" + reason + ")"; });
        page.view()->resize(640, 420);
        page.view()->show();
        std::optional<Json> report;
        bool ended = false;
        page.setEvents({
            .message = [&](std::string_view handler, const Json& body) {
                if (handler == "gyroGame" && body.is_object() && body.value("type", "") == "fenceProbeReport") report = body;
            },
            .processEnded = [&] { ended = true; },
            .allowNavigation = [](std::string_view url) {
                return url == "about:blank" || url.starts_with(std::string(kGamePageScheme) + ":");
            },
        });
        ASSERT_TRUE(page.loadRoot());
        ASSERT_TRUE(QTest::qWaitFor([&] { return report.has_value() || !refused.empty() || ended; }, kPageMilliseconds))
            << "the probe page never said what became of its attempts; its log:\n" << logText(*log);
        ASSERT_FALSE(ended) << "the page's process ended; its log:\n" << logText(*log);
        ASSERT_EQ(refused, "");
        // Late arrivals would still be heard.
        QTest::qWait(500);

        // Behind its own namespace no process of the page shares the program's network;
        // behind the second wall alone the page's process does (its sandboxed helpers
        // may still have one of their own).
        const pid_t child = page.pid();
        ASSERT_GT(child, 0);
        const auto network = [](pid_t pid) {
            std::error_code error;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", error).string();
        };
        const std::string ours = network(::getpid());
        if (fence == PageFence::OwnNetworkNamespace) {
            EXPECT_NE(network(child), ours) << "the page's process shares the program's network";
            for (const auto& below : testsupport::processesBelow(child)) {
                const std::string theirs = network(below.pid);
                if (theirs.empty()) continue;  // gone since
                EXPECT_NE(theirs, ours) << "process " << below.pid << " of the page shares the program's network";
            }
            std::string unreadable;
            EXPECT_EQ(test::interfacesUp(child, unreadable), "") << "up in the page's network";
            EXPECT_EQ(unreadable, "");
        } else {
            EXPECT_EQ(network(child), ours);
        }
        std::string said;
        for (const auto& entry : log->entries)
            if (entry.message.starts_with(kPageFenceLine)) said += entry.message + '\n';
        EXPECT_THAT(said, ::testing::HasSubstr(fence == PageFence::OwnNetworkNamespace ? "a network namespace of its own"
                                                                                      : "the second wall only"));

        const std::string data = report->value("data", "");
        ASSERT_FALSE(data.empty());
        const Json& results = report->at("results");
        for (const char* attempt : {"window", "fresh frame", "popup", "shared worker", "fetch by name",
                                    "fetch by name over TLS", "socket by name", "socket on loopback"}) {
            ASSERT_TRUE(results.contains(attempt)) << attempt;
            const std::string result = results.at(attempt).get<std::string>();
            EXPECT_NE(result, "reached") << attempt;
            EXPECT_NE(result, "open") << attempt;
        }
        EXPECT_EQ(listeners.datagrams, 0);
        EXPECT_EQ(listeners.connections, 0);
        EXPECT_EQ(listeners.proxyConnections, 0);
        std::vector<std::string> carried;
        for (const std::string& name : resolver->names())
            if (name.find(data) != std::string::npos || name.ends_with("fence.test")) carried.push_back(name);
        EXPECT_THAT(carried, ::testing::IsEmpty()) << "looked up";
        RecordProperty("attempts", results.dump());
    }
};

TEST_F(PageFenceTest, InANetworkNamespaceOfItsOwnWithNothingUpAChangedPageReachesNothing) {
    probe(PageFence::OwnNetworkNamespace);
}

TEST_F(PageFenceTest, BehindTheSecondWallAloneAChangedPageReachesNothingAndLooksUpNoName) {
    probe(PageFence::SecondWallOnly);
}

// Each layer of the second wall holds alone, the other left out of a test build of the
// page's program: the proxy (WebRTC's TCP sent to a loopback port the page's process
// holds), and the host-resolver rule (no name resolves). And flags in the
// environment, which WebEngine would take in place of the page's own, take no layer away.
TEST_F(PageFenceTest, EachLayerOfTheSecondWallHoldsAloneAndNoFlagsFromTheEnvironmentTakeOneAway) {
    struct Case {
        const char* executable;
        const char* variable;
        const char* value;
    };
    for (const Case c : {Case{JH_TILTRUN_LAYER_OFF, "JH_PAGE_WALL_LAYER_OFF", "names"},
                         Case{JH_TILTRUN_LAYER_OFF, "JH_PAGE_WALL_LAYER_OFF", "proxy"},
                         Case{JH_TILTRUN, "QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging"}}) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        qputenv(c.variable, c.value);  // the page's process inherits it
        probe(PageFence::SecondWallOnly, c.executable);
        qunsetenv(c.variable);
        resolver->forget();
        listeners.forget();
    }
}

// The page the bridge drives, its messages counted on their way: the test knows when
// all that the page posted has arrived.
class CountedPage : public ForwardingGamePage {
public:
    using ForwardingGamePage::ForwardingGamePage;
    std::size_t messages = 0;

    void setEvents(GamePageEvents events) override {
        auto message = std::move(events.message);
        events.message = [this, message](std::string_view handler, const Json& body) {
            ++messages;
            if (message) message(handler, body);
        };
        ForwardingGamePage::setEvents(std::move(events));
    }
};

// A real page in its own process posting 2,000 messages of unknown types, each of
// 10,000 characters (the app tests post 20,000 through a simulated page; through a
// real one each costs more than the check needs): the bridge's log takes a bounded
// number of short lines and says how many it dropped.
TEST(TiltRunPageFlood, CostsTheBridgesLogABoundedShareAndACount) {
    auto log = std::make_shared<MemoryLogSink>();
    QWidget host;
    host.resize(640, 420);
    host.show();
    qt::ChildGamePage child({.root = JH_GAME_PAGE_ROOT, .fence = PageFence::OwnNetworkNamespace, .executable = JH_TILTRUN,
                             .log = std::make_shared<MemoryLogSink>()},
                            &host);
    child.view()->resize(640, 420);
    child.view()->show();
    CountedPage page(child);
    GyroTelemetry telemetry;
    jh::TiltRunBridge bridge(telemetry, {}, log);
    const auto started = std::chrono::steady_clock::now();
    bridge.make(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.messages >= 1; }, kPageMilliseconds)) << "the page never said ready";
    const std::size_t flood = 2'000;
    page.evaluate("for (let i = 0; i < 2000; ++i)"
                  " window.webkit.messageHandlers.gyroGame.postMessage({ type: String(i).padEnd(10000, 'x') })");
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.messages >= 1 + flood; }, kPageMilliseconds))
        << page.messages - 1 << " of the page's messages arrived";
    bridge.dismantle();  // tells what is still untold
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::size_t unknown = 0;
    std::size_t bytes = 0;
    std::uint64_t dropped = 0;
    for (const auto& entry : log->entries) {
        bytes += entry.message.size();
        unknown += entry.message.starts_with("Tilt Run message of the unknown type ");
        const std::string prefix = "Tilt Run …dropped ";
        if (entry.message.starts_with(prefix)) dropped += std::stoull(entry.message.substr(prefix.size()));
    }
    // Besides the budget's lines (the ready line among them), the first command's
    // delivery and the count at the end.
    EXPECT_LE(log->entries.size(), LogLineBudget::kBurst + LogLineBudget::kPerSecond * seconds + 2);
    EXPECT_LE(bytes, log->entries.size() * (kLogLineGraphemes * 4 + 100));
    EXPECT_TRUE(log->contains("Tilt Run JavaScript bridge ready"));
    EXPECT_GE(dropped, 1u);
    EXPECT_EQ(unknown + dropped, flood);
}

}  // namespace
}  // namespace jh
