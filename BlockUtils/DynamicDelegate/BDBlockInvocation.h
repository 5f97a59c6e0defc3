#pragma once

// A block standing in for a method. From a block's own signature (read from its memory, as the
// platform publishes a block's layout) it derives the method signature a method with the same
// arguments has; a message that arrives as an invocation of that method signature is copied,
// argument by argument, into an invocation of the block, the block runs, and its result goes
// back. The dynamic delegate keeps one per selector that a block implements.
//
// A method signature and a block signature make a pair when their return types and each method
// argument from index 2 agree with the block's argument one lower, in first letter and in size,
// and the method has exactly one argument more than the block (receiver and selector against
// the block itself).

#include <memory>
#include <string>

#include "runtime/Block.h"
#include "runtime/MethodSignature.h"

class BDBlockInvocation : public ns::Object {
public:
    /// Whether one signature can serve as the method signature and the other as the block
    /// signature of one invocation (in either order).
    static bool isSignature(const rt::MethodSignatureRef& signature,
                            const rt::MethodSignatureRef& compatibleWithSignature);
    /// The block's own signature, from its memory; null when it carries none.
    static rt::MethodSignatureRef typeSignatureForBlock(const rt::BlockRef& block);
    /// The method signature for a block signature ("v@?@" gives "v@:@"); a signature that is a
    /// method's already (a selector at index 1) comes back as it is; null for null or for a
    /// signature without arguments.
    static rt::MethodSignatureRef
    methodSignatureForBlockSignature(const rt::MethodSignatureRef& signature);
    /// methodSignatureForBlockSignature of typeSignatureForBlock.
    static rt::MethodSignatureRef methodSignatureForBlock(const rt::BlockRef& block);

    /// Takes the block and both signatures as given, unchecked.
    BDBlockInvocation(rt::BlockRef block, rt::MethodSignatureRef methodSignature,
                      rt::MethodSignatureRef blockSignature);
    /// Derives both signatures from the block. A null block, or one without a signature, is a
    /// caller's error reported to the assertion handler.
    explicit BDBlockInvocation(rt::BlockRef block);
    /// Takes `methodSignature` once it pairs with the block's signature; raises
    /// NSInvalidArgumentException (user info "incompatibleMethodSignature") when it does not.
    BDBlockInvocation(rt::BlockRef block, rt::MethodSignatureRef methodSignature);

    const rt::MethodSignatureRef& methodSignature() const { return m_methodSignature; }
    const rt::BlockRef& block() const { return m_block; }
    const rt::MethodSignatureRef& blockSignature() const { return m_blockSignature; }

    /// Calls the block with the arguments of `invocation`, which must be of methodSignature().
    /// `returnValue`, when given, receives the result as an NSValue of the method's return
    /// type (null for a method returning nothing); with `setOnInvocation` the result is stored
    /// into `invocation`. Answers whether the block ran and its result was handled.
    bool invokeWithInvocation(const rt::InvocationRef& invocation, rt::Id* returnValue,
                              bool setOnInvocation) const;
    /// The same, storing the result into the invocation (what the dynamic delegate uses).
    void invokeWithInvocation(const rt::InvocationRef& invocation) const;
    /// The same, giving the result through `returnValue` only.
    bool invokeWithInvocation(const rt::InvocationRef& invocation, rt::Id* returnValue) const;

    std::string className() const override { return "BDBlockInvocation"; }

private:
    rt::MethodSignatureRef m_methodSignature;
    rt::BlockRef m_block;
    rt::MethodSignatureRef m_blockSignature;
};
