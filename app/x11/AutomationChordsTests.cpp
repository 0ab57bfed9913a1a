// Every keystroke the automation makes, as the X translation turns it into a chord for
// the window in front: none may be a chord the desktop acts on by itself (a terminal
// opening, a console switch, the session ending). Pure: no display is started.
#include "automation/AutomationTestFixture.h"
#include "platform/linux/x11/ApplicationAliases.h"
#include "platform/linux/x11/X11KeyTranslation.h"

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>

namespace jh::test {
namespace {

// The recording injector behind the X translation: a keystroke the translation
// refuses fails with its reason and posts nothing, as the XTest injector does.
class TranslatingInjector : public SimInputInjector {
public:
    explicit TranslatingInjector(const Workspace& workspace) : workspace_(workspace) {}

    Status postKey(KeyCode code, EventFlags flags, bool keyDown) override {
        if (Status translated = translate(code, flags); !translated) return translated;
        return SimInputInjector::postKey(code, flags, keyDown);
    }
    Status postKeystroke(KeyCode code, EventFlags flags) override {
        if (Status translated = translate(code, flags); !translated) return translated;
        return SimInputInjector::postKeystroke(code, flags);
    }

    std::vector<unsigned long> desktopChords;  // keysyms of chords that should never have come out
    int refusals = 0;

private:
    Status translate(KeyCode code, EventFlags flags) {
        const auto front = workspace_.frontmostApplication();
        const x11::KeyContext context =
            x11::keyContextFor(front ? std::optional(front->bundleIdentifier) : std::nullopt);
        const auto chord = x11::translateKey(code, flags, context);
        if (!chord) {
            std::string reason = x11::untranslatedReason(code, flags, context);
            refusals += reason.rfind("Not sent: ", 0) == 0;
            return Status::failure(std::move(reason));
        }
        const unsigned long k = chord->keysym;
        const bool kept = k == XK_t || (k >= XK_F1 && k <= XK_F12) || k == XK_BackSpace || k == XK_Delete;
        const bool controlAlt = (chord->modifiers & x11::kXControl) && (chord->modifiers & x11::kXAlt) &&
                                !(chord->modifiers & x11::kXShift);
        if (controlAlt && kept) desktopChords.push_back(k);
        return Status::success();
    }

    const Workspace& workspace_;
};

struct Front {
    const char* name;
    std::optional<std::string> bundleIdentifier;
};

// Every frontmost application that changes a chord, in the automation or in the
// translation; Chrome stands for any other application (a meeting in a browser tab).
const Front kFronts[] = {
    {"nothing in front", std::nullopt},
    {"Chrome", "com.google.Chrome"},
    {"Terminal", "com.apple.Terminal"},
    {"Zoom", "us.zoom.xos"},
    {"Teams", "com.microsoft.teams2"},
    {"classic Teams", "com.microsoft.teams"},
    {"Keynote", "com.apple.iWork.Keynote"},
    {"PowerPoint", "com.microsoft.Powerpoint"},
};

struct Operation {
    std::string name;
    std::function<bool(CodexAutomation&)> run;
};

std::vector<Operation> everyOperation() {
    std::vector<Operation> out;
    for (const auto& row : EnumTable<MappedAction>::rows) {
        out.push_back({std::string(row.name), [action = row.value](CodexAutomation& a) { return a.run(action).ok; }});
    }
    for (const auto& row : EnumTable<ControllerAction>::rows) {
        out.push_back(
            {"Codex " + std::string(row.name), [action = row.value](CodexAutomation& a) { return a.run(action).ok; }});
    }
    // The held keys the layers drive.
    out.push_back({"push to talk", [](CodexAutomation& a) {
                       return a.setMeetingPushToTalk(true) && a.setMeetingPushToTalk(false);
                   }});
    out.push_back({"app switcher", [](CodexAutomation& a) {
                       return a.advanceAppSwitcher() && a.reverseAppSwitcher() && a.cancelAppSwitcher() &&
                              a.advanceAppSwitcher() && a.commitAppSwitcher();
                   }});
    out.push_back({"Codex dictation", [](CodexAutomation& a) { return a.startDictation() && a.stopDictation(); }});
    return out;
}

TEST(AutomationChordsOnX11, NoActionInAnyContextPostsAChordTheDesktopKeeps) {
    const std::string terminalRefusal = "Not sent: Control+Alt+T opens a terminal on many desktops";
    // Control+Command+T has no counterpart in a Linux meeting app outside Zoom and Teams.
    const std::set<std::pair<std::string, std::string>> refusedExpected = {
        {"meetingShare", "nothing in front"}, {"meetingShare", "Chrome"},     {"meetingShare", "Terminal"},
        {"meetingShare", "Keynote"},          {"meetingShare", "PowerPoint"},
    };
    std::set<std::pair<std::string, std::string>> refused;
    int keystrokes = 0;
    for (const Operation& operation : everyOperation()) {
        for (const Front& front : kFronts) {
            SCOPED_TRACE(operation.name + " with " + front.name);
            Desk desk;
            if (front.bundleIdentifier) {
                desk.workspace.addRunningApplication(*front.bundleIdentifier, 300, front.name);
                desk.workspace.setFrontmostBundleIdentifier(front.bundleIdentifier, 300);
            } else {
                desk.workspace.setFrontmost(std::nullopt);
            }
            TranslatingInjector injector(desk.workspace);
            CodexAutomation automation(injector, desk.workspace, desk.tree, desk.alert, desk.queue);
            const bool ok = operation.run(automation);
            desk.queue.advance(1);  // the palette's typed name and Return, the second Function tap
            keystrokes += static_cast<int>(injector.log().size());
            EXPECT_EQ(injector.desktopChords, std::vector<unsigned long>{});
            if (injector.refusals > 0) {
                refused.insert({operation.name, front.name});
                EXPECT_FALSE(ok);
                EXPECT_EQ(automation.lastResult.get(), terminalRefusal);
                EXPECT_EQ(injector.log(), std::vector<std::string>{}) << "a refused chord posted something";
            }
        }
    }
    EXPECT_EQ(refused, refusedExpected);
    EXPECT_GT(keystrokes, 500);  // the walk did reach the keystrokes
}

}  // namespace
}  // namespace jh::test
