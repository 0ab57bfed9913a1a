#include "platform/qt/webengine/WebEngineGamePage.h"

#include "platform/qt/webengine/GamePageParts.h"

#include "support/Unicode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace jh::qt {

namespace {

constexpr std::uintmax_t kLargestFile = 8u << 20;  // the page's files are small; a bigger one is not ours
constexpr const char* kHost = "tiltrun";

QByteArray schemeName() { return QByteArray(kGamePageScheme.data(), static_cast<qsizetype>(kGamePageScheme.size())); }

// Gives the page `window.webkit.messageHandlers.gyroGame.postMessage(body)`; what it
// posts before the channel is up waits, in order.
const char* kMessageShim = R"JS(
(function () {
  'use strict';
  const waiting = [];
  let target = null;
  function post(handler, body) {
    if (body === undefined) body = null;
    if (target) target.postMessage(handler, body);
    else waiting.push([handler, body]);
  }
  Object.defineProperty(window, 'webkit', { value: Object.freeze({
    messageHandlers: Object.freeze({
      gyroGame: Object.freeze({ postMessage: function (body) { post('gyroGame', body); } }),
    }),
  }) });
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport)) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      target = channel.objects.gyroGame;
      for (const [handler, body] of waiting.splice(0)) target.postMessage(handler, body);
    });
  }
  connect();
})();
)JS";

const char* kNoWebRtc = R"JS(
(function () {
  'use strict';
  for (const name of Object.getOwnPropertyNames(window))
    if (/^(webkit)?RTC/.test(name)) delete window[name];
  for (const name of ['mediaDevices', 'getUserMedia', 'webkitGetUserMedia'])
    delete Navigator.prototype[name];
})();
)JS";

QString channelScript() {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (library.open(QIODevice::ReadOnly)) source = QString::fromUtf8(library.readAll());
    return source + QString::fromUtf8(kMessageShim);
}

QByteArray mimeType(const fs::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".html") return "text/html";
    if (extension == ".js") return "text/javascript";
    if (extension == ".css") return "text/css";
    if (extension == ".png") return "image/png";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".json") return "application/json";
    return {};
}

// The file `path` names under `root`, when it is a regular file inside it (after
// every link is followed); none for anything else.
std::optional<fs::path> fileUnder(const fs::path& root, const QString& path) {
    if (!path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0))) return std::nullopt;
    const fs::path relative = fs::path(path.mid(1).toStdString()).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::canonical(base / relative, ec);
    if (ec) return std::nullopt;
    const auto [end, unused] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (end != base.end() || !fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

}  // namespace

std::vector<std::string> gamePageEngineFlags(int proxyPort) {
    return {
        "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
        "--disable-blink-features=WebTransport",
        "--proxy-server=127.0.0.1:" + std::to_string(proxyPort),
        "--proxy-bypass-list=<-loopback>",
        "--host-resolver-rules=MAP * ~NOTFOUND",
    };
}

void registerGamePageScheme() {
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(schemeName());
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Secure, and not local: a local scheme's page may reach file: URLs, and with
        // local file access off it could not load its own files either.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

// --- the fence -------------------------------------------------------------------

bool GamePageRequestFence::allows(const QUrl& url, bool mainFrame) {
    if (url.scheme() == QLatin1String(schemeName()) && url.host() == QLatin1String(kHost)) return true;
    // The text shown in the page's place when its files are missing.
    return mainFrame && url.scheme() == QLatin1String("data");
}

void GamePageRequestFence::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (!allows(info.requestUrl(), mainFrame)) info.block(true);
}

// --- the scheme's files ------------------------------------------------------------

GamePageSchemeHandler::GamePageSchemeHandler(fs::path root, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), root_(std::move(root)) {}

void GamePageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET" || url.host() != QLatin1String(kHost)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto file = fileUnder(root_, url.path(QUrl::FullyDecoded));
    const QByteArray type = file ? mimeType(*file) : QByteArray();
    std::error_code ec;
    if (!file || type.isEmpty() || fs::file_size(*file, ec) > kLargestFile || ec) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile source(QString::fromStdString(file->string()));
    if (!source.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(source.readAll());
    job->reply(type, buffer);
}

// --- the page's console lines -----------------------------------------------------

namespace {

// WebEngine's own category for the page's lines, by name: the same rules apply to both.
const QLoggingCategory& consoleCategory() {
    static const QLoggingCategory category("js", QtWarningMsg);
    return category;
}

bool isLogged(QWebEnginePage::JavaScriptConsoleMessageLevel level) {
    switch (level) {
    case QWebEnginePage::InfoMessageLevel: return consoleCategory().isInfoEnabled();
    case QWebEnginePage::WarningMessageLevel: return consoleCategory().isWarningEnabled();
    case QWebEnginePage::ErrorMessageLevel: return consoleCategory().isCriticalEnabled();
    }
    return false;
}

}  // namespace

GameWebPage::GameWebPage(std::shared_ptr<GamePageEvents> events, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), events_(std::move(events)) {
    droppedReport_.setSingleShot(true);
    droppedReport_.setInterval(std::chrono::seconds(1));
    QObject::connect(&droppedReport_, &QTimer::timeout, this, [this] { logDropped(); });
}

GameWebPage::~GameWebPage() { logDropped(); }

void GameWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
    // A line the log would not show anyway takes nothing from the budget.
    if (!isLogged(level)) return;
    if (!consoleBudget_.take(std::chrono::steady_clock::now())) {
        if (!droppedReport_.isActive()) droppedReport_.start();
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, QString::fromStdString(logLine(message.toStdString())), line, source);
}

void GameWebPage::logDropped() {
    const std::uint64_t dropped = consoleBudget_.takeDropped();
    if (dropped == 0 || !consoleCategory().isWarningEnabled()) return;
    QMessageLogger(nullptr, 0, nullptr, consoleCategory().categoryName()).warning().noquote()
        << QString::fromStdString(droppedLinesText(dropped, "console line"));
}

// --- the page's messages and navigations -----------------------------------------

void GamePageChannelObject::postMessage(const QString& handler, const QJsonValue& body) {
    if (!events_->message) return;
    // The body as the JSON it is; wrapped, since a document holds an array or object only.
    const QByteArray text = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
    Json value;
    try {
        value = jsonParse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const JsonError&) {
        return;  // deeper than our JSON reads: no message of ours
    }
    const std::string name = handler.toStdString();
    events_->message(name, value.at(0));
}

void GameWebPage::showHtml(const QString& html) {
    htmlPending_ = true;
    setHtml(html);
}

bool GameWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (std::exchange(htmlPending_, false) && isMainFrame && url.scheme() == QLatin1String("data")) return true;
    if (!events_->allowNavigation) return false;
    return events_->allowNavigation(url.toString(QUrl::FullyEncoded).toStdString());
}

// --- the page --------------------------------------------------------------------

// Scripts waiting for their answer, by number. WebEngine drops the answer of a call
// still running when its renderer dies, so those are failed here when it does.
using PendingAnswers = std::map<std::uint64_t, std::function<void(Status)>>;

struct WebEngineGamePage::Parts {
    std::shared_ptr<GamePageEvents> events = std::make_shared<GamePageEvents>();
    std::shared_ptr<PendingAnswers> pending = std::make_shared<PendingAnswers>();
    std::uint64_t nextAnswer = 0;
    fs::path root;
    QWebEngineProfile* profile = nullptr;
    GameWebPage* page = nullptr;
    QPointer<QWebEngineView> view;
};

WebEngineGamePage::WebEngineGamePage(fs::path root, QWidget* parent) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.root = std::move(root);
    registerGamePageScheme();
    p.profile = new QWebEngineProfile();  // no storage name: off the record
    p.profile->installUrlSchemeHandler(schemeName(), new GamePageSchemeHandler(p.root, p.profile));
    // The page's own text is not its only fence: the engine lets through nothing but the
    // scheme's files, whatever a changed page file asks for.
    p.profile->setUrlRequestInterceptor(new GamePageRequestFence(p.profile));
    p.page = new GameWebPage(p.events, p.profile, nullptr);
    p.page->setBackgroundColor(Qt::transparent);
    QWebEngineSettings* settings = p.page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    auto* channel = new QWebChannel(p.page);
    channel->registerObject(QStringLiteral("gyroGame"), new GamePageChannelObject(p.events, channel));
    p.page->setWebChannel(channel);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("gyroGame message handler"));
    shim.setSourceCode(channelScript());
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    p.page->scripts().insert(shim);
    // On the profile, since WebEngine gives a fresh about:blank frame the profile's
    // scripts (late) and never the page's.
    QWebEngineScript noWebRtc;
    noWebRtc.setName(QStringLiteral("no WebRTC"));
    noWebRtc.setSourceCode(QString::fromUtf8(kNoWebRtc));
    noWebRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noWebRtc.setWorldId(QWebEngineScript::MainWorld);
    noWebRtc.setRunsOnSubFrames(true);
    p.profile->scripts()->insert(noWebRtc);

    QObject::connect(p.page, &QWebEnginePage::renderProcessTerminated, p.page,
                     [events = p.events, pending = p.pending](QWebEnginePage::RenderProcessTerminationStatus, int) {
                         for (auto& [number, answered] : std::exchange(*pending, {}))
                             answered(Status::failure("the page's content process ended before it answered"));
                         if (events->processEnded) events->processEnded();
                     });

    p.view = new QWebEngineView(parent);
    p.view->setPage(p.page);
    p.view->setAttribute(Qt::WA_TranslucentBackground);
    p.view->setContextMenuPolicy(Qt::NoContextMenu);
}

WebEngineGamePage::~WebEngineGamePage() {
    detach();
    Parts& p = *parts_;
    // The view, then the page, then its profile: WebEngine wants a profile to outlive its pages.
    delete p.view.data();
    delete p.page;
    delete p.profile;
}

void WebEngineGamePage::setEvents(GamePageEvents events) { *parts_->events = std::move(events); }

bool WebEngineGamePage::loadRoot() {
    std::error_code ec;
    if (!fs::is_regular_file(parts_->root / "index.html", ec)) return false;
    parts_->page->load(QUrl(QString::fromUtf8(kGamePageUrl.data(), static_cast<qsizetype>(kGamePageUrl.size()))));
    return true;
}

void WebEngineGamePage::loadHtml(std::string_view html) {
    parts_->page->showHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
}

void WebEngineGamePage::evaluate(std::string_view script) {
    parts_->page->runJavaScript(QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size())));
}

void WebEngineGamePage::evaluate(std::string_view script, std::function<void(Status)> answered) {
    // WebEngine answers an empty value for undefined, a throw and a missing object
    // alike: the call says itself whether it ran.
    const QString wrapped = QStringLiteral("(function(){try{") +
                            QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size())) +
                            QStringLiteral(";return 'ok'}catch(e){return 'err:'+e}})()");
    const std::uint64_t number = ++parts_->nextAnswer;
    if (answered) (*parts_->pending)[number] = std::move(answered);
    parts_->page->runJavaScript(wrapped, [pending = parts_->pending, number](const QVariant& result) {
        const auto waiting = pending->find(number);
        if (waiting == pending->end()) return;  // detached, or failed when the renderer died
        const auto answered = std::move(waiting->second);
        pending->erase(waiting);
        const QString text = result.typeId() == QMetaType::QString ? result.toString() : QString();
        if (text == QLatin1String("ok")) {
            answered(Status::success());
        } else if (text.startsWith(QLatin1String("err:"))) {
            answered(Status::failure(text.mid(4).toStdString()));
        } else {
            answered(Status::failure("no answer from the page (the call never ran)"));
        }
    });
}

void WebEngineGamePage::reload() { parts_->page->triggerAction(QWebEnginePage::Reload); }

void WebEngineGamePage::detach() {
    *parts_->events = {};
    parts_->pending->clear();
}

void WebEngineGamePage::setShown(bool shown) {
    // A hidden page gets no animation frame and its timers slow down.
    parts_->page->setVisible(shown);
}

QWidget* WebEngineGamePage::view() const { return parts_->view.data(); }

QWebEnginePage* WebEngineGamePage::webPage() const { return parts_->page; }

}  // namespace jh::qt
