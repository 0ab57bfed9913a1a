#pragma once
// The home page's controller-feedback card.

#include "profiles/ControllerEvents.h"
#include "profiles/InputMappingModels.h"
#include "support/Signal.h"
#include "ui/dashboard/CardSurface.h"

#include <QAbstractButton>

#include <functional>
#include <string_view>

class QComboBox;
class QLabel;
class QToolButton;

namespace jh {
class AppModel;
}  // namespace jh

namespace jh::ui {

// The line under a sound theme's picker.
std::string_view soundThemeDescription(SoundTheme theme);

// The controller-feedback card; it observes what it shows.
class FeedbackCard : public CardSurface {
public:
    FeedbackCard(AppModel& model, std::function<void()> openMappings, QWidget* parent = nullptr);
    void refresh();


private:
    AppModel& model_;
    QComboBox* theme_;
    QToolButton* preview_;
    QLabel* description_;
    ConnectionBag changes_;
};

}  // namespace jh::ui
