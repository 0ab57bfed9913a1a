#include "platform/linux/XdgApplicationMenu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace jh {
namespace {

XdgApplicationMenu withEnvironment(std::map<std::string, std::string> variables) {
    return XdgApplicationMenu([variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
}

TEST(XdgApplicationMenu, FoldersFollowTheEnvironmentWithTheUsualFallbacks) {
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
        EXPECT_EQ(menu.userDataFolder(), row.user);
    }
}

TEST(XdgApplicationMenu, TheProgramIsThisProcess) {
    const auto path = XdgApplicationMenu().executablePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::filesystem::path(*path), std::filesystem::canonical("/proc/self/exe"));
}

class XdgApplicationMenuFiles : public ::testing::Test {
protected:
    std::filesystem::path root;
    XdgApplicationMenu menu;
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "jh-xdg.XXXXXX").string();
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
    const auto path = root / "a b" / "applications" / "joyharbor.desktop";
    ASSERT_TRUE(menu.writeAtomically(path.string(), "first"));
    ASSERT_TRUE(menu.writeAtomically(path.string(), "second"));
    EXPECT_EQ(read(path), "second");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    EXPECT_TRUE(menu.exists(path.string()));
    EXPECT_FALSE(menu.exists((root / "missing").string()));
    std::filesystem::create_symlink(root / "nowhere", root / "dangling");
    EXPECT_TRUE(menu.exists((root / "dangling").string()));
}

TEST_F(XdgApplicationMenuFiles, AFileWhereAFolderBelongsFailsWithTheReason) {
    std::ofstream(root / "applications") << "a file";
    for (const auto& path : {root / "applications" / "joyharbor.desktop", root / "applications" / "deeper" / "x"}) {
        const Status written = menu.writeAtomically(path.string(), "entry");
        EXPECT_FALSE(written);
        EXPECT_NE(written.error.find((root / "applications").string()), std::string::npos) << written.error;
    }
    EXPECT_EQ(read(root / "applications"), "a file");
}

}  // namespace
}  // namespace jh
