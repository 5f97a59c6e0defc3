#pragma once

// Writes a dictionary or an array of values as compact JSON text (UTF-8). Strings are escaped as
// little as JSON allows, integers and decimals are written exactly, floating-point numbers with
// 17 significant digits. A failed write answers nothing and leaves the reason in error().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Libs/Json/JsonStreamWriter.h"
#include "foundation/Value.h"

class JsonStreamWriterDelegate;

namespace ns {
class Error;
}

/// The domain of the errors stringWithObject(value, error) reports.
inline constexpr const char* kJsonWriterErrorDomain = "JsonWriterErrorDomain";

class JsonWriter {
public:
    static constexpr uint64_t kDefaultMaxDepth = 32;

    JsonWriter() = default;

    /// The JSON text of a dictionary or an array, or nothing with error() set.
    std::optional<std::string> stringWithObject(const ns::Value& value);
    /// As above; on failure, when `error` is given, stores an error of kJsonWriterErrorDomain,
    /// code 0, with error() as its description.
    std::optional<std::string> stringWithObject(const ns::Value& value,
                                                std::optional<ns::Error>* error);
    /// The UTF-8 bytes of the JSON text, or nothing with error() set.
    std::optional<ns::Data> dataWithObject(const ns::Value& value);

    /// Object keys in sorted order (by the comparator when one is set) instead of their own.
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }
    /// Line feeds and indentation between members and elements.
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }
    const std::string& error() const { return m_error; }
    void setError(std::string error) { m_error = std::move(error); }
    /// Containers nested deeper than this fail the write; 0 means no limit of the caller's own
    /// (see JsonStreamWriter::maxDepth).
    uint64_t maxDepth() const { return m_maxDepth; }
    void setMaxDepth(uint64_t maxDepth) { m_maxDepth = maxDepth; }
    const JsonKeyComparator& sortKeysComparator() const { return m_sortKeysComparator; }
    void setSortKeysComparator(JsonKeyComparator comparator)
    {
        m_sortKeysComparator = std::move(comparator);
    }

private:
    /// Runs one write into `delegate`; false with error() set on failure.
    bool write(const ns::Value& value, const std::shared_ptr<JsonStreamWriterDelegate>& delegate);

    bool m_sortKeys = false;
    bool m_humanReadable = false;
    std::string m_error;
    uint64_t m_maxDepth = kDefaultMaxDepth;
    JsonKeyComparator m_sortKeysComparator;
};
