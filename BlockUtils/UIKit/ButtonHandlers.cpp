/*
 * Keeps alert and sheet button blocks in a dynamic delegate's handlers(), keyed by the button
 * index boxed as a 64-bit value, and finds button titles in the main bundle.
 */
#include "BlockUtils/UIKit/ButtonHandlers.h"

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"

namespace blockutils {

rt::BlockRef buttonHandler(BDDynamicDelegate& delegate, long index)
{
    auto item = delegate.handlers().objectForKey(ns::Value(static_cast<int64_t>(index)));
    return item.value().asObjectOf<rt::Block>();
}

void setButtonHandler(BDDynamicDelegate& delegate, const rt::BlockRef& handler, long index)
{
    // Both storing and reading widen the index the same way, so one index always maps to one key.
    ns::Value key(static_cast<int64_t>(index));
    // A null handler removes the entry, so no old block runs later for that index.
    if (handler)
        delegate.handlers().setObject(ns::Value(handler), key);
    else
        delegate.handlers().removeObjectForKey(key);
}

void runButtonHandler(BDDynamicDelegate& delegate, long index)
{
    if (auto handler = buttonHandler(delegate, index))
        rt::callBlock(handler);
}

} // namespace blockutils

#include "foundation/Bundle.h"

namespace blockutils {

std::string localizedButtonTitle(const std::string& key)
{
    auto bundle = ns::Bundle::mainBundle();
    // Without a main bundle, the key itself serves as the title.
    return bundle ? bundle->localizedStringForKey(key, "") : key;
}

} // namespace blockutils
