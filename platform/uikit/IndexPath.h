#pragma once

// A row's place in a table or picker: its section and its row within the section. Ordered by
// section, then row.

#include <compare>
#include <iosfwd>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const IndexPath& path);

} // namespace ui
