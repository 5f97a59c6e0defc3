#pragma once

// The assertion handler (the platform's NSAssertionHandler): where code reports a broken
// precondition. Each thread has a current handler; the platform's handler logs
// "*** Assertion failure in -[Class selector], file:line" (or "in function, file:line") and
// raises NSInternalInconsistencyException with the description as its reason. A thread may
// install a handler of its own (a subclass that records, or that returns instead of raising).
//
// assertionFailure() and functionAssertionFailure() are what callers use: they put
// "<Unknown File>" in place of a missing file name and hand the failure to the current handler.

#include <memory>
#include <string>

#include "foundation/Object.h"
#include "runtime/Id.h"
#include "runtime/Selector.h"

namespace rt {

class AssertionHandler : public ns::Object {
public:
    /// The file name used when the caller has none.
    static constexpr const char* kUnknownFile = "<Unknown File>";

    /// The calling thread's handler (the platform's, made on first use).
    static std::shared_ptr<AssertionHandler> currentHandler();
    /// Installs `handler` for the calling thread; null puts the platform's back.
    static void setCurrentHandler(std::shared_ptr<AssertionHandler> handler);

    /// A failed condition in `method` of `object` (handleFailureInMethod:object:file:lineNumber:
    /// description:).
    virtual void handleFailureInMethod(Selector method, const Id& object, const std::string& file,
                                       long line, const std::string& description);
    /// A failed condition in a function (handleFailureInFunction:file:lineNumber:description:).
    virtual void handleFailureInFunction(const std::string& function, const std::string& file,
                                         long line, const std::string& description);

    std::string className() const override { return "NSAssertionHandler"; }
};

/// Reports a failed condition of `method` of `object` to the current handler; `file` may be
/// null or empty.
void assertionFailure(Selector method, const Id& object, const char* file, long line,
                      const std::string& description);
/// Reports a failed condition of `function` to the current handler.
void functionAssertionFailure(const std::string& function, const char* file, long line,
                              const std::string& description);

} // namespace rt
