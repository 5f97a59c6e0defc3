#pragma once

// Helpers for the tests of the collection operations: a short text for any collection value, a
// probe whose blocks record what they were called with, and an assertion handler that records
// a failure and returns.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MapTable.h"
#include "foundation/Value.h"
#include "runtime/AssertionHandler.h"

namespace blockutils::testing {

/// "nil", "null", "YES"/"NO", numbers and texts as they are, "[a, b]" arrays, "{k: v}"
/// dictionaries (in order), "<a, b>" ordered sets, "{a, b}" sets and "(1 2)" index sets (sorted),
/// "{k: v}" map tables (sorted, "nil" for a value that went away).
std::string show(const ns::Value& value);
/// A map table's key or object: show() of its value, "pointer" for a raw pointer.
std::string showItem(const ns::MapTable::Item& item);

/// Records the values its blocks see; its blocks accept numbers of 10 and above.
class Probe {
public:
    bool passes(const ns::Value& value)
    {
        record(show(value));
        return value.integerValue() >= 10;
    }
    /// Passing numbers plus one; nil for the others.
    ns::Value transform(const ns::Value& value)
    {
        record(show(value));
        return value.integerValue() >= 10 ? ns::Value(value.integerValue() + 1) : ns::Value();
    }
    void record(std::string seen)
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(std::move(seen));
    }
    /// What the blocks saw, in order, separated by spaces.
    std::string seen() const;
    /// What the blocks saw, sorted (for blocks called concurrently).
    std::string seenInAnyOrder() const;
    size_t calls() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

/// Witnesses the threads a block's calls run on. The first call waits until a call on another
/// thread has arrived (or, should none come, until a generous deadline), so that calls meant to
/// run concurrently show two threads however quickly one thread could walk them all, while a
/// serial walk shows one.
class ThreadWitness {
public:
    void arrive();
    /// How many threads the calls came on.
    size_t threads() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::thread::id> m_threads;
    bool m_firstWaited = false;
};

/// "Name: reason" of the ns::Exception that `action` raises; "" when it raises none.
std::string raised(const std::function<void()>& action);

/// One reported failure: of a method (its selector and receiver) or of a function (its name in
/// `selector`, no receiver).
struct Failure {
    std::string selector;
    ns::Value receiver;
    std::string file;
    std::string description;
    long line = 0;
};

/// An assertion handler that records each failure, of a method or a function, and returns
/// instead of raising. Installed for the calling thread while it lives.
class RecordingAssertionHandler {
public:
    RecordingAssertionHandler();
    ~RecordingAssertionHandler();
    const std::vector<Failure>& failures() const;

private:
    class Handler;
    std::shared_ptr<Handler> m_handler;
};

/// The description every nil block is reported with.
inline constexpr const char* kNilBlockDescription =
    "Invalid parameter not satisfying: block != nil";

/// Runs `operation` under a recording handler and checks that it reported exactly one nil block,
/// for `selector` in `file`, with `receiver` (the very same collection) as the object.
void expectNilBlockReported(const std::function<void()>& operation, const std::string& selector,
                            const std::string& file, const ns::Value& receiver);

} // namespace blockutils::testing
