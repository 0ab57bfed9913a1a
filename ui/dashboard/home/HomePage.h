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
#include "ui/dashboard/home/DashboardQuickAction.h"
#include "ui/dashboard/home/DashboardStatePill.h"
#include "ui/dashboard/home/FeedbackCard.h"
#include "ui/dashboard/home/HomeStatusCard.h"
#include "ui/dashboard/home/PermissionPrompt.h"
#include "ui/dashboard/home/RecentTaskRow.h"
#include "ui/dashboard/home/WirelessMicrophoneCard.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace jh {
class AppModel;
class ProfileStore;
}  // namespace jh

namespace jh::ui {
class Divider;
}  // namespace jh::ui

namespace jh::ui {

// The transport as the window names it: "USB", "Bluetooth", "Wireless / USB".
QString transportText(ControllerTransport transport);

class HomePage : public QWidget {
public:
    static constexpr int visibleTaskLimit = 5;

    HomePage(AppModel& model, const ViewServices& services, std::function<void()> openMappings,
                               QWidget* parent = nullptr);
    ~HomePage() override;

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
    const std::array<HomeStatusCard*, 3>& statusCards() const { return statusCards_; }
    const std::array<DashboardQuickAction*, 5>& quickActions() const { return quickActions_; }
    const std::array<RecentTaskRow*, visibleTaskLimit>& taskRows() const { return taskRows_; }
    const std::array<Divider*, visibleTaskLimit - 1>& taskDividers() const { return taskDividers_; }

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
    void scheduleUpdateTimes(double now);
    void refreshPermission();

    AppModel& model_;
    ProfileStore& profiles_;
    const Clock& clock_;
    std::function<void()> openMappings_;

    DashboardStatePill* pill_ = nullptr;
    std::array<HomeStatusCard*, 3> statusCards_{};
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
    // Set, while the page is shown, for the next change of a shown row's update
    // time; stopped while no row is shown.
    QTimer* timer_ = nullptr;
    ConnectionBag changes_;
};

}  // namespace jh::ui
