/*
 * Wires a real CodexAutomation to simulated platform parts and gives tests a short notation for
 * the injector lines they expect. Building a Desk fills the workspace and the trees before the
 * automation is created, so a test begins with Codex running behind Claude. The test then acts
 * through a(), and compares log() with the list that events() expands from a script, or counts how
 * often Codex was asked to come forward.
 */
#pragma once
// One simulated desktop for the automation tests: the recording injector, a
// workspace with Codex (pid 42) and Claude (pid 7, in front) running, their
// accessibility trees, a confirmation alert and a manual-clock main queue.

#include "automation/CodexAutomation.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimAccessibilityTree.h"
#include "platform/sim/SimConfirmationAlert.h"
#include "platform/sim/SimInputInjector.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace jh::test {

inline constexpr std::int64_t codexPid = 42;
inline constexpr std::int64_t claudePid = 7;

struct Desk {
    ManualClock clock;
    // Built from the clock, so the clock has to stay declared above it: members are initialised in
    // declaration order.
    SimMainQueue queue{clock};
    SimInputInjector injector;
    SimWorkspace workspace;
    SimAccessibilityTree tree;
    SimConfirmationAlert alert;
    std::shared_ptr<SimAccessibilityElement> codexApp = std::make_shared<SimAccessibilityElement>(codexPid);
    std::shared_ptr<SimAccessibilityElement> codexWindow = std::make_shared<SimAccessibilityElement>(codexPid);
    std::shared_ptr<SimAccessibilityElement> claudeApp = std::make_shared<SimAccessibilityElement>(claudePid);
    // Declared last and therefore destroyed first, while the simulated parts it was given still
    // exist.
    std::unique_ptr<CodexAutomation> automation;

    Desk() {
        workspace.addRunningApplication("com.openai.codex", codexPid, "Codex");
        workspace.addRunningApplication("com.anthropic.claudefordesktop", claudePid, "Claude");
        workspace.setFrontmostBundleIdentifier("com.anthropic.claudefordesktop", claudePid);
        codexApp->set("AXRole", "AXApplication");
        codexWindow->set("AXRole", "AXWindow");
        codexApp->setFocusedWindow(codexWindow);
        codexApp->addChild(codexWindow);
        claudeApp->set("AXRole", "AXApplication");
        tree.addApplication(codexPid, codexApp);
        tree.addApplication(claudePid, claudeApp);
        automation = std::make_unique<CodexAutomation>(injector, workspace, tree, alert, queue);
    }

    CodexAutomation& a() { return *automation; }
    std::vector<std::string> log() const { return injector.log(); }
    int codexActivations() const {
        int count = 0;
        // The comparison adds 1 or 0: requests for 42, 7 and 42 give 2.
        for (auto pid : workspace.activationRequests()) count += pid == codexPid;
        return count;
    }
};

// "key 35 shift+command; text Plan mode" → the injector's lines, a "key" item
// standing for its down and up.
inline std::vector<std::string> events(const std::string& script) {
    // The script above expands to three entries: "down 35 shift+command", "up 35 shift+command"
    // and "text Plan mode".
    std::vector<std::string> out;
    std::stringstream items(script);
    std::string item;
    while (std::getline(items, item, ';')) {
        const auto first = item.find_first_not_of(' ');
        // A blank item, as after a trailing semicolon, adds nothing, and substr below is not
        // handed npos.
        if (first == std::string::npos) continue;
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        if (item.rfind("key ", 0) == 0) {
            out.push_back("down " + item.substr(4));
            out.push_back("up " + item.substr(4));
        } else {
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace jh::test
