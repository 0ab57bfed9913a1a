#pragma once
// The page process's own network: a network namespace in which nothing but a
// loopback interface exists, and that one down. Made first thing in its main, while
// it has one thread, before anything else starts. No Qt.
//
// Such a namespace also cuts the process off from an X server reached over TCP or
// through an abstract socket, and leaves it the display's socket file, which may be
// another server's. So a throw-away child makes the same namespaces first and, when
// the page needs the program's display, looks from inside for the window the program
// gave, carrying its one-time value; only what that child could make whole, on the
// program's display, is made in the process itself. Otherwise the second wall alone
// holds, and the fence's line says why.

#include "platform/GamePageWire.h"

#include <optional>
#include <string>

struct xcb_connection_t;

namespace jh::qt {

// The display the page's window must be on: the program's, known by the window it gave
// carrying the one-time value (kPageWindowTokenProperty).
struct PageDisplay {
    std::string name;  // DISPLAY, as the process got it
    unsigned long window = 0;
    std::string token;
};

struct FenceOutcome {
    bool ownNamespace = false;  // false: the second wall alone holds
    // Namespaces were made but not whole (an id map refused): the process must not run.
    bool broken = false;
    std::string why;  // how it was made, or why it could not be
};

// Enters a network namespace of its own, when `fence` asks for one and it keeps
// `display` (when there is one) in reach. A normal user needs a user namespace for it,
// which maps the user's own ids to themselves (mapped to root, Chromium refuses to run
// sandboxed); root needs none, and takes one (root mapped to itself) only where the
// network namespace alone is refused.
FenceOutcome enterNetworkFence(PageFence fence, const std::optional<PageDisplay>& display);

// The line the process logs once about its fence, kPageFenceLine first.
std::string fenceLine(const FenceOutcome& outcome);

// Whether the server `connection` reached holds `display`'s window with its value;
// `why` says why not.
bool onProgramsServer(xcb_connection_t* connection, const PageDisplay& display, std::string& why);

// Connects to `display` as it is named, and checks it is the program's server.
struct DisplayReach {
    bool connected = false;
    bool programs = false;
    std::string why;  // when not the program's
};
DisplayReach reachProgramsDisplay(const PageDisplay& display);

// Whether `display` (as DISPLAY names it) is reached over TCP.
bool displayOverTcp(const std::string& display);

// A loopback TCP port bound and never listened on, held for the process's life: the
// proxy WebRTC's TCP is sent to, a port nothing else can listen on. 0 when none.
int holdProxyPort();

}  // namespace jh::qt
