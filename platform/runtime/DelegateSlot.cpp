/*
 * Keeps the adapter first, so it outlives the owner's weakly holding setter.
 */
#include "runtime/DelegateSlot.h"

#include "runtime/Messaging.h"

namespace rt {

void DelegateSlot::assignAdapter(const Id& owner, Selector setter, Id adapter)
{
    m_adapter = adapter;
    msgSend(owner, setter, adapter);
}

} // namespace rt
