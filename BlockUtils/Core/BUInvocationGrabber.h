#pragma once

// A proxy that records the first message sent to it instead of delivering it: it answers
// methodSignatureForSelector: with its target's signature, and keeps the forwarded invocation,
// aimed at the target and holding its arguments, unsent. A grabber records one message only;
// a second one is a caller's error reported to the assertion handler.

#include <memory>
#include <string>

#include "runtime/Invocation.h"
#include "runtime/Proxy.h"

class BUInvocationGrabber : public rt::Proxy {
public:
    /// A grabber for `target` with nothing recorded yet.
    static std::shared_ptr<BUInvocationGrabber> grabberWithTarget(const rt::Id& target);

    const rt::Id& target() const { return m_target; }
    void setTarget(const rt::Id& target) { m_target = target; }
    /// The recorded message; null until one has been sent.
    const rt::InvocationRef& invocation() const { return m_invocation; }
    void setInvocation(const rt::InvocationRef& invocation) { m_invocation = invocation; }

    /// The target's signature for `selector`.
    rt::MethodSignatureRef methodSignatureForSelector(rt::Selector selector) const;
    /// Records `invocation` (see the top of this file).
    void forwardInvocation(const rt::InvocationRef& invocation);

    std::string className() const override { return "BUInvocationGrabber"; }

private:
    rt::Id m_target;
    rt::InvocationRef m_invocation;
};
