/*
 * Builds the dashboard page and keeps it in step with AppModel. Data runs one way: observers on
 * the model's values call refresh methods, which read the current values again and write them into
 * the widgets, while clicks call methods of the model and change no widget directly. The page's
 * constructor creates the widgets first, then the observers, then does one full refresh, because
 * the refresh methods use the widgets unchecked. The microphone and feedback cards follow their
 * own values, and a timer ages the task times while the page is shown.
 */
#include "ui/dashboard/FunctionalDashboardContent.h"

#include "app/AppModel.h"
#include "ui/common/Percent.h"
#include "ui/common/QtText.h"
#include "ui/common/SettingBindings.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/dashboard/PageBlocks.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace jh::ui {

namespace {

// Turns the model's colour, with components from 0 to 1 and an opacity, into Qt's. Task-state
// colours reach the pill and the row dots this way.
QColor viewColor(const RgbColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.opacity));
}

// Black at 66 of 255, about 26 %, fainter than the secondary label's 128.
const QColor& tertiaryLabel() {
    static const QColor c(0, 0, 0, 66);
    return c;
}

// The pixmap is made for the label's pixel ratio at the time of the call, so it is sharp on a
// dense screen.
void setSymbol(QLabel* target, std::string_view name, const QColor& colour, int size) {
    target->setPixmap(SymbolIcons::pixmap(name, colour, size, target->devicePixelRatioF()));
}

// A heading of a card or block: 17, semibold (the rounded design has no face here).
QFont headingFont() { return systemFont(17, FontWeight::semibold); }

// Margins are cleared because a new layout otherwise takes the style's own. With a parent, the row
// becomes that widget's layout; without one, the caller must add it to another layout, which then
// owns it.
QHBoxLayout* row(int spacing, QWidget* parent = nullptr) {
    auto* out = new QHBoxLayout(parent);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(spacing);
    return out;
}

// Follows the same ownership rule as row().
QVBoxLayout* column(int spacing, QWidget* parent = nullptr) {
    auto* out = new QVBoxLayout(parent);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(spacing);
    return out;
}

void setTextIfChanged(QAbstractButton* button, const QString& title) {
    if (button->text() != title) button->setText(title);
}

// The Codex quick actions: key codes are the virtual key codes the injector takes,
// flags its modifier masks (Review is Command+Option+B, which the desktop's table
// turns into Control+Alt+B).
struct QuickActionRow {
    // One tile: what it shows and the shortcut it sends. The strings are literals, so the pointers
    // stay valid for the whole run.
    const char* title;
    const char* icon;
    // A function instead of a colour: the table can be built at start-up while the colour itself
    // is made on first use.
    const QColor& (*color)();
    KeyCode keyCode;
    EventFlags flags;
    // Null in the dictation row, which sends no shortcut and so never passes this on.
    const char* label;
};

// The position in this table is the tile's position on the page: quickActionBlock() and
// refreshQuickActions() both index it by tile number. There must be a row for each tile.
const std::array<QuickActionRow, 5> quickActionRows{{
    {"Send", "paperplane.fill", &PS5Palette::idle, KeyCodes::returnKey, KeyFlags::none, "Send message"},
    {"Stop", "stop.fill", &PS5Palette::thinking, KeyCodes::escape, KeyFlags::none, "Stop"},
    {"Review", "text.bubble.fill", &PS5Palette::complete, KeyCodes::b, KeyFlags::command | KeyFlags::option,
     "Review changes"},
    {"Dictate", "mic", &PS5Palette::needsInput, 0, 0, nullptr},  // the dictation toggle
    {"New task", "plus.circle.fill", &PS5Palette::error, KeyCodes::n, KeyFlags::command, "New task"},
}};
// The index of the "Dictate" row above. It must move with that row, or another tile would toggle
// dictation and this one would send key code 0.
constexpr std::size_t dictationTile = 3;

// ----- the meter's spoken value ----------------------------------------------------

class MeterAccessible : public QAccessibleWidget {
public:
    // Stands for the meter towards screen readers, with the role of an indicator, since the
    // painted bar has no text of its own.
    explicit MeterAccessible(MicrophoneMeter* meter) : QAccessibleWidget(meter, QAccessible::Indicator) {}
    // Works out the value when it is asked for, so nothing has to be stored as the level changes.
    // The cast holds because the constructor takes only a MicrophoneMeter. Other kinds, such as
    // the name, come from the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return static_cast<const MicrophoneMeter*>(widget())->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

// Qt calls this with a class name and the object. The key must be the full name with its
// namespaces. Null means that this factory does not handle the class, and Qt looks further.
QAccessibleInterface* meterAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("jh::ui::MicrophoneMeter"))
        if (auto* meter = qobject_cast<MicrophoneMeter*>(object)) return new MeterAccessible(meter);
    return nullptr;
}

}  // namespace

// ----- derived values ----------------------------------------------------------------

QString transportText(ControllerTransport transport) {
    // No default branch, so a compiler can warn when an enumerator is added. The return after the
    // switch covers a value outside the enumeration.
    switch (transport) {
        case ControllerTransport::usb: return QStringLiteral("USB");
        case ControllerTransport::bluetooth: return QStringLiteral("Bluetooth");
        case ControllerTransport::unknown: return QStringLiteral("Wireless / USB");
    }
    return QStringLiteral("Wireless / USB");
}

// Both times are in seconds on the same clock. For 7325 seconds the first unit that fits is 3600,
// 7325 / 3600 is rounded down to 2, and the text is "2 hr ago". Only the largest unit is named.
QString relativeUpdateTime(double updatedAt, double now) {
    // An infinite or undefined time gives an empty text, where the arithmetic below would print
    // "nan" or "inf".
    if (!std::isfinite(updatedAt) || !std::isfinite(now)) return {};
    const double difference = now - updatedAt;
    // The sign is dropped here and read again from the difference at the end. A time 0.4 seconds
    // ahead gives 0 seconds and "in 0 sec".
    const double seconds = std::floor(std::abs(difference));
    struct Unit {
        double size;
        const char* one;
        const char* many;
    };
    // Largest first, because the loop stops at the first unit that fits. With seconds in front, a
    // whole day would read "86400 sec ago".
    static constexpr Unit units[] = {{86400, "day", "days"}, {3600, "hr", "hr"}, {60, "min", "min"}, {1, "sec", "sec"}};
    // The choice when no unit fits, which happens for less than one second: "0 sec ago".
    const Unit* unit = &units[3];
    for (const Unit& u : units) {
        if (seconds >= u.size) {
            unit = &u;
            break;
        }
    }
    // Rounds down, so 119 seconds is still "1 min ago" and a unit is named only once it is
    // complete.
    const double count = std::floor(seconds / unit->size);
    const QString amount = QString::number(count, 'f', 0) + QLatin1Char(' ') +
                           QLatin1String(count == 1 ? unit->one : unit->many);
    return difference < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

// The order is the priority: dictation hides a running test, and both hide the readiness of the
// connection. Below them, each transport looks only at its own flag, so a published Bluetooth
// microphone does not count while the controller is on USB; that case falls through to "Microphone
// offline" unless controller audio is available.
MicrophoneStatus microphoneStatus(const MicrophoneStatusInputs& in) {
    if (in.pushToTalkActive) return {QStringLiteral("Codex is listening"), PS5Palette::needsInput()};
    if (in.diagnosticRunning) return {QStringLiteral("Speak now"), PS5Palette::needsInput()};
    if (in.transport == ControllerTransport::bluetooth && in.bluetoothPublished)
        return {QStringLiteral("Bluetooth mic ready"), PS5Palette::complete()};
    if (in.transport == ControllerTransport::usb && in.controllerAudioAvailable)
        return {QStringLiteral("USB mic ready"), PS5Palette::complete()};
    return {QStringLiteral("Microphone offline"), SystemColors::gray()};
}

std::string_view soundThemeDescription(SoundTheme theme) {
    // The views point at literals, so they stay valid after the call. A value outside the
    // enumeration reads like the off setting.
    switch (theme) {
        case SoundTheme::off: return "Haptics only";
        case SoundTheme::playful: return "Bright, short and friendly";
        case SoundTheme::soft: return "Warm and understated";
        case SoundTheme::arcade: return "Crisp retro chirps";
    }
    return "Haptics only";
}

// ----- FunctionalStatusCard ------------------------------------------------------------

FunctionalStatusCard::FunctionalStatusCard(QWidget* parent) : CardSurface(parent) {
    // Builds an empty card: icon, title, value and detail are filled in by setContent().
    auto* stack = column(7, this);
    stack->setContentsMargins(16, 16, 16, 16);
    const QColor secondary = SystemColors::secondaryLabel();
    auto* heading = row(6);
    iconLabel_ = new QLabel(this);
    // A fixed size holds the icon's place, so the title does not shift when the pixmap arrives.
    iconLabel_->setFixedSize(13, 13);
    title_ = plainLabel({}, textStyleFont(TextStyle::caption, FontWeight::semibold), this, &secondary);
    heading->addWidget(iconLabel_);
    heading->addWidget(title_, 1);
    stack->addLayout(heading);
    value_ = new ElidedLabel(1, this);
    value_->setFont(headingFont());
    stack->addWidget(value_);
    detail_ = new ElidedLabel(1, this);
    detail_->setFont(textStyleFont(TextStyle::caption));
    setForeground(detail_, secondary);
    stack->addWidget(detail_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FunctionalStatusCard::setContent(std::string_view icon, const QString& title, const QString& value,
                                      const QString& detail) {
    // The symbol is drawn again only when its name changes. The cards are refreshed at each change
    // of the controller's last input, mostly with the same icon.
    if (icon_ != icon) {
        icon_ = std::string(icon);
        setSymbol(iconLabel_, icon, SystemColors::secondaryLabel(), 13);
    }
    if (title_->text() != title) title_->setText(title);
    value_->setFullText(value);
    detail_->setFullText(detail);
}

QString FunctionalStatusCard::title() const { return title_->text(); }
// Returns the whole text, even where the card shows it shortened.
QString FunctionalStatusCard::value() const { return value_->fullText(); }
QString FunctionalStatusCard::detail() const { return detail_->fullText(); }

// ----- DashboardQuickAction ------------------------------------------------------------

namespace {
constexpr int tileIcon = 16;
constexpr int tilePadding = 14;
constexpr int tileSpacing = 10;
QFont tileFont() { return systemFont(13, FontWeight::semibold); }
}  // namespace

DashboardQuickAction::DashboardQuickAction(QWidget* parent) : QAbstractButton(parent) {
    // Set on the widget itself, because sizeHint() and paintEvent() both measure with font().
    setFont(tileFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Text and icon are handled apart, since either may change alone. setText() schedules its own
// repaint, so the early return below skips only the icon's work.
void DashboardQuickAction::setContent(const QString& title, std::string_view icon, const QColor& color) {
    setTextIfChanged(this, title);
    if (icon_ == icon && color_ == color) return;
    icon_ = std::string(icon);
    color_ = color;
    // Kept as a member so that a repaint does not draw the symbol again.
    pixmap_ = SymbolIcons::pixmap(icon, color, tileIcon, devicePixelRatioF());
    update();
}

// The fixed parts take 2 * 14 + 16 + 10 = 54 pixels, so a text 40 wide asks for 94 by 46.
QSize DashboardQuickAction::sizeHint() const {
    const QFontMetrics metrics(font());
    return {2 * tilePadding + tileIcon + tileSpacing + metrics.horizontalAdvance(text()), 46};
}

// Leaves out the text, which can be shortened to nothing: 2 * 14 + 16 = 44 pixels keep the icon
// and its padding.
QSize DashboardQuickAction::minimumSizeHint() const { return {2 * tilePadding + tileIcon, 46}; }

// QAbstractButton draws nothing itself, so the whole tile is painted here from back to front:
// surface, pressed shade, icon, text and focus ring.
void DashboardQuickAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()), CardSurface::tileRadius);
    if (isDown()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 15));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CardSurface::tileRadius,
                                CardSurface::tileRadius);
    }
    const int iconTop = (height() - tileIcon) / 2;
    painter.drawPixmap(tilePadding, iconTop, pixmap_);
    const int textLeft = tilePadding + tileIcon + tileSpacing;
    // The text starts at 14 + 16 + 10 = 40. At the minimum width of 44 the space left would be 44
    // - 40 - 14 = -10, so it is held at zero.
    const QRect textRect(textLeft, 0, std::max(0, width() - textLeft - tilePadding), height());
    painter.setFont(font());
    painter.setPen(SystemColors::label());
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Drawn last, so that nothing covers it. The pen is 2 wide and its path lies 1 inside the
    // edge, which keeps the whole stroke within the widget.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(accentColor(this), 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), CardSurface::tileRadius,
                                CardSurface::tileRadius);
    }
}

// ----- DashboardStatePill ----------------------------------------------------------------

namespace {
constexpr int pillHeight = 30;
constexpr int pillPadding = 11;
constexpr int pillDot = 8;
constexpr int pillSpacing = 7;
QFont pillFont() { return textStyleFont(TextStyle::caption, FontWeight::semibold); }
}  // namespace

DashboardStatePill::DashboardStatePill(QWidget* parent) : QWidget(parent) {
    // Must be set before the pill is measured: sizeHint() and baseline() use this font.
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DashboardStatePill::setState(CodexTaskState state) {
    // The test for an empty name lets the first call through even when it brings the state the
    // pill already has. Without it, that pill would have no name for screen readers.
    if (state_ == state && !accessibleName().isEmpty()) return;
    state_ = state;
    setAccessibleName(text());  // drawn, not a label: screen readers read this
    // The width follows the state's text and the size policy is fixed, so the layout must ask for
    // the size again.
    updateGeometry();
    update();
}

QString DashboardStatePill::text() const { return qtext(label(state_)); }

// The fixed parts take 2 * 11 + 8 + 7 = 37 pixels; the text's width is added to them.
QSize DashboardStatePill::sizeHint() const {
    const QFontMetrics metrics(font());
    return {2 * pillPadding + pillDot + pillSpacing + metrics.horizontalAdvance(text()), pillHeight};
}

// The distance from the pill's top to the line its text stands on, assuming text centred in the
// height as paintEvent() draws it. With a font 14 high and an ascent of 11 it is (30 - 14) / 2 +
// 11 = 19. header() uses it to line the pill up with the title.
int DashboardStatePill::baseline() const {
    const QFontMetrics metrics(font());
    return (pillHeight - metrics.height()) / 2 + metrics.ascent();
}

void DashboardStatePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = viewColor(color(state_));
    painter.setPen(Qt::NoPen);
    // The capsule is a 12 % tint of the state's colour, and the dot on it is the full colour.
    painter.setBrush(withOpacity(colour, 0.12));
    // Keeps the capsule at its own height, centred, even in a taller widget.
    const QRectF capsule(0, (height() - pillHeight) / 2.0, width(), pillHeight);
    painter.drawRoundedRect(capsule, pillHeight / 2.0, pillHeight / 2.0);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(pillPadding, capsule.center().y() - pillDot / 2.0, pillDot, pillDot));
    painter.setPen(SystemColors::label());
    painter.setFont(font());
    const qreal textLeft = pillPadding + pillDot + pillSpacing;
    painter.drawText(QRectF(textLeft, capsule.top(), width() - textLeft, pillHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

// ----- RecentTaskRow ---------------------------------------------------------------------

RecentTaskRow::RecentTaskRow(QWidget* parent) : QAbstractButton(parent) {
    // Builds a row without a task. The rows are reused: setTask() may give the same row another
    // task at a later refresh.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(62);
    setCursor(Qt::PointingHandCursor);
    auto* line = row(12, this);
    line->setContentsMargins(14, 8, 14, 8);

    // A holder of fixed width keeps the texts of all rows on one left edge, whatever the size of
    // the dot inside.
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
    // Pushes the time to the top of the row, while the texts beside it are centred.
    timeColumn->addStretch(1);
    line->addLayout(timeColumn);

    check_ = symbolLabel("checkmark.circle.fill", accentColor(this), 16, this);
    check_->setAccessibleName(QStringLiteral("Selected task"));
    // Hidden to begin with, because setTask() shows or hides it only when the selection changes.
    check_->hide();
    line->addWidget(check_);
}

// Fills everything but the time text. That needs the current time, so the caller must follow with
// setUpdateTime(); until then the row shows the old text.
void RecentTaskRow::setTask(const RecentCodexTask& task, bool selected) {
    id_ = task.id;
    updatedAt_ = task.updatedAt;
    dot_->setColor(viewColor(color(task.state)));
    headline_->setFullText(QString::fromStdString(RecentCodexTask::oneLineMessage(task.latestMessage)));
    // Title and message are compared in normalized form, so differences that normalizing removes
    // do not count. The line that is shown is made separately, by oneLineTitle().
    const std::string title = RecentCodexTask::normalized(task.title);
    // A title that only repeats the message, or says nothing, is left out.
    const bool showTitle = !title.empty() && title != RecentCodexTask::normalized(task.latestMessage);
    title_->setFullText(showTitle ? QString::fromStdString(RecentCodexTask::oneLineTitle(task.title)) : QString());
    title_->setVisible(showTitle);
    separator_->setVisible(showTitle);
    // The button has no text of its own, so screen readers get the message, or the title when
    // there is no message.
    setAccessibleName(headline_->fullText().isEmpty() ? title_->fullText() : headline_->fullText());
    const QString stateLabel = qtext(label(task.state));
    if (state_->text() != stateLabel) state_->setText(stateLabel);
    // The mark and the tint depend on the selection alone, so an unchanged one needs no work here.
    if (selected_ != selected) {
        selected_ = selected;
        check_->setVisible(selected);
        update();
    }
}

// Called for each visible row every second. It uses the time stored by the last setTask().
void RecentTaskRow::setUpdateTime(double now) {
    const QString shown = relativeUpdateTime(updatedAt_, now);
    if (time_->text() != shown) time_->setText(shown);
}

QString RecentTaskRow::headline() const { return headline_->fullText(); }

QString RecentTaskRow::subtitle() const {
    // Asks isHidden() and not isVisible(): the latter is also false while the whole page is
    // hidden, and the title would then be missing from the result.
    if (title_->isHidden()) return state_->text();
    return title_->fullText() + QStringLiteral(" · ") + state_->text();
}

QString RecentTaskRow::updateTime() const { return time_->text(); }

void RecentTaskRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The selection tint wins over the pressed shade. Both lie under the labels, which are child
    // widgets and are painted after the row.
    if (selected_) painter.fillRect(rect(), withOpacity(accentColor(this), 0.08));
    else if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 10));
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(accentColor(this), 0.5), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// ----- PermissionPrompt ------------------------------------------------------------------

PermissionPrompt::PermissionPrompt(std::function<void()> action, QWidget* parent) : QWidget(parent) {
    auto* line = row(12, this);
    line->setContentsMargins(14, 14, 14, 14);
    line->addWidget(symbolLabel("accessibility", SystemColors::orange(), 18, this));
    auto* texts = column(2);
    texts->addWidget(plainLabel(QStringLiteral("Accessibility permission required"), textStyleFont(TextStyle::headline), this));
    const QColor secondary = SystemColors::secondaryLabel();
    texts->addWidget(plainLabel(QStringLiteral("Needed for pointer control, shortcuts and approval actions."),
                           textStyleFont(TextStyle::caption), this, &secondary));
    line->addLayout(texts);
    line->addStretch(1);
    button_ = new QPushButton(QStringLiteral("Grant access"), this);
    makeProminent(button_);
    line->addWidget(button_);
    // The action is called unchecked, so it must not be empty: calling an empty std::function
    // throws. The prompt does not hide itself on a click; the page does that when the permission
    // value changes.
    connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

void PermissionPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(SystemColors::orange(), 0.09));
    painter.drawRoundedRect(QRectF(rect()), CardSurface::tileRadius, CardSurface::tileRadius);
}

// ----- MicrophoneMeter -------------------------------------------------------------------

MicrophoneMeter::MicrophoneMeter(BluetoothMicrophoneService& microphone, QWidget* parent)
    : QWidget(parent), microphone_(microphone) {
    // Runs once per process, at the first meter. A plain call would install the same factory again
    // for each further meter.
    static const bool installed = (QAccessible::installFactory(&meterAccessible), true);
    (void)installed;
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Controller microphone level"));
    // Only asks for a repaint; the level is read when painting. Qt merges several requests into
    // one paint, so fast level changes do not each cost a drawing.
    level_ = microphone_.inputLevel.observe([this](const float&) { update(); });
}

double MicrophoneMeter::fillFraction() const {
    const double level = microphone_.inputLevel.get();
    // std::clamp() would pass an undefined number through, and the painter would then get an
    // undefined width.
    if (!std::isfinite(level)) return 0;
    // The level is scaled up for the eye and cut at a full bar, so every level from 1 /
    // displayScale upwards looks the same.
    return std::clamp(displayScale * level, 0.0, 1.0);
}

// Taken from the level itself and not from the scaled bar, so the spoken percentage can differ
// from the length on screen.
QString MicrophoneMeter::accessibleValue() const {
    return QString::number(roundedLevelPercent(microphone_.inputLevel.get())) + QStringLiteral(" percent");
}

void MicrophoneMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(withOpacity(SystemColors::secondaryLabel(), 0.13));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const qreal filled = fillWidth();
    // Without a level only the track is drawn.
    if (filled <= 0) return;
    // The gradient spans the filled part and not the whole track, so the bar's right end has the
    // bright colour at any level.
    QLinearGradient gradient(0, 0, filled, 0);
    gradient.setColorAt(0, PS5Palette::complete());
    gradient.setColorAt(1, PS5Palette::acid());
    painter.setBrush(gradient);
    // At a height of 8 the radius is 4. A fill only 6 wide gets a horizontal radius of 3, half its
    // width, so the rounded ends do not overlap.
    painter.drawRoundedRect(QRectF(0, 0, filled, height()), std::min(radius, filled / 2), radius);
}

// ----- WirelessMicrophoneCard ------------------------------------------------------------

WirelessMicrophoneCard::WirelessMicrophoneCard(AppModel& model, QWidget* parent)
    : CardSurface(parent), model_(model) {
    setMinimumHeight(308);
    auto* stack = column(14, this);
    stack->setContentsMargins(18, 18, 18, 18);
    const QColor ink = SystemColors::label();
    const QColor secondary = SystemColors::secondaryLabel();

    auto* heading = row(6);
    heading->addWidget(symbolLabel("mic.fill", ink, 17, this));
    heading->addWidget(plainLabel(QStringLiteral("Controller microphone"), headingFont(), this));
    heading->addStretch(1);
    dot_ = new StatusDot(9, this);
    heading->addWidget(dot_);
    stack->addLayout(heading);

    title_ = plainLabel({}, systemFont(22, FontWeight::semibold), this);
    stack->addWidget(title_);
    detail_ = plainLabel({}, textStyleFont(TextStyle::caption), this, &secondary);
    detail_->setWordWrap(true);
    stack->addWidget(detail_);

    // The meter follows the level on its own, so the frequent level changes do not run this card's
    // refresh().
    meter_ = new MicrophoneMeter(model.bluetoothMicrophone, this);
    stack->addWidget(meter_);

    auto* test = column(5);
    QFont testHeading = textStyleFont(TextStyle::caption2, FontWeight::bold);
    testHeading.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    test->addWidget(plainLabel(QStringLiteral("MIC TEST"), testHeading, this, &secondary));
    result_ = plainLabel({}, textStyleFont(TextStyle::caption, FontWeight::medium), this);
    result_->setWordWrap(true);
    test->addWidget(result_);
    stack->addLayout(test);

    // Three buttons with whole titles are wider than the card in this desktop's
    // font, so the settings button takes a second line.
    auto* buttons = column(9);
    auto* first = row(9);
    // Both buttons are made without a title; refresh() gives them the one that fits the current
    // state.
    test_ = new QPushButton(this);
    dictation_ = new QPushButton(this);
    makeProminent(dictation_);
    first->addWidget(test_);
    first->addWidget(dictation_);
    first->addStretch(1);
    buttons->addLayout(first);
    auto* second = row(9);
    settings_ = new QPushButton(QStringLiteral("Codex mic settings"), this);
    second->addWidget(settings_);
    second->addStretch(1);
    buttons->addLayout(second);
    stack->addLayout(buttons);

    auto* note = plainLabel(QStringLiteral("Select DualSense Microphone once in Codex Settings → General. Your desktop’s "
                                      "system-default microphone is never changed."),
                       textStyleFont(TextStyle::caption2), this, &secondary);
    note->setWordWrap(true);
    stack->addWidget(note);
    stack->addStretch(1);

    // One generic observer serves all value types. It ignores the new value, as refresh() reads
    // everything again.
    const auto refreshOnChange = [this](const auto&) { refresh(); };
    // The list covers each value that refresh() reads. A further value used there needs a line
    // here, or the card stays stale until some other value changes.
    changes_.add(model_.pushToTalkActive.observe(refreshOnChange));
    changes_.add(model_.microphoneDiagnosticRunning.observe(refreshOnChange));
    changes_.add(model_.microphoneDiagnosticResult.observe(refreshOnChange));
    changes_.add(model_.selfTestRunning.observe(refreshOnChange));
    changes_.add(model_.controller.isConnected.observe(refreshOnChange));
    changes_.add(model_.controller.transport.observe(refreshOnChange));
    changes_.add(model_.bluetoothMicrophone.isPublished.observe(refreshOnChange));
    changes_.add(model_.bluetoothMicrophone.lastResult.observe(refreshOnChange));
    changes_.add(model_.audio.controllerAudioAvailable.observe(refreshOnChange));
    changes_.add(model_.audio.lastAudioResult.observe(refreshOnChange));
    // Gives the empty labels and buttons their first content.
    refresh();

    connect(test_, &QPushButton::clicked, this, [this] { model_.runWirelessMicrophoneDiagnostic(); });
    connect(dictation_, &QPushButton::clicked, this, [this] { model_.toggleVoiceCapture(); });
    connect(settings_, &QPushButton::clicked, this, [this] { model_.openCodexMicrophoneSettings(); });
}

void WirelessMicrophoneCard::refresh() {
    // The fields are filled by position, so this order must match the struct's. Two of the flags
    // stand side by side, and swapping them would still compile.
    const MicrophoneStatusInputs in{model_.pushToTalkActive.get(), model_.microphoneDiagnosticRunning.get(),
                                    model_.controller.transport.get(), model_.bluetoothMicrophone.isPublished.get(),
                                    model_.audio.controllerAudioAvailable.get()};
    const MicrophoneStatus status = microphoneStatus(in);
    dot_->setColor(status.colour);
    if (title_->text() != status.title) title_->setText(status.title);

    QString detail;
    // The detail is the last message of whichever service handles this transport; without a known
    // one it tells the user what to do.
    switch (in.transport) {
        case ControllerTransport::bluetooth: detail = QString::fromStdString(model_.bluetoothMicrophone.lastResult.get()); break;
        case ControllerTransport::usb: detail = QString::fromStdString(model_.audio.lastAudioResult.get()); break;
        case ControllerTransport::unknown: detail = QStringLiteral("Connect a DualSense by USB or Bluetooth."); break;
    }
    if (detail_->text() != detail) detail_->setText(detail);

    const std::string& result = model_.microphoneDiagnosticResult.get();
    const QString resultText = QString::fromStdString(result);
    if (result_->text() != resultText) result_->setText(resultText);
    // Case-sensitive, as the model writes it.
    const QColor resultColour = result.starts_with("Passed") ? PS5Palette::complete() : SystemColors::secondaryLabel();
    // Compared with the role a label draws its text in, so the colour is set again only when the
    // outcome changes.
    if (result_->palette().color(QPalette::WindowText) != resultColour) setForeground(result_, resultColour);

    const bool running = model_.microphoneDiagnosticRunning.get();
    const bool listening = model_.pushToTalkActive.get();
    const bool selfTest = model_.selfTestRunning.get();
    setTextIfChanged(test_, running ? QStringLiteral("Testing…") : QStringLiteral("Test 3 seconds"));
    // The test is offered on Bluetooth alone, and not while a test, dictation or the self-test
    // runs. On USB the button stays grey although the microphone may be ready.
    test_->setEnabled(in.transport == ControllerTransport::bluetooth && !running && !listening && !selfTest);
    // Stays enabled while dictation runs, so the same button stops it.
    setTextIfChanged(dictation_, listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate in Codex"));
    // A running test or self-test blocks dictation, just as dictation blocks the test.
    dictation_->setEnabled(model_.controller.isConnected.get() && !running && !selfTest);
}

// ----- FeedbackCard ----------------------------------------------------------------------

namespace {

// The mapping link: "Edit button mappings" beside its symbol, a chevron at the end.
class MappingLink : public QAbstractButton {
public:
    // The text is set on the button for screen readers and shown by a child label, because
    // paintEvent() does not draw it. The layout of these children also gives the link its size.
    explicit MappingLink(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Edit button mappings"));
        setCursor(Qt::PointingHandCursor);
        const QFont font = systemFont(13, FontWeight::semibold);
        auto* line = row(6, this);
        line->setContentsMargins(0, 4, 0, 4);
        const QColor ink = SystemColors::label();
        line->addWidget(symbolLabel("gamecontroller", ink, 15, this));
        line->addWidget(plainLabel(text(), font, this));
        line->addStretch(1);
        line->addWidget(symbolLabel("chevron.right", SystemColors::secondaryLabel(), 15, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // At rest there is nothing to paint: the symbols and the label are child widgets and draw
        // themselves.
        if (!isDown() && !hasFocus()) return;
        QPainter painter(this);
        if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 10));
        if (hasFocus()) {
            // A pen 1 wide on a path half a pixel inside the edge fills exactly the outermost
            // pixels.
            painter.setPen(QPen(withOpacity(accentColor(this), 0.5), 1));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

}  // namespace

FeedbackCard::FeedbackCard(AppModel& model, std::function<void()> openMappings, QWidget* parent)
    : CardSurface(parent), model_(model) {
    auto* stack = column(16, this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->addWidget(plainLabel(QStringLiteral("Controller feedback"), headingFont(), this));

    haptics_ = new QCheckBox(QStringLiteral("Task-state haptics"), this);
    bindCheckBox(haptics_, sourceOf(model_.statusHaptics));
    stack->addWidget(haptics_);

    auto* sound = row(8);
    sound->addWidget(plainLabel(QStringLiteral("Sound effects"), textStyleFont(TextStyle::body), this));
    sound->addStretch(1);
    theme_ = new QComboBox(this);
    theme_->setAccessibleName(QStringLiteral("Sound effects"));
    theme_->setFixedWidth(110);
    bindComboBox<SoundTheme>(theme_, sourceOf(model_.soundTheme), [](SoundTheme t) { return qtext(label(t)); });
    sound->addWidget(theme_);
    preview_ = new QToolButton(this);
    preview_->setAutoRaise(true);
    preview_->setIcon(SymbolIcons::icon("speaker.wave.2", SystemColors::label(), 18));
    preview_->setIconSize(QSize(18, 18));
    preview_->setToolTip(QStringLiteral("Preview the selected completion sound"));
    // The button shows only a symbol, so this name is what a screen reader can say for it.
    preview_->setAccessibleName(QStringLiteral("Preview the selected completion sound"));
    sound->addWidget(preview_);
    stack->addLayout(sound);

    const QColor secondary = SystemColors::secondaryLabel();
    description_ = plainLabel({}, textStyleFont(TextStyle::caption), this, &secondary);
    stack->addWidget(description_);
    stack->addWidget(new Divider(Qt::Horizontal, this));
    mapping_ = new MappingLink(this);
    stack->addWidget(mapping_);

    // The theme is the one value refresh() depends on, so one observer is enough.
    changes_.add(model_.soundTheme.observe([this](const auto&) { refresh(); }));
    refresh();

    connect(preview_, &QToolButton::clicked, this, [this] { model_.previewSoundTheme(); });
    connect(mapping_, &QAbstractButton::clicked, this, [openMappings = std::move(openMappings)] {
        // The callback may be empty; a click then does nothing.
        if (openMappings) openMappings();
    });
}

void FeedbackCard::refresh() {
    const SoundTheme theme = model_.soundTheme.get();
    const QString description = qtext(soundThemeDescription(theme));
    if (description_->text() != description) description_->setText(description);
    // With sounds off there is nothing to preview.
    preview_->setEnabled(theme != SoundTheme::off);
}

// ----- FunctionalDashboardContent --------------------------------------------------------

FunctionalDashboardContent::FunctionalDashboardContent(AppModel& model, const ViewServices& services,
                                                       std::function<void()> openMappings, QWidget* parent)
    : QWidget(parent),
      model_(model),
      profiles_(model.profiles),
      clock_(services.clock),
      openMappings_(std::move(openMappings)) {
    // The blocks are added from top to bottom, and each helper also stores the widgets that the
    // refresh methods need: header() makes the pill, quickActionBlock() the tiles and
    // recentTasksCard() the rows.
    auto* page = column(22, this);

    page->addWidget(header());

    auto* status = row(12);
    // The loop takes a reference, so each new card is stored in the member array. Equal stretch
    // gives the cards equal shares of the width.
    for (auto& card : statusCards_) {
        card = new FunctionalStatusCard(this);
        status->addWidget(card, 1);
    }
    page->addLayout(status);

    page->addWidget(quickActionBlock());

    auto* fourth = row(16);
    // Holds the place of the layout preview, which arrives later through setLayoutPreview(). It
    // takes the spare width even while empty, so the microphone card stays at the right.
    auto* place = new QWidget(this);
    place->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    previewPlace_ = row(0, place);
    fourth->addWidget(place, 1);
    microphone_ = new WirelessMicrophoneCard(model_, this);
    microphone_->setFixedWidth(340);
    fourth->addWidget(microphone_, 0, Qt::AlignTop);
    page->addLayout(fourth);

    auto* fifth = row(16);
    fifth->addWidget(recentTasksCard(), 1, Qt::AlignTop);
    // The parameter was moved from in the initialiser list, so the member must be used here.
    feedback_ = new FeedbackCard(model_, openMappings_, this);
    feedback_->setFixedWidth(300);
    fifth->addWidget(feedback_, 0, Qt::AlignTop);
    page->addLayout(fifth);

    permission_ = new PermissionPrompt([this] { model_.requestAccessibility(); }, this);
    page->addWidget(permission_);
    page->addStretch(1);

    // Made but not started: showEvent() and hideEvent() switch it, so a hidden page does no work
    // each second.
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { refreshUpdateTimes(); });

    // Turns a refresh method without arguments into an observer that drops the value it is given.
    const auto on = [this](auto refresh) {
        return [this, refresh](const auto&) { (this->*refresh)(); };
    };
    // The cards and the meter observe their own values.
    auto status_ = on(&FunctionalDashboardContent::refreshStatusCards);
    auto tasks = on(&FunctionalDashboardContent::refreshTasks);
    auto& controller = model_.controller;
    // The pill needs nothing but the new state, so it takes the value straight from the observer.
    changes_.add(model_.currentState.observe([this](const auto& state) { pill_->setState(state); }));
    changes_.add(model_.lastAction.observe(status_));
    changes_.add(controller.isConnected.observe(status_));
    changes_.add(controller.transport.observe(status_));
    changes_.add(controller.controllerName.observe(status_));
    changes_.add(controller.batteryLevel.observe(status_));
    changes_.add(controller.lastInput.observe(status_));
    // The preview reads the active profile's bindings when it paints.
    const auto profileChanged = [this](const auto&) {
        refreshStatusCards();
        // There may be no preview yet, or it may have been taken away again.
        if (preview_) preview_->update();
    };
    changes_.add(profiles_.activeKind.observe(profileChanged));
    // Automatic switching changes only a line of text on the profile card, so the preview needs no
    // repaint.
    changes_.add(profiles_.autoSwitchEnabled.observe(status_));
    changes_.add(profiles_.profiles.observe(profileChanged));
    changes_.add(model_.pushToTalkActive.observe(on(&FunctionalDashboardContent::refreshQuickActions)));
    // Rows show both the task and whether it is selected, so either change runs the same refresh.
    changes_.add(model_.recentTasks.observe(tasks));
    changes_.add(model_.selectedTaskID.observe(tasks));
    changes_.add(model_.automation.accessibilityTrusted.observe(on(&FunctionalDashboardContent::refreshPermission)));

    // Fills the widgets once, now that all of them exist.
    refresh();
}

FunctionalDashboardContent::~FunctionalDashboardContent() = default;

// The titles stand at the left and the state pill at the right, pushed apart by the stretch. The
// pill is stored here and must exist before the first refresh.
QWidget* FunctionalDashboardContent::header() {
    auto* block = new QWidget(this);
    auto* line = row(0, block);
    auto* titles = column(5);
    const QFont titleFont = systemFont(34, FontWeight::semibold);
    titles->addWidget(plainLabel(QStringLiteral("JoyHarbor"), titleFont, block));
    const QColor secondary = SystemColors::secondaryLabel();
    titles->addWidget(plainLabel(QStringLiteral("Controller status, task shortcuts and feedback at a glance."),
                            textStyleFont(TextStyle::body), block, &secondary));
    line->addLayout(titles);
    line->addStretch(1);
    // The pill sits on the title's first baseline.
    pill_ = new DashboardStatePill(block);
    auto* pillColumn = column(0);
    // The gap is the difference of the two baselines: with a title ascent of 33 and a pill
    // baseline of 19, the pill moves down by 14. It is held at zero in case the title's font is
    // the smaller one.
    pillColumn->addSpacing(std::max(0, QFontMetrics(titleFont).ascent() - pill_->baseline()));
    pillColumn->addWidget(pill_);
    pillColumn->addStretch(1);
    line->addLayout(pillColumn);
    return block;
}

// Creates and connects the tiles but leaves them blank; refreshQuickActions() sets their text and
// icon.
QWidget* FunctionalDashboardContent::quickActionBlock() {
    auto* block = new QWidget(this);
    auto* stack = column(12, block);
    stack->addWidget(plainLabel(QStringLiteral("Quick actions"), headingFont(), block));
    auto* tiles = row(10);
    for (std::size_t i = 0; i < quickActions_.size(); ++i) {
        auto* tile = new DashboardQuickAction(block);
        quickActions_[i] = tile;
        tiles->addWidget(tile, 1);
        // Refers to an entry of the static table, so the click handler below can keep the
        // reference after this function has ended.
        const QuickActionRow& action = quickActionRows[i];
        // This tile starts and stops dictation and so has no key to send; its row holds zeros and
        // a null label.
        if (i == dictationTile) {
            connect(tile, &QAbstractButton::clicked, this, [this] { model_.toggleVoiceCapture(); });
        } else {
            connect(tile, &QAbstractButton::clicked, this,
                    [this, &action] { model_.sendCodexShortcut(action.keyCode, action.flags, action.label); });
        }
    }
    stack->addLayout(tiles);
    return block;
}

// Makes all rows, dividers and the empty notice once. refreshTasks() then only fills, shows and
// hides them, so a change of tasks creates and deletes no widgets.
QWidget* FunctionalDashboardContent::recentTasksCard() {
    auto* card = new CardSurface(this);
    auto* stack = column(0, card);

    auto* heading = new QWidget(card);
    auto* headingRow = row(8, heading);
    headingRow->setContentsMargins(16, 16, 16, 16);
    headingRow->addWidget(plainLabel(QStringLiteral("Recent Codex tasks"), headingFont(), heading));
    headingRow->addStretch(1);
    const QColor secondary = SystemColors::secondaryLabel();
    taskCount_ = plainLabel({}, textStyleFont(TextStyle::caption), heading, &secondary);
    headingRow->addWidget(taskCount_);
    stack->addWidget(heading);
    stack->addWidget(new Divider(Qt::Horizontal, card));

    // Shown in place of the rows while there are no tasks. The minimum height keeps the card from
    // collapsing to its heading.
    emptyTasks_ = new QWidget(card);
    emptyTasks_->setMinimumHeight(190);
    auto* empty = column(10, emptyTasks_);
    empty->addStretch(1);
    empty->addWidget(symbolLabel("tray", tertiaryLabel(), 28, emptyTasks_), 0, Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("No recent tasks yet"), textStyleFont(TextStyle::headline), emptyTasks_), 0,
                     Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("Start a Codex task and it will appear here."),
                           textStyleFont(TextStyle::caption), emptyTasks_, &secondary),
                     0, Qt::AlignHCenter);
    empty->addStretch(1);
    stack->addWidget(emptyTasks_);

    for (std::size_t i = 0; i < taskRows_.size(); ++i) {
        auto* taskRow = new RecentTaskRow(card);
        taskRows_[i] = taskRow;
        stack->addWidget(taskRow);
        // The handler holds the row and not a task, since the row's task changes; the id is read
        // at the moment of the click.
        connect(taskRow, &QAbstractButton::clicked, this, [this, taskRow] {
            // A copy: the refresh the selection brings may give this row another task.
            const std::string id = taskRow->taskId();
            model_.selectTask(id);
        });
        // Divider i lies under row i and the last row has none, so there is one divider fewer than
        // rows.
        if (i + 1 < taskRows_.size()) {
            taskDividers_[i] = new Divider(Qt::Horizontal, card, 52);
            stack->addWidget(taskDividers_[i]);
        }
    }
    return card;
}

// Replaces the preview; null only removes it. The page takes ownership: the layout gives the new
// widget a parent here, and the old one is deleted.
void FunctionalDashboardContent::setLayoutPreview(QWidget* preview) {
    // Needed for more than speed: going on with the same widget would delete the one just set.
    if (preview == preview_) return;
    if (preview_) {
        previewPlace_->removeWidget(preview_);
        // Deleted later, from the event loop, so the call may come from one of the old preview's
        // own event handlers.
        preview_->deleteLater();
    }
    preview_ = preview;
    if (preview_) {
        previewPlace_->addWidget(preview_, 1, Qt::AlignTop);
        preview_->show();
    }
}

// Looks up the active profile at each call and keeps no copy, so a switch of profile counts from
// the next call on.
MappedAction FunctionalDashboardContent::actionForInput(ControllerInput input) const {
    return profiles_.profileRef(profiles_.activeKind.get()).action(input);
}

// Brings every block up to date, whatever has changed. It runs at the end of construction and at
// each showing of the page.
void FunctionalDashboardContent::refresh() {
    pill_->setState(model_.currentState.get());
    refreshStatusCards();
    refreshQuickActions();
    refreshTasks();
    refreshPermission();
    microphone_->refresh();
    feedback_->refresh();
}

// Fills all three cards whichever value changed; setContent() leaves out the icon work where
// nothing is new. The index is the card's place from left to right.
void FunctionalDashboardContent::refreshStatusCards() {
    const auto& controller = model_.controller;
    const bool connected = controller.isConnected.get();
    const ControllerTransport transport = controller.transport.get();
    // Stays for an offline controller and for a connection of unknown kind. The tests below also
    // ask for the connection, so a transport value alone does not change the icon.
    std::string_view icon = "gamecontroller";
    if (connected && transport == ControllerTransport::usb) icon = "cable.connector";
    if (connected && transport == ControllerTransport::bluetooth) icon = "bluetooth";
    // Name, transport and battery are used only while connected, for example "USB · 80% battery";
    // offline, fixed texts take their place.
    statusCards_[0]->setContent(
        icon, QStringLiteral("Controller"),
        connected ? QString::fromStdString(controller.controllerName.get()) : QStringLiteral("Offline"),
        connected ? transportText(transport) + QStringLiteral(" · ") +
                        QString::number(levelPercent(controller.batteryLevel.get())) + QStringLiteral("% battery")
                  : QStringLiteral("Connect with USB or Bluetooth"));

    const ProfileKind active = profiles_.activeKind.get();
    statusCards_[1]->setContent(systemImage(active), QStringLiteral("Active profile"),
                                QString::fromStdString(profiles_.profileRef(active).name),
                                profiles_.autoSwitchEnabled.get() ? QStringLiteral("Switches with the foreground app")
                                                                  : QStringLiteral("Selected manually"));

    // The value is the last input and the detail the last action. They come from different
    // objects, which is why the constructor observes both.
    statusCards_[2]->setContent("bolt.horizontal.circle", QStringLiteral("Last controller action"),
                                QString::fromStdString(controller.lastInput.get()),
                                QString::fromStdString(model_.lastAction.get()));
}

// Only the dictation tile depends on the state. The others get the same content each time, which
// setContent() recognises and skips.
void FunctionalDashboardContent::refreshQuickActions() {
    const bool listening = model_.pushToTalkActive.get();
    for (std::size_t i = 0; i < quickActions_.size(); ++i) {
        const QuickActionRow& action = quickActionRows[i];
        if (i == dictationTile) {
            // The icon is named here and not taken from the table, since it changes with the
            // state; the colour stays the row's own.
            quickActions_[i]->setContent(listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate"),
                                         listening ? "mic.fill" : "mic", action.color());
        } else {
            quickActions_[i]->setContent(QLatin1String(action.title), action.icon, action.color());
        }
    }
}

// Fits any number of tasks to the fixed set of rows: the first tasks fill the rows from the top,
// and rows left over are hidden.
void FunctionalDashboardContent::refreshTasks() {
    const auto& tasks = model_.recentTasks.get();
    const auto& selected = model_.selectedTaskID.get();
    // Counts every recent task, also those beyond the last row.
    const QString count = QString::number(tasks.size());
    if (taskCount_->text() != count) taskCount_->setText(count);
    emptyTasks_->setVisible(tasks.empty());
    const std::size_t shown = std::min(tasks.size(), taskRows_.size());
    for (std::size_t i = 0; i < taskRows_.size(); ++i) {
        RecentTaskRow* taskRow = taskRows_[i];
        if (i < shown) {
            // The selection may be absent, so it is tested before it is compared.
            taskRow->setTask(tasks[i], selected && *selected == tasks[i].id);
            taskRow->setVisible(true);
        } else {
            taskRow->setVisible(false);
        }
        // A divider shows only when another visible row follows. With two tasks, 0 + 1 < 2 shows
        // the first divider, and 1 + 1 < 2 fails and hides the second.
        if (i < taskDividers_.size()) taskDividers_[i]->setVisible(i + 1 < shown);
    }
    // setTask() does not write the time. Without this call, a reused row would show the previous
    // task's age until the next tick.
    refreshUpdateTimes();
}

void FunctionalDashboardContent::refreshUpdateTimes() {
    // Read once for all rows, so their ages are measured from the same moment. It must count from
    // the same origin as the tasks' updatedAt.
    const double now = clock_.wallTime();
    for (RecentTaskRow* taskRow : taskRows_)
        if (!taskRow->isHidden()) taskRow->setUpdateTime(now);
}

void FunctionalDashboardContent::refreshPermission() {
    // Hiding the prompt also gives its space back to the page, as layouts skip hidden widgets.
    permission_->setVisible(!model_.automation.accessibilityTrusted.get());
}

// The refresh comes before the timer starts: the ages stood still while the page was hidden and
// would otherwise be out of date for the first second.
void FunctionalDashboardContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    timer_->start();
}

void FunctionalDashboardContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the ticking stops. The observers stay in place, so the other values keep up while the
    // page is hidden.
    timer_->stop();
}

}  // namespace jh::ui
