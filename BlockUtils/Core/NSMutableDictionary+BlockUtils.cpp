/*
 * Filters and maps a mutable dictionary in place. Select gathers the keys of failing entries, with
 * the tests run concurrently, and removes them in one call; reject is select with the negated
 * test. Map walks on the calling thread, writes changed objects into a mutable copy under their
 * own keys, and installs that copy with setDictionary at the end.
 */
#include "BlockUtils/Core/NSMutableDictionary+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"
#include "foundation/Set.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_performSelect(ns::Dictionary& dictionary, const EntryTest& block)
{
    if (!checkBlock(block, "bu_performSelect:", dictionary))
        return;
    // Because of the concurrent option, the caller's block may run on several threads at once, and
    // so may held.
    ns::Set failing = dictionary.keysOfEntriesPassingTest(
        ns::EnumerationOptions::Concurrent, [&](const std::string& key, const ns::Value& object,
                                                bool&) { return !block(held(key), held(object)); });
    // Called even when no key fails, unlike the array and index set forms, which skip an empty
    // removal.
    dictionary.removeObjectsForKeys(failing.allObjects());
}

void bu_performReject(ns::Dictionary& dictionary, const EntryTest& block)
{
    if (!checkBlock(block, "bu_performReject:", dictionary))
        return;
    bu_performSelect(dictionary, detail::negated(block));
}

void bu_performMap(ns::Dictionary& dictionary, const EntryTransform& block)
{
    if (!checkBlock(block, "bu_performMap:", dictionary))
        return;
    ns::Dictionary mapped = dictionary.mutableCopy();
    dictionary.enumerateKeysAndObjects([&](const std::string& key, const ns::Value& object, bool&) {
        const std::string entryKey = held(key);
        const ns::Value entryObject = held(object);
        ns::Value value = block(entryKey, entryObject);
        if (value.isAbsent())
            value = ns::null;
        // Keys whose object maps to an equal value keep the very object already stored; a block
        // answering nil for key "a" stores the null object under "a".
        if (!(value == entryObject))
            mapped.set(entryKey, std::move(value));
    });
    dictionary.setDictionary(mapped);
}

} // namespace blockutils
