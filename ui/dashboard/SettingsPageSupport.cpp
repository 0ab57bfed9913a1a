#include "ui/dashboard/SettingsPageSupport.h"

#include "profiles/ProfileStore.h"
#include "ui/common/Percent.h"
#include "ui/common/QtText.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/dashboard/PageBlocks.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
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

double truncatedAwayFromZeroNudge(double value) {
    // + 0.0 turns −0 (from −0.00001) into 0, so no "-0" shows.
    return std::trunc(value + std::copysign(1e-4, value)) + 0.0;
}

}  // namespace

QString wholeNumberText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    return fixed(truncatedAwayFromZeroNudge(value), 0);
}

QString speedText(double value) { return wholeNumberText(value) + QStringLiteral(" px/s"); }

QString deadZoneText(double fraction) { return percentText(wholePercent(fraction)); }

QString shakeForceText(double value) { return fixed(value, 2) + QStringLiteral(" g"); }

QString tiltAngleText(double sine) {
    if (std::isnan(sine)) return QStringLiteral("—°");
    const double degrees = std::asin(std::clamp(sine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    return wholeNumberText(degrees) + QChar(0x00B0);
}

QString twistSpeedText(double value) { return fixed(value, 1) + QStringLiteral(" rad/s"); }

QString signedValueText(double value) {
    const QString text = fixed(value, 2);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

QString stickNote(ControllerStick pointer, ControllerStick scroll) {
    return pointer == scroll ? QStringLiteral("Choose different sticks for pointer and scrolling. Pointer takes priority.")
                             : QStringLiteral("Push vertically or horizontally to scroll in that direction.");
}

QString suggestionLine(MappedAction action) {
    return QStringLiteral("Suggested: ") + qtext(label(action));
}

void setSymbolImage(QLabel* label, std::string_view name, const QColor& colour, int size, bool gradient) {
    QPixmap picture = SymbolIcons::pixmap(name, colour, size, label->devicePixelRatioF());
    if (gradient && !picture.isNull()) {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient shade(0, 0, 0, size);
        shade.setColorAt(0, colour.lighter(150));
        shade.setColorAt(1, colour);
        painter.fillRect(QRectF(0, 0, size, size), shade);
    }
    label->setPixmap(picture);
}

QLabel* symbolImage(std::string_view name, const QColor& colour, int size, QWidget* parent, bool gradient) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    setSymbolImage(label, name, colour, size, gradient);
    return label;
}

SymbolText::SymbolText(std::string_view symbol, const QString& text, const QFont& font, QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const int size = std::max(QFontMetrics(font).height(), 12);
    icon_ = symbolImage(symbol, SystemColors::label(), size, this);
    text_ = plainLabel(text, this);
    text_->setFont(font);
    row->addWidget(icon_);
    row->addWidget(text_);
}

void SymbolText::set(std::string_view symbol, const QString& text, const QColor& colour) {
    symbol_ = symbol;
    setSymbolImage(icon_, symbol, colour, icon_->width());
    text_->setText(text);
    setForeground(text_, colour);
}

// ----- GroupCard ------------------------------------------------------------------

namespace {

// The group's own surface: the control background, beside the window's white cards.
class GroupSurface : public QWidget {
public:
    explicit GroupSurface(QWidget* parent) : QWidget(parent) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, SystemColors::controlBackground());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(PS5Palette::border(), 1));
        painter.setBrush(SystemColors::controlBackground());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

}  // namespace

GroupCard::GroupCard(const QString& title, int spacing, int padding, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!title.isEmpty()) {
        title_ = plainLabel(title, this);
        title_->setFont(textStyleFont(TextStyle::headline));
        column->addWidget(title_);
    }
    auto* surface = new GroupSurface(this);
    column->addWidget(surface);
    content_ = new QVBoxLayout(surface);
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(spacing);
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
        auto* button = new QPushButton(QString(segments[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setCheckable(true);
        button->setAccessibleName(title + QStringLiteral(": ") + segments[i]);
        group->addButton(button);
        row->addWidget(button);
        segments_.push_back(button);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (source_.read() != i) source_.write(i);
            refresh();
        });
    }
    row->addStretch(1);
    setAccessibleName(title);

    if (source_.watch) watch_ = source_.watch([this] { refresh(); });
    refresh();
}

std::size_t SegmentedPicker::checkedIndex() const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked()) return i;
    return segments_.size();
}

void SegmentedPicker::refresh() {
    const std::size_t index = source_.read();
    if (index >= segments_.size()) return;
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(segments_.size());
    for (QAbstractButton* segment : segments_) blockers.emplace_back(segment);
    segments_[index]->setChecked(true);  // the exclusive group unchecks the others
}

// ----- EditingProfilePage -----------------------------------------------------------

EditingProfilePage::EditingProfilePage(ProfileStore& profiles, QWidget* parent) : QWidget(parent), profiles_(profiles) {
    listChanged_ = profiles_.profiles.observe([this](const auto&) { storeChanged(); });
    editingChanged_ = profiles_.editingKind.observe([this](const auto&) { storeChanged(); });
}

void EditingProfilePage::refresh() {
    showProfile(profiles_.profileRef(profiles_.editingKind.get()));
    refreshed_.emit();
}

WatchFunction EditingProfilePage::pageRefreshed() {
    return [this](std::function<void()> refreshControl) { return refreshed_.connect(std::move(refreshControl)); };
}

void EditingProfilePage::storeChanged() {
    if (isVisible()) refresh();
}

void EditingProfilePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

}  // namespace jh::ui
