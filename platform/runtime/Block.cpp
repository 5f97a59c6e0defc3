/*
 * Builds block objects whose first bytes mirror the published block layout, and describes the
 * NSBlock and __NSMallocBlock__ classes during static initialisation. The constructor fills the
 * literal and the descriptor words, and it stores the Block's own address in the last descriptor
 * word. That lets the literal's invoke function get from the layout back to the C++ object and run
 * its body. blockInvocation checks a caller's argument count against the signature.
 * implementationWithBlock adapts a block into a method implementation by copying each method
 * argument into an invocation of the block's signature.
 */
#include "runtime/Block.h"

#include <vector>

#include "foundation/Exception.h"
#include "runtime/ClassDefinition.h"

namespace rt {

namespace {

// These helpers do nothing; they exist only to fill the two descriptor slots that kHasCopyDispose
// announces.
void copyHelper(void*, const void*) {}
void disposeHelper(const void*) {}

// Runs during static initialisation, and the bool only triggers it. NSBlock has an empty build,
// and __NSMallocBlock__ names it as superclass.
const bool kBlockClasses = [] {
    describeWithoutType("NSBlock", {}, {});
    ClassOptions options;
    options.superclass = "NSBlock";
    describe<Block>(
        "__NSMallocBlock__",
        [](ClassBuilder<Block>& block) {
            // Blocks live on the heap already: a copy is the block itself.
            block.method("copyWithZone:", [](const Id& self, void*) { return self; });
        },
        options);
    return true;
}();

MethodSignatureRef signatureOf(const Block& block)
{
    // A block made without a signature cannot be called through an invocation, so this raises
    // instead.
    if (!block.signature())
        throw ns::Exception("NSInvalidArgumentException", "the block has no signature");
    return MethodSignature::make(block.signature());
}

} // namespace

Block::Block(Body body, std::optional<std::string> signature, Helpers helpers)
    : m_signature(std::move(signature)), m_body(std::move(body))
{
    m_literal.isa = getClass("__NSMallocBlock__");
    m_literal.flags = 0;
    m_literal.reserved = 0;
    m_literal.invoke = &Block::invokeLiteral;
    m_literal.descriptor = m_descriptor;
    // Descriptor words are filled in order. The helpers take words 2 and 3, so the signature lands
    // in word 2 without helpers and in word 4 with them.
    size_t word = 0;
    m_descriptor[word++] = 0;
    m_descriptor[word++] = sizeof(Literal);
    if (helpers == Helpers::Yes) {
        m_literal.flags |= kHasCopyDispose;
        m_descriptor[word++] = reinterpret_cast<uint64_t>(&copyHelper);
        m_descriptor[word++] = reinterpret_cast<uint64_t>(&disposeHelper);
    }
    if (m_signature) {
        m_literal.flags |= kHasSignature;
        m_descriptor[word++] = reinterpret_cast<uint64_t>(m_signature->c_str());
    }
    // Readers of the layout use at most word 4, so word 5 carries the Block's address without
    // disturbing the published fields. Copying is deleted, so this address stays the object's own.
    m_descriptor[5] = reinterpret_cast<uint64_t>(this);
}

void Block::invoke(Invocation& invocation) const
{
    m_literal.invoke(&m_literal, invocation);
}

void Block::invokeLiteral(const void* literal, Invocation& invocation)
{
    // The literal's descriptor points into its own Block's array, so word 5 leads back from the
    // bare literal pointer to the Block.
    auto* block =
        reinterpret_cast<const Block*>(static_cast<const Literal*>(literal)->descriptor[5]);
    // An empty body leaves the invocation's return value untouched.
    if (block->m_body)
        block->m_body(invocation);
}

namespace detail {

InvocationRef blockInvocation(const BlockRef& block, size_t argumentCount)
{
    auto invocation = Invocation::make(signatureOf(*block));
    // The block occupies argument 0, so the signature counts one more argument than the caller
    // passes. For example, a signature with the block and one int gives 2, which matches
    // argumentCount 1.
    if (invocation->methodSignature()->numberOfArguments() != argumentCount + 1)
        throw ns::Exception("NSInvalidArgumentException",
                            std::string("block of signature ") + block->signature() +
                                " called with " + std::to_string(argumentCount) + " arguments");
    invocation->setArgument(0, block);
    return invocation;
}

} // namespace detail

Imp implementationWithBlock(const BlockRef& block)
{
    auto blockSignature = signatureOf(*block);
    // Argument 0 is the block and argument 1 receives the method's receiver, so argument 1 must be
    // an object.
    if (blockSignature->numberOfArguments() < 2 || !blockSignature->argument(1).isObject())
        throw ns::Exception("NSInvalidArgumentException",
                            std::string("a method's block takes the receiver first: ") +
                                blockSignature->types());
    return makeImp([block, blockSignature](const Id& self, Invocation& method) {
        const auto& methodSignature = *method.methodSignature();
        size_t methodArguments = methodSignature.numberOfArguments();
        // The method's self and _cmd sit at indexes 0 and 1, where the block has itself and the
        // receiver. From index 2 on, both signatures describe the same arguments, so the counts
        // must be equal.
        if (blockSignature->numberOfArguments() != methodArguments ||
            blockSignature->methodReturnLength() != methodSignature.methodReturnLength())
            throw ns::Exception("NSInvalidArgumentException", "block " + blockSignature->types() +
                                                                  " cannot run method " +
                                                                  methodSignature.types());
        auto inner = Invocation::make(blockSignature);
        inner->setArgument(0, block);
        inner->setArgument(1, self);
        // One scratch buffer serves every argument and the return value, resized for each.
        std::vector<std::byte> buffer;
        for (size_t index = 2; index < methodArguments; ++index) {
            size_t size = methodSignature.argument(index).size;
            if (blockSignature->argument(index).size != size)
                throw ns::Exception("NSInvalidArgumentException",
                                    "block " + blockSignature->types() + " cannot run method " +
                                        methodSignature.types());
            // Sized at least 1 byte so that data() points at storage even for a zero-size
            // argument.
            buffer.resize(std::max<size_t>(size, 1));
            method.getArgument(buffer.data(), index);
            inner->setArgument(static_cast<const void*>(buffer.data()), index);
        }
        block->invoke(*inner);
        // A method with no return bytes (void) skips copying the result.
        if (size_t length = methodSignature.methodReturnLength()) {
            buffer.resize(length);
            inner->getReturnValue(buffer.data());
            method.setReturnValue(static_cast<const void*>(buffer.data()));
        }
    });
}

} // namespace rt
