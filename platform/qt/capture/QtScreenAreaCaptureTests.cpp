/*
 * Exercises screen area capture and the clipboard on a private X display, with Qt as one client,
 * the fixture's Xlib connection as a second and xclip as a separate process. The fixture paints a
 * known pattern on the root window, posts synthetic input through XTest and reads the screen back
 * through Xlib, so results are compared with what the X server itself reports. Everything Qt does
 * happens on the test's thread, so a test must run Qt's events through `pump` or `settle` before
 * it looks at an outcome.
 */
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtScreenAreaCapture.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/XTestFixture.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>
// After gtest and Qt: Xlib defines macros such as None, Bool and Status.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef Status  // Xlib's macro would hide our own type
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

namespace jh {
namespace {

using namespace std::chrono_literals;
using testsupport::XSession;
using testsupport::TestWindow;

// The root's test pattern: every pixel differs from its neighbours.
std::uint32_t pattern(int x, int y) {
    // Red is x·7, green y·5 and blue x + y, each kept to its low 8 bits. For (299, 249): 2093
    // gives 45, 1245 gives 221 and 548 gives 36, so the pixel is 0x2DDD24. A capture shifted by a
    // single pixel therefore cannot compare equal.
    return (std::uint32_t((x * 7) & 255) << 16) | (std::uint32_t((y * 5) & 255) << 8) | std::uint32_t((x + y) & 255);
}

// A private display with Qt on it, for one test.
struct QtOnX {
    XSession session;
    std::unique_ptr<QApplication> app;

    // The order matters: the display must be running and in the environment, and the platform
    // chosen, before QApplication connects.
    explicit QtOnX(bool windowManager) : session({.windowManager = windowManager}) {
        session.exportToEnvironment();
        qputenv("QT_QPA_PLATFORM", "xcb");
        // QApplication keeps referring to `argc` and `argv` for its whole life, so they are static
        // rather than locals of this constructor.
        static int argc = 1;
        static char name[] = "jh-platform-qt-tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        paintRootPattern();
    }
    // Qt must close its connection while the X server is still running; `session` is destroyed
    // only after this body.
    ~QtOnX() {
        app.reset();
        qunsetenv("QT_QPA_PLATFORM");
    }

    Display* x() const { return session.connection(); }

    void paintRootPattern() {
        Display* d = x();
        const int screen = DefaultScreen(d);
        const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
        // The pattern packs 8 bits per channel, which the pixmap and image calls below pass on as
        // depth 24.
        ASSERT_EQ(DefaultDepth(d, screen), 24);
        const Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), unsigned(w), unsigned(h), 24);
        XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
        // Allocated with malloc because XDestroyImage releases the pixel data together with the
        // image. The size uses `bytes_per_line`, which Xlib worked out from the 0 passed above, as
        // rows may be padded.
        image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * h));
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) XPutPixel(image, px, py, pattern(px, py));
        GC gc = XCreateGC(d, pixmap, 0, nullptr);
        XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
        XFreeGC(d, gc);
        XDestroyImage(image);
        // As the root's background, the pattern is repainted by the server wherever a window
        // uncovers it; XClearWindow makes it visible now.
        XSetWindowBackgroundPixmap(d, DefaultRootWindow(d), pixmap);
        XClearWindow(d, DefaultRootWindow(d));
        // The server keeps the pixmap for as long as the background uses it, so our own reference
        // can go.
        XFreePixmap(d, pixmap);
        // Waits until the server has carried out the drawing, since Qt reads the screen over
        // another connection with no ordering between the two.
        XSync(d, False);
    }

    // What the screen shows in a rectangle, read by X itself.
    QImage screenRegion(int rx, int ry, int w, int h) const {
        XImage* image = XGetImage(x(), DefaultRootWindow(x()), rx, ry, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        QImage out(w, h, QImage::Format_RGBA8888);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const unsigned long p = XGetPixel(image, px, py);
                // `qRgb` sets alpha to 255, so the image can equal an opaque RGBA capture.
                out.setPixel(px, py, qRgb(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)));
            }
        XDestroyImage(image);
        return out;
    }

    // Runs Qt's events until `until` holds; the display and the clipboard's other
    // clients are other processes, hence the process guard.
    void pump(const std::function<bool()>& until, std::chrono::milliseconds guard = jh::test::processGuard) {
        // Running out of time is not reported here: the loop just ends, and callers check the
        // condition again afterwards.
        const auto deadline = std::chrono::steady_clock::now() + jh::test::scaled(guard);
        while (!until() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(2ms);
        }
    }
    // The condition never holds, so the full scaled time passes. This gives a late, unwanted event
    // the chance to arrive before a test claims that nothing happened.
    void settle() { pump([] { return false; }, 150ms); }

    // Synthetic input, as the pointer service posts it.
    void moveTo(int px, int py) {
        // Screen -1 means the one the pointer is on. The flush matters because Xlib would
        // otherwise hold the request in its buffer.
        XTestFakeMotionEvent(x(), -1, px, py, 0);
        XFlush(x());
    }
    void button(bool press) {
        XTestFakeButtonEvent(x(), 1, press ? True : False, 0);
        XFlush(x());
    }
    void key(const char* name) {
        const KeyCode code = XKeysymToKeycode(x(), XStringToKeysym(name));
        XTestFakeKeyEvent(x(), code, True, 0);
        XTestFakeKeyEvent(x(), code, False, 0);
        XFlush(x());
    }

    // Runs a program on the display and returns what it printed, serving our
    // clipboard meanwhile (another client reads it from us).
    std::string run(const std::vector<std::string>& argv) {
        // Output goes to a numbered file rather than a pipe, so a large image cannot block the
        // program on a full pipe while this process is serving its clipboard request.
        const std::string output = session.folder() + "/out-" + std::to_string(outputs_++);
        std::vector<std::string> environment = session.environmentFor({});
        std::vector<char*> args, env;
        // posix_spawn takes pointers to non-const characters but leaves the strings alone. `args`
        // and `env` only point into `argv` and `environment`, which must stay unchanged until the
        // spawn.
        for (auto& a : const_cast<std::vector<std::string>&>(argv)) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : environment) env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << argv[0] << " could not be started (Debian package " << argv[0] << ")";
            return {};
        }
        int status = 0;
        bool exited = false;
        // The wait does not block, because the program may be waiting for clipboard data that only
        // this process's event loop can deliver. The assignment inside the condition is intended:
        // it records whether the child was reaped.
        pump([&] { return exited = waitpid(pid, &status, WNOHANG) == pid; });
        if (!exited) {
            ::kill(pid, SIGKILL);
            // A killed child still has to be reaped, and here blocking is fine because it no
            // longer needs our answers.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << argv[0] << " did not finish";
        }
        std::ifstream in(output, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The root's _NET_ACTIVE_WINDOW; 0 when unset.
    unsigned long activeWindow() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long id = 0;
        // Asks for one 32-bit item. Xlib hands format 32 data back as an array of unsigned long,
        // even where that is 64 bits wide, hence the cast below.
        if (XGetWindowProperty(x(), DefaultRootWindow(x()), XInternAtom(x(), "_NET_ACTIVE_WINDOW", False), 0, 1,
                               False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            id = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return id;
    }

private:
    int outputs_ = 0;
};

QImage asQImage(const ScreenshotImage& image) {
    // The QImage constructor only wraps the caller's bytes; `copy` makes the result own its
    // pixels, so it may outlive `image`. Rows are taken as tightly packed, 4 bytes per pixel.
    return QImage(image.rgba.data(), image.pixelWidth, image.pixelHeight, image.pixelWidth * 4, QImage::Format_RGBA8888)
        .copy();
}

// Drags from (100, 100) to (300, 250) and expects 200 × 150 pixels: the release point is outside
// the area, whose last pixel is (299, 249). Without a window manager the window ends at row 239,
// so the area holds both window content and root pattern.
void dragCopiesExactlyThatRegion(bool windowManager) {
    QtOnX x(windowManager);
    TestWindow window(x.session, "JhPattern", "pattern", ::getpid());  // at 40, 40, 320 × 200
    x.settle();
    // Read before the capture starts, so nothing the capture itself puts on screen can get into
    // the reference.
    const QImage expected = x.screenRegion(100, 100, 200, 150);
    // The pattern shows where the window does not cover it.
    EXPECT_EQ(expected.pixel(199, 149), (0xFFu << 24) | pattern(299, 249));

    QtClipboard clipboard;
    QtScreenAreaCapture capture(clipboard);
    const auto count = clipboard.changeCount();
    const auto activeBefore = x.activeWindow();
    if (windowManager) {
        EXPECT_EQ(activeBefore, window.id());  // openbox focused the new window
    }
    x.moveTo(100, 100);
    ASSERT_TRUE(capture.begin()) << "the grabs must be taken before begin() returns";
    EXPECT_TRUE(capture.isOpen());
    // The press comes at once, before Qt has had any chance to run.
    x.button(true);
    x.moveTo(180, 160);
    x.moveTo(300, 250);
    x.button(false);
    x.pump([&] { return !capture.isOpen(); });
    EXPECT_FALSE(capture.isOpen());
    // Awaited separately from the closing, so the test does not depend on the copy being announced
    // by the time the capture reports itself closed.
    x.pump([&] { return clipboard.changeCount() != count; });

    const auto copied = clipboard.readImage();
    ASSERT_TRUE(copied);
    EXPECT_EQ(asQImage(*copied), expected);

    // A second client reads the same pixels from us.
    QImage fromOther;
    const std::string png = x.run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_TRUE(fromOther.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"));
    // PNG is lossless, so the pixels can match exactly, but QImages of different formats compare
    // unequal, hence the conversion.
    EXPECT_EQ(fromOther.convertToFormat(QImage::Format_RGBA8888), expected);

    // The application in front stays in front, and the window below saw nothing of the drag.
    EXPECT_EQ(x.activeWindow(), activeBefore);
    window.pump();
    EXPECT_TRUE(window.buttons().empty());
    EXPECT_EQ(x.session.pressedPointerButtons(), 0u);
}

TEST(QtScreenAreaCapture, DragCopiesExactlyThatRegion) { dragCopiesExactlyThatRegion(false); }
TEST(QtScreenAreaCapture, DragCopiesExactlyThatRegionUnderOpenbox) { dragCopiesExactlyThatRegion(true); }

// Puts a known 2 × 1 image on the clipboard, ends a capture in three ways and expects the same
// bytes and the same change count each time. One capture object serves all cases, so each new
// `begin` also shows that the previous ending released the grabs.
TEST(QtScreenAreaCapture, EscapeCancelAndAClickWithoutAreaLeaveTheClipboard) {
    QtOnX x(false);
    QtClipboard clipboard;
    QtScreenAreaCapture capture(clipboard);
    ScreenshotImage before;
    before.pixelWidth = 2;
    before.pixelHeight = 1;
    before.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
    ASSERT_TRUE(clipboard.writeImage(before));
    // Lets the notices of our own write pass, so they are not counted as a change during the first
    // case.
    x.settle();

    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"Escape", [&] { x.key("Escape"); }},
        {"cancel()", [&] { capture.cancel(); }},
        {"a click without an area",
         [&] {
             // Press and release at the same point span an area of zero width and height.
             x.moveTo(50, 50);
             x.button(true);
             x.button(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto count = clipboard.changeCount();
        ASSERT_TRUE(capture.begin());
        c.end();
        x.pump([&] { return !capture.isOpen(); });
        EXPECT_FALSE(capture.isOpen());
        // The capture has closed by now, but a copy could still follow, so the count is compared
        // only after a pause.
        x.settle();
        EXPECT_EQ(clipboard.changeCount(), count);
        ASSERT_TRUE(clipboard.readImage());
        EXPECT_EQ(clipboard.readImage()->rgba, before.rgba);
    }
    capture.cancel();  // harmless when closed
}

// The fixture's connection is a different X client from Qt's, so its active pointer grab makes the
// server refuse Qt's. The start must then fail with its message and leave nothing open, and the
// same object must work once the pointer is free.
TEST(QtScreenAreaCapture, ARefusedGrabFailsTheStart) {
    QtOnX x(false);
    QtClipboard clipboard;
    QtScreenAreaCapture capture(clipboard);
    // Another client holds the pointer (a menu open elsewhere, say).
    ASSERT_EQ(XGrabPointer(x.x(), DefaultRootWindow(x.x()), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0,
                           CurrentTime),
              GrabSuccess);
    XSync(x.x(), False);
    const jh::Status started = capture.begin();
    EXPECT_FALSE(started);
    EXPECT_EQ(started.error, "Could not take the pointer and keyboard for the screen capture");
    EXPECT_FALSE(capture.isOpen());
    XUngrabPointer(x.x(), CurrentTime);
    // XUngrabPointer is only buffered; without this round trip Qt's grab could reach the server
    // first and be refused again.
    XSync(x.x(), False);
    ASSERT_TRUE(capture.begin());  // once the pointer is free again
    capture.cancel();
}

// Follows text through a change of owner: xclip offers it, a snapshot copies it here, an image
// replaces it, and `restore` offers it again from this process.
TEST(QtClipboard, ChangeCountAndSnapshotWhenAnotherClientOwnsIt) {
    QtOnX x(false);
    QtClipboard clipboard;
    const std::string file = x.session.folder() + "/text";
    std::ofstream(file) << "hello from another client";
    const auto count = clipboard.changeCount();
    // With -quiet xclip stays in the foreground, so the process started is the one that owns the
    // selection and the one stopped below. The count is read before it starts, so its change
    // cannot be missed.
    const pid_t owner = x.session.spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", file});
    x.pump([&] { return clipboard.changeCount() != count; });
    EXPECT_NE(clipboard.changeCount(), count);

    const ClipboardSnapshot snapshot = clipboard.snapshot();
    ASSERT_EQ(snapshot.items.size(), 1u);
    bool hasText = false;
    for (const auto& r : snapshot.items[0]) {
        EXPECT_FALSE(QtClipboard::isBookkeepingType(r.type)) << r.type;
        if (r.type == "text/plain")
            hasText = std::string(r.data.begin(), r.data.end()) == "hello from another client";
    }
    EXPECT_TRUE(hasText);

    // We take the clipboard over with an image, then put the other client's text back.
    ScreenshotImage image;
    image.pixelWidth = 1;
    image.pixelHeight = 1;
    image.rgba = {9, 8, 7, 255};
    // Putting an image in between means the text read later can only come from `restore`, and the
    // null `readImage` shows that the image is gone.
    ASSERT_TRUE(clipboard.writeImage(image));
    clipboard.restore(snapshot);
    x.settle();
    EXPECT_EQ(x.run({"xclip", "-selection", "clipboard", "-o"}), "hello from another client");
    EXPECT_EQ(clipboard.readImage(), nullptr);
    x.session.stop(owner);

    EXPECT_FALSE(clipboard.writeImage(ScreenshotImage{}));  // no pixels: refused, in words
}

}  // namespace
}  // namespace jh
