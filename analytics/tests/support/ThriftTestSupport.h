#pragma once

// Helpers for the message-class tests: bytes written out as hex, input spelled in hex, and one
// message of every class with every field set.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Data.h"

class TYTMessage;

namespace tyt::testing {

/// What message.write() puts out, as upper-case hex pairs separated by spaces: "08 00 01 00".
std::string encodeHex(const TYTMessage& message);

/// Bytes spelled as hex pairs, with texts between single quotes standing for their bytes:
/// "0B 00 01 00 00 00 02 'mc'". Spaces are ignored.
ns::Data bytesFromHex(std::string_view spelled);

/// Reads `spelled` (as bytesFromHex takes it) into the message.
void readHex(TYTMessage& message, std::string_view spelled);

/// One message of each of the 25 classes, made with its all-fields initialiser: every field set
/// to a value of its own, nested messages and containers filled.
std::vector<std::shared_ptr<TYTMessage>> everyClassFilled();

} // namespace tyt::testing
