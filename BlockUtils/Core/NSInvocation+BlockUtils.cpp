/*
 * Builds an invocation by letting `block` send a message to a BUInvocationGrabber for `target`.
 * The grabber stores the forwarded message as its invocation, and that invocation is returned once
 * the block has finished.
 */
#include "BlockUtils/Core/NSInvocation+BlockUtils.h"

#include "BlockUtils/Core/BUInvocationGrabber.h"
#include "runtime/AssertionHandler.h"
#include "runtime/ClassDefinition.h"

namespace blockutils {

namespace {

// The category's class, so that a failure names "+[NSInvocation ...]".
const bool kDescribed = rt::describe<rt::Invocation>("NSInvocation");

} // namespace

rt::InvocationRef bu_invocationWithTarget(const rt::Id& target,
                                          const std::function<void(const rt::Id& grabber)>& block)
{
    static const rt::Selector kMethod("bu_invocationWithTarget:block:");
    // A nil block is reported against the NSInvocation class object, as for a class method, and
    // yields no invocation.
    if (!block) {
        rt::assertionFailure(kMethod, rt::getClass("NSInvocation")->object(),
                             "BlockUtils/Core/NSInvocation+BlockUtils", 42,
                             "Invalid parameter not satisfying: block != nil");
        return nullptr;
    }
    auto grabber = BUInvocationGrabber::grabberWithTarget(target);
    block(grabber);
    return grabber->invocation();
}

} // namespace blockutils
