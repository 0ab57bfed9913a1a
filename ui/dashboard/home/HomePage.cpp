/*
 * Lays out the home page and keeps it in step with the model. The constructor creates the widgets,
 * subscribes to the model's values and finishes with a full refresh. Clicks call operations on the
 * model, and the resulting changes return through the observers to the matching refresh method.
 * Task rows also age with the clock: refreshTasks leads to refreshUpdateTimes, which sets a
 * one-shot timer for the next text change, and the timer calls refreshUpdateTimes again. Hiding
 * the page stops that loop and showing it starts it afresh.
 */
#include "ui/dashboard/home/HomePage.h"

#include "app/AppModel.h"
#include "ui/common/Percent.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace jh::ui {

namespace {

// The Codex quick actions: key codes are the virtual key codes the injector takes,
// flags its modifier masks (Review is Command+Option+B, which the desktop's table
// turns into Control+Alt+B).
struct QuickActionRow {
    const char* title;
    const char* icon;
    // A function rather than a colour, so the palette is asked when the tile is refreshed and not
    // while this table is initialised.
    const QColor& (*color)();
    KeyCode keyCode;
    EventFlags flags;
    // Passed along with the shortcut, and what the last action reads once it is sent. Null for
    // dictation, which never sends this row.
    const char* label;
};

// Row i describes quickActions_[i], and both loops run to that array's size, so the two must keep
// the same length and order.
const std::array<QuickActionRow, 5> quickActionRows{{
    {"Send", "paperplane.fill", &PS5Palette::idle, KeyCodes::returnKey, KeyFlags::none, "Send message"},
    {"Stop", "stop.fill", &PS5Palette::thinking, KeyCodes::escape, KeyFlags::none, "Stop"},
    {"Review", "text.bubble.fill", &PS5Palette::complete, KeyCodes::b, KeyFlags::command | KeyFlags::option,
     "Review changes"},
    {"Dictate", "mic", &PS5Palette::needsInput, 0, 0, nullptr},  // the dictation toggle
    {"New task", "plus.circle.fill", &PS5Palette::error, KeyCodes::n, KeyFlags::command, "New task"},
}};
// The index of the "Dictate" row above. It must move with that row, or the click would send key
// code 0 instead of toggling dictation.
constexpr std::size_t dictationTile = 3;

}  // namespace

using namespace home;

QString transportText(ControllerTransport transport) {
    switch (transport) {
        case ControllerTransport::usb: return QStringLiteral("USB");
        case ControllerTransport::bluetooth: return QStringLiteral("Bluetooth");
        case ControllerTransport::unknown: return QStringLiteral("Wireless / USB");
    }
    return QStringLiteral("Wireless / USB");
}

HomePage::HomePage(AppModel& model, const ViewServices& services,
                                                       std::function<void()> openMappings, QWidget* parent)
    : QWidget(parent),
      model_(model),
      profiles_(model.profiles),
      clock_(services.clock),
      openMappings_(std::move(openMappings)) {
    auto* page = column(22, this);

    // Creates pill_, which the state observer and refresh use without a null check.
    page->addWidget(header());

    auto* status = row(12);
    for (auto& card : statusCards_) {
        card = new HomeStatusCard(this);
        status->addWidget(card, 1);
    }
    page->addLayout(status);

    page->addWidget(quickActionBlock());

    auto* fourth = row(16);
    // An empty holder that takes the row's spare width, so the microphone card stays at the right
    // edge even before a preview is set.
    auto* place = new QWidget(this);
    place->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    previewPlace_ = row(0, place);
    fourth->addWidget(place, 1);
    microphone_ = new WirelessMicrophoneCard(model_, this);
    microphone_->setObjectName(QStringLiteral("wirelessMicrophone"));
    microphone_->setFixedWidth(340);
    fourth->addWidget(microphone_, 0, Qt::AlignTop);
    page->addLayout(fourth);

    auto* fifth = row(16);
    fifth->addWidget(recentTasksCard(), 1, Qt::AlignTop);
    // Takes a copy of the member; the constructor's parameter was already moved from in the
    // initialiser list.
    feedback_ = new FeedbackCard(model_, openMappings_, this);
    feedback_->setObjectName(QStringLiteral("feedback"));
    feedback_->setFixedWidth(300);
    fifth->addWidget(feedback_, 0, Qt::AlignTop);
    page->addLayout(fifth);

    permission_ = new PermissionPrompt([this] { model_.requestAccessibility(); }, this);
    permission_->setObjectName(QStringLiteral("permissionPrompt"));
    page->addWidget(permission_);
    page->addStretch(1);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("updateTimer"));
    timer_->setSingleShot(true);
    // Precise: a coarse timer may fire a little early, before the text changes.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { refreshUpdateTimes(); });

    // Turns a refresh method into an observer that ignores the new value, because the refresh
    // methods read the model themselves.
    const auto on = [this](auto refresh) {
        return [this, refresh](const auto&) { (this->*refresh)(); };
    };
    // The cards and the meter observe their own values.
    auto status_ = on(&HomePage::refreshStatusCards);
    auto tasks = on(&HomePage::refreshTasks);
    auto& controller = model_.controller;
    changes_.add(model_.currentState.observe([this](const auto& state) { pill_->setState(state); }));
    changes_.add(model_.lastAction.observe(status_));
    changes_.add(controller.isConnected.observe(status_));
    changes_.add(controller.transport.observe(status_));
    changes_.add(controller.controllerName.observe(status_));
    changes_.add(controller.batteryLevel.observe(status_));
    changes_.add(controller.lastInput.observe(status_));
    // The preview reads the active profile's bindings when it paints.
    const auto profileChanged = [this](const auto&) {
        refreshStatusCards();
        if (preview_) preview_->update();
    };
    // A switch of profile changes both the status card and the bindings in the preview, while the
    // auto-switch setting below changes only the card's text.
    changes_.add(profiles_.activeKind.observe(profileChanged));
    changes_.add(profiles_.autoSwitchEnabled.observe(status_));
    changes_.add(profiles_.profiles.observe(profileChanged));
    changes_.add(model_.pushToTalkActive.observe(on(&HomePage::refreshQuickActions)));
    changes_.add(model_.recentTasks.observe(tasks));
    changes_.add(model_.selectedTaskID.observe(tasks));
    changes_.add(model_.automation.accessibilityTrusted.observe(on(&HomePage::refreshPermission)));

    // Comes last because it touches the widgets created above.
    refresh();
}

HomePage::~HomePage() = default;

QWidget* HomePage::header() {
    auto* block = new QWidget(this);
    auto* line = row(0, block);
    auto* titles = column(5);
    const QFont titleFont = systemFont(34, FontWeight::semibold);
    titles->addWidget(plainLabel(QStringLiteral("JoyHarbor"), titleFont, block));
    const QColor secondary = SystemColors::secondaryLabel();
    titles->addWidget(plainLabel(QStringLiteral("Controller status, task shortcuts and feedback at a glance."),
                            textStyleFont(TextStyle::body), block, &secondary));
    line->addLayout(titles);
    line->addStretch(1);
    // The pill sits on the title's first baseline.
    pill_ = new DashboardStatePill(block);
    pill_->setObjectName(QStringLiteral("statePill"));
    auto* pillColumn = column(0);
    // Pushes the pill down until its label's baseline meets the title's. With a title ascent of 36
    // and a pill baseline of 19 the gap is 17; it never goes below 0.
    pillColumn->addSpacing(std::max(0, QFontMetrics(titleFont).ascent() - pill_->baseline()));
    pillColumn->addWidget(pill_);
    pillColumn->addStretch(1);
    line->addLayout(pillColumn);
    return block;
}

QWidget* HomePage::quickActionBlock() {
    auto* block = new QWidget(this);
    auto* stack = column(12, block);
    stack->addWidget(plainLabel(QStringLiteral("Quick actions"), headingFont(), block));
    auto* tiles = row(10);
    for (std::size_t i = 0; i < quickActions_.size(); ++i) {
        auto* tile = new DashboardQuickAction(block);
        quickActions_[i] = tile;
        tiles->addWidget(tile, 1);
        // Refers into the static table, so the click handler below may hold this reference after
        // the loop has ended.
        const QuickActionRow& action = quickActionRows[i];
        if (i == dictationTile) {
            connect(tile, &QAbstractButton::clicked, this, [this] { model_.toggleVoiceCapture(); });
        } else {
            connect(tile, &QAbstractButton::clicked, this,
                    [this, &action] { model_.sendCodexShortcut(action.keyCode, action.flags, action.label); });
        }
    }
    stack->addLayout(tiles);
    return block;
}

QWidget* HomePage::recentTasksCard() {
    auto* card = new CardSurface(this);
    auto* stack = column(0, card);

    auto* heading = new QWidget(card);
    auto* headingRow = row(8, heading);
    headingRow->setContentsMargins(16, 16, 16, 16);
    headingRow->addWidget(plainLabel(QStringLiteral("Recent Codex tasks"), headingFont(), heading));
    headingRow->addStretch(1);
    const QColor secondary = SystemColors::secondaryLabel();
    taskCount_ = plainLabel({}, textStyleFont(TextStyle::caption), heading, &secondary);
    taskCount_->setObjectName(QStringLiteral("taskCount"));
    useMonospacedDigits(taskCount_);
    headingRow->addWidget(taskCount_);
    stack->addWidget(heading);
    stack->addWidget(new Divider(Qt::Horizontal, card));

    emptyTasks_ = new QWidget(card);
    emptyTasks_->setObjectName(QStringLiteral("emptyTasks"));
    emptyTasks_->setMinimumHeight(190);
    auto* empty = column(10, emptyTasks_);
    empty->addStretch(1);
    empty->addWidget(new SymbolLabel("tray", tertiaryLabel(), 28, emptyTasks_), 0, Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("No recent tasks yet"), textStyleFont(TextStyle::headline), emptyTasks_), 0,
                     Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("Start a Codex task and it will appear here."),
                           textStyleFont(TextStyle::caption), emptyTasks_, &secondary),
                     0, Qt::AlignHCenter);
    empty->addStretch(1);
    stack->addWidget(emptyTasks_);

    for (std::size_t i = 0; i < taskRows_.size(); ++i) {
        auto* taskRow = new RecentTaskRow(card);
        taskRows_[i] = taskRow;
        stack->addWidget(taskRow);
        connect(taskRow, &QAbstractButton::clicked, this, [this, taskRow] {
            // A copy: the refresh the selection brings may give this row another task.
            const std::string id = taskRow->taskId();
            model_.selectTask(id);
        });
        // No divider after the last row: five rows give four dividers, and taskDividers_ has room
        // for just those.
        if (i + 1 < taskRows_.size()) {
            taskDividers_[i] = new Divider(Qt::Horizontal, card, 52);
            stack->addWidget(taskDividers_[i]);
        }
    }
    return card;
}

void HomePage::setLayoutPreview(QWidget* preview) {
    // Without this check, passing the current preview again would schedule it for deletion and
    // then put it back in place.
    if (preview == preview_) return;
    if (preview_) {
        previewPlace_->removeWidget(preview_);
        // Deletion waits for the event loop, so a preview may be replaced from within one of its
        // own signal handlers.
        preview_->deleteLater();
    }
    preview_ = preview;
    if (preview_) {
        previewPlace_->addWidget(preview_, 1, Qt::AlignTop);
        // Also brings up a widget that was explicitly hidden before it was handed over.
        preview_->show();
    }
}

MappedAction HomePage::actionForInput(ControllerInput input) const {
    return profiles_.profileRef(profiles_.activeKind.get()).action(input);
}

void HomePage::refresh() {
    pill_->setState(model_.currentState.get());
    refreshStatusCards();
    refreshQuickActions();
    refreshTasks();
    refreshPermission();
    microphone_->refresh();
    feedback_->refresh();
}

void HomePage::refreshStatusCards() {
    const auto& controller = model_.controller;
    const bool connected = controller.isConnected.get();
    const ControllerTransport transport = controller.transport.get();
    std::string_view icon = "gamecontroller";
    // The transport counts only while connected. Offline, or with an unknown transport, the plain
    // controller icon stays.
    if (connected && transport == ControllerTransport::usb) icon = "cable.connector";
    if (connected && transport == ControllerTransport::bluetooth) icon = "bluetooth";
    // A controller that reports no battery level shows its transport alone, not "0% battery".
    const std::optional<float> level = controller.batteryLevel.get();
    // Offline hides the name, transport and battery even if the model still holds them. Connected
    // by USB at a level of 0.5, the last line reads "USB · 50% battery".
    statusCards_[0]->setContent(
        icon, QStringLiteral("Controller"),
        connected ? QString::fromStdString(controller.controllerName.get()) : QStringLiteral("Offline"),
        !connected ? QStringLiteral("Connect with USB or Bluetooth")
        : level    ? transportText(transport) + QStringLiteral(" · ") + QString::number(levelPercent(*level)) +
                      QStringLiteral("% battery")
                   : transportText(transport));

    const ProfileKind active = profiles_.activeKind.get();
    // The icon comes from the active kind but the name from the profile the store returns for it,
    // so the two can differ when that kind has no stored profile.
    statusCards_[1]->setContent(systemImage(active), QStringLiteral("Active profile"),
                                QString::fromStdString(profiles_.profileRef(active).name),
                                profiles_.autoSwitchEnabled.get() ? QStringLiteral("Switches with the foreground app")
                                                                  : QStringLiteral("Selected manually"));

    statusCards_[2]->setContent("bolt.horizontal.circle", QStringLiteral("Last controller action"),
                                QString::fromStdString(controller.lastInput.get()),
                                QString::fromStdString(model_.lastAction.get()));
}

void HomePage::refreshQuickActions() {
    const bool listening = model_.pushToTalkActive.get();
    for (std::size_t i = 0; i < quickActions_.size(); ++i) {
        const QuickActionRow& action = quickActionRows[i];
        // This tile's text and icon follow the dictation state; only its colour comes from the
        // table.
        if (i == dictationTile) {
            quickActions_[i]->setContent(listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate"),
                                         listening ? "mic.fill" : "mic", action.color());
        } else {
            quickActions_[i]->setContent(QLatin1String(action.title), action.icon, action.color());
        }
    }
}

void HomePage::refreshTasks() {
    const auto& tasks = model_.recentTasks.get();
    const auto& selected = model_.selectedTaskID.get();
    // Counts the whole list, not just the rows shown: seven tasks read "7" above five rows.
    const QString count = QString::number(tasks.size());
    if (taskCount_->text() != count) taskCount_->setText(count);
    emptyTasks_->setVisible(tasks.empty());
    const std::size_t shown = std::min(tasks.size(), taskRows_.size());
    for (std::size_t i = 0; i < taskRows_.size(); ++i) {
        RecentTaskRow* taskRow = taskRows_[i];
        if (i < shown) {
            // With no selection, or with a selected task beyond the rows shown, no row is
            // highlighted.
            taskRow->setTask(tasks[i], selected && *selected == tasks[i].id);
            taskRow->setVisible(true);
        } else {
            taskRow->setVisible(false);
        }
        // A divider needs a visible row beneath it. With three tasks shown, dividers 0 and 1 are
        // visible and 2 and 3 are hidden.
        if (i < taskDividers_.size()) taskDividers_[i]->setVisible(i + 1 < shown);
    }
    // Must follow the loop, since it picks its rows by the visibility set there.
    refreshUpdateTimes();
}

void HomePage::refreshUpdateTimes() {
    // One reading of the clock serves both the texts and the timer, so the wait is measured from
    // the moment the texts describe.
    const double now = clock_.wallTime();
    for (RecentTaskRow* taskRow : taskRows_)
        if (!taskRow->isHidden()) taskRow->setUpdateTime(now);
    scheduleUpdateTimes(now);
}

void HomePage::scheduleUpdateTimes(double now) {
    std::optional<double> next;
    // While the page is hidden nothing is scheduled; showEvent refreshes and schedules again.
    if (isVisible()) {
        for (const RecentTaskRow* taskRow : taskRows_) {
            if (taskRow->isHidden()) continue;
            // Keeps the earliest change among the shown rows. A row without a next change, such as
            // one with no valid time, does not count.
            if (const auto change = taskRow->nextUpdateTimeChange(now); change && (!next || *change < *next))
                next = change;
        }
    }
    if (!next) {
        timer_->stop();
        return;
    }
    constexpr double longest = 86400;  // a day: a wall clock set back is caught up by then
    // A change already due gives 0 and fires on the next pass of the event loop. The upper bound
    // is 86,400,000 milliseconds, which fits the timer's int.
    const double wait = std::clamp(*next - now, 0.0, longest);
    // Rounded up so that the timer does not fire before the text changes: 0.0594 seconds becomes
    // 60 milliseconds, not 59.
    timer_->start(static_cast<int>(std::ceil(wait * 1000)));
}

void HomePage::refreshPermission() {
    permission_->setVisible(!model_.automation.accessibilityTrusted.get());
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The update times stood still while the page was hidden, so they are read again here. The
    // page already counts as visible at this point, which lets the timer start.
    refresh();
}

void HomePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

}  // namespace jh::ui
