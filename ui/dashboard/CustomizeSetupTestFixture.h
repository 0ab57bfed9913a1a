#pragma once
// The Customize and Setup pages' tests: the coordinator on simulated ports with
// its customization workspace in a folder of its own (installed when asked), the
// window's state and the view services. `build()` makes the model.
#include "app/AppModelTestFixture.h"
#include "automation/CodexTaskMonitorTestFixture.h"
#include "ui/ViewServices.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DashboardState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace jh::test {

struct PageFixture : Coordinator {
    testing::TempFolder home;
    std::filesystem::path workspaceFolder = home.path() / "Customization";
    ProfileIconResolver icons{workspace};
    ui::DashboardState state;

    // The two files that make the workspace count as installed, by a build that has
    // its resources (the start brings the workspace's tools up to date from them).
    void installWorkspaceFiles() {
        testing::writeFile((workspaceFolder / CodexExtension::configurationFile).string(), "[mcp_servers]\n");
        testing::writeFile((workspaceFolder / CodexExtension::skillFile).string(), "# skill\n");
        provideResources();
    }

    // What an install copies, as a build's resources hold it.
    std::filesystem::path resourceFolder = home.path() / "resources";
    void provideResources() {
        for (const char* name : {"joy_harbor_mcp.py", "SKILL.md", "agents/openai.yaml"})
            testing::writeFile((resourceFolder / name).string(), "# resource\n");
    }

    AppModel& build() {
        AppPorts p = ports();
        p.codexExtensionPaths.installedWorkspace = workspaceFolder;
        p.codexExtensionPaths.resourceDirectories = {resourceFolder};
        p.codexExtensionPaths.currentDirectory = home.path();
        model = std::make_unique<AppModel>(std::move(p));
        queue.runPending();
        return *model;
    }

    ViewServices services() { return ViewServices{clock, icons, log}; }
};

// A click as the user makes it: only on a visible, enabled button.
inline bool click(QAbstractButton* button) {
    if (!button->isVisibleTo(button->window()) || !button->isEnabled()) return false;
    button->click();
    return true;
}

// The Qt warnings and errors printed while `page` is shown in a scrolled window,
// as the shell shows it, painted and laid out.
inline std::vector<QString> qtWarningsShowing(QWidget& page) {
    static std::vector<QString>* sink = nullptr;
    std::vector<QString> warnings;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && sink) sink->push_back(text);
    });
    {
        QScrollArea window;
        window.setWidgetResizable(true);
        window.resize(1200, 900);
        window.setWidget(&page);
        window.show();
        QApplication::processEvents();
        (void)page.grab();
        window.takeWidget();
    }
    qInstallMessageHandler(previous);
    sink = nullptr;
    return warnings;
}

}  // namespace jh::test
