// Block enumeration of arrays, dictionaries, sets, ordered sets, index sets and map tables:
// order and the stop flag, reverse and concurrent walks, the passing-test searches, and the
// mutation check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/MapTable.h"
#include "foundation/OrderedSet.h"
#include "foundation/Set.h"
#include "foundation/Value.h"

using ns::Array;
using ns::Dictionary;
using ns::EnumerationOptions;
using ns::IndexSet;
using ns::MapTable;
using ns::OrderedSet;
using ns::Set;
using ns::Value;

namespace {

// Records which threads ran a concurrent walk's calls. The first call waits (a bounded wait in
// real time, not a sleep) until a call on another thread has started, so that a walk that
// never runs in parallel fails instead of passing by luck.
class ThreadRecorder {
public:
    // Records the thread and counts the call under the lock, then wakes any waiter before deciding
    // whether to wait. This lets a call on a second thread release the blocked first call. Only
    // the first call blocks, and every later call returns at once.
    void record()
    {
        std::unique_lock lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
        ++m_calls;
        m_changed.notify_all();
        if (m_waited)
            return;
        m_waited = true;
        // The predicate ends the wait as soon as two distinct thread ids are recorded. After ten
        // seconds the wait gives up anyway, so a serial walk still finishes, but the threads()
        // check then fails.
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_threads.size() > 1; });
    }
    // The count and thread set are read under the same lock that record() takes.
    size_t threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    size_t calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::thread::id> m_threads;
    size_t m_calls = 0;
    // Set by the first caller, so no later call blocks.
    bool m_waited = false;
};

// Matches the index-set test signature of an index plus a stop flag, and never touches the flag.
bool isOdd(uint64_t index, bool&)
{
    return index % 2 == 1;
}

// Runs the walk and returns the reason of the ns::Exception it raises, also checking the
// exception's name. When nothing is thrown it returns "no exception", so the caller's search for
// the mutation phrase fails with a readable message. Exceptions of other types pass through.
std::string mutationMessage(const std::function<void()>& walk)
{
    try {
        walk();
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSGenericException");
        return exception.reason();
    }
    return "no exception";
}

} // namespace

TEST(Enumeration, serial_walks_follow_order_stop_when_asked_and_can_run_in_reverse)
{
    Array list{"a", "b", "c", "d"};
    std::string seen;
    list.enumerateObjects([&](const Value& object, size_t index, bool& stop) {
        seen += object.asString() + std::to_string(index);
        // Stop is set after index 2's object is appended, so the stopping call's own work counts
        // and "d" is never visited.
        stop = index == 2;
    });
    EXPECT_EQ(seen, "a0b1c2");

    seen.clear();
    list.enumerateObjects(EnumerationOptions::Reverse,
                          [&](const Value& object, size_t, bool&) { seen += object.asString(); });
    EXPECT_EQ(seen, "dcba");

    std::vector<uint64_t> indexes;
    // Reverse walks from the highest index whatever the order given: 9, then 4, then 3, where stop
    // prevents 2.
    IndexSet{9, 2, 3, 4}.enumerateIndexes(EnumerationOptions::Reverse,
                                          [&](uint64_t index, bool& stop) {
                                              indexes.push_back(index);
                                              stop = index == 3;
                                          });
    EXPECT_EQ(indexes, (std::vector<uint64_t>{9, 4, 3}));

    seen.clear();
    // The keys are expected in the order x, y, z, and stopping at y leaves z unvisited.
    Dictionary{{"x", 1}, {"y", 2}, {"z", 3}}.enumerateKeysAndObjects(
        [&](const std::string& key, const Value& object, bool& stop) {
            seen += key + object.stringValue();
            stop = key == "y";
        });
    EXPECT_EQ(seen, "x1y2");

    seen.clear();
    // A reverse walk still passes each member's forward index, so r arrives with 2.
    OrderedSet{"p", "q", "r"}.enumerateObjects(
        EnumerationOptions::Reverse, [&](const Value& object, size_t index, bool&) {
            seen += object.asString() + std::to_string(index);
        });
    EXPECT_EQ(seen, "r2q1p0");

    int visited = 0;
    // Only the number of calls is checked, not which members were seen.
    Set{1, 2, 3, 4}.enumerateObjects([&](const Value&, bool& stop) { stop = ++visited == 2; });
    EXPECT_EQ(visited, 2);
}

TEST(Enumeration, passing_tests_find_indexes_keys_and_members)
{
    Array list{10, 11, 12, 13, 14};
    auto even = [](const Value& object, size_t, bool&) { return object.integerValue() % 2 == 0; };
    EXPECT_EQ(list.indexOfObjectPassingTest(even), 0u);
    // Reverse returns the last match, 4, instead of the first.
    EXPECT_EQ(list.indexOfObjectPassingTest(EnumerationOptions::Reverse, even), 4u);
    EXPECT_EQ(list.indexOfObjectPassingTest([](const Value&, size_t, bool&) { return false; }),
              ns::kNotFound);
    IndexSet evens = list.indexesOfObjectsPassingTest(even);
    EXPECT_EQ(evens, (IndexSet{0, 2, 4}));
    EXPECT_EQ(list.objectsAtIndexes(evens), (Array{10, 12, 14}));
    // A test that stops the walk: the index it accepts counts, none after it is tested.
    int tested = 0;
    IndexSet firstTwo =
        list.indexesOfObjectsPassingTest([&](const Value&, size_t index, bool& stop) {
            ++tested;
            stop = index == 1;
            return true;
        });
    // The test accepted indexes 0 and 1 and set stop on 1, so it ran exactly twice.
    EXPECT_EQ(firstTwo, (IndexSet{0, 1}));
    EXPECT_EQ(tested, 2);

    // Removing indexes {0, 2, 4} from 10..14 leaves 11 and 13.
    list.removeObjectsAtIndexes(evens);
    EXPECT_EQ(list, (Array{11, 13}));
    list.setArray(Array{"x"});
    EXPECT_EQ(list, (Array{"x"}));

    Dictionary scores{{"ann", 3}, {"bob", 8}, {"cy", 9}};
    Set high = scores.keysOfEntriesPassingTest(
        [](const std::string&, const Value& object, bool&) { return object.integerValue() > 5; });
    EXPECT_EQ(high, (Set{"bob", "cy"}));
    // One result per requested key, in request order. The missing "zed" and the non-string key 4
    // both become the given ns::null marker.
    EXPECT_EQ(scores.objectsForKeys(Array{"cy", "zed", 4, "ann"}, ns::null),
              (Array{9, ns::null, ns::null, 3}));
    // The first array holds the objects and the second the keys. Unequal lengths, or a key that is
    // not a string, throw an exception.
    Dictionary picked = Dictionary::dictionaryWithObjects(Array{1, 2}, Array{"a", "b"});
    EXPECT_EQ(picked, (Dictionary{{"a", 1}, {"b", 2}}));
    EXPECT_FALSE(picked.isMutable());
    EXPECT_THROW(Dictionary::dictionaryWithObjects(Array{1}, Array{"a", "b"}), ns::Exception);
    EXPECT_THROW(Dictionary::dictionaryWithObjects(Array{1}, Array{2}), ns::Exception);
    scores.removeObjectsForKeys(Array{"ann", "nobody"});
    // The absent key "nobody" is ignored. Copying the immutable picked dictionary into scores
    // below leaves scores mutable.
    EXPECT_EQ(scores.keys(), (std::vector<std::string>{"bob", "cy"}));
    scores.setDictionary(picked);
    EXPECT_EQ(scores, picked);
    EXPECT_TRUE(scores.isMutable());

    Set numbers{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(numbers.objectsPassingTest(
                  [](const Value& object, bool&) { return object.integerValue() > 3; }),
              (Set{4, 5, 6}));
    // The block sets stop and returns true on its first call, so exactly one member passes.
    Set one = numbers.objectsPassingTest([](const Value&, bool& stop) { return stop = true; });
    EXPECT_EQ(one.size(), 1u);

    OrderedSet ordered{"a", "bb", "c", "dd"};
    auto longer = [](const Value& object, size_t, bool&) { return object.asString().size() > 1; };
    EXPECT_EQ(ordered.indexOfObjectPassingTest(longer), 1u);
    EXPECT_EQ(ordered.indexesOfObjectsPassingTest(longer), (IndexSet{1, 3}));

    // A plain function serves as a block too.
    IndexSet indexes{2, 3, 4, 10, 11};
    // In {2, 3, 4, 10, 11} the first odd index is 3 and the odd ones are 3 and 11. An empty set
    // gives kNotFound.
    EXPECT_EQ(indexes.indexPassingTest(isOdd), 3u);
    EXPECT_EQ(indexes.indexesPassingTest(isOdd), (IndexSet{3, 11}));
    EXPECT_EQ(IndexSet().indexPassingTest(isOdd), ns::kNotFound);
}

TEST(Enumeration, changing_a_collection_inside_its_own_walk_raises)
{
    Set set{1, 2, 3};
    std::string message =
        mutationMessage([&] { set.enumerateObjects([&](const Value&, bool&) { set.add(99); }); });
    EXPECT_NE(message.find("was mutated while being enumerated."), std::string::npos) << message;

    Array array{1, 2};
    Array single{1};
    Dictionary dictionary{{"a", 1}, {"b", 2}};
    OrderedSet ordered{1, 2};
    IndexSet indexes{1, 2};
    MapTable table(0, 0);
    table.setObject(1, "a");
    table.setObject(2, "b");
    // Each entry pairs a label for the trace with a walk whose block changes its own collection
    // once. The changes include appending, setting a new key, removing, adding and setting an
    // object.
    const std::pair<const char*, std::function<void()>> walks[] = {
        {"array",
         [&] { array.enumerateObjects([&](const Value&, size_t, bool&) { array.push_back(3); }); }},
        {"dictionary",
         [&] {
             dictionary.enumerateKeysAndObjects(
                 [&](const std::string&, const Value&, bool&) { dictionary.set("c", 3); });
         }},
        {"ordered set",
         [&] {
             ordered.enumerateObjects([&](const Value&, size_t, bool&) { ordered.removeAt(0); });
         }},
        {"index set", [&] { indexes.enumerateIndexes([&](uint64_t, bool&) { indexes.add(40); }); }},
        {"map table",
         [&] {
             table.enumerateKeys([&](const MapTable::Item&, bool&) { table.setObject(3, "c"); });
         }},
        // One element, so that no other call reads the array while it changes.
        {"concurrent walk",
         [&] {
             single.enumerateObjects(EnumerationOptions::Concurrent,
                                     [&](const Value&, size_t, bool&) { single.erase(0); });
         }},
    };
    for (const auto& [name, walk] : walks) {
        SCOPED_TRACE(name);
        EXPECT_NE(mutationMessage(walk).find("was mutated while being enumerated."),
                  std::string::npos);
    }
    // Reading inside the walk, and changing after it, are fine.
    size_t seen = 0;
    // Reading the array's size inside its walk does not raise, and pushing after the walk has
    // returned does not raise either.
    array.enumerateObjects([&](const Value&, size_t, bool&) { seen += array.size(); });
    array.push_back("after");
    EXPECT_GT(seen, 0u);
}

TEST(Enumeration,
     concurrent_walk_over_ten_thousand_members_uses_several_threads_and_returns_after_all)
{
    Set members;
    for (int i = 0; i < 10'000; ++i)
        members.add(i);
    ThreadRecorder recorder;
    std::atomic<int64_t> sum{0};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    // running counts calls in flight, and mostRunning keeps the highest count seen.
    members.enumerateObjects(EnumerationOptions::Concurrent, [&](const Value& member, bool&) {
        int now = ++running;
        int most = mostRunning.load();
        // On failure compare_exchange_weak reloads most with the stored peak. The loop therefore
        // ends once that peak is at least now, or once the exchange succeeds.
        while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
        }
        recorder.record();
        sum += member.integerValue();
        --running;
    });
    // A count back at zero shows the call returned only after every block had finished.
    EXPECT_EQ(running.load(), 0) << "returned while calls were still running";
    EXPECT_EQ(recorder.calls(), 10'000u);
    // 0 + 1 + … + 9999 = 10000 × 9999 / 2 = 49,995,000. Together with the call count, this shows
    // each member was seen once.
    EXPECT_EQ(sum.load(), 10'000LL * 9'999 / 2);
    EXPECT_GT(recorder.threads(), 1u);
    EXPECT_GT(mostRunning.load(), 1);

    // The other kinds walk concurrently too, each member once.
    Dictionary dictionary;
    for (int i = 0; i < 200; ++i)
        dictionary.set("k" + std::to_string(i), i);
    std::atomic<int> dictionaryCalls{0};
    dictionary.enumerateKeysAndObjects(
        EnumerationOptions::Concurrent,
        [&](const std::string&, const Value&, bool&) { ++dictionaryCalls; });
    EXPECT_EQ(dictionaryCalls.load(), 200);
    std::atomic<uint64_t> indexSum{0};
    IndexSet::withRange(1, 100).enumerateIndexes(EnumerationOptions::Concurrent,
                                                 [&](uint64_t index, bool&) { indexSum += index; });
    // 5050 is 1 + 2 + … + 100, so each index from 1 to 100 was visited once.
    EXPECT_EQ(indexSum.load(), 5050u);
    Set keys = dictionary.keysOfEntriesPassingTest(
        EnumerationOptions::Concurrent,
        [](const std::string&, const Value& object, bool&) { return object.integerValue() < 10; });
    // Only the values 0 through 9 pass, giving ten keys.
    EXPECT_EQ(keys.size(), 10u);
}

TEST(Enumeration, an_exception_raised_in_a_concurrent_walk_reaches_the_caller)
{
    Array list;
    for (int i = 0; i < 1000; ++i)
        list.push_back(i);
    std::atomic<int> calls{0};
    try {
        list.enumerateObjects(EnumerationOptions::Concurrent,
                              [&](const Value& object, size_t, bool&) {
                                  ++calls;
                                  // The exception is thrown on whichever thread handles element
                                  // 500, yet it must surface from enumerateObjects on this thread
                                  // with its reason intact.
                                  if (object.integerValue() == 500)
                                      throw ns::Exception("TestException", "five hundred");
                              });
        FAIL() << "expected the block's exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.reason(), "five hundred");
    }
    // Calls may stop early once the exception is raised, so only the upper bound of one call per
    // element is checked.
    EXPECT_LE(calls.load(), 1000);
}
