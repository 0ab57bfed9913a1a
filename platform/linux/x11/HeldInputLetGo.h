#pragma once
// The let-go that does not need the main thread. On a display connection of its own
// (xcb, so it shares no state with the injector's Xlib connection), it first lets go
// of what a dead instance left held on the display and restores what it changed,
// before this process posts anything; then its own thread waits for a signal
// number written to `triggerDescriptor()` (from a signal handler: one write), lets go
// of everything this process's record lists, restores what the record says was
// changed, and ends the process with status 128 + that number. So a second quitting
// signal ends the process holding nothing, even with the main thread stuck.

#include "platform/Logger.h"
#include "platform/linux/x11/HeldInputRecord.h"

#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace jh::x11 {

struct LetGoOutcome {
    std::string refusal;  // set: the record was not acted on at all
    unsigned keys = 0, buttons = 0, repeats = 0, spares = 0;
    std::vector<std::string> skipped;  // entries a check left alone, with why
};

// Lets go of what `held` lists on `connection` and restores what it changed, once it
// has checked the record against the server (its keycodes in the server's range, a
// spare keycode still carrying what the record says it was given). Ends with a
// round trip, so all of it has taken effect when it returns.
LetGoOutcome letGoOf(xcb_connection_t* connection, const HeldInputLayout& held);

class HeldInputLetGo {
public:
    // Connects to `displayName` (empty: $DISPLAY). Without a connection it logs why and
    // has no trigger (-1).
    HeldInputLetGo(HeldInputRecord& record, const std::string& displayName, Logger logger);
    ~HeldInputLetGo();
    HeldInputLetGo(const HeldInputLetGo&) = delete;
    HeldInputLetGo& operator=(const HeldInputLetGo&) = delete;

    // The pipe a signal handler writes the signal's number to (one byte, not 0).
    int triggerDescriptor() const { return pipe_[1]; }

private:
    void run();

    HeldInputRecord& record_;
    Logger logger_;
    xcb_connection_t* connection_ = nullptr;
    int pipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace jh::x11
