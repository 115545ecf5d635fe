#pragma once
// Option lists as tables: each row pairs the name a host shows with the enum value the code
// compares against. A list is checked at compile time against its enum (rowsFollowValues):
// row i holds value i and every value up to the enum's count has its row, so a name and
// its value cannot drift apart.
#include <cstddef>
#include <string>
#include <vector>

namespace blazonet {

template <class Enum> struct OptionRow {
    const char* name; // as hosts show it; the row's position is its option index
    Enum value;
};

/// Row i holds value i and the rows cover the values 0 to count - 1.
template <class Row, std::size_t N>
constexpr bool rowsFollowValues(const Row (&rows)[N], int count) {
    if (int(N) != count) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (int(rows[i].value) != int(i)) return false;
    return true;
}

/// The names of a table's rows in order: a parameter's option list.
template <const auto& rows> std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.emplace_back(row.name);
    return names;
}

} // namespace blazonet
