/*
 * Tests the home page and its cards by driving a real model behind a test coordinator and reading
 * the widgets back. Page builds the view over that coordinator; a test then assigns model values
 * or clicks widgets, and checks texts, colours, visibility or what the fake services recorded.
 * Most tests never show the page, so visibility is asked relative to it. Where time matters, the
 * coordinator's clock is advanced by hand. The last test lays the page out in a full window and
 * saves pictures of it.
 */
#include "ui/dashboard/home/HomePage.h"

#include "app/AppModelTestFixture.h"
#include "app/LinkedCoordinator.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/features/ControllerLayoutPreview.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh::ui {
namespace {

using test::child;
using test::Coordinator;
using test::LinkedCoordinator;
using S = CodexTaskState;
using T = ControllerTransport;

// The page on a coordinator, at the width the window gives it (1565 less the
// sidebar, its divider and the page's padding).
struct Page {
    // Comes to 1176.
    static constexpr int width = 1565 - 324 - 1 - 64;

    explicit Page(Coordinator& coordinator) : c(coordinator) {
        // A test may build and prepare the model beforehand; otherwise it is built here, before
        // the page takes a reference to it.
        if (!c.model) c.build();
        view = std::make_unique<HomePage>(c.m(), ViewServices{c.clock, icons, c.log},
                                                            [this] { ++mappingsOpened; });
        view->resize(width, view->sizeHint().height());
    }

    AppModel& m() { return c.m(); }
    WirelessMicrophoneCard& microphone() { return *child<WirelessMicrophoneCard>(*view, "wirelessMicrophone"); }
    FeedbackCard& feedback() { return *child<FeedbackCard>(*view, "feedback"); }
    int visibleRows() const {
        int n = 0;
        // isVisibleTo tells whether the row would show if the page did, so the count works on a
        // page that is never shown. Each true adds 1.
        for (auto* row : view->taskRows()) n += row->isVisibleTo(view.get());
        return n;
    }
    int visibleDividers() const {
        int n = 0;
        for (auto* divider : view->taskDividers()) n += divider->isVisibleTo(view.get());
        return n;
    }

    Coordinator& c;
    ProfileIconResolver icons{c.workspace};
    // Counts calls of the page's open-mappings callback, whether they come from the feedback
    // card's link or from a preview.
    int mappingsOpened = 0;
    // Declared last and so destroyed first, while the resolver and the counter it was given still
    // exist.
    std::unique_ptr<HomePage> view;
};

// The defaults make a valid task from an id alone. An updatedAt of 0 is far in the past, so tests
// of the times pass their own value.
RecentCodexTask task(std::string id, S state = S::idle, std::string title = "A task", std::string message = "Do it",
                     double updatedAt = 0) {
    RecentCodexTask out;
    out.id = std::move(id);
    out.title = std::move(title);
    out.latestMessage = std::move(message);
    out.state = state;
    out.updatedAt = updatedAt;
    return out;
}

// Ids run from "t0" to "t" and n - 1, so a test can tell from its id which list position a row
// shows.
std::vector<RecentCodexTask> tasks(int n) {
    std::vector<RecentCodexTask> out;
    for (int i = 0; i < n; ++i) out.push_back(task("t" + std::to_string(i)));
    return out;
}

std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// ----- home page -------------------------------------------------------------------

TEST(HomeStatusCards, ControllerCardFollowsConnectionTransportAndBattery) {
    struct Row {
        bool connected;
        T transport;
        std::optional<float> battery;
        const char* icon;
        const char* value;
        const char* detail;
    };
    // The offline rows carry a transport and a battery level on purpose, to prove that neither
    // leaks into the card. The level 0.999 must read 99, not 100: a battery shows full only when
    // it is full.
    const Row rows[] = {
        {false, T::bluetooth, 0.5f, "gamecontroller", "Offline", "Connect with USB or Bluetooth"},
        {false, T::usb, 0.0f, "gamecontroller", "Offline", "Connect with USB or Bluetooth"},
        {true, T::usb, 0.5f, "cable.connector", "DualSense", "USB · 50% battery"},
        {true, T::bluetooth, 0.70f, "bluetooth", "DualSense", "Bluetooth · 70% battery"},
        {true, T::unknown, 0.999f, "gamecontroller", "DualSense", "Wireless / USB · 99% battery"},
        {true, T::usb, 1.0f, "cable.connector", "DualSense", "USB · 100% battery"},
        {true, T::bluetooth, 0.0f, "bluetooth", "DualSense", "Bluetooth · 0% battery"},
        // A level the platform got wrong still reads as a level.
        {true, T::usb, std::nanf(""), "cable.connector", "DualSense", "USB · 0% battery"},
        {true, T::usb, 1.5f, "cable.connector", "DualSense", "USB · 100% battery"},
        {true, T::usb, -0.25f, "cable.connector", "DualSense", "USB · 0% battery"},
        // No level reported (a wired pad, an unknown power level): the transport alone.
        {false, T::usb, std::nullopt, "gamecontroller", "Offline", "Connect with USB or Bluetooth"},
        {true, T::usb, std::nullopt, "cable.connector", "DualSense", "USB"},
        {true, T::unknown, std::nullopt, "gamecontroller", "DualSense", "Wireless / USB"},
    };
    Coordinator c;
    Page page(c);
    auto& controller = page.m().controller;
    const auto* card = page.view->statusCards()[0];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail);
        // Each assignment notifies the page by itself, so the card passes through mixed states
        // here. Only the result after the third one is checked.
        controller.transport = row.transport;
        controller.batteryLevel = row.battery;
        controller.isConnected = row.connected;
        EXPECT_EQ(card->icon(), row.icon);
        EXPECT_EQ(card->title(), "Controller");
        EXPECT_EQ(card->value(), row.value);
        EXPECT_EQ(card->detail(), row.detail);
    }
    // Markup in a controller's name must come through as typed.
    controller.controllerName = std::string("<b>Pad</b> & co");
    EXPECT_EQ(card->value(), "<b>Pad</b> & co");
}

TEST(HomeStatusCards, ProfileCardFollowsTheActiveKindAndSwitching) {
    Coordinator c;
    Page page(c);
    auto& profiles = page.m().profiles;
    const auto* card = page.view->statusCards()[1];
    // Set to true and then to false, so both texts are seen whatever the setting's default is.
    profiles.autoSwitchEnabled = true;
    EXPECT_EQ(card->detail(), "Switches with the foreground app");

    profiles.autoSwitchEnabled = false;
    profiles.setActiveProfile(ProfileKind::chrome);
    EXPECT_EQ(card->title(), "Active profile");
    EXPECT_EQ(card->detail(), "Selected manually");
    EXPECT_EQ(card->icon(), "globe");
    EXPECT_EQ(card->value().toStdString(), profiles.profileRef(ProfileKind::chrome).name);

    // A renamed profile shows its new name.
    auto list = profiles.profiles.get();
    for (auto& profile : list)
        if (profile.kind == ProfileKind::chrome) profile.name = "My browser";
    // Assigning the whole list is what notifies the observers; editing the local copy alone
    // changes nothing on the page.
    profiles.profiles = list;
    EXPECT_EQ(card->value(), "My browser");

    // A kind with no stored profile shows the profile the store falls back to.
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::chrome; });
    profiles.profiles = list;
    // The icon still belongs to the active kind, while the name below is that of the codex profile
    // the store falls back to.
    EXPECT_EQ(card->icon(), "globe");
    EXPECT_EQ(card->value().toStdString(), profiles.profileRef(ProfileKind::codex).name);
}

TEST(HomeStatusCards, LastActionCardShowsTheLastInputAndWhatTheSystemDid) {
    Coordinator c;
    Page page(c);
    const auto* card = page.view->statusCards()[2];
    EXPECT_EQ(card->icon(), "bolt.horizontal.circle");
    // The texts the model starts with, before any input or action.
    EXPECT_EQ(card->value(), "Waiting for controller");
    EXPECT_EQ(card->detail(), "Ready");
    page.m().controller.lastInput = std::string("Cross");
    page.m().lastAction = std::string("Send message");
    EXPECT_EQ(card->value(), "Cross");
    EXPECT_EQ(card->detail(), "Send message");
}

TEST(HomeHeader, PillShowsTheCurrentState) {
    Coordinator c;
    Page page(c);
    // Read before any state is assigned, so it also covers the pill's first text, set by the
    // refresh in the page's constructor.
    EXPECT_EQ(child<DashboardStatePill>(*page.view, "statePill")->text(), "Disconnected");
    page.m().currentState = S::needsInput;
    EXPECT_EQ(child<DashboardStatePill>(*page.view, "statePill")->state(), S::needsInput);
    EXPECT_EQ(child<DashboardStatePill>(*page.view, "statePill")->text(), "Needs input");
}

TEST(HomeQuickActions, EachTileSendsItsShortcutAndReportsItsLabel) {
    struct Row {
        std::size_t tile;
        const char* title;
        const char* icon;
        KeyCode code;
        EventFlags flags;
        const char* label;
    };
    // Tile 3 is left out because it toggles dictation and sends no shortcut of its own. The flags
    // add up: command is 0x100000, as "New task" shows, and option adds 0x80000, which gives
    // 0x180000 for "Review".
    const Row rows[] = {
        {0, "Send", "paperplane.fill", 36, 0, "Send message"},
        {1, "Stop", "stop.fill", 53, 0, "Stop"},
        {2, "Review", "text.bubble.fill", 11, 0x180000, "Review changes"},
        {4, "New task", "plus.circle.fill", 45, 0x100000, "New task"},
    };
    Coordinator c;
    Page page(c);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        auto* tile = page.view->quickActions()[row.tile];
        EXPECT_EQ(tile->text(), row.title);
        EXPECT_EQ(tile->icon(), row.icon);
        // Clears the events of the previous tile, so that the count of two below belongs to this
        // click alone.
        c.forgetOutput();
        tile->click();
        const auto& events = c.injector.events();
        // One press and one release. The check has to stop the test on failure, because the events
        // are indexed further down.
        ASSERT_EQ(events.size(), 2u);
        for (const auto& event : events) {
            EXPECT_EQ(event.kind, InjectedEvent::Kind::key);
            EXPECT_EQ(event.code, row.code);
            EXPECT_EQ(event.flags, row.flags);
        }
        // The order matters: the key goes down first and then up, with the same code and flags
        // both times.
        EXPECT_TRUE(events[0].down);
        EXPECT_FALSE(events[1].down);
        EXPECT_EQ(page.m().lastAction.get(), row.label);
    }
    EXPECT_EQ(page.view->quickActions()[0]->color(), PS5Palette::idle());
    EXPECT_EQ(page.view->quickActions()[4]->color(), PS5Palette::error());
}

TEST(HomeQuickActions, WithoutPermissionATileFailsWithTheAutomationsReason) {
    Coordinator c;
    Page page(c);
    // The injector's permission and the model's published copy are separate values, so both are
    // set to agree.
    c.injector.setTrusted(false);
    page.m().automation.accessibilityTrusted = false;
    page.view->quickActions()[0]->click();
    EXPECT_TRUE(c.injected().empty());
    // The reason reaches the page as the model's last action, so the third status card is where
    // the user sees why nothing happened.
    EXPECT_EQ(page.view->statusCards()[2]->detail(), "Accessibility permission is required for controller actions");
    EXPECT_TRUE(page.view->quickActions()[0]->isEnabled());  // never disabled
}

TEST(HomeQuickActions, DictationTileStartsAndStopsThroughTheToggle) {
    // Dictation needs more of the system than a shortcut does, so this test uses the linked
    // coordinator instead of the plain one.
    LinkedCoordinator c("USB");
    Page page(c);
    auto* tile = page.view->quickActions()[3];
    EXPECT_EQ(tile->text(), "Dictate");
    EXPECT_EQ(tile->icon(), "mic");
    EXPECT_EQ(tile->color(), PS5Palette::needsInput());

    tile->click();
    // The outcome is read only after the coordinator has settled, not straight after the click.
    c.settle();
    ASSERT_TRUE(page.m().pushToTalkActive.get());
    EXPECT_EQ(tile->text(), "Stop dictation");
    EXPECT_EQ(tile->icon(), "mic.fill");
    // The card's button shows the same state and stops it the same way.
    EXPECT_EQ(child<QPushButton>(page.microphone(), "dictationButton")->text(), "Stop dictation");
    EXPECT_TRUE(child<QPushButton>(page.microphone(), "dictationButton")->isEnabled());

    // Started from the tile but stopped from the card, which shows that both act on one shared
    // state.
    child<QPushButton>(page.microphone(), "dictationButton")->click();
    // Two seconds of the coordinator's time pass before the stop is checked.
    c.advance(2.0);
    EXPECT_FALSE(page.m().pushToTalkActive.get());
    EXPECT_EQ(tile->text(), "Dictate");
    EXPECT_EQ(child<QPushButton>(page.microphone(), "dictationButton")->text(), "Dictate in Codex");
}

TEST(HomeRecentTasks, ListsAtMostFiveRowsWithDividersBetween) {
    struct Row {
        int tasks;
        const char* count;
        int rows;
        int dividers;
        bool empty;
    };
    // Seven tasks keep the count at "7" but stop at five rows and four dividers. The final return
    // to 0 shows that rows filled earlier are hidden again and the empty notice comes back.
    const Row rows[] = {{0, "0", 0, 0, true}, {1, "1", 1, 0, false}, {2, "2", 2, 1, false},
                        {5, "5", 5, 4, false}, {7, "7", 5, 4, false}, {0, "0", 0, 0, true}};
    Coordinator c;
    Page page(c);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tasks);
        page.m().recentTasks = tasks(row.tasks);
        EXPECT_EQ(child<QLabel>(*page.view, "taskCount")->text(), row.count);
        EXPECT_EQ(page.visibleRows(), row.rows);
        // One fewer than the rows shown, but 0 and not -1 for an empty list.
        EXPECT_EQ(page.visibleDividers(), row.dividers);
        EXPECT_EQ(child<QWidget>(*page.view, "emptyTasks")->isVisibleTo(page.view.get()), row.empty);
    }
    // Dividers stand between rows 1–2 … 4–5, inset from the leading edge.
    page.m().recentTasks = tasks(7);
    for (std::size_t i = 0; i < 4; ++i) {
        // The first tasks of the list are the ones shown, in the order given.
        EXPECT_EQ(page.view->taskRows()[i]->taskId(), "t" + std::to_string(i));
        EXPECT_EQ(page.view->taskDividers()[i]->leadingInset(), 52);
    }
}

TEST(HomeRecentTasks, RowTextsCutInGraphemesAndDropARepeatedTitle) {
    // "é" as e and a combining accent: two UTF-16 units, one character.
    const std::string e = "e\u0301";
    // With four units to a character, 64 of them make 256 units. A limit counted in units would
    // cut this title far too early.
    const std::string thumbs = "\U0001F44D\U0001F3FD";  // one character, four UTF-16 units
    struct Row {
        const char* name;
        std::string title;
        std::string message;
        S state;
        std::string headline;
        std::string subtitle;
    };
    // The limits are 140 characters for a message and 64 for a title, with the ellipsis counted
    // in. So 141 characters become 139 and "…", and 65 become 63 and "…". Titles are compared
    // after white space is collapsed, which is why "Fix  the\nbug " equals " Fix the bug" and only
    // the state is left in the subtitle.
    const std::vector<Row> rows{
        {"message of 140", "T", repeat(e, 140), S::idle, repeat(e, 140), "T · Idle"},
        {"message of 141", "T", repeat(e, 141), S::idle, repeat(e, 139) + "…", "T · Idle"},
        {"title of 64", repeat(thumbs, 64), "m", S::thinking, "m", repeat(thumbs, 64) + " · Thinking"},
        {"title of 65", repeat(thumbs, 65), "m", S::thinking, "m", repeat(thumbs, 63) + "… · Thinking"},
        {"title equal to message", "Fix  the\nbug ", " Fix the bug", S::complete, "Fix the bug", "Complete"},
        {"empty message", "Only a title", "", S::needsInput, "", "Only a title · Needs input"},
        {"empty title", "  ", "Message", S::error, "Message", "Error"},
        {"white space collapsed", "A\t\tB", "one\n\ntwo", S::listening, "one two", "A B · Listening"},
    };
    Coordinator c;
    Page page(c);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A list of one task, so row 0 is the one refreshed and read.
        page.m().recentTasks = {task("x", row.state, row.title, row.message)};
        const auto* shown = page.view->taskRows()[0];
        EXPECT_EQ(shown->headline().toStdString(), row.headline);
        EXPECT_EQ(shown->subtitle().toStdString(), row.subtitle);
    }
}

TEST(HomeRecentTasks, OnlyTheSelectedListedRowIsHighlighted) {
    Coordinator c;
    Page page(c);
    page.m().recentTasks = tasks(7);
    // Returns the indexes of highlighted rows and, on the way, checks for each row that its check
    // mark agrees with its selected flag.
    const auto selectedRows = [&] {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < 5; ++i) {
            const auto* row = page.view->taskRows()[i];
            EXPECT_EQ(row->selected(), child<QWidget>(*row, "checkMark")->isVisibleTo(row));
            if (row->selected()) out.push_back(i);
        }
        return out;
    };
    page.m().selectedTaskID = std::optional<std::string>("t2");
    // Ids count from 0, so "t2" is the third row, at index 2.
    EXPECT_EQ(selectedRows(), std::vector<std::size_t>{2});
    page.m().selectedTaskID = std::optional<std::string>("t6");  // listed, but beyond the five shown
    EXPECT_TRUE(selectedRows().empty());
    page.m().selectedTaskID = std::nullopt;
    EXPECT_TRUE(selectedRows().empty());
    // An id that is in no list is kept by the model but highlights nothing.
    page.m().selectedTaskID = std::optional<std::string>("gone");
    EXPECT_TRUE(selectedRows().empty());
}

TEST(HomeRecentTasks, ClickingARowSelectsItsTaskAndOpensOneLink) {
    Coordinator c;
    Page page(c);
    page.m().recentTasks = {task("first", S::idle, "One"), task("second task", S::complete, "Two")};
    // A simulated mouse click on the row itself, so it also proves that the row takes the mouse
    // and not only a call to click().
    QTest::mouseClick(page.view->taskRows()[1], Qt::LeftButton);
    // Comparing the whole list shows that exactly one link was opened. The space in the id must
    // arrive as %20.
    EXPECT_EQ(c.workspace.openedLinks(), std::vector<std::string>{"codex://threads/second%20task"});
    EXPECT_EQ(page.m().selectedTaskID.get(), std::optional<std::string>("second task"));
    EXPECT_EQ(page.m().lastAction.get(), "Selected · Two");
    // The highlight comes back through the observer of the selected task, not from the click
    // directly.
    EXPECT_TRUE(page.view->taskRows()[1]->selected());
}

TEST(HomeRecentTasks, TheClockRunsOnlyForShownRowsAndWakesWhenATimeNextChanges) {
    Coordinator c;
    Page page(c);
    QTimer* timer = child<QTimer>(*page.view, "updateTimer");
    // The timer is set only while the page is visible, so this test has to show it.
    page.view->show();
    EXPECT_FALSE(timer->isActive()) << "no task row, nothing to count";

    const double now = c.clock.wallTime();
    // The first task changes at 360 seconds of age and the second at 60, so the waits are 60
    // seconds and 1 second.
    page.m().recentTasks = {task("a", S::idle, "A", "a", now - 300), task("b", S::idle, "B", "b", now - 59)};
    const auto* first = page.view->taskRows()[0];
    const auto* second = page.view->taskRows()[1];
    EXPECT_EQ(first->updateTime(), "5 min ago");
    EXPECT_EQ(second->updateTime(), "59 sec ago");
    // Set for the soonest change: "59 sec ago" reads "1 min ago" a second later.
    ASSERT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    // One millisecond of tolerance, because the wait is a difference of large doubles that is then
    // rounded up.
    EXPECT_NEAR(timer->interval(), 1000, 1);

    c.clock.advance(1);
    // Emits the timer's signal by hand, so the test need not wait a real second. The clock was
    // moved first, since the handler reads it.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_EQ(first->updateTime(), "5 min ago");
    EXPECT_EQ(second->updateTime(), "1 min ago");
    // The first task is now 301 seconds old and changes at 360, in 59 seconds. The second is 60
    // seconds old and changes at 120, in 60 seconds.
    EXPECT_NEAR(timer->interval(), 59'000, 1);  // "6 min ago" comes first

    page.view->hide();
    EXPECT_FALSE(timer->isActive());
    page.view->show();
    // Showing the page again must restart the timer without any change to the tasks.
    EXPECT_TRUE(timer->isActive());
    page.m().recentTasks = std::vector<RecentCodexTask>{};
    EXPECT_FALSE(timer->isActive());
    // A row whose time reads as nothing never changes.
    page.m().recentTasks = {task("c", S::idle, "C", "c", std::nan(""))};
    EXPECT_FALSE(timer->isActive());
}

TEST(HomeRecentTasks, RelativeUpdateTimeWording) {
    struct Row {
        double ago;
        const char* text;
    };
    // Units are cut, not rounded: 59.99 seconds still read 59, and 3599 seconds read 59 minutes. A
    // time in the future has a negative age and reads "in …".
    const Row rows[] = {
        {0, "0 sec ago"},       {0.9, "0 sec ago"},      {1, "1 sec ago"},         {59.99, "59 sec ago"},
        {60, "1 min ago"},      {3599, "59 min ago"},    {3600, "1 hr ago"},       {86399, "23 hr ago"},
        {86400, "1 day ago"},   {172800, "2 days ago"},  {-300, "in 5 min"},       {-1, "in 1 sec"},
    };
    // A fixed moment instead of the real clock, so the results do not depend on when the test
    // runs.
    const double now = 1'750'000'000;
    for (const Row& row : rows) EXPECT_EQ(relativeUpdateTime(now - row.ago, now), row.text) << row.ago;
    // A time or a clock that is not finite gives an empty text, not a wrong number.
    EXPECT_EQ(relativeUpdateTime(std::nan(""), now), "");
    EXPECT_EQ(relativeUpdateTime(now, INFINITY), "");

    // The next change is the first moment the text reads otherwise, counting up
    // or down, across every unit.
    for (const double ago : {0.0, 0.9, 59.5, 60.0, 119.0, 3599.0, 3600.0, 86399.0, 172800.0, -0.5, -1.0, -300.0, -7200.0}) {
        SCOPED_TRACE(ago);
        const double updatedAt = now - ago;
        const auto next = nextRelativeUpdateTimeChange(updatedAt, now);
        ASSERT_TRUE(next);
        // Strictly later than now; a change at now itself would make the page's timer fire again
        // and again without waiting.
        EXPECT_GT(*next, now);
        const QString shown = relativeUpdateTime(updatedAt, now);
        EXPECT_NE(relativeUpdateTime(updatedAt, *next), shown);
        // Two milliseconds before the change the old text must still hold, which limits how late
        // the answer may be. The maximum keeps the probe from falling before now when the change
        // is that close.
        EXPECT_EQ(relativeUpdateTime(updatedAt, std::max(now, *next - 0.002)), shown);
    }
    EXPECT_FALSE(nextRelativeUpdateTimeChange(std::nan(""), now));
}

TEST(HomeBanner, ShownWhileThePermissionIsMissingAndAsksForIt) {
    Coordinator c;
    Page page(c);
    // Starts from a granted permission, so the banner's appearance below is caused by the change
    // and not by the initial state.
    page.m().automation.accessibilityTrusted = true;
    EXPECT_FALSE(child<PermissionPrompt>(*page.view, "permissionPrompt")->isVisibleTo(page.view.get()));

    c.injector.setTrusted(false);
    page.m().automation.accessibilityTrusted = false;
    auto* prompt = child<PermissionPrompt>(*page.view, "permissionPrompt");
    ASSERT_TRUE(prompt->isVisibleTo(page.view.get()));
    EXPECT_EQ(prompt->button()->text(), "Grant access");
    // Compared with a count taken just before the click, since earlier steps may have asked
    // already.
    const int prompts = c.injector.promptCount();
    prompt->button()->click();
    EXPECT_EQ(c.injector.promptCount(), prompts + 1);

    // The coordinator's re-check after the grant removes the banner.
    c.injector.setTrusted(true);
    // Moves the coordinator's queue on by a second so that its scheduled check runs.
    c.queue.advance(1.0);
    EXPECT_TRUE(page.m().automation.accessibilityTrusted.get());
    EXPECT_FALSE(prompt->isVisibleTo(page.view.get()));
}

TEST(HomePreview, ActionForInputReadsTheActiveProfileNotTheEditedOne) {
    Coordinator c;
    Page page(c);
    auto& profiles = page.m().profiles;
    c.useProfile(ProfileKind::codex);
    // Editing one profile while another is active is the case that would expose a page reading the
    // wrong kind.
    profiles.editingKind = ProfileKind::chrome;
    profiles.setAction(MappedAction::volumeUp, ControllerInput::cross);  // the edited profile
    // The first check shows that the edit did not leak into the result; the next one shows that
    // the result is the codex binding.
    EXPECT_NE(page.view->actionForInput(ControllerInput::cross), MappedAction::volumeUp);
    EXPECT_EQ(page.view->actionForInput(ControllerInput::cross),
              profiles.profileRef(ProfileKind::codex).action(ControllerInput::cross));

    profiles.setActiveProfile(ProfileKind::chrome);
    // The binding edited earlier shows up as soon as its profile becomes the active one.
    EXPECT_EQ(page.view->actionForInput(ControllerInput::cross), MappedAction::volumeUp);

    // A missing entry and a text that names no action are none.
    auto list = profiles.profiles.get();
    for (auto& profile : list) {
        if (profile.kind != ProfileKind::chrome) continue;
        // Bindings are stored as text, so an entry can hold a name that matches no action. One
        // input gets such a name and another loses its entry.
        profile.bindings["cross"] = "noSuchAction";
        profile.bindings.erase("circle");
    }
    profiles.profiles = list;
    EXPECT_EQ(page.view->actionForInput(ControllerInput::cross), MappedAction::none);
    EXPECT_EQ(page.view->actionForInput(ControllerInput::circle), MappedAction::none);
}

// A stand-in for the preview: it reads the binding it shows when it paints.
class PreviewStandIn : public QPushButton {
public:
    // Takes the page so that paintEvent can ask it for the binding, much as the real preview is
    // given a function that does.
    explicit PreviewStandIn(HomePage& page) : QPushButton("preview"), page_(page) {
        setMinimumHeight(200);
    }
    // One entry for each paint, the latest at the back, so a test can see both that a repaint
    // happened and what it read.
    std::vector<MappedAction> painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted.push_back(page_.actionForInput(ControllerInput::cross));
        // The button still paints itself; the override only records.
        QPushButton::paintEvent(event);
    }

private:
    HomePage& page_;
};

TEST(HomePreview, PlaceTakesThePreviewAndRepaintsItWhenTheBindingsChange) {
    Coordinator c;
    Page page(c);
    EXPECT_EQ(page.view->layoutPreview(), nullptr);
    auto* preview = new PreviewStandIn(*page.view);
    // The first pair of parentheses fetches the page's stored callback and the second calls it.
    QObject::connect(preview, &QPushButton::clicked, [&page] { page.view->openMappings()(); });
    page.view->setLayoutPreview(preview);
    // Placing the preview makes it a descendant of the page, which owns it from here on.
    EXPECT_TRUE(page.view->isAncestorOf(preview));
    page.view->show();
    // update() only requests a paint, so the event loop has to run before painted can be checked.
    QCoreApplication::processEvents();
    ASSERT_FALSE(preview->painted.empty());

    c.bind(ControllerInput::cross, MappedAction::volumeMute);  // the active profile's binding
    // Nothing here touches the preview directly; the new entry can come only from the page's
    // repaint after the binding changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->painted.back(), MappedAction::volumeMute);
    page.m().profiles.setActiveProfile(ProfileKind::spotify);
    QCoreApplication::processEvents();
    // The expected value is looked up in the store, so the test holds whatever that profile binds
    // to cross by default.
    EXPECT_EQ(preview->painted.back(), page.m().profiles.profileRef(ProfileKind::spotify).action(ControllerInput::cross));

    preview->click();
    EXPECT_EQ(page.mappingsOpened, 1);
    page.view->setLayoutPreview(nullptr);
    // The page forgets the preview at once, although the widget is deleted only later by the event
    // loop.
    EXPECT_EQ(page.view->layoutPreview(), nullptr);
}

// ----- microphone and feedback cards ------------------------------------------------

TEST(HomeMicrophoneCard, StatusTitleColourAndDetailByTheFirstRuleThatHolds) {
    struct Row {
        const char* name;
        bool listening;
        bool testing;
        T transport;
        bool published;
        bool wired;
        const char* title;
        QColor colour;
        const char* detail;
    };
    const QColor ready = PS5Palette::complete();
    const QColor busy = PS5Palette::needsInput();
    const QColor gray = SystemColors::gray();
    // Rows set the other transport's flag to the opposite or misleading value: published is true
    // for USB without audio, and wired is true for an unpublished Bluetooth microphone. A ready
    // title must therefore come from the flag of the current transport. The detail follows the
    // transport alone, even while listening or testing.
    const Row rows[] = {
        {"dictation wins over a ready mic", true, false, T::bluetooth, true, false, "Codex is listening", busy,
         "Wireless microphone is offline"},
        {"test", false, true, T::bluetooth, true, false, "Speak now", busy, "Wireless microphone is offline"},
        {"bluetooth published", false, false, T::bluetooth, true, false, "Bluetooth mic ready", ready,
         "Wireless microphone is offline"},
        {"bluetooth unpublished", false, false, T::bluetooth, false, true, "Microphone offline", gray,
         "Wireless microphone is offline"},
        {"usb with audio", false, false, T::usb, true, true, "USB mic ready", ready, "Not tested"},
        {"usb without audio", false, false, T::usb, true, false, "Microphone offline", gray, "Not tested"},
        {"unknown", false, false, T::unknown, true, true, "Microphone offline", gray,
         "Connect a DualSense by USB or Bluetooth."},
    };
    Coordinator c;
    Page page(c);
    auto& m = page.m();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All five inputs are assigned on each pass, so nothing carries over from the row before.
        m.pushToTalkActive = row.listening;
        m.microphoneDiagnosticRunning = row.testing;
        m.controller.transport = row.transport;
        m.bluetoothMicrophone.isPublished = row.published;
        m.audio.controllerAudioAvailable = row.wired;
        EXPECT_EQ(child<QLabel>(page.microphone(), "statusTitle")->text(), row.title);
        EXPECT_EQ(child<StatusDot>(page.microphone(), "statusDot")->color(), row.colour);
        EXPECT_EQ(child<QLabel>(page.microphone(), "statusDetail")->text(), row.detail);
    }
    // The detail follows the services' own texts.
    m.controller.transport = T::usb;
    m.audio.lastAudioResult = std::string("Wired microphone ready");
    EXPECT_EQ(child<QLabel>(page.microphone(), "statusDetail")->text(), "Wired microphone ready");
    m.controller.transport = T::bluetooth;
    m.bluetoothMicrophone.lastResult = std::string("Bluetooth mic <i>busy</i>");
    EXPECT_EQ(child<QLabel>(page.microphone(), "statusDetail")->text(), "Bluetooth mic <i>busy</i>");
    // Plain text format is what keeps the tags visible as characters instead of turning "busy"
    // italic.
    EXPECT_EQ(child<QLabel>(page.microphone(), "statusDetail")->textFormat(), Qt::PlainText);
}

TEST(HomeMicrophoneCard, ButtonsEnableByTransportConnectionAndRunningWork) {
    struct Row {
        const char* name;
        T transport;
        bool connected;
        bool testing;
        bool listening;
        bool selfTest;
        bool test;
        bool dictation;
        const char* testTitle;
    };
    // The test button needs Bluetooth and no running test, dictation or self-test, but no
    // connection. The dictation button needs a connection and no test or self-test; it stays
    // enabled while dictating, because it is also the way to stop.
    const Row rows[] = {
        {"bluetooth idle", T::bluetooth, true, false, false, false, true, true, "Test 3 seconds"},
        {"usb connected", T::usb, true, false, false, false, false, true, "Test 3 seconds"},
        {"unknown transport", T::unknown, true, false, false, false, false, true, "Test 3 seconds"},
        {"disconnected on bluetooth", T::bluetooth, false, false, false, false, true, false, "Test 3 seconds"},
        {"testing", T::bluetooth, true, true, false, false, false, false, "Testing…"},
        {"dictating", T::bluetooth, true, false, true, false, false, true, "Test 3 seconds"},
        {"self-test", T::bluetooth, true, false, false, true, false, false, "Test 3 seconds"},
    };
    Coordinator c;
    Page page(c);
    auto& m = page.m();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m.controller.transport = row.transport;
        m.controller.isConnected = row.connected;
        m.microphoneDiagnosticRunning = row.testing;
        m.pushToTalkActive = row.listening;
        m.selfTestRunning = row.selfTest;
        EXPECT_EQ(child<QPushButton>(page.microphone(), "testButton")->isEnabled(), row.test);
        EXPECT_EQ(child<QPushButton>(page.microphone(), "testButton")->text(), row.testTitle);
        EXPECT_EQ(child<QPushButton>(page.microphone(), "dictationButton")->isEnabled(), row.dictation);
        // Settings stay reachable in all of these states.
        EXPECT_TRUE(child<QPushButton>(page.microphone(), "settingsButton")->isEnabled());
    }
}

TEST(HomeMicrophoneCard, ButtonsCallTheirOperations) {
    Coordinator c;
    Page page(c);
    auto& m = page.m();
    m.controller.transport = T::bluetooth;
    m.controller.isConnected = true;
    child<QPushButton>(page.microphone(), "testButton")->click();
    // No pad on the raw link: the model refuses or starts; either way it answered.
    EXPECT_NE(m.lastAction.get(), "Ready");
    // Put back to the starting text, so that the next check can only pass through the settings
    // button's own action.
    m.lastAction = std::string("Ready");
    m.controller.transport = T::unknown;
    child<QPushButton>(page.microphone(), "settingsButton")->click();
    EXPECT_EQ(m.lastAction.get(), "Choose DualSense Microphone in Codex Settings → General");
}

TEST(HomeMicrophoneCard, MeterFillsLevelTimesThreePointTwoAndSpeaksTheLevel) {
    struct Row {
        float level;
        double fraction;
        const char* spoken;
    };
    // The bar is full from 1 / 3.2 = 0.3125 upwards, yet the spoken value is the unscaled level.
    // So 0.5 fills the bar but reads "50 percent", and 0.125 fills 0.4 of it and reads "13
    // percent". Levels outside 0 to 1 are held to that range, and a NaN counts as 0.
    const Row rows[] = {
        {0.0f, 0.0, "0 percent"},
        {0.1f, 0.32, "10 percent"},
        {static_cast<float>(1 / 3.2), 1.0, "31 percent"},
        {0.5f, 1.0, "50 percent"},
        {1.0f, 1.0, "100 percent"},
        {0.125f, 0.4, "13 percent"},  // halves away from zero
        {std::nanf(""), 0.0, "0 percent"},
        {-0.2f, 0.0, "0 percent"},
        {2.0f, 1.0, "100 percent"},
    };
    Coordinator c;
    Page page(c);
    auto* meter = child<MicrophoneMeter>(page.microphone(), "meter");
    // A known width makes the fill easy to check: a level of 0.1 gives 0.32 * 300 = 96.
    meter->resize(300, 8);
    auto* accessible = QAccessible::queryAccessibleInterface(meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Controller microphone level");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spoken);
        page.m().bluetoothMicrophone.inputLevel = row.level;
        EXPECT_NEAR(meter->fillFraction(), row.fraction, 1e-6);
        EXPECT_NEAR(meter->fillWidth(), row.fraction * 300, 1e-4);
        EXPECT_EQ(meter->accessibleValue(), row.spoken);
        // Asks through Qt's accessibility interface too, since that is the path a screen reader
        // takes.
        EXPECT_EQ(accessible->text(QAccessible::Value), row.spoken);
    }
}

TEST(HomeMicrophoneCard, OnlyAPassedResultIsGreen) {
    struct Row {
        const char* text;
        QColor colour;
    };
    // Only a text that starts with "Passed" is green; the lower-case row shows that the match is
    // case-sensitive.
    const Row rows[] = {
        {"Passed · 140 packets · voice peak 42%", PS5Palette::complete()},
        {"Failed · no usable Bluetooth audio was received", SystemColors::secondaryLabel()},
        {"Controller microphone has not been tested yet", SystemColors::secondaryLabel()},
        {"passed in lower case", SystemColors::secondaryLabel()},
        {"Speak into the controller now…", SystemColors::secondaryLabel()},
    };
    Coordinator c;
    Page page(c);
    for (const Row& row : rows) {
        page.m().microphoneDiagnosticResult = std::string(row.text);
        const QLabel* result = child<QLabel>(page.microphone(), "testResult");
        EXPECT_EQ(result->text(), row.text);
        // The colour is read from the label's own palette, so no painting is needed.
        EXPECT_EQ(result->palette().color(QPalette::WindowText), row.colour) << row.text;
    }
}

TEST(HomeFeedbackCard, ThemeDescriptionAndPreviewFollowTheStoredTheme) {
    struct Row {
        SoundTheme theme;
        const char* entry;
        const char* description;
        bool preview;
    };
    const Row rows[] = {
        {SoundTheme::off, "Off", "Haptics only", false},
        {SoundTheme::playful, "Playful", "Bright, short and friendly", true},
        {SoundTheme::soft, "Soft", "Warm and understated", true},
        {SoundTheme::arcade, "Arcade", "Crisp retro chirps", true},
    };
    Coordinator c;
    Page page(c);
    auto& card = page.feedback();
    // Four entries, one for each theme in the table above. Index 3, used further down, is
    // "Arcade".
    ASSERT_EQ(child<QComboBox>(card, "themePicker")->count(), 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        // Changes the model and not the picker, which proves that the picker follows the stored
        // theme.
        page.m().soundTheme = row.theme;
        EXPECT_EQ(child<QComboBox>(card, "themePicker")->currentText(), row.entry);
        EXPECT_EQ(child<QLabel>(card, "description")->text(), row.description);
        EXPECT_EQ(child<QToolButton>(card, "previewButton")->isEnabled(), row.preview);
    }

    // Choosing "Arcade" stores it once and enables the preview.
    page.m().soundTheme = SoundTheme::off;
    const int writes = c.settings.writes("soundTheme.v2");
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // next line emits it by hand. Both signals together must lead to a single write.
    child<QComboBox>(card, "themePicker")->setCurrentIndex(3);
    Q_EMIT child<QComboBox>(card, "themePicker")->activated(3);
    EXPECT_EQ(page.m().soundTheme.get(), SoundTheme::arcade);
    // Counted from a reading taken after the theme was set to off, so only the choice of "Arcade"
    // is included.
    EXPECT_EQ(c.settings.writes("soundTheme.v2"), writes + 1);
    EXPECT_EQ(child<QLabel>(card, "description")->text(), "Crisp retro chirps");
    EXPECT_TRUE(child<QToolButton>(card, "previewButton")->isEnabled());
    EXPECT_EQ(child<QToolButton>(card, "previewButton")->toolTip(), "Preview the selected completion sound");
}

TEST(HomeFeedbackCard, HapticsToggleAndMappingLink) {
    Coordinator c;
    Page page(c);
    auto& card = page.feedback();
    page.m().statusHaptics = true;
    EXPECT_TRUE(child<QCheckBox>(card, "hapticsToggle")->isChecked());
    // Starts checked, so one click unchecks it and must store false.
    child<QCheckBox>(card, "hapticsToggle")->click();
    EXPECT_FALSE(page.m().statusHaptics.get());
    // The opposite direction: a change in the model checks the box again without a click.
    page.m().statusHaptics = true;
    EXPECT_TRUE(child<QCheckBox>(card, "hapticsToggle")->isChecked());

    child<QAbstractButton>(card, "mappingLink")->click();
    // The link's callback is a copy of the one given to the page, and it still reaches the
    // counter.
    EXPECT_EQ(page.mappingsOpened, 1);
}

// ----- the render -----------------------------------------------------------------------

TEST(HomeRender, WholePageAtTheWindowsDefaultSize) {
    Coordinator c;
    // Built, connected and filled before the page exists, so everything in the picture comes from
    // the constructor and the first show rather than from later changes.
    c.build();
    c.connect();
    auto& m = c.m();
    m.controller.transport = T::bluetooth;
    m.controller.batteryLevel = 0.82f;
    m.automation.accessibilityTrusted = false;
    const double now = c.clock.wallTime();
    // Covers a long message, a title equal to its message, an empty title and ages from seconds to
    // days. The last two tasks lie beyond the five rows and must not appear.
    m.recentTasks = {
        task("1", S::thinking, "Refactor the gesture engine",
             "Split the touchpad gesture engine into a recogniser and a dispatcher, keep the public API and add "
             "tests for the long-press timing.",
             now - 42),
        task("2", S::needsInput, "Approve the migration", "Approve the migration", now - 310),
        task("3", S::complete, "Release notes", "Write release notes for 2.4", now - 4000),
        task("4", S::error, "Fix flaky test", "The Tilt Run page test times out on CI", now - 90000),
        task("5", S::idle, "", "Explain the light bar colours", now - 200000),
        task("6", S::idle, "Hidden six", "Six", now),
        task("7", S::idle, "Hidden seven", "Seven", now),
    };
    m.selectedTaskID = std::optional<std::string>("3");
    m.bluetoothMicrophone.inputLevel = 0.12f;

    // The shell's frame around the page: the sidebar's width, the toolbar's height
    // and the scrolled area on the canvas with its padding.
    QWidget window;
    window.resize(1565, 1005);
    window.setPalette(lightPalette());
    auto* sidebar = new QWidget(&window);
    sidebar->setGeometry(0, 0, 324, 1005);
    sidebar->setAutoFillBackground(true);
    sidebar->setPalette(QPalette(SystemColors::windowBackground()));
    auto* scroll = new QScrollArea(&window);
    // Starts right of the sidebar and its one-pixel divider, 324 + 1, and below a 47-pixel
    // toolbar. It is 1240 wide, and the page's padding of 32 on each side leaves the same 1176
    // that Page uses.
    scroll->setGeometry(325, 47, 1565 - 325, 1005 - 47);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the surface follow the width of the scrolled area, so the page is laid out as wide as
    // in the window.
    scroll->setWidgetResizable(true);
    // Created without a parent; the scroll area takes ownership in setWidget below.
    auto* surface = new QWidget;
    surface->setAutoFillBackground(true);
    QPalette canvas = lightPalette();
    canvas.setColor(QPalette::Window, PS5Palette::canvas());
    surface->setPalette(canvas);
    auto* padding = new QVBoxLayout(surface);
    padding->setContentsMargins(32, 32, 32, 32);
    ProfileIconResolver icons(c.workspace);
    auto* page = new HomePage(m, ViewServices{c.clock, icons, c.log}, [] {}, surface);
    // The function keeps a plain pointer to the page, which holds because the page owns the
    // preview that calls it.
    page->setLayoutPreview(new ControllerLayoutPreview(
        [page](ControllerInput input) { return page->actionForInput(input); }, page->openMappings()));
    padding->addWidget(page);
    scroll->setWidget(surface);
    // The desktop's style, not the offscreen platform's, for this render only.
    struct StyleForRender {
        QString previous = QApplication::style()->name();
        StyleForRender() { QApplication::setStyle(QStringLiteral("Fusion")); }
        ~StyleForRender() { QApplication::setStyle(previous); }
    } style;
    // Comes after the style change so that the widgets are laid out and painted in that style.
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(child<WirelessMicrophoneCard>(*page, "wirelessMicrophone")->width(), 340);
    EXPECT_EQ(child<FeedbackCard>(*page, "feedback")->width(), 300);
    // At the window's smallest width the page still fits beside the sidebar.
    EXPECT_LE(page->minimumSizeHint().width(), 1320 - 274 - 1 - 64);
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/test-renders"));
    // The path "." creates the folder itself with any missing parents, and succeeds if it is
    // already there. Without it the saves below would fail.
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    EXPECT_TRUE(window.grab().save(folder.filePath(QStringLiteral("home-page.png"))));
    // Grown to its full height so that the second picture includes what the window's scrolled area
    // cuts off.
    surface->resize(surface->width(), surface->sizeHint().height());
    EXPECT_TRUE(surface->grab().save(folder.filePath(QStringLiteral("home-page-full.png"))));
}

}  // namespace
}  // namespace jh::ui
