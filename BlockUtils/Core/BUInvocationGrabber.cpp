#include "BlockUtils/Core/BUInvocationGrabber.h"

#include "runtime/AssertionHandler.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"

namespace {

// The grabber's failures are reported as the category's that makes it.
constexpr const char* kSourceFile = "BlockUtils/Core/NSInvocation+BlockUtils";

const bool kDescribed = rt::describe<BUInvocationGrabber>(
    "BUInvocationGrabber", [](rt::ClassBuilder<BUInvocationGrabber>& grabber) {
        grabber.method<&BUInvocationGrabber::methodSignatureForSelector>(
            "methodSignatureForSelector:");
        grabber.method<&BUInvocationGrabber::forwardInvocation>("forwardInvocation:");
        grabber.property<&BUInvocationGrabber::target, &BUInvocationGrabber::setTarget>(
            "target", "T@,&,N,V_target");
        grabber.property<&BUInvocationGrabber::invocation, &BUInvocationGrabber::setInvocation>(
            "invocation", "T@\"NSInvocation\",&,N,V_invocation");
    });

} // namespace

std::shared_ptr<BUInvocationGrabber> BUInvocationGrabber::grabberWithTarget(const rt::Id& target)
{
    auto grabber = std::make_shared<BUInvocationGrabber>();
    grabber->setTarget(target);
    return grabber;
}

rt::MethodSignatureRef BUInvocationGrabber::methodSignatureForSelector(rt::Selector selector) const
{
    static const rt::Selector kSignature("methodSignatureForSelector:");
    return rt::msgSend<rt::MethodSignatureRef>(m_target, kSignature, selector);
}

void BUInvocationGrabber::forwardInvocation(const rt::InvocationRef& invocation)
{
    static const rt::Selector kForward("forwardInvocation:");
    invocation->setTarget(m_target);
    if (m_invocation)
        rt::assertionFailure(kForward, rt::handleTo(*this), kSourceFile, 31,
                             "Invalid parameter not satisfying: self.invocation == nil");
    // Kept to be sent later, without keeping what it will send: the caller keeps its arguments
    // alive, or asks for retainArguments(). Watched, so that one gone by then is sent as nil and
    // a gone target is sent nothing, never reached through a stale address.
    invocation->watchObjectArguments();
    m_invocation = invocation;
}
