#pragma once

// The class proxy of a dynamic delegate: it stands for the class methods of the dynamic delegate
// class (proxiedClass), answering the protocol's class methods with blocks and passing every
// other message to that class. A dynamic delegate answers "class" with it; it has no class proxy
// of its own, so it refuses the class-method operations (blocks for class methods are set on it
// with the ordinary ones).

#include <memory>
#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"

class BDDynamicClassDelegate : public BDDynamicDelegate {
public:
    rt::Class* proxiedClass() const { return m_proxiedClass; }
    void setProxiedClass(rt::Class* proxiedClass) { m_proxiedClass = proxiedClass; }

    bool isClassProxy() const override { return true; }

    /// Each raises as an unrecognised selector of its own.
    rt::BlockRef blockImplementationForClassMethod(rt::Selector selector) override;
    void implementClassMethod(rt::Selector selector, const rt::BlockRef& withBlock) override;
    void removeBlockImplementationForClassMethod(rt::Selector selector) override;

    /// YES for a selector with a block; otherwise the proxied class's answer.
    bool respondsToSelector(rt::Selector selector) override;
    /// The block's signature, else the proxied class's, else the root class's.
    rt::MethodSignatureRef methodSignatureForSelector(rt::Selector selector) override;
    /// Runs the block, else sends the message to the proxied class.
    void forwardInvocation(const rt::InvocationRef& invocation) override;
    /// The proxied class.
    rt::Id classAnswer() override;
    /// Equal to itself and to whatever the proxied class is equal to.
    bool isEqualTo(const rt::Id& other);
    /// The proxied class's hash.
    uintptr_t proxiedHash();

    /// The proxied class's description.
    std::string description() const override;
    std::string className() const override { return "BDDynamicClassDelegate"; }

private:
    rt::Id proxiedClassObject() const;

    rt::Class* m_proxiedClass = nullptr;
};
