#pragma once

// The dynamic delegate: a proxy that stands in as the delegate (or data source) of one object for
// one protocol. Each protocol message it receives is answered by the block registered for its
// selector, else passed on to the real delegate the application assigned (held weakly), else
// dropped. An object has at most one per protocol (NSObject+BDDynamicDelegate.h makes and keeps
// it); the block delegate properties (NSObject+BDBlockDelegate.h) install it as the object's
// delegate.
//
// Subclasses named "BDDynamic" + a class name + "Delegate" or "DataSource" serve the objects of
// that class: they implement protocol methods as methods of their runtime class (which then
// answer before any forwarding), typically passing the message to realDelegate() first and then
// calling blockImplementationForMethod() of their own selector and the blocks kept in handlers().
// A subclass is a C++ subclass described to the runtime under its name (rt::describe); it is made
// by its default constructor and initWithProtocol().
//
// Everything but the creation of an object's proxy is unguarded: a proxy is used from the thread
// that owns its object (the main thread for the platform's interface objects).

#include <memory>
#include <mutex>
#include <string>

#include "foundation/MapTable.h"
#include "runtime/Block.h"
#include "runtime/Proxy.h"
#include "runtime/WeakReference.h"

namespace rt {
class Class;
class Protocol;
} // namespace rt

class BDDynamicClassDelegate;

class BDDynamicDelegate : public rt::Proxy, public std::enable_shared_from_this<BDDynamicDelegate> {
public:
    BDDynamicDelegate();
    ~BDDynamicDelegate() override;

    /// Sets the protocol served and makes the empty handler and block tables
    /// (initWithProtocol:).
    void initWithProtocol(rt::Protocol* protocol);

    rt::Protocol* protocol() const { return m_protocol; }
    /// A table (strong keys of any kind, strong values) for the subclasses' own use, such as
    /// blocks by button index; this class never reads it.
    ns::MapTable& handlers() { return m_handlers; }
    /// The delegate the application assigned; null when none, or once it has gone.
    rt::Id realDelegate() const { return m_realDelegate.load(); }
    void setRealDelegate(const rt::Id& realDelegate) { m_realDelegate.store(realDelegate); }
    /// The proxy for the protocol's class methods, made on first use.
    std::shared_ptr<BDDynamicClassDelegate> classProxy();
    void setClassProxy(std::shared_ptr<BDDynamicClassDelegate> classProxy);
    /// Selector to BDBlockInvocation, one entry per selector a block implements.
    const ns::MapTable& invocationsBySelectors() const { return m_invocationsBySelectors; }
    virtual bool isClassProxy() const { return false; }

    /// The block registered for `selector`, or null.
    rt::BlockRef blockImplementationForMethod(rt::Selector selector) const;
    /// Registers `withBlock` for `selector`, replacing any earlier one; null removes it. For a
    /// selector the protocol declares (instance methods; class methods for a class proxy) the
    /// block must fit the declared types, else NSInvalidArgumentException and the earlier entry
    /// stays; for another selector the block's own signature makes the method's. A null
    /// selector is reported to the assertion handler.
    void implementMethod(rt::Selector selector, const rt::BlockRef& withBlock);
    void removeBlockImplementationForMethod(rt::Selector selector);
    /// The three operations on the class proxy, for the protocol's class methods.
    virtual rt::BlockRef blockImplementationForClassMethod(rt::Selector selector);
    virtual void implementClassMethod(rt::Selector selector, const rt::BlockRef& withBlock);
    virtual void removeBlockImplementationForClassMethod(rt::Selector selector);

    // What the proxy answers to the runtime's questions (the methods of its runtime class).
    /// YES for a selector with a block, one the proxy's runtime class implements, or one the
    /// protocol declares and the real delegate responds to.
    virtual bool respondsToSelector(rt::Selector selector);
    /// The block's signature, else the real delegate's, else the proxy's own class's, else the
    /// protocol's, else the root class's (null for a selector nobody knows).
    virtual rt::MethodSignatureRef methodSignatureForSelector(rt::Selector selector);
    /// Runs the block, else sends the message to a real delegate that responds, else drops it.
    virtual void forwardInvocation(const rt::InvocationRef& invocation);
    /// YES for the proxy's protocol; otherwise what the base proxy answers.
    virtual bool conformsToProtocol(const rt::Id& protocol);
    /// Raises NSInvalidArgumentException "-[Class selector]: unrecognized selector sent to
    /// instance 0x…".
    [[noreturn]] void doesNotRecognizeSelector(rt::Selector selector);
    /// What "class" answers: the class proxy for BDDynamicDelegate and its direct subclasses, so
    /// that class-level questions reach it; the real class for deeper subclasses.
    virtual rt::Id classAnswer();

    /// "<BDDynamicDelegate:0x…; protocol = Name>".
    std::string description() const override;
    std::string className() const override { return "BDDynamicDelegate"; }

private:
    rt::Protocol* m_protocol = nullptr;
    ns::MapTable m_handlers;
    rt::WeakReference m_realDelegate;
    std::mutex m_classProxyMutex;
    std::shared_ptr<BDDynamicClassDelegate> m_classProxy;
    ns::MapTable m_invocationsBySelectors;
};
