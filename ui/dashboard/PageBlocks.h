#pragma once
// The home page's cards still name the kit by this header and its symbol helper.

#include "ui/common/LabelsButtonsBlocks.h"

namespace jh::ui {

inline QLabel* symbolLabel(std::string_view symbol, const QColor& color, int size, QWidget* parent) {
    return new SymbolLabel(symbol, color, size, parent);
}

}  // namespace jh::ui
