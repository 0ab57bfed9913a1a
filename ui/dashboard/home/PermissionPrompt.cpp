/*
 * Lays out an orange symbol, a two-line explanation and a button in one row, and paints a tinted
 * rounded tile behind them. Nothing here checks the permission: a click just runs the callback
 * given to the constructor, and showing or hiding the banner is left to its owner.
 */
#include "ui/dashboard/home/PermissionPrompt.h"

#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/PageBlocks.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QPainter>
#include <QPushButton>

#include <utility>

namespace jh::ui {

using namespace home;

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
    // The callback moves into the connection, so it lives as long as the button and this widget
    // do. It must hold a function, since calling an empty std::function throws.
    connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

void PermissionPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(SystemColors::orange(), 0.09));
    painter.drawRoundedRect(QRectF(rect()), CardSurface::tileRadius, CardSurface::tileRadius);
}

}  // namespace jh::ui
