/*
 * Implements the class proxy's answers: a message is served by a block when one is registered for
 * its selector, and otherwise by the proxied class object, with the root class's signature as the
 * last resort. Equality, hash and description all defer to the proxied class, so the proxy can
 * stand in for it, for instance as a key. The class-method operations are refused here.
 */
#include "BlockUtils/DynamicDelegate/BDDynamicClassDelegate.h"

#include "BlockUtils/DynamicDelegate/BDBlockInvocation.h"
#include "BlockUtils/DynamicDelegate/NSMapTable+BUAdditions.h"
#include "runtime/Class.h"
#include "runtime/Invocation.h"
#include "runtime/Messaging.h"

namespace {

const rt::Selector& signatureForSelector()
{
    static const rt::Selector selector("methodSignatureForSelector:");
    return selector;
}

} // namespace

// Null while no proxied class is set; the methods below then pass this null on.
rt::Id BDDynamicClassDelegate::proxiedClassObject() const
{
    return m_proxiedClass ? m_proxiedClass->object() : nullptr;
}

// Each class-method operation raises through doesNotRecognizeSelector, naming its own selector.
rt::BlockRef BDDynamicClassDelegate::blockImplementationForClassMethod(rt::Selector)
{
    doesNotRecognizeSelector(rt::Selector("blockImplementationForClassMethod:"));
}

void BDDynamicClassDelegate::implementClassMethod(rt::Selector, const rt::BlockRef&)
{
    doesNotRecognizeSelector(rt::Selector("implementClassMethod:withBlock:"));
}

void BDDynamicClassDelegate::removeBlockImplementationForClassMethod(rt::Selector)
{
    doesNotRecognizeSelector(rt::Selector("removeBlockImplementationForClassMethod:"));
}

bool BDDynamicClassDelegate::respondsToSelector(rt::Selector selector)
{
    if (buadditions::bu_objectForSelector(invocationsBySelectors(), selector))
        return true;
    return rt::respondsToSelector(proxiedClassObject(), selector);
}

rt::MethodSignatureRef BDDynamicClassDelegate::methodSignatureForSelector(rt::Selector selector)
{
    if (auto invocation = buadditions::bu_objectForSelector(invocationsBySelectors(), selector)
                              .value()
                              .asObjectOf<BDBlockInvocation>())
        return invocation->methodSignature();
    // The proxied class's own signature: that of its class method.
    rt::Method* method = m_proxiedClass ? m_proxiedClass->classMethod(selector) : nullptr;
    // A class method backed only by the forwarding implementation is not a real one, so it falls
    // through.
    if (method && method->implementation() != rt::forwardingImp())
        return method->signature();
    // Last resort: the root class object's answer for the selector.
    return rt::msgSend<rt::MethodSignatureRef>(rt::getClass("NSObject")->object(),
                                               signatureForSelector(), selector);
}

void BDDynamicClassDelegate::forwardInvocation(const rt::InvocationRef& invocation)
{
    if (auto blockInvocation =
            buadditions::bu_objectForSelector(invocationsBySelectors(), invocation->selector())
                .value()
                .asObjectOf<BDBlockInvocation>()) {
        blockInvocation->invokeWithInvocation(invocation);
        return;
    }
    // Without a block the message goes on to the proxied class object.
    invocation->invokeWithTarget(proxiedClassObject());
}

rt::Id BDDynamicClassDelegate::classAnswer()
{
    return proxiedClassObject();
}

bool BDDynamicClassDelegate::isEqualTo(const rt::Id& other)
{
    static const rt::Selector kIsEqual("isEqual:");
    // Identity is checked first, so the proxy equals itself even without a proxied class.
    return other.get() == this || rt::msgSend<bool>(proxiedClassObject(), kIsEqual, other);
}

uintptr_t BDDynamicClassDelegate::proxiedHash()
{
    static const rt::Selector kHash("hash");
    // Matches isEqualTo, so the proxy and its class hash alike.
    return rt::msgSend<uintptr_t>(proxiedClassObject(), kHash);
}

std::string BDDynamicClassDelegate::description() const
{
    static const rt::Selector kDescription("description");
    rt::Id proxied = proxiedClassObject();
    // A missing proxied class is described as "(null)".
    return proxied ? rt::msgSend<std::string>(proxied, kDescription) : std::string("(null)");
}
