/*
 * Sends an action with as many of sender and event as the action takes, or does nothing without a
 * target or action.
 */
#include "runtime/TargetAction.h"

#include "runtime/Messaging.h"

namespace rt {

bool sendAction(Selector action, const Id& target, const Id& sender, const Id& event)
{
    if (!target || !action)
        return false;
    static const Selector kSignature("methodSignatureForSelector:");
    auto signature = msgSend<MethodSignatureRef>(target, kSignature, action);
    // Receiver and selector are subtracted: "v@:@" gives 3-2 = 1, so only sender is sent. Without
    // a signature, "act:with:" counts 2 colons.
    size_t arguments = signature ? signature->numberOfArguments() - 2 : action.argumentCount();
    if (arguments == 0)
        msgSend(target, action);
    else if (arguments == 1)
        msgSend(target, action, sender);
    else
        msgSend(target, action, sender, event);
    return true;
}

} // namespace rt
