/*
 * Checks the menu entry's text in both directions: exact escaped output for awkward paths, then
 * the same paths written and read back, then entries in forms our writer does not produce. The
 * round trip alone would miss a mistake made alike in writing and reading, which is why the first
 * table spells out the expected bytes.
 */
#include "app/ApplicationMenuEntry.h"

#include <gtest/gtest.h>

namespace jh {
namespace {

TEST(DesktopEntryExec, QuotesReservedCharactersAndEscapesForTheKeyFile) {
    struct Row {
        const char* argument;
        const char* exec;
    };
    const Row rows[]{
        {"/usr/bin/joyharbor", "/usr/bin/joyharbor"},
        {"/opt/Joy Harbor/joyharbor", "\"/opt/Joy Harbor/joyharbor\""},
        // Inside quotes `"`, `` ` ``, `$` and `\` take a backslash; the key file then
        // doubles every backslash.
        {"/opt/say \"hi\"/jh", "\"/opt/say \\\\\"hi\\\\\"/jh\""},
        {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/it's", "\"/opt/it's\""},
        // A field code would be expanded: `%` is doubled, quoted or not.
        {"/opt/100%/jh", "/opt/100%%/jh"},
        {"/opt/100% sure/jh", "\"/opt/100%% sure/jh\""},
        // Control characters reach the key file escaped, never as a line break.
        {"/opt/a\nb", "\"/opt/a\\nb\""},
        {"/opt/a\tb", "\"/opt/a\\tb\""},
    };
    // The argument is streamed so that a failure names its row.
    for (const Row& row : rows) EXPECT_EQ(desktopEntryExecArgument(row.argument), row.exec) << row.argument;
}

TEST(DesktopEntryExec, TheEntryRunsTheProgram) {
    const std::string entry = applicationMenuEntry("/opt/Joy Harbor/joyharbor");
    // Searching backwards from position 0 can match only at the start, so the group header must
    // come first.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=JoyHarbor\n"), std::string::npos);
    // The leading newline ties the key to the start of a line; a TryExec line would not match.
    EXPECT_NE(entry.find("\nExec=\"/opt/Joy Harbor/joyharbor\"\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=joyharbor\n"), std::string::npos);
}

TEST(DesktopEntryExec, ReadingBackGivesTheProgramWeWrote) {
    // The same paths as in the quoting table; a new row there belongs here too.
    for (const char* program : {"/usr/bin/joyharbor", "/opt/Joy Harbor/joyharbor", "/opt/say \"hi\"/jh", "/opt/$HOME/`x`",
                                "/opt/a\\b", "/opt/it's", "/opt/100%/jh", "/opt/100% sure/jh", "/opt/a\nb", "/opt/a\tb"})
        EXPECT_EQ(desktopEntryProgram(applicationMenuEntry(program)), program) << program;
}

TEST(DesktopEntryExec, ReadsOtherEntriesExecLines) {
    struct Row {
        const char* entry;
        // Holds nullopt where no program can be read, which differs from an empty string.
        std::optional<std::string> program;
    };
    const Row rows[]{
        {"[Desktop Entry]\nExec=joyharbor %U\n", "joyharbor"},
        {"[Desktop Entry]\r\nName=J\r\nExec = \"/opt/a b/jh\" --tray\r\n", "/opt/a b/jh"},
        // `\s` is a space before the Exec rules read the line: it separates, unless quoted.
        {"[Desktop Entry]\nExec=/opt/a\\sb/jh\n", "/opt/a"},
        {"[Desktop Entry]\nExec=\"/opt/a\\sb/jh\"\n", "/opt/a b/jh"},
        // Only the main group's own key counts.
        {"[Desktop Action quit]\nExec=/usr/bin/other\n[Desktop Entry]\nTryExec=x\nExec=/usr/bin/jh\n", "/usr/bin/jh"},
        {"[Desktop Action quit]\nExec=/usr/bin/other\n", std::nullopt},
        {"[Desktop Entry]\nName=JoyHarbor\n", std::nullopt},
        {"[Desktop Entry]\nExec=\n", std::nullopt},
        {"[Desktop Entry]\nExec=\"/opt/never closed\n", std::nullopt},
        {"\xff\xfe", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(desktopEntryProgram(row.entry), row.program) << row.entry;
}

TEST(FileLink, EncodesEveryByteAPathMayHold) {
    EXPECT_EQ(fileLink("/home/ada/.local/share/applications"), "file:///home/ada/.local/share/applications");
    // The slashes stay, while `%` itself becomes `%25` and `é` is encoded as its two UTF-8 bytes.
    EXPECT_EQ(fileLink("/tmp/a b/\"q\"/100%/é"), "file:///tmp/a%20b/%22q%22/100%25/%C3%A9");
}

}  // namespace
}  // namespace jh
