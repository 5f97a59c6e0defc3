/*
 * Dictionary forms of the block operations. Each checks its block first and returns an empty
 * answer for a nil one. Blocks receive held() copies of the key and the object. bu_any and bu_none
 * are built on bu_match, and bu_reject on bu_select with the test negated.
 */
#include "BlockUtils/Core/NSDictionary+BlockUtils.h"

#include "BlockUtils/Core/CollectionSupport.h"
#include "BlockUtils/Core/ParameterAssertion.h"

namespace blockutils {

using detail::checkBlock;
using detail::held;

void bu_each(const ns::Dictionary& dictionary, const EntryVisitor& block)
{
    if (!checkBlock(block, "bu_each:", dictionary))
        return;
    dictionary.enumerateKeysAndObjects([&](const std::string& key, const ns::Value& object, bool&) {
        block(held(key), held(object));
    });
}

void bu_apply(const ns::Dictionary& dictionary, const EntryVisitor& block)
{
    if (!checkBlock(block, "bu_apply:", dictionary))
        return;
    dictionary.enumerateKeysAndObjects(ns::EnumerationOptions::Concurrent,
                                       [&](const std::string& key, const ns::Value& object, bool&) {
                                           block(held(key), held(object));
                                       });
}

ns::Value bu_match(const ns::Dictionary& dictionary, const EntryTest& block)
{
    if (!checkBlock(block, "bu_match:", dictionary))
        return {};
    ns::Value match;
    dictionary.enumerateKeysAndObjects(
        [&](const std::string& key, const ns::Value& object, bool& stop) {
            // The copy handed to the block is the one kept as the match, so the answer does not
            // point into the dictionary's storage.
            const ns::Value entryObject = held(object);
            if (block(held(key), entryObject)) {
                match = entryObject;
                stop = true;
            }
        });
    return match;
}

ns::Dictionary bu_select(const ns::Dictionary& dictionary, const EntryTest& block)
{
    if (!checkBlock(block, "bu_select:", dictionary))
        return ns::Dictionary().immutableCopy();
    // The passing keys in the receiver's order, then their objects fetched by key.
    ns::Array keys;
    dictionary.enumerateKeysAndObjects([&](const std::string& key, const ns::Value& object, bool&) {
        const std::string entryKey = held(key);
        if (block(entryKey, held(object)))
            keys.push_back(entryKey);
    });
    // objectsForKeys fetches each passing key's object in the order of `keys`, with the null
    // object for a key not found, and dictionaryWithObjects pairs them back up; e.g. if a and c
    // pass out of a, b, c, the result is {a, c} with their objects.
    return ns::Dictionary::dictionaryWithObjects(dictionary.objectsForKeys(keys, ns::null), keys);
}

ns::Dictionary bu_reject(const ns::Dictionary& dictionary, const EntryTest& block)
{
    if (!checkBlock(block, "bu_reject:", dictionary))
        return ns::Dictionary().immutableCopy();
    // Checked here too so that a nil block is reported as bu_reject:; the negated test is never
    // empty, so bu_select's own check passes.
    return bu_select(dictionary, detail::negated(block));
}

ns::Dictionary bu_map(const ns::Dictionary& dictionary, const EntryTransform& block)
{
    ns::Dictionary result;
    if (!checkBlock(block, "bu_map:", dictionary))
        return result;
    result.reserve(dictionary.size());
    dictionary.enumerateKeysAndObjects([&](const std::string& key, const ns::Value& object, bool&) {
        const std::string entryKey = held(key);
        ns::Value mapped = block(entryKey, held(object));
        // Each key is written once, so the result has the receiver's keys; a nil answer becomes
        // the null object instead of dropping the key.
        result.set(entryKey, mapped.isAbsent() ? ns::Value(ns::null) : std::move(mapped));
    });
    return result;
}

bool bu_any(const ns::Dictionary& dictionary, const EntryTest& block)
{
    return !bu_match(dictionary, block).isAbsent();
}

bool bu_none(const ns::Dictionary& dictionary, const EntryTest& block)
{
    return bu_match(dictionary, block).isAbsent();
}

bool bu_all(const ns::Dictionary& dictionary, const EntryTest& block)
{
    if (!checkBlock(block, "bu_all:", dictionary))
        return false;
    // An empty dictionary leaves this true.
    bool result = true;
    dictionary.enumerateKeysAndObjects(
        [&](const std::string& key, const ns::Value& object, bool& stop) {
            if (!block(held(key), held(object))) {
                result = false;
                stop = true;
            }
        });
    return result;
}

} // namespace blockutils
