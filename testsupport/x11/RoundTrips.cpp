#include "testsupport/x11/RoundTrips.h"

#include <dlfcn.h>

namespace {

thread_local std::uint64_t waits = 0;
// libxcb may look for the same reply more than once (Xlib asks again after
// reading events); one request is one round trip.
thread_local std::uint64_t lastRequest = ~std::uint64_t{0};

void count(std::uint64_t request) {
    if (request == lastRequest) return;
    lastRequest = request;
    ++waits;
}

}  // namespace

extern "C" {
struct xcb_connection_t;
struct xcb_generic_error_t;

// Every Xlib reply goes through one of these two.
void* xcb_wait_for_reply64(xcb_connection_t* c, std::uint64_t request, xcb_generic_error_t** e) {
    using Next = void* (*)(xcb_connection_t*, std::uint64_t, xcb_generic_error_t**);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "xcb_wait_for_reply64"));
    count(request);
    return next(c, request, e);
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    using Next = void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "xcb_wait_for_reply"));
    count(request);
    return next(c, request, e);
}
}

namespace jh::testsupport {

std::uint64_t roundTrips() { return waits; }

}  // namespace jh::testsupport
