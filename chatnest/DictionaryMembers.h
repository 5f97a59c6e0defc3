#pragma once

// Typed looks at the members of a property-list dictionary, pointing into the dictionary (null
// when the key is missing or holds another kind).

#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace cxmembers {

inline const std::string* stringMember(const ns::Dictionary& dictionary, std::string_view key)
{
    const ns::Value* value = dictionary.find(key);
    return value ? value->ifString() : nullptr;
}

inline const ns::Data* dataMember(const ns::Dictionary& dictionary, std::string_view key)
{
    const ns::Value* value = dictionary.find(key);
    return value ? value->ifData() : nullptr;
}

inline const ns::Dictionary* dictionaryMember(const ns::Dictionary& dictionary,
                                              std::string_view key)
{
    const ns::Value* value = dictionary.find(key);
    return value ? value->ifDictionary() : nullptr;
}

} // namespace cxmembers
