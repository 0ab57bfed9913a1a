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

#include <optional>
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

// The mark of the server `connection` is on: the one its first start left on the
// root window, else a new one left there now. None when the server will not say.
std::optional<ServerMark> serverMarkOf(xcb_connection_t* connection);

// Lets go of what `held` lists on `connection` and restores what it changed, once it
// has checked the record against the server: made on this server (`server`), its
// keycodes in the server's range. A key is let go of, and its autorepeat put back,
// only while it is down on the server now, and a spare keycode is put back only
// where it carries exactly, in every group and level, what was mapped there. Ends
// with a round trip, so all of it has taken effect when it returns.
LetGoOutcome letGoOf(xcb_connection_t* connection, const HeldInputLayout& held, const ServerMark& server);

class HeldInputLetGo {
public:
    // Connects to `displayName` (empty: $DISPLAY), lets go of the record's leftover and
    // renews the record for this server. Without a connection it logs why, leaves the
    // record's file as it found it, and has no trigger (-1).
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
