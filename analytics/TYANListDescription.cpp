/*
 * Builds a list's record-line text. Each piece is formatted with snprintf into a small stack
 * buffer, and the pieces are appended in list order.
 */
#include "analytics/TYANListDescription.h"

#include <cstdint>
#include <cstdio>

#include "foundation/Value.h"

namespace {

std::string printed(const char* format, auto... arguments)
{
    char buffer[96];
    int length = std::snprintf(buffer, sizeof buffer, format, arguments...);
    // A negative snprintf result signals a formatting failure and gives an empty piece.
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

} // namespace

std::string listDescription(const ns::Array& list)
{
    std::string text =
        printed("<%d,%d,%p>,", 1, static_cast<int>(list.size()), static_cast<const void*>(&list));
    for (const ns::Value& element : list)
        text += printed("[%p--%d] ", static_cast<const void*>(&element),
                        static_cast<int32_t>(element.hash()));
    return text;
}
