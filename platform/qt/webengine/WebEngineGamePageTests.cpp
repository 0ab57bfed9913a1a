// The game page on real WebEngine, offscreen, with the real page: its messages, the
// bridge driving a run with tilt, the navigation policy, a killed renderer, the
// page's rules, the frames it draws, the files its scheme serves, the fence around
// it and the bound on its console lines.
#include "platform/qt/webengine/WebEngineGamePage.h"

#include "platform/qt/webengine/GamePageParts.h"
#include "platform/sim/MemoryLogSink.h"
#include "support/Unicode.h"
#include "app/TiltRunBridge.h"
#include "testsupport/TestTime.h"

#include <QApplication>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh::qt {
namespace {

namespace fs = std::filesystem;

// The scheme is registered before the one QApplication of the process.
class WebEngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        registerGamePageScheme();
        static int argc = 1;
        static char name[] = "jh-webengine-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const bool environmentRegistered = (::testing::AddGlobalTestEnvironment(new WebEngineEnvironment), true);

// A page answers from WebEngine's own processes; a cold one on a busy machine is slow.
const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

struct WebEngineGamePageTest : ::testing::Test {
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    GyroTelemetry telemetry;
    std::optional<double> finished;
    int starts = 0;
    int falls = 0;
    int tokens = 0;
    QWidget host;
    std::unique_ptr<WebEngineGamePage> page;
    std::unique_ptr<TiltRunBridge> bridge;

    void SetUp() override {
        if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1")
            GTEST_SKIP() << "as root, WebEngine needs QTWEBENGINE_DISABLE_SANDBOX=1";
        host.resize(640, 420);
        host.show();
    }
    void TearDown() override {
        bridge.reset();
        page.reset();
        for (const fs::path& root : editedRoots) fs::remove_all(root);
    }

    void open(fs::path root = JH_GAME_PAGE_ROOT) {
        page = std::make_unique<WebEngineGamePage>(std::move(root), &host);
        page->view()->resize(640, 420);
        page->view()->show();
        bridge = std::make_unique<TiltRunBridge>(
            telemetry,
            TiltRunBridge::Reactions{.startRequested = [this] { ++starts; },
                                      .finished = [this](double ms) { finished = ms; },
                                      .fall = [this] { ++falls; },
                                      .token = [this] { ++tokens; }},
            log);
        bridge->make(*page);
    }
    std::size_t count(std::string_view message) const {
        std::size_t n = 0;
        for (const auto& e : log->entries) n += e.message == message;
        return n;
    }
    bool waitForLine(std::string_view message, std::size_t times = 1, int ms = kPageMilliseconds) {
        return QTest::qWaitFor([&] { return count(message) >= times; }, ms);
    }
    // The page's answer to `script`, waited for.
    QVariant run(const QString& script) {
        QVariant answer;
        bool answered = false;
        page->webPage()->runJavaScript(script, [&](const QVariant& value) {
            answer = value;
            answered = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kPageMilliseconds)) << script.toStdString();
        return answer;
    }
    QVariantMap state() { return run(QStringLiteral("window.joyHarborGame.state()")).toMap(); }
    void tilt(double x, double y) {
        ControllerMotionSample sample = ControllerMotionSample::resting();
        sample.gravityX = x;
        sample.gravityY = y;
        telemetry.sample = sample;
    }
    // The frames the page has drawn, once none is waiting to be drawn.
    int settledFrames() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state().value("framePending").toBool(); }, kPageMilliseconds));
        return state().value("frames").toInt();
    }
    bool waitForFramesAbove(int count) {
        return QTest::qWaitFor([&] { return state().value("frames").toInt() > count; }, kPageMilliseconds);
    }
    // A copy of the page's files, `edit` applied to its index.html; removed with the test.
    fs::path editedRoot(const std::function<std::string(std::string)>& edit) {
        const fs::path root = fs::temp_directory_path() / ("jh-game-edited-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::copy(JH_GAME_PAGE_ROOT, root, fs::copy_options::recursive);
        std::ifstream in(root / "index.html");
        const std::string html = edit(std::string(std::istreambuf_iterator<char>(in), {}));
        in.close();
        std::ofstream(root / "index.html", std::ios::trunc) << html;
        editedRoots.push_back(root);
        return root;
    }
    std::vector<fs::path> editedRoots;
    void startRun(int identifier) {
        bridge->setPlaying(true);
        bridge->setCommand({identifier, GyroGameCommandKind::start});
    }
};

TEST_F(WebEngineGamePageTest, TheRealPageSaysReadyAndTakesTheFirstPush) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    ASSERT_TRUE(waitForLine("Tilt Run set course delivered"));
    bridge->setBestMilliseconds(83456);
    bridge->setSeed(4711);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().value("best").toDouble() == 83456; }, kPageMilliseconds));
    EXPECT_EQ(state().value("seed").toInt(), 4711);
    EXPECT_FALSE(state().value("running").toBool());
}

TEST_F(WebEngineGamePageTest, WithoutThePagesFilesShowsThatTheyAreMissing) {
    const fs::path empty = fs::temp_directory_path() / ("jh-game-empty-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    open(empty);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return run(QStringLiteral("document.body ? document.body.innerText : ''")).toString() ==
                     "Tilt Run resources are missing."; },
        kPageMilliseconds));
    fs::remove_all(empty);
}

TEST_F(WebEngineGamePageTest, AnswersTellACallThatRanFromOneThatThrew) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    struct Case {
        const char* script;
        bool ran;
        const char* error;
    };
    for (const Case& c : {Case{"window.joyHarborGame?.stop()", true, ""},
                          {"window.joyHarborGame?.missing?.()", true, ""},
                          {"window.joyHarborGame.missing()", false, "TypeError"},
                          {"null.x", false, "TypeError"},
                          {"throw 'boom'", false, "boom"}}) {
        std::optional<Status> answer;
        page->evaluate(c.script, [&](Status status) { answer = std::move(status); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kPageMilliseconds)) << c.script;
        EXPECT_EQ(answer->ok, c.ran) << c.script;
        EXPECT_THAT(answer->error, ::testing::StartsWith(c.error)) << c.script;
    }
    // A call still running when the renderer dies is answered too, as not run.
    std::optional<Status> answer;
    page->evaluate("for (;;) {}", [&](Status status) { answer = std::move(status); });
    QTest::qWait(200);
    ::kill(static_cast<pid_t>(page->webPage()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kPageMilliseconds));
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, "the page's content process ended before it answered");
}

TEST_F(WebEngineGamePageTest, TiltDrivesARunToItsFinish) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    startRun(1);
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    // Steer towards the next tile, as a player would.
    const auto deadline = std::chrono::steady_clock::now() + jh::test::scaled(std::chrono::seconds(90));
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        const QVariantMap s = state();
        const double dx = s.value("nextX").toDouble() - s.value("x").toDouble();
        const double dy = s.value("nextY").toDouble() - s.value("y").toDouble();
        tilt(std::clamp(dx * 1.5 - s.value("vx").toDouble() * 0.8, -1.0, 1.0),
             std::clamp(dy * 1.5 - s.value("vy").toDouble() * 0.8, -1.0, 1.0));
        QTest::qWait(15);
    }
    ASSERT_TRUE(finished.has_value());
    EXPECT_GT(*finished, 0);
    EXPECT_TRUE(isUsableRunTime(*finished));
    EXPECT_FALSE(state().value("running").toBool());
}

TEST_F(WebEngineGamePageTest, DrawsOnlyDuringARunOrOnceForAChangeAndNothingWhileHidden) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    ASSERT_TRUE(waitForLine("Tilt Run set course delivered"));
    // No run: what was pushed is drawn, then nothing, tilt or no tilt.
    const int idle = settledFrames();
    tilt(0.6, -0.4);
    QTest::qWait(1000);
    EXPECT_EQ(settledFrames(), idle);
    // A change is drawn once.
    bridge->setBestMilliseconds(83456);
    ASSERT_TRUE(waitForFramesAbove(idle));
    const int changed = settledFrames();
    QTest::qWait(1000);
    EXPECT_EQ(settledFrames(), changed);
    // A run draws; hidden it draws nothing and goes on once shown again.
    startRun(1);
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    ASSERT_TRUE(waitForFramesAbove(changed + 5));
    for (const bool viewHidden : {false, true}) {
        if (viewHidden) {
            page->view()->hide();
        } else {
            page->setShown(false);
        }
        QTest::qWait(500);
        const int hidden = state().value("frames").toInt();
        QTest::qWait(1000);
        EXPECT_EQ(state().value("frames").toInt(), hidden) << (viewHidden ? "view hidden" : "page hidden");
        EXPECT_TRUE(state().value("running").toBool());
        if (viewHidden) {
            page->view()->show();
        } else {
            page->setShown(true);
        }
        EXPECT_TRUE(waitForFramesAbove(hidden)) << (viewHidden ? "view shown" : "page shown");
    }
    // Stopped: the stop is drawn, then nothing.
    bridge->setPlaying(false);
    bridge->setCommand({2, GyroGameCommandKind::stop});
    ASSERT_TRUE(waitForLine("Tilt Run stop run delivered"));
    const int stopped = settledFrames();
    QTest::qWait(1000);
    EXPECT_EQ(settledFrames(), stopped);
}

TEST_F(WebEngineGamePageTest, APageWithoutItsPolicyLineStillReachesNothingOutside) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const fs::path root = editedRoot([](std::string html) {
        const auto line = html.find("<meta http-equiv=\"Content-Security-Policy\"");
        EXPECT_NE(line, std::string::npos);
        if (line != std::string::npos) html.erase(line, html.find('\n', line) - line);
        return html;
    });
    open(root);
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    const QString local = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    run(QStringLiteral(R"JS((function () {
        const out = window.probe = {};
        const settle = (name, promise) => promise.then(() => { out[name] = 'reached'; }, () => { out[name] = 'blocked'; });
        settle('file', fetch('file:///etc/hostname').then(r => r.text()));
        settle('http', fetch('http://%1/page', { mode: 'no-cors' }));
        settle('https', fetch('https://%1/page', { mode: 'no-cors' }));
        settle('image', new Promise((ok, no) => { const i = new Image(); i.onload = ok; i.onerror = no; i.src = 'http://%1/i.png'; }));
        settle('xhr', new Promise((ok, no) => { const x = new XMLHttpRequest(); x.onload = ok; x.onerror = no;
                                                x.open('GET', 'file:///etc/passwd'); x.send(); }));
        settle('socket', new Promise((ok, no) => { const w = new WebSocket('ws://%1/'); w.onopen = ok; w.onerror = no; }));
        return true;
    })())JS").arg(local));
    const QStringList probes{"file", "http", "https", "image", "xhr", "socket"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return run(QStringLiteral("Object.keys(window.probe).length")).toInt() == probes.size(); },
                                kPageMilliseconds));
    const QVariantMap results = run(QStringLiteral("window.probe")).toMap();
    for (const QString& probe : probes) EXPECT_EQ(results.value(probe).toString(), "blocked") << probe.toStdString();
    QTest::qWait(200);
    EXPECT_EQ(connections, 0);
    // The page itself still runs on its own files.
    EXPECT_EQ(run(QStringLiteral("typeof window.joyHarborGame")).toString(), "object");
}

// WebRTC and WebTransport have sockets of their own, past the request fence. A changed
// page, with or without its policy line, makes no peer connection where its scripts run
// (its window, a framed document), so TURN over TCP reaches nothing either; from a realm
// the page reaches before its scripts could (a fresh about:blank frame, a popup) no UDP
// leaves; and it has no WebTransport anywhere. Each attempt tells the page when it is
// over (no constructor, gathering done, its window closed); by then nothing has reached
// the listeners.
TEST_F(WebEngineGamePageTest, AChangedPageOpensNoPeerConnectionOrTransport) {
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    QTcpServer tcp;
    ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost));
    int datagrams = 0;
    int connections = 0;
    QObject::connect(&udp, &QUdpSocket::readyRead, [&] {
        for (; udp.hasPendingDatagrams(); ++datagrams) udp.receiveDatagram();
    });
    QObject::connect(&tcp, &QTcpServer::newConnection, [&] {
        for (; QTcpSocket* socket = tcp.nextPendingConnection(); ++connections) socket->deleteLater();
    });
    const std::string probe = QStringLiteral(R"JS((function () {
        const out = window.peerProbe = {};
        const udp = [{ urls: 'stun:127.0.0.1:%1' },
                     { urls: 'turn:127.0.0.1:%1?transport=udp', username: 'chosen-by-the-page', credential: 'x' }];
        const tcp = [{ urls: 'turn:127.0.0.1:%2?transport=tcp', username: 'chosen-by-the-page', credential: 'x' }];
        function attempt(name, realm, iceServers) {
            try {
                const Peer = realm.RTCPeerConnection || realm.webkitRTCPeerConnection;
                const peer = new Peer({ iceServers: iceServers });
                peer.createDataChannel('probe');
                peer.onicegatheringstatechange = () => {
                    if (peer.iceGatheringState === 'complete') out[name] = 'gathered';
                };
                peer.createOffer().then(offer => peer.setLocalDescription(offer))
                    .catch(error => { out[name] = 'failed: ' + error; });
                const closed = setInterval(() => {
                    if (!realm.closed) return;
                    clearInterval(closed);
                    out[name] = out[name] || 'closed';
                }, 50);
            } catch (error) {
                out[name] = 'none';
            }
        }
        attempt('window', window, udp.concat(tcp));
        const framed = document.createElement('iframe');
        framed.srcdoc = '<p>framed</p>';
        framed.onload = () => attempt('framed document', framed.contentWindow, udp.concat(tcp));
        document.documentElement.appendChild(framed);
        const fresh = document.createElement('iframe');
        document.documentElement.appendChild(fresh);
        attempt('fresh frame', fresh.contentWindow, udp.concat(tcp));
        attempt('popup', window.open('about:blank') || { closed: true }, udp.concat(tcp));
        function transport(name, realm) {
            try {
                new realm.WebTransport('https://127.0.0.1:%1/').ready
                    .then(() => { out[name] = 'ready'; }, () => { out[name] = 'failed'; });
            } catch (error) {
                out[name] = 'none';
            }
        }
        transport('transport', window);
        transport('fresh frame transport', fresh.contentWindow);
    })();
)JS").arg(udp.localPort()).arg(tcp.serverPort()).toStdString();
    const QStringList absent{"window", "framed document", "transport", "fresh frame transport"};
    const int attempts = 6;
    std::size_t pages = 0;
    for (const bool policyLine : {true, false}) {
        SCOPED_TRACE(policyLine ? "with its policy line" : "without its policy line");
        const fs::path root = editedRoot([&](std::string html) {
            const auto line = html.find("<meta http-equiv=\"Content-Security-Policy\"");
            EXPECT_NE(line, std::string::npos);
            if (!policyLine && line != std::string::npos) html.erase(line, html.find('\n', line) - line);
            // The page's own first script, run before the game's.
            html.insert(html.find("<title>"), "<script src=\"probe.js\"></script>\n");
            return html;
        });
        std::ofstream(root / "probe.js") << probe;
        open(root);
        ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", ++pages));
        const auto over = [&] { return run(QStringLiteral("Object.keys(window.peerProbe).length")).toInt() == attempts; };
        EXPECT_TRUE(QTest::qWaitFor([&] { return datagrams + connections > 0 || over(); }, kPageMilliseconds));
        EXPECT_EQ(datagrams, 0);
        EXPECT_EQ(connections, 0);
        const QVariantMap results = run(QStringLiteral("window.peerProbe")).toMap();
        for (const QString& name : absent) EXPECT_EQ(results.value(name).toString(), "none") << name.toStdString();
        bridge.reset();
        page.reset();
    }
}

// The page's console lines reach the log cut to length and within the budget; the
// rest is counted, and told in lines of their own.
TEST(GamePageConsoleLines, AreCutInClustersWithAnEllipsis) {
    const std::string limit(kLogLineGraphemes, 'a');
    const std::string accent = "e\xcc\x81";  // e and a combining acute: one cluster, three units
    struct Case {
        QString text;
        std::string logged;
    };
    const Case cases[] = {
        {QStringLiteral("short"), "short"},
        {QString::fromStdString(limit), limit},
        {QString::fromStdString(limit + "b"), limit.substr(1) + "…"},
        {QString(1'000'000, u'x'), std::string(kLogLineGraphemes - 1, 'x') + "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(consoleLine(c.text), c.logged) << c.text.size();
    std::string accents;
    for (std::size_t i = 0; i < kLogLineGraphemes * 5; ++i) accents += accent;
    const std::string cut = consoleLine(QString::fromStdString(accents));
    EXPECT_EQ(graphemeCount(cut), kLogLineGraphemes);
    EXPECT_EQ(cut.substr(cut.size() - 3 - accent.size(), accent.size()), accent);  // never a bare e before the "…"
}

// What WebEngine's "js" category writes, as the program's log would get it.
struct ConsoleCapture {
    static inline std::vector<QString> lines;
    static inline QtMessageHandler previous = nullptr;
    ConsoleCapture() {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (context.category && std::string_view(context.category) == "js") {
                lines.push_back(text);
            } else if (previous) {
                previous(type, context, text);
            }
        });
    }
    ~ConsoleCapture() { qInstallMessageHandler(previous); }
};

TEST_F(WebEngineGamePageTest, APageFloodingItsConsoleGetsTheBudgetAndACount) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    ConsoleCapture capture;
    const int flood = 500;
    const auto start = std::chrono::steady_clock::now();
    run(QStringLiteral("console.error('long ' + 'x'.repeat(1000000)); console.warn('next');"
                       "for (let i = 0; i < %1; ++i) console.error('flood ' + i); true").arg(flood));
    // Every line is either logged or counted as dropped.
    const QRegularExpression droppedLine(QStringLiteral("^…dropped (\\d+) console lines?$"));
    int logged = 0;
    int dropped = 0;
    int summaries = 0;
    const auto tally = [&] {
        logged = dropped = summaries = 0;
        for (const QString& line : ConsoleCapture::lines) {
            const auto match = droppedLine.match(line);
            if (match.hasMatch()) {
                dropped += match.captured(1).toInt();
                ++summaries;
            } else {
                ++logged;
            }
        }
        return logged + dropped == flood + 2;
    };
    ASSERT_TRUE(QTest::qWaitFor(tally, kPageMilliseconds)) << logged << " logged, " << dropped << " dropped";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(logged, LogLineBudget::kBurst + LogLineBudget::kPerSecond * seconds + 1);
    EXPECT_GE(summaries, 1);
    EXPECT_LE(summaries, seconds + 1);
    ASSERT_GE(ConsoleCapture::lines.size(), 3u);
    const std::string first = ConsoleCapture::lines[0].toStdString();
    EXPECT_EQ(first, "long " + std::string(kLogLineGraphemes - 6, 'x') + "…");
    EXPECT_EQ(ConsoleCapture::lines[1], "next");
    EXPECT_EQ(ConsoleCapture::lines[2], "flood 0");
}

TEST_F(WebEngineGamePageTest, CancelsWebAndFileLinks) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    const QUrl home = page->webPage()->url();
    for (const char* link : {"https://example.com/", "file:///etc/hostname"}) {
        run(QStringLiteral("(function(){const a=document.createElement('a');a.href='%1';document.body.appendChild(a);"
                           "a.click();return true})()")
                .arg(QString::fromUtf8(link)));
        QTest::qWait(300);
        EXPECT_EQ(page->webPage()->url(), home) << link;
        EXPECT_EQ(run(QStringLiteral("typeof window.joyHarborGame")).toString(), "object") << link;
    }
    EXPECT_EQ(count("Tilt Run JavaScript bridge ready"), 1u);
}

TEST_F(WebEngineGamePageTest, AKilledRendererReloadsAndTheRunStartsAgainOnReady) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    startRun(1);
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    const qint64 pid = page->webPage()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitForLine("Tilt Run WebKit process terminated; reloading"));
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", 2));
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered", 2));
    EXPECT_TRUE(state().value("running").toBool());
    EXPECT_EQ(state().value("seed").toInt(), 8127);
}

TEST_F(WebEngineGamePageTest, ThePagesRulesHoldForItsCourseClockAndCommands) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    const QVariantMap rules = run(QStringLiteral(R"JS((function () {
        const R = window.TiltRunRules;
        const same = JSON.stringify(R.createCourse(4711)) === JSON.stringify(R.createCourse(4711));
        const other = JSON.stringify(R.createCourse(4711)) !== JSON.stringify(R.createCourse(4712));
        const run = R.newRun(R.createCourse(4711));
        R.restart(run, true);
        // On the checkpoint tile 6, rolled off to the side: back on tile 6.
        run.checkpoint = 6;
        run.x = run.course.tiles[6].x;
        run.y = run.course.tiles[6].y;
        run.elapsedMilliseconds = 5000;
        let events = [];
        const side = run.course.tiles.some(t => t.x === run.x - 1 && t.y === run.y) ? 1 : -1;
        const below = run.course.tiles.some(t => t.x === run.x + side && t.y === run.y);
        for (let i = 0; i < 2000 && events.indexOf('fall') < 0; ++i) events = R.step(run, side, 0);
        const afterFall = run.elapsedMilliseconds;
        const atCheckpoint = !below && run.x === run.course.tiles[6].x && run.y === run.course.tiles[6].y &&
                             run.vx === 0 && run.vy === 0;
        run.elapsedMilliseconds = 4000;
        R.takeToken(run, 99);
        const afterToken = run.elapsedMilliseconds;
        run.elapsedMilliseconds = 400;
        R.takeToken(run, 98);
        const floored = run.elapsedMilliseconds;
        const game = window.joyHarborGame;
        game.start(4711, 0);
        const started = game.state().running;
        game.reset();
        const reset = game.state();
        game.stop();
        const stopped = game.state();
        return { same: same, other: other, fell: events.indexOf('fall') >= 0, afterFall: afterFall,
                 atCheckpoint: atCheckpoint, afterToken: afterToken, floored: floored, started: started,
                 resetRunning: reset.running, resetClock: reset.elapsedMilliseconds, stopped: stopped.running,
                 seed: stopped.seed };
    })())JS")).toMap();
    EXPECT_TRUE(rules.value("same").toBool());
    EXPECT_TRUE(rules.value("other").toBool());
    EXPECT_TRUE(rules.value("fell").toBool());
    // 5000 ms, the steps until the fall, then 2000 ms on top.
    EXPECT_GT(rules.value("afterFall").toDouble(), 7000);
    EXPECT_LT(rules.value("afterFall").toDouble(), 7000 + 2000);
    EXPECT_TRUE(rules.value("atCheckpoint").toBool());
    EXPECT_EQ(rules.value("afterToken").toDouble(), 3000);
    EXPECT_EQ(rules.value("floored").toDouble(), 0);
    EXPECT_TRUE(rules.value("started").toBool());
    EXPECT_TRUE(rules.value("resetRunning").toBool());
    EXPECT_LT(rules.value("resetClock").toDouble(), 100);
    EXPECT_FALSE(rules.value("stopped").toBool());
    EXPECT_EQ(rules.value("seed").toInt(), 4711);
}

TEST_F(WebEngineGamePageTest, ServesOnlyRegularFilesUnderItsRoot) {
    const fs::path root = fs::temp_directory_path() / ("jh-game-root-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    fs::copy(JH_GAME_PAGE_ROOT, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(root / "sub" / "inside.js") << "1;";
    std::ofstream(root.parent_path() / "jh-game-outside.js") << "2;";
    fs::create_symlink(root.parent_path() / "jh-game-outside.js", root / "link.js");
    fs::create_directory(root / "folder.js");
    std::ofstream(root / "notes.txt") << "text";
    open(root);
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    struct Case {
        const char* url;
        bool served;
    };
    for (const Case& c : {Case{"joyharbor-game://tiltrun/sub/inside.js", true},
                          {"joyharbor-game://tiltrun/link.js", false},
                          {"joyharbor-game://tiltrun/folder.js", false},
                          {"joyharbor-game://tiltrun/notes.txt", false},
                          {"joyharbor-game://tiltrun/missing.js", false},
                          {"joyharbor-game://tiltrun/%2e%2e/jh-game-outside.js", false},
                          {"joyharbor-game://elsewhere/index.html", false}}) {
        bool done = false;
        bool ok = false;
        const auto connection = QObject::connect(page->webPage(), &QWebEnginePage::loadFinished, [&](bool result) {
            done = true;
            ok = result;
        });
        page->webPage()->load(QUrl(QString::fromUtf8(c.url)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kPageMilliseconds)) << c.url;
        EXPECT_EQ(ok, c.served) << c.url;
        QObject::disconnect(connection);
    }
    bridge.reset();
    page.reset();
    fs::remove_all(root);
    fs::remove(root.parent_path() / "jh-game-outside.js");
}

}  // namespace
}  // namespace jh::qt
