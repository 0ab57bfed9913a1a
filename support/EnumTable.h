#pragma once
// One table per enumeration: each row holds a case together with every attribute
// of it (stored name, labels, ...), in declared order. Everything else — case
// names, exact parsing, the list of all cases — is derived from that one table,
// so a name and its labels can never drift apart.
//
// Usage:
//   enum class Fruit { apple, pear };
//   struct FruitRow { Fruit value; std::string_view name; std::string_view label; };
//   template <> struct EnumTable<Fruit> {
//       static constexpr std::array<FruitRow, 2> rows{{
//           {Fruit::apple, "apple", "Apple"},
//           {Fruit::pear, "pear", "Pear"},
//       }};
//   };
//   static_assert(enumTableIsWellFormed<Fruit>());

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace jh {

template <typename E>
struct EnumTable;

template <typename E>
concept TabledEnum = std::is_enum_v<E> && requires {
    EnumTable<E>::rows[0].value;
    EnumTable<E>::rows[0].name;
};

template <TabledEnum E>
constexpr std::size_t caseCount() {
    return EnumTable<E>::rows.size();
}

// The row of a case. Cases are numbered 0, 1, ... in table order (checked by
// enumTableIsWellFormed), so this is an index, not a search.
template <TabledEnum E>
constexpr const auto& enumRow(E value) {
    return EnumTable<E>::rows[static_cast<std::size_t>(value)];
}

// The stored and exchanged form of a case.
template <TabledEnum E>
constexpr std::string_view caseName(E value) {
    return enumRow(value).name;
}

// Exact match only: no trimming, no case folding, no aliases.
template <TabledEnum E>
constexpr std::optional<E> parseCase(std::string_view text) {
    for (const auto& row : EnumTable<E>::rows) {
        if (row.name == text) return row.value;
    }
    return std::nullopt;
}

namespace enumtable_detail {
template <TabledEnum E>
inline constexpr std::array<E, caseCount<E>()> allCases = [] {
    std::array<E, caseCount<E>()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = EnumTable<E>::rows[i].value;
    return cases;
}();
}  // namespace enumtable_detail

// Every case in declared order. A reference to one static array, so begin() and
// end() of two calls belong together.
template <TabledEnum E>
constexpr const std::array<E, caseCount<E>()>& allCases() {
    return enumtable_detail::allCases<E>;
}

// Rows follow the declared numbering (so enumRow may index) and no two rows share
// a stored name (so parsing is unambiguous). Meant for a static_assert beside the table.
template <TabledEnum E>
constexpr bool enumTableIsWellFormed() {
    const auto& rows = EnumTable<E>::rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].value) != i) return false;
        if (rows[i].name.empty()) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (rows[j].name == rows[i].name) return false;
        }
    }
    return true;
}

}  // namespace jh
