/*
 * Implements the block invocation: static helpers read a block's signature out of its memory and
 * build or check the matching method signature, the constructors fix the method and block
 * signatures once, and invokeWithInvocation copies each argument of an incoming method invocation
 * into a fresh invocation of the block, runs it and hands back the result. Within one call, every
 * argument and the result pass through a single scratch buffer that is resized for each copy.
 */
#include "BlockUtils/DynamicDelegate/BDBlockInvocation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/Exception.h"
#include "runtime/AssertionHandler.h"
#include "runtime/BoxedValue.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Invocation.h"

namespace {

constexpr const char* kSourceFile = "BlockUtils/DynamicDelegate/BDBlockInvocation";
constexpr const char* kInvalidParameter = "Invalid parameter not satisfying: ";

const bool kDescribed = rt::describe<BDBlockInvocation>("BDBlockInvocation");

// The first words of a block as the platform publishes them.
struct BlockLiteral {
    void* isa;
    int32_t flags;
    int32_t reserved;
    void* invoke;
    // The descriptor is read as a run of 64-bit words, one per field.
    const uint64_t* descriptor;
};
// Set when the descriptor holds copy and dispose helpers, which come before the signature pointer.
constexpr int32_t kHasCopyDisposeFlag = 1 << 25;
// Set only when the descriptor carries a type signature at all.
constexpr int32_t kHasSignatureFlag = 1 << 30;

// Types are compared by their first character only, so two struct types agree on '{' whatever
// their members; sizes are checked separately. An empty type gives NUL.
char firstLetter(const std::string& type)
{
    return type.empty() ? '\0' : type.front();
}

// One scratch buffer serves every copy. It is sized for both sides of a copy, so that a pair of
// signatures taken unchecked never makes a copy read or write past it.
bool resizeScratch(std::vector<std::byte>& buffer, size_t size)
{
    try {
        // At least one byte, so data() points at real storage even for a zero size; every byte
        // starts at zero.
        buffer.assign(std::max<size_t>(size, 1), std::byte{0});
        return true;
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported to the caller as false instead of propagating.
        return false;
    }
}

// Gives the runtime handle of this object for assertion reports, which const methods make too.
rt::Id selfHandle(const BDBlockInvocation& invocation)
{
    return rt::handleTo(const_cast<BDBlockInvocation&>(invocation));
}

} // namespace

// Identical signatures pass at once; otherwise the checks below run in order and the first
// mismatch answers NO.
bool BDBlockInvocation::isSignature(const rt::MethodSignatureRef& signature,
                                    const rt::MethodSignatureRef& compatibleWithSignature)
{
    if (!signature || !compatibleWithSignature)
        return false;
    if (signature->isEqual(*compatibleWithSignature))
        return true;
    if (firstLetter(signature->returnType()) != firstLetter(compatibleWithSignature->returnType()))
        return false;
    // The result is copied with the method's return length: both must have the same.
    if (signature->methodReturnLength() != compatibleWithSignature->methodReturnLength())
        return false;
    // The signature with more arguments is taken as the method's; with equal counts the second one
    // is, and the count check below then fails.
    bool firstIsMethod =
        signature->numberOfArguments() > compatibleWithSignature->numberOfArguments();
    const rt::MethodSignature& method = firstIsMethod ? *signature : *compatibleWithSignature;
    const rt::MethodSignature& block = firstIsMethod ? *compatibleWithSignature : *signature;
    // Receiver and selector stand against the block itself: exactly one argument more, so that
    // every method argument from 2 on has its counterpart.
    if (method.numberOfArguments() != block.numberOfArguments() + 1)
        return false;
    // Example: method "v@:@" has 3 arguments and block "v@?@" has 2, so method index 2 ('@') is
    // matched with block index 1 ('@').
    for (size_t index = 2; index < method.numberOfArguments(); ++index) {
        const rt::TypeInfo& methodArgument = method.argument(index);
        const rt::TypeInfo& blockArgument = block.argument(index - 1);
        if (firstLetter(methodArgument.text) != firstLetter(blockArgument.text) ||
            methodArgument.size != blockArgument.size)
            return false;
    }
    return true;
}

rt::MethodSignatureRef BDBlockInvocation::typeSignatureForBlock(const rt::BlockRef& block)
{
    if (!block)
        return nullptr;
    // The literal is copied out of the block's memory rather than cast, then read field by field.
    BlockLiteral literal;
    std::memcpy(&literal, block->layout(), sizeof literal);
    if (!(literal.flags & kHasSignatureFlag))
        return nullptr;
    // The descriptor starts with two words; with copy and dispose helpers two more follow, and the
    // next word points at the signature's C string.
    const uint64_t* word = literal.descriptor + 2;
    if (literal.flags & kHasCopyDisposeFlag)
        word += 2;
    return rt::MethodSignature::make(reinterpret_cast<const char*>(*word));
}

rt::MethodSignatureRef
BDBlockInvocation::methodSignatureForBlockSignature(const rt::MethodSignatureRef& signature)
{
    // Index 0 of a block signature is the block itself, so one without arguments cannot be
    // converted.
    if (!signature || signature->numberOfArguments() == 0)
        return nullptr;
    // A selector at index 1 shows the signature is a method's already.
    if (signature->numberOfArguments() >= 2 && signature->argumentType(1) == ":")
        return signature;
    // Return type, then receiver and selector, then every block argument after the block itself:
    // "v@?@" gives "v" + "@:" + "@".
    std::string types = signature->returnType() + "@" + ":";
    for (size_t index = 1; index < signature->numberOfArguments(); ++index)
        types += signature->argumentType(index);
    return rt::MethodSignature::make(types);
}

rt::MethodSignatureRef BDBlockInvocation::methodSignatureForBlock(const rt::BlockRef& block)
{
    rt::MethodSignatureRef signature = typeSignatureForBlock(block);
    return signature ? methodSignatureForBlockSignature(signature) : nullptr;
}

BDBlockInvocation::BDBlockInvocation(rt::BlockRef block, rt::MethodSignatureRef methodSignature,
                                     rt::MethodSignatureRef blockSignature)
    : m_methodSignature(std::move(methodSignature)), m_block(std::move(block)),
      m_blockSignature(std::move(blockSignature))
{}

BDBlockInvocation::BDBlockInvocation(rt::BlockRef block) : m_block(std::move(block))
{
    static const rt::Selector kInit("initWithBlock:");
    // A null block is reported but construction goes on; the lookups below then give null
    // signatures and a second report follows.
    if (!m_block)
        rt::assertionFailure(kInit, selfHandle(*this), kSourceFile, 166,
                             std::string(kInvalidParameter) + "block");
    m_blockSignature = typeSignatureForBlock(m_block);
    m_methodSignature = methodSignatureForBlockSignature(m_blockSignature);
    // When the assertion handler returns, the object survives with a null method signature, which
    // implementMethod checks for.
    if (!m_methodSignature)
        rt::assertionFailure(kInit, selfHandle(*this), kSourceFile, 169,
                             "Incompatible block: " +
                                 (m_block ? m_block->description() : std::string("(null)")));
}

BDBlockInvocation::BDBlockInvocation(rt::BlockRef block, rt::MethodSignatureRef methodSignature)
    : m_methodSignature(std::move(methodSignature)), m_block(std::move(block))
{
    static const rt::Selector kInit("initWithBlock:methodSignature:");
    if (!m_block)
        rt::assertionFailure(kInit, selfHandle(*this), kSourceFile, 175,
                             std::string(kInvalidParameter) + "block");
    m_blockSignature = typeSignatureForBlock(m_block);
    // A null method signature, or a block without a signature, fails the pair test and raises;
    // with a null method signature the user info has no entry.
    if (!isSignature(m_methodSignature, m_blockSignature)) {
        ns::Dictionary userInfo;
        if (m_methodSignature)
            userInfo.set(
                "incompatibleMethodSignature",
                ns::Value(std::const_pointer_cast<rt::MethodSignature>(m_methodSignature)));
        throw ns::Exception("NSInvalidArgumentException",
                            "Attempted to create block invocation with incompatible signatures",
                            userInfo);
    }
}

bool BDBlockInvocation::invokeWithInvocation(const rt::InvocationRef& invocation,
                                             rt::Id* returnValue, bool setOnInvocation) const
{
    static const rt::Selector kInvoke("invokeWithInvocation:returnValue:setOnInvocation:");
    if (!invocation) {
        rt::assertionFailure(kInvoke, selfHandle(*this), kSourceFile, 185,
                             std::string(kInvalidParameter) + "outerInv");
        return false;
    }
    // The incoming frame must match exactly, not merely pair, since its arguments are read with
    // this signature's layout.
    if (!m_methodSignature || !invocation->methodSignature()->isEqual(*m_methodSignature)) {
        rt::assertionFailure(kInvoke, selfHandle(*this), kSourceFile, 190,
                             "Attempted to invoke block invocation with incompatible frame");
        return false;
    }
    // Built from the block signature; argument 0 is not set here, the block is passed as the
    // target below.
    auto inner = rt::Invocation::make(m_blockSignature);
    std::vector<std::byte> buffer;
    size_t blockArguments = m_blockSignature->numberOfArguments();
    // Method argument i goes to block argument i - 1; receiver and selector at indices 0 and 1 are
    // not copied.
    for (size_t index = 2; index < m_methodSignature->numberOfArguments(); ++index) {
        size_t size = m_methodSignature->argument(index).size;
        // The buffer takes the larger of both sides' sizes, so reading with one layout and writing
        // with the other stays inside it even for signatures taken unchecked.
        if (index - 1 < blockArguments)
            size = std::max(size, m_blockSignature->argument(index - 1).size);
        // An allocation failure stops before the block runs and answers NO.
        if (!resizeScratch(buffer, size))
            return false;
        invocation->getArgument(buffer.data(), index);
        inner->setArgument(static_cast<const void*>(buffer.data()), index - 1);
    }
    inner->invokeWithTarget(m_block);

    // The method's return length decides; for a method returning nothing, nothing is copied back
    // and the boxed result is null.
    size_t returnLength = m_methodSignature->methodReturnLength();
    if (returnLength == 0) {
        if (returnValue)
            *returnValue = nullptr;
        return true;
    }
    // With neither a result pointer nor storing asked for, the block's result is left unread.
    if (returnValue || setOnInvocation) {
        // A failed allocation here answers NO even though the block has already run.
        if (!resizeScratch(buffer, std::max(returnLength, m_blockSignature->methodReturnLength())))
            return false;
        inner->getReturnValue(buffer.data());
        if (setOnInvocation)
            invocation->setReturnValue(static_cast<const void*>(buffer.data()));
        // Boxed with the method's return length and type, even where the block's differ.
        if (returnValue)
            *returnValue = std::make_shared<rt::EncodedValue>(buffer.data(), returnLength,
                                                              m_methodSignature->returnType());
    }
    return true;
}

// Stores the result into the invocation and drops the success flag.
void BDBlockInvocation::invokeWithInvocation(const rt::InvocationRef& invocation) const
{
    invokeWithInvocation(invocation, nullptr, true);
}

// Never writes into the invocation; the result comes back only through returnValue.
bool BDBlockInvocation::invokeWithInvocation(const rt::InvocationRef& invocation,
                                             rt::Id* returnValue) const
{
    return invokeWithInvocation(invocation, returnValue, false);
}
