/*
 * Supplies the settings pages with number texts, a row of exclusive segment buttons and a base
 * page that follows the edited profile. The texts are built with std::to_chars, so they do not
 * depend on the locale. A segment click goes to the source first and the buttons are then set from
 * what the source returns. The page ignores store changes while hidden and catches up when it is
 * shown.
 */
#include "ui/dashboard/SettingsPageSupport.h"

#include "profiles/ProfileStore.h"
#include "ui/common/Percent.h"
#include "ui/common/QtText.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace jh::ui {

namespace {

// Room for any finite double written out in full (the largest has 309 digits).
QString fixed(double value, int decimals) {
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return QStringLiteral("—");
    return QString::fromLatin1(digits, static_cast<qsizetype>(result.ptr - digits));
}

// Drops the decimals without rounding, but first moves the value 0.0001 away from zero so that a
// tiny calculation error does not cost a whole unit: 29.99999 becomes 30, while 29.9 stays 29.
double truncatedAwayFromZeroNudge(double value) {
    // + 0.0 turns −0 (from −0.00001) into 0, so no "-0" shows.
    return std::trunc(value + std::copysign(1e-4, value)) + 0.0;
}

}  // namespace

QString wholeNumberText(double value) {
    // Infinity and NaN would otherwise be printed as words.
    if (!std::isfinite(value)) return QStringLiteral("—");
    return fixed(truncatedAwayFromZeroNudge(value), 0);
}

QString speedText(double value) { return wholeNumberText(value) + QStringLiteral(" px/s"); }

QString deadZoneText(double fraction) { return percentText(wholePercent(fraction)); }

QString shakeForceText(double value) { return fixed(value, 2) + QStringLiteral(" g"); }

QString tiltAngleText(double sine) {
    if (std::isnan(sine)) return QStringLiteral("—°");
    // The clamp keeps asin within its domain, so a stored 1.2 shows as 90° instead of NaN. A sine
    // of 0.5 gives 30°, even if the result lands a hair below 30.
    const double degrees = std::asin(std::clamp(sine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    return wholeNumberText(degrees) + QChar(0x00B0);
}

QString twistSpeedText(double value) { return fixed(value, 1) + QStringLiteral(" rad/s"); }

QString signedValueText(double value) {
    const QString text = fixed(value, 2);
    // Looks at the text and not the number, so 0 shows as "+0.00" and -0.004 as "-0.00".
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

QString stickNote(ControllerStick pointer, ControllerStick scroll) {
    return pointer == scroll ? QStringLiteral("Choose different sticks for pointer and scrolling. Pointer takes priority.")
                             : QStringLiteral("Push vertically or horizontally to scroll in that direction.");
}

QString suggestionLine(MappedAction action) {
    return QStringLiteral("Suggested: ") + qtext(label(action));
}

// ----- SegmentedPicker ------------------------------------------------------------

SegmentedPicker::SegmentedPicker(const QString& title, const std::vector<QString>& segments,
                                 SettingSource<std::size_t> source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* caption = plainLabel(title, this);
    caption->setFixedWidth(140);
    row->addWidget(caption);

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        QPushButton* button = segmentButton(segments[i], this);
        button->setAccessibleName(title + QStringLiteral(": ") + segments[i]);
        group->addButton(button);
        row->addWidget(button);
        segments_.push_back(button);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            // A click on the segment already stored writes nothing. The refresh still runs, so the
            // checked segment goes back to the stored one if the write was not taken.
            if (source_.read() != i) source_.write(i);
            refresh();
        });
    }
    row->addStretch(1);
    setAccessibleName(title);

    // Without a watch function the picker reads the source only now and after its own clicks.
    if (source_.watch) watch_ = source_.watch([this] { refresh(); });
    refresh();
}

std::size_t SegmentedPicker::checkedIndex() const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked()) return i;
    // One past the last index means that no segment is checked.
    return segments_.size();
}

void SegmentedPicker::refresh() {
    const std::size_t index = source_.read();
    // An index without a segment leaves the buttons as they are, so at the start none is checked.
    if (index >= segments_.size()) return;
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(segments_.size());
    // All segments are blocked, because checking one also unchecks another and both would emit
    // toggled.
    for (QAbstractButton* segment : segments_) blockers.emplace_back(segment);
    segments_[index]->setChecked(true);  // the exclusive group unchecks the others
}

// ----- EditingProfilePage -----------------------------------------------------------

EditingProfilePage::EditingProfilePage(ProfileStore& profiles, QWidget* parent) : QWidget(parent), profiles_(profiles) {
    listChanged_ = profiles_.profiles.observe([this](const auto&) { storeChanged(); });
    editingChanged_ = profiles_.editingKind.observe([this](const auto&) { storeChanged(); });
}

void EditingProfilePage::refresh() {
    // The profile is shown before the signal goes out, so controls bound through pageRefreshed()
    // update after the page itself.
    showProfile(profiles_.profileRef(profiles_.editingKind.get()));
    refreshed_.emit();
}

WatchFunction EditingProfilePage::pageRefreshed() {
    // The returned function holds a plain pointer to the page and must not be called once the page
    // is gone.
    return [this](std::function<void()> refreshControl) { return refreshed_.connect(std::move(refreshControl)); };
}

void EditingProfilePage::storeChanged() {
    // A hidden page skips the work and loses nothing, since showEvent() always refreshes.
    if (isVisible()) refresh();
}

void EditingProfilePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

}  // namespace jh::ui
