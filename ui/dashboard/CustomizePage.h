#pragma once
// The "Customize with Codex" page: whether the local customization workspace is
// installed, its install and its two ways out (the folder, the Codex app's
// skills), and the request the user writes, fills from a suggestion and hands to
// Codex as a new task for review. The request is the window's, so it outlives the
// page; everything else is the workspace service's published state.

#include "support/Signal.h"

#include <QWidget>

#include <array>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace jh {
class AppModel;
struct ViewServices;
}  // namespace jh

namespace jh::ui {

struct DashboardState;

class SymbolLabel;

// "Open task in Codex" may be pressed: not while the workspace is being
// installed, not before it is, and not for a request that is only white space
// (trimmed as the service trims it before it sends).
bool customizationSendEnabled(bool isRunning, bool isInstalled, std::string_view request);

struct CustomizationSuggestion {
    std::string_view title;
    std::string_view request;
};

inline constexpr std::array<CustomizationSuggestion, 3> kCustomizationSuggestions{{
    {"Tune Chrome", "Make the browser profile ideal for reading, tabs and forms."},
    {"Remap a button", "Inspect my Codex profile and suggest a better mapping for Triangle."},
    {"Add behaviour", "Add a useful controller action for my daily Codex workflow."},
}};

class CustomizePage : public QWidget {
public:
    static constexpr int outputMaximumHeight = 180;

    CustomizePage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    ~CustomizePage() override;

    // Shows the state as it is now; writes nothing.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeIntroduction();
    QWidget* makeConnection();
    QWidget* makeRequest();
    void refreshIfShown();
    void fitOutput();
    void requestEdited();

    AppModel& model_;
    DashboardState& state_;
    SymbolLabel* connectionSymbol_ = nullptr;
    QLabel* connectionTitle_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* showFiles_ = nullptr;
    QPushButton* openSkills_ = nullptr;
    QPushButton* install_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* send_ = nullptr;
    QWidget* outputBox_ = nullptr;
    QScrollArea* outputScroll_ = nullptr;
    QLabel* output_ = nullptr;
    ConnectionBag observers_;
};

}  // namespace jh::ui
