/*
 * Implements the dynamic delegate, a proxy that answers a protocol's methods with blocks and
 * passes the rest to a real delegate. Blocks are kept as block invocations in a table keyed by
 * selector; respondsToSelector, methodSignatureForSelector and forwardInvocation each consult that
 * table first, so a message either runs its block or falls through. Class methods live on a lazily
 * made class proxy that shares the protocol. Both classes are registered with the runtime once, at
 * static initialization.
 */
#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"

#include <cstdio>

#include "BlockUtils/DynamicDelegate/BDBlockInvocation.h"
#include "BlockUtils/DynamicDelegate/BDDynamicClassDelegate.h"
#include "BlockUtils/DynamicDelegate/NSMapTable+BUAdditions.h"
#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace {

constexpr const char* kSourceFile = "BlockUtils/DynamicDelegate/BDDynamicDelegate";

// Keys and values are both held strongly and compared as objects.
ns::MapTable makeHandlerTable()
{
    return ns::MapTable(
        ns::PointerFunctions::kStrongMemory | ns::PointerFunctions::kObjectPersonality,
        ns::PointerFunctions::kStrongMemory | ns::PointerFunctions::kObjectPersonality);
}

// Formats an address for descriptions and for the unrecognised-selector message.
std::string addressText(const void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

// Looked up once and cached; classAnswer compares classes against it.
rt::Class* dynamicDelegateClass()
{
    static rt::Class* const cls = rt::getClass("BDDynamicDelegate");
    return cls;
}

// The protocol's description of `selector`: optional class methods, required class methods,
// optional and required instance methods.
std::optional<rt::MethodDescription> declaredMethod(const rt::Protocol* protocol,
                                                    rt::Selector selector)
{
    // With no protocol nothing is declared.
    if (!protocol)
        return std::nullopt;
    // Class methods are searched before instance methods, so a selector declared both ways yields
    // its class-method description.
    for (bool isInstanceMethod : {false, true}) {
        for (bool isRequired : {false, true}) {
            if (auto found = protocol->methodDescription(selector, isRequired, isInstanceMethod))
                return found;
        }
    }
    return std::nullopt;
}

// Describes the messages a dynamic delegate class and its class proxy answer themselves.
template <class T> void describeProxyMethods(rt::ClassBuilder<T>& cls)
{
    cls.template method<&T::isClassProxy>("isClassProxy");
    cls.template method<&T::blockImplementationForClassMethod>(
        "blockImplementationForClassMethod:");
    cls.template method<&T::implementClassMethod>("implementClassMethod:withBlock:");
    cls.template method<&T::removeBlockImplementationForClassMethod>(
        "removeBlockImplementationForClassMethod:");
    cls.template method<&T::respondsToSelector>("respondsToSelector:");
    cls.template method<&T::methodSignatureForSelector>("methodSignatureForSelector:");
    cls.template method<&T::forwardInvocation>("forwardInvocation:");
    // Answered by classAnswer and registered with an explicit type string.
    cls.method(
        "class", [](T& self) { return self.classAnswer(); }, "#@:");
    cls.method("description", [](T& self) { return self.description(); });
}

// Runs once during static initialization, registering the dynamic delegate and then its class
// proxy.
const bool kDescribed = [] {
    rt::describe<BDDynamicDelegate>(
        "BDDynamicDelegate", [](rt::ClassBuilder<BDDynamicDelegate>& cls) {
            cls.method("initWithProtocol:",
                       [](const std::shared_ptr<BDDynamicDelegate>& self, const rt::Id& protocol) {
                           // An argument that is not a protocol arrives as a null protocol.
                           self->initWithProtocol(dynamic_cast<rt::Protocol*>(protocol.get()));
                           return rt::Id(self);
                       });
            cls.method<&BDDynamicDelegate::blockImplementationForMethod>(
                "blockImplementationForMethod:");
            cls.method<&BDDynamicDelegate::implementMethod>("implementMethod:withBlock:");
            cls.method<&BDDynamicDelegate::removeBlockImplementationForMethod>(
                "removeBlockImplementationForMethod:");
            cls.method<&BDDynamicDelegate::realDelegate>("realDelegate");
            cls.method<&BDDynamicDelegate::setRealDelegate>("setRealDelegate:");
            cls.method("protocol", [](BDDynamicDelegate& self) {
                return self.protocol() ? self.protocol()->object() : nullptr;
            });
            // Both tables are exposed boxed in values.
            cls.method("handlers",
                       [](BDDynamicDelegate& self) { return ns::Value(self.handlers()); });
            cls.method("invocationsBySelectors", [](BDDynamicDelegate& self) {
                return ns::Value(self.invocationsBySelectors());
            });
            cls.method("classProxy",
                       [](BDDynamicDelegate& self) -> rt::Id { return self.classProxy(); });
            cls.method("setClassProxy:", [](BDDynamicDelegate& self, const rt::Id& classProxy) {
                // Anything that is not a class proxy clears the slot, and the next classProxy call
                // makes a fresh one.
                self.setClassProxy(std::dynamic_pointer_cast<BDDynamicClassDelegate>(classProxy));
            });
            cls.method<&BDDynamicDelegate::conformsToProtocol>("conformsToProtocol:");
            cls.method<&BDDynamicDelegate::doesNotRecognizeSelector>("doesNotRecognizeSelector:");
            describeProxyMethods(cls);
            // The class object describes itself with a fixed name.
            cls.classMethod("description",
                            [](const rt::Id&) { return std::string("BDDynamicDelegate"); });
        });
    // The class proxy adds equality, hashing and its proxied class on top of the shared proxy
    // messages.
    rt::describe<BDDynamicClassDelegate>(
        "BDDynamicClassDelegate", [](rt::ClassBuilder<BDDynamicClassDelegate>& cls) {
            cls.method<&BDDynamicClassDelegate::isEqualTo>("isEqual:");
            cls.method<&BDDynamicClassDelegate::proxiedHash>("hash");
            cls.method("proxiedClass",
                       [](BDDynamicClassDelegate& self) { return self.proxiedClass(); });
            cls.method("setProxiedClass:", [](BDDynamicClassDelegate& self, rt::Class* proxied) {
                self.setProxiedClass(proxied);
            });
            describeProxyMethods(cls);
        });
    return true;
}();

} // namespace

// Both tables exist from construction, so lookups always find a table.
BDDynamicDelegate::BDDynamicDelegate()
    : m_handlers(makeHandlerTable()),
      m_invocationsBySelectors(buadditions::bu_selectorsToStrongObjectsMapTable())
{}

BDDynamicDelegate::~BDDynamicDelegate() = default;

void BDDynamicDelegate::initWithProtocol(rt::Protocol* protocol)
{
    m_protocol = protocol;
    // Fresh tables replace the old ones, so blocks implemented before this call are dropped.
    m_handlers = makeHandlerTable();
    m_invocationsBySelectors = buadditions::bu_selectorsToStrongObjectsMapTable();
}

std::shared_ptr<BDDynamicClassDelegate> BDDynamicDelegate::classProxy()
{
    std::lock_guard lock(m_classProxyMutex);
    // Made on first request under the mutex, so concurrent callers get one proxy.
    if (!m_classProxy) {
        auto made = std::make_shared<BDDynamicClassDelegate>();
        // The proxy takes the protocol as it is now; a later initWithProtocol on this object does
        // not reach it.
        made->initWithProtocol(m_protocol);
        // It proxies this object's actual class, which may be a subclass.
        made->setProxiedClass(rt::classOf(*this));
        m_classProxy = std::move(made);
    }
    return m_classProxy;
}

void BDDynamicDelegate::setClassProxy(std::shared_ptr<BDDynamicClassDelegate> classProxy)
{
    std::lock_guard lock(m_classProxyMutex);
    m_classProxy = std::move(classProxy);
}

rt::BlockRef BDDynamicDelegate::blockImplementationForMethod(rt::Selector selector) const
{
    auto invocation = buadditions::bu_objectForSelector(m_invocationsBySelectors, selector)
                          .value()
                          .asObjectOf<BDBlockInvocation>();
    // Null when the selector has no block or its entry is not a block invocation.
    return invocation ? invocation->block() : nullptr;
}

void BDDynamicDelegate::implementMethod(rt::Selector selector, const rt::BlockRef& withBlock)
{
    // Reported; when the handler returns, the table is left unchanged.
    if (selector.isNull()) {
        rt::functionAssertionFailure("-[BDDynamicDelegate implementMethod:withBlock:]", kSourceFile,
                                     181, "Attempt to implement or remove NULL selector");
        return;
    }
    // A null block removes the selector's entry; this is how removal is done.
    if (!withBlock) {
        buadditions::bu_removeObjectForSelector(m_invocationsBySelectors, selector);
        return;
    }
    // The class proxy looks up class methods in the protocol, the delegate itself instance
    // methods.
    bool isInstanceMethod = !isClassProxy();
    std::optional<rt::MethodDescription> declared;
    // Required declarations are searched before optional ones.
    if (m_protocol) {
        declared = m_protocol->methodDescription(selector, true, isInstanceMethod);
        if (!declared)
            declared = m_protocol->methodDescription(selector, false, isInstanceMethod);
    }
    std::shared_ptr<BDBlockInvocation> invocation;
    if (declared) {
        // A declared selector takes the protocol's types, and this constructor raises when the
        // block's signature does not pair with them.
        invocation = std::make_shared<BDBlockInvocation>(
            withBlock, rt::MethodSignature::make(declared->types));
    } else {
        invocation = std::make_shared<BDBlockInvocation>(withBlock);
        // A block without a signature was reported; with a handler that returns, it is not
        // registered, as nothing could call it.
        if (!invocation->methodSignature())
            return;
    }
    // Replaces any block already set for the selector.
    buadditions::bu_setObject(m_invocationsBySelectors, ns::Value(invocation), selector);
}

void BDDynamicDelegate::removeBlockImplementationForMethod(rt::Selector selector)
{
    // Removal is implementMethod with no block.
    implementMethod(selector, nullptr);
}

// Class-method operations work on the class proxy's own table.
rt::BlockRef BDDynamicDelegate::blockImplementationForClassMethod(rt::Selector selector)
{
    return classProxy()->blockImplementationForMethod(selector);
}

void BDDynamicDelegate::implementClassMethod(rt::Selector selector, const rt::BlockRef& withBlock)
{
    classProxy()->implementMethod(selector, withBlock);
}

void BDDynamicDelegate::removeBlockImplementationForClassMethod(rt::Selector selector)
{
    classProxy()->removeBlockImplementationForMethod(selector);
}

bool BDDynamicDelegate::respondsToSelector(rt::Selector selector)
{
    if (buadditions::bu_objectForSelector(m_invocationsBySelectors, selector))
        return true;
    // Messages the class itself implements count too, before the real delegate is asked.
    if (rt::classOf(*this)->respondsToSelector(selector))
        return true;
    // Only a selector the protocol declares is answered for the real delegate.
    return declaredMethod(m_protocol, selector) && rt::respondsToSelector(realDelegate(), selector);
}

// Order of sources: block, real delegate, own non-forwarding method, protocol declaration, root
// class.
rt::MethodSignatureRef BDDynamicDelegate::methodSignatureForSelector(rt::Selector selector)
{
    static const rt::Selector kSignatureFor("methodSignatureForSelector:");
    if (auto invocation = buadditions::bu_objectForSelector(m_invocationsBySelectors, selector)
                              .value()
                              .asObjectOf<BDBlockInvocation>())
        return invocation->methodSignature();
    if (rt::Id delegate = realDelegate()) {
        // A real delegate with no signature for the selector is skipped.
        if (auto signature = rt::msgSend<rt::MethodSignatureRef>(delegate, kSignatureFor, selector))
            return signature;
    }
    rt::Method* own = rt::classOf(*this)->instanceMethod(selector);
    // An implementation that is only the forwarding one does not count as the class's own.
    if (own && own->implementation() != rt::forwardingImp())
        return own->signature();
    // A protocol method that nothing answers still has a signature, so that a message sent
    // anyway is dropped rather than refused.
    if (auto declared = declaredMethod(m_protocol, selector))
        return rt::MethodSignature::make(declared->types);
    // Nothing else knows the selector, so the root class object decides.
    return rt::msgSend<rt::MethodSignatureRef>(rt::getClass("NSObject")->object(), kSignatureFor,
                                               selector);
}

// A block runs first; else the real delegate gets the message if it responds; otherwise nothing is
// done with it.
void BDDynamicDelegate::forwardInvocation(const rt::InvocationRef& invocation)
{
    rt::Selector selector = invocation->selector();
    if (auto blockInvocation = buadditions::bu_objectForSelector(m_invocationsBySelectors, selector)
                                   .value()
                                   .asObjectOf<BDBlockInvocation>()) {
        blockInvocation->invokeWithInvocation(invocation);
        return;
    }
    rt::Id delegate = realDelegate();
    if (rt::respondsToSelector(delegate, selector))
        invocation->invokeWithTarget(delegate);
}

bool BDDynamicDelegate::conformsToProtocol(const rt::Id& protocol)
{
    // Only the protocol this delegate was made with matches by identity; any other is answered by
    // NSProxy's own conformsToProtocol: for this object.
    if (protocol && protocol.get() == m_protocol)
        return true;
    static const rt::Selector kConformsTo("conformsToProtocol:");
    return rt::msgSendSuper<bool>(rt::idOf(*this), rt::getClass("NSProxy"), kConformsTo, protocol);
}

void BDDynamicDelegate::doesNotRecognizeSelector(rt::Selector selector)
{
    // Raises with a message of the form "-[Class selector]: unrecognized selector sent to instance
    // <address>".
    throw ns::Exception("NSInvalidArgumentException",
                        "-[" + rt::classOf(*this)->name() + " " + selector.name() +
                            "]: unrecognized selector sent to instance " + addressText(this));
}

rt::Id BDDynamicDelegate::classAnswer()
{
    rt::Class* cls = rt::classOf(*this);
    // The base class and its direct subclasses answer with the class proxy; a class two or more
    // levels below answers with its own class object.
    if (cls == dynamicDelegateClass() || cls->superclass() == dynamicDelegateClass())
        return classProxy();
    return cls->object();
}

std::string BDDynamicDelegate::description() const
{
    // Shows the address and the protocol's name, or "(null)" without a protocol.
    return "<BDDynamicDelegate:" + addressText(this) +
           "; protocol = " + (m_protocol ? m_protocol->name() : std::string("(null)")) + ">";
}
