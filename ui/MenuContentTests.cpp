/*
 * Checks the tray menu and the application object against a real model running on simulated ports.
 * The menu tests set the model's values, build the content on a local QMenu and read its entries
 * back by position or text. The application tests need the event loop, since both showing the
 * window and quitting are posted to it, so they wait with a time limit. In each test the model is
 * declared before the views that refer to it, and so is destroyed after them.
 */
#include "ui/JoyHarborApp.h"
#include "ui/MenuContent.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "platform/sim/MemoryLogSink.h"
#include "testsupport/TestTime.h"
#include "ui/ViewServices.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QAction>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace jh {
namespace {

// The model on simulated ports, built but not started: the views start it.
struct ViewsModel {
    // Declared first because the other two members are initialised from it: it owns the model that
    // the reference below is bound to, and the workspace the icons use.
    test::Coordinator desk;
    AppModel& model;
    ProfileIconResolver icons{desk.workspace};
    ViewsModel() : model(*(desk.model = std::make_unique<AppModel>(desk.ports()))) {}

    // Publishes what the views show, as the model would.
    void publish(const MenuState& state) {
        // Each value is assigned separately, so an observer would run between the assignments and
        // see a mixture. The tests here publish before they build the menu, whose first snapshot
        // then has all four.
        model.controller.isConnected = state.controllerConnected;
        model.currentState = state.currentState;
        model.lastAction = state.lastAction;
        model.selfTestRunning = state.selfTestRunning;
    }
    // The result refers to this object's clock and icons, so this object must outlive whatever
    // receives it. The services not given here keep their defaults.
    ViewServices services(std::shared_ptr<LogSink> sink) { return ViewServices{desk.clock, icons, std::move(sink)}; }
};

// A copy of what a test compares, which stays valid after a rebuild has deleted the action itself.
struct Entry {
    QString text;
    bool enabled;
    bool separator;
};

std::vector<Entry> entries(const QMenu& menu) {
    std::vector<Entry> out;
    for (QAction* action : menu.actions()) out.push_back({action->text(), action->isEnabled(), action->isSeparator()});
    return out;
}

// Matches the whole text as stored, so an '&' has to be given doubled. Returns null when no entry
// matches.
QAction* action(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(MenuContent, ShowsTheStatusAndEnablesTheSelfTestOnlyWhenItCanRun) {
    struct Case {
        CodexTaskState state;
        bool connected;
        bool selfTestRunning;
        const char* lastAction;
        const char* statusLine;
        const char* lastActionEntry;
        bool selfTestEnabled;
    };
    // The self-test is expected to be enabled only in the rows with a controller connected and no
    // test running. The row with ampersands expects every one doubled, two in a row becoming four,
    // and the last row expects markup to pass through unchanged.
    const Case cases[] = {
        {CodexTaskState::disconnected, false, false, "Ready", "DualSense disconnected", "Ready", false},
        {CodexTaskState::idle, true, false, "Codex · Send", "DualSense · Idle", "Codex · Send", true},
        {CodexTaskState::needsInput, true, true, "Self-test running", "DualSense · Needs input", "Self-test running", false},
        {CodexTaskState::processingVoice, true, false, "Tom & Jerry &&", "DualSense · Processing voice",
         "Tom && Jerry &&&&", true},
        // The model's state while disconnected is shown as disconnected whatever it says.
        {CodexTaskState::thinking, false, false, "<b>x</b>", "DualSense disconnected", "<b>x</b>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusLine);
        ViewsModel model;
        // MenuState takes the last action before the self-test flag, the other way round from
        // Case.
        model.publish({c.state, c.connected, c.lastAction, c.selfTestRunning});
        QMenu menu;
        MenuContent content(menu, model.model, [] {}, [] {});
        const auto shown = entries(menu);
        // One status entry, one caption line, a separator, three commands, a separator and the
        // quit entry make 8. It is an ASSERT because the lines below index up to 7.
        ASSERT_EQ(shown.size(), 8u);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.statusLine));
        EXPECT_FALSE(shown[0].enabled);
        EXPECT_EQ(shown[1].text, QString::fromUtf8(c.lastActionEntry));
        EXPECT_FALSE(shown[1].enabled);
        EXPECT_TRUE(shown[2].separator);
        EXPECT_EQ(shown[3].text, "Open JoyHarbor");
        EXPECT_EQ(shown[4].text, "New Codex task");
        EXPECT_TRUE(shown[4].enabled);
        EXPECT_EQ(shown[5].text, "Run hardware self-test");
        EXPECT_EQ(shown[5].enabled, c.selfTestEnabled);
        EXPECT_TRUE(shown[6].separator);
        EXPECT_EQ(shown[7].text, "Quit JoyHarbor");
    }
}

TEST(MenuContent, OpeningStartsTheModelAndShowsItsStateThenCommandsReachIt) {
    ViewsModel model;
    int opens = 0, quits = 0;
    QMenu menu;
    MenuContent content(menu, model.model, [&] { ++opens; }, [&] { ++quits; });
    // Building the content fills the menu but leaves the model alone; only opening starts it.
    EXPECT_FALSE(model.model.isStarted());
    // A pad already there when the model starts: it starts connected and idle.
    model.desk.gamepad.attach(SimGamepadBackend::dualSense());
    // Emitting the signal by hand runs the opening's work without showing the menu. As the menu
    // stays hidden, the changes the commands make below do not rebuild it, and the entries remain
    // those of this opening.
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(model.model.isStarted());
    EXPECT_EQ(menu.actions()[0]->text(), "DualSense · Idle");
    const std::string lastAction = model.model.lastAction.get();
    for (const char* text : {"Open JoyHarbor", "New Codex task", "Run hardware self-test", "Quit JoyHarbor"}) {
        QAction* entry = action(menu, text);
        ASSERT_NE(entry, nullptr) << text;
        // trigger() does nothing on a disabled entry, so the self-test starts only because the pad
        // attached above left its entry enabled.
        entry->trigger();
    }
    EXPECT_EQ(opens, 1);
    // The shortcut went out to Codex, and the self-test is running.
    EXPECT_FALSE(model.desk.injector.events().empty());
    EXPECT_TRUE(model.model.selfTestRunning.get());
    EXPECT_EQ(quits, 1);
}

TEST(MenuContent, FollowsTheModelWhileOpenAndWaitsForTheNextOpeningWhileClosed) {
    ViewsModel model;
    QMenu menu;
    MenuContent content(menu, model.model, [] {}, [] {});
    // Kept to tell whether the caption entry is replaced. The address alone could be reused by a
    // new entry, so the old text is checked as well.
    QAction* const before = menu.actions()[1];
    model.model.lastAction = "Closed";
    EXPECT_EQ(menu.actions()[1], before);  // not rebuilt
    EXPECT_EQ(before->text(), "Ready");
    // A real opening this time: it emits aboutToShow, which rebuilds the entries and picks up the
    // value set while the menu was closed.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.actions()[1]->text(), "Closed");
    // The menu is visible now, so the assignment rebuilds it before returning and no event loop is
    // needed.
    model.model.lastAction = "Open";
    EXPECT_EQ(menu.actions()[1]->text(), "Open");
    menu.hide();
}

TEST(MenuContent, ALongLastActionTakesTwoLinesOfTheMenuWidthAndEndsElided) {
    // Repeats the piece past 300 characters and cuts at exactly 300, so the text may end in the
    // middle of a word.
    const auto repeated = [](const char* piece) {
        QString text;
        while (text.size() < 300) text += QString::fromUtf8(piece);
        return text.left(300).toStdString();
    };
    struct Case {
        const char* what;
        std::string lastAction;
        bool breaksBetweenWords;
    };
    const Case cases[] = {
        {"words", repeated("Could not press Approve & retry "), true},
        {"one unbroken run", repeated("/home/user/projects/joyharbor/"), false},
        {"line breaks", repeated("No approve\nrequest\tis visible "), true},
    };
    // The widest menu a line of the last action may make: a menu whose widest entry
    // is a line of that action, grown to the full caption width.
    QMenu reference;
    ViewsModel referenceModel;
    // Forty wide letters give a caption line that should outdo the commands. The assertion below
    // checks this against the self-test entry.
    referenceModel.model.lastAction = std::string(40, 'W');
    const QFontMetrics metrics(reference.font());
    MenuContent referenceContent(reference, referenceModel.model, [] {}, [] {});
    const int referenceLine = metrics.horizontalAdvance(reference.actions()[1]->text());
    ASSERT_GT(referenceLine, metrics.horizontalAdvance("Run hardware self-test"));
    // Swaps the reference line's width for the full caption width and keeps the style's own
    // margins and icon space. With a hint of 300 and a line of 250, the limit would be 300 - 250 +
    // 256 = 306.
    const int widest = reference.sizeHint().width() - referenceLine + MenuContent::captionWidth;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(QString::fromStdString(c.lastAction).size(), 300);
        ViewsModel model;
        model.publish({CodexTaskState::idle, true, c.lastAction, false});
        QMenu menu;
        MenuContent content(menu, model.model, [] {}, [] {});
        const auto shown = entries(menu);
        // One more than the usual 8, for the second caption line.
        ASSERT_EQ(shown.size(), 9u);
        QString first = shown[1].text, second = shown[2].text;
        EXPECT_FALSE(shown[1].enabled);
        EXPECT_FALSE(shown[2].enabled);
        EXPECT_TRUE(shown[3].separator);
        for (const QString& line : {first, second}) {
            // The doubled '&' is undone before measuring, since the menu draws it as one
            // character.
            EXPECT_LE(metrics.horizontalAdvance(QString(line).replace("&&", "&")), MenuContent::captionWidth)
                << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\t')));
        }
        // The ellipsis shows that the text ran past two lines and that the second was cut at its
        // end.
        ASSERT_TRUE(second.endsWith(QChar(0x2026)));
        // What is shown is the start of the text, in order, nothing else.
        first.replace("&&", "&");
        // The ellipsis is dropped too, as it is not part of the original text.
        second.replace("&&", "&").chop(1);
        const QString original = QString::fromStdString(c.lastAction).replace('\n', ' ').replace('\t', ' ');
        EXPECT_TRUE(original.startsWith(first)) << first.toStdString();
        if (c.breaksBetweenWords) {
            // The space at the break is trimmed from both lines, so in the original it sits right
            // after the first line.
            EXPECT_EQ(original[first.size()], QLatin1Char(' '));
        }
        EXPECT_TRUE(original.mid(first.size()).trimmed().startsWith(second)) << second.toStdString();
        // Guards against lines that pass the checks above merely by being almost empty.
        EXPECT_GT(first.size() + second.size(), 40);
        EXPECT_LE(menu.sizeHint().width(), widest);
    }
}

TEST(JoyHarborApp, ShowsTheDashboardWithinTheScreenOnceTheLoopRuns) {
    ViewsModel model;
    auto sink = std::make_shared<MemoryLogSink>();
    JoyHarborApp app(model.model, model.services(sink));
    // The constructor only posts the opening with a zero timer, so the window is still hidden when
    // it returns.
    EXPECT_FALSE(app.window()->isVisible());  // not before the loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.window()->isVisible(); }, jh::test::guardMs(jh::test::eventGuard)));
    EXPECT_EQ(app.window()->windowTitle(), "JoyHarbor");
    // Nothing here starts the model directly: showing the dashboard does.
    EXPECT_TRUE(model.model.isStarted());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // No frame is known at the first placement, so the expected size is the ideal one cut to the
    // work area, with no margins taken off.
    const QSize expected = QSize(JoyHarborApp::kDefaultWidth, JoyHarborApp::kDefaultHeight).boundedTo(area.size());
    EXPECT_EQ(app.window()->size(), expected);
    EXPECT_TRUE(area.contains(app.window()->geometry().topLeft())) << app.window()->geometry().x() << ","
                                                                    << app.window()->geometry().y() << " in " << area.width()
                                                                    << "x" << area.height();
}

TEST(JoyHarborApp, WithoutATrayHostClosingTheWindowQuitsAndSaysWhy) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    ViewsModel model;
    auto sink = std::make_shared<MemoryLogSink>();
    int quits = 0;
    // The counter stands in for the default quit, which would end the test program's own event
    // loop.
    JoyHarborApp app(model.model, model.services(sink), [&] { ++quits; });
    EXPECT_EQ(app.tray(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.window()->isVisible(); }, jh::test::guardMs(jh::test::eventGuard)));
    app.window()->close();
    // The close handler posts the quit instead of calling it, so the count rises only once the
    // loop runs again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, jh::test::guardMs(jh::test::eventGuard)));
    // Matches the message logged on closing; the notice logged at construction is worded
    // differently and would not satisfy this.
    EXPECT_TRUE(sink->contains("there is no system tray: quitting"));
}

}  // namespace
}  // namespace jh
