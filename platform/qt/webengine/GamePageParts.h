#pragma once
// The QObjects behind WebEngineGamePage (moc needs them in a header).

#include "platform/GamePage.h"
#include "support/LogLineBudget.h"

#include <QJsonValue>
#include <QObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace jh::qt {

// Serves only regular files under the root, read whole, with a known type.
class GamePageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    GamePageSchemeHandler(std::filesystem::path root, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::filesystem::path root_;
};

// Blocks every request but those for the game scheme's own files (and the text shown
// when they are missing): no file:, no web, no socket.
class GamePageRequestFence : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool allows(const QUrl& url, bool mainFrame);
};

// The one object on the web channel: the page's messages arrive here.
class GamePageChannelObject : public QObject {
    Q_OBJECT
public:
    explicit GamePageChannelObject(std::shared_ptr<GamePageEvents> events, QObject* parent)
        : QObject(parent), events_(std::move(events)) {}

public Q_SLOTS:
    void postMessage(const QString& handler, const QJsonValue& body);

private:
    std::shared_ptr<GamePageEvents> events_;
};

// Asks the listener about every navigation; logs the page's console lines within the
// budget, and once a second how many it dropped.
class GameWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    GameWebPage(std::shared_ptr<GamePageEvents> events, QWebEngineProfile* profile, QObject* parent);
    ~GameWebPage() override;

    // The text `setHtml` shows arrives as a data: navigation of its own: let that one through.
    void showHtml(const QString& html);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    void logDropped();

    std::shared_ptr<GamePageEvents> events_;
    bool htmlPending_ = false;
    LogLineBudget consoleBudget_;
    QTimer droppedReport_;
};

}  // namespace jh::qt
