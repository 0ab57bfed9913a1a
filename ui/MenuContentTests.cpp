#include "ui/DashboardView.h"
#include "ui/JoyHarborApp.h"
#include "ui/MenuContent.h"

#include "platform/sim/MemoryLogSink.h"
#include "ui/common/QtTestApplication.h"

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

// A model that records what the views ask of it.
struct RecordingModel {
    MenuState state;
    int starts = 0, newTasks = 0, selfTests = 0;
    Signal<> changed;
    MenuModel face{
        .state = [this] { return state; },
        .start = [this] { ++starts; },
        .newCodexTask = [this] { ++newTasks; },
        .runSelfTest = [this] { ++selfTests; },
        .observe = [this](ConnectionBag& bag, std::function<void()> slot) { bag.add(changed.connect([slot] { slot(); })); },
    };
};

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
        RecordingModel model;
        model.state = {c.state, c.connected, c.lastAction, c.selfTestRunning};
        QMenu menu;
        MenuContent content(menu, model.face, [] {}, [] {});
        const auto shown = entries(menu);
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
    RecordingModel model;
    int opens = 0, quits = 0;
    QMenu menu;
    MenuContent content(menu, model.face, [&] { ++opens; }, [&] { ++quits; });
    EXPECT_EQ(model.starts, 0);
    model.state = {CodexTaskState::idle, true, "Connected", false};
    Q_EMIT menu.aboutToShow();
    EXPECT_EQ(model.starts, 1);
    EXPECT_EQ(menu.actions()[0]->text(), "DualSense · Idle");
    for (const char* text : {"Open JoyHarbor", "New Codex task", "Run hardware self-test", "Quit JoyHarbor"}) {
        QAction* entry = action(menu, text);
        ASSERT_NE(entry, nullptr) << text;
        entry->trigger();
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(model.newTasks, 1);
    EXPECT_EQ(model.selfTests, 1);
    EXPECT_EQ(quits, 1);
}

TEST(MenuContent, ALongLastActionTakesTwoLinesOfTheMenuWidthAndEndsElided) {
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
    RecordingModel referenceModel;
    referenceModel.state.lastAction = std::string(40, 'W');
    const QFontMetrics metrics(reference.font());
    MenuContent referenceContent(reference, referenceModel.face, [] {}, [] {});
    const int referenceLine = metrics.horizontalAdvance(reference.actions()[1]->text());
    ASSERT_GT(referenceLine, metrics.horizontalAdvance("Run hardware self-test"));
    const int widest = reference.sizeHint().width() - referenceLine + MenuContent::captionWidth;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(QString::fromStdString(c.lastAction).size(), 300);
        RecordingModel model;
        model.state = {CodexTaskState::idle, true, c.lastAction, false};
        QMenu menu;
        MenuContent content(menu, model.face, [] {}, [] {});
        const auto shown = entries(menu);
        ASSERT_EQ(shown.size(), 9u);
        QString first = shown[1].text, second = shown[2].text;
        EXPECT_FALSE(shown[1].enabled);
        EXPECT_FALSE(shown[2].enabled);
        EXPECT_TRUE(shown[3].separator);
        for (const QString& line : {first, second}) {
            EXPECT_LE(metrics.horizontalAdvance(QString(line).replace("&&", "&")), MenuContent::captionWidth)
                << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\t')));
        }
        ASSERT_TRUE(second.endsWith(QChar(0x2026)));
        // What is shown is the start of the text, in order, nothing else.
        first.replace("&&", "&");
        second.replace("&&", "&").chop(1);
        const QString original = QString::fromStdString(c.lastAction).replace('\n', ' ').replace('\t', ' ');
        EXPECT_TRUE(original.startsWith(first)) << first.toStdString();
        if (c.breaksBetweenWords) {
            EXPECT_EQ(original[first.size()], QLatin1Char(' '));
        }
        EXPECT_TRUE(original.mid(first.size()).trimmed().startsWith(second)) << second.toStdString();
        EXPECT_GT(first.size() + second.size(), 40);
        EXPECT_LE(menu.sizeHint().width(), widest);
    }
}

TEST(DashboardView, EachShowStartsTheModelAndItFollowsTheModel) {
    RecordingModel model;
    DashboardView view(model.face);
    EXPECT_EQ(view.statusLabel()->text(), "DualSense disconnected");
    EXPECT_FALSE(view.selfTestButton()->isEnabled());
    view.show();
    view.hide();
    view.show();
    EXPECT_EQ(model.starts, 2);
    model.state = {CodexTaskState::complete, true, "<b>x</b> & y", false};
    model.changed.emit();
    EXPECT_EQ(view.statusLabel()->text(), "DualSense · Complete");
    EXPECT_EQ(view.lastActionLabel()->text(), "<b>x</b> & y");
    EXPECT_EQ(view.lastActionLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view.selfTestButton()->isEnabled());
}

TEST(JoyHarborApp, ShowsTheDashboardWithinTheScreenOnceTheLoopRuns) {
    RecordingModel model;
    auto sink = std::make_shared<MemoryLogSink>();
    JoyHarborApp app(model.face, sink);
    EXPECT_FALSE(app.window()->isVisible());  // not before the loop runs
    QTest::qWait(20);
    ASSERT_TRUE(app.window()->isVisible());
    EXPECT_EQ(app.window()->windowTitle(), "JoyHarbor");
    EXPECT_GE(model.starts, 1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize expected = QSize(JoyHarborApp::kDefaultWidth, JoyHarborApp::kDefaultHeight).boundedTo(area.size());
    EXPECT_EQ(app.window()->size(), expected);
    EXPECT_TRUE(area.contains(app.window()->geometry().topLeft())) << app.window()->geometry().x() << ","
                                                                    << app.window()->geometry().y() << " in " << area.width()
                                                                    << "x" << area.height();
}

TEST(JoyHarborApp, WithoutATrayHostClosingTheWindowQuitsAndSaysWhy) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    RecordingModel model;
    auto sink = std::make_shared<MemoryLogSink>();
    int quits = 0;
    JoyHarborApp app(model.face, sink, [&] { ++quits; });
    EXPECT_EQ(app.tray(), nullptr);
    QTest::qWait(20);
    app.window()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 2000));
    EXPECT_TRUE(sink->contains("there is no system tray: quitting"));
}

}  // namespace
}  // namespace jh
