// The root classes NSObject and NSProxy and the protocol NSObject: the methods every object
// answers (identity, class questions, forwarding, copying, key-value coding and observation,
// dealloc) and the few a proxy answers itself.

#include <cstdint>
#include <cstdio>

#include "foundation/Exception.h"
#include "runtime/BoxedValue.h"
#include "runtime/ClassDefinition.h"
#include "runtime/KeyValueObserving.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "runtime/Proxy.h"

namespace rt {

namespace {

Class* asClass(const Id& self)
{
    // Class methods get the class object as self; for any other object this yields null.
    return dynamic_cast<Class*>(self.get());
}

std::string addressText(const void* address)
{
    char text[32];
    // snprintf truncates to the buffer's 32 characters; the text only goes into exception
    // messages.
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

[[noreturn]] void unrecognized(const Id& self, Selector selector)
{
    // Reached from doesNotRecognizeSelector:, which NSObject's default forwardInvocation: sends.
    throw ns::Exception("NSInvalidArgumentException", unrecognizedSelectorReason(*self, selector));
}

[[noreturn]] void notCompliant(const Id& self, const char* method, const std::string& key)
{
    // For key colour on a Lamp, the reason puts the class name and address in angle brackets and
    // ends "...not key value coding-compliant for the key colour.".
    throw ns::Exception(
        "NSUnknownKeyException",
        "[<" + classOf(*self)->name() + " " + addressText(self.get()) + "> " + method +
            "]: this class is not key value coding-compliant for the key " + key + ".");
}

// Methods both roots answer the same way.
template <class T> void identityMethods(ClassBuilder<T>& root)
{
    // Written once as a template so that NSObject and NSProxy answer these messages identically;
    // class answers whatever classOf finds for the object.
    root.method("class", [](const Id& self) -> Class* { return classOf(*self); });
    root.method("self", [](const Id& self) { return self; });
    // The address as an integer, consistent with NSProxy's identity isEqual:.
    root.method("hash", [](const Id& self) { return reinterpret_cast<uintptr_t>(self.get()); });
    root.method("respondsToSelector:", [](const Id& self, Selector selector) {
        return classOf(*self)->respondsToSelector(selector);
    });
    root.method("conformsToProtocol:", [](const Id& self, const Id& protocol) {
        return classOf(*self)->conformsToProtocol(dynamic_cast<Protocol*>(protocol.get()));
    });
    root.method("doesNotRecognizeSelector:",
                [](const Id& self, Selector selector) { unrecognized(self, selector); });
    // Empty: the runtime sends dealloc when an object ends, and the root has nothing of its own to
    // release.
    root.method("dealloc", [](const Id&) {});
    // Class methods of the root: the class object answers for itself.
    root.classMethod("class", [](const Id& self) { return asClass(self); });
    root.classMethod("superclass",
                     [](const Id& self) -> Class* { return asClass(self)->superclass(); });
    root.classMethod("description", [](const Id& self) { return asClass(self)->name(); });
    root.classMethod("initialize", [](const Id&) {});
    root.classMethod("load", [](const Id&) {});
    // createInstance answers null for a class that makes no instances; that case raises
    // NSInvalidArgumentException here instead of handing out a null object.
    root.classMethod("alloc", [](const Id& self) {
        Class* cls = asClass(self);
        Id instance = cls->createInstance();
        if (!instance)
            throw ns::Exception("NSInvalidArgumentException",
                                "+[" + cls->name() + " alloc]: the class makes no instances");
        return instance;
    });
    root.classMethod("instancesRespondToSelector:", [](const Id& self, Selector selector) {
        return asClass(self)->respondsToSelector(selector);
    });
    root.classMethod("instanceMethodSignatureForSelector:",
                     [](const Id& self, Selector selector) -> MethodSignatureRef {
                         // A method whose implementation is the forwarding one counts as
                         // unanswered, so no signature is reported. methodSignatureForSelector:
                         // below uses the same rule.
                         Method* method = asClass(self)->instanceMethod(selector);
                         if (!method || method->implementation() == forwardingImp())
                             return nullptr;
                         return method->signature();
                     });
    root.classMethod("isSubclassOfClass:", [](const Id& self, Class* other) {
        return asClass(self)->isSubclassOf(other);
    });
    root.classMethod("conformsToProtocol:", [](const Id& self, const Id& protocol) {
        return asClass(self)->conformsToProtocol(dynamic_cast<Protocol*>(protocol.get()));
    });
}

void describeNSObject(ClassBuilder<ns::Object>& root)
{
    identityMethods(root);
    root.method("isProxy", [](const Id&) { return false; });
    root.method("isEqual:", [](const Id& self, const Id& other) {
        // A null other is never equal. The same pointer is equal without a call. Otherwise the
        // object's C++ isEqual decides.
        return other && (self.get() == other.get() || self->isEqual(*other));
    });
    root.method("description", [](const Id& self) { return self->description(); });
    root.method("isKindOfClass:",
                [](const Id& self, Class* cls) { return isKindOfClass(*self, cls); });
    root.method("isMemberOfClass:",
                [](const Id& self, Class* cls) { return classOf(*self) == cls; });
    root.method(
        "methodSignatureForSelector:", [](const Id& self, Selector selector) -> MethodSignatureRef {
            Method* method = classOf(*self)->instanceMethod(selector);
            if (!method || method->implementation() == forwardingImp())
                return nullptr;
            return method->signature();
        });
    root.method("forwardInvocation:", [](const Id& self, const InvocationRef& invocation) {
        // Ends in doesNotRecognizeSelector:, which throws, so a message forwarded to an NSObject
        // that does not override this raises NSInvalidArgumentException.
        msgSend(self, Selector("doesNotRecognizeSelector:"), invocation->selector());
    });
    root.method("init", [](const Id& self) { return self; });
    root.method("copy", [](const Id& self) {
        // Passes a null zone, so a class gains copy by implementing copyWithZone: alone.
        return msgSend<Id>(self, Selector("copyWithZone:"), static_cast<void*>(nullptr));
    });
    root.classMethod("new", [](const Id& self) {
        // Both steps are sent as messages, so a class's own alloc and init overrides are used.
        Id instance = msgSend<Id>(self, Selector("alloc"));
        return msgSend<Id>(instance, Selector("init"));
    });

    root.method("valueForKey:",
                [](const Id& self, const std::string& key) { return valueForKey(self, key); });
    root.method("setValue:forKey:",
                [](const Id& self, const ns::Value& value, const std::string& key) {
                    setValueForKey(self, value, key);
                });
    root.method("valueForUndefinedKey:", [](const Id& self, const std::string& key) -> ns::Value {
        // notCompliant never returns, so no value is made here; a class supplies values for
        // unknown keys by overriding this.
        notCompliant(self, "valueForUndefinedKey:", key);
    });
    root.method("setValue:forUndefinedKey:",
                [](const Id& self, const ns::Value&, const std::string& key) {
                    notCompliant(self, "setValue:forUndefinedKey:", key);
                });
    root.method("addObserver:forKeyPath:options:context:",
                [](const Id& self, const Id& observer, const std::string& keyPath,
                   unsigned long options, void* context) {
                    // The options arrive as unsigned long and are narrowed to unsigned for
                    // addObserver.
                    addObserver(self, observer, keyPath, static_cast<unsigned>(options), context);
                });
    root.method("removeObserver:forKeyPath:",
                [](const Id& self, const Id& observer, const std::string& keyPath) {
                    // A null observer is ignored rather than raising.
                    if (observer)
                        removeObserver(self, *observer, keyPath);
                });
    root.method("removeObserver:forKeyPath:context:",
                [](const Id& self, const Id& observer, const std::string& keyPath, void* context) {
                    if (observer)
                        removeObserver(self, *observer, keyPath, context);
                });
    root.method("willChangeValueForKey:",
                [](const Id& self, const std::string& key) { willChangeValueForKey(self, key); });
    root.method("didChangeValueForKey:",
                [](const Id& self, const std::string& key) { didChangeValueForKey(self, key); });
    root.method("observeValueForKeyPath:ofObject:change:context:",
                [](const Id& self, const std::string& keyPath, const Id& object,
                   const ns::Dictionary& change, void* context) {
                    // Raises unless the observer's class overrides this, so an object registered
                    // as an observer needs its own implementation.
                    throw ns::Exception(
                        "NSInternalInconsistencyException",
                        "<" + classOf(*self)->name() + ": " + addressText(self.get()) +
                            ">: An -observeValueForKeyPath:ofObject:change:context: message was "
                            "received but not handled.\nKey path: " +
                            keyPath + "\nObserved object: " +
                            (object ? object->description() : std::string("(null)")) +
                            "\nChange: " + ns::Value(change).description() +
                            "\nContext: " + addressText(context));
                });
    // Both roots adopt the NSObject protocol described in describeRootClasses.
    root.conformsTo("NSObject");
}

void describeNSProxy(ClassBuilder<Proxy>& root)
{
    identityMethods(root);
    root.method("isProxy", [](const Id&) { return true; });
    // Identity only, unlike NSObject's isEqual:, which also asks the C++ isEqual.
    root.method("isEqual:",
                [](const Id& self, const Id& other) { return self.get() == other.get(); });
    root.method("description", [](const Id& self) {
        return "<" + classOf(*self)->name() + ": " + addressText(self.get()) + ">";
    });
    // Throws together with forwardInvocation: below, so a proxy subclass has to supply both to
    // forward anything.
    root.method("methodSignatureForSelector:", [](const Id& self, Selector) -> MethodSignatureRef {
        throw ns::Exception("NSInvalidArgumentException",
                            "-[" + classOf(*self)->name() +
                                " methodSignatureForSelector:] called!");
    });
    root.method("forwardInvocation:", [](const Id& self, const InvocationRef&) {
        throw ns::Exception("NSInvalidArgumentException",
                            "-[" + classOf(*self)->name() + " forwardInvocation:] called!");
    });
    root.conformsTo("NSObject");
}

} // namespace

namespace detail {

void describeRootClasses()
{
    // Each types text is the return type, then the receiver @ and the selector :, then the
    // arguments; "B@:#" is a BOOL answer taking one class.
    describeProtocol("NSObject", [](ProtocolBuilder& protocol) {
        protocol.required("isEqual:", "B@:@")
            .required("hash", "Q@:")
            .required("class", "#@:")
            .required("self", "@@:")
            .required("isKindOfClass:", "B@:#")
            .required("isMemberOfClass:", "B@:#")
            .required("respondsToSelector:", "B@::")
            .required("conformsToProtocol:", "B@:@")
            .required("description", "@@:")
            .required("isProxy", "B@:");
    });
    ClassOptions root;
    // Both roots are described with these same options.
    root.superclass = "";
    // NSObject and NSProxy are described here after the NSObject protocol both of them adopt.
    describe<ns::Object>("NSObject", describeNSObject, root);
    describe<Proxy>("NSProxy", describeNSProxy, root);
}

} // namespace detail

} // namespace rt
