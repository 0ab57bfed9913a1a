#pragma once
// The "Setup" page: a progress ring over five checklist steps (the application
// menu entry, the controller, controller actions, a profile, the Codex tools), the
// quick tutorial's card, the wireless controller microphone, what each controller
// and connection supports, and the safe hardware self-test. It keeps nothing: every
// mark follows published state, every button calls one operation.

#include "app/ControllerMicrophoneStatus.h"
#include "profiles/ControllerEvents.h"
#include "support/Signal.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;

namespace jh {
class AppModel;
struct ViewServices;
}  // namespace jh

namespace jh::ui {

struct DashboardState;

class SymbolTextLabel;

struct SetupConditions {
    bool controllerConnected = false;
    // Synthetic input reaches the display and the desktop's accessibility switch is on.
    bool controllerActionsAllowed = false;
    bool automaticSwitching = false;
    bool codexToolsInstalled = false;
};

// 1 to 5: the first step always counts; automatic switching counts for the
// profile step although that row shows no mark.
int setupCompletionCount(const SetupConditions& conditions);

// What the wireless microphone step shows beside its text.
enum class MicrophoneAccessory { microphone, prepareButton, none };

struct MicrophoneStep {
    std::string detail;
    MicrophoneAccessory accessory = MicrophoneAccessory::none;
};

// The detail follows the family first, then the transport; the accessory follows
// the controller microphone's one status, as the home page's card does.
MicrophoneStep microphoneStep(ControllerFamily family, ControllerTransport transport,
                              const ControllerMicrophoneStatus& status, std::string_view wirelessResult);

// The 66-point ring: the count over five, from the top, clockwise.
class SetupProgressRing : public QWidget {
public:
    explicit SetupProgressRing(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 1;
};

class SetupPage : public QWidget {
public:
    // `openMappings` shows the button-mapping editor ("View controls").
    SetupPage(AppModel& model, DashboardState& state, const ViewServices& services,
              std::function<void()> openMappings, QWidget* parent = nullptr);
    ~SetupPage() override;

    // Shows the state as it is now; writes nothing.
    void refresh();

    struct Step {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QLabel* detail = nullptr;
    };
    const Step& step(int number) const { return steps_.at(static_cast<std::size_t>(number - 1)); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeProgress();
    void makeSteps();
    QWidget* makeTutorialCard();
    Step makeStep(int number, std::string_view title, std::string_view detail, QWidget* accessory);
    QWidget* makeMicrophoneAccessory();
    QWidget* makeSupportedControllers();
    QWidget* makeFeatureAvailability();
    void refreshIfShown();

    AppModel& model_;
    std::function<void()> openMappings_;

    std::array<Step, 6> steps_{};
    SetupProgressRing* ring_ = nullptr;
    SymbolTextLabel* ready_ = nullptr;
    QPushButton* install_ = nullptr;
    SymbolTextLabel* inMenu_ = nullptr;
    SymbolTextLabel* controllerName_ = nullptr;
    QPushButton* bluetooth_ = nullptr;
    SymbolTextLabel* actionsEnabled_ = nullptr;
    QPushButton* grant_ = nullptr;
    SymbolTextLabel* toolsInstalled_ = nullptr;
    QPushButton* installTools_ = nullptr;
    SymbolTextLabel* tutorialComplete_ = nullptr;
    QPushButton* tutorialButton_ = nullptr;
    QWidget* microphone_ = nullptr;
    QProgressBar* level_ = nullptr;
    QLabel* microphoneResult_ = nullptr;
    std::array<QPushButton*, 4> microphoneLinks_{};
    QPushButton* prepareMicrophone_ = nullptr;
    QPushButton* selfTest_ = nullptr;
    ConnectionBag observers_;
};

}  // namespace jh::ui
