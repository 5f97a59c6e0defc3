#pragma once

// How the client writes and reads its messages (log entries, envelopes, replies, stored
// tracking and imprints) with Thrift's binary protocol over a memory buffer, and prints what
// went wrong: an encoding that fails gives no bytes at all, so nothing half written is ever
// stored or sent.

#include <exception>
#include <memory>
#include <optional>

#include "foundation/Data.h"

class TYTBase;
class TYTMemoryBuffer;

namespace trackle {

/// Prints "Exception occurred: <what>, <user info>" to the platform log.
void printException(const std::exception& exception);

/// The message's bytes; none (after the printed line) when writing raised.
std::optional<ns::Data> encodeMessage(const TYTBase& message);
/// Writes the message into `buffer` (emptied first, its room kept); false (after the printed
/// line) when writing raised.
bool writeMessage(const TYTBase& message, const std::shared_ptr<TYTMemoryBuffer>& buffer);

/// Reads the message from the bytes; false (after the printed line) when the bytes ran out or
/// did not read, with what was read kept.
bool decodeMessage(TYTBase& message, const ns::Data& bytes);

} // namespace trackle
