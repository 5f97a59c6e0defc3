#pragma once

// Sending messages. msgSend(receiver, selector, arguments...) finds the method in the
// receiver's class (sending +initialize first when the class has not had it), puts the
// arguments into an invocation of the method's signature and runs the implementation; the
// result comes back as R. A message to null does nothing and answers R{}.
//
// A selector without a method is forwarded: the receiver is asked
// methodSignatureForSelector:; with a signature, the message goes to forwardInvocation: as an
// invocation; without one, to doesNotRecognizeSelector:, which raises
// NSInvalidArgumentException "-[Class selector]: unrecognized selector sent to instance 0x…".

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "runtime/Class.h"
#include "runtime/Id.h"
#include "runtime/Invocation.h"
#include "runtime/Selector.h"

namespace rt {

namespace detail {

/// A message about to be sent: its invocation (target and selector set) and what runs it
/// (null: the message is forwarded).
struct Call {
    InvocationRef invocation;
    Imp implementation;
};
/// Finds what answers `selector` from `lookupClass` (null: the receiver's class) and makes the
/// invocation for `argumentCount` arguments.
Call prepareCall(const Id& receiver, Class* lookupClass, Selector selector, size_t argumentCount);
void performCall(const Id& receiver, Call& call);

template <class R, class... Args>
R send(const Id& receiver, Class* lookupClass, Selector selector, Args&&... arguments)
{
    if (!receiver) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    Call call = prepareCall(receiver, lookupClass, selector, sizeof...(Args));
    size_t index = 2;
    (call.invocation->setArgument(index++, std::forward<Args>(arguments)), ...);
    performCall(receiver, call);
    if constexpr (!std::is_void_v<R>)
        return call.invocation->template returnValue<R>();
}

} // namespace detail

/// Sends `selector` with `arguments` to `receiver`; answers the result as an R.
template <class R = void, class... Args>
R msgSend(const Id& receiver, Selector selector, Args&&... arguments)
{
    return detail::send<R>(receiver, nullptr, selector, std::forward<Args>(arguments)...);
}

/// Sends `selector` to `receiver` as to an instance of `superclass` (the method lookup starts
/// there): how a replacement calls the implementation it replaced in a superclass.
template <class R = void, class... Args>
R msgSendSuper(const Id& receiver, Class* superclass, Selector selector, Args&&... arguments)
{
    return detail::send<R>(receiver, superclass, selector, std::forward<Args>(arguments)...);
}

/// Asks `object` respondsToSelector: (a message: proxies answer for what they stand for).
bool respondsToSelector(const Id& object, Selector selector);

/// Sends `selector` to `delegate` when it answers respondsToSelector: for it; answers whether it
/// was sent. How the platform's classes send their delegate messages.
template <class... Args>
bool sendIfResponds(const Id& delegate, Selector selector, Args&&... arguments)
{
    if (!respondsToSelector(delegate, selector))
        return false;
    msgSend(delegate, selector, std::forward<Args>(arguments)...);
    return true;
}

/// Asks `delegate` `selector` when it responds; none when it does not.
template <class R, class... Args>
std::optional<R> askIfResponds(const Id& delegate, Selector selector, Args&&... arguments)
{
    if (!respondsToSelector(delegate, selector))
        return std::nullopt;
    return msgSend<R>(delegate, selector, std::forward<Args>(arguments)...);
}

/// Runs an invocation as a message to `receiver` (invokeWithTarget: without the block case).
void dispatchInvocation(const Id& receiver, Invocation& invocation);

/// Asks `object` conformsToProtocol:.
bool conformsToProtocol(const Id& object, const Protocol* protocol);
/// Whether `object`'s runtime class is `cls` or inherits from it (no message is sent).
bool isKindOfClass(const ns::Object& object, const Class* cls);

/// Sends `selector` with arguments and result as values, converted to and from the types of the
/// method's signature (numbers, objects and boxes; structures as EncodedValue objects).
ns::Value sendWithValues(const Id& receiver, Selector selector,
                         const std::vector<ns::Value>& arguments);

/// The unrecognised-selector text: "-[Class selector]: unrecognized selector sent to instance
/// 0x…" ("+[…] … sent to class 0x…" for a class object).
std::string unrecognizedSelectorReason(const ns::Object& receiver, Selector selector);

} // namespace rt
