#pragma once
// The main window's root view, for now showing what the tray menu shows: the
// controller's status, the last action and the menu's commands. Each time it is
// shown it starts the model (only the first start does anything).

#include "ui/MenuContent.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace jh {

class DashboardView final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(AppModel& model, QWidget* parent = nullptr);

    void refresh();

    QLabel* statusLabel() const { return status_; }
    QLabel* lastActionLabel() const { return lastAction_; }
    QPushButton* selfTestButton() const { return selfTest_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppModel& model_;
    QLabel* status_ = nullptr;
    QLabel* lastAction_ = nullptr;
    QPushButton* newTask_ = nullptr;
    QPushButton* selfTest_ = nullptr;
    ConnectionBag changes_;
};

}  // namespace jh
