/*
 * Hands out one dynamic delegate per object and protocol. The delegate and data source entries
 * derive the protocol from the receiver's class name plus a suffix, and pick the proxy class the
 * same way. Every path ends in bu_dynamicDelegateWithClass. It reads the object's association
 * keyed by the protocol pointer and only when that is empty makes and stores a proxy, inside one
 * task on a process-wide serial queue. The same functions are registered as NSObject methods for
 * the runtime, with protocol arguments unwrapped from object ids.
 */
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"

#include <exception>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "dispatch/Queue.h"
#include "foundation/Format.h"
#include "foundation/NoDestructor.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Associations.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace bddynamicdelegate {

namespace {

// Each suffix is added to a class name to form both the protocol name and the proxy class name:
// for a class Cache, "CacheDelegate" and "BDDynamicCacheDelegate".
constexpr const char* kDelegateSuffix = "Delegate";
constexpr const char* kDataSourceSuffix = "DataSource";

// The size test runs before compare, so a text shorter than the suffix is a plain mismatch and the
// offset cannot wrap below zero; an empty suffix always matches.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A null object gives null. When no protocol is found up the class chain, the assertion handler
// has already been told, and null comes back without any proxy being made.
std::shared_ptr<BDDynamicDelegate>
dynamicDelegateFor(const rt::Id& object, const std::string& suffix, const std::string& description)
{
    if (!object)
        return nullptr;
    rt::Class* cls = bd_receiverClass(*object);
    rt::Protocol* protocol = bd_classProtocol(cls, suffix, description);
    if (!protocol)
        return nullptr;
    return bu_dynamicDelegateWithClass(object, bd_dynamicDelegateClass(cls, suffix), protocol);
}

// A protocol reaches these entries as an object id; anything that is not a protocol, null
// included, becomes a null protocol.
rt::Protocol* protocolOf(const rt::Id& protocol)
{
    return dynamic_cast<rt::Protocol*>(protocol.get());
}

// The initialiser only forces the NSObject methods to be registered when the program starts; the
// flag's value is never read.
const bool kDescribed = rt::describe<ns::Object>("NSObject", [](rt::ClassBuilder<ns::Object>& cls) {
    cls.method("bu_dynamicDelegate",
               [](const rt::Id& self) -> rt::Id { return bu_dynamicDelegate(self); });
    cls.method("bu_dynamicDataSource",
               [](const rt::Id& self) -> rt::Id { return bu_dynamicDataSource(self); });
    cls.method(
        "bu_dynamicDelegateForProtocol:", [](const rt::Id& self, const rt::Id& protocol) -> rt::Id {
            return bu_dynamicDelegateForProtocol(self, protocolOf(protocol));
        });
    cls.method("bu_dynamicDelegateWithClass:forProtocol:",
               [](const rt::Id& self, rt::Class* cls, const rt::Id& protocol) -> rt::Id {
                   return bu_dynamicDelegateWithClass(self, cls, protocolOf(protocol));
               });
});

} // namespace

std::shared_ptr<BDDynamicDelegate> bu_dynamicDelegate(const rt::Id& object)
{
    return dynamicDelegateFor(object, kDelegateSuffix, "delegate");
}

std::shared_ptr<BDDynamicDelegate> bu_dynamicDataSource(const rt::Id& object)
{
    return dynamicDelegateFor(object, kDataSourceSuffix, "data source");
}

// The proxy class follows the protocol's name. A name ending in Delegate or DataSource uses the
// class found for that suffix; any other name, or a null protocol, keeps BDDynamicDelegate.
// Example: protocol "TableDataSource" on a receiver of class Table uses "BDDynamicTableDataSource"
// when that class exists.
std::shared_ptr<BDDynamicDelegate> bu_dynamicDelegateForProtocol(const rt::Id& object,
                                                                 rt::Protocol* protocol)
{
    if (!object)
        return nullptr;
    rt::Class* cls = bd_receiverClass(*object);
    rt::Class* delegateClass = rt::getClass("BDDynamicDelegate");
    std::string name = protocol ? protocol->name() : std::string();
    if (endsWith(name, kDelegateSuffix))
        delegateClass = bd_dynamicDelegateClass(cls, kDelegateSuffix);
    else if (endsWith(name, kDataSourceSuffix))
        delegateClass = bd_dynamicDelegateClass(cls, kDataSourceSuffix);
    return bu_dynamicDelegateWithClass(object, delegateClass, protocol);
}

std::shared_ptr<BDDynamicDelegate> bu_dynamicDelegateWithClass(const rt::Id& object, rt::Class* cls,
                                                               rt::Protocol* forProtocol)
{
    if (!object)
        return nullptr;
    static const rt::Selector kAlloc("alloc");
    static const rt::Selector kInitWithProtocol("initWithProtocol:");
    // The protocol pointer is the association key, so each protocol has its own proxy slot on the
    // object.
    const void* key = forProtocol;
    // A proxy once associated stays: read it on the calling thread, without a trip to the queue.
    rt::Id proxy = rt::getAssociatedObject(*object, key).asObjectOf<ns::Object>();
    if (proxy)
        return std::dynamic_pointer_cast<BDDynamicDelegate>(proxy);
    std::exception_ptr failure;
    // Look-up, creation and association are one task, so that two threads asking for the same
    // object's proxy get one proxy. What the task raises is raised again here, on the caller.
    dispatch::sync(bd_dynamicDelegateQueue(), [&] {
        try {
            // Read again inside the task, because another thread may have stored a proxy between
            // the first read and this one. A null cls leaves proxy empty, and the call returns
            // null.
            proxy = rt::getAssociatedObject(*object, key).asObjectOf<ns::Object>();
            if (proxy || !cls)
                return;
            // An init that answers nil stores nothing, and the caller gets null.
            rt::Id made = rt::msgSend<rt::Id>(cls->object(), kAlloc);
            made = rt::msgSend<rt::Id>(made, kInitWithProtocol,
                                       forProtocol ? forProtocol->object() : nullptr);
            if (!made)
                return;
            rt::setAssociatedObject(*object, key, ns::Value(made),
                                    rt::AssociationPolicy::RetainNonatomic);
            proxy = std::move(made);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    // Gives null when the associated object is not a BDDynamicDelegate.
    return std::dynamic_pointer_cast<BDDynamicDelegate>(proxy);
}

// Walks from cls up to the root class, trying each class's name plus the suffix, so a subclass's
// protocol shadows its superclass's. A null cls gives null.
rt::Protocol* bd_findClassProtocol(rt::Class* cls, const std::string& suffix)
{
    for (rt::Class* each = cls; each; each = each->superclass()) {
        if (rt::Protocol* protocol = rt::getProtocol(each->name() + suffix))
            return protocol;
    }
    return nullptr;
}

rt::Protocol* bd_classProtocol(rt::Class* cls, const std::string& suffix,
                               const std::string& description)
{
    if (rt::Protocol* protocol = bd_findClassProtocol(cls, suffix))
        return protocol;
    // The message names only the starting class and its name plus the suffix, not the superclasses
    // also tried; a null class reads "(null)".
    std::string name = cls ? cls->name() : std::string("(null)");
    rt::functionAssertionFailure(
        "bd_classProtocol", "BlockUtils/DynamicDelegate/BDDynamicDelegate", 311,
        ns::format("Specify protocol explicitly: could not determine %@ protocol for class %@ "
                   "(tried <%@>)",
                   ns::Value(description), ns::Value(name), ns::Value(name + suffix)));
    return nullptr;
}

// The same walk with "BDDynamic" in front: a subclass MyCache of Cache tries
// "BDDynamicMyCacheDelegate", then "BDDynamicCacheDelegate".
rt::Class* bd_dynamicDelegateClass(rt::Class* cls, const std::string& suffix)
{
    for (rt::Class* each = cls; each; each = each->superclass()) {
        if (rt::Class* found = rt::getClass("BDDynamic" + each->name() + suffix))
            return found;
    }
    return rt::getClass("BDDynamicDelegate");
}

// A class object that is not a metaclass is its own starting class. Any other object, a metaclass
// included, starts from the class it is an instance of.
rt::Class* bd_receiverClass(const ns::Object& object)
{
    if (auto* cls = dynamic_cast<const rt::Class*>(&object); cls && !cls->isMetaClass())
        return const_cast<rt::Class*>(cls);
    return rt::classOf(object);
}

// Made on the first call and never destroyed.
const std::shared_ptr<dispatch::Queue>& bd_dynamicDelegateQueue()
{
    static ns::NoDestructor<std::shared_ptr<dispatch::Queue>> queue(
        dispatch::makeSerialQueue("BlockUtils.DynamicDelegate.Queue"));
    return *queue;
}

} // namespace bddynamicdelegate
