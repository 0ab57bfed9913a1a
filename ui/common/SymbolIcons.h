#pragma once
// Symbol images by name ("gamecontroller.fill", "doc.on.doc", ...), drawn from
// one table of glyphs of the Material Icons font (Debian's
// fonts-material-design-icons-iconfont). An unknown name gives a visible blank of
// the asked size, so layouts keep their shape, and is logged once.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <optional>
#include <string_view>

namespace jh::SymbolIcons {

// The glyph's code point in the icon font; none for a name the table lacks.
std::optional<char32_t> codePoint(std::string_view name);
// The names the table knows, in table order.
std::vector<std::string_view> knownNames();

// The icon font (loaded on first use); false when it could not be loaded (logged once).
bool fontAvailable();
QFont font(int pixelSize);

// The symbol in `color`, `size` device-independent pixels square.
QPixmap pixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio = 1);
// The same as an icon, with a disabled look in the standard disabled colour.
QIcon icon(std::string_view name, const QColor& color, int size = 16);

}  // namespace jh::SymbolIcons
