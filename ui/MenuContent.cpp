/*
 * Turns the model's current values into the tray menu's entries. One function takes a snapshot of
 * the four values and another subscribes to the same four, so a change to any of them can lead to
 * a fresh snapshot. Rebuilding discards the old entries and derives new ones from that snapshot:
 * status line with coloured dot, caption lines, then the commands. Caption text is measured and
 * broken first and only then escaped for the menu.
 */
#include "ui/MenuContent.h"

#include "app/AppModel.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

namespace jh {

namespace {

QIcon stateDot(CodexTaskState state) {
    // The 9-pixel dot is centred in the 18-pixel square: 4.5 + 9 + 4.5 = 18. The fill comes first
    // because a new pixmap's contents are undefined.
    const RgbColor rgb = color(state);
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(static_cast<float>(rgb.red), static_cast<float>(rgb.green),
                                      static_cast<float>(rgb.blue)));
    painter.drawEllipse(QRectF(4.5, 4.5, 9, 9));
    return QIcon(pixmap);
}

}  // namespace

MenuState menuState(const AppModel& model) {
    return MenuState{model.currentState.get(), model.controller.isConnected.get(), model.lastAction.get(),
                     model.selfTestRunning.get()};
}

// Must observe the same values that menuState reads: one read there but not observed here would
// leave an open menu stale. Each observer holds its own copy of `changed`.
void observeMenuState(AppModel& model, ConnectionBag& bag, std::function<void()> changed) {
    bag.add(model.currentState.observe([changed](const auto&) { changed(); }));
    bag.add(model.controller.isConnected.observe([changed](const auto&) { changed(); }));
    bag.add(model.lastAction.observe([changed](const auto&) { changed(); }));
    bag.add(model.selfTestRunning.observe([changed](const auto&) { changed(); }));
}

QString menuStatusLine(const MenuState& state) {
    if (!state.controllerConnected) return QStringLiteral("DualSense disconnected");
    const std::string_view name = label(state.currentState);
    // The size is passed along because a string_view need not end in a null character.
    return QStringLiteral("DualSense · ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString menuEntryText(std::string_view text) {
    QString entry = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    entry.replace(QLatin1Char('&'), QLatin1String("&&"));
    return entry;
}

// Control characters are replaced one for one, so the length stays the same. Text that fits, the
// empty one included, comes back as a single line. Otherwise a layout finds the first break and
// the remainder is elided.
QStringList menuCaptionLines(QString text, const QFont& font, int width) {
    // Each line is one menu entry, which shows a single line.
    for (QChar& ch : text) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t')) ch = QLatin1Char(' ');
    }
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return {text};

    QTextLayout layout(text, font);
    QTextOption option;
    // A run without spaces that is wider than the line, such as a long path, is broken inside
    // instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    qsizetype end = first.textStart() + first.textLength();
    // The layout's and the metrics' sums may differ by a rounding.
    while (end > 1 && metrics.horizontalAdvance(text.left(end).trimmed()) > width) {
        --end;
        // After the step back, `end` is the first character cut off. If that is the second half of
        // a surrogate pair, the pair goes as a whole: with a pair at 8 and 9, `end` goes from 10
        // to 8.
        if (text[end].isLowSurrogate()) --end;
    }
    const QString rest = text.mid(end).trimmed();
    if (rest.isEmpty()) return {text.left(end).trimmed()};
    return {text.left(end).trimmed(), metrics.elidedText(rest, Qt::ElideRight, width)};
}

MenuContent::MenuContent(QMenu& menu, AppModel& model, std::function<void()> openDashboard, std::function<void()> quit)
    : menu_(menu), model_(model), openDashboard_(std::move(openDashboard)), quit_(std::move(quit)) {
    // The menu is the connections' context and the lambdas hold `this`, so this object has to
    // exist for as long as the menu can open or fire an entry.
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] {
        // Starting comes before rebuilding, so the entries already show what the start found, such
        // as a connected controller.
        model_.start();
        rebuild();
    });
    // Results of controller presses change the model often: a closed menu waits for
    // its next opening.
    observeMenuState(model_, changes_, [this] {
        if (menu_.isVisible()) rebuild();
    });
    rebuild();
}

void MenuContent::rebuild() {
    const MenuState state = menuState(model_);
    // Deletes the entries the menu owns, along with their connections: no QAction pointer may be
    // kept across a rebuild.
    menu_.clear();
    QAction* status = menu_.addAction(stateDot(state.currentState), menuEntryText(menuStatusLine(state).toStdString()));
    status->setEnabled(false);
    const QStringList caption = menuCaptionLines(QString::fromStdString(state.lastAction), menu_.font(), captionWidth);
    // Escaping after measuring keeps a doubled '&', which is drawn as one, from counting twice
    // towards the width.
    for (const QString& line : caption) menu_.addAction(menuEntryText(line.toStdString()))->setEnabled(false);
    menu_.addSeparator();
    QObject::connect(menu_.addAction(QStringLiteral("Open JoyHarbor")), &QAction::triggered, &menu_,
                     [this] { if (openDashboard_) openDashboard_(); });
    QObject::connect(menu_.addAction(QStringLiteral("New Codex task")), &QAction::triggered, &menu_,
                     [this] { model_.newCodexTask(); });
    QAction* selfTest = menu_.addAction(QStringLiteral("Run hardware self-test"));
    selfTest->setEnabled(!state.selfTestRunning && state.controllerConnected);
    QObject::connect(selfTest, &QAction::triggered, &menu_, [this] { model_.runSelfTest(); });
    menu_.addSeparator();
    QObject::connect(menu_.addAction(QStringLiteral("Quit JoyHarbor")), &QAction::triggered, &menu_,
                     [this] { if (quit_) quit_(); });
}

}  // namespace jh
