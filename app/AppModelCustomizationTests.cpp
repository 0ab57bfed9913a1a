#include "app/AppModelTestFixture.h"
#include "automation/CodexTaskMonitorTestFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace jh {
namespace {

using test::Coordinator;

// The coordinator with its customization workspace at `workspace`.
AppModel& buildWithWorkspace(Coordinator& c, const std::filesystem::path& workspace) {
    AppPorts ports = c.ports();
    ports.codexExtensionPaths.installedWorkspace = workspace;
    c.model = std::make_unique<AppModel>(std::move(ports));
    c.queue.runPending();
    return c.m();
}

TEST(CustomizationLinks, ShowFilesOpensTheWorkspaceFolderAsOneEncodedLink) {
    testing::TempFolder home;
    Coordinator c;
    AppModel& m = buildWithWorkspace(c, home.path() / "Joy Harbor #2" / "Customization");
    const std::string before = m.lastAction.get();
    m.showCustomizationFiles();
    ASSERT_EQ(c.workspace.openedLinks().size(), 1u);
    EXPECT_EQ(c.workspace.openedLinks()[0], "file://" + home.path().string() + "/Joy%20Harbor%20%232/Customization");
    EXPECT_EQ(m.lastAction.get(), before);
    EXPECT_FALSE(c.log->contains("Could not open the customization workspace"));
}

TEST(CustomizationLinks, RefusalsAreLoggedAndToldToTheUser) {
    struct Case {
        const char* name;
        std::filesystem::path workspace;
        bool linksAccepted;
        std::size_t linksOpened;
        const char* logged;
        const char* told;
    };
    const Case cases[] = {
        {"refused by the desktop", "/home/u/Customization", false, 1,
         "Could not open the customization workspace <private> in a file manager",
         "No file manager opened the customization folder: open /home/u/Customization yourself"},
        {"an empty path links nowhere", "", true, 0, "the path is not absolute",
         "The customization folder's place is unknown: reinstall the Codex tools from Setup"},
        {"a relative path links nowhere", "Customization", true, 0, "the path is not absolute",
         "The customization folder's place is unknown: reinstall the Codex tools from Setup"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Coordinator c;
        AppModel& m = buildWithWorkspace(c, row.workspace);
        c.workspace.setLinksAccepted(row.linksAccepted);
        m.showCustomizationFiles();
        EXPECT_EQ(c.workspace.openedLinks().size(), row.linksOpened);
        EXPECT_TRUE(c.log->contains(row.logged));
        EXPECT_EQ(m.lastAction.get(), row.told);
        ASSERT_NE(c.toast(), nullptr);
        EXPECT_EQ(c.toast()->title(), "Action unavailable");
        EXPECT_EQ(c.toast()->detail(), row.told);
    }
}

// Every control that opens a codex:// link: without a Codex app to take it, the
// failure toast and the last action say so and what to do instead.
TEST(CustomizationLinks, EveryCodexLinkNoAppTookIsSaidWithWhatToDo) {
    testing::TempFolder home;
    const std::filesystem::path workspace = home.path() / "Customization";
    // Installed: the customization request can be sent.
    testing::writeFile((workspace / CodexExtension::configurationFile).string(), "[mcp_servers]\n");
    testing::writeFile((workspace / CodexExtension::skillFile).string(), "# skill\n");
    struct Case {
        const char* control;
        std::function<void(AppModel&)> click;
        const char* link;  // the opened link's beginning
        const char* told;
    };
    const Case cases[] = {
        {"Open Skills", [](AppModel& m) { m.openCodexSkills(); }, "codex://skills",
         "No Codex app opened its skills: open Codex and go to Skills yourself"},
        {"a recent task", [](AppModel& m) { m.selectTask("task-1"); }, "codex://threads/task-1",
         "No Codex app opened the task: open Codex and choose it there yourself"},
        {"Open Codex microphone settings", [](AppModel& m) { m.openCodexMicrophoneSettings(); }, "codex://settings",
         "No Codex app opened its settings: open Codex Settings → General and choose DualSense Microphone yourself"},
        {"Open task in Codex", [](AppModel& m) { m.sendCustomizationRequest("swap cross and circle"); },
         "codex://new?",
         nullptr},  // names the workspace: below
    };
    const std::string toldForTheTask =
        "No Codex app opened the customization task: open Codex and use the workspace " + workspace.string() +
        " yourself";
    for (const Case& row : cases) {
        for (const bool accepted : {true, false}) {
            SCOPED_TRACE(std::string(row.control) + (accepted ? " accepted" : " refused"));
            Coordinator c;
            AppModel& m = buildWithWorkspace(c, workspace);
            RecentCodexTask task;
            task.id = "task-1";
            task.title = "Fix the build";
            m.taskMonitor.onTasksChanged({task});
            c.workspace.setLinksAccepted(accepted);
            const std::size_t before = c.workspace.openedLinks().size();
            row.click(m);
            ASSERT_EQ(c.workspace.openedLinks().size(), before + 1);
            EXPECT_TRUE(c.workspace.openedLinks().back().starts_with(row.link)) << c.workspace.openedLinks().back();
            const std::string told = row.told ? std::string(row.told) : toldForTheTask;
            if (accepted) {
                EXPECT_NE(m.lastAction.get(), told);
                EXPECT_TRUE(!c.toast() || c.toast()->title() != "Action unavailable");
                continue;
            }
            EXPECT_EQ(m.lastAction.get(), told);
            ASSERT_NE(c.toast(), nullptr);
            EXPECT_EQ(c.toast()->title(), "Action unavailable");
            EXPECT_EQ(c.toast()->detail(), told);
        }
    }
}

TEST(DesktopAccessibilitySwitch, ReadAtStartAndAgainWhenAccessIsRequested) {
    Coordinator c;
    c.tree.setDesktopAccessibility(DesktopAccessibility::off);
    AppModel& m = c.build();
    EXPECT_FALSE(m.desktopAccessibilityOn.get());
    m.requestAccessibility();
    EXPECT_TRUE(m.desktopAccessibilityOn.get());

    Coordinator on;
    on.tree.setDesktopAccessibility(DesktopAccessibility::on);
    EXPECT_TRUE(on.build().desktopAccessibilityOn.get());

    Coordinator busless;
    busless.tree.setDesktopAccessibility(DesktopAccessibility::unreachable);
    AppModel& unreachable = busless.build();
    unreachable.requestAccessibility();
    EXPECT_FALSE(unreachable.desktopAccessibilityOn.get());
}

}  // namespace
}  // namespace jh
