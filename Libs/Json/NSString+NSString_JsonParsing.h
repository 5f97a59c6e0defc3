#pragma once

// JSONValue on text: the app's usual way to read a JSON reply held as text.

#include <string_view>

#include "foundation/Value.h"

namespace nsstring_jsonparsing {

/// The top-level container of the JSON text, or an absent value; a failure is logged with the
/// reader's error and never raises.
ns::Value JSONValue(std::string_view text);

} // namespace nsstring_jsonparsing
