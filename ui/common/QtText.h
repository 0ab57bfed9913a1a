#pragma once
// Our texts are UTF-8 views; Qt wants QString. One conversion for every view.

#include <QString>

#include <string_view>

namespace jh {

inline QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace jh
