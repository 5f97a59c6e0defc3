#pragma once

// Blocks: functions as objects. A block is made from a std::function and its type text (the
// block's own signature: the return type, the block itself "@?", then its arguments; derived from
// the C++ signature when not given). Its first bytes are laid out as the platform publishes a
// block's memory, so code that reads a block's signature from memory finds it:
//
//     class pointer (8 bytes) | flags (4) | reserved (4) | invoke function (8) | descriptor (8)
//     descriptor: reserved (8) | size of the block (8) | copy and dispose helpers (8 + 8, only
//                 with flag bit 25) | signature text (8, only with flag bit 30)
//
// A block is called through an invocation of its signature whose target is the block
// (Invocation::invokeWithTarget), or from C++ with callBlock().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "runtime/Implementation.h"

namespace rt {

class Block : public ns::Object {
public:
    using Body = std::function<void(Invocation& invocation)>;

    /// Flag bits of the layout.
    static constexpr int32_t kHasCopyDispose = 1 << 25;
    static constexpr int32_t kHasSignature = 1 << 30;

    /// Whether the descriptor lists copy and dispose helpers (blocks made from a function own
    /// its captured state, and say so).
    enum class Helpers { No, Yes };

    /// A block whose body reads its arguments from index 1 of the invocation; without a
    /// signature, flag bit 30 is clear.
    Block(Body body, std::optional<std::string> signature, Helpers helpers = Helpers::Yes);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    /// The address of the published layout.
    const void* layout() const { return &m_literal; }
    /// The signature text, or null.
    const char* signature() const { return m_signature ? m_signature->c_str() : nullptr; }
    /// Runs the body with an invocation of the block's signature.
    void invoke(Invocation& invocation) const;

    std::string className() const override { return "__NSMallocBlock__"; }

private:
    struct Literal {
        void* isa;
        int32_t flags;
        int32_t reserved;
        void (*invoke)(const void* literal, Invocation& invocation);
        const uint64_t* descriptor;
    };

    static void invokeLiteral(const void* literal, Invocation& invocation);

    Literal m_literal;
    // The published descriptor words, then (past anything a reader looks at) the block itself,
    // so that the invoke function finds its block from the literal.
    uint64_t m_descriptor[6] = {};
    std::optional<std::string> m_signature;
    Body m_body;
};

namespace detail {
/// An invocation of `block`'s signature with the block as target, for `argumentCount` arguments.
InvocationRef blockInvocation(const BlockRef& block, size_t argumentCount);
} // namespace detail

/// A block from a std::function: its arguments are read from the invocation as the function's
/// parameter types; `signature` defaults to the one the C++ signature gives.
template <class R, class... A>
BlockRef makeBlock(std::function<R(A...)> function, std::string signature = {})
{
    if (signature.empty()) {
        signature = encodingOf<R>() + "@?";
        ((signature += encodingOf<A>()), ...);
    }
    Block::Body body = [function = std::move(function)](Invocation& invocation) {
        detail::callWith<R, std::tuple<A...>>(invocation, 1, function);
    };
    return std::make_shared<Block>(std::move(body), std::move(signature));
}

/// A block from any callable (lambda).
template <class F> BlockRef makeBlock(F function, std::string signature = {})
{
    return makeBlock(std::function{std::move(function)}, std::move(signature));
}

/// Calls `block` with `arguments`; answers its result as an R. Raises NSInvalidArgumentException
/// for a block without a signature.
template <class R = void, class... A> R callBlock(const BlockRef& block, A&&... arguments)
{
    InvocationRef invocation = detail::blockInvocation(block, sizeof...(A));
    size_t index = 1;
    (invocation->setArgument(index++, std::forward<A>(arguments)), ...);
    block->invoke(*invocation);
    return invocation->template returnValue<R>();
}

/// A method implementation that calls `block` with the receiver, then the method's arguments
/// (imp_implementationWithBlock). The block's argument and result sizes must match the
/// method's; a mismatch raises NSInvalidArgumentException when the method runs.
Imp implementationWithBlock(const BlockRef& block);

} // namespace rt
