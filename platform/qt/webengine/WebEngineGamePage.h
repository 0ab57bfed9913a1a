#pragma once
// The game page on Qt WebEngine: an off-the-record profile serving the page's own
// files under the game scheme, a web channel standing in for the page's message
// handlers, navigation asked of the listener, and the renderer's end reported.
// The page is deleted before its profile. Main thread only.

#include "platform/GamePage.h"

#include <QPointer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace jh::qt {

// WebEngine's flags for the page, its second wall inside any namespace. WebRTC sends
// its STUN and TURN, and WebTransport its QUIC, from sockets of their own, which the
// request fence never sees: WebTransport goes, WebRTC sends no UDP, and its TCP (TURN
// over TCP) goes to a proxy on `proxyPort` of loopback, a port the page's process
// holds bound and never listens on, loopback included; no host name resolves. Our
// pages come from our own scheme and need no network. A profile script takes the
// WebRTC constructors from a frame's window, but from a new frame (a fresh about:blank
// frame or a popup the page makes) only once it has loaded: the page's scripts can
// still make a peer connection there right after making the frame. What keeps that
// connection in is the namespace (where the page's process has one) and the flags
// here: no UDP, its TCP to the unlistened proxy, no host name resolving. WebEngine
// reads them from the application's arguments after "--webEngineArgs", once, when its
// first profile is made.
std::vector<std::string> gamePageEngineFlags(int proxyPort);

// Registers the game scheme with WebEngine, once; before its first profile is made
// (the first page does it).
void registerGamePageScheme();

class WebEngineGamePage : public GamePage {
public:
    // Serves the regular files under `root`; the view is a child of `parent`.
    WebEngineGamePage(std::filesystem::path root, QWidget* parent);
    ~WebEngineGamePage() override;
    WebEngineGamePage(const WebEngineGamePage&) = delete;
    WebEngineGamePage& operator=(const WebEngineGamePage&) = delete;

    void setEvents(GamePageEvents events) override;
    bool loadRoot() override;
    void loadHtml(std::string_view html) override;
    void evaluate(std::string_view script) override;
    void evaluate(std::string_view script, std::function<void(Status)> answered) override;
    void reload() override;
    void detach() override;
    void setShown(bool shown) override;

    QWidget* view() const;
    // For tests that read the page's own state.
    QWebEnginePage* webPage() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace jh::qt
