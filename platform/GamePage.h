#pragma once
// The web page a small game runs in, as the views see it: load the page's own
// files from its root (or an HTML text), run scripts in it with or without an
// answer, reload it after its content process ends, and hear what it posts.
// Every event and answer arrives on the main thread. Main thread only.

#include "support/Json.h"
#include "support/Status.h"

#include <functional>
#include <string>
#include <string_view>

namespace jh {

// The page's own files are served under this URL scheme ("joyharbor-game://tiltrun/index.html");
// it stands for a file URL with read access to the page's folder.
inline constexpr std::string_view kGamePageScheme = "joyharbor-game";
inline constexpr std::string_view kGamePageUrl = "joyharbor-game://tiltrun/index.html";

struct GamePageEvents {
    // The page posted `body` to the message handler `handler`.
    std::function<void(std::string_view handler, const Json& body)> message;
    // The page's content process ended; the page shows nothing until reloaded.
    std::function<void()> processEnded;
    // Asked before every navigation, the first load included; false cancels it.
    std::function<bool(std::string_view url)> allowNavigation;
};

class GamePage {
public:
    virtual ~GamePage() = default;

    // Events go to `events` from now on until `detach()`.
    virtual void setEvents(GamePageEvents events) = 0;
    // Loads "index.html" from the page's root; false, loading nothing, when it is not there.
    virtual bool loadRoot() = 0;
    // Shows `html` with no base URL.
    virtual void loadHtml(std::string_view html) = 0;
    // Runs `script` and forgets it.
    virtual void evaluate(std::string_view script) = 0;
    // Runs `script`, a call whose value is not wanted, and tells whether it ran: a
    // failure says why (the call threw, or the page went away before answering).
    virtual void evaluate(std::string_view script, std::function<void(Status)> answered) = 0;
    virtual void reload() = 0;
    // No more events or answers are delivered (the page may still run a script sent after).
    virtual void detach() = 0;
    // A page not shown draws nothing (its window minimised); shown again, it repaints.
    virtual void setShown(bool shown) = 0;
};

}  // namespace jh
