// The Tilt Run page's maker with the real panel, the page in its own process, on a
// private X desktop with a window manager: this process maps no WebEngine; the page's
// window lives inside the panel, never a window of its own the window manager sees,
// with the frame's round corners (read from Xvfb's own framebuffer); a killed process
// is replaced and the run replayed, one that ends again right away waits for the
// next show; the process and everything below it goes with the page; input the page
// does not use goes to the program, with and without a compositor.
#include "program/ChildGamePageMaker.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"
#include "ui/features/GyroMiniGameView.h"

#include <QApplication>
#include <QComboBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLocalSocket>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

// After gtest and Qt: Xlib defines macros such as None, Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh {
namespace {

namespace fs = std::filesystem;
using testsupport::XSession;

const int kPageMilliseconds = jh::test::guardMs(jh::test::processGuard);

// One private desktop, as large as the largest screen the window is made for, and one
// QApplication on it for the whole process; the page's process inherits the display.
struct Desktop {
    XSession session{{.windowManager = true, .width = 1565, .height = 1005, .framebuffer = true}};
    std::unique_ptr<QApplication> app;
    Desktop() {
        session.exportToEnvironment();
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "jh-game-page-tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
};
std::unique_ptr<Desktop>& desktop() {
    static std::unique_ptr<Desktop> d;
    return d;
}
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override { desktop() = std::make_unique<Desktop>(); }
    void TearDown() override { desktop().reset(); }
};
const bool desktopRegistered = (::testing::AddGlobalTestEnvironment(new DesktopEnvironment), true);

Display* x() { return desktop()->session.connection(); }

// The colour (0xRRGGBB) the screen shows at `point`, read from Xvfb's framebuffer;
// 1, no colour it shows, outside the screen.
unsigned screenPixel(QPoint point) {
    const testsupport::Framebuffer shown = desktop()->session.framebuffer();
    return point.x() >= 0 && point.y() >= 0 && point.x() < shown.width && point.y() < shown.height
               ? shown.at(point.x(), point.y())
               : 1u;
}

bool webEngineMapped() {
    const auto maps = testsupport::readProcFile("/proc/self/maps");
    return maps && maps->find("libQt6WebEngine") != std::string::npos;
}

std::optional<unsigned long> cardinal(Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(x(), window, XInternAtom(x(), name, False), 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &left, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

std::vector<Window> children(Window window, Window* parent = nullptr) {
    Window root = 0, up = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(x(), window, &root, &up, &list, &count)) out.assign(list, list + count);
    if (list) XFree(list);
    if (parent) *parent = up;
    return out;
}

// The windows the window manager manages, and the top-level windows of the root.
std::vector<Window> clientList() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(x(), DefaultRootWindow(x()), XInternAtom(x(), "_NET_CLIENT_LIST", False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &left, &data) == Success && data)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return out;
}

// Whether a window of process `pid` is a top-level window, mapped there or managed.
bool hasTopLevelWindow(pid_t pid) {
    std::vector<Window> windows = clientList();
    for (Window top : children(DefaultRootWindow(x()))) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x(), top, &attributes) && attributes.map_state != IsUnmapped) windows.push_back(top);
        // openbox's frames hold the windows it manages.
        for (Window inside : children(top)) windows.push_back(inside);
    }
    for (Window window : windows)
        if (cardinal(window, "_NET_WM_PID") == static_cast<unsigned long>(pid)) return true;
    return false;
}

// The one window inside the page's place (the page's), once it is mapped.
std::optional<Window> mappedPageWindow(QWidget* host) {
    const Window native = static_cast<Window>(host->findChild<QWidget*>()->winId());
    std::vector<Window> inside;
    const bool mapped = QTest::qWaitFor([&] {
        inside = children(native);
        XWindowAttributes attributes{};
        return inside.size() == 1 && XGetWindowAttributes(x(), inside[0], &attributes) &&
               attributes.map_state == IsViewable;
    }, kPageMilliseconds);
    return mapped ? std::optional(inside[0]) : std::nullopt;
}

struct ChildGamePageMakerTest : ::testing::Test {
    test::Coordinator desk;
    ProfileIconResolver icons{desk.workspace};

    void SetUp() override {
        // The page's process inherits the switch: as root it must be set, as the tests' runner sets it.
        if (::geteuid() == 0) {
            ASSERT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
        }
        desk.build();
        desk.connect();
    }
    std::unique_ptr<ui::GyroMiniGameView> panel() {
        const ViewServices services{
            .clock = desk.clock,
            .profileIcons = icons,
            .logSink = desk.log,
            .settings = &desk.settings,
            .makeGamePage = [this](QWidget* parent) {
                MadeGamePage made =
                    childGamePageMaker(JH_GAME_PAGE_ROOT, PageFence::OwnNetworkNamespace, JH_TILTRUN, desk.log)(parent);
                page = static_cast<qt::ChildGamePage*>(made.page.get());
                return made;
            },
            .mainQueue = &desk.queue};
        return std::make_unique<ui::GyroMiniGameView>(desk.m(), services);
    }
    std::size_t count(std::string_view message) const {
        std::size_t n = 0;
        for (const auto& e : desk.log->entries) n += e.message == message;
        return n;
    }
    bool waitForLine(std::string_view message, std::size_t times = 1) {
        return QTest::qWaitFor([&] { return count(message) >= times; }, kPageMilliseconds);
    }
    static bool gone(pid_t pid) {
        const auto stat = testsupport::processStat(pid);
        return !stat || stat->ended();
    }
    Json run(const std::string& script) {
        std::optional<Json> answer;
        page->query(script, [&](Json value) { answer = std::move(value); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kPageMilliseconds)) << script;
        return answer.value_or(nullptr);
    }
    qt::ChildGamePage* page = nullptr;  // the panel's latest
};

TEST_F(ChildGamePageMakerTest, ThePageRunsInItsOwnProcessAndNetworkAndThisOneMapsNoWebEngine) {
    auto view = panel();
    view->resize(900, 600);
    view->show();
    ASSERT_TRUE(view->hasPage());
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    EXPECT_FALSE(webEngineMapped());
    const pid_t pid = page->pid();
    ASSERT_GT(pid, 0);
    std::error_code ec;
    EXPECT_NE(fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", ec), fs::read_symlink("/proc/self/ns/net", ec));
    EXPECT_TRUE(desk.log->contains(std::string(kPageFenceLine) + "a network namespace of its own"));
    view.reset();
}

// As root without QTWEBENGINE_DISABLE_SANDBOX=1 the page's process refuses, and the
// panel says so in the page's place as it always did; anyone else gets the page.
TEST_F(ChildGamePageMakerTest, AsRootWithoutTheSandboxSwitchThePanelSaysTiltRunIsUnavailable) {
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");  // for the page's process only: it inherits it
    auto view = panel();
    view->resize(900, 600);
    view->show();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
    const auto* unavailable = view->findChild<QLabel*>("unavailable");
    ASSERT_NE(unavailable, nullptr);
    if (::geteuid() == 0) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasPage(); }, kPageMilliseconds));
        EXPECT_TRUE(unavailable->isVisibleTo(view.get()));
        EXPECT_EQ(unavailable->text(), "Tilt Run is unavailable when JoyHarbor runs as root.");
        EXPECT_TRUE(desk.log->contains("QTWEBENGINE_DISABLE_SANDBOX=1 lets it run unsandboxed"));
    } else {
        EXPECT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
        EXPECT_FALSE(unavailable->isVisibleTo(view.get()));
    }
    view.reset();
}

// The page's window is a child of the panel's, never a window of its own: not while
// its process starts, not once its page shows; its corners show what the panel draws
// behind it, not the page, at each screen's size.
TEST_F(ChildGamePageMakerTest, ThePagesWindowLivesInsideThePanelWithTheFramesRoundCorners) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1565, 1005}, Size{1366, 768}, Size{1280, 720}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto view = panel();
        view->setWindowFlag(Qt::FramelessWindowHint);
        view->setGeometry(0, 0, size.width, size.height);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(view->hasPage());
        const pid_t pid = page->pid();
        QWidget* host = page->view();
        // What the panel draws behind the page's place.
        const QPoint centre = host->mapTo(view.get(), host->rect().center());
        const unsigned behind = view->grab(QRect(centre, QSize(1, 1))).toImage().pixel(0, 0) & 0xFFFFFFu;
        bool topLevel = false;
        const bool ready = QTest::qWaitFor([&] {
            topLevel = topLevel || hasTopLevelWindow(pid);
            return count("Tilt Run JavaScript bridge ready") > 0;
        }, kPageMilliseconds);
        ASSERT_TRUE(ready);
        const auto inside = mappedPageWindow(host);
        ASSERT_TRUE(inside);
        EXPECT_EQ(cardinal(*inside, "_NET_WM_PID"), static_cast<unsigned long>(pid));
        EXPECT_FALSE(topLevel || hasTopLevelWindow(pid));

        // The page painted red all over, its game hidden: red inside, the frame's
        // background at its corners.
        run("document.documentElement.style.background = 'rgb(255, 0, 0)';"
            "document.body.style.visibility = 'hidden'; true");
        const QRect place(host->mapToGlobal(QPoint(0, 0)), host->size());
        // Xvfb draws the pointer into its framebuffer: out of the way, at the screen's far corner.
        XWarpPointer(x(), 0, DefaultRootWindow(x()), 0, 0, 0, 0, 1564, 1004);
        XSync(x(), False);
        const auto at = [](int px, int py) { return screenPixel(QPoint(px, py)); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return at(place.center().x(), place.center().y()) == 0xFF0000u; },
                                    kPageMilliseconds))
            << std::hex << at(place.center().x(), place.center().y());
        // Each corner and a point the radius inside it, until both show what they should
        // (the program may yet be drawing what the page's window uncovered).
        const int r = ui::GyroMiniGameView::pageCornerRadius;
        std::string wrong;
        const bool rounded = QTest::qWaitFor([&] {
            wrong.clear();
            for (const QPoint corner : {place.topLeft(), place.topRight(), place.bottomLeft(), place.bottomRight()}) {
                const QPoint in(corner.x() + (corner.x() == place.left() ? r : -r),
                                corner.y() + (corner.y() == place.top() ? r : -r));
                const unsigned shown = at(corner.x(), corner.y()), inside = at(in.x(), in.y());
                if (shown != behind || inside != 0xFF0000u)
                    wrong += QString::asprintf("corner %d,%d shows %06x, %d,%d inside it %06x; ", corner.x(), corner.y(),
                                               shown, in.x(), in.y(), inside)
                                 .toStdString();
            }
            return wrong.empty();
        }, kPageMilliseconds);
        EXPECT_TRUE(rounded) << wrong << "behind the page: " << QString::asprintf("%06x", behind).toStdString();
        view.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(pid); }, kPageMilliseconds));
        desk.log->entries.clear();
    }
}

// In a page that scrolls, as the Gyro page does on a small screen, the page's window
// follows its place, shows only what the scroll area shows of it, and a page that
// began out of view draws itself once scrolled into it.
TEST_F(ChildGamePageMakerTest, ThePagesWindowFollowsItsPlaceWhenThePageAroundItScrolls) {
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 1280, 720);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("header"), &window);
    header->setFixedHeight(80);
    header->setAutoFillBackground(true);
    column->addWidget(header);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    auto* above = new QWidget(content);
    above->setFixedHeight(1200);  // the panel begins below the window's edge
    rows->addWidget(above);
    auto view = panel();
    rows->addWidget(view.get());
    auto* below = new QWidget(content);
    below->setFixedHeight(1200);  // room to scroll the panel past the top
    rows->addWidget(below);
    area->setWidget(content);
    column->addWidget(area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    run("document.documentElement.style.background = 'rgb(255, 0, 0)';"
        "document.body.style.visibility = 'hidden'; true");
    QWidget* host = page->view();
    XWarpPointer(x(), 0, DefaultRootWindow(x()), 0, 0, 0, 0, 1564, 1004);
    XSync(x(), False);
    const auto at = screenPixel;
    const auto place = [&] { return QRect(host->mapToGlobal(QPoint(0, 0)), host->size()); };
    const QPoint viewportTop = area->viewport()->mapToGlobal(QPoint(0, 0));

    // Scrolled into view: drawn where its place now is.
    area->ensureWidgetVisible(host, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(place().center()) == 0xFF0000u; }, kPageMilliseconds))
        << std::hex << at(place().center());

    // Half above the scroll area's top: the half in view is the page, the header above
    // it is still the header.
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->value() + (place().top() - viewportTop.y()) + host->height() / 2);
    const QPoint inView(place().center().x(), viewportTop.y() + 20);
    const QPoint inHeader(place().center().x(), viewportTop.y() - 20);
    ASSERT_LT(place().top(), viewportTop.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return at(inView) == 0xFF0000u; }, kPageMilliseconds)) << std::hex << at(inView);
    EXPECT_NE(at(inHeader), 0xFF0000u);
    view.reset();
}

// Killed, the page's process is replaced and the run in force starts again on the new
// page's "ready", the panel and the coordinator untouched; a process that ends again
// at once is not replaced until the panel is next shown, and the panel says so.
TEST_F(ChildGamePageMakerTest, AKilledPageProcessIsReplacedAndOneThatEndsAgainWaitsForTheNextShow) {
    auto view = panel();
    view->resize(900, 600);
    view->show();
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    view->start();
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered"));
    ASSERT_TRUE(desk.m().gyroGameActive.get());
    const pid_t first = page->pid();
    ::kill(first, SIGKILL);
    ASSERT_TRUE(waitForLine("Tilt Run WebKit process terminated; reloading"));
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", 2));
    ASSERT_TRUE(waitForLine("Tilt Run start run delivered", 2));
    EXPECT_NE(page->pid(), first);
    EXPECT_TRUE(view->playing());
    EXPECT_TRUE(desk.m().gyroGameActive.get());
    EXPECT_EQ(run("window.joyHarborGame.state().running"), true);

    ::kill(page->pid(), SIGKILL);
    ASSERT_TRUE(waitForLine("Tilt Run WebKit process terminated; reloading", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasPage(); }, kPageMilliseconds));
    const auto* unavailable = view->findChild<QLabel*>("unavailable");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisibleTo(view.get()));
    EXPECT_EQ(unavailable->text(), "Tilt Run stopped: its page ended again right after it started. It starts again the "
                                   "next time this page is shown.");
    EXPECT_FALSE(view->playing());
    EXPECT_FALSE(desk.m().gyroGameActive.get());

    view->hide();
    view->show();
    ASSERT_TRUE(view->hasPage());
    EXPECT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", 3));
    EXPECT_FALSE(unavailable->isVisibleTo(view.get()));
    view.reset();
}

// The page's process, and every process below it, ends when the panel is left or
// closed, and after a minute minimised; shown again, a new one starts.
TEST_F(ChildGamePageMakerTest, ThePagesProcessesEndWhenThePageGoesAndComeBackOnTheNextShow) {
    enum class Going { left, minimised };
    for (const Going going : {Going::left, Going::minimised}) {
        SCOPED_TRACE(going == Going::left ? "left" : "minimised");
        desk.log->entries.clear();
        auto view = panel();
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
        const pid_t pid = page->pid();
        std::vector<pid_t> all{pid};
        for (const auto& process : testsupport::processesBelow(pid)) all.push_back(process.pid);
        ASSERT_GT(all.size(), 1u);
        if (going == Going::left) {
            view->hide();
        } else {
            view->showMinimized();
            QHideEvent hidden;
            QCoreApplication::sendEvent(view.get(), &hidden);
            desk.queue.advance(ui::GyroMiniGameView::unshownPageSeconds - 1);
            EXPECT_TRUE(view->hasPage());
            desk.queue.advance(1);
        }
        EXPECT_FALSE(view->hasPage());
        for (const pid_t process : all) EXPECT_TRUE(QTest::qWaitFor([&] { return gone(process); }, kPageMilliseconds)) << process;
        view->showNormal();
        ASSERT_TRUE(view->hasPage());
        EXPECT_TRUE(waitForLine("Tilt Run JavaScript bridge ready", 2));
        view.reset();
    }
}

// Sets an environment variable for the page's process only (it inherits the
// environment as the page starts), and puts it back as it was.
struct ForThePage {
    const char* name;
    bool wasSet;
    QByteArray was;
    ForThePage(const char* n, const QByteArray& value) : name(n), wasSet(qEnvironmentVariableIsSet(n)), was(qgetenv(n)) {
        qputenv(name, value);
    }
    ~ForThePage() {
        if (wasSet) {
            qputenv(name, was);
        } else {
            qunsetenv(name);
        }
    }
};

// The display's socket file: /tmp/.X11-unix/X<N> for ":N".
std::string socketFile(const std::string& display) { return "/tmp/.X11-unix/X" + display.substr(display.find(':') + 1); }

// A TCP way to a display on the loopback, as `ssh -X` gives one: each connection to
// 127.0.0.1:6000+N is carried to the display's socket file, so what comes this way can
// reach the display by TCP alone.
struct TcpDisplay {
    QTcpServer server;
    std::string display;
    explicit TcpDisplay(const std::string& through) {
        for (int number = 90; number < 400 && display.empty(); ++number)
            if (server.listen(QHostAddress::LocalHost, static_cast<quint16>(6000 + number)))
                display = "127.0.0.1:" + std::to_string(number);
        const QString file = QString::fromStdString(socketFile(through));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, file] {
            while (QTcpSocket* tcp = server.nextPendingConnection()) {
                auto* local = new QLocalSocket(tcp);
                local->connectToServer(file);
                if (!local->waitForConnected(kPageMilliseconds)) {
                    tcp->abort();
                    tcp->deleteLater();
                    continue;
                }
                const auto carry = [tcp, local] { local->write(tcp->readAll()); };
                QObject::connect(tcp, &QTcpSocket::readyRead, local, carry);
                QObject::connect(local, &QLocalSocket::readyRead, tcp, [tcp, local] { tcp->write(local->readAll()); });
                QObject::connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
                QObject::connect(local, &QLocalSocket::disconnected, tcp, [tcp] { tcp->disconnectFromHost(); });
                carry();
            }
        });
    }
};

// The desktop's socket file set aside and another server's put in its place, as when
// the display's file belongs to another server while its abstract socket is ours.
struct BorrowedSocketFile {
    std::string file, aside;
    BorrowedSocketFile(const std::string& display, const std::string& other)
        : file(socketFile(display)), aside(file + ".aside") {
        EXPECT_EQ(::rename(file.c_str(), aside.c_str()), 0) << file;
        EXPECT_EQ(::symlink(socketFile(other).c_str(), file.c_str()), 0) << file;
    }
    ~BorrowedSocketFile() {
        ::unlink(file.c_str());
        ::rename(aside.c_str(), file.c_str());
    }
};

// The page is on the program's own display or nowhere: where its network namespace
// would keep it from that display (reached over TCP only, or its socket file another
// server's) it runs behind the second wall, its fence line naming the display; where
// the display is not the program's, or none, the panel says why in one sentence and
// no window of the page appears anywhere.
TEST_F(ChildGamePageMakerTest, ThePageShowsOnTheProgramsOwnDisplayOrSaysWhyNot) {
    testsupport::XSession other;  // another server on this machine, with a socket file of its own
    Display* otherX = other.connection();
    const std::string ours = desktop()->session.display();
    TcpDisplay tcp(ours);
    ASSERT_FALSE(tcp.display.empty()) << "no free TCP display port on the loopback";
    enum class Shown { ownNamespace, secondWall, refused };
    struct Case {
        const char* name;
        std::string display;
        bool borrowSocketFile;
        Shown shown;
        std::string said;  // in the fence line, or the panel's sentence
    };
    const Case cases[] = {
        {"its own socket file", ours, false, Shown::ownNamespace, "a network namespace of its own"},
        {"over TCP only", tcp.display, false, Shown::secondWall,
         "the second wall only (engine flags and request fence): its display " + tcp.display + " is reached over TCP"},
        {"its socket file another server's", ours, true, Shown::secondWall,
         "the second wall only (engine flags and request fence): from a network namespace of its own its display " + ours +
             " leads to a socket file of another server than JoyHarbor's"},
        {"another server's display", other.display(), false, Shown::refused,
         "Tilt Run is unavailable: its page reached another display than JoyHarbor's."},
        {"no display", "", false, Shown::refused, "Tilt Run is unavailable: its page could not connect to the display."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.log->entries.clear();
        std::optional<BorrowedSocketFile> borrowed;
        if (c.borrowSocketFile) borrowed.emplace(ours, other.display());
        std::unique_ptr<ui::GyroMiniGameView> view;
        {
            const ForThePage display("DISPLAY", QByteArray::fromStdString(c.display));
            view = panel();
            view->resize(900, 600);
            view->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        const auto* unavailable = view->findChild<QLabel*>("unavailable");
        ASSERT_NE(unavailable, nullptr);
        if (c.shown == Shown::refused) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasPage(); }, kPageMilliseconds));
            EXPECT_TRUE(unavailable->isVisibleTo(view.get()));
            EXPECT_EQ(unavailable->text().toStdString(), c.said);
            std::size_t errors = 0;
            for (const auto& e : desk.log->entries)
                errors += e.level == LogLevel::error && e.message.starts_with("Tilt Run page refused: ");
            EXPECT_EQ(errors, 1u);
        } else {
            const bool ready = QTest::qWaitFor([&] { return count("Tilt Run JavaScript bridge ready") > 0; },
                                               kPageMilliseconds);
            std::string fence, all;
            for (const auto& e : desk.log->entries) {
                all += e.message + "\n";
                if (e.message.starts_with(kPageFenceLine)) fence += e.message + "\n";
            }
            ASSERT_TRUE(ready) << all;
            const pid_t pid = page->pid();
            const Window native = static_cast<Window>(page->view()->findChild<QWidget*>()->winId());
            std::vector<Window> inside;
            EXPECT_TRUE(QTest::qWaitFor([&] {
                inside = children(native);
                XWindowAttributes attributes{};
                return inside.size() == 1 && XGetWindowAttributes(x(), inside[0], &attributes) &&
                       attributes.map_state == IsViewable;
            }, kPageMilliseconds));
            EXPECT_FALSE(hasTopLevelWindow(pid));
            EXPECT_FALSE(unavailable->isVisibleTo(view.get()));
            std::error_code ec;
            const bool ownNetwork =
                fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", ec) != fs::read_symlink("/proc/self/ns/net", ec);
            EXPECT_EQ(ownNetwork, c.shown == Shown::ownNamespace);
            EXPECT_NE(fence.find(c.said), std::string::npos) << fence;
            EXPECT_EQ(std::count(fence.begin(), fence.end(), '\n'), 1) << fence;
        }
        // Nothing of the page on the other server, ever.
        Window root = 0, up = 0;
        Window* list = nullptr;
        unsigned windows = 0;
        ASSERT_TRUE(XQueryTree(otherX, DefaultRootWindow(otherX), &root, &up, &list, &windows));
        if (list) XFree(list);
        EXPECT_EQ(windows, 0u);
        view.reset();
    }
}

// On a host that makes a network namespace only with a user namespace and then refuses
// the new user namespace its id map, the page's process makes no namespace at all: it
// runs in the program's own user and network namespaces, as its fence line says, and
// the page shows.
TEST_F(ChildGamePageMakerTest, WhereAnIdMapIsRefusedThePageRunsBehindTheSecondWallAloneAsItsLineSays) {
    std::unique_ptr<ui::GyroMiniGameView> view;
    {
        const ForThePage preload("LD_PRELOAD", JH_REFUSED_ID_MAP);
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        const ForThePage linkOrder("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        view = panel();
        view->resize(900, 600);
        view->show();
    }
    ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
    const pid_t pid = page->pid();
    std::string fence;
    for (const auto& e : desk.log->entries)
        if (e.message.starts_with(kPageFenceLine)) fence += e.message + "\n";
    EXPECT_NE(fence.find("the second wall only (engine flags and request fence): unshare(CLONE_NEWNET): "),
              std::string::npos)
        << fence;
    EXPECT_NE(fence.find("/proc/self/uid_map: Operation not permitted"), std::string::npos) << fence;
    std::error_code ec;
    for (const char* kind : {"net", "user"})
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, ec),
                  fs::read_symlink(std::string("/proc/self/ns/") + kind, ec))
            << kind;
    view.reset();
}

// Input through the X server itself, as a user's: the pointer moved (to a point in
// Qt's pixels), a button or a key pressed and let go.
void pointAt(QPoint global) {
    const qreal ratio = qApp->devicePixelRatio();
    XTestFakeMotionEvent(x(), -1, static_cast<int>(global.x() * ratio), static_cast<int>(global.y() * ratio), 0);
    XSync(x(), False);
}
void pressButton(unsigned button) {
    XTestFakeButtonEvent(x(), button, True, 0);
    XTestFakeButtonEvent(x(), button, False, 0);
    XSync(x(), False);
}
void pressKey(KeySym key, bool shifted = false) {
    const KeyCode shift = XKeysymToKeycode(x(), XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(x(), shift, True, 0);
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), key), True, 0);
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), key), False, 0);
    if (shifted) XTestFakeKeyEvent(x(), shift, False, 0);
    XSync(x(), False);
}
// Whether anyone selects key presses on `window` (X's union of every client's masks).
bool keysSelected(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x(), window, &attributes) && (attributes.all_event_masks & KeyPressMask) != 0;
}
bool compositorOwnsSelection() { return XGetSelectionOwner(x(), XInternAtom(x(), "_NET_WM_CM_S0", False)) != 0; }

// Over the page, a wheel turn the page does not scroll scrolls the page around it, and
// keys go to the program's focused control until the user clicks into the page; then
// the page has them, the pointer on it or not, and a click on a control takes them back. Tab and Shift+Tab move
// the focus ring meanwhile. At the smallest screen, with and without a compositor (and
// at any QT_SCALE_FACTOR the tests run with).
TEST_F(ChildGamePageMakerTest, InputThePageDoesNotUseGoesToTheProgramUntilTheUserClicksIntoThePage) {
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositor");
        desk.log->entries.clear();
        pid_t compositor = 0;
        if (composited) {
            compositor = desktop()->session.spawn({"xcompmgr"});
            ASSERT_TRUE(QTest::qWaitFor(compositorOwnsSelection, kPageMilliseconds))
                << "xcompmgr (Debian package xcompmgr) does not own _NET_WM_CM_S0";
        }
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        const qreal ratio = qApp->devicePixelRatio();
        window.setGeometry(0, 0, static_cast<int>(1280 / ratio), static_cast<int>(720 / ratio));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        auto* picker = new QComboBox(content);
        picker->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        rows->addWidget(picker);
        auto* field = new QLineEdit(content);
        rows->addWidget(field);
        auto view = panel();
        rows->addWidget(view.get());
        auto* below = new QWidget(content);
        below->setFixedHeight(1500);  // room to scroll
        rows->addWidget(below);
        area->setWidget(content);
        column->addWidget(area);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(waitForLine("Tilt Run JavaScript bridge ready"));
        QWidget* host = page->view();
        const auto inside = mappedPageWindow(host);
        ASSERT_TRUE(inside);
        run("window.seen = {keys: [], presses: 0};"
            "addEventListener('keydown', e => window.seen.keys.push(e.key), true);"
            "addEventListener('mousedown', () => ++window.seen.presses, true); true");
        area->ensureWidgetVisible(host, 0, 0);
        // The middle of what shows of the page.
        const auto onPage = [&] {
            const QRect shown = QRect(host->mapToGlobal(QPoint(0, 0)), host->size()) &
                                QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
            return shown.center();
        };
        pointAt(onPage());

        // The wheel: what the page scrolls is the page's; where it scrolls nothing, the
        // area around it scrolls.
        QScrollBar* bar = area->verticalScrollBar();
        const int scrolled = bar->value();
        run("const box = document.createElement('div'); box.id = 'box';"
            "box.style = 'position: fixed; inset: 0; overflow: auto; z-index: 9';"
            "box.innerHTML = '<div style=\"height: 5000px\"></div>'; document.body.append(box);"
            "requestAnimationFrame(() => requestAnimationFrame(() => { box.drawn = true; })); true");
        // Drawn first: the engine finds what a wheel turns by what it has drawn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run("document.getElementById('box').drawn === true") == true; },
                                    kPageMilliseconds));
        pressButton(5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return run("document.getElementById('box').scrollTop > 0") == true; },
                                    kPageMilliseconds));
        run("document.getElementById('box').remove(); true");
        EXPECT_EQ(bar->value(), scrolled);
        pressButton(5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > scrolled; }, kPageMilliseconds));
        pointAt(onPage());

        // The keys, before any click on the page: the picker's, Tab's and Shift+Tab's.
        EXPECT_FALSE(keysSelected(*inside));
        picker->setFocus(Qt::TabFocusReason);
        pressKey(XK_Down);
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker->currentIndex() == 1; }, kPageMilliseconds));
        pressKey(XK_Tab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, kPageMilliseconds));
        pressKey(XK_Tab, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, kPageMilliseconds));

        // A click on the page reaches it and gives it the keys.
        pressButton(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keysSelected(*inside) && host->hasFocus(); }, kPageMilliseconds));
        pressKey(XK_Down);
        EXPECT_TRUE(QTest::qWaitFor([&] { return run("window.seen.keys.includes('ArrowDown')") == true; },
                                    kPageMilliseconds));
        EXPECT_EQ(run("window.seen.presses"), 1);
        // And keeps them with the pointer off it, as a focused web view does.
        pointAt(below->mapToGlobal(QPoint(20, 20)));
        pressKey(XK_Right);
        EXPECT_TRUE(QTest::qWaitFor([&] { return run("window.seen.keys.includes('ArrowRight')") == true; },
                                    kPageMilliseconds));
        EXPECT_EQ(picker->currentIndex(), 1);
        pointAt(onPage());

        // A click on a control takes them back, the pointer on the page again.
        pointAt(field->mapToGlobal(field->rect().center()));
        pressButton(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus() && !keysSelected(*inside); }, kPageMilliseconds));
        pointAt(onPage());
        pressKey(XK_a);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("a"); }, kPageMilliseconds));
        EXPECT_EQ(run("window.seen.keys.length"), 2);

        view.reset();
        if (compositor) {
            desktop()->session.stop(compositor);
            ASSERT_TRUE(QTest::qWaitFor([] { return !compositorOwnsSelection(); }, kPageMilliseconds));
        }
    }
}

}  // namespace
}  // namespace jh
