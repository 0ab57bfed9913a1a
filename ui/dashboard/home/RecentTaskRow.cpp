/*
 * Turns a task and a clock reading into one clickable row. The constructor builds the labels
 * empty; setTask() fills them and stores the update time, and setUpdateTime() then writes the age
 * text from that stored time, so it has to follow setTask() for the age to match the task. The two
 * free functions share one choice of unit: one words the age, the other says when that wording
 * goes stale, which lets an owner refresh the row just when its text changes.
 */
#include "ui/dashboard/home/RecentTaskRow.h"

#include "ui/common/ElidedText.h"
#include "ui/common/FocusRing.h"
#include "ui/common/QtText.h"
#include "ui/dashboard/CardSurface.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

namespace jh::ui {

using namespace home;

namespace {

// `one` is used for a count of exactly 1 and `many` for other counts, 0 included.
struct AgeUnit {
    double size;
    const char* one;
    const char* many;
};

// The largest unit that `seconds` (whole, not negative) fills at least once.
const AgeUnit& ageUnit(double seconds) {
    // The order from largest to smallest matters, because the first match wins: 7200 gives hours,
    // 3599 gives minutes and 59 gives seconds.
    static constexpr AgeUnit units[] = {{86400, "day", "days"}, {3600, "hr", "hr"}, {60, "min", "min"}, {1, "sec", "sec"}};
    for (const AgeUnit& u : units)
        if (seconds >= u.size) return u;
    // Less than a whole second matches no unit, so 0 is counted in seconds.
    return units[3];
}

}  // namespace

QString relativeUpdateTime(double updatedAt, double now) {
    if (!std::isfinite(updatedAt) || !std::isfinite(now)) return {};
    const double difference = now - updatedAt;
    // The sign is dropped here and decides just the wording below: a difference of 7500 reads "2
    // hr ago" and one of -7500 reads "in 2 hr". The remainder is cut off, not rounded.
    const double seconds = std::floor(std::abs(difference));
    const AgeUnit& unit = ageUnit(seconds);
    const double count = std::floor(seconds / unit.size);
    const QString amount = QString::number(count, 'f', 0) + QLatin1Char(' ') +
                           QLatin1String(count == 1 ? unit.one : unit.many);
    return difference < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

std::optional<double> nextRelativeUpdateTimeChange(double updatedAt, double now) {
    if (!std::isfinite(updatedAt) || !std::isfinite(now)) return std::nullopt;
    const double difference = now - updatedAt;
    // The unit and count must be worked out exactly as in relativeUpdateTime(), or the returned
    // moment would not match a change of the text. An age of 125 seconds reads "2 min ago" and
    // next changes at updatedAt + 180.
    const double seconds = std::floor(std::abs(difference));
    const AgeUnit& unit = ageUnit(seconds);
    const double count = std::floor(seconds / unit.size);
    // Counting up, the next whole unit; counting down ("in 5 min"), the moment the
    // distance falls below the count, which reads a unit less (or "0 sec ago").
    if (difference >= 0) return updatedAt + (count + 1) * unit.size;
    // The extra millisecond steps past the boundary. With updatedAt 1000 and now 700 the text is
    // "in 5 min", and at exactly 700 it still is; at 700.001 the distance floors to 299 and reads
    // "in 4 min".
    return updatedAt - count * unit.size + 0.001;
}

RecentTaskRow::RecentTaskRow(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(62);
    setCursor(Qt::PointingHandCursor);
    auto* line = row(12, this);
    line->setContentsMargins(14, 8, 14, 8);

    auto* dotPlace = new QWidget(this);
    dotPlace->setFixedWidth(24);
    auto* dotRow = row(0, dotPlace);
    dot_ = new StatusDot(10, dotPlace);
    dotRow->addWidget(dot_, 0, Qt::AlignCenter);
    line->addWidget(dotPlace);

    const QColor secondary = SystemColors::secondaryLabel();
    auto* texts = column(3);
    texts->addStretch(1);  // the two lines stay together, centred in a taller row
    headline_ = new ElidedLabel(2, this);
    headline_->setFont(systemFont(13, FontWeight::semibold));
    headline_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    texts->addWidget(headline_);
    auto* second = row(5);
    const QFont caption = textStyleFont(TextStyle::caption);
    title_ = new ElidedLabel(1, this);
    title_->setFont(caption);
    setForeground(title_, secondary);
    // The title gives way before the state's label does.
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    separator_ = plainLabel(QStringLiteral("·"), caption, this, &secondary);
    state_ = plainLabel({}, caption, this, &secondary);
    second->addWidget(title_, 0);
    second->addWidget(separator_);
    second->addWidget(state_);
    second->addStretch(1);
    texts->addLayout(second);
    texts->addStretch(1);
    line->addLayout(texts, 1);

    auto* timeColumn = column(0);
    timeColumn->setContentsMargins(0, 2, 0, 0);
    const QColor tertiary = tertiaryLabel();
    time_ = plainLabel({}, caption, this, &tertiary);
    timeColumn->addWidget(time_);
    timeColumn->addStretch(1);
    line->addLayout(timeColumn);

    check_ = new SymbolLabel("checkmark.circle.fill", accentColor(this), 16, this);
    check_->setObjectName(QStringLiteral("checkMark"));
    check_->setAccessibleName(QStringLiteral("Selected task"));
    // Hidden to agree with `selected_`, which starts false: setTask() touches the mark only when
    // the selection differs from the stored one.
    check_->hide();
    line->addWidget(check_);
}

void RecentTaskRow::setTask(const RecentCodexTask& task, bool selected) {
    id_ = task.id;
    // Stored but not shown yet; the time label keeps its old text until setUpdateTime() runs.
    updatedAt_ = task.updatedAt;
    dot_->setColor(viewColor(color(task.state)));
    headline_->setFullText(QString::fromStdString(RecentCodexTask::oneLineMessage(task.latestMessage)));
    const std::string title = RecentCodexTask::normalized(task.title);
    // A title that only repeats the message, or says nothing, is left out.
    const bool showTitle = !title.empty() && title != RecentCodexTask::normalized(task.latestMessage);
    title_->setFullText(showTitle ? QString::fromStdString(RecentCodexTask::oneLineTitle(task.title)) : QString());
    title_->setVisible(showTitle);
    separator_->setVisible(showTitle);
    // Read back from the labels, so it must come after both are set. The title stands in when the
    // message is empty.
    setAccessibleName(headline_->fullText().isEmpty() ? title_->fullText() : headline_->fullText());
    const QString stateLabel = qtext(label(task.state));
    if (state_->text() != stateLabel) state_->setText(stateLabel);
    if (selected_ != selected) {
        selected_ = selected;
        check_->setVisible(selected);
        update();
    }
}

void RecentTaskRow::setUpdateTime(double now) {
    const QString shown = relativeUpdateTime(updatedAt_, now);
    if (time_->text() != shown) time_->setText(shown);
}

QString RecentTaskRow::headline() const { return headline_->fullText(); }

QString RecentTaskRow::subtitle() const {
    // isHidden() reports the explicit hiding done by setTask(), so the answer is right even before
    // the row or its window is on screen.
    if (title_->isHidden()) return state_->text();
    return title_->fullText() + QStringLiteral(" · ") + state_->text();
}

QString RecentTaskRow::updateTime() const { return time_->text(); }

std::optional<double> RecentTaskRow::nextUpdateTimeChange(double now) const {
    return nextRelativeUpdateTimeChange(updatedAt_, now);
}

void RecentTaskRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The selection tint takes the place of the pressed shade, so a selected row looks the same
    // while held down.
    if (selected_) painter.fillRect(rect(), withOpacity(accentColor(this), 0.08));
    else if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 10));
    if (showsFocusRing(this)) {
        painter.setPen(QPen(withOpacity(accentColor(this), 0.5), 2));
        // Moved in by half the pen's width of 2, so the whole stroke stays inside the row.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

}  // namespace jh::ui
