// Installing into the application menu, on the simulated menu and on real folders.
#include "app/AppModelTestFixture.h"
#include "app/ApplicationMenuEntry.h"
#include "automation/CodexExtensionService.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/XdgApplicationMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace jh {
namespace {

using test::Coordinator;

// Both constants describe one folder under the simulated menu's user data folder,
// /home/ada/.local/share: the link is the entry's parent as a file URL without a trailing slash.
// They must change together, because the tests compare them exactly.
constexpr const char* userEntry = "/home/ada/.local/share/applications/joyharbor.desktop";
constexpr const char* userLink = "file:///home/ada/.local/share/applications";

// Each row runs one install against a fresh simulated menu and checks four things together: the
// message, whether the folder was opened, how many writes were tried and what the files hold
// afterwards. The folder is opened even after most failures; it stays closed when a shared entry
// already covers the program or when there is no user folder to open.
TEST(InstallInApplications, EachSituationOnTheSimulatedMenu) {
    struct Row {
        const char* name;
        std::function<void(SimApplicationMenu&)> arrange;
        const char* result;
        bool opensFolder;
        // Counts attempts, not successes. A fresh install makes 2, the entry and the icon. With a
        // failing write the count is 1, so the install stops at the first failure. A missing icon
        // gives 0, so the icon is looked up before anything is written.
        int writes;
    };
    const std::vector<Row> rows{
        {"listed by a shared folder",
         [](SimApplicationMenu& m) { m.files["/usr/share/applications/joyharbor.desktop"] = "x"; },
         "JoyHarbor is already installed.", false, 0},
        {"a copy of the user's own", [](SimApplicationMenu& m) { m.files[userEntry] = "mine"; },
         "JoyHarbor is already in your application menu.", true, 0},
        {"fresh", [](SimApplicationMenu&) {}, "Added to the application menu. You can keep this window open.", true, 2},
        {"the write fails", [](SimApplicationMenu& m) { m.writeFailure = "disk full"; },
         "Could not add JoyHarbor to the application menu: disk full", true, 1},
        {"the icon is missing", [](SimApplicationMenu& m) { m.programIcon.reset(); },
         "Could not add JoyHarbor to the application menu: the program's icon joyharbor.svg was not found", true, 0},
        {"the program's path is unknown", [](SimApplicationMenu& m) { m.executable.reset(); },
         "Could not add JoyHarbor to the application menu: the running program's path cannot be read", true, 0},
        {"no home", [](SimApplicationMenu& m) { m.userFolder.reset(); },
         "Could not add JoyHarbor to the application menu: neither XDG_DATA_HOME nor HOME names a folder", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Coordinator c;
        row.arrange(c.applicationMenu);
        // Taken after arrange, so files a row put there itself are part of the state that must
        // survive.
        const auto before = c.applicationMenu.files;
        c.build().installInApplications();
        EXPECT_EQ(c.m().installationResult.get(), row.result);
        EXPECT_EQ(c.workspace.openedLinks(), row.opensFolder ? std::vector<std::string>{userLink} : std::vector<std::string>{});
        EXPECT_EQ(c.applicationMenu.writes, row.writes);
        // A failed write still counts as one attempt, so the count alone would skip the row that
        // needs this check most. Only the fresh row may change the files.
        if (row.writes == 0 || c.applicationMenu.writeFailure) {
            EXPECT_EQ(c.applicationMenu.files, before);
        }
    }
}

TEST(InstallInApplications, WritesAnEntryThatRunsThisProgramAndItsIcon) {
    Coordinator c;
    // The space makes this a path that the entry has to quote. The expected text comes from
    // applicationMenuEntry itself, so this test proves which path is handed over; the exact
    // quoting is spelled out in the folder test below.
    c.applicationMenu.executable = "/opt/Joy Harbor/joyharbor";
    c.applicationMenu.programIcon = "<svg id='joyharbor'/>";
    c.build().installInApplications();
    EXPECT_EQ(c.applicationMenu.files.at(userEntry), applicationMenuEntry("/opt/Joy Harbor/joyharbor"));
    EXPECT_EQ(c.applicationMenu.files.at("/home/ada/.local/share/icons/hicolor/scalable/apps/joyharbor.svg"),
              "<svg id='joyharbor'/>");
}

// The first step is done when the entry the menu shows (the user's over a shared
// one) runs this program: at start, and as soon as the user adds it.
TEST(InstallInApplications, TheStepIsDoneWhenTheMenuShowsThisProgram) {
    const std::string shared = "/usr/share/applications/joyharbor.desktop";
    // Must be built from the simulated menu's default executable, since no row sets another. The
    // rows count as ours or another's by this path alone.
    const std::string ours = applicationMenuEntry("/opt/joyharbor/bin/joyharbor");
    const std::string another = applicationMenuEntry("/usr/games/joyharbor");
    struct Row {
        const char* name;
        std::map<std::string, std::string> files;
        // Expected value straight after build, with no install call. An entry without an Exec line
        // gives false, and a user entry for another program gives false even when the shared one
        // is ours.
        bool atStart;
    };
    const std::vector<Row> rows{
        {"nothing", {}, false},
        {"ours", {{userEntry, ours}}, true},
        {"another program's", {{userEntry, another}}, false},
        {"no Exec line", {{userEntry, "[Desktop Entry]\nName=JoyHarbor\n"}}, false},
        {"a shared one of ours", {{shared, ours}}, true},
        {"a shared one of another program", {{shared, another}}, false},
        {"the user's hides the shared one", {{userEntry, another}, {shared, ours}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Coordinator c;
        // Replaces the whole map before build, because the model works out its starting value from
        // the files present then.
        c.applicationMenu.files = row.files;
        AppModel& m = c.build();
        EXPECT_EQ(m.inApplicationMenu.get(), row.atStart);
    }
    // Second half: the same value must follow changes while one model stays alive, starting from a
    // menu without an entry.
    Coordinator c;
    AppModel& m = c.build();
    int changes = 0;
    auto observer = m.inApplicationMenu.observe([&](const bool&) { ++changes; });
    m.installInApplications();
    EXPECT_TRUE(m.inApplicationMenu.get());
    // At least one notification is required; the exact number is left open.
    EXPECT_GE(changes, 1);
    // The user swaps in their own entry for another program while we run.
    c.applicationMenu.files[userEntry] = another;
    // The entry already exists, so this call writes nothing, yet it must still read the menu again
    // and turn the value back to false.
    m.installInApplications();
    EXPECT_FALSE(m.inApplicationMenu.get());
}

// The image folders of this test program, found as the program finds its own: the
// build puts the icon beside it.
std::vector<std::string> programImageFolders() {
    std::vector<std::string> folders;
    // canonical follows the /proc/self/exe link to the real binary, so the search starts from its
    // folder. The order of the folders is kept, and a later test relies on the first one holding
    // the icon.
    for (const auto& folder : CodexExtension::resourceDirectories(std::filesystem::canonical("/proc/self/exe"), "images"))
        folders.push_back(folder.string());
    return folders;
}

// The Linux menu over private folders, the program path replaced by one that needs
// quoting.
class FoldersMenu final : public ApplicationMenu {
public:
    // The lookup given to real_ captures this and reads environment_, so the object must stay
    // where it was built; a copy or move would leave the lookup pointing at the old one. The
    // fixture therefore constructs it in place with emplace.
    FoldersMenu(std::map<std::string, std::string> environment, std::string executable)
        : environment_(std::move(environment)),
          real_(
              [this](const char* name) -> std::optional<std::string> {
                  // A variable missing from the map reads as unset and never falls back to the
                  // real environment, so a test cannot reach the developer's own folders through
                  // HOME.
                  const auto found = environment_.find(name);
                  return found == environment_.end() ? std::nullopt : std::optional(found->second);
              },
              programImageFolders()),
          executable_(std::move(executable)) {}
    std::vector<std::string> systemDataFolders() const override { return real_.systemDataFolders(); }
    std::optional<std::string> userDataFolder() const override { return real_.userDataFolder(); }
    std::optional<std::string> executablePath() const override { return executable_; }
    // A plain text comparison, so the program path need not exist on disk. It matches only if the
    // path read back from the Exec line has been unquoted to exactly the original.
    bool isThisProgram(const std::string& program) const override { return program == executable_; }
    std::optional<std::string> icon() const override { return real_.icon(); }
    bool exists(const std::string& path) const override { return real_.exists(path); }
    std::optional<std::string> read(const std::string& path) const override { return real_.read(path); }
    Status writeAtomically(const std::string& path, std::string_view contents) override {
        return real_.writeAtomically(path, contents);
    }

private:
    // Must stay declared before real_: members are built in this order, and the lookup inside
    // real_ reads this map.
    std::map<std::string, std::string> environment_;
    XdgApplicationMenu real_;
    std::string executable_;
};

// Binary mode keeps carriage returns and bytes that are not valid text. A file that cannot be
// opened yields an empty string, so comparing two results does not prove that either file exists.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own temporary tree, with a shared data folder and a user data folder side by
// side, and removes it afterwards.
class InstallOnFolders : public ::testing::Test {
protected:
    std::filesystem::path root;
    std::optional<FoldersMenu> menu;  // outlives every test's model
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "jh-menu.XXXXXX").string();
        // mkdtemp fills in the X characters in place, hence the writable string. root is set only
        // after it succeeds, so TearDown never works on the unfilled pattern.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Only the shared folder is created. home() is left missing so that tests can see whether
        // the install creates it.
        std::filesystem::create_directories(root / "shared");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The space in the name makes the link to the folder need escaping too.
    std::filesystem::path home() const { return root / "data home"; }
    std::filesystem::path entry() const { return home() / "applications" / "joyharbor.desktop"; }
    // Call it once per test: emplace destroys the previous menu, which an earlier model would
    // still point to. HOME is not set, so the user folder can come only from XDG_DATA_HOME.
    std::string install(Coordinator& c) {
        menu.emplace(std::map<std::string, std::string>{{"XDG_DATA_DIRS", (root / "shared").string()},
                                                        {"XDG_DATA_HOME", home().string()}},
                     "/opt/Joy \"Harbor\"/joyharbor");
        // Has to be set before build, so that the model is made with the folder menu instead of
        // the simulated one.
        c.menu = &*menu;
        c.build().installInApplications();
        return c.m().installationResult.get();
    }
};

TEST_F(InstallOnFolders, WritesTheEntryAndOpensTheFolder) {
    Coordinator c;
    EXPECT_EQ(install(c), "Added to the application menu. You can keep this window open.");
    // Shows the round trip: the quoted path in the written entry is read back as the same program.
    EXPECT_TRUE(c.m().inApplicationMenu.get());
    const std::string text = contents(entry());
    // In the file, each quote inside the path is preceded by two backslashes: Exec quoting adds
    // one, and the escaping of desktop entry strings doubles it. The newlines at both ends pin the
    // match to a whole line.
    EXPECT_NE(text.find("\nExec=\"/opt/Joy \\\\\"Harbor\\\\\"/joyharbor\"\n"), std::string::npos) << text;
    // The icon theme finds the program's own icon under the name the entry gives.
    const auto icon = home() / "icons" / "hicolor" / "scalable" / "apps" / "joyharbor.svg";
    EXPECT_NE(text.find("\nIcon=joyharbor\n"), std::string::npos) << text;
    EXPECT_EQ(contents(icon), contents(std::filesystem::path(programImageFolders().front()) / "joyharbor.svg"));
    // Rules out the case where both icons were unreadable and the comparison above held between
    // two empty strings.
    EXPECT_NE(contents(icon).find("<svg"), std::string::npos);
    // The desktop's own checker accepts the entry; a missing checker is a failure.
    PosixProcessRunner runner;
    const ProcessResult checked = runner.run("/usr/bin/desktop-file-validate", {entry().string()}, 60);
    EXPECT_TRUE(checked.succeeded()) << checked.launchError << checked.standardOutput << checked.standardError;
    // The checker's output is searched as well as its exit status, so an error it merely prints
    // also fails the test.
    EXPECT_EQ(checked.standardOutput.find("error"), std::string::npos) << checked.standardOutput;
    // Exact match: the owner may write and everyone may read, with no execute bit.
    EXPECT_EQ(std::filesystem::status(entry()).permissions(), std::filesystem::perms(0644));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry().parent_path()), {}), 1);  // no temporary left
    EXPECT_EQ(c.workspace.openedLinks(), std::vector<std::string>{fileLink((home() / "applications").string())});
}

TEST_F(InstallOnFolders, LeavesAnExistingEntryByteForByte) {
    std::filesystem::create_directories(entry().parent_path());
    // Carriage returns and a byte that is invalid in UTF-8 would expose any rewriting or
    // normalising of the user's file.
    const std::string mine = "[Desktop Entry]\r\nExec=mine %U\r\n\xff";
    std::ofstream(entry(), std::ios::binary) << mine;
    Coordinator c;
    EXPECT_EQ(install(c), "JoyHarbor is already in your application menu.");
    EXPECT_FALSE(c.m().inApplicationMenu.get());  // it runs another program
    EXPECT_EQ(contents(entry()), mine);
    EXPECT_EQ(c.workspace.openedLinks().size(), 1u);
}

TEST_F(InstallOnFolders, ASharedEntryCountsAsInstalled) {
    std::filesystem::create_directories(root / "shared" / "applications");
    // The entry has no Exec line, so its presence alone is enough for the "already installed"
    // message.
    std::ofstream(root / "shared" / "applications" / "joyharbor.desktop") << "[Desktop Entry]\n";
    Coordinator c;
    EXPECT_EQ(install(c), "JoyHarbor is already installed.");
    // The install must stop before it creates even an empty user data folder.
    EXPECT_FALSE(std::filesystem::exists(home()));
}

TEST_F(InstallOnFolders, AnApplicationsFileInsteadOfAFolderIsReported) {
    std::filesystem::create_directories(home());
    // A plain file takes the folder's name, so the folder cannot be created and the write fails on
    // a real file system.
    std::ofstream(home() / "applications") << "not a folder";
    Coordinator c;
    const std::string result = install(c);
    // rfind from position 0 is a prefix test. The reason after the prefix is not compared word for
    // word; the next check only demands that there is one.
    EXPECT_EQ(result.rfind("Could not add JoyHarbor to the application menu: ", 0), 0u) << result;
    EXPECT_GT(result.size(), std::string("Could not add JoyHarbor to the application menu: ").size());
    EXPECT_EQ(contents(home() / "applications"), "not a folder");
}

}  // namespace
}  // namespace jh
