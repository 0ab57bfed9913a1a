#pragma once
// Counts the round trips Xlib makes on this thread: every request whose reply the
// client waited for (XSync included), whatever connection it was on. Linking this
// file wraps libxcb's reply wait for the whole binary, so it belongs to tests and
// benchmarks only.

#include <cstdint>

namespace jh::testsupport {

// Round trips made by the calling thread so far.
std::uint64_t roundTrips();

// Round trips made by the calling thread while `body` ran.
template <typename Body>
std::uint64_t roundTripsOf(Body&& body) {
    const std::uint64_t before = roundTrips();
    body();
    return roundTrips() - before;
}

}  // namespace jh::testsupport
