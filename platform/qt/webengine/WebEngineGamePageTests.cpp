// The game page in its own process on real WebEngine, offscreen, with the real page,
// driven through the page's port as the program drives it: its messages, the bridge
// driving a run with tilt, the navigation policy, a killed renderer and a killed
// process, the page's rules, the frames it draws, the files its scheme serves, the
// fence around it and the bound on its console lines.
#include "platform/qt/ChildGamePage.h"

#include "platform/sim/MemoryLogSink.h"
#include "support/LogLineBudget.h"
#include "app/TiltRunBridge.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"

#include <QApplication>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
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

// Runs the page end to end in one test program, where this environment keeps a single QApplication
// alive for all the tests. Each test calls open(), which builds a ChildGamePage and then a
// TiltRunBridge on it; commands go down through the bridge. Results come back as lines in the
// memory log, as reactions that set the fixture's counters, and as values of scripts run in the
// page. They arrive through Qt's event loop, so the tests wait with qWaitFor or qWait, which keep
// it turning. Tests that use the page's script objects wait for its ready line first.
class WebEngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A platform chosen by the caller wins. The default has to be set before the QApplication
        // is made, since its constructor picks the platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static; plain locals would be gone once SetUp returns.
        static int argc = 1;
        static char name[] = "jh-webengine-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // GoogleTest owns the environment and deletes it late, during exit. Resetting here ends the
    // application while main is still running.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Initialising a namespace-scope constant runs the registration before main, so no main of our own
// is needed. The comma operator drops the returned pointer, and GoogleTest takes ownership of the
// environment.
const bool environmentRegistered = (::testing::AddGlobalTestEnvironment(new WebEngineEnvironment), true);

// A page answers from WebEngine's own processes; a cold one on a busy machine is slow.
const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

// A missing key or a value of another type reads as 0 rather than throwing, so a polling condition
// such as "frames above 12" simply stays false until the page reports the number.
double number(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0;
}
// Only a JSON true counts: a missing key, a number or a string reads as false, again without
// throwing.
bool flag(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The log, telemetry, counters and host are declared before the page and the bridge because the
// bridge's reactions write to the counters and the page's view sits in the host. Members are
// destroyed in reverse order, so what is used outlives its user.
struct WebEngineGamePageTest : ::testing::Test {
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    GyroTelemetry telemetry;
    std::optional<double> finished;
    int starts = 0;
    int falls = 0;
    int tokens = 0;
    QWidget host;
    std::unique_ptr<ChildGamePage> page;
    std::unique_ptr<TiltRunBridge> bridge;
    std::optional<std::string> refused;

    void SetUp() override {
        // A skip in SetUp leaves out the test's body, but TearDown still runs, then with a null
        // page and bridge.
        if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1")
            GTEST_SKIP() << "as root, WebEngine needs QTWEBENGINE_DISABLE_SANDBOX=1";
        // A child widget is visible only while its parent is, and a hidden page draws no frames,
        // so the host is shown before any view is put in it.
        host.resize(640, 420);
        host.show();
    }
    void TearDown() override {
        // The bridge goes first because it was made on the page. Both go before the fixture's
        // members are destroyed: the page's refusal handler writes to `refused`, which is declared
        // after the page and would otherwise be destroyed before it. The edited roots go last,
        // once no page is served from them.
        bridge.reset();
        page.reset();
        for (const fs::path& root : editedRoots) fs::remove_all(root);
    }

    // Builds the page, then the bridge on it. A test that opens a second page resets the bridge
    // and the page itself first, since assigning a new page here would delete the old one while
    // the old bridge is still attached to it.
    void open(fs::path root = JH_GAME_PAGE_ROOT, PageFence fence = PageFence::OwnNetworkNamespace) {
        page = std::make_unique<ChildGamePage>(
            ChildGamePageSetup{.root = std::move(root), .fence = fence, .executable = JH_TILTRUN, .log = log}, &host);
        page->view()->resize(640, 420);
        page->view()->show();
        // Set before the bridge is made on the page, so that a refusal during the very first start
        // is recorded too. Only the text shown to the player is kept.
        page->setRefused([this](std::string shown, std::string) { refused = std::move(shown); });
        bridge = std::make_unique<TiltRunBridge>(
            telemetry,
            TiltRunBridge::Reactions{.startRequested = [this] { ++starts; },
                                      .finished = [this](double ms) { finished = ms; },
                                      .fall = [this] { ++falls; },
                                      .token = [this] { ++tokens; }},
            log);
        bridge->make(*page);
    }
    // Counts exact matches over the whole log of the test, across reloads and reopened pages;
    // nothing clears it in between.
    std::size_t count(std::string_view message) const {
        std::size_t n = 0;
        for (const auto& e : log->entries) n += e.message == message;
        return n;
    }
    // `times` is a total since the test began, not a number of new lines. After a reload the
    // second ready line is awaited with 2; asking for 1 would return at once on the old line.
    bool waitForLine(std::string_view message, std::size_t times = 1, int ms = kPageMilliseconds) {
        return QTest::qWaitFor([&] { return count(message) >= times; }, ms);
    }
    // The page's value of `script`, waited for.
    Json run(const QString& script) {
        // The answer comes from another process through the event loop, so the wait has to keep
        // that loop turning. A timeout fails the test but gives null, which lets the caller go on;
        // ASSERT cannot be used here because it needs a function returning void.
        std::optional<Json> answer;
        page->query(script.toStdString(), [&](Json value) { answer = std::move(value); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kPageMilliseconds)) << script.toStdString();
        return answer.value_or(nullptr);
    }
    Json state() { return run(QStringLiteral("window.joyHarborGame.state()")); }
    // Writes to the fixture's own telemetry after the bridge was built with it, so the new sample
    // is there for the bridge's next read. Only the x and y of gravity change; the rest stays as
    // in a controller at rest.
    void tilt(double x, double y) {
        ControllerMotionSample sample = ControllerMotionSample::resting();
        sample.gravityX = x;
        sample.gravityY = y;
        telemetry.sample = sample;
    }
    // The frames the page has drawn, once none is waiting to be drawn.
    int settledFrames() {
        // A frame that is asked for but not yet drawn would show up later as one too many, so the
        // count is read only after none is pending. This is for times without a run, when the page
        // stops asking for frames.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !flag(state(), "framePending"); }, kPageMilliseconds));
        return static_cast<int>(number(state(), "frames"));
    }
    // Strictly above: waitForFramesAbove(changed + 5) needs at least six more frames, which a
    // single redraw cannot give.
    bool waitForFramesAbove(int count) {
        return QTest::qWaitFor([&] { return number(state(), "frames") > count; }, kPageMilliseconds);
    }
    // A copy of the page's files, `edit` applied to its index.html; removed with the test.
    fs::path editedRoot(const std::function<std::string(std::string)>& edit) {
        // The process id keeps test programs running side by side apart. A second call in the same
        // test gets the same path, so the earlier copy is removed first and the edit starts from
        // the unchanged files again.
        const fs::path root = fs::temp_directory_path() / ("jh-game-edited-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::copy(JH_GAME_PAGE_ROOT, root, fs::copy_options::recursive);
        std::ifstream in(root / "index.html");
        const std::string html = edit(std::string(std::istreambuf_iterator<char>(in), {}));
        // Closed before the same file is opened for truncation below. The temporary ofstream there
        // closes at the end of its statement, so the edited text is on disk before any page is
        // opened on it.
        in.close();
        std::ofstream(root / "index.html", std::ios::trunc) << html;
        // The same path may be listed twice when a test edits two copies in turn; remove_all on a
        // path that is already gone does nothing.
        editedRoots.push_back(root);
        return root;
    }
    std::vector<fs::path> editedRoots;
    void startRun(int identifier) {
        bridge->setPlaying(true);
        bridge->setCommand({identifier, GyroGameCommandKind::start});
    }
    // The renderer is a process below the page's own and appears some time after it, so its list
    // is polled until it has an entry. The result is 0 when none shows up in time.
    pid_t renderer() {
        pid_t found = 0;
        (void)QTest::qWaitFor([&] {
            const auto renderers = testsupport::renderersBelow(page->pid());
            found = renderers.empty() ? 0 : renderers.front();
            return found != 0;
        }, kPageMilliseconds);
        return found;
    }
};

TEST_F(WebEngineGamePageTest, TheRealPageSaysReadyAndTakesTheFirstPush) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    ASSERT_TRUE(waitForLine("Tilt Run set course delivered"));
    bridge->setBestMilliseconds(83456);
    bridge->setSeed(4711);
    // The push returns before the page's process has taken the value, so the page's state is
    // polled until the best time shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return number(state(), "best") == 83456; }, kPageMilliseconds));
    EXPECT_EQ(number(state(), "seed"), 4711);
    EXPECT_FALSE(flag(state(), "running"));
}

TEST_F(WebEngineGamePageTest, WithoutThePagesFilesShowsThatTheyAreMissing) {
    // The folder exists but holds no index.html, which is the case where
    // WebEngineGamePage::loadRoot returns false instead of starting a load.
    const fs::path empty = fs::temp_directory_path() / ("jh-game-empty-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    open(empty);
    // There is no ready line to wait for, as no game script is loaded. The document may not have a
    // body yet while the notice loads, hence the check for one: reading innerText of null would
    // throw.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return run(QStringLiteral("document.body ? document.body.innerText : ''")) ==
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
    // evaluate() puts the script in a try block that returns 'ok' or 'err:' and the error. An
    // optional call on a missing method gives undefined without throwing, so it counts as run,
    // while "throw 'boom'" comes back as 'err:boom' and is reported as "boom". For TypeErrors only
    // the start is compared, since the rest is the engine's wording.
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
    // The endless loop keeps the call from ever returning, so its answer can only come from the
    // handler of the renderer's end, which fails what is still pending.
    page->evaluate("for (;;) {}", [&](Status status) { answer = std::move(status); });
    // Gives the script time to reach the renderer and start looping before that process is killed.
    QTest::qWait(200);
    ::kill(renderer(), SIGKILL);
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
    // `finished` is set by the bridge's reaction while state() and qWait turn the event loop. The
    // deadline ends a run that never gets there.
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        const Json s = state();
        const double dx = number(s, "nextX") - number(s, "x");
        const double dy = number(s, "nextY") - number(s, "y");
        // The distance pulls towards the next tile and the speed term brakes, so the ball does not
        // shoot past it. At distance 0.4 and speed 0.5 the tilt is 0.6 - 0.4 = 0.2; at distance 1
        // from rest it is 1.5, clamped to 1.
        tilt(std::clamp(dx * 1.5 - number(s, "vx") * 0.8, -1.0, 1.0),
             std::clamp(dy * 1.5 - number(s, "vy") * 0.8, -1.0, 1.0));
        QTest::qWait(15);
    }
    // The loop also ends on its deadline, and then there is no time to read below.
    ASSERT_TRUE(finished.has_value());
    EXPECT_GT(*finished, 0);
    EXPECT_TRUE(isUsableRunTime(*finished));
    EXPECT_FALSE(flag(state(), "running"));
}

TEST_F(WebEngineGamePageTest, DrawsOnlyDuringARunOrOnceForAChangeAndNothingWhileHidden) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    ASSERT_TRUE(waitForLine("Tilt Run set course delivered"));
    // No run: what was pushed is drawn, then nothing, tilt or no tilt.
    const int idle = settledFrames();
    tilt(0.6, -0.4);
    // An animation loop still running would add many frames in a second, so an unchanged count
    // shows that it has stopped.
    QTest::qWait(1000);
    EXPECT_EQ(settledFrames(), idle);
    // A change is drawn once.
    bridge->setBestMilliseconds(83456);
    // Waiting for a new frame comes before settling: the push may not have reached the page yet,
    // and settledFrames() alone could then return the old count.
    ASSERT_TRUE(waitForFramesAbove(idle));
    const int changed = settledFrames();
    QTest::qWait(1000);
    EXPECT_EQ(settledFrames(), changed);
    // A run draws; hidden it draws nothing and goes on once shown again.
    startRun(1);
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    ASSERT_TRUE(waitForFramesAbove(changed + 5));
    // Hides in two ways, first by telling the page it is not shown, then by hiding its view, and
    // undoes each before the next. The run started above stays in force through both.
    for (const bool viewHidden : {false, true}) {
        if (viewHidden) {
            page->view()->hide();
        } else {
            page->setShown(false);
        }
        // Frames already under way when the page is hidden may still be drawn, so the count to
        // compare with is taken half a second later.
        QTest::qWait(500);
        const int hidden = static_cast<int>(number(state(), "frames"));
        QTest::qWait(1000);
        EXPECT_EQ(number(state(), "frames"), hidden) << (viewHidden ? "view hidden" : "page hidden");
        EXPECT_TRUE(flag(state(), "running"));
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
    // The log line says the stop was delivered, not that it was drawn, so the count is taken once
    // the page has no frame pending.
    const int stopped = settledFrames();
    QTest::qWait(1000);
    EXPECT_EQ(settledFrames(), stopped);
}

TEST_F(WebEngineGamePageTest, APageWithoutItsPolicyLineStillReachesNothingOutside) {
    QTcpServer server;
    // Listens on a port the system picks, so tests do not clash over a fixed one. This listener
    // stands for anything outside the page.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    // Cuts from the start of the policy tag up to the line's end and leaves the newline, so the
    // page's own text forbids nothing and only the engine's limits are tested.
    const fs::path root = editedRoot([](std::string html) {
        const auto line = html.find("<meta http-equiv=\"Content-Security-Policy\"");
        EXPECT_NE(line, std::string::npos);
        if (line != std::string::npos) html.erase(line, html.find('\n', line) - line);
        return html;
    });
    open(root, PageFence::SecondWallOnly);  // the second wall alone, on this machine's network
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    const QString local = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    // The attempts end at different times, so the script starts them and returns true at once;
    // each writes its outcome under its own name in window.probe. The count of names there tells
    // when they are over.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return run(QStringLiteral("Object.keys(window.probe).length")) == probes.size(); },
                                kPageMilliseconds));
    const Json results = run(QStringLiteral("window.probe"));
    // The default is an empty string, so an attempt with no outcome fails the comparison instead
    // of passing as blocked.
    for (const QString& probe : probes) EXPECT_EQ(results.value(probe.toStdString(), ""), "blocked") << probe.toStdString();
    QTest::qWait(200);
    // The outcomes alone would not prove it: this server hangs up without an answer, which a fetch
    // also reports as an error. The count shows that no attempt got as far as connecting; the
    // short wait before it lets late connections be noticed.
    EXPECT_EQ(connections, 0);
    // The page itself still runs on its own files.
    EXPECT_EQ(run(QStringLiteral("typeof window.joyHarborGame")), "object");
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
        // Taking each datagram out of the socket is what ends the loop, as hasPendingDatagrams
        // stays true until it is read.
        for (; udp.hasPendingDatagrams(); ++datagrams) udp.receiveDatagram();
    });
    QObject::connect(&tcp, &QTcpServer::newConnection, [&] {
        for (; QTcpSocket* socket = tcp.nextPendingConnection(); ++connections) socket->deleteLater();
    });
    // The first arg() fills each %1 with the UDP port, the second %2 with the TCP port. TURN
    // entries need a username and credential or the constructor throws, and without the data
    // channel the offer would have nothing to gather addresses for. A popup that was not opened is
    // replaced by an object without constructors, so that attempt ends as 'none'.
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
    // The fresh frame and the popup are left out because a constructor may still be found there.
    // For those two the test asks only that nothing reaches the listeners.
    const QStringList absent{"window", "framed document", "transport", "fresh frame transport"};
    // Four peer connections (window, framed document, fresh frame, popup) and two transports; the
    // wait below ends when this many names are in window.peerProbe.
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
        open(root, PageFence::SecondWallOnly);
        // Both rounds write to the same log, so the second page's ready line is the second in
        // total: `pages` is 1, then 2.
        ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", ++pages));
        const auto over = [&] { return run(QStringLiteral("Object.keys(window.peerProbe).length")) == attempts; };
        // Stops early when something arrives, since the result is then known. Otherwise it waits
        // until each attempt has reported, because an absence of traffic means little while one is
        // still trying.
        EXPECT_TRUE(QTest::qWaitFor([&] { return datagrams + connections > 0 || over(); }, kPageMilliseconds));
        if (!over()) ADD_FAILURE() << run(QStringLiteral("window.peerProbe")).dump();
        EXPECT_EQ(datagrams, 0);
        EXPECT_EQ(connections, 0);
        const Json results = run(QStringLiteral("window.peerProbe"));
        for (const QString& name : absent) EXPECT_EQ(results.value(name.toStdString(), ""), "none") << name.toStdString();
        // Both are gone before the next round rewrites the same folder and opens a new page on it.
        bridge.reset();
        page.reset();
    }
}

// The page's console lines reach the program's log cut to length and within the
// budget, the page's process's own and the program's; what is dropped is counted,
// and told in lines of their own.
TEST_F(WebEngineGamePageTest, APageFloodingItsConsoleGetsTheBudgetAndACount) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    // Lines logged while the page was starting are left out of the tally by beginning at this
    // index.
    const std::size_t before = log->entries.size();
    const int flood = 500;
    const auto start = std::chrono::steady_clock::now();
    // One line far over the length limit, one short one, then the flood, in a single script so
    // they come in this order and as a burst. The closing `true` gives the query a plain value to
    // return.
    run(QStringLiteral("console.error('long ' + 'x'.repeat(1000000)); console.warn('next');"
                       "for (let i = 0; i < %1; ++i) console.error('flood ' + i); true").arg(flood));
    const QRegularExpression droppedLine(QStringLiteral("^js: …dropped (\\d+) console lines?$"));
    std::vector<std::string> lines;
    int dropped = 0;
    // Starts from nothing on each call, as qWaitFor calls it again and again and adding up would
    // count the same lines twice. It becomes true once a line telling of drops has arrived.
    const auto tally = [&] {
        lines.clear();
        dropped = 0;
        for (std::size_t i = before; i < log->entries.size(); ++i) {
            const auto& entry = log->entries[i];
            if (entry.category != "tiltrun-page") continue;
            // The page's lines arrive at info in the program's log even though the script wrote
            // them as errors and warnings.
            EXPECT_EQ(entry.level, LogLevel::info) << entry.message;
            const auto match = droppedLine.match(QString::fromStdString(entry.message));
            if (match.hasMatch()) {
                dropped += match.captured(1).toInt();
            } else if (entry.message.starts_with("js: ")) {
                lines.push_back(entry.message);
            }
        }
        return dropped > 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(tally, kPageMilliseconds));
    QTest::qWait(1500);  // the count of a second's drops comes a second later
    tally();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The most a budget can let through is its burst plus its rate over the time passed; the extra
    // one covers a line gained at the edge of that time.
    EXPECT_LE(lines.size(), LogLineBudget::kBurst + LogLineBudget::kPerSecond * seconds + 1);
    // The script wrote 502 lines: the flood of 500 and the two before it. Shown and dropped lines
    // together may not exceed that, or some would be counted twice.
    EXPECT_LE(static_cast<int>(lines.size()) + dropped, flood + 2);
    ASSERT_GE(lines.size(), 3u);
    // The line is cut twice, once in the page's process and once in the program after "js: " is
    // put in front, so the expected text is made by the same two steps.
    EXPECT_EQ(lines[0], logLine("js: " + logLine("long " + std::string(1'000'000, 'x'))));
    EXPECT_EQ(lines[1], "js: next");
    EXPECT_EQ(lines[2], "js: flood 0");
}

TEST_F(WebEngineGamePageTest, CancelsWebAndFileLinks) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    const Json home = run(QStringLiteral("location.href"));
    for (const char* link : {"https://example.com/", "file:///etc/hostname"}) {
        // The link is put in the document and clicked, so the request takes the path of a player's
        // click and is put to the navigation policy.
        run(QStringLiteral("(function(){const a=document.createElement('a');a.href='%1';document.body.appendChild(a);"
                           "a.click();return true})()")
                .arg(QString::fromUtf8(link)));
        QTest::qWait(300);
        EXPECT_EQ(run(QStringLiteral("location.href")), home) << link;
        EXPECT_EQ(run(QStringLiteral("typeof window.joyHarborGame")), "object") << link;
    }
    // A page that left and came back, or loaded anew, would have logged a second ready line; the
    // same address alone would not show that.
    EXPECT_EQ(count("Tilt Run JavaScript bridge ready"), 1u);
}

TEST_F(WebEngineGamePageTest, AKilledRendererReloadsAndTheRunStartsAgainOnReady) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    startRun(1);
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    const pid_t pid = renderer();
    // A pid of 0 would make kill() signal the caller's own process group, so the test must stop
    // here when no renderer was found.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitForLine("Tilt Run WebKit process terminated; reloading"));
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", 2));
    // The test gives no second command: the bridge sends the start again by itself once the new
    // page says it is ready.
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered", 2));
    EXPECT_TRUE(flag(state(), "running"));
    EXPECT_EQ(number(state(), "seed"), 8127);
}

TEST_F(WebEngineGamePageTest, ThePagesRulesHoldForItsCourseClockAndCommands) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    // The first part steps a run of its own through the page's rules, so no animation or tilt
    // interferes; the second part drives the live game. The ball is pushed right when the tile to
    // the left exists and left otherwise, and `below` catches a tile on the chosen side too, which
    // would make the fall prove nothing.
    const Json rules = run(QStringLiteral(R"JS((function () {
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
    })())JS"));
    EXPECT_TRUE(flag(rules, "same"));
    EXPECT_TRUE(flag(rules, "other"));
    EXPECT_TRUE(flag(rules, "fell"));
    // 5000 ms, the steps until the fall, then 2000 ms on top.
    EXPECT_GT(number(rules, "afterFall"), 7000);
    // The steps before the fall may add less than 2000 ms to the 7000, so rolling off must be
    // quick and the penalty must be added only once.
    EXPECT_LT(number(rules, "afterFall"), 7000 + 2000);
    EXPECT_TRUE(flag(rules, "atCheckpoint"));
    // A token takes 1000 ms off the clock: 4000 becomes 3000. With only 400 on it the clock stops
    // at 0 and does not go negative.
    EXPECT_EQ(number(rules, "afterToken"), 3000);
    EXPECT_EQ(number(rules, "floored"), 0);
    EXPECT_TRUE(flag(rules, "started"));
    // A reset sets the clock back but keeps the run going, whereas a stop ends it and keeps the
    // seed.
    EXPECT_TRUE(flag(rules, "resetRunning"));
    EXPECT_LT(number(rules, "resetClock"), 100);
    EXPECT_FALSE(flag(rules, "stopped"));
    EXPECT_EQ(number(rules, "seed"), 4711);
}

TEST_F(WebEngineGamePageTest, ServesOnlyRegularFilesUnderItsRoot) {
    const fs::path root = fs::temp_directory_path() / ("jh-game-root-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    fs::copy(JH_GAME_PAGE_ROOT, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(root / "sub" / "inside.js") << "1;";
    // Lies beside the root, not in it, and is what both the link and the path with encoded dots
    // aim at.
    std::ofstream(root.parent_path() / "jh-game-outside.js") << "2;";
    fs::create_symlink(root.parent_path() / "jh-game-outside.js", root / "link.js");
    // The name has an extension with a known type, so only the check for a regular file can turn
    // this one down.
    fs::create_directory(root / "folder.js");
    std::ofstream(root / "notes.txt") << "text";
    open(root);
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    struct Case {
        const char* url;
        bool served;
    };
    // Each refusal has its own cause: the link resolves to a file outside the root, the folder is
    // no regular file, .txt has no type, the missing file cannot be resolved, and the other host
    // is denied before any path is looked at. The dotted path fails either way: as "..", or, once
    // normalised, as a name the root does not hold.
    for (const Case& c : {Case{"joyharbor-game://tiltrun/sub/inside.js", true},
                          {"joyharbor-game://tiltrun/link.js", false},
                          {"joyharbor-game://tiltrun/folder.js", false},
                          {"joyharbor-game://tiltrun/notes.txt", false},
                          {"joyharbor-game://tiltrun/missing.js", false},
                          {"joyharbor-game://tiltrun/%2e%2e/jh-game-outside.js", false},
                          {"joyharbor-game://elsewhere/index.html", false}}) {
        // Loaded as a script of the page's, as its own files are.
        run(QStringLiteral("(function(){window.served=undefined;const s=document.createElement('script');"
                           "s.onload=()=>{window.served=true};s.onerror=()=>{window.served=false};s.src='%1';"
                           "document.head.appendChild(s);return true})()")
                .arg(QString::fromUtf8(c.url)));
        Json served;
        // `window.served` is cleared before each script is added, so it is a boolean only after
        // that script's own load or error event, not one left from the case before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (served = run(QStringLiteral("window.served"))).is_boolean(); },
                                    kPageMilliseconds))
            << c.url;
        EXPECT_EQ(served, c.served) << c.url;
    }
    // The page goes before its files. This root is not in editedRoots, so the test removes it and
    // the outside file itself.
    bridge.reset();
    page.reset();
    fs::remove_all(root);
    fs::remove(root.parent_path() / "jh-game-outside.js");
}

// The page's process killed: the bridge reloads, which starts a new process, and the
// run in force starts again on its "ready". One that ends again at once is not
// started again; the page says so.
TEST_F(WebEngineGamePageTest, AKilledProcessIsReplacedOnceAndTheRunStartsAgainOnReady) {
    open();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    startRun(1);
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    const pid_t first = page->pid();
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    ASSERT_TRUE(waitForLine("Tilt Run WebKit process terminated; reloading"));
    // The new process is already there when the line has been seen, so its pid can be compared
    // without another wait.
    EXPECT_NE(page->pid(), first);
    EXPECT_GT(page->pid(), 0);
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", 2));
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered", 2));
    EXPECT_TRUE(flag(state(), "running"));
    EXPECT_FALSE(refused);
    // Every process of the first one went with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !testsupport::processStat(first) || testsupport::processStat(first)->ended(); },
                                kPageMilliseconds));

    const pid_t second = page->pid();
    ::kill(second, SIGKILL);
    ASSERT_TRUE(waitForLine("Tilt Run WebKit process terminated; reloading", 2));
    // The bridge asks for a reload as before and logs the same line, but this time no process is
    // started, which shows as a pid of 0.
    EXPECT_EQ(page->pid(), 0);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "Tilt Run stopped: its page ended again right after it started. It starts again the next "
                        "time this page is shown.");
}

}  // namespace
}  // namespace jh::qt
