#pragma once
// The game page served from a process of its own: `joyharbor-tiltrun`, started when
// the page is made, speaks the page's port over a socket pair (platform/GamePageWire.h)
// and is treated as untrusted: a malformed, oversized or unexpected message is
// dropped, with a bounded log. Its socket closing, its process ending, or a script
// whose answer is awaited left unanswered for `answerSeconds` is the port's
// `processEnded`; `reload()` then starts a new process and loads what was loaded.
// One that ends again within kQuickEndSeconds of such a restart is not started again,
// nor is a page reloaded whose renderer ends again within kQuickEndSeconds of the
// reload that followed its last end: the page tells `setRefused`'s handler, as it does
// when the process refuses to show the page at all (its text and reason cut to a
// sentence). The process and every process below it (one process group) end with the
// page, and with this program however it ends (a parent-death signal, and the
// socket's end); the program never waits for them. Its output (stderr) is read in
// bounded slices per turn of the event loop and reaches the log cut and made inert,
// within a `LogLineBudget`, at the info level.
//
// Its view is an empty widget holding one native window; on X11 the page's window is
// made a child of it and shaped to the corner radius, so it never is a top-level
// window the window manager sees; that native window carries a one-time value the
// process must find on the server it reached before it shows anything, so the page
// shows on the program's display or refuses. Offscreen (QT_QPA_PLATFORM=offscreen, inherited by
// the process) the page draws offscreen. Input the page does not use is the
// program's: a wheel turn the process hands back goes up from the place as the
// pointer's own would (with the pointer over it, at most kMostWheelsPerSecond); the
// process's windows take no keys until the user clicks into the page, which focuses
// the place, and while the place has the focus the keys the program's window gets are
// forwarded to the page; the focus leaving the place takes the keys back. Main thread
// only.
//
// Usage:
//   qt::ChildGamePage page({.root = gameRoot, .fence = PageFence::OwnNetworkNamespace,
//                           .executable = "…/joyharbor-tiltrun", .log = log, .cornerRadius = 17},
//                          parentWidget);
//   layout->addWidget(page.view());
//   page.setRefused([](std::string shown, std::string reason) { … });
//   bridge.make(page);            // the GamePage port as ever
//   page.pid();                   // the running process, 0 between processes

#include "platform/GamePage.h"
#include "platform/GamePageWire.h"
#include "platform/Logger.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace jh::qt {

struct ChildGamePageSetup {
    std::filesystem::path root;  // the page's files
    PageFence fence = PageFence::OwnNetworkNamespace;
    std::filesystem::path executable;  // joyharbor-tiltrun
    std::shared_ptr<LogSink> log;
    int cornerRadius = 0;  // of the page's window, in the view's pixels
    double answerSeconds = 8;  // the longest an awaited script's answer may take
};

class ChildGamePage : public GamePage {
public:
    static constexpr double kQuickEndSeconds = 5;
    // More wheel turns in a second than any wheel or touchpad sends: the rest are dropped.
    static constexpr int kMostWheelsPerSecond = 250;

    ChildGamePage(ChildGamePageSetup setup, QWidget* parent);
    ~ChildGamePage() override;
    ChildGamePage(const ChildGamePage&) = delete;
    ChildGamePage& operator=(const ChildGamePage&) = delete;

    void setEvents(GamePageEvents events) override;
    bool loadRoot() override;
    void loadHtml(std::string_view html) override;
    void evaluate(std::string_view script) override;
    void evaluate(std::string_view script, std::function<void(Status)> answered) override;
    void reload() override;
    void detach() override;
    void setShown(bool shown) override;

    QWidget* view() const;
    // The page's running process, 0 while there is none.
    pid_t pid() const;
    // Told, once, when the page cannot be shown: what to show in its place, and why
    // (at once, when that was known before).
    void setRefused(std::function<void(std::string shown, std::string reason)> refused);
    // For tests that read the page's own state: the value of `script`, null when it
    // threw, could not be sent as JSON or the process went first.
    void query(std::string_view script, std::function<void(Json value)> value);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace jh::qt
