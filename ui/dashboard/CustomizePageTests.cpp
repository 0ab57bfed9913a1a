/*
 * Drives the page through its own widgets, found by object name, on a model with simulated ports.
 * One table test pins the send rule; the others click or type and then compare the labels, the
 * shared request and the links that were opened. The order of setup matters: the workspace files
 * are written first, then the model is built, then the page is made on top of it. Renaming an
 * object in the page breaks the lookups here.
 */
#include "ui/dashboard/CustomizePage.h"

#include "ui/dashboard/CustomizeSetupTestFixture.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/NamedChildTestFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace jh::ui {
namespace {

using test::child;
using test::click;
using test::PageFixture;

// Checks the rule as a plain function, without a page or a model.
TEST(CustomizationSendRule, FollowsRunningThenInstalledThenTheTrimmedRequest) {
    struct Case {
        const char* name;
        bool running;
        bool installed;
        std::string request;
        bool enabled;
    };
    // The two rows with Unicode blanks fix where white space ends: U+00A0, U+3000 and U+2028 are
    // trimmed, U+200B is not. A trim that knew only ASCII blanks would fail the first of them. The
    // last three rows use a sendable request, so only the two flags can disable it.
    const Case cases[] = {
        {"the default request", false, true, std::string(kDefaultCustomizationRequest), true},
        {"empty", false, true, "", false},
        {"spaces, tabs and newlines", false, true, "  \n\t \r\n ", false},
        {"one visible character among blanks", false, true, " \n x \n", true},
        {"no-break and ideographic spaces are blanks too", false, true, "\u00A0\u3000\u2028", false},
        {"a zero-width space is no white space, and the service sends it", false, true, "\u200B", true},
        {"not installed", false, false, "Remap Triangle", false},
        {"installing", true, true, "Remap Triangle", false},
        {"installing before it was installed", true, false, "Remap Triangle", false},
    };
    for (const Case& row : cases) {
        // Adds the row's name to a failure message, as the line number is the same for the whole
        // table.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(customizationSendEnabled(row.running, row.installed, row.request), row.enabled);
    }
}

// The page is optional because it needs the model, which exists only after build(). As a member of
// the derived struct it is destroyed before the model and the state in the base, to which it holds
// references.
struct CustomizeFixture : PageFixture {
    std::optional<CustomizePage> page;
    explicit CustomizeFixture(bool installed, const char* folder = "Customization") {
        // Set before anything else, since both installWorkspaceFiles() and build() take the path
        // from this member.
        workspaceFolder = home.path() / folder;
        if (installed) installWorkspaceFiles();
        build();
        page.emplace(m(), state, services());
        // The page must be on screen: the isVisible() checks would fail otherwise, and observed
        // changes would not reach the widgets.
        page->resize(900, 700);
        page->show();
    }
    CodexExtensionService& extension() { return m().codexExtension; }
    QString editorText() const { return child<QPlainTextEdit>(*page, "requestEditor")->toPlainText(); }
};

TEST(CustomizePage, ShowsTheTwoStatesOfTheWorkspaceAndTheSendButton) {
    struct Case {
        const char* name;
        bool installed;
        bool running;
        const char* symbol;
        const char* title;
        bool twoButtons;
        const char* sendTitle;
        bool sendEnabled;
    };
    const Case cases[] = {
        {"not installed", false, false, "shippingbox", "Install controller tools", false, "Open task in Codex", false},
        {"installed", true, false, "checkmark.seal.fill", "Controller tools installed", true, "Open task in Codex", true},
        {"installed, running", true, true, "checkmark.seal.fill", "Controller tools installed", true,
         "Codex is working…", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a model and a page of its own, so no state carries over from the row
        // before.
        CustomizeFixture c(row.installed);
        c.extension().isRunning = row.running;
        // Taken after isRunning was set, so that only writes made by the refresh() below would
        // count.
        const int writes = c.settings.writeCount();
        int requestWrites = 0;
        const Connection watch = c.state.customizationRequest.observe([&](const std::string&) { ++requestWrites; });
        c.page->refresh();
        EXPECT_EQ(child<SymbolLabel>(*c.page, "connectionSymbol")->symbol(), row.symbol);
        EXPECT_EQ(child<QLabel>(*c.page, "connectionTitle")->text(), row.title);
        EXPECT_EQ(child<QPushButton>(*c.page, "showFilesButton")->isVisible(), row.twoButtons);
        EXPECT_EQ(child<QPushButton>(*c.page, "openSkillsButton")->isVisible(), row.twoButtons);
        EXPECT_EQ(child<QPushButton>(*c.page, "installButton")->isVisible(), !row.twoButtons);
        // Looks at the button's look and not at its visibility, so it holds in the rows where the
        // install button is hidden too.
        EXPECT_TRUE(isProminent(child<QPushButton>(*c.page, "installButton")));
        EXPECT_FALSE(isProminent(child<QPushButton>(*c.page, "showFilesButton")));
        EXPECT_EQ(child<QPushButton>(*c.page, "sendButton")->text(), row.sendTitle);
        EXPECT_EQ(child<QPushButton>(*c.page, "sendButton")->isEnabled(), row.sendEnabled);
        EXPECT_EQ(child<QLabel>(*c.page, "statusLabel")->text().toStdString(), c.extension().status.get());
        EXPECT_EQ(child<QLabel>(*c.page, "statusLabel")->textFormat(), Qt::PlainText);
        // The expected text is what a new dashboard state starts with; nothing has been typed
        // here.
        EXPECT_EQ(c.editorText().toStdString(), kDefaultCustomizationRequest);
        // Showing a state writes nothing: no setting, no request.
        EXPECT_EQ(c.settings.writeCount(), writes);
        EXPECT_EQ(requestWrites, 0);
    }
}

TEST(CustomizePage, TypedBlanksKeepSendDisabledAndOneCharacterEnablesIt) {
    CustomizeFixture c(true);
    // Clears the default request. The keys that follow give three blanks, a line break and two
    // blanks, which the state must hold untrimmed.
    child<QPlainTextEdit>(*c.page, "requestEditor")->selectAll();
    QTest::keyClick(child<QPlainTextEdit>(*c.page, "requestEditor"), Qt::Key_Delete);
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), "   ");
    QTest::keyClick(child<QPlainTextEdit>(*c.page, "requestEditor"), Qt::Key_Return);
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), "  ");
    EXPECT_EQ(c.state.customizationRequest.get(), "   \n  ");
    EXPECT_FALSE(child<QPushButton>(*c.page, "sendButton")->isEnabled());
    // click() refuses a disabled button and returns false, so nothing is sent here. The count of
    // one link further down depends on that.
    EXPECT_FALSE(click(child<QPushButton>(*c.page, "sendButton")));

    // The request is now "   \n  x", which trims to "x" and is enough to enable the button.
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), "x");
    EXPECT_TRUE(child<QPushButton>(*c.page, "sendButton")->isEnabled());
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "sendButton")));
    // Stops the test unless there is exactly one link, because the next line reads the first
    // element.
    ASSERT_EQ(c.workspace.openedLinks().size(), 1u);
    EXPECT_TRUE(c.workspace.openedLinks()[0].starts_with("codex://new?")) << c.workspace.openedLinks()[0];
    EXPECT_EQ(child<QLabel>(*c.page, "statusLabel")->text(), "Opened a controller customization task in Codex.");
    // Sending has left some output too, as the box is hidden while the output is empty.
    EXPECT_TRUE(child<QWidget>(*c.page, "outputBox")->isVisible());
}

TEST(CustomizePage, NotInstalledSendsNothingWhateverTheRequestAndInstallTurnsItOn) {
    CustomizeFixture c(false);
    // The words are added to the default request, so the text is not blank and only the missing
    // installation can keep the button disabled.
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), " please");
    EXPECT_FALSE(child<QPushButton>(*c.page, "sendButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*c.page, "showFilesButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>(*c.page, "openSkillsButton")->isVisible());

    // A build without its resources: the failure is the service's text, and nothing changes state.
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "installButton")));
    EXPECT_EQ(child<QLabel>(*c.page, "connectionTitle")->text(), "Install controller tools");
    EXPECT_EQ(child<QLabel>(*c.page, "statusLabel")->text(), "MCP server is missing from this build.");
    EXPECT_EQ(child<QLabel>(*c.page, "outputLabel")->text(), "MCP server is missing from this build.");
    EXPECT_FALSE(child<QPushButton>(*c.page, "sendButton")->isEnabled());

    // Adds what the first attempt lacked. The second click uses the same page and service, so a
    // failed install must not block a later one.
    c.provideResources();
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "installButton")));
    EXPECT_EQ(child<QLabel>(*c.page, "connectionTitle")->text(), "Controller tools installed");
    EXPECT_TRUE(child<QPushButton>(*c.page, "showFilesButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>(*c.page, "installButton")->isVisible());
    // Enabled without any further typing: the request was there all along and only the
    // installation was missing.
    EXPECT_TRUE(child<QPushButton>(*c.page, "sendButton")->isEnabled());
    EXPECT_TRUE(child<QLabel>(*c.page, "outputLabel")->text().startsWith("Workspace: "));
    EXPECT_TRUE(c.workspace.openedLinks().empty());
}

TEST(CustomizePage, ASuggestionReplacesTheTypedTextAndSendsNothing) {
    CustomizeFixture c(true);
    // Typing lands behind the default text because refresh() put the cursor at the end when it
    // loaded it.
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), " and also the triggers");
    EXPECT_EQ(c.state.customizationRequest.get(), std::string(kDefaultCustomizationRequest) + " and also the triggers");
    // The index counts from 0, so 1 is the second suggestion. Checking its title first shows that
    // the right button is about to be clicked.
    ASSERT_EQ(child<QPushButton>(*c.page, "suggestionButton", 1)->text(), "Remap a button");
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "suggestionButton", 1)));
    EXPECT_EQ(c.state.customizationRequest.get(), "Inspect my Codex profile and suggest a better mapping for Triangle.");
    // The click wrote to the state only; the editor shows the text because the refresh copied it
    // over.
    EXPECT_EQ(c.editorText(), "Inspect my Codex profile and suggest a better mapping for Triangle.");
    EXPECT_TRUE(c.workspace.openedLinks().empty());
    // Typing goes on after the suggestion's text.
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), "!");
    EXPECT_EQ(c.state.customizationRequest.get(), "Inspect my Codex profile and suggest a better mapping for Triangle.!");
}

TEST(CustomizePage, TheRequestOutlivesLeavingThePageAndANewPage) {
    CustomizeFixture c(true);
    // With everything selected, the first key replaces the default request.
    child<QPlainTextEdit>(*c.page, "requestEditor")->selectAll();
    QTest::keyClicks(child<QPlainTextEdit>(*c.page, "requestEditor"), "Swap Cross and Circle");
    c.page->hide();
    // Set elsewhere while hidden (the shell's state), shown when the page comes back.
    c.state.customizationRequest = std::string("Swap Cross and Circle, then L1");
    // Still the old text, because a hidden page ignores the change. The next show() picks it up
    // through showEvent().
    EXPECT_EQ(c.editorText(), "Swap Cross and Circle");
    c.page->show();
    EXPECT_EQ(c.editorText(), "Swap Cross and Circle, then L1");

    // This page is never shown, so its text can only come from the refresh in its constructor,
    // reading the shared state.
    CustomizePage another(c.m(), c.state, c.services());
    EXPECT_EQ(child<QPlainTextEdit>(another, "requestEditor")->toPlainText(), "Swap Cross and Circle, then L1");
}

TEST(CustomizePage, TheOutputBoxShowsAnyOutputReadOnlyMonospacedAndScrollsPast180) {
    CustomizeFixture c(true);
    EXPECT_FALSE(child<QWidget>(*c.page, "outputBox")->isVisible());

    // One blank is enough, as the box depends on the output being non-empty and not on its trimmed
    // text.
    c.extension().lastOutput = std::string(" ");
    EXPECT_TRUE(child<QWidget>(*c.page, "outputBox")->isVisible());

    // Markup and an ampersand must appear as typed characters, which needs the plain text format.
    c.extension().lastOutput = std::string("<b>Workspace</b> & more");
    QLabel* output = child<QLabel>(*c.page, "outputLabel");
    EXPECT_EQ(output->text(), "<b>Workspace</b> & more");
    EXPECT_EQ(output->textFormat(), Qt::PlainText);
    EXPECT_TRUE(output->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(output->textInteractionFlags() & Qt::TextEditable);
    EXPECT_TRUE(QFontInfo(output->font()).fixedPitch());
    EXPECT_LT(child<QScrollArea>(*c.page, "outputScroll")->height(), CustomizePage::outputMaximumHeight);

    std::string tall;
    // Sixty lines are far taller than the 180 pixel limit, so the height is capped and the scroll
    // bar has a range to move over.
    for (int i = 0; i < 60; ++i) tall += "line " + std::to_string(i) + "\n";
    c.extension().lastOutput = tall;
    // Lets the pending layout run, so that the height and the scroll range are those of the new
    // text.
    QApplication::processEvents();
    EXPECT_EQ(child<QScrollArea>(*c.page, "outputScroll")->height(), CustomizePage::outputMaximumHeight);
    EXPECT_GT(child<QScrollArea>(*c.page, "outputScroll")->verticalScrollBar()->maximum(), 0);

    c.extension().lastOutput = std::string();
    EXPECT_FALSE(child<QWidget>(*c.page, "outputBox")->isVisible());
}

TEST(CustomizePage, ShowFilesOpensOneEncodedLinkAndARefusedOpenSkillsSaysWhatToDo) {
    // The folder name holds a blank and a "#", which must turn into %20 and %23. An unencoded "#"
    // would cut the path short and start a fragment.
    CustomizeFixture c(true, "Joy Harbor #1/Customization");
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "showFilesButton")));
    EXPECT_EQ(c.workspace.openedLinks(),
              std::vector<std::string>{"file://" + c.home.path().string() + "/Joy%20Harbor%20%231/Customization"});

    c.workspace.setLinksAccepted(false);
    // Kept to compare with later: a refused link is reported in lastAction and in the toast, while
    // the page's own status stays as it was.
    const QString status = child<QLabel>(*c.page, "statusLabel")->text();
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "openSkillsButton")));
    // The link is recorded although it was refused, so the attempt itself can be checked.
    EXPECT_EQ(c.workspace.openedLinks().back(), "codex://skills");
    EXPECT_EQ(child<QLabel>(*c.page, "statusLabel")->text(), status);
    EXPECT_FALSE(child<QWidget>(*c.page, "outputBox")->isVisible());
    const std::string told = "No Codex app opened its skills: open Codex and go to Skills yourself";
    EXPECT_EQ(c.m().lastAction.get(), told);
    // Stops the test here if there is no toast, since the lines below dereference it.
    ASSERT_NE(c.toast(), nullptr);
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    EXPECT_EQ(c.toast()->detail(), told);
}

TEST(CustomizePage, ShowsInAScrolledWindowWithoutAQtWarning) {
    for (const bool installed : {false, true}) {
        // The plain fixture is used because the page must not have been shown before;
        // qtWarningsShowing() puts it into a scroll area and shows it there.
        PageFixture c;
        if (installed) c.installWorkspaceFiles();
        c.build();
        // Set before the page is made, so the output box takes part in the first layout.
        c.m().codexExtension.lastOutput = std::string("Workspace: /tmp\nSkill: /tmp/SKILL.md");
        // The page lives on the stack. That works because qtWarningsShowing() takes it out of the
        // scroll area again, which would otherwise delete it.
        CustomizePage page(c.m(), c.state, c.services());
        EXPECT_EQ(test::qtWarningsShowing(page), std::vector<QString>{});
    }
}

}  // namespace
}  // namespace jh::ui
