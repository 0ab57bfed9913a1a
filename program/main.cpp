// JoyHarbor's composition root: one instance per user, the Linux and Qt backends as
// the model's ports, the model, the window and tray, and a clean stop on quitting
// and on SIGTERM, SIGINT and SIGHUP.

#include "app/AppModel.h"
#include "app/ProfileIconResolver.h"
#include "automation/CodexExtensionService.h"
#include "platform/qt/QtOpenDialog.h"
#include "platform/qt/QuitOnSignals.h"
#include "platform/qt/SingleInstance.h"
#include "program/ChildGamePageMaker.h"
#include "program/PlatformBackends.h"
#include "ui/JoyHarborApp.h"
#include "ui/ViewServices.h"
#include "ui/overlays/QtOverlayPanel.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first resource folder holding the Tilt Run page, or the first one looked at.
std::filesystem::path tiltRunRoot() {
    std::error_code ec;
    const auto folders =
        jh::CodexExtension::resourceDirectories(std::filesystem::read_symlink("/proc/self/exe", ec), "GyroGame");
    for (const auto& folder : folders)
        if (std::filesystem::is_regular_file(folder / "index.html", ec)) return folder;
    return folders.empty() ? std::filesystem::path() : folders.front();
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, before anything could press a key: only one JoyHarbor per user.
    const jh::qt::RuntimeFolder folder = jh::qt::userRuntimeFolder();
    if (!folder.error.empty()) {
        std::fprintf(stderr, "JoyHarbor cannot start: %s\n", folder.error.c_str());
        return 1;
    }
    jh::qt::SingleInstance instance(folder.path);
    if (const auto exitCode = jh::qt::claimOrHandOver(instance, argc, argv)) return *exitCode;

    // Qt's informational messages are for those who ask; its debug messages are off already. QT_LOGGING_RULES and
    // QT_LOGGING_CONF, which Qt applies after these rules, turn any of them on again.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*.info=false"));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("JoyHarbor"));
    QApplication::setDesktopFileName(QStringLiteral("joyharbor"));
    jh::qt::QuitOnSignals quitOnSignals;

    std::unique_ptr<jh::PlatformBackends> backends;
    try {
        backends = std::make_unique<jh::PlatformBackends>(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "JoyHarbor cannot start: %s\n", error.what());
        return 1;
    }
    int exitCode = 0;
    {
        jh::AppPorts ports = backends->ports();
        // The overlays' panel and the application icons its profile badges show.
        jh::ProfileIconResolver iconResolver(ports.workspace);
        jh::QtOverlayPanelFactory overlayPanels(&iconResolver);
        ports.overlayPanels = &overlayPanels;
        // The views' file dialogs belong to the window in front, as the model's do.
        jh::QtOpenDialog openDialog{[] { return QApplication::activeWindow(); }};
        // The Tilt Run page: its files are found like the customization files; it runs
        // in its own program beside this one, in a network namespace of its own.
        std::error_code ec;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
        const jh::ViewServices services{
            .clock = ports.clock,
            .profileIcons = iconResolver,
            .logSink = backends->logSink(),
            .saveDialog = &ports.saveDialog,
            .openDialog = &openDialog,
            .fileReader = &ports.fileReader,
            .settings = &ports.settings,
            .makeGamePage = jh::childGamePageMaker(tiltRunRoot(), jh::PageFence::OwnNetworkNamespace,
                                                   jh::childGamePageExecutable(executable), backends->logSink()),
            .mainQueue = &ports.mainQueue};
        jh::AppModel model(std::move(ports));
        jh::JoyHarborApp shell(model, services);
        if (const auto& notLoaded = backends->settingsNotLoaded()) {
            const QString text =
                notLoaded->keptAside
                    ? QStringLiteral("JoyHarbor could not read its settings file and started with its default "
                                     "settings. The old file is kept as %1.")
                          .arg(QString::fromStdString(notLoaded->keptAs.string()))
                    : QStringLiteral("JoyHarbor could not read its settings file (%1) and started with its default "
                                     "settings.")
                          .arg(QString::fromStdString(notLoaded->problem));
            shell.showNotice(QStringLiteral("Settings reset"), text);
        }
        if (model.profiles.storedListSetAside()) {
            const QString text =
                QStringLiteral("JoyHarbor could not read its stored profiles and started with its built-in profiles. "
                               "The old list is kept under %1 in %2.")
                    .arg(QString::fromStdString(std::string(jh::ProfileStore::unreadableStorageKey)),
                         QString::fromStdString(jh::JsonFileSettingsStore::defaultDocumentPath().string()));
            shell.showNotice(QStringLiteral("Profiles reset"), text);
        }
        if (auto listening = instance.listen([&shell] { shell.openDashboard(); }); !listening)
            jh::Logger(backends->logSink(), std::string(jh::kLogSubsystem), "app")
                .error("A later start cannot reach this one: %{public}s", listening.error);
        // The model's termination sequence runs while the loop winds down, on "Quit
        // JoyHarbor" and on the quitting signals alike.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [&model] { model.shutdown(); });
        exitCode = QApplication::exec();
    }
    // Nothing this process pressed stays down after it: X keeps XTest keys held.
    backends->inputInjector().releaseAll();
    return exitCode;
}
