/*
 * Appends each piece of writer output, in order, to one buffer whose room is reserved once at
 * construction.
 */
#include "Libs/Json/JsonStreamWriterAccumulator.h"

namespace {

constexpr size_t kInitialCapacity = 8096;

} // namespace

JsonStreamWriterAccumulator::JsonStreamWriterAccumulator()
{
    m_data.reserve(kInitialCapacity);
}

void JsonStreamWriterAccumulator::writer(JsonStreamWriter&, const char* appendBytes, size_t length)
{
    m_data.append(appendBytes, length);
}
