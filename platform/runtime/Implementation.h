#pragma once

// Implementations made from C++: a member function of the receiver's C++ class, or a function
// taking the receiver and the message's arguments. Arguments are read from the invocation as
// the C++ parameter types, the result written back; the method's type text follows from the
// C++ signature (encodingOf), receiver "@" and selector ":" in between.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/Class.h"
#include "runtime/Invocation.h"
#include "runtime/TypeEncoding.h"

namespace rt {

namespace detail {

template <class F> struct FunctionTraits;
template <class R, class... A> struct FunctionTraits<std::function<R(A...)>> {
    using Result = R;
    using Arguments = std::tuple<A...>;
};

template <class M> struct MemberTraits;
template <class C, class R, class... A> struct MemberTraits<R (C::*)(A...)> {
    using Owner = C;
    using Result = R;
    using Arguments = std::tuple<A...>;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const noexcept> : MemberTraits<R (C::*)(A...)> {};

template <class R, class Tuple, size_t First> struct TypesOf;
template <class R, class... A, size_t First> struct TypesOf<R, std::tuple<A...>, First> {
    static std::string text(const char* receiver)
    {
        std::string types = encodingOf<R>() + receiver;
        ((types += encodingOf<A>()), ...);
        return types;
    }
};

[[noreturn]] void receiverMismatch(const Id& self, const char* expected);

/// The receiver as the function's first parameter wants it.
template <class Self> decltype(auto) selfAs(const Id& self)
{
    using Plain = std::remove_cvref_t<Self>;
    if constexpr (std::is_same_v<Plain, Id>) {
        return self;
    } else if constexpr (IsSharedObject<Plain>::value) {
        auto cast = std::dynamic_pointer_cast<typename Plain::element_type>(self);
        if (!cast)
            receiverMismatch(self, typeid(typename Plain::element_type).name());
        return cast;
    } else {
        static_assert(std::is_lvalue_reference_v<Self>, "the receiver is a handle or a reference");
        auto* cast = dynamic_cast<Plain*>(self.get());
        if (!cast)
            receiverMismatch(self, typeid(Plain).name());
        return static_cast<Self>(*cast);
    }
}

template <class R, class... A, size_t... I, class Call>
void callWithArguments(Invocation& invocation, size_t first, Call&& call, std::tuple<A...>*,
                       std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>)
        call(invocation.argument<std::decay_t<A>>(first + I)...);
    else
        invocation.setReturnValue(call(invocation.argument<std::decay_t<A>>(first + I)...));
}

template <class R, class Tuple, class Call>
void callWith(Invocation& invocation, size_t first, Call&& call)
{
    callWithArguments<R>(invocation, first, std::forward<Call>(call), static_cast<Tuple*>(nullptr),
                         std::make_index_sequence<std::tuple_size_v<Tuple>>());
}

template <class Tuple> struct SplitFirst;
template <class First, class... Rest> struct SplitFirst<std::tuple<First, Rest...>> {
    using Head = First;
    using Tail = std::tuple<Rest...>;
};

} // namespace detail

/// The method type text of the member function `Member` ("v@:@q").
template <auto Member> std::string memberTypes()
{
    using Traits = detail::MemberTraits<decltype(Member)>;
    return detail::TypesOf<typename Traits::Result, typename Traits::Arguments, 0>::text("@:");
}

/// An implementation that calls the member function `Member` on the receiver.
template <auto Member> Imp memberImp()
{
    using Traits = detail::MemberTraits<decltype(Member)>;
    using Owner = typename Traits::Owner;
    return makeImp([](const Id& self, Invocation& invocation) {
        Owner& receiver = detail::selfAs<Owner&>(self);
        detail::callWith<typename Traits::Result, typename Traits::Arguments>(
            invocation, 2, [&](auto&&... arguments) -> decltype(auto) {
                return (receiver.*Member)(std::forward<decltype(arguments)>(arguments)...);
            });
    });
}

/// The method type text of a function taking the receiver and the arguments.
template <class F> std::string functionTypes()
{
    using Traits = detail::FunctionTraits<decltype(std::function{std::declval<F>()})>;
    using Split = detail::SplitFirst<typename Traits::Arguments>;
    return detail::TypesOf<typename Traits::Result, typename Split::Tail, 0>::text("@:");
}

/// An implementation that calls `function(receiver, arguments...)`.
template <class F> Imp functionImp(F function)
{
    using Traits = detail::FunctionTraits<decltype(std::function{function})>;
    using Split = detail::SplitFirst<typename Traits::Arguments>;
    return makeImp([function = std::move(function)](const Id& self, Invocation& invocation) {
        decltype(auto) receiver = detail::selfAs<typename Split::Head>(self);
        detail::callWith<typename Traits::Result, typename Split::Tail>(
            invocation, 2, [&](auto&&... arguments) -> decltype(auto) {
                return function(receiver, std::forward<decltype(arguments)>(arguments)...);
            });
    });
}

} // namespace rt
