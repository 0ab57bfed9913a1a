#pragma once
// Focus rings are for the keyboard: a widget draws one only while it holds the focus
// and the last focus change in its window came from Tab, Backtab or a shortcut. A
// click, or the window taking the focus at launch, shows none.

#include <QWidget>

namespace jh::ui {

inline bool showsFocusRing(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace jh::ui
