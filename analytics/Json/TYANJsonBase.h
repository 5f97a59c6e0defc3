#pragma once

// What the analytics client's JSON reader and writer share: the error trace of the last
// operation and the nesting limit. A failed read or write answers nothing and leaves a chain of
// errors in the trace, innermost first, each pointing to the one before it through its user
// info's underlying error. The trace is the runtime property "errorTrace": observers registered
// through the runtime's key-value observing hear every change. One object serves one thread at
// a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

class TYANJsonBase : public ns::Object, public std::enable_shared_from_this<TYANJsonBase> {
public:
    static constexpr const char* kErrorDomain = "com.trackle.JSON.ErrorDomain";
    /// The nesting limit after construction: 512 nested containers are accepted, 513 refused.
    static constexpr uint64_t kDefaultMaxDepth = 512;

    /// The error codes.
    enum ErrorCode : unsigned {
        kErrorUnsupported = 1,
        kErrorBadNumber = 2,
        kErrorUnexpectedToken = 3,
        kErrorNotJSON = 4,
        kErrorControlCharacter = 5,
        kErrorBadUnicode = 6,
        kErrorDepth = 7,
        kErrorIllegalEscape = 8,
        kErrorTrailingComma = 9,
        kErrorGarbage = 10,
        kErrorEndOfInput = 11,
        kErrorNilInput = 12,
    };

    TYANJsonBase();
    ~TYANJsonBase() override;

    /// The errors of the last operation, oldest first, as an immutable array of ns::Error
    /// objects; absent when there are none.
    ns::Value errorTrace() const;
    /// 0 means no limit.
    uint64_t maxDepth() const { return m_maxDepth; }
    void setMaxDepth(uint64_t maxDepth) { m_maxDepth = maxDepth; }

    /// Appends an error whose underlying error is the last one recorded.
    void addErrorWithCode(unsigned code, const std::string& description);
    /// Drops the trace.
    void clearErrorTrace();

    std::string className() const override { return "TYANJsonBase"; }

protected:
    /// Steps into a container; false, with "Nested too deep", past the limit.
    bool enterContainer();
    void leaveContainer() { --m_depth; }
    uint64_t depth() const { return m_depth; }
    /// Starts a top-level operation: no trace, depth 0.
    void beginOperation();

private:
    void announceTraceChange(bool before);

    mutable std::mutex m_traceMutex;
    std::optional<ns::Array> m_errorTrace;
    uint64_t m_depth = 0;
    uint64_t m_maxDepth = kDefaultMaxDepth;
};
