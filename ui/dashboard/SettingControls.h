#pragma once
// The three controls the settings pages repeat: the action picker grouped by
// category, the labelled slider, and the strip that picks the profile being
// edited. All three bind through ui/common/SettingBindings.h: they show what is
// stored, write only when the user acts, and pass the wheel on to the page
// while they have no focus.

#include "profiles/InputMappingModels.h"
#include "ui/common/ElidedText.h"
#include "ui/common/SettingBindings.h"

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace jh {
class ProfileStore;
}

namespace jh::ui {

// A combo box of every mapped action: one section per category, headed by the
// category's label and listed in declared order, its rows in the actions'
// declared order. The headers cannot be chosen. The current row is the bound
// action; choosing a row writes its action once.
class ActionPicker : public ElidingComboBox {
public:
    explicit ActionPicker(SettingSource<MappedAction> selection, QWidget* parent = nullptr);

    // What each row of the list holds: a category's header, or an action.
    struct Row {
        ActionCategory category;
        std::optional<MappedAction> action;  // none on a header
    };
    static const std::vector<Row>& rows();
    static int rowOf(MappedAction action);
};

// A row of a label 140 wide, a slider over [minimum, maximum] and the value's
// text 72 wide. The text shows the stored value as it is, even outside the range.
class LabeledSlider : public QWidget {
public:
    using ValueText = std::function<QString(double)>;

    // Without `valueText` the value shows with two decimals and "×" (1.65×).
    LabeledSlider(const QString& label, SettingSource<double> value, double minimum, double maximum,
                  ValueText valueText = {}, QWidget* parent = nullptr);

    // Two decimals, a point whatever the locale, then "×".
    static QString defaultValueText(double value);

    QLabel* label() const { return label_; }
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return valueLabel_; }

private:
    QLabel* label_;
    QSlider* slider_;
    QLabel* valueLabel_;
};

// "Editing", a picker of the stored profiles (the editing kind current) and
// "Reset profile". Choosing a profile makes it both the active and the edited
// one; the reset puts back the edited profile's built-in bindings and settings.
class ProfileStrip : public QWidget {
public:
    explicit ProfileStrip(ProfileStore& profiles, QWidget* parent = nullptr);
    ~ProfileStrip() override;

    QComboBox* picker() const { return picker_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void refresh();
    void choose(int index);

    ProfileStore& profiles_;
    QComboBox* picker_;
    QPushButton* reset_;
    Connection listChanged_;
    Connection editingChanged_;
};

}  // namespace jh::ui
