#include "BlockUtils/DynamicDelegate/NSMapTable+BUAdditions.h"

#include <string>

namespace buadditions {

namespace {

// Opaque memory with opaque personality: raw pointers, neither retained nor freed.
constexpr ns::PointerFunctions::Options kSelectorKeyOptions =
    ns::PointerFunctions::kOpaqueMemory | ns::PointerFunctions::kOpaquePersonality;
static_assert(kSelectorKeyOptions == 258);

// A selector is its interned name: two selectors are equal when their names are one pointer.
bool selectorsAreEqual(const void* first, const void* second, ns::PointerFunctions::SizeFunction)
{
    return first == second;
}

std::string describeSelector(const void* name)
{
    return static_cast<const char*>(name);
}

const void* keyOf(rt::Selector selector)
{
    return selector.name();
}

} // namespace

ns::MapTable bu_selectorsToStrongObjectsMapTable()
{
    ns::PointerFunctions keys(kSelectorKeyOptions);
    keys.setIsEqualFunction(&selectorsAreEqual);
    keys.setDescriptionFunction(&describeSelector);
    ns::PointerFunctions values(ns::PointerFunctions::kStrongMemory |
                                ns::PointerFunctions::kObjectPersonality);
    return ns::MapTable(keys, values, 1);
}

ns::MapTable::Item bu_objectForSelector(const ns::MapTable& table, rt::Selector selector)
{
    return table.objectForKey(keyOf(selector));
}

void bu_setObject(ns::MapTable& table, const ns::MapTable::Item& object, rt::Selector forSelector)
{
    table.setObject(object, keyOf(forSelector));
}

void bu_removeObjectForSelector(ns::MapTable& table, rt::Selector selector)
{
    table.removeObjectForKey(keyOf(selector));
}

} // namespace buadditions
