/*
 * Answers questions about X11 windows from properties on the server, with a second source for
 * process and title when the first gives nothing usable. Property reads share one helper that runs
 * under withoutXErrors, so a window that has vanished gives an empty result instead of ending the
 * process. That guard swaps the process-wide Xlib error handler and keeps its state in two plain
 * variables, so guarded calls must not overlap on different threads.
 */
#include "platform/linux/x11/X11Ewmh.h"

#include "platform/linux/x11/ApplicationAliases.h"

#include "platform/linux/x11/XlibIncludes.h"
#include <unicode/unistr.h>

namespace jh::x11 {
namespace {

// Owns the buffer Xlib allocates, so early returns need no cleanup. Pass it by reference, since a
// copy would free the buffer twice.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() {
        if (data) XFree(data);
    }
};

// The length counts 32-bit units: the default 1024 reads at most 4096 bytes and cuts longer
// values. A property of another type comes back with no items, so the count check rejects it.
bool read(Display* d, Window w, const char* name, Atom type, Property& p, long length = 1024) {
    unsigned long after = 0;
    bool ok = false;
    withoutXErrors(d, [&] {
        ok = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, length, False, type, &p.type, &p.format,
                                &p.count, &after, &p.data) == Success;
    });
    return ok && p.data && p.count > 0;
}

// Non-null while a guard is active, which is how a nested call is recognised.
Display* errorDisplay = nullptr;
bool errorSeen = false;

int recordError(Display* d, XErrorEvent*) {
    if (d == errorDisplay) errorSeen = true;
    return 0;
}

}  // namespace

bool withoutXErrors(Display* display, const std::function<void()>& body) {
    // Nested use keeps the outer handler in place.
    if (errorDisplay) {
        // Errors raised here on the guarded display are counted for the outermost call, not in
        // this return value.
        body();
        return true;
    }
    errorDisplay = display;
    errorSeen = false;
    auto* previous = XSetErrorHandler(recordError);
    body();
    // Errors arrive asynchronously; this round trip delivers those of the body while recordError
    // is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    errorDisplay = nullptr;
    return !errorSeen;
}

std::optional<Window> activeWindow(Display* d) {
    Property p;
    if (!read(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW, p, 1) || p.format != 32) return std::nullopt;
    // Xlib hands out format 32 items as unsigned long, which is 8 bytes on 64-bit Linux, so they
    // must not be read as 32-bit integers.
    const Window w = *reinterpret_cast<unsigned long*>(p.data);
    if (w == 0) return std::nullopt;
    return w;
}

std::optional<WindowClass> windowClass(Display* d, Window w) {
    XClassHint hint{};
    bool ok = false;
    withoutXErrors(d, [&] { ok = XGetClassHint(d, w, &hint) != 0; });
    if (!ok) return std::nullopt;
    WindowClass result{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

std::optional<std::int64_t> windowProcess(Display* d, Window w) {
    {
        Property p;
        if (read(d, w, "_NET_WM_PID", XA_CARDINAL, p, 1) && p.format == 32) {
            const auto pid = static_cast<std::int64_t>(*reinterpret_cast<unsigned long*>(p.data));
            if (pid > 0) return pid;
        }
    }
    int event = 0, error = 0;
    if (!XResQueryExtension(d, &event, &error)) return std::nullopt;
    XResClientIdSpec client{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<std::int64_t> pid;
    withoutXErrors(d, [&] {
        if (XResQueryClientIds(d, 1, &client, &count, &values) != Success) return;
        for (long i = 0; i < count; ++i) {
            const pid_t found = XResGetClientPid(&values[i]);
            // An entry without a process id yields -1 and is skipped; of several positive ids the
            // last one wins.
            if (found > 0) pid = found;
        }
        XResClientIdsDestroy(count, values);
    });
    return pid;
}

std::string validUtf8(const std::string& bytes) {
    std::string out;
    icu::UnicodeString::fromUTF8(bytes).toUTF8String(out);
    return out;
}

std::optional<std::string> windowTitle(Display* d, Window w) {
    {
        Property p;
        if (read(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False), p) && p.format == 8) {
            return validUtf8(std::string(reinterpret_cast<char*>(p.data), p.count));
        }
    }
    XTextProperty text{};
    bool ok = false;
    withoutXErrors(d, [&] { ok = XGetWMName(d, w, &text) != 0; });
    if (!ok || !text.value) return std::nullopt;
    std::optional<std::string> title;
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted, so a partly converted title
    // is still accepted; failures are negative.
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list && count > 0) {
        title = validUtf8(list[0]);
    }
    if (list) XFreeStringList(list);
    XFree(text.value);
    return title;
}

std::vector<Window> clientWindows(Display* d) {
    Property p;
    std::vector<Window> windows;
    if (!read(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW, p, 4096) || p.format != 32) return windows;
    const auto* ids = reinterpret_cast<unsigned long*>(p.data);
    windows.assign(ids, ids + p.count);
    return windows;
}

std::optional<std::string> windowBundleIdentifier(Display* d, Window w) {
    const auto cls = windowClass(d, w);
    if (!cls) return std::nullopt;
    return bundleIdentifierForWindowClass(cls->name, cls->instance);
}

}  // namespace jh::x11
