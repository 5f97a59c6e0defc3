/*
 * Dispatches messages. prepareCall finds the method (from lookupClass for super sends, else the
 * receiver's class), takes its signature or, when there is no method, the one forwarding supplies,
 * checks the argument count and builds the invocation. performCall then runs the implementation or
 * hands the invocation to forwardInvocation:. runImplementation wraps setters of observed keys in
 * will/did change notices. dispatchInvocation, sendWithValues and the respondsTo/conformsTo
 * helpers go through the same path.
 */
#include "runtime/Messaging.h"

#include <cstdio>

#include "foundation/Exception.h"
#include "runtime/KeyValueObserving.h"
#include "runtime/ObjectRecord.h"
#include "runtime/Protocol.h"

namespace rt {

namespace {

// The selectors the machinery itself sends (made on first use: messages may be sent while other
// files are still being initialised).
#define RT_SELECTOR(function, name)                                                                \
    Selector function()                                                                            \
    {                                                                                              \
        static const Selector selector(name);                                                      \
        return selector;                                                                           \
    }
// Each selector is built on its function's first call, never during static initialisation.
RT_SELECTOR(methodSignatureForSelectorSelector, "methodSignatureForSelector:")
RT_SELECTOR(forwardInvocationSelector, "forwardInvocation:")
RT_SELECTOR(doesNotRecognizeSelectorSelector, "doesNotRecognizeSelector:")
RT_SELECTOR(respondsToSelectorSelector, "respondsToSelector:")
RT_SELECTOR(conformsToProtocolSelector, "conformsToProtocol:")
#undef RT_SELECTOR

bool isForwardingMachinery(Selector message)
{
    // These are the selectors forwarding itself sends. When one of them has no method, forwarding
    // it would send it again, so callers raise at once instead.
    return message == methodSignatureForSelectorSelector() ||
           message == forwardInvocationSelector() || message == doesNotRecognizeSelectorSelector();
}

[[noreturn]] void raiseUnrecognized(const ns::Object& receiver, Selector message)
{
    throw ns::Exception("NSInvalidArgumentException",
                        unrecognizedSelectorReason(receiver, message));
}

// The signature a forwarded message travels with: what the receiver's
// methodSignatureForSelector: answers; without one the receiver hears
// doesNotRecognizeSelector:, which raises.
MethodSignatureRef forwardingSignature(const Id& receiver, Selector message)
{
    if (isForwardingMachinery(message))
        raiseUnrecognized(*receiver, message);
    auto signature = msgSend<std::shared_ptr<const MethodSignature>>(
        receiver, methodSignatureForSelectorSelector(), message);
    // A null signature means the receiver cannot take the message. doesNotRecognizeSelector: is
    // sent first so the receiver can raise its own exception; if it returns, the standard
    // exception is raised anyway.
    if (!signature) {
        msgSend(receiver, doesNotRecognizeSelectorSelector(), message);
        raiseUnrecognized(*receiver, message);
    }
    return signature;
}

// Runs an implementation; a setter of an observed key sends its change notices around it.
void runImplementation(const Id& receiver, const Imp& implementation, Invocation& invocation)
{
    ns::RuntimeRecord* record = receiver->runtimeRecord();
    // Checking the acquire-loaded flag first keeps the setter lookup off the path for objects
    // nobody observes.
    if (record && record->observed.load(std::memory_order_acquire)) {
        if (auto key = detail::observedKeyForSetter(*receiver, invocation.selector())) {
            willChangeValueForKey(receiver, *key);
            // If the setter throws, abandonChange drops the pending will-notice so no did-notice
            // is sent for a change that never completed. The exception is then rethrown.
            try {
                (*implementation)(receiver, invocation);
            } catch (...) {
                detail::abandonChange(receiver, *key);
                throw;
            }
            didChangeValueForKey(receiver, *key);
            return;
        }
    }
    (*implementation)(receiver, invocation);
}

} // namespace

namespace detail {

Call prepareCall(const Id& receiver, Class* lookupClass, Selector message, size_t argumentCount)
{
    noteOwner(receiver);
    Class* cls = classOf(*receiver);
    cls->ensureInitialized();
    Method* method = (lookupClass ? lookupClass : cls)->instanceMethod(message);
    Imp implementation = method ? method->implementation() : nullptr;
    MethodSignatureRef signature;
    // forwardingImp() counts as no method, so such a message goes through forwarding like an
    // absent one.
    if (implementation && implementation != forwardingImp()) {
        signature = method->signature();
    } else {
        implementation = nullptr;
        signature = forwardingSignature(receiver, message);
    }
    // Arguments 0 and 1 are the target and selector. For example, setValue:forKey: sent with 2
    // arguments needs a signature of 4; with 3 arguments it raises.
    if (signature->numberOfArguments() != argumentCount + 2) {
        throw ns::Exception("NSInvalidArgumentException",
                            std::string(message.name()) + " sent to " + cls->name() + " with " +
                                std::to_string(argumentCount) + " arguments; its signature " +
                                signature->types() + " takes " +
                                std::to_string(signature->numberOfArguments() - 2));
    }
    Call call{Invocation::make(signature), std::move(implementation)};
    call.invocation->setTarget(receiver);
    call.invocation->setSelector(message);
    return call;
}

void performCall(const Id& receiver, Call& call)
{
    // A null implementation means prepareCall chose forwarding; the invocation itself is the
    // argument of forwardInvocation:.
    if (call.implementation)
        runImplementation(receiver, call.implementation, *call.invocation);
    else
        msgSend(receiver, forwardInvocationSelector(), call.invocation);
}

} // namespace detail

// Unlike msgSend, this does no argument-count check; the invocation already carries its own
// signature.
void dispatchInvocation(const Id& receiver, Invocation& invocation)
{
    if (!receiver)
        return;
    detail::noteOwner(receiver);
    Class* cls = classOf(*receiver);
    cls->ensureInitialized();
    Imp implementation = cls->methodImplementation(invocation.selector());
    if (implementation != forwardingImp()) {
        runImplementation(receiver, implementation, invocation);
        return;
    }
    if (isForwardingMachinery(invocation.selector()))
        raiseUnrecognized(*receiver, invocation.selector());
    // shared_from_this requires the invocation to be owned by a shared_ptr.
    msgSend(receiver, forwardInvocationSelector(), invocation.shared_from_this());
}

bool respondsToSelector(const Id& object, Selector message)
{
    // A null object answers false without any message being sent.
    return object && msgSend<bool>(object, respondsToSelectorSelector(), message);
}

bool conformsToProtocol(const Id& object, const Protocol* protocol)
{
    return object && protocol &&
           msgSend<bool>(object, conformsToProtocolSelector(), protocol->object());
}

bool isKindOfClass(const ns::Object& object, const Class* cls)
{
    return cls && classOf(object)->isSubclassOf(cls);
}

ns::Value sendWithValues(const Id& receiver, Selector message,
                         const std::vector<ns::Value>& arguments)
{
    // A null receiver answers an empty Value, matching msgSend's R{} for null.
    if (!receiver)
        return ns::Value();
    detail::Call call = detail::prepareCall(receiver, nullptr, message, arguments.size());
    // Values go in after the target and selector, so argument 0 of the vector is invocation index
    // 2.
    for (size_t index = 0; index < arguments.size(); ++index)
        call.invocation->setArgument(index + 2, arguments[index]);
    detail::performCall(receiver, call);
    return call.invocation->returnValue<ns::Value>();
}

std::string unrecognizedSelectorReason(const ns::Object& receiver, Selector message)
{
    // A class object that is not a metaclass is reported by its own name with "+["; anything else
    // uses its class's name with "-[". For example, "-[Foo bar:]: unrecognized selector sent to
    // instance " followed by the address as %p prints it.
    auto* cls = dynamic_cast<const Class*>(&receiver);
    bool isClassObject = cls && !cls->isMetaClass();
    std::string name = isClassObject ? cls->name() : classOf(receiver)->name();
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&receiver));
    return std::string(isClassObject ? "+[" : "-[") + name + " " + message.name() +
           "]: unrecognized selector sent to " + (isClassObject ? "class " : "instance ") + address;
}

} // namespace rt

namespace rt::detail {

void receiverMismatch(const Id& self, const char* expected)
{
    // Names the class expected and the receiver's actual class, or "nil" for a null receiver.
    throw ns::Exception("NSInvalidArgumentException",
                        "a method of " + std::string(expected) + " was sent to " +
                            (self ? classOf(*self)->name() : std::string("nil")));
}

} // namespace rt::detail
