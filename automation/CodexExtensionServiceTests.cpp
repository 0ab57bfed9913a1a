/*
 * Exercises installation, tool updates and task links against temporary folders and a simulated
 * workspace that records the links it is given. The fixture supplies paths under which nothing is
 * installed at first, and each test changes a path, a resource or an installed file before
 * building a service. Results are then checked both in the published values and in the bytes on
 * disk. Tables of cases cover the variants, and where their rows share folders, each row relies on
 * the state the previous one leaves or resets it. The last tests check the path functions and the
 * skill resource without the fixture.
 */
#include "automation/CodexExtensionService.h"

#include "automation/CodexTaskMonitorTestFixture.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>

namespace jh {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Points into the source tree, so installed copies are compared with the resources as they are
// kept there.
const fs::path kResources = fs::path(JH_SOURCE_DIR) / "resources" / "customization";

// Written out in full because the constants in the implementation are private to it. Changing the
// wording there makes the link test fail until this text follows.
std::string expectedPrompt(const std::string& request) {
    return "Use $joy-harbor-customizer and the joy-harbor MCP tools.\n"
           "Make the narrowest safe controller change that satisfies this request:\n\n" +
           request +
           "\n\nPrefer profile tools. Modify source only when the requested behavior\n"
           "cannot be represented by an existing profile, and verify source changes\n"
           "with scripts/test.sh and cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug && cmake --build build-debug "
           "when those files exist.\n"
           "Do not download or execute unrelated software.";
}

// Returns -1 for anything that is not a hexadecimal digit, which the decoder uses to leave a
// malformed escape as it stands.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A strict query decoder: items split at "&" and "=", %XX decoded, nothing else.
std::vector<std::pair<std::string, std::string>> decodeQuery(const std::string& link, const std::string& prefix) {
    EXPECT_TRUE(link.starts_with(prefix)) << link;
    const std::string query = link.substr(prefix.size());
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t start = 0;
    // The comparison includes the end so that the last item is handled. In "a=1&b=2", of length 7,
    // the items start at 0 and 4, and the next start is 8, which ends the loop. An empty query
    // gives one empty item.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        // Splits at the first equals sign, so later ones stay in the value. An item without one
        // becomes a name with an empty value.
        const std::size_t eq = item.find('=');
        auto decode = [](const std::string& text) {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Needs two digits after the percent sign: "%41" gives 4 * 16 + 1 = 65, the letter
                // A, while "%4" is kept literally. A plus sign is not turned into a space, so a
                // link that wrote spaces that way would fail the comparison.
                if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                    out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                    i += 2;
                } else {
                    out += text[i];
                }
            }
            return out;
        };
        items.emplace_back(decode(item.substr(0, eq)), eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
        start = end + 1;
    }
    return items;
}

class ExtensionFixture : public ::testing::Test {
protected:
    CodexExtensionPaths paths(const fs::path& resources = kResources) const {
        CodexExtensionPaths p;
        p.installedWorkspace = home.path() / ".local/share/JoyHarbor/Customization";
        // Neither this folder nor the executable's grandparent, which is the same folder, holds a
        // manifest, so the service falls back to the installed workspace.
        p.currentDirectory = elsewhere.path();
        p.executablePath = elsewhere.path() / "bin" / "joyharbor";
        // The first folder does not exist, so each successful lookup also shows that the search
        // moves on to the next.
        p.resourceDirectories = {home.path() / "no-such-folder", resources};
        return p;
    }

    // A resource folder holding only the named resources.
    fs::path resourcesWith(std::initializer_list<const char*> names) const {
        const fs::path folder = elsewhere.path() / "partial";
        // The same folder is emptied and refilled on each call, so a path returned earlier shows
        // the newest selection.
        fs::remove_all(folder);
        for (const char* name : names) writeFile((folder / name).string(), readFile(kResources / name));
        return folder;
    }

    TempFolder home;
    TempFolder elsewhere;
    SimWorkspace workspace;
};

TEST_F(ExtensionFixture, InstallsTheFourFilesAndReplacesThemOnASecondInstall) {
    CodexExtensionService service(workspace, paths());
    // With nothing on disk, construction leaves the opening status and the empty output as they
    // were.
    EXPECT_FALSE(service.isInstalled.get());
    EXPECT_EQ(service.status.get(), "Install the readable local controller workspace to customize profiles from Codex.");
    EXPECT_EQ(service.lastOutput.get(), "");

    std::vector<std::string> statuses;
    // Observing starts after construction, so the list holds just the changes made by install().
    auto watch = service.status.observe([&](const std::string& s) { statuses.push_back(s); });
    service.install();
    const fs::path ws = paths().installedWorkspace;
    EXPECT_TRUE(service.isInstalled.get());
    EXPECT_FALSE(service.isRunning.get());
    // Stops the test here if the count is wrong, since the next line indexes the list. The two
    // entries are the progress message and the result.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Installing the local controller workspace…");
    EXPECT_EQ(service.status.get(), "Installed locally. No command-line programs were launched.");
    EXPECT_EQ(service.lastOutput.get(),
              "Workspace: " + ws.string() + "\nSkill: " + (ws / ".agents/skills/joy-harbor-customizer/SKILL.md").string() +
                  "\nMCP server: " + (ws / "Tools/joy_harbor_mcp.py").string() +
                  "\n\nThese are readable local files. Codex will only open them after you\n"
                  "explicitly choose “Open task in Codex”.");

    // Lists the files that are copied byte for byte. The configuration and the fields file are
    // generated, so they have no resource to be compared with.
    const std::map<std::string, std::string> copies{
        {"Tools/joy_harbor_mcp.py", "joy_harbor_mcp.py"},
        {".agents/skills/joy-harbor-customizer/SKILL.md", "SKILL.md"},
        {".agents/skills/joy-harbor-customizer/agents/openai.yaml", "agents/openai.yaml"},
    };
    for (const auto& [destination, source] : copies) EXPECT_EQ(readFile(ws / destination), readFile(kResources / source));
    EXPECT_EQ(service.customizationWorkspace(), ws);

    // Something else at every destination, one of them a folder: all replaced.
    const std::string configuration = readFile(ws / ".codex/config.toml");
    for (const auto& [destination, source] : copies) writeFile((ws / destination).string(), "stale");
    // The file has to go first so that a folder of the same name can take its place.
    fs::remove(ws / "Tools/joy_harbor_mcp.py");
    writeFile((ws / "Tools/joy_harbor_mcp.py/inside").string(), "a folder where the file goes");
    writeFile((ws / ".codex/config.toml").string(), "[stale]\nkey = 1\n");
    service.install();
    EXPECT_EQ(service.status.get(), "Installed locally. No command-line programs were launched.");
    for (const auto& [destination, source] : copies) EXPECT_EQ(readFile(ws / destination), readFile(kResources / source));
    // The path has not changed, so the second install has to produce the same configuration bytes
    // as the first.
    EXPECT_EQ(readFile(ws / ".codex/config.toml"), configuration);
    // Two installs have run by now, and neither may have opened anything in Codex.
    EXPECT_TRUE(workspace.openedLinks().empty());
}

// A workspace installed by another version gets this version's script and fields
// file, written as install writes them; what else is in it stays as the user left it.
TEST_F(ExtensionFixture, AnInstalledWorkspaceGetsThisVersionsToolsAndNothingElseChanges) {
    using Outcome = CodexExtensionService::ToolsUpdate::Outcome;
    const fs::path ws = paths().installedWorkspace;
    const fs::path script = ws / "Tools/joy_harbor_mcp.py", fields = ws / "Tools/profile_fields.json";
    CodexExtensionService(workspace, paths()).install();
    // The baseline comes from a real install because the fields file is generated and has no
    // counterpart among the resources.
    const std::string ourScript = readFile(script), ourFields = readFile(fields);
    // Stands for edits made by the user. The configuration and the skill still exist under their
    // names, so the workspace goes on counting as installed.
    const std::map<std::string, std::string> own{
        {".codex/config.toml", "[mcp_servers.joy-harbor]\n# my own line\n"},
        {".agents/skills/joy-harbor-customizer/SKILL.md", "my skill"},
        {".agents/skills/joy-harbor-customizer/agents/openai.yaml", "my agent"},
        {"Tools/notes.txt", "mine"},
    };
    for (const auto& [file, bytes] : own) writeFile((ws / file).string(), bytes);

    // Each row damages the tools in one way and names the files that should be rewritten, in
    // order. An empty list means the outcome is expected to be upToDate.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> rewritten;
    };
    // Rows run in order on one workspace, and each relies on the previous one having ended with
    // both tools correct. The pipe and the /dev/zero link would block or read without end if they
    // were opened, so those rows finish only if the file type is checked first.
    const Case cases[] = {
        {"up to date", [] {}, {}},
        {"both from another version",
         [&] {
             writeFile(script.string(), "# an older script\n");
             writeFile(fields.string(), R"({"names": {}, "tools": []})");
         },
         {"Tools/joy_harbor_mcp.py", "Tools/profile_fields.json"}},
        {"script one byte longer", [&] { writeFile(script.string(), ourScript + "\n"); }, {"Tools/joy_harbor_mcp.py"}},
        {"no fields file", [&] { fs::remove(fields); }, {"Tools/profile_fields.json"}},
        {"a folder for a script", [&] { fs::remove(script); fs::create_directories(script / "inside"); },
         {"Tools/joy_harbor_mcp.py"}},
        {"a pipe for a fields file", [&] { fs::remove(fields); ASSERT_EQ(::mkfifo(fields.c_str(), 0600), 0); },
         {"Tools/profile_fields.json"}},
        {"a link to /dev/zero for a fields file", [&] { fs::remove(fields); fs::create_symlink("/dev/zero", fields); },
         {"Tools/profile_fields.json"}},
        {"a link to a right copy is still a link", [&] {
             // The link leads to exactly the right bytes, so comparing contents alone would accept
             // it. It is replaced because a tool has to be a regular file of its own.
             writeFile((ws / "copy.json").string(), ourFields);
             fs::remove(fields);
             fs::create_symlink(ws / "copy.json", fields);
         },
         {"Tools/profile_fields.json"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.make();
        // A new service for each row starts from the ready status, which makes the status check at
        // the end of the row meaningful.
        CodexExtensionService service(workspace, paths());
        const auto update = service.updateInstalledTools();
        EXPECT_EQ(update.outcome, row.rewritten.empty() ? Outcome::upToDate : Outcome::updated);
        EXPECT_EQ(update.rewritten, row.rewritten);
        EXPECT_EQ(update.failure, "");
        // Examines the entry itself, so a link that was left in place would fail even if its
        // target were a regular file.
        for (const fs::path& tool : {script, fields}) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tool))) << tool;
        EXPECT_EQ(readFile(script), ourScript);
        EXPECT_EQ(readFile(fields), ourFields);
        for (const auto& [file, bytes] : own) EXPECT_EQ(readFile(ws / file), bytes) << file;
        // A temporary left behind by the write and rename would show up here by its suffix.
        for (const auto& entry : fs::directory_iterator(ws / "Tools"))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        // An update that succeeds, or has nothing to do, leaves the status alone.
        EXPECT_EQ(service.status.get(), "Controller skill and local profile tools are ready for Codex.");
    }
    // Shows that the link was replaced and that nothing happened to the device it pointed to.
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));

    // Not installed (no skill): nothing is written, stale or not.
    writeFile(script.string(), "# an older script\n");
    // Without the skill the workspace no longer counts as installed, so the old script written
    // above has to survive the call.
    fs::remove(ws / ".agents/skills/joy-harbor-customizer/SKILL.md");
    EXPECT_EQ(CodexExtensionService(workspace, paths()).updateInstalledTools().outcome, Outcome::notInstalled);
    EXPECT_EQ(readFile(script), "# an older script\n");
}

TEST_F(ExtensionFixture, AToolsUpdateThatFailsSaysSoAndLeavesTheWorkspace) {
    using Outcome = CodexExtensionService::ToolsUpdate::Outcome;
    const fs::path ws = paths().installedWorkspace;
    CodexExtensionService(workspace, paths()).install();
    // Makes the script differ, so an update that got as far as comparing would have something to
    // rewrite.
    writeFile((ws / "Tools/joy_harbor_mcp.py").string(), "# an older script\n");

    // The script is missing from these resources, so collecting the tools fails before the first
    // installed file is looked at.
    CodexExtensionService service(workspace, paths(resourcesWith({"SKILL.md", "agents/openai.yaml"})));
    const auto update = service.updateInstalledTools();
    EXPECT_EQ(update.outcome, Outcome::failed);
    // Nothing was written before the failure, so nothing may be reported as rewritten.
    EXPECT_TRUE(update.rewritten.empty());
    EXPECT_EQ(update.failure, "MCP server is missing from this build.");
    EXPECT_EQ(service.status.get(), "The profile tools could not be brought up to date: MCP server is missing from this build.");
    EXPECT_TRUE(service.lastOutput.get().starts_with(service.status.get() + "\n\n")) << service.lastOutput.get();
    // A failed update does not withdraw the installed state, because the configuration and the
    // skill are still there.
    EXPECT_TRUE(service.isInstalled.get());
    EXPECT_EQ(readFile(ws / "Tools/joy_harbor_mcp.py"), "# an older script\n");
}

TEST_F(ExtensionFixture, WritesTheConfigurationExactlyWithEveryAwkwardCharacterEscaped) {
    auto p = paths();
    // Puts a quotation mark, a backslash, a newline, a tab and two control characters in one
    // folder name, which covers each branch of the quoting.
    p.installedWorkspace = home.path() / "we\"ird\\pa\nth\t\x01\x7f" / "Customization";
    CodexExtensionService service(workspace, p);
    service.install();
    // Stops here on failure, since without a successful install there would be no configuration to
    // read.
    ASSERT_EQ(service.status.get(), "Installed locally. No command-line programs were launched.");
    // The newline and the tab have short escapes, while bytes 0x01 and 0x7F use the four-digit
    // form. The folder is the start of both the script path and the working directory, so the text
    // is expected twice.
    const std::string escapedWorkspace = home.path().string() + "/we\\\"ird\\\\pa\\nth\\t\\u0001\\u007F/Customization";
    EXPECT_EQ(readFile(p.installedWorkspace / ".codex/config.toml"),
              "[mcp_servers.joy-harbor]\n"
              "command = \"/usr/bin/python3\"\n"
              "args = [\"" + escapedWorkspace + "/Tools/joy_harbor_mcp.py\"]\n"
              "cwd = \"" + escapedWorkspace + "\"");

    struct Case {
        std::string text;
        std::optional<std::string> quoted;
    } cases[] = {
        {"/plain/path", "\"/plain/path\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\0\r\x1f", 3), "\"\\u0000\\u000D\\u001F\""},
        {"é→", "\"é→\""},
        {"bad\xff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CodexExtension::tomlQuoted(c.text), c.quoted) << c.text;
}

TEST_F(ExtensionFixture, APathThatIsNotUtf8FailsTheInstallationWithAClearStatus) {
    auto p = paths();
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, but a slash follows it here, so the path
    // is invalid although the file system may accept it.
    p.installedWorkspace = home.path() / "caf\xe9" / "Customization";
    CodexExtensionService service(workspace, p);
    service.install();
    EXPECT_FALSE(service.isInstalled.get());
    EXPECT_FALSE(service.isRunning.get());
    EXPECT_EQ(service.status.get(),
              "The workspace path is not valid UTF-8 text, so the Codex configuration cannot name it. Choose a data "
              "folder whose path is UTF-8.");
    EXPECT_EQ(service.lastOutput.get(), service.status.get());
    // The quoting fails before the configuration is opened for writing, so not even an empty file
    // may appear.
    EXPECT_FALSE(fs::exists(p.installedWorkspace / ".codex/config.toml"));
}

TEST_F(ExtensionFixture, EachMissingResourceOrFileSystemFailureNamesItself) {
    // Each row names the resources that are present. The skill and the agent file share one
    // message, so the last two rows expect the same status.
    struct Case {
        const char* name;
        std::initializer_list<const char*> present;
        std::string status;
    } cases[] = {
        {"no script", {"SKILL.md", "agents/openai.yaml"}, "MCP server is missing from this build."},
        {"no skill", {"joy_harbor_mcp.py", "agents/openai.yaml"}, "Codex skill is missing from this build."},
        {"no agent", {"joy_harbor_mcp.py", "SKILL.md"}, "Codex skill is missing from this build."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that have the script leave it in the workspace before they fail, so the folder is
        // cleared to start each row from nothing.
        fs::remove_all(paths().installedWorkspace);
        CodexExtensionService service(workspace, paths(resourcesWith(c.present)));
        service.install();
        EXPECT_EQ(service.status.get(), c.status);
        EXPECT_EQ(service.lastOutput.get(), c.status);
        EXPECT_FALSE(service.isInstalled.get());
        EXPECT_FALSE(service.isRunning.get());
        // Nothing of the skill is copied before both of its files are found.
        EXPECT_FALSE(fs::exists(paths().installedWorkspace / ".agents/skills/joy-harbor-customizer/SKILL.md"));
    }

    auto p = paths();
    // A regular file stands where a parent folder is needed, so creating the Tools folder, the
    // first step of the installation, fails.
    writeFile((home.path() / "a-file").string(), "x");
    p.installedWorkspace = home.path() / "a-file" / "Customization";
    CodexExtensionService service(workspace, p);
    service.install();
    // The message names the folder that was asked for and ends with the system's own reason.
    EXPECT_EQ(service.status.get(),
              "Could not create the folder " + (p.installedWorkspace / "Tools").string() + ": Not a directory");
    EXPECT_EQ(service.lastOutput.get(), service.status.get());
}

TEST_F(ExtensionFixture, OpensANewCodexTaskWhoseLinkDecodesToTheExactPromptAndPath) {
    CodexExtensionService service(workspace, paths());
    // Before installation a request changes the status to advice but leaves the output empty and
    // opens no link.
    service.runCustomization("make L2 quieter");
    EXPECT_EQ(service.status.get(), "Install the controller workspace first.");
    EXPECT_EQ(service.lastOutput.get(), "");
    EXPECT_TRUE(workspace.openedLinks().empty());

    service.install();
    const std::string installedOutput = service.lastOutput.get();
    // Each of these trims to nothing, so the messages of the installation have to stay as they
    // were.
    for (const char* blank : {"", "   ", " \n\t\r\n "}) {
        service.runCustomization(blank);
        EXPECT_EQ(service.status.get(), "Installed locally. No command-line programs were launched.");
        EXPECT_EQ(service.lastOutput.get(), installedOutput);
    }
    EXPECT_TRUE(workspace.openedLinks().empty());

    // Gathers characters with a meaning in links, such as the plus, ampersand, equals, hash and
    // percent signs, together with quotation marks, a line break and text beyond ASCII.
    const std::string request = "L2 + R2 & shake = undo # 100% \"now\"\nthen é → ✓";
    // The surrounding blanks are to be trimmed, while the line break inside the request has to
    // survive.
    service.runCustomization("  \n" + request + " \t\n");
    ASSERT_EQ(workspace.openedLinks().size(), 1u);
    const std::string link = workspace.openedLinks()[0];
    // These characters may appear in the link only in encoded form. The ampersand and the equals
    // sign are left out because they also separate the items, and decoding checks them instead.
    EXPECT_EQ(link.find_first_of(" +#\n\"\\"), std::string::npos) << link;
    const auto items = decodeQuery(link, "codex://new?");
    // Exactly two items shows that the ampersand in the request did not start a third.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, "prompt");
    EXPECT_EQ(items[0].second, expectedPrompt(request));
    EXPECT_EQ(items[1].first, "path");
    EXPECT_EQ(items[1].second, paths().installedWorkspace.string());
    EXPECT_EQ(service.status.get(), "Opened a controller customization task in Codex.");
    EXPECT_EQ(service.lastOutput.get(),
              "Codex workspace: " + paths().installedWorkspace.string() +
                  "\n\nThe request was placed in a new Codex task for you to review and send.\n"
                  "The controller app did not launch a command-line executable.");

    // Makes the simulated workspace refuse links, which leads to the advice for opening Codex by
    // hand.
    workspace.setLinksAccepted(false);
    service.runCustomization("anything");
    EXPECT_EQ(service.status.get(), "Could not open the Codex desktop app.");
    EXPECT_EQ(service.lastOutput.get(), "Open Codex manually and use this workspace:\n" + paths().installedWorkspace.string());
}

TEST_F(ExtensionFixture, UsesASourceCheckoutThatCarriesItsOwnWorkspaceFiles) {
    TempFolder checkout;
    writeFile(checkout.file("CMakeLists.txt"), "project(x)\n");
    auto p = paths();

    // A checkout without the workspace files is not used.
    p.currentDirectory = checkout.path();
    // The manifest makes this folder the project root, but without the two required files the
    // installed workspace is still chosen.
    EXPECT_EQ(CodexExtensionService(workspace, p).customizationWorkspace(), p.installedWorkspace);

    // These two files are enough for the checkout to be used. Their contents do not matter, as
    // only their presence is tested.
    writeFile(checkout.file(".codex/config.toml"), "[mcp_servers.joy-harbor]");
    writeFile(checkout.file(".agents/skills/joy-harbor-customizer/SKILL.md"), "skill");
    // The first row finds the checkout through the current directory. In the second that folder
    // has no manifest, so the search goes two levels up from build/joyharbor.
    struct Case {
        const char* name;
        fs::path currentDirectory;
        fs::path executable;
    } cases[] = {
        {"current directory", checkout.path(), elsewhere.path() / "bin/joyharbor"},
        {"executable in the checkout's build folder", elsewhere.path(), checkout.path() / "build/joyharbor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.currentDirectory = c.currentDirectory;
        p.executablePath = c.executable;
        workspace.setLinksAccepted(true);
        CodexExtensionService service(workspace, p);
        // Nothing is in the data folder at this point, so the installed state can come only from
        // the checkout.
        EXPECT_TRUE(service.isInstalled.get());
        EXPECT_EQ(service.status.get(), "Controller skill and local profile tools are ready for Codex.");
        EXPECT_EQ(service.customizationWorkspace(), checkout.path());

        service.runCustomization("swap cross and circle");
        // The simulated workspace is shared by both rows and keeps earlier links, so the newest
        // one is taken.
        const auto items = decodeQuery(workspace.openedLinks().back(), "codex://new?");
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1].second, checkout.path().string());

        service.install();  // still into the data folder, never the checkout
        EXPECT_TRUE(fs::exists(p.installedWorkspace / ".codex/config.toml"));
        // The checkout's configuration still has its short placeholder text, which an installation
        // into it would have replaced.
        EXPECT_EQ(readFile(checkout.path() / ".codex/config.toml"), "[mcp_servers.joy-harbor]");
        // Clears the data folder so that the next row again depends on the checkout alone.
        fs::remove_all(p.installedWorkspace);
    }
}

TEST(CodexExtensionPaths, FindsTheWorkspaceUnderTheDataHomeAndTheResourcesBesideTheExecutable) {
    EXPECT_EQ(CodexExtension::installedWorkspace("/data", "/home/u"), fs::path("/data/JoyHarbor/Customization"));
    // A relative, unset or empty data home falls back to the same folder under the home directory.
    EXPECT_EQ(CodexExtension::installedWorkspace("relative", "/home/u"),
              fs::path("/home/u/.local/share/JoyHarbor/Customization"));
    EXPECT_EQ(CodexExtension::installedWorkspace(nullptr, "/home/u"),
              fs::path("/home/u/.local/share/JoyHarbor/Customization"));
    EXPECT_EQ(CodexExtension::installedWorkspace("", "/home/u"), fs::path("/home/u/.local/share/JoyHarbor/Customization"));

    const auto folders = CodexExtension::resourceDirectories("/opt/jh/bin/joyharbor");
    // The number is a lower bound because the folder of the configured install prefix may follow
    // these two.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], fs::path("/opt/jh/bin/customization"));
    EXPECT_EQ(folders[1], fs::path("/opt/jh/share/joyharbor/customization"));

    // The build puts the resources beside its executables, this test's included.
    const CodexExtensionPaths mine = CodexExtension::processPaths();
    ASSERT_FALSE(mine.resourceDirectories.empty());
    for (const char* name : {"joy_harbor_mcp.py", "SKILL.md", "agents/openai.yaml"})
        EXPECT_EQ(readFile(mine.resourceDirectories[0] / name), readFile(kResources / name)) << name;
}

TEST(CodexExtensionResources, TheSkillNamesItselfInItsFrontMatter) {
    const std::string skill = readFile(kResources / "SKILL.md");
    // The front matter has to start at the first byte. The name matches the skill's folder in the
    // workspace and the name by which the prompt calls it, so renaming it means changing those
    // too.
    EXPECT_TRUE(skill.starts_with("---\nname: joy-harbor-customizer\ndescription: ")) << skill.substr(0, 80);
    // Looks for the line that closes the front matter.
    EXPECT_NE(skill.find("\n---\n"), std::string::npos);
}

}  // namespace
}  // namespace jh
