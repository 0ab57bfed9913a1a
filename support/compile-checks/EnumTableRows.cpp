// Not part of the build: ctest compiles this file once as it is, which must succeed,
// and once per defect below, which must fail with the table check's message.
//   JH_CASE_APPENDED    a case appended to the enumeration without its row
//   JH_CASE_INSERTED    a case inserted before the last one without its row
//   JH_UNCHECKED_TABLE  with no check beside the table: it is read through caseName,
//                       as a page's title is, and that read must stop the build too
#include "support/EnumTable.h"

#include <array>
#include <string_view>

namespace jh {

enum class Fruit {
    apple,
#if defined(JH_CASE_INSERTED)
    quince,
#endif
    pear,
#if defined(JH_CASE_APPENDED) || defined(JH_UNCHECKED_TABLE)
    plum,
#endif
};

struct FruitRow {
    Fruit value;
    std::string_view name;
    std::string_view title;
};

template <>
struct EnumTable<Fruit> {
    static constexpr auto rows = std::to_array<FruitRow>({
        {Fruit::apple, "apple", "Apple"},
        {Fruit::pear, "pear", "Pear"},
    });
};

#if !defined(JH_UNCHECKED_TABLE)
static_assert(enumTableIsWellFormed<Fruit>(), "the fruit table is whole");
#endif

std::string_view title(Fruit fruit) { return enumRow(fruit).title; }
std::string_view name(Fruit fruit) { return caseName(fruit); }

}  // namespace jh
