#pragma once

// JSONValue on data: the app's usual way to read a JSON reply body (UTF-8 bytes).

#include "foundation/Value.h"

namespace nsdata_jsonparsing {

/// The top-level container of the JSON document in `data`, or an absent value; a failure is
/// logged with the reader's error and never raises.
ns::Value JSONValue(const ns::Data& data);

} // namespace nsdata_jsonparsing
