#pragma once
// One row of the home page's recent Codex tasks, and the age it shows.

#include "profiles/ControllerEvents.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>

#include <optional>
#include <string>

namespace jh::ui {
class ElidedLabel;
class StatusDot;
}  // namespace jh::ui

namespace jh::ui {

// `updatedAt` against `now` (both wall time, seconds since 1970) in the fewest
// words: "12 sec ago", "5 min ago", "3 hr ago", "1 day ago"; a time ahead of `now`
// reads "in 5 min". Empty when either is not finite.
QString relativeUpdateTime(double updatedAt, double now);
// The wall time after `now` when that text next changes (the next whole second,
// minute, hour or day it counts); none when it never does.
std::optional<double> nextRelativeUpdateTimeChange(double updatedAt, double now);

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
    // When the shown update time next changes, as `nextRelativeUpdateTimeChange`.
    std::optional<double> nextUpdateTimeChange(double now) const;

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

}  // namespace jh::ui
