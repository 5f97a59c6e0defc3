#pragma once

// Cuts the JSON reader's bytes into tokens (punctuation, literals, numbers, strings) and builds
// the values of number and string tokens. Used by JsonStreamParser, one token at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Libs/Json/JsonUTF8Stream.h"
#include "foundation/Value.h"

/// Token codes; -1 is an error (the tokeniser's error() tells which), 0 the end of the input.
enum class JsonToken : int32_t {
    Error = -1,
    Eof = 0,
    ArrayStart = 1,
    ArrayEnd = 2,
    ObjectStart = 3,
    ObjectEnd = 4,
    Separator = 5,
    KeyValueSeparator = 6,
    Number = 7,
    String = 8,
    True = 9,
    False = 10,
    Null = 11,
};

/// What a string or number token carries: the decoded text, or the number. A string without
/// escapes is not copied: `text` then refers to the stream's bytes (valid until the stream next
/// takes data); otherwise the text is decoded into `string` and `text` refers to that.
struct JsonTokenValue {
    std::string_view text;
    std::string string;
    ns::Value number;
};

class JsonTokeniser {
public:
    JsonTokeniser() = default;

    /// Appends bytes to the stream (dropping the ones already read).
    void appendData(std::span<const uint8_t> data) { m_stream.appendData(data); }
    void appendData(const ns::Data& data) { m_stream.appendData(data); }
    /// Reads `data` where it lies until keepUnread() (see JsonUTF8Stream::borrowData).
    void borrowData(std::span<const uint8_t> data) { m_stream.borrowData(data); }
    void keepUnread() { m_stream.keepUnread(); }

    /// The next token; a number or string token's value goes into `value`. A token cut short by
    /// the end of the input answers Eof and leaves the read position at its start, so it is read
    /// again whole once more bytes arrive.
    JsonToken getToken(JsonTokenValue& value);

    /// The steps getToken is made of; each starts at the read position.
    JsonToken match(const char* literal, size_t length, JsonToken retval);
    JsonToken decodeEscape(uint8_t ch, std::string& into);
    /// The value of four hexadecimal digits at the read position, or -1.
    int decodeHexQuad();
    JsonToken getStringToken(std::string& token);
    /// As getStringToken, but a string without escapes is left where it lies: `text` refers to the
    /// stream's bytes, or to `decoded` when there were escapes to decode.
    JsonToken getStringToken(std::string& decoded, std::string_view& text);
    JsonToken getNumberToken(ns::Value& token);

    const std::string& error() const { return m_error; }
    void setError(std::string error) { m_error = std::move(error); }
    JsonUTF8Stream& stream() { return m_stream; }

private:
    std::string m_error;
    JsonUTF8Stream m_stream;
};
