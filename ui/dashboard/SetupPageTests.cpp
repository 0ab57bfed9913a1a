/*
 * Checks the setup page in two layers: tables of cases for the two free functions that count
 * progress and choose the microphone step, then a real page widget over a model fed by simulated
 * devices. A page test changes published model state or clicks a button found by its object name,
 * then reads labels, buttons and the ring straight away, mostly without calling refresh. Work that
 * passes through the simulated queues has to be drained first, or the widgets still show the
 * earlier state. The ring test is one long sequence in which each stage builds on the last.
 */
#include "ui/dashboard/SetupPage.h"
#include "ui/common/QtText.h"

#include "controller/DualSenseHIDService.h"
#include "ui/dashboard/CustomizeSetupTestFixture.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/NamedChildTestFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>

namespace jh::ui {
namespace {

using test::child;
using test::click;
using test::PageFixture;

// Testing each condition alone shows that they all weigh the same: one met condition gives 1 + 1 =
// 2, three give 1 + 3 = 4, and four give 5.
TEST(SetupCompletionCount, CountsTheFirstStepAlwaysAndEachMetCondition) {
    struct Case {
        const char* name;
        SetupConditions conditions;
        int count;
    };
    // The last two rows fill the conditions by position. All four fields are bools, so reordering
    // them in SetupConditions would still compile while silently changing what these rows mean.
    const Case cases[] = {
        {"nothing met", {}, 1},
        {"a controller", {.controllerConnected = true}, 2},
        {"controller actions", {.controllerActionsAllowed = true}, 2},
        {"automatic switching alone", {.automaticSwitching = true}, 2},
        {"the Codex tools", {.codexToolsInstalled = true}, 2},
        {"all but automatic switching", {true, true, false, true}, 4},
        {"everything", {true, true, true, true}, 5},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(setupCompletionCount(row.conditions), row.count);
    }
}

// Two independent choices are checked. A DualShock 4 over Bluetooth gets the DualSense-only text
// and still the prepare button, because only the text looks at the family. For the accessory, a
// published microphone wins on any transport; an unpublished one gets the button over Bluetooth
// and nothing over USB or an unknown transport.
TEST(MicrophoneStep, TheDetailFollowsTheFamilyThenTheTransportAndTheAccessoryIgnoresTheFamily) {
    constexpr const char* dualSenseOnly =
        "Microphone, speaker, lights and adaptive triggers are DualSense-only. Buttons, sticks and app profiles still "
        "work.";
    // Expected for a DualSense on USB or an unknown transport, even while a microphone is
    // published: the text ignores publication and only the accessory reacts to it.
    constexpr const char* connectOverBluetooth =
        "Connect over Bluetooth to publish “DualSense Microphone.” Select it in Codex; no permission is needed for "
        "this on Linux.";
    using F = ControllerFamily;
    using T = ControllerTransport;
    using A = MicrophoneAccessory;
    struct Case {
        F family;
        T transport;
        bool published;
        const char* detail;
        A accessory;
    };
    const Case cases[] = {
        {F::dualSense, T::unknown, false, connectOverBluetooth, A::none},
        {F::dualSense, T::usb, false, connectOverBluetooth, A::none},
        {F::dualSense, T::usb, true, connectOverBluetooth, A::microphone},
        {F::dualSense, T::bluetooth, false, "Wireless microphone status", A::prepareButton},
        {F::dualSense, T::bluetooth, true, "Wireless microphone status", A::microphone},
        {F::dualShock4, T::bluetooth, false, dualSenseOnly, A::prepareButton},
        {F::generic, T::usb, true, dualSenseOnly, A::microphone},
        {F::switchPro, T::unknown, false, dualSenseOnly, A::none},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(enumRow(row.family).name) + " " + std::string(enumRow(row.transport).name) +
                     (row.published ? " published" : ""));
        // The status comes from the real function rather than being filled in by hand, so the
        // table covers the two functions working together. The three other flags stay false,
        // leaving family, transport and publication as the only inputs that vary.
        const ControllerMicrophoneStatus status =
            controllerMicrophoneStatus({false, false, row.family, row.transport, row.published, false});
        // The last argument is a recognisable sentence that must come back unchanged for a
        // DualSense over Bluetooth and must appear for no other combination.
        const MicrophoneStep step = microphoneStep(row.family, row.transport, status, "Wireless microphone status");
        EXPECT_EQ(step.detail, row.detail);
        EXPECT_EQ(step.accessory, row.accessory);
    }
}

struct SetupFixture : PageFixture {
    // Optional because the page needs a model, which exists only after build(). As a member of the
    // derived fixture it is also destroyed before the base, so the page's reference to the model
    // never outlives the model.
    std::optional<SetupPage> page;
    int mappingsOpened = 0;

    // Over Bluetooth the pad has its raw link too, as a real DualSense has.
    explicit SetupFixture(const char* transport = nullptr) {
        // The raw device is attached before build(), so it is already present when the model is
        // created. A null transport leaves it out, and the tests then start with no controller.
        if (transport) hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, transport);
        build();
        page.emplace(m(), state, services(), [this] { ++mappingsOpened; });
        page->resize(1100, 1600);
        page->show();
    }
    // Runs the four queues until a whole pass finds nothing to do, since a task on one queue may
    // post to another. The counts are added rather than joined with ||, which would stop at the
    // first busy queue and skip the rest of that pass. Work that keeps reposting itself would make
    // this loop endless.
    void settle() {
        while (encoderQueue.runPending() + outputQueue.runPending() + decodeQueue.runPending() + queue.runPending() > 0) {
        }
    }
    void plugIn() {
        connect();
        settle();
    }
    // Asks whether the widget would be visible if the page were, so the answer does not depend on
    // the window really being on screen. A widget inside a hidden block counts as hidden.
    bool shown(const QWidget* widget) const { return widget->isVisibleTo(&*page); }
    QString ring() const { return child<SetupProgressRing>(*page, "progressRing")->text(); }
};

TEST(SetupPage, TheRingGrowsFromOneFifthToFullAsEachConditionIsMet) {
    SetupFixture c;
    AppModel& m = c.m();
    // All four conditions start unmet, whatever defaults the fixture has. Input trust and the
    // desktop switch are set both in the fake and in the published value, so the two agree.
    c.injector.setTrusted(false);
    m.automation.accessibilityTrusted = false;
    c.tree.setDesktopAccessibility(DesktopAccessibility::off);
    m.desktopAccessibilityOn = false;
    m.profiles.autoSwitchEnabled = false;

    // A refresh must be repeatable: it stores no setting and leaves the ring where the published
    // state had already put it.
    const auto expectUnchangedByRefresh = [&] {
        const int writes = c.settings.writeCount();
        const QString before = c.ring();
        c.page->refresh();
        EXPECT_EQ(c.settings.writeCount(), writes);
        EXPECT_EQ(c.ring(), before);
    };

    EXPECT_EQ(c.ring(), "1/5");
    EXPECT_FALSE(c.shown(child<SymbolTextLabel>(*c.page, "readyLabel")));
    EXPECT_FALSE(c.shown(child<QPushButton>(*c.page, "selfTestButton")));
    EXPECT_TRUE(c.shown(child<QPushButton>(*c.page, "bluetoothButton")));
    EXPECT_TRUE(c.shown(child<QPushButton>(*c.page, "grantButton")));
    EXPECT_EQ(child<QPushButton>(*c.page, "grantButton")->text(), "Check again");  // no synthetic input yet
    // The problem is appended to the step's explanation, hence the check on the ending. Once the
    // step is met, the detail must equal the explanation alone.
    EXPECT_TRUE(c.page->step(3).detail->text().endsWith(qtext(controllerActionsReadiness(false, false).problem)));
    EXPECT_TRUE(isProminent(child<QPushButton>(*c.page, "grantButton")));
    EXPECT_FALSE(isProminent(child<QPushButton>(*c.page, "bluetoothButton")));
    EXPECT_TRUE(c.shown(child<QPushButton>(*c.page, "installToolsButton")));
    EXPECT_EQ(c.page->step(1).detail->text(), "Start JoyHarbor from the application menu for the smoothest startup.");
    expectUnchangedByRefresh();

    c.plugIn();
    EXPECT_EQ(c.ring(), "2/5");
    EXPECT_TRUE(c.shown(child<SymbolTextLabel>(*c.page, "controllerLabel")));
    EXPECT_EQ(child<SymbolTextLabel>(*c.page, "controllerLabel")->text().toStdString(),
              m.controller.controllerName.get());
    EXPECT_EQ(child<SymbolTextLabel>(*c.page, "controllerLabel")->symbol(), "checkmark.circle.fill");
    // The name label and the Bluetooth button share one place in the row, so one must go when the
    // other appears.
    EXPECT_FALSE(c.shown(child<QPushButton>(*c.page, "bluetoothButton")));
    EXPECT_TRUE(c.shown(child<QPushButton>(*c.page, "selfTestButton")));
    expectUnchangedByRefresh();

    // Synthetic input alone is not enough: other applications' buttons need the switch.
    c.injector.setTrusted(true);
    c.injector.setPromptAnswer(true);
    m.automation.accessibilityTrusted = true;
    EXPECT_EQ(c.ring(), "2/5");
    EXPECT_TRUE(c.shown(child<QPushButton>(*c.page, "grantButton")));
    EXPECT_EQ(child<QPushButton>(*c.page, "grantButton")->text(), "Turn On Desktop Accessibility");
    EXPECT_TRUE(c.page->step(3).detail->text().endsWith("cannot press buttons in other apps."));
    // The same button has changed its job: with synthetic input available, a click turns the
    // desktop switch on. The mark and the ring follow at once, 1 + controller + actions = 3.
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "grantButton")));
    EXPECT_TRUE(m.desktopAccessibilityOn.get());
    EXPECT_EQ(c.ring(), "3/5");
    EXPECT_TRUE(c.shown(child<SymbolTextLabel>(*c.page, "actionsEnabledLabel")));
    EXPECT_FALSE(c.shown(child<QPushButton>(*c.page, "grantButton")));
    EXPECT_EQ(c.page->step(3).detail->text(), qtext(kControllerActionsExplanation));
    expectUnchangedByRefresh();

    // The files and resources have to be in place before the click, which performs the
    // installation from them.
    c.installWorkspaceFiles();
    c.provideResources();
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "installToolsButton")));
    EXPECT_EQ(c.ring(), "4/5");
    EXPECT_TRUE(c.shown(child<SymbolTextLabel>(*c.page, "toolsInstalledLabel")));
    EXPECT_FALSE(c.shown(child<SymbolTextLabel>(*c.page, "readyLabel")));

    // Automatic switching moves the ring and nothing else on the page.
    std::vector<QWidget*> marks;
    for (const char* name : {"controllerLabel", "actionsEnabledLabel", "toolsInstalledLabel", "viewControlsButton"})
        marks.push_back(child<QWidget>(*c.page, name));
    // Visibility is recorded before the change, so the comparison below catches a mark that
    // appears as well as one that disappears.
    std::vector<bool> before;
    for (QWidget* mark : marks) before.push_back(c.shown(mark));
    m.profiles.autoSwitchEnabled = true;
    EXPECT_EQ(c.ring(), "5/5");
    EXPECT_TRUE(c.shown(child<SymbolTextLabel>(*c.page, "readyLabel")));
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(c.shown(marks[i]), before[i]);
    expectUnchangedByRefresh();

    // Completion is not latched: losing one condition takes the ring back from 5 to 4 and hides
    // the ready label again.
    m.profiles.autoSwitchEnabled = false;
    EXPECT_EQ(c.ring(), "4/5");
    EXPECT_FALSE(c.shown(child<SymbolTextLabel>(*c.page, "readyLabel")));
}

TEST(SetupPage, ANonDualSensePadOverBluetoothShowsItsNameTheDualSenseOnlyTextAndStillOffersTheMicrophone) {
    SetupFixture c;
    // The name carries markup on purpose. A label left to detect rich text would swallow the tags,
    // so the exact text and the plain format are both checked below.
    c.gamepad.attach(SimGamepadBackend::plainGamepad("8BitDo Pro 2 <b>&</b>", "Gamepad"));
    c.settle();
    AppModel& m = c.m();
    ASSERT_TRUE(m.controller.isConnected.get());
    ASSERT_NE(m.controller.controllerFamily.get(), ControllerFamily::dualSense);
    // Such a pad has no raw link to report its transport; the edge is a Bluetooth one all the same.
    m.controller.transport = ControllerTransport::bluetooth;

    EXPECT_EQ(child<SymbolTextLabel>(*c.page, "controllerLabel")->text().toStdString(),
              m.controller.controllerName.get());
    EXPECT_EQ(child<SymbolTextLabel>(*c.page, "controllerLabel")->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(c.page->step(6).detail->text().startsWith("Microphone, speaker, lights and adaptive triggers are "
                                                          "DualSense-only."));
    EXPECT_TRUE(c.shown(child<QPushButton>(*c.page, "prepareMicrophoneButton")));
    EXPECT_FALSE(c.shown(child<QWidget>(*c.page, "microphoneBlock")));

    // Over USB with nothing published, neither accessory remains. The offer above therefore came
    // from the transport, not from the pad's family.
    m.controller.transport = ControllerTransport::usb;
    EXPECT_FALSE(c.shown(child<QPushButton>(*c.page, "prepareMicrophoneButton")));
    EXPECT_FALSE(c.shown(child<QWidget>(*c.page, "microphoneBlock")));
}

TEST(SetupPage, TheTestButtonsDisableEachOtherWhileATestRuns) {
    SetupFixture c("Bluetooth");
    c.plugIn();
    AppModel& m = c.m();
    ASSERT_EQ(m.controller.transport.get(), ControllerTransport::bluetooth);
    EXPECT_EQ(c.page->step(6).detail->text().toStdString(), m.bluetoothMicrophone.lastResult.get());
    // The coordinator publishes the wireless microphone when the pad comes over Bluetooth.
    ASSERT_TRUE(m.bluetoothMicrophone.isPublished.get()) << m.lastAction.get();
    ASSERT_TRUE(c.shown(child<QWidget>(*c.page, "microphoneBlock")));
    EXPECT_FALSE(c.shown(child<QPushButton>(*c.page, "prepareMicrophoneButton")));
    EXPECT_EQ(child<QLabel>(*c.page, "microphoneResult")->text(), "Controller microphone has not been tested yet");
    // The links share one object name and are told apart by index; 0 is the microphone test.
    QPushButton* micTest = child<QPushButton>(*c.page, "microphoneLink", 0);
    QPushButton* selfTest = child<QPushButton>(*c.page, "selfTestButton");
    EXPECT_EQ(micTest->text(), "Test wireless mic (3 seconds)");

    ASSERT_TRUE(click(micTest));
    ASSERT_TRUE(m.microphoneDiagnosticRunning.get()) << m.lastAction.get();
    EXPECT_EQ(micTest->text(), "Testing microphone…");
    EXPECT_FALSE(micTest->isEnabled());
    EXPECT_FALSE(selfTest->isEnabled());
    EXPECT_EQ(child<QLabel>(*c.page, "microphoneResult")->text(), "Speak into the controller now…");
    // Compared with the capture flag instead of a fixed answer, because the level bar follows
    // capture and not the running test.
    EXPECT_EQ(c.shown(child<QProgressBar>(*c.page, "microphoneLevel")), m.bluetoothMicrophone.isCapturing.get());
    // The other links stay usable.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(child<QPushButton>(*c.page, "microphoneLink", i)->isEnabled());

    // The simulated clock moves in two parts. The first covers the three seconds named on the
    // button; the further 0.2 and second settle let any short follow-up delay expire before the
    // result is read.
    c.queue.advance(3.0);
    c.settle();
    c.queue.advance(0.2);
    c.settle();
    EXPECT_FALSE(m.microphoneDiagnosticRunning.get());
    EXPECT_EQ(micTest->text(), "Test wireless mic (3 seconds)");
    EXPECT_TRUE(micTest->isEnabled());
    EXPECT_TRUE(selfTest->isEnabled());
    // No audio is fed in, so the test ends in failure. That path must release both buttons just as
    // a success would.
    EXPECT_EQ(child<QLabel>(*c.page, "microphoneResult")->text(), "Failed · no usable Bluetooth audio was received");

    ASSERT_TRUE(click(selfTest));
    ASSERT_TRUE(m.selfTestRunning.get()) << m.lastAction.get();
    EXPECT_FALSE(selfTest->isEnabled());
    EXPECT_FALSE(micTest->isEnabled());
    // Only the microphone test's own run changes this label; during the self-test the button is
    // disabled but keeps its text.
    EXPECT_EQ(micTest->text(), "Test wireless mic (3 seconds)");
}

TEST(SetupPage, TheMicrophoneBlockFollowsCaptureAndTheLevel) {
    SetupFixture c;
    BluetoothMicrophoneService& microphone = c.m().bluetoothMicrophone;
    // Published and capture state are set directly with no controller connected, which shows that
    // the block depends on those values alone.
    microphone.isPublished = true;
    EXPECT_TRUE(c.shown(child<QWidget>(*c.page, "microphoneBlock")));
    EXPECT_FALSE(c.shown(child<QProgressBar>(*c.page, "microphoneLevel")));
    microphone.isCapturing = true;
    // As a float, 0.29 lies slightly below 0.29, so multiplying in double and truncating would
    // give 28. The bar has to show 29.
    microphone.inputLevel = 0.29f;
    EXPECT_TRUE(c.shown(child<QProgressBar>(*c.page, "microphoneLevel")));
    EXPECT_EQ(child<QProgressBar>(*c.page, "microphoneLevel")->value(), 29);
    // A level above full scale is clamped: 1.7 would be 170 and must show as 100.
    microphone.inputLevel = 1.7f;
    EXPECT_EQ(child<QProgressBar>(*c.page, "microphoneLevel")->value(), 100);

    // The links: the Linux answers of the landed operations.
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "microphoneLink", 2)));
    EXPECT_EQ(c.m().lastAction.get(), "No permission is needed for this on Linux");
}

TEST(SetupPage, TheTutorialCardComesWithTheTutorialAndAReplayStoresNothing) {
    struct Case {
        bool completed;
        const char* title;
    };
    for (const Case row : {Case{false, "Start tutorial"}, Case{true, "Replay tutorial"}}) {
        SCOPED_TRACE(row.title);
        SetupFixture c;
        if (row.completed) c.m().tutorial.complete();
        // Starting away from the welcome step makes the return to it a real change that the
        // observer below can record.
        c.m().tutorial.currentStep = QuickTutorialStep::profiles;
        ASSERT_TRUE(c.shown(child<GroupBox>(*c.page, "tutorialCard")));
        EXPECT_EQ(child<QPushButton>(*c.page, "tutorialButton")->text(), row.title);
        EXPECT_EQ(c.shown(child<SymbolTextLabel>(*c.page, "tutorialCompleteLabel")), row.completed);

        std::vector<std::string> order;
        const Connection step = c.m().tutorial.currentStep.observe([&](const QuickTutorialStep& s) {
            order.push_back(s == QuickTutorialStep::welcome ? "welcome" : "other");
        });
        const Connection presented =
            c.m().tutorial.isPresented.observe([&](const bool& p) { order.push_back(p ? "presented" : "hidden"); });
        const int writes = c.settings.writeCount();
        ASSERT_TRUE(click(child<QPushButton>(*c.page, "tutorialButton")));
        // The step is reset before the tutorial is presented, so it never appears on the step
        // where it was last left. The exact list also rules out any extra notification.
        EXPECT_EQ(order, (std::vector<std::string>{"welcome", "presented"}));
        EXPECT_EQ(c.settings.writeCount(), writes);
        EXPECT_EQ(c.m().tutorial.hasCompleted.get(), row.completed);
        EXPECT_EQ(child<QPushButton>(*c.page, "tutorialButton")->text(), row.title);
    }
}

TEST(SetupPage, ViewControlsAndTheInstallStepUseTheirOperations) {
    SetupFixture c;
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "viewControlsButton")));
    EXPECT_EQ(c.mappingsOpened, 1);

    ASSERT_EQ(child<QPushButton>(*c.page, "installButton")->text(), "Add to Application Menu");
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "installButton")));
    EXPECT_EQ(c.page->step(1).detail->text().toStdString(), c.m().installationResult.get());
    EXPECT_EQ(c.page->step(1).detail->textFormat(), Qt::PlainText);
    // Guards the comparison above: if the click did nothing, the detail could still be the default
    // sentence.
    EXPECT_NE(c.m().installationResult.get(), "Start JoyHarbor from the application menu for the smoothest startup.");

    // The launch is made to fail, so the click takes a predictable path and its message can be
    // checked.
    c.workspace.setLaunchFailure("Could not launch the application");
    ASSERT_TRUE(click(child<QPushButton>(*c.page, "bluetoothButton")));
    EXPECT_EQ(c.m().lastAction.get(), "No Bluetooth settings application was found");
}

TEST(SetupPage, TheReferenceTablesAreFixed) {
    SetupFixture c;
    // The labels come back in the order of the widget tree, so the expected list fixes the order
    // of the rows as well as their wording. Labels without text are skipped.
    const auto labels = child<QWidget>(*c.page, "supportedControllers")->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels)
        if (!label->text().isEmpty()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Supported controllers", "DualSense", "All features", "DualShock 4", "Buttons, sticks, haptics", "Switch Pro / 2",
                                  "Buttons and sticks", "8BitDo", "Buttons and sticks", "Xbox-style pads",
                                  "Standard gamepad layout", "More devices", "Automatic fallback"}))
        << texts.join(QStringLiteral(" | ")).toStdString();
    std::vector<std::pair<std::string, std::string>> marks;
    // The cast selects by C++ type, which works whether or not the class has a Qt meta-object of
    // its own.
    for (const QWidget* widget : child<QWidget>(*c.page, "featureAvailability")->findChildren<QWidget*>())
        if (const auto* mark = dynamic_cast<const SymbolTextLabel*>(widget))
            marks.emplace_back(mark->symbol(), mark->text().toStdString());
    // Eight marks make four USB and Bluetooth pairs: even indexes are USB, odd ones Bluetooth. The
    // assertion stops the test before the loop if the number is wrong.
    ASSERT_EQ(marks.size(), 8u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].first, "checkmark.circle.fill");
        EXPECT_EQ(marks[i].second, i % 2 == 0 ? "USB" : "Bluetooth");
    }
}

TEST(SetupPage, AHiddenPageCatchesUpWhenShown) {
    SetupFixture c;
    c.page->hide();
    c.plugIn();
    c.m().installationResult = std::string("Added to the application menu. You can keep this window open.");
    // Showing the page is the only trigger here; no refresh is called, so the missed controller
    // and installation result must be picked up by the show itself.
    c.page->show();
    EXPECT_TRUE(c.shown(child<SymbolTextLabel>(*c.page, "controllerLabel")));
    EXPECT_EQ(c.page->step(1).detail->text(), "Added to the application menu. You can keep this window open.");
}

TEST(SetupPage, ShowsInAScrolledWindowWithoutAQtWarning) {
    // Uses the plain fixture because SetupFixture shows its page at once, while here the first
    // showing is what is being watched. Publication and capture are switched on so that the
    // microphone block and level bar take part.
    PageFixture c;
    c.build();
    c.connect();
    c.m().bluetoothMicrophone.isPublished = true;
    c.m().bluetoothMicrophone.isCapturing = true;
    SetupPage page(c.m(), c.state, c.services(), [] {});
    EXPECT_EQ(test::qtWarningsShowing(page), std::vector<QString>{});
}

TEST(SetupPage, AStepIsPaddedSixteenOnItsSurface) {
    SetupFixture c;
    // Lets pending layout work run; before that, the geometry read below may not be final.
    QApplication::processEvents();
    const QWidget* row = c.page->step(1).row;
    const QLabel* number = nullptr;
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (label->text() == "1") number = label;
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->geometry().topLeft(), QPoint(16, 16));
    // Padding 16, number width 30 and gap 14 put the title at 60. Geometry is relative to the
    // direct parent, so wrapping the title in another container would change this value even if it
    // looked the same on screen.
    EXPECT_EQ(c.page->step(1).title->geometry().left(), 16 + 30 + 14);
}

}  // namespace
}  // namespace jh::ui
