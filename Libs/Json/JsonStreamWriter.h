#pragma once

// Walks a value and writes it as JSON text: checks each step against a state machine of shared
// states, formats scalars and hands the bytes to its delegate. JsonWriter sets one up per write.
// Every write returns false with error() set on failure.

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Value.h"

class JsonStreamWriterDelegate;
class JsonStreamWriterState;

/// Orders object keys when sorting is on.
using JsonKeyComparator = std::function<std::weak_ordering(std::string_view, std::string_view)>;

/// Hashes text keys so the string cache can be searched with a std::string_view.
struct JsonStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class JsonStreamWriter {
public:
    static constexpr uint64_t kDefaultMaxDepth = 32;
    /// A string's quoted, escaped bytes by the string.
    using Cache = std::unordered_map<std::string, std::string, JsonStringHash, std::equal_to<>>;

    JsonStreamWriter();
    ~JsonStreamWriter();

    bool writeObject(const ns::Dictionary& dict);
    bool writeArray(const ns::Array& array);
    bool writeObjectOpen();
    bool writeObjectClose();
    bool writeArrayOpen();
    bool writeArrayClose();
    bool writeNull();
    bool writeBool(bool x);
    bool writeValue(const ns::Value& o);
    bool writeString(std::string_view string);
    /// Integers, floating-point numbers and decimals; Booleans are written as true and false.
    bool writeNumber(const ns::Value& number);
    /// Hands bytes on to the delegate (gathered, and delivered before the outermost write
    /// returns).
    void appendBytes(const char* bytes, size_t length)
    {
        if (length == 1)
            put(*bytes);
        else
            append(bytes, length);
        if (m_callDepth == 0)
            flush();
    }

    /// Strings that needed escapes, escaped during this writer's life (with their quotes), so a
    /// string that repeats is escaped once.
    const Cache& cache() const { return m_cache; }
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }
    const std::string& error() const { return m_error; }
    void setError(std::string error) { m_error = std::move(error); }
    /// Containers nested deeper fail with "Nested too deep". 0 sets no limit of the caller's
    /// own; the writer still stops at 1024 levels, past which its recursion could exhaust a
    /// thread's stack (a container that holds itself would otherwise never end).
    uint64_t maxDepth() const { return m_maxDepth; }
    void setMaxDepth(uint64_t maxDepth);
    const JsonStreamWriterState& state() const { return *m_state; }
    void setState(const JsonStreamWriterState& state) { m_state = &state; }
    /// The states to return to as containers close, innermost last.
    const std::vector<const JsonStreamWriterState*>& stateStack() const { return m_stateStack; }
    const JsonKeyComparator& sortKeysComparator() const { return m_sortKeysComparator; }
    void setSortKeysComparator(JsonKeyComparator comparator);
    /// Not owned; looked up once for each outermost write.
    std::weak_ptr<JsonStreamWriterDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<JsonStreamWriterDelegate> delegate);

private:
    class CallScope;

    // The checks every public write starts with. Inside a container this writer is walking
    // itself they cannot fail, so the walk leaves them out; separators and transitions still
    // come from the states.
    bool checkState(bool keyAllowed);
    void beginToken();
    bool openContainer(const JsonStreamWriterState& innerState, char bracket);
    void closeContainer(char bracket);
    /// Closes a container without moving the state on.
    void closeNested(char bracket);
    bool writeObjectBody(const ns::Dictionary& dict);
    bool writeArrayBody(const ns::Array& array);
    bool writeElement(const ns::Value& value);
    bool putNumber(const ns::Value& number);
    bool unsupported(const ns::Value& value);
    void appendEscaped(std::string_view string);

    void put(char byte)
    {
        if (m_bufferUsed == kBufferSize)
            flush();
        m_buffer[m_bufferUsed++] = byte;
    }
    void append(const char* bytes, size_t length)
    {
        if (length <= kBufferSize - m_bufferUsed) {
            char* out = m_buffer.data() + m_bufferUsed;
            // Most pieces are short (keys, numbers, words): copied inline, in two overlapping
            // halves, rather than by a call.
            if (length >= 8 && length <= 16) {
                std::memcpy(out, bytes, 8);
                std::memcpy(out + length - 8, bytes + length - 8, 8);
            } else if (length >= 4 && length < 8) {
                std::memcpy(out, bytes, 4);
                std::memcpy(out + length - 4, bytes + length - 4, 4);
            } else {
                std::memcpy(out, bytes, length);
            }
            m_bufferUsed += length;
        } else {
            appendSlow(bytes, length);
        }
    }
    void appendSlow(const char* bytes, size_t length);
    /// Room for `length` bytes at the end of the buffer, to format into in place.
    char* reserve(size_t length)
    {
        if (length > kBufferSize - m_bufferUsed)
            flush();
        return m_buffer.data() + m_bufferUsed;
    }
    void flush();

    // Output is gathered in a buffer of this size and handed to the delegate in large pieces.
    static constexpr size_t kBufferSize = 32 * 1024;
    // Strings this short are copied and checked in one piece.
    static constexpr size_t kShortString = 16;

    Cache m_cache;
    bool m_humanReadable = false;
    bool m_sortKeys = false;
    std::string m_error;
    uint64_t m_maxDepth = kDefaultMaxDepth;
    const JsonStreamWriterState* m_state;
    std::vector<const JsonStreamWriterState*> m_stateStack;
    JsonKeyComparator m_sortKeysComparator;
    std::weak_ptr<JsonStreamWriterDelegate> m_delegate;

    // Output gathered for the delegate, and the delegate locked for the outermost write.
    std::vector<char> m_buffer;
    size_t m_bufferUsed = 0;
    std::shared_ptr<JsonStreamWriterDelegate> m_activeDelegate;
    int m_callDepth = 0;
    int m_proxyDepth = 0;
};
