// The overlay panel on a real X desktop: openbox with a full-screen window in front,
// with and without a compositing manager. The wheel must show over that window
// without taking focus or clicks, and around the disc the window beneath must show
// through (never black, never the panel's clear colour). Each overlay must lie whole
// in the work area openbox leaves beside a panel, shrunk only when it must be. The
// controller drives the panel on the Qt main queue and Qt's screens, as the program
// does. With JH_SCREENSHOTS naming a folder, the overlays are saved there as shown.
#include "app/ControllerOverlayController.h"
#include "app/ProfileIconResolver.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"
#include "profiles/ProfileJson.h"
#include "profiles/ProfileStore.h"
#include "profiles/ShiftLayerModels.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtToastPanel.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"
#include "ui/common/ElidedText.h"
#include "ui/dashboard/ShiftLayerPage.h"
#include "ui/overlays/QtOverlayPanel.h"
#include "support/Unicode.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>
// After gtest and Qt: Xlib defines macros such as None, Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef Status
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

namespace jh::test {
namespace {

using namespace std::chrono_literals;
using testsupport::TestWindow;
using testsupport::XSession;

// One private desktop and one QApplication on it for the whole process: Qt allows a
// single application object, and it must be made after the display is exported.
struct Desktop {
    XSession session{{.windowManager = true, .width = 1565, .height = 1005, .framebuffer = true}};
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
constexpr int kScreenWidth = 1565, kScreenHeight = 1005;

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

// One show of an overlay with the pointer at `at` (it opens on the screen there): its
// panel and where it lies on the root once it is up and opaque; no panel when it is not.
struct ShownPanel {
    QWidget* widget = nullptr;
    QRect rect;
};
ShownPanel showWithPointerAt(QPoint at, const std::function<void()>& show) {
    XTestFakeMotionEvent(x(), -1, at.x(), at.y(), 0);
    XSync(x(), False);
    show();
    ShownPanel out;
    QWidget* panel = shownPanel();
    if (!panel) return out;
    const auto shown = viewableRect(Window(panel->winId()));
    EXPECT_TRUE(shown) << "the panel is not viewable";
    if (!shown) return out;
    return {panel, QRect(shown->x, shown->y, shown->width, shown->height)};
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

// A stored name of a mebibyte of combining marks is one cluster: the Shift Layer
// page opens on the desktop with it, and the wheel shows it (as the store keeps it,
// and 4 MiB of it as a list published past the store would hold it), each within
// the suite's guard.
TEST(NamesOnX11, TheShiftLayerPageAndTheWheelOpenWithANameOfMarksAlone) {
    if (!desktop()) desktop() = std::make_unique<Desktop>();
    auto marks = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "\xCC\x81";
        return text;
    };
    ManualClock clock;
    SimMainQueue simQueue(clock);
    MemorySettingsStore settings;
    SimWorkspace workspace;
    ProfileIconResolver icons(workspace);
    auto list = ControllerProfile::defaults();
    for (auto& profile : list)
        if (profile.kind == ProfileKind::chrome) profile.name = marks(1 << 19);
    settings.externalSet(ProfileStore::storageKey, SettingValue(SettingData{jsonDump(toJson(list))}));

    const auto deadline = std::chrono::steady_clock::now() + test::scaled(test::eventGuard);
    ProfileStore store(settings, workspace, simQueue, std::make_shared<MemoryLogSink>());
    EXPECT_EQ(store.profile(ProfileKind::chrome).name, marks(int(nameClusterCodePoints)));
    ShiftLayerStore wheel(settings);
    ui::ShiftLayerPage page(store, wheel, &icons);
    page.resize(900, 700);
    page.show();
    EXPECT_TRUE(pumpUntil([&] { return viewableRect(Window(page.winId())).has_value(); }, test::eventGuard))
        << "the Shift Layer page did not come up";
    EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the Shift Layer page took longer than the guard";
    page.hide();

    qt::QtMainQueue queue;
    qt::QtScreens screens;
    QtOverlayPanelFactory panels(nullptr);
    ControllerOverlayController overlay(queue, screens, &panels);
    auto pastTheStore = store.profiles.get();
    for (auto& profile : pastTheStore)
        if (profile.kind == ProfileKind::chrome) profile.name = "a" + marks(1 << 21);
    for (const auto& shown : {store.profiles.get(), pastTheStore}) {
        const auto until = std::chrono::steady_clock::now() + test::scaled(test::eventGuard);
        overlay.showProfileWheel(shown, ProfileWheelSlot::defaults(), ProfileKind::chrome, 1);
        QWidget* panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_LT(std::chrono::steady_clock::now(), until) << "the wheel took longer than the guard";
        overlay.hide();
        EXPECT_TRUE(pumpUntil([&] { return !panel->isVisible(); })) << "the wheel did not go away";
    }
}

INSTANTIATE_TEST_SUITE_P(Compositor, OverlayOnX11,
                         ::testing::Values(CompositorCase{"Without", false, false}, CompositorCase{"With", true, true},
                                           CompositorCase{"StartedWhileHidden", false, true},
                                           CompositorCase{"StoppedWhileHidden", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- Without a compositor, only what is painted shows ------------------------

// A pixel of the panel's window that it left transparent: without a compositor the
// display shows it black, whatever is beneath.
constexpr std::uint32_t kUnpainted = 0x000000;

// In `rect` on Xvfb's own framebuffer: the pixels in the middle of a black patch (a
// 5 × 5 square all black: thicker than any black stroke of text or symbol), and the
// pixels in light ink.
struct Ink {
    int black = 0;
    int light = 0;
};
Ink inkIn(const QRect& rect) {
    const testsupport::Framebuffer screen = desktop()->session.framebuffer();
    const QRect on = rect.intersected(QRect(0, 0, screen.width, screen.height));
    const auto blackPatch = [&](int cx, int cy) {
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
                if (screen.at(x, y) != kUnpainted) return false;
        return true;
    };
    Ink ink;
    for (int y = on.top(); y <= on.bottom(); ++y)
        for (int x = on.left(); x <= on.right(); ++x) {
            const std::uint32_t p = screen.at(x, y);
            const bool inside = x >= on.left() + 2 && x <= on.right() - 2 && y >= on.top() + 2 && y <= on.bottom() - 2;
            ink.black += inside && p == kUnpainted && blackPatch(x, y);
            ink.light += ((p >> 16) & 255) > 150 && ((p >> 8) & 255) > 150 && (p & 255) > 150;
        }
    return ink;
}

// With JH_SCREENSHOTS naming a folder, `rect` of Xvfb's framebuffer is saved there as
// <name>.png: the screen as the display holds it.
void saveFramebufferShot(const QRect& rect, const std::string& name) {
    const QString folder = qEnvironmentVariable("JH_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const testsupport::Framebuffer screen = desktop()->session.framebuffer();
    const QRect clipped = rect.intersected(QRect(0, 0, screen.width, screen.height));
    QImage image(clipped.size(), QImage::Format_RGB32);
    for (int y = 0; y < clipped.height(); ++y)
        for (int x = 0; x < clipped.width(); ++x) image.setPixel(x, y, 0xff000000u | screen.at(clipped.x() + x, clipped.y() + y));
    EXPECT_TRUE(image.save(folder + QStringLiteral("/%1.png").arg(QString::fromStdString(name))));
}

class OverlayPaintsWhatItShows : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!desktop()) desktop() = std::make_unique<Desktop>();
        ASSERT_NO_FATAL_FAILURE(setCompositor(GetParam()));
        XSetWindowBackground(x(), root(), (unsigned long)(kWindowColour.r << 16 | kWindowColour.g << 8 | kWindowColour.b));
        XClearWindow(x(), root());
        XSync(x(), False);
    }
    void TearDown() override {
        if (desktop()) setCompositor(false);
    }
};

TEST_P(OverlayPaintsWhatItShows, NoPartOfAnOverlayOrTheToastIsBlackOnXvfbsFramebuffer) {
    qt::QtMainQueue queue;
    qt::QtScreens screens;
    QtOverlayPanelFactory panels(nullptr);
    ControllerOverlayController overlay(queue, screens, &panels);
    auto profiles = ControllerProfile::defaults();
    std::vector<ControllerProfile> longNamed = profiles;
    for (ControllerProfile& p : longNamed) p.name = std::string(80, 'W');
    const ControllerOverlayTask task{"Fix the build", CodexTaskState::thinking};
    struct Shown {
        const char* name;
        std::function<void()> show;
    };
    const Shown overlays[] = {
        {"profile-wheel", [&] { overlay.showProfileWheel(profiles, ProfileWheelSlot::defaults(), ProfileKind::codex, 2); }},
        {"profile-wheel-long-name",
         [&] { overlay.showProfileWheel(longNamed, ProfileWheelSlot::defaults(), ProfileKind::codex, 2); }},
        {"reasoning-step", [&] { overlay.showReasoningStep(profiles[0].name, task, ReasoningStep::smarter); }},
        {"controller-context", [&] { overlay.showContext(profiles[0], task, profiles, ProfileWheelSlot::defaults()); }},
    };
    for (const Shown& o : overlays) {
        SCOPED_TRACE(o.name);
        const auto [panel, rect] = showWithPointerAt({kScreenWidth / 2, kScreenHeight / 2}, o.show);
        ASSERT_NE(panel, nullptr);
        // The pointer out of the picture: its outline is black.
        XTestFakeMotionEvent(x(), -1, 2, kScreenHeight - 2, 0);
        XSync(x(), False);
        // Painted, ink and all; and where it paints nothing, the desktop shows.
        EXPECT_TRUE(pumpUntil([&] { return inkIn(rect).light > 1000; })) << "light ink " << inkIn(rect).light;
        saveFramebufferShot(rect, std::string("framebuffer-") + o.name + (GetParam() ? "-composited" : ""));
        const Ink ink = inkIn(rect);
        EXPECT_EQ(ink.black, 0) << ink.black << " pixels of black patches in the " << rect.width() << "x" << rect.height()
                                 << " panel";
        if (std::string_view(o.name).starts_with("profile-wheel")) {
            // The caption's band below the disc on its own: its two lines, and nothing black.
            const QRect caption(rect.left(), rect.top() + 380 + 331 - 40, rect.width(), 80);
            const Ink below = inkIn(caption);
            EXPECT_GT(below.light, 100);
            EXPECT_EQ(below.black, 0) << below.black << " pixels of black patches around the caption";
        }
        overlay.hide();
        EXPECT_TRUE(pumpUntil([&] { return !panel->isVisible() && !viewableRect(Window(panel->winId())); }));
    }

    qt::QtToastPanel toast(qt::compositingManagerRunning());
    toast.setContent("Claude", "Controller profile selected", PanelColor{0.2, 0.8, 1, 1});
    toast.moveTo(ScreenPoint{kScreenWidth - 360.0, 40});
    toast.setAlpha(1);
    toast.orderFront();
    ASSERT_TRUE(pumpUntil([&] { return viewableRect(Window(toast.winId())).has_value(); }));
    const auto at = viewableRect(Window(toast.winId()));
    const QRect rect(at->x, at->y, at->width, at->height);
    EXPECT_TRUE(pumpUntil([&] { return inkIn(rect).light > 100; })) << "the toast's ink " << inkIn(rect).light;
    saveFramebufferShot(rect, std::string("framebuffer-toast") + (GetParam() ? "-composited" : ""));
    EXPECT_EQ(inkIn(rect).black, 0) << "pixels of black patches in the toast";
    toast.orderOut();
}

INSTANTIATE_TEST_SUITE_P(Compositor, OverlayPaintsWhatItShows, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "With" : "Without"); });

// ----- The overlays fit the work area ----------------------------------------

// A panel as a desktop has one: a dock window whose struts openbox takes out of the
// work area. Along the top it is drawn as a grey bar; struts at the right and the
// bottom stand for a smaller screen in the corner of this one.
class DockPanel {
public:
    DockPanel(int top, int right, int bottom) {
        const bool bar = top > 0;
        window_ = XCreateSimpleWindow(x(), root(), bar ? 0 : kScreenWidth - 1, bar ? 0 : kScreenHeight - 1,
                                      bar ? unsigned(kScreenWidth - right) : 1u, bar ? unsigned(top) : 1u, 0, 0,
                                      0x3c3c46);
        // Where it asks to be: openbox would otherwise place it as it likes.
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = bar ? 0 : kScreenWidth - 1;
        hints.y = bar ? 0 : kScreenHeight - 1;
        XSetWMNormalHints(x(), window_, &hints);
        const Atom dock = XInternAtom(x(), "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(x(), window_, XInternAtom(x(), "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dock), 1);
        // left, right, top, bottom, then each edge's extent along it.
        const long strut[12] = {0, right, top, bottom, 0, 0, 0, kScreenHeight - 1, 0, kScreenWidth - 1, 0, kScreenWidth - 1};
        XChangeProperty(x(), window_, XInternAtom(x(), "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(x(), window_, XInternAtom(x(), "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
        XMapWindow(x(), window_);
        XFlush(x());
    }
    ~DockPanel() {
        XDestroyWindow(x(), window_);
        XFlush(x());
    }
    DockPanel(const DockPanel&) = delete;
    DockPanel& operator=(const DockPanel&) = delete;

private:
    Window window_ = 0;
};

QRect qtWorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Saves the screen's `frame` as <folder>/<name>-<width>x<height>.png when
// JH_SCREENSHOTS names a folder: the overlay as the user sees it, over what is beneath.
void saveShot(const QRect& frame, const std::string& name) {
    saveFramebufferShot(frame, name + "-" + std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
}

struct WorkAreaCase {
    const char* name;
    int top, right, bottom;  // the struts on this 1565 × 1005 screen
};
void PrintTo(const WorkAreaCase& row, std::ostream* out) { *out << row.name; }

class OverlayFitsOnX11 : public ::testing::TestWithParam<WorkAreaCase> {
protected:
    void SetUp() override {
        if (!desktop()) desktop() = std::make_unique<Desktop>();
        ASSERT_NO_FATAL_FAILURE(setCompositor(false));
    }
};

TEST_P(OverlayFitsOnX11, EachOverlayLiesWholeInTheWorkAreaCaptionIncludedAndShrinksOnlyWhenItMust) {
    const WorkAreaCase& row = GetParam();
    // What the user works on, in one colour, so the overlay's ink stands out.
    XSetWindowBackground(x(), root(), (unsigned long)(kWindowColour.r << 16 | kWindowColour.g << 8 | kWindowColour.b));
    XClearWindow(x(), root());
    std::optional<DockPanel> dock;
    if (row.top || row.right || row.bottom) dock.emplace(row.top, row.right, row.bottom);
    const QRect frame(0, 0, kScreenWidth - row.right, kScreenHeight - row.bottom);  // the screen it stands for
    const QRect area = frame.adjusted(0, row.top, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return qtWorkArea() == area; }))
        << "the work area is " << qtWorkArea().width() << "x" << qtWorkArea().height() << "+" << qtWorkArea().x() << "+"
        << qtWorkArea().y();

    qt::QtMainQueue queue;
    qt::QtScreens screens;
    QtOverlayPanelFactory panels(nullptr);
    ControllerOverlayController overlay(queue, screens, &panels);
    const auto profiles = ControllerProfile::defaults();
    // Every profile named as long as an import takes, in wide letters or wide CJK.
    const auto named = [&](const std::string& unit) {
        auto list = profiles;
        for (ControllerProfile& p : list) {
            p.name.clear();
            for (int i = 0; i < 80; ++i) p.name += unit;
        }
        return list;
    };
    const auto latin = named("W"), cjk = named("\u6F22");
    struct Overlay {
        const char* name;
        ControllerOverlayController::Size size;
        std::function<void()> show;
    };
    const Overlay overlays[] = {
        {"profile-wheel", ControllerOverlayController::wheelSize,
         [&] { overlay.showProfileWheel(profiles, ProfileWheelSlot::defaults(), ProfileKind::codex, 2); }},
        {"profile-wheel-long-latin", ControllerOverlayController::wheelSize,
         [&] { overlay.showProfileWheel(latin, ProfileWheelSlot::defaults(), ProfileKind::codex, 2); }},
        {"profile-wheel-long-cjk", ControllerOverlayController::wheelSize,
         [&] { overlay.showProfileWheel(cjk, ProfileWheelSlot::defaults(), ProfileKind::codex, 2); }},
        {"reasoning-step", ControllerOverlayController::reasoningSize,
         [&] {
             overlay.showReasoningStep(profiles[0].name, ControllerOverlayTask{"Fix the build", CodexTaskState::thinking},
                                       ReasoningStep::smarter);
         }},
        {"controller-context", ControllerOverlayController::contextSize,
         [&] {
             overlay.showContext(profiles[0], ControllerOverlayTask{"Fix the build", CodexTaskState::thinking}, profiles,
                                 ProfileWheelSlot::defaults());
         }},
    };
    for (const Overlay& o : overlays) {
        SCOPED_TRACE(o.name);
        const auto [panel, rect] = showWithPointerAt({area.x() + 40, area.bottom() - 40}, o.show);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(area.contains(rect)) << "the panel " << rect.width() << "x" << rect.height() << "+" << rect.x()
                                         << "+" << rect.y();
        // Its own size where it fits, else shrunk whole to the work area's tighter side.
        const double scale = std::min({1.0, area.width() / o.size.width, area.height() / o.size.height});
        EXPECT_EQ(rect.width(), std::lround(o.size.width * scale));
        EXPECT_EQ(rect.height(), std::lround(o.size.height * scale));

        // Drawn: its dark middle stands over the colour beneath.
        const QPoint middle = rect.center();
        EXPECT_TRUE(pumpUntil([&] { return screenPixel(middle.x(), middle.y()).distance(kWindowColour) > 150; }))
            << "the overlay's middle shows " << screenPixel(middle.x(), middle.y());
        if (std::string_view(o.name).starts_with("profile-wheel")) {
            // "Release Options to switch", 331 + 4 … 26 below the wheel's centre, is
            // on the screen in light ink.
            const double top = rect.y() + (380 + 335) * scale, bottom = rect.y() + (380 + 357) * scale;
            EXPECT_LE(bottom, area.bottom() + 1);
            const int cx = rect.x() + rect.width() / 2;
            const auto lightInk = [&] {
                const QImage band = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, cx - 120, int(top), 240, int(bottom - top))
                                        .toImage();
                int count = 0;
                for (int py = 0; py < band.height(); ++py)
                    for (int px = 0; px < band.width(); ++px) {
                        const QColor c = band.pixelColor(px, py);
                        count += c.red() > 150 && c.green() > 150 && c.blue() > 150;
                    }
                return count;
            };
            EXPECT_TRUE(pumpUntil([&] { return lightInk() > 100; })) << "the caption's ink: " << lightInk();
        }
        saveShot(frame, std::string(o.name) + (row.top ? "-under-a-panel" : ""));
        overlay.hide();
        EXPECT_TRUE(pumpUntil([&] { return !panel->isVisible() && !viewableRect(Window(panel->winId())); }))
            << "the overlay did not go away";
    }
}

INSTANTIATE_TEST_SUITE_P(WorkArea, OverlayFitsOnX11,
                         ::testing::Values(WorkAreaCase{"Screen1565x1005", 0, 0, 0},
                                           WorkAreaCase{"Screen1366x768", 0, kScreenWidth - 1366, kScreenHeight - 768},
                                           WorkAreaCase{"Screen1280x720", 0, kScreenWidth - 1280, kScreenHeight - 720},
                                           WorkAreaCase{"Screen1280x720UnderA28PixelPanel", 28, kScreenWidth - 1280,
                                                        kScreenHeight - 720}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jh::test
