// The overlay panel on a real X desktop: openbox with a full-screen window in front,
// with and without a compositing manager. The wheel must show over that window
// without taking focus or clicks, and around the disc the window beneath must show
// through (never black, never the panel's clear colour). The controller drives the
// panel on the Qt main queue and Qt's screens, as the program does.
#include "app/ControllerOverlayController.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtToastPanel.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"
#include "ui/overlays/QtOverlayPanel.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>
// After gtest and Qt: Xlib defines macros such as None, Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef Status
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

namespace jh::test {
namespace {

using namespace std::chrono_literals;
using testsupport::TestWindow;
using testsupport::XSession;

// One private desktop and one QApplication on it for the whole process: Qt allows a
// single application object, and it must be made after the display is exported.
struct Desktop {
    XSession session{{.windowManager = true}};
    std::unique_ptr<QApplication> app;
    pid_t compositor = 0;

    Desktop() {
        session.exportToEnvironment();
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "jh-overlay-x11-tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    ~Desktop() {
        app.reset();
        qunsetenv("QT_QPA_PLATFORM");
    }
};

std::unique_ptr<Desktop>& desktop() {
    static std::unique_ptr<Desktop> d;
    return d;
}

// Ends the desktop before exit, while Qt and the session can still stop cleanly.
class DesktopEnvironment : public ::testing::Environment {
public:
    void TearDown() override { desktop().reset(); }
};
const bool desktopRegistered = (::testing::AddGlobalTestEnvironment(new DesktopEnvironment), true);

Display* x() { return desktop()->session.connection(); }
Window root() { return DefaultRootWindow(x()); }

// Pumps Qt (the panel paints and fades on its loop) until the condition holds; the
// display and the compositor are other processes.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds guard = test::processGuard) {
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(guard);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
}

bool compositorOwnsSelection() { return XGetSelectionOwner(x(), XInternAtom(x(), "_NET_WM_CM_S0", False)) != 0; }

// Starts or stops xcompmgr; ready once the selection's owner says so.
void setCompositor(bool running) {
    Desktop& d = *desktop();
    if (running && !d.compositor) {
        d.compositor = d.session.spawn({"xcompmgr"});
        ASSERT_TRUE(pumpUntil(compositorOwnsSelection))
            << "xcompmgr (Debian package xcompmgr) does not own _NET_WM_CM_S0; see " << d.session.folder();
    } else if (!running && d.compositor) {
        d.session.stop(d.compositor);
        d.compositor = 0;
        ASSERT_TRUE(pumpUntil([] { return !compositorOwnsSelection(); }));
    }
}

unsigned long activeWindow() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(x(), root(), XInternAtom(x(), "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

void messageToRoot(Window window, const char* type, long l0, long l1, long l2, long l3) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x(), type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(x(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x());
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

int xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

// A window's rectangle on the root, or nothing while it is not viewable. The panel's
// window lives on Qt's connection: asked about before Qt has sent its creation, it
// does not exist yet, which must not end the process (Xlib's default handler exits).
std::optional<Rect> viewableRect(Window window) {
    XSync(x(), False);
    const int before = xErrors;
    const auto previous = XSetErrorHandler(countXError);
    XWindowAttributes attributes{};
    int rx = 0, ry = 0;
    Window child = 0;
    const bool viewable = XGetWindowAttributes(x(), window, &attributes) && attributes.map_state == IsViewable &&
                          XTranslateCoordinates(x(), window, root(), 0, 0, &rx, &ry, &child);
    XSync(x(), False);
    XSetErrorHandler(previous);
    if (!viewable || xErrors != before) return std::nullopt;
    return Rect{rx, ry, attributes.width, attributes.height};
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
    int distance(Rgb o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};
std::ostream& operator<<(std::ostream& out, Rgb c) { return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// What the screen shows at a point: the root's picture, composited under a compositor.
Rgb screenPixel(int px, int py) {
    XImage* image = XGetImage(x(), root(), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

constexpr Rgb kWindowColour{208, 120, 40};
constexpr int kScreenWidth = 1280, kScreenHeight = 800;

// The window the user works in: full screen through openbox, active, in one solid colour.
std::unique_ptr<TestWindow> fullScreenWindow() {
    auto window = std::make_unique<TestWindow>(desktop()->session, "Fullscreen", "Full-screen work", ::getpid());
    const Window id = window->id();
    XSetWindowBackground(x(), id, (unsigned long)(kWindowColour.r << 16 | kWindowColour.g << 8 | kWindowColour.b));
    XClearWindow(x(), id);
    messageToRoot(id, "_NET_WM_STATE", 1, long(XInternAtom(x(), "_NET_WM_STATE_FULLSCREEN", False)), 0, 1);
    messageToRoot(id, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0, 0);
    const bool ready = pumpUntil([&] {
        window->pump();
        const auto rect = viewableRect(id);
        return rect && rect->x == 0 && rect->y == 0 && rect->width == kScreenWidth &&
               rect->height == kScreenHeight && activeWindow() == id && window->focused() &&
               screenPixel(kScreenWidth / 2, kScreenHeight / 2) == kWindowColour;
    });
    EXPECT_TRUE(ready) << "the test window is not full screen, active and painted";
    return window;
}

// The panel's X window once the controller shows it and its fade-in is over.
QWidget* shownPanel() {
    QWidget* panel = nullptr;
    const bool shown = pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) panel = w;
        return panel && panel->windowOpacity() >= 1.0 && viewableRect(Window(panel->winId()));
    });
    EXPECT_TRUE(shown) << "the overlay panel did not come up opaque";
    return shown ? panel : nullptr;
}

// One show of the wheel over the full-screen window, checked on the screen.
void expectWheelOverWindow(ControllerOverlayController& overlay, TestWindow& window) {
    // The panel comes up centred on the screen under the pointer.
    XTestFakeMotionEvent(x(), -1, 200, 150, 0);
    XSync(x(), False);
    overlay.showProfileWheel(ControllerProfile::defaults(), ProfileWheelSlot::defaults(), ProfileKind::codex, 2);
    QWidget* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    const auto rect = viewableRect(Window(panel->winId()));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 760);
    EXPECT_EQ(rect->height, 760);
    const int cx = rect->x + rect->width / 2, cy = rect->y + rect->height / 2;
    EXPECT_EQ(cx, kScreenWidth / 2);
    EXPECT_EQ(cy, kScreenHeight / 2);

    // The centre is the wheel's, the hub's dark fill (below its texts) too; a corner of
    // the panel, outside the disc, is the window beneath.
    const auto centre = [&] { return screenPixel(cx, cy); };
    const auto hub = [&] { return screenPixel(cx, cy + 60); };
    const auto corner = [&] { return screenPixel(rect->x + 16, rect->y + 16); };
    const auto dark = [](Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; };
    const bool drawn = pumpUntil([&] {
        return centre().distance(kWindowColour) > 150 && dark(hub()) && corner().distance(kWindowColour) <= 6;
    });
    EXPECT_TRUE(drawn) << "centre " << centre() << ", hub " << hub() << ", corner " << corner() << ", window "
                       << kWindowColour;

    // Focus stays with the window in front.
    window.pump();
    EXPECT_EQ(activeWindow(), window.id());
    EXPECT_TRUE(window.focused());

    // A click at the wheel's centre reaches that window: the panel takes no input.
    window.clear();
    XTestFakeMotionEvent(x(), -1, cx, cy, 0);
    XTestFakeButtonEvent(x(), 1, True, 0);
    XTestFakeButtonEvent(x(), 1, False, 0);
    XFlush(x());
    EXPECT_TRUE(pumpUntil([&] {
        window.pump();
        return window.buttons().size() >= 2;
    })) << "the click did not reach the window";
    ASSERT_EQ(window.buttons().size(), 2u);
    EXPECT_TRUE(window.buttons()[0].press);
    EXPECT_FALSE(window.buttons()[1].press);
    EXPECT_EQ(window.buttons()[0].x, cx);
    EXPECT_EQ(window.buttons()[0].y, cy);
    window.pump();
    EXPECT_EQ(activeWindow(), window.id());
    EXPECT_TRUE(window.focused());

    overlay.hide();
    EXPECT_TRUE(pumpUntil([&] { return !panel->isVisible() && !viewableRect(Window(panel->winId())); }))
        << "the overlay did not go away";
}

struct CompositorCase {
    const char* name;
    bool atFirstShow;
    bool atSecondShow;  // the compositor may come or go while the panel is hidden
};
void PrintTo(const CompositorCase& row, std::ostream* out) { *out << row.name; }

class OverlayOnX11 : public ::testing::TestWithParam<CompositorCase> {
protected:
    void SetUp() override {
        if (!desktop()) desktop() = std::make_unique<Desktop>();
    }
    void TearDown() override {
        if (desktop()) setCompositor(false);
    }
};

TEST_P(OverlayOnX11, WheelShowsOverTheFullScreenWindowWithoutTakingFocusOrClicks) {
    const CompositorCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(setCompositor(row.atFirstShow));
    auto window = fullScreenWindow();
    ASSERT_FALSE(::testing::Test::HasFailure());

    qt::QtMainQueue queue;
    qt::QtScreens screens;
    QtOverlayPanelFactory panels(nullptr);
    ControllerOverlayController overlay(queue, screens, &panels);
    {
        SCOPED_TRACE("first show");
        expectWheelOverWindow(overlay, *window);
    }
    ASSERT_NO_FATAL_FAILURE(setCompositor(row.atSecondShow));
    {
        SCOPED_TRACE("second show");
        expectWheelOverWindow(overlay, *window);
    }
}

INSTANTIATE_TEST_SUITE_P(Compositor, OverlayOnX11,
                         ::testing::Values(CompositorCase{"Without", false, false}, CompositorCase{"With", true, true},
                                           CompositorCase{"StartedWhileHidden", false, true},
                                           CompositorCase{"StoppedWhileHidden", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jh::test
