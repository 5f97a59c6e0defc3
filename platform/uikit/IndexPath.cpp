/*
 * Prints an index path as "[section, row]", for example "[1, 4]".
 */
#include "uikit/IndexPath.h"

#include <ostream>

namespace ui {

std::ostream& operator<<(std::ostream& stream, const IndexPath& path)
{
    return stream << "[" << path.section << ", " << path.row << "]";
}

} // namespace ui
