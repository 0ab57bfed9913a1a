#pragma once
// The home page: the controller, the active profile and the last action at a
// glance, the Codex quick actions, the controller preview, the wireless
// microphone, the recent Codex tasks, the feedback settings and, while it is
// missing, the accessibility banner. It owns no state: every widget is made once
// and refreshed in place from the published values it shows, and every change goes
// through the model's operations or its self-storing settings.

#include "profiles/ControllerEvents.h"
#include "profiles/InputMappingModels.h"
#include "support/Signal.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/CardSurface.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace jh {
class AppModel;
class BluetoothMicrophoneService;
class ProfileStore;
}  // namespace jh

namespace jh::ui {

// ----- what the page shows, worked out from the model's values ----------------------

// The transport as the window names it: "USB", "Bluetooth", "Wireless / USB".
QString transportText(ControllerTransport transport);

// `updatedAt` against `now` (both wall time, seconds since 1970) in the fewest
// words: "12 sec ago", "5 min ago", "3 hr ago", "1 day ago"; a time ahead of `now`
// reads "in 5 min". Empty when either is not finite.
QString relativeUpdateTime(double updatedAt, double now);

// The microphone card's status line. The first rule that holds wins.
struct MicrophoneStatusInputs {
    bool pushToTalkActive = false;
    bool diagnosticRunning = false;
    ControllerTransport transport = ControllerTransport::unknown;
    bool bluetoothPublished = false;
    bool controllerAudioAvailable = false;
};
struct MicrophoneStatus {
    QString title;
    QColor colour;
};
MicrophoneStatus microphoneStatus(const MicrophoneStatusInputs& in);

// The line under a sound theme's picker.
std::string_view soundThemeDescription(SoundTheme theme);

// ----- the components ---------------------------------------------------------------

// A status card: the title beside its symbol, the value and the detail, each one
// line.
class FunctionalStatusCard : public CardSurface {
public:
    explicit FunctionalStatusCard(QWidget* parent = nullptr);
    void setContent(std::string_view icon, const QString& title, const QString& value, const QString& detail);

    const std::string& icon() const { return icon_; }
    QString title() const;
    QString value() const;
    QString detail() const;

private:
    std::string icon_;
    QLabel* iconLabel_;
    QLabel* title_;
    ElidedLabel* value_;
    ElidedLabel* detail_;
};

// A quick-action tile: its symbol in its colour and its one-line title on a card
// surface with the tile radius.
class DashboardQuickAction : public QAbstractButton {
public:
    explicit DashboardQuickAction(QWidget* parent = nullptr);
    void setContent(const QString& title, std::string_view icon, const QColor& color);

    const std::string& icon() const { return icon_; }
    const QColor& color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    QColor color_;
    QPixmap pixmap_;
};

// A task state's dot and label on a capsule of its colour.
class DashboardStatePill : public QWidget {
public:
    explicit DashboardStatePill(QWidget* parent = nullptr);
    void setState(CodexTaskState state);
    CodexTaskState state() const { return state_; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // From the pill's top to its label's baseline.
    int baseline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CodexTaskState state_ = CodexTaskState::disconnected;
};

// One recent task as a button: the state's dot, the message headline (two lines at
// most), the title and the state's label, the update time and, while selected, a
// check mark.
class RecentTaskRow : public QAbstractButton {
public:
    explicit RecentTaskRow(QWidget* parent = nullptr);
    void setTask(const RecentCodexTask& task, bool selected);
    void setUpdateTime(double now);

    const std::string& taskId() const { return id_; }
    bool selected() const { return selected_; }
    QString headline() const;
    // The second line as read: "title · Label", or the label alone.
    QString subtitle() const;
    QString updateTime() const;
    QWidget* checkMark() const { return check_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string id_;
    double updatedAt_ = 0;
    bool selected_ = false;
    StatusDot* dot_;
    ElidedLabel* headline_;
    ElidedLabel* title_;
    QLabel* separator_;
    QLabel* state_;
    QLabel* time_;
    QLabel* check_;
};

// The accessibility banner: why the permission is needed and "Grant access".
class PermissionPrompt : public QWidget {
public:
    explicit PermissionPrompt(std::function<void()> action, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_;
};

// The live input level: a capsule filled with the level × 3.2 (full from 1/3.2),
// spoken as the unscaled level in whole percent. It repaints on its own when the
// level changes; nothing else on the page does.
class MicrophoneMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr double displayScale = 3.2;

    explicit MicrophoneMeter(BluetoothMicrophoneService& microphone, QWidget* parent = nullptr);

    // The filled part of the width, 0…1.
    double fillFraction() const;
    double fillWidth() const { return fillFraction() * width(); }
    // "10 percent"
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BluetoothMicrophoneService& microphone_;
    Connection level_;
};

// The controller-microphone card; it observes what it shows.
class WirelessMicrophoneCard : public CardSurface {
public:
    explicit WirelessMicrophoneCard(AppModel& model, QWidget* parent = nullptr);
    void refresh();

    StatusDot* statusDot() const { return dot_; }
    QLabel* statusTitle() const { return title_; }
    QLabel* statusDetail() const { return detail_; }
    MicrophoneMeter* meter() const { return meter_; }
    QLabel* testResult() const { return result_; }
    QPushButton* testButton() const { return test_; }
    QPushButton* dictationButton() const { return dictation_; }
    QPushButton* settingsButton() const { return settings_; }

private:
    AppModel& model_;
    StatusDot* dot_;
    QLabel* title_;
    QLabel* detail_;
    MicrophoneMeter* meter_;
    QLabel* result_;
    QPushButton* test_;
    QPushButton* dictation_;
    QPushButton* settings_;
    ConnectionBag changes_;
};

// The controller-feedback card; it observes what it shows.
class FeedbackCard : public CardSurface {
public:
    FeedbackCard(AppModel& model, std::function<void()> openMappings, QWidget* parent = nullptr);
    void refresh();

    QCheckBox* hapticsToggle() const { return haptics_; }
    QComboBox* themePicker() const { return theme_; }
    QToolButton* previewButton() const { return preview_; }
    QLabel* description() const { return description_; }
    QAbstractButton* mappingLink() const { return mapping_; }

private:
    AppModel& model_;
    QCheckBox* haptics_;
    QComboBox* theme_;
    QToolButton* preview_;
    QLabel* description_;
    QAbstractButton* mapping_;
    ConnectionBag changes_;
};

// ----- the page -----------------------------------------------------------------------

class FunctionalDashboardContent : public QWidget {
public:
    static constexpr int visibleTaskLimit = 5;

    FunctionalDashboardContent(AppModel& model, const ViewServices& services, std::function<void()> openMappings,
                               QWidget* parent = nullptr);
    ~FunctionalDashboardContent() override;

    // Puts the controller preview in its place at the start of the fourth row;
    // the page keeps it from then on, and repaints it when the active profile or
    // its bindings change. Null empties the place.
    void setLayoutPreview(QWidget* preview);
    QWidget* layoutPreview() const { return preview_; }

    // The binding the preview shows for `input`: the active profile's (the one the
    // coordinator applies), none when missing or no action's name.
    MappedAction actionForInput(ControllerInput input) const;
    // The page's own function that opens the mapping editor, for the preview.
    const std::function<void()>& openMappings() const { return openMappings_; }

    // Everything shown, read afresh.
    void refresh();

    // --- parts, for the window's tests
    DashboardStatePill* statePill() const { return pill_; }
    const std::array<FunctionalStatusCard*, 3>& statusCards() const { return statusCards_; }
    const std::array<DashboardQuickAction*, 5>& quickActions() const { return quickActions_; }
    QLabel* taskCount() const { return taskCount_; }
    QWidget* emptyTasks() const { return emptyTasks_; }
    const std::array<RecentTaskRow*, visibleTaskLimit>& taskRows() const { return taskRows_; }
    const std::array<Divider*, visibleTaskLimit - 1>& taskDividers() const { return taskDividers_; }
    WirelessMicrophoneCard* wirelessMicrophone() const { return microphone_; }
    FeedbackCard* feedback() const { return feedback_; }
    PermissionPrompt* permissionPrompt() const { return permission_; }
    // Counts the rows' update times up while the page is shown.
    QTimer* updateTimer() const { return timer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* header();
    QWidget* quickActionBlock();
    QWidget* recentTasksCard();
    void refreshStatusCards();
    void refreshQuickActions();
    void refreshTasks();
    void refreshUpdateTimes();
    void refreshPermission();

    AppModel& model_;
    ProfileStore& profiles_;
    const Clock& clock_;
    std::function<void()> openMappings_;

    DashboardStatePill* pill_ = nullptr;
    std::array<FunctionalStatusCard*, 3> statusCards_{};
    std::array<DashboardQuickAction*, 5> quickActions_{};
    QHBoxLayout* previewPlace_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* taskCount_ = nullptr;
    QWidget* emptyTasks_ = nullptr;
    std::array<RecentTaskRow*, visibleTaskLimit> taskRows_{};
    std::array<Divider*, visibleTaskLimit - 1> taskDividers_{};
    WirelessMicrophoneCard* microphone_ = nullptr;
    FeedbackCard* feedback_ = nullptr;
    PermissionPrompt* permission_ = nullptr;
    QTimer* timer_ = nullptr;
    ConnectionBag changes_;
};

}  // namespace jh::ui
