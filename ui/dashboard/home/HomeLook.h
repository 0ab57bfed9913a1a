#pragma once
// What the home page's cards share: their colours, heading font and layouts.

#include "profiles/ControllerEvents.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

#include <string_view>

namespace jh::ui::home {

inline QColor viewColor(const RgbColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.opacity));
}

inline const QColor& tertiaryLabel() {
    static const QColor c(0, 0, 0, 66);
    return c;
}

inline void setSymbol(QLabel* target, std::string_view name, const QColor& colour, int size) {
    target->setPixmap(SymbolIcons::pixmap(name, colour, size, target->devicePixelRatioF()));
}

// A heading of a card or block: 17, semibold (the rounded design has no face here).
inline QFont headingFont() { return systemFont(17, FontWeight::semibold); }

inline QHBoxLayout* row(int spacing, QWidget* parent = nullptr) {
    auto* out = new QHBoxLayout(parent);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(spacing);
    return out;
}

inline QVBoxLayout* column(int spacing, QWidget* parent = nullptr) {
    auto* out = new QVBoxLayout(parent);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(spacing);
    return out;
}

inline void setTextIfChanged(QAbstractButton* button, const QString& title) {
    if (button->text() != title) button->setText(title);
}

}  // namespace jh::ui::home
