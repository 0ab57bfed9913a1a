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
    for (const Row& row : rows) EXPECT_EQ(desktopEntryExecArgument(row.argument), row.exec) << row.argument;
}

TEST(DesktopEntryExec, TheEntryRunsTheProgram) {
    const std::string entry = applicationMenuEntry("/opt/Joy Harbor/joyharbor");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=JoyHarbor\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"/opt/Joy Harbor/joyharbor\"\n"), std::string::npos);
}

TEST(FileLink, EncodesEveryByteAPathMayHold) {
    EXPECT_EQ(fileLink("/home/ada/.local/share/applications"), "file:///home/ada/.local/share/applications");
    EXPECT_EQ(fileLink("/tmp/a b/\"q\"/100%/é"), "file:///tmp/a%20b/%22q%22/100%25/%C3%A9");
}

}  // namespace
}  // namespace jh
