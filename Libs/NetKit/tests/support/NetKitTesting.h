#pragma once

// Helpers of the NetKit tests: what an operation's callbacks reported (and on which thread), and
// knowing when an operation's completion block has run, so that a test can tell "no callback"
// from "no callback yet".

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace netkit_testing {

/// A typed operation made the way the library's subclasses are: its own class object, taking
/// "application/json" replies (and requests that accept them).
class JSONishOperation : public NKHTTPRequestOperation {
public:
    using NKHTTPRequestOperation::NKHTTPRequestOperation;
    static const NKOperationClass& classObject();
    const NKOperationClass& objectClass() const override { return classObject(); }
};

/// Records the success and failure callbacks of operations.
class CallbackLog {
public:
    NKHTTPRequestOperation::SuccessBlock success();
    NKHTTPRequestOperation::FailureBlock failure();

    int successes() const;
    int failures() const;
    int calls() const { return successes() + failures(); }
    /// Whether every callback ran on the main thread.
    bool allOnMainThread() const;
    std::vector<std::thread::id> threads() const;
    /// The reply object of the last success.
    ns::Value lastObject() const;
    /// The error of the last failure.
    std::optional<ns::Error> lastError() const;

private:
    mutable std::mutex m_mutex;
    int m_successes = 0;
    int m_failures = 0;
    std::vector<std::thread::id> m_threads;
    std::vector<bool> m_onMain;
    ns::Value m_lastObject;
    std::optional<ns::Error> m_lastError;
};

/// Wraps the operation's completion block so that the returned flag is set once it has run (and
/// so has put any callback on its queue).
std::shared_ptr<std::atomic<bool>>
watchCompletion(const std::shared_ptr<NKURLConnectionOperation>& operation);

/// Pumps the main loop until the flag is set, then runs what the main queue has due.
void waitForCompletion(const std::shared_ptr<std::atomic<bool>>& ran);

/// The body of `length` bytes whose byte i is 'a' + i % 26.
std::string alphabetBody(size_t length);

} // namespace netkit_testing
