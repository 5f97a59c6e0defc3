#pragma once

// How the block utilities report a caller's error: a parameter that breaks an operation's
// precondition (a nil block) goes to the calling thread's assertion handler with the operation's
// selector, the receiver, the source file of the category (its repository path without the
// extension, "BlockUtils/Core/NSArray+BlockUtils") and the line of the check. The platform's
// handler raises NSInternalInconsistencyException; a handler that returns instead makes the
// operation end at once, with its empty result.

#include "foundation/Value.h"

namespace blockutils::detail {

/// The description of every failed parameter check.
inline constexpr const char* kInvalidParameterFormat = "Invalid parameter not satisfying: %@";
/// The condition a block parameter must satisfy.
inline constexpr const char* kBlockCondition = "block != nil";

/// The file name a check reports for the source file `path`: from its "BlockUtils/" folder on,
/// without the extension; "" when `path` is empty.
std::string reportedFile(const char* path);

/// Reports that `selector` was sent to `receiver` with a parameter not satisfying `condition`.
void reportInvalidParameter(const char* selector, const ns::Value& receiver, const char* condition,
                            const char* file, long line);

/// Whether `block` is set; otherwise reports it for `selector` of `receiver`, with the caller's
/// file and line, and answers false (when the handler returns).
template <class Block>
bool checkBlock(const Block& block, const char* selector, const ns::Value& receiver,
                const char* file = __builtin_FILE(), long line = __builtin_LINE())
{
    if (block)
        return true;
    reportInvalidParameter(selector, receiver, kBlockCondition, file, line);
    return false;
}

} // namespace blockutils::detail
