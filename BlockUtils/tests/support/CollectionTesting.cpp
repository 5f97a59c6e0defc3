/*
 * Turns collection values into short text that tests can compare, records which values and threads
 * a block saw, turns raised exceptions into text and installs an assertion handler that records
 * failures. show() recurses through nested values and sorts the entries of sets and map tables, so
 * their text does not depend on iteration order. Probe and ThreadWitness guard their records with
 * a mutex, so blocks called concurrently can record at the same time. RecordingAssertionHandler
 * installs its handler when built and removes it when destroyed, so expectNilBlockReported sees
 * only failures reported while its operation runs.
 */
#include "support/CollectionTesting.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/OrderedSet.h"
#include "foundation/Set.h"
#include "runtime/BoxedValue.h"

namespace blockutils::testing {

namespace {

// A separator goes only between parts: {"a", "b"} with ", " gives "a, b", and an empty vector
// gives "".
std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

std::vector<std::string> shown(std::span<const ns::Value> values)
{
    std::vector<std::string> parts;
    for (const auto& value : values)
        parts.push_back(show(value));
    return parts;
}

} // namespace

std::string show(const ns::Value& value)
{
    using Kind = ns::Value::Kind;
    switch (value.kind()) {
    case Kind::Absent: return "nil";
    case Kind::Null: return "null";
    case Kind::Bool: return value.asBool() ? "YES" : "NO";
    case Kind::Array: return "[" + joined(shown(value.asArray().items()), ", ") + "]";
    case Kind::Dictionary: {
        std::vector<std::string> parts;
        for (const auto& [key, object] : value.asDictionary())
            parts.push_back(key + ": " + show(object));
        return "{" + joined(parts, ", ") + "}";
    }
    case Kind::OrderedSet:
        return "<" + joined(shown(value.asOrderedSet().array().items()), ", ") + ">";
    // Set order is unspecified, so the shown items are sorted as text: a set of 9 and 10 shows as
    // {10, 9}, because "1" sorts before "9".
    case Kind::Set: {
        auto parts = shown(value.asSet().allObjects().items());
        std::sort(parts.begin(), parts.end());
        return "{" + joined(parts, ", ") + "}";
    }
    case Kind::IndexSet: {
        std::vector<std::string> parts;
        // Indexes appear in the order indexes() yields them, separated by spaces rather than
        // commas.
        for (uint64_t index : value.asIndexSet().indexes())
            parts.push_back(std::to_string(index));
        return "(" + joined(parts, " ") + ")";
    }
    case Kind::MapTable: {
        ns::MapTable table = value.asMapTable();
        std::vector<std::string> parts;
        for (const auto& key : table.keys())
            parts.push_back(showItem(key) + ": " + showItem(table.objectForKey(key)));
        // Whole "key: value" strings are sorted, so entries are ordered by the text of their keys.
        std::sort(parts.begin(), parts.end());
        return "{" + joined(parts, ", ") + "}";
    }
    // Any other kind falls back to the value's own description().
    default: return value.description();
    }
}

std::string showItem(const ns::MapTable::Item& item)
{
    if (item.isPointer())
        return "pointer";
    return show(item.value());
}

// Each distinct thread id is recorded once and wakes any waiter. Only the first call ever waits,
// for at most 20 seconds, until a second thread has been recorded; every later call returns at
// once.
void ThreadWitness::arrive()
{
    std::unique_lock lock(m_mutex);
    std::thread::id self = std::this_thread::get_id();
    if (std::find(m_threads.begin(), m_threads.end(), self) == m_threads.end()) {
        m_threads.push_back(self);
        m_arrived.notify_all();
    }
    if (m_firstWaited)
        return;
    // Set before waiting: wait_for releases the lock, and calls that take it meanwhile must not
    // wait too.
    m_firstWaited = true;
    // A condition, not a pause: it returns as soon as a second thread arrives.
    m_arrived.wait_for(lock, std::chrono::seconds(20), [this] { return m_threads.size() > 1; });
}

size_t ThreadWitness::threads() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

// Only ns::Exception is caught; any other exception reaches the test itself.
std::string raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ns::Exception& exception) {
        return exception.name() + ": " + exception.reason();
    }
    return "";
}

std::string Probe::seen() const
{
    std::lock_guard lock(m_mutex);
    return joined(m_seen, " ");
}

std::string Probe::seenInAnyOrder() const
{
    std::lock_guard lock(m_mutex);
    // The record is sorted on a copy, so seen() still gives the order of the calls.
    std::vector<std::string> sorted = m_seen;
    std::sort(sorted.begin(), sorted.end());
    return joined(sorted, " ");
}

size_t Probe::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_seen.size();
}

// Appends each failure instead of raising. A method failure keeps its receiver unboxed into an
// ns::Value, so it can be compared later.
class RecordingAssertionHandler::Handler : public rt::AssertionHandler {
public:
    void handleFailureInMethod(rt::Selector method, const rt::Id& object, const std::string& file,
                               long line, const std::string& description) override
    {
        failures.push_back({method.name(), rt::BoxedValue::unbox(object), file, description, line});
    }
    void handleFailureInFunction(const std::string& function, const std::string& file, long line,
                                 const std::string& description) override
    {
        failures.push_back({function, ns::Value(), file, description, line});
    }
    std::vector<Failure> failures;
};

// The shared_ptr keeps the installed handler alive at least as long as this object.
RecordingAssertionHandler::RecordingAssertionHandler() : m_handler(std::make_shared<Handler>())
{
    rt::AssertionHandler::setCurrentHandler(m_handler);
}

RecordingAssertionHandler::~RecordingAssertionHandler()
{
    // This sets no handler at all; it does not restore one that was current before.
    rt::AssertionHandler::setCurrentHandler(nullptr);
}

const std::vector<Failure>& RecordingAssertionHandler::failures() const
{
    return m_handler->failures;
}

void expectNilBlockReported(const std::function<void()>& operation, const std::string& selector,
                            const std::string& file, const ns::Value& receiver)
{
    SCOPED_TRACE(selector + " on " + show(receiver));
    RecordingAssertionHandler handler;
    operation();
    // ASSERT_EQ leaves the function on failure, so failures()[0] is never read when nothing was
    // recorded.
    ASSERT_EQ(handler.failures().size(), 1u);
    const Failure& failure = handler.failures()[0];
    EXPECT_EQ(failure.selector, selector);
    EXPECT_EQ(failure.file, file);
    EXPECT_EQ(failure.description, kNilBlockDescription);
    // A receiver with an object identity must be the very same object; one without is compared by
    // value.
    if (receiver.objectIdentity())
        EXPECT_EQ(failure.receiver.objectIdentity(), receiver.objectIdentity());
    else
        EXPECT_EQ(failure.receiver, receiver);
}

} // namespace blockutils::testing
