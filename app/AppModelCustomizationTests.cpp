#include "app/AppModelTestFixture.h"
#include "automation/CodexTaskMonitorTestFixture.h"

#include <gtest/gtest.h>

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

TEST(CustomizationLinks, OpenSkillsAsksForTheSkillsScreenAndSaysNothingWhenRefused) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        Coordinator c;
        AppModel& m = c.build();
        c.workspace.setLinksAccepted(accepted);
        const std::size_t logged = c.log->entries.size();
        m.openCodexSkills();
        EXPECT_EQ(c.workspace.openedLinks(), std::vector<std::string>{"codex://skills"});
        EXPECT_EQ(m.lastAction.get(), "Ready");
        EXPECT_EQ(c.toast(), nullptr);
        EXPECT_EQ(c.log->entries.size(), logged);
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
