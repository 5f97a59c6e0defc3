#pragma once

// rt::MethodSignature (the platform's NSMethodSignature): the return type and the argument types
// of a method (receiver and selector first) or of a block (the block itself first), read from an
// encoding text whose frame offsets are dropped. Immutable; two signatures are equal when their
// types are.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"
#include "runtime/TypeEncoding.h"

namespace rt {

class MethodSignature : public ns::Object {
    struct Key {};

public:
    /// The signature for `types` (signatureWithObjCTypes:); raises NSInvalidArgumentException for
    /// a malformed or unsupported text.
    static std::shared_ptr<const MethodSignature> make(std::string_view types);

    MethodSignature(Key, std::vector<TypeInfo> types);

    size_t numberOfArguments() const { return m_types.size() - 1; }
    /// The type of argument `index` without its offset; raises NSInvalidArgumentException past
    /// the last argument.
    const std::string& argumentType(size_t index) const { return argument(index).text; }
    const TypeInfo& argument(size_t index) const;
    const std::string& returnType() const { return m_types.front().text; }
    const TypeInfo& returnInfo() const { return m_types.front(); }
    size_t methodReturnLength() const { return m_types.front().size; }
    /// The bytes the arguments take, each at its alignment.
    size_t frameLength() const;
    /// The whole encoding without offsets ("v@:@").
    const std::string& types() const { return m_text; }

    std::string className() const override { return "NSMethodSignature"; }
    std::string description() const override;
    bool isEqual(const ns::Object& other) const override;

private:
    std::vector<TypeInfo> m_types;
    std::string m_text;
};

using MethodSignatureRef = std::shared_ptr<const MethodSignature>;

} // namespace rt
