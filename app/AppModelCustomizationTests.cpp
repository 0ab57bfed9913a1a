/*
 * Starts AppModel on a test coordinator and checks what the customization page's links open, log
 * and tell the user, how stale profile tools are rewritten at start, and how the desktop
 * accessibility flag is read. Paths and switches are set before the model is built, because it
 * reads them while starting. The test then acts and reads the result from the opened links, the
 * log, the last action, the toast, the model's values or the disk. A second start on the same
 * workspace uses a second coordinator, so that its log begins empty.
 */
#include "app/AppModelTestFixture.h"
#include "automation/CodexTaskMonitorTestFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace jh {
namespace {

using test::Coordinator;

// The coordinator with its customization workspace at `workspace`.
AppModel& buildWithWorkspace(Coordinator& c, const std::filesystem::path& workspace) {
    // The returned reference points to the model that the coordinator owns, so it is good only
    // while `c` lives and until another model is built there.
    AppPorts ports = c.ports();
    ports.codexExtensionPaths.installedWorkspace = workspace;
    c.model = std::make_unique<AppModel>(std::move(ports));
    // Work that the constructor left on the queue runs here, so that it cannot change the last
    // action or the log once a test has started looking.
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
    // A raw '#' would end the path and begin a fragment, cutting the link off after "Joy Harbor ".
    // The space becomes %20, '#' becomes %23 and the slashes stay. The temporary folder's own path
    // is compared unencoded, so it must hold only characters that need no escape.
    EXPECT_EQ(c.workspace.openedLinks()[0], "file://" + home.path().string() + "/Joy%20Harbor%20%232/Customization");
    // Success is silent: the last action is still what the start had left there.
    EXPECT_EQ(m.lastAction.get(), before);
    EXPECT_FALSE(c.log->contains("Could not open the customization workspace"));
}

TEST(CustomizationLinks, RefusalsAreLoggedAndToldToTheUser) {
    struct Case {
        const char* name;
        std::filesystem::path workspace;
        // What the desktop answers to a link. The two bad paths get a willing desktop, so a count
        // of zero links shows that the model itself held them back.
        bool linksAccepted;
        std::size_t linksOpened;
        // The log masks a plain %s value, so the path reads <private> there, while the user is
        // told it in full and can open the folder by hand.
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
        // Fatal, because the next lines dereference the toast.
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
    // Put together at run time, since the temporary folder's path is not known to the table above.
    const std::string toldForTheTask =
        "No Codex app opened the customization task: open Codex and use the workspace " + workspace.string() +
        " yourself";
    for (const Case& row : cases) {
        // Both answers are tried on each control: the accepted run shows that the failure text
        // does not simply follow a click.
        for (const bool accepted : {true, false}) {
            SCOPED_TRACE(std::string(row.control) + (accepted ? " accepted" : " refused"));
            Coordinator c;
            AppModel& m = buildWithWorkspace(c, workspace);
            RecentCodexTask task;
            task.id = "task-1";
            task.title = "Fix the build";
            // Puts task-1 in the list for the row that selects it.
            m.taskMonitor.onTasksChanged({task});
            c.workspace.setLinksAccepted(accepted);
            // Counted before the click, so that a link opened earlier would not be taken for the
            // control's own.
            const std::size_t before = c.workspace.openedLinks().size();
            row.click(m);
            ASSERT_EQ(c.workspace.openedLinks().size(), before + 1);
            EXPECT_TRUE(c.workspace.openedLinks().back().starts_with(row.link)) << c.workspace.openedLinks().back();
            const std::string told = row.told ? std::string(row.told) : toldForTheTask;
            if (accepted) {
                EXPECT_NE(m.lastAction.get(), told);
                // A toast of another kind may be up after a success; only the failure title is
                // ruled out.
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

// A workspace as another version installed it, one file the user's own.
struct StaleWorkspace {
    StaleWorkspace() {
        // The resources hold no profile_fields.json: what that file should contain is learnt from
        // a fresh install in the first test below.
        testing::writeFile((resources / "joy_harbor_mcp.py").string(), "# this version's script\n");
        testing::writeFile((resources / "SKILL.md").string(), "skill");
        testing::writeFile((resources / "agents/openai.yaml").string(), "agent");
        testing::writeFile((workspace / "Tools/joy_harbor_mcp.py").string(), "# an older script\n");
        testing::writeFile((workspace / "Tools/profile_fields.json").string(), R"({"names": {}, "tools": []})");
        // This file and the skill below hold words that no install would write, so an update that
        // replaced the whole workspace would show by their loss.
        testing::writeFile((workspace / ".codex/config.toml").string(), "[mcp_servers.joy-harbor]\n# my own line\n");
        testing::writeFile((workspace / ".agents/skills/joy-harbor-customizer/SKILL.md").string(), "my skill");
    }
    // Can be called again with another coordinator on the same folder, which stands for the next
    // launch of the app. The resource folder is a parameter so that a test can name one that does
    // not exist.
    AppModel& start(Coordinator& c, const std::filesystem::path& resourceFolder) const {
        AppPorts ports = c.ports();
        ports.codexExtensionPaths.installedWorkspace = workspace;
        ports.codexExtensionPaths.resourceDirectories = {resourceFolder};
        c.model = std::make_unique<AppModel>(std::move(ports));
        c.queue.runPending();
        return c.m();
    }

    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // paths are built from `home`.
    testing::TempFolder home;
    std::filesystem::path resources = home.path() / "resources";
    std::filesystem::path workspace = home.path() / "Customization";
};

TEST(CustomizationWorkspaceAtStart, StaleToolsAreRewrittenOnceAndTheRestIsLeftAlone) {
    StaleWorkspace stale;
    Coordinator c;
    AppModel& m = stale.start(c, stale.resources);
    // As a fresh install writes them.
    CodexExtensionPaths fresh;
    // A separate folder, installed from the same resources, serves as the expected result, so the
    // test need not spell out generated content.
    fresh.installedWorkspace = stale.home.path() / "Fresh";
    fresh.resourceDirectories = {stale.resources};
    CodexExtensionService(c.workspace, fresh).install();
    for (const char* tool : {"Tools/joy_harbor_mcp.py", "Tools/profile_fields.json"})
        EXPECT_EQ(testing::readFile(stale.workspace / tool), testing::readFile(fresh.installedWorkspace / tool)) << tool;
    EXPECT_EQ(testing::readFile(stale.workspace / ".codex/config.toml"), "[mcp_servers.joy-harbor]\n# my own line\n");
    EXPECT_EQ(testing::readFile(stale.workspace / ".agents/skills/joy-harbor-customizer/SKILL.md"), "my skill");
    EXPECT_TRUE(c.log->contains(
        "The customization workspace's profile tools were brought up to date: Tools/joy_harbor_mcp.py, "
        "Tools/profile_fields.json"));
    EXPECT_EQ(m.codexExtension.status.get(), "Controller skill and local profile tools are ready for Codex.");

    Coordinator next;
    stale.start(next, stale.resources);
    // The success and the failure message both contain these words, so their absence means that
    // the second start neither rewrote the tools nor failed to.
    EXPECT_FALSE(next.log->contains("profile tools"));
}

TEST(CustomizationWorkspaceAtStart, AFailedRewriteIsLoggedAndShownOnThePage) {
    StaleWorkspace stale;
    Coordinator c;
    AppModel& m = stale.start(c, stale.home.path() / "no-resources");
    // The reason is masked in the log but written out in the page's status.
    EXPECT_TRUE(c.log->contains("The customization workspace's profile tools could not be brought up to date: <private>"));
    EXPECT_EQ(m.codexExtension.status.get(),
              "The profile tools could not be brought up to date: MCP server is missing from this build.");
    // The failed update has left the old script whole, not emptied or half written.
    EXPECT_EQ(testing::readFile(stale.workspace / "Tools/joy_harbor_mcp.py"), "# an older script\n");
}

// Takes three models, since the switch is read while each one starts: off turns on after the
// request, on is seen without one, and an unreachable switch still counts as off after a request.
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
