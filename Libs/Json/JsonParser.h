#pragma once

// Reads one JSON document held in memory into a tree of mutable containers: objects become
// ns::Dictionary, arrays ns::Array, strings std::string, true and false Booleans, null ns::null,
// numbers 64-bit integers, exact ns::Decimal values or a float zero. The top level is always a
// dictionary or an array. A failed read answers an absent value and leaves the reason in error().

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace ns {
class Data;
class Error;
} // namespace ns

/// The domain of the errors objectWithString(text, error) reports.
inline constexpr const char* kJsonParserErrorDomain = "JsonParserErrorDomain";
/// What JSONValue logs, followed by the reader's error, when a read fails.
inline constexpr std::string_view kJSONValueFailedMessage = "-JSONValue failed. Error is: ";

class JsonParser {
public:
    static constexpr uint64_t kDefaultMaxDepth = 32;

    JsonParser() = default;

    /// The top-level container of the UTF-8 document, or an absent value with error() set.
    ns::Value objectWithData(const ns::Data& data);
    /// As above; nullptr stands for no data at all.
    ns::Value objectWithData(const ns::Data* data);
    ns::Value objectWithString(std::string_view text);
    /// As objectWithString; on failure, when `error` is given, stores an error of
    /// kJsonParserErrorDomain, code 0, with error() as its description.
    ns::Value objectWithString(std::string_view text, std::optional<ns::Error>* error);

    /// Containers nested deeper than this fail the read.
    uint64_t maxDepth() const { return m_maxDepth; }
    void setMaxDepth(uint64_t maxDepth) { m_maxDepth = maxDepth; }
    const std::string& error() const { return m_error; }
    void setError(std::string error) { m_error = std::move(error); }

private:
    ns::Value read(std::span<const uint8_t> bytes);

    uint64_t m_maxDepth = kDefaultMaxDepth;
    std::string m_error;
};
