#pragma once

// Collects the bytes of a JsonStreamWriter into one growing buffer: the result of a write.

#include "Libs/Json/JsonStreamWriterDelegate.h"
#include "foundation/Data.h"

class JsonStreamWriterAccumulator : public JsonStreamWriterDelegate {
public:
    JsonStreamWriterAccumulator();

    void writer(JsonStreamWriter& writer, const char* appendBytes, size_t length) override;

    /// The bytes written so far.
    ns::Data& data() { return m_data; }
    const ns::Data& data() const { return m_data; }

private:
    ns::Data m_data;
};
