#pragma once
// The task state in the home page's header.

#include "profiles/ControllerEvents.h"

#include <QString>
#include <QWidget>

namespace jh::ui {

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

}  // namespace jh::ui
