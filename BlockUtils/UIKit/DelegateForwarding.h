#pragma once

// The two shapes of the platform classes' dynamic delegate methods. A notification passes the
// message to the real delegate when it responds, then runs the block registered for the
// selector. A should-method answers YES, else the real delegate's answer, AND the block's
// result (the block runs whatever the first answer was).

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "runtime/Block.h"
#include "runtime/Messaging.h"

namespace blockutils {

template <class... A>
void forwardNotification(const BDDynamicDelegate& delegate, rt::Selector selector,
                         const A&... arguments)
{
    rt::sendIfResponds(delegate.realDelegate(), selector, arguments...);
    if (auto block = delegate.blockImplementationForMethod(selector))
        rt::callBlock(block, arguments...);
}

template <class... A>
bool forwardShould(const BDDynamicDelegate& delegate, rt::Selector selector, const A&... arguments)
{
    bool answer =
        rt::askIfResponds<bool>(delegate.realDelegate(), selector, arguments...).value_or(true);
    if (auto block = delegate.blockImplementationForMethod(selector))
        answer = rt::callBlock<bool>(block, arguments...) && answer;
    return answer;
}

} // namespace blockutils
