/*
 * Checks the menu's folder rules with made-up variables, and its file handling with real files in
 * a temporary folder. The folder tests are tables whose rows each build a menu with its own
 * environment. The file tests share a fixture that makes a fresh folder before each test and
 * removes it afterwards, so nothing carries over between them. Expected contents are read back
 * with the fixture's own reader rather than the method under test.
 */
#include "platform/linux/XdgApplicationMenu.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace jh {
namespace {

// The lambda keeps its own copy of the map, so the menu can outlive the argument. A name missing
// from the map reads as unset, which lets a row tell unset from empty.
XdgApplicationMenu withEnvironment(std::map<std::string, std::string> variables) {
    return XdgApplicationMenu([variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
}

TEST(XdgApplicationMenu, FoldersFollowTheEnvironmentWithTheUsualFallbacks) {
    // An empty user value stands for having no user folder at all, which happens when neither
    // variable holds an absolute path.
    struct Row {
        std::map<std::string, std::string> environment;
        std::vector<std::string> shared;
        std::optional<std::string> user;
    };
    const std::vector<Row> rows{
        {{{"HOME", "/home/ada"}}, {"/usr/local/share/", "/usr/share/"}, "/home/ada/.local/share"},
        {{{"XDG_DATA_DIRS", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/home/ada"}},
         {"/usr/local/share/", "/usr/share/"},
         "/home/ada/.local/share"},
        // Relative entries are ignored, so the menu never depends on the working folder.
        {{{"XDG_DATA_DIRS", "/a:relative::/b"}, {"XDG_DATA_HOME", "data"}, {"HOME", "/home/ada"}},
         {"/a", "/b"},
         "/home/ada/.local/share"},
        {{{"XDG_DATA_HOME", "/x/data"}}, {"/usr/local/share/", "/usr/share/"}, "/x/data"},
        {{{"HOME", "home"}}, {"/usr/local/share/", "/usr/share/"}, std::nullopt},
        {{}, {"/usr/local/share/", "/usr/share/"}, std::nullopt},
    };
    for (const Row& row : rows) {
        const XdgApplicationMenu menu = withEnvironment(row.environment);
        EXPECT_EQ(menu.systemDataFolders(), row.shared);
        // The optional is compared as a whole, so a row expecting none fails if some folder is
        // returned, and the other way round.
        EXPECT_EQ(menu.userDataFolder(), row.user);
    }
}

TEST(XdgApplicationMenu, TheProgramIsThisProcess) {
    const auto path = XdgApplicationMenu().executablePath();
    ASSERT_TRUE(path.has_value());
    // The right-hand side has its links fully resolved, so this also shows that the reported path
    // is the real file and not a link to it.
    EXPECT_EQ(std::filesystem::path(*path), std::filesystem::canonical("/proc/self/exe"));
}

class XdgApplicationMenuFiles : public ::testing::Test {
protected:
    std::filesystem::path root;
    // Uses the process environment, which does not affect these tests: exists, read and
    // writeAtomically work only from the path they are given.
    XdgApplicationMenu menu;
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "jh-xdg.XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so the folder's real name can be
        // taken from it only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(XdgApplicationMenuFiles, WritesWholeFilesIntoNewFoldersAndReplacesThem) {
    // Two levels of folders are missing and one has a space in its name, so the first write has to
    // create them.
    const auto path = root / "a b" / "applications" / "joyharbor.desktop";
    ASSERT_TRUE(menu.writeAtomically(path.string(), "first"));
    ASSERT_TRUE(menu.writeAtomically(path.string(), "second"));
    EXPECT_EQ(read(path), "second");
    // The temporary file starts out readable by its owner only; 0644 shows that the mode was
    // widened before the rename.
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
    // One entry after two writes means that the second replaced the first and that no temporary
    // file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    EXPECT_TRUE(menu.exists(path.string()));
    EXPECT_FALSE(menu.exists((root / "missing").string()));
    // The link's target was never created, yet the link itself occupies the name and has to be
    // reported.
    std::filesystem::create_symlink(root / "nowhere", root / "dangling");
    EXPECT_TRUE(menu.exists((root / "dangling").string()));
}

TEST_F(XdgApplicationMenuFiles, ReadsOnlyRegularFiles) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // reads below.
    std::ofstream(root / "entry") << "[Desktop Entry]\n";
    std::filesystem::create_symlink(root / "entry", root / "link");
    // No one opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(menu.read((root / "entry").string()), "[Desktop Entry]\n");
    EXPECT_EQ(menu.read((root / "link").string()), "[Desktop Entry]\n");
    EXPECT_EQ(menu.read((root / "fifo").string()), std::nullopt);  // and does not wait for a writer
    // A folder can be opened for reading, so it is the check for a regular file that rejects it.
    EXPECT_EQ(menu.read(root.string()), std::nullopt);
    EXPECT_EQ(menu.read((root / "missing").string()), std::nullopt);
}

TEST_F(XdgApplicationMenuFiles, TheIconComesFromTheFirstImageFolderThatHoldsIt) {
    // Folder "first" is deliberately not created: the search has to pass over a missing folder and
    // then stop at "second" without reaching "third".
    std::filesystem::create_directories(root / "second");
    std::filesystem::create_directories(root / "third");
    std::ofstream(root / "second" / "joyharbor.svg") << "<svg id='second'/>";
    std::ofstream(root / "third" / "joyharbor.svg") << "<svg id='third'/>";
    const auto folders = [&](std::vector<std::filesystem::path> paths) {
        std::vector<std::string> texts;
        for (const auto& path : paths) texts.push_back(path.string());
        return XdgApplicationMenu(texts);
    };
    EXPECT_EQ(folders({root / "first", root / "second", root / "third"}).icon(), "<svg id='second'/>");
    EXPECT_EQ(folders({root / "first"}).icon(), std::nullopt);
    EXPECT_EQ(folders({}).icon(), std::nullopt);
}

// The program an entry names is ours when it is this very file, however it is named.
TEST_F(XdgApplicationMenuFiles, KnowsWhichProgramIsThisOne) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_symlink(self, root / "bin" / "joyharbor");
    // A real executable that is not this program, so a name found in PATH can still give false.
    std::ofstream(root / "bin" / "other") << "#!/bin/sh\n";
    std::filesystem::permissions(root / "bin" / "other", std::filesystem::perms(0755));
    // The relative entry has to be skipped, and the test's folder comes before /usr/bin, so
    // "joyharbor" and "other" are found there first.
    const XdgApplicationMenu inPath = withEnvironment({{"PATH", "relative:" + (root / "bin").string() + ":/usr/bin"}});
    struct Row {
        std::string program;
        bool ours;
    };
    // The first three rows name the same file by its real path, through a link and through PATH.
    // "sh" gives false whether or not /usr/bin has it, because it is either another file or not
    // found.
    const std::vector<Row> rows{
        {self, true},
        {(root / "bin" / "joyharbor").string(), true},
        {"joyharbor", true},
        {(root / "bin" / "other").string(), false},
        {"other", false},
        {"sh", false},
        {"no-such-program", false},
        {"bin/joyharbor", false},  // relative to whatever folder the launcher is in
        {"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(inPath.isThisProgram(row.program), row.ours) << row.program;
}

TEST_F(XdgApplicationMenuFiles, AFileWhereAFolderBelongsFailsWithTheReason) {
    std::ofstream(root / "applications") << "a file";
    // The first path has the plain file as its direct parent, the second has it one level higher.
    // The error names the parent folder, and both parents begin with the blocked path searched for
    // below.
    for (const auto& path : {root / "applications" / "joyharbor.desktop", root / "applications" / "deeper" / "x"}) {
        const Status written = menu.writeAtomically(path.string(), "entry");
        EXPECT_FALSE(written);
        EXPECT_NE(written.error.find((root / "applications").string()), std::string::npos) << written.error;
    }
    // The failed writes must leave the file that stood in the way as it was.
    EXPECT_EQ(read(root / "applications"), "a file");
}

}  // namespace
}  // namespace jh
