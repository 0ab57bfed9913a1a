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
//
// A table must have a row for every case: a case added to the enumeration without
// its row stops the build, here beside the table and wherever the table is read
// through the functions below.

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

namespace enumtable_detail {

// Whether `Value` is a declared case of its enumeration. The compiler writes the
// template argument into the function's signature: by its name when it is a declared
// case ("Value = jh::Fruit::pear"), as a cast when it is not ("Value = (jh::Fruit)2").
template <auto Value>
constexpr bool isDeclaredCase() {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "Value = ";
    const std::size_t at = signature.rfind(marker);
    return at != std::string_view::npos && at + marker.size() < signature.size() &&
           signature[at + marker.size()] != '(';
}

enum class Probe { only };
static_assert(isDeclaredCase<Probe::only>() && !isDeclaredCase<static_cast<Probe>(1)>(),
              "the compiler must name a declared case in __PRETTY_FUNCTION__, as GCC and Clang do");

}  // namespace enumtable_detail

// Rows follow the declared numbering (so enumRow may index), every declared case has
// its row (the value after the last row is no case), and no two rows share a stored
// name (so parsing is unambiguous). Checked beside each table and by every function
// below that reads one.
template <TabledEnum E>
constexpr bool enumTableIsWellFormed() {
    const auto& rows = EnumTable<E>::rows;
    if (enumtable_detail::isDeclaredCase<static_cast<E>(EnumTable<E>::rows.size())>()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].value) != i) return false;
        if (rows[i].name.empty()) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (rows[j].name == rows[i].name) return false;
        }
    }
    return true;
}

// The table's rows, once it is known to be well formed.
template <TabledEnum E>
constexpr const auto& checkedRows() {
    static_assert(enumTableIsWellFormed<E>(),
                  "EnumTable: one row per declared case, in declared order, each with its own non-empty name");
    return EnumTable<E>::rows;
}

template <TabledEnum E>
constexpr std::size_t caseCount() {
    return checkedRows<E>().size();
}

// The row of a case. Cases are numbered 0, 1, ... in table order (checked by
// enumTableIsWellFormed), so this is an index, not a search.
template <TabledEnum E>
constexpr const auto& enumRow(E value) {
    return checkedRows<E>()[static_cast<std::size_t>(value)];
}

// The stored and exchanged form of a case.
template <TabledEnum E>
constexpr std::string_view caseName(E value) {
    return enumRow(value).name;
}

// Exact match only: no trimming, no case folding, no aliases.
template <TabledEnum E>
constexpr std::optional<E> parseCase(std::string_view text) {
    for (const auto& row : checkedRows<E>()) {
        if (row.name == text) return row.value;
    }
    return std::nullopt;
}

namespace enumtable_detail {
template <TabledEnum E>
inline constexpr std::array<E, caseCount<E>()> allCases = [] {
    std::array<E, caseCount<E>()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = checkedRows<E>()[i].value;
    return cases;
}();
}  // namespace enumtable_detail

// Every case in declared order. A reference to one static array, so begin() and
// end() of two calls belong together.
template <TabledEnum E>
constexpr const std::array<E, caseCount<E>()>& allCases() {
    return enumtable_detail::allCases<E>;
}

}  // namespace jh
