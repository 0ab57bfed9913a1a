#pragma once
// The page process's own network: a network namespace in which nothing but a
// loopback interface exists, and that one down. Made first thing in its main, while
// it has one thread, before anything else starts. No Qt.

#include "platform/GamePageWire.h"

#include <string>

namespace jh::qt {

struct FenceOutcome {
    bool ownNamespace = false;  // false: the second wall alone holds
    std::string why;            // how it was made, or why it could not be
};

// Enters a network namespace of its own, when `fence` asks for one. A normal user
// needs a user namespace for it, which maps the user's own ids to themselves (mapped
// to root, Chromium refuses to run sandboxed); root needs none, and takes one (root
// mapped to itself) only where the network namespace alone is refused.
FenceOutcome enterNetworkFence(PageFence fence);

// The line the process logs once about its fence, kPageFenceLine first.
std::string fenceLine(const FenceOutcome& outcome);

// A loopback TCP port bound and never listened on, held for the process's life: the
// proxy WebRTC's TCP is sent to, a port nothing else can listen on. 0 when none.
int holdProxyPort();

}  // namespace jh::qt
