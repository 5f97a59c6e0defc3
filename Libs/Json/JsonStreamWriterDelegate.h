#pragma once

// Receives the bytes a JsonStreamWriter produces, in order. JsonStreamWriterAccumulator collects
// them into one buffer.

#include <cstddef>

class JsonStreamWriter;

class JsonStreamWriterDelegate {
public:
    virtual ~JsonStreamWriterDelegate() = default;

    virtual void writer(JsonStreamWriter& writer, const char* appendBytes, size_t length) = 0;
};
