#pragma once

// JSONRepresentation: the app's way to write a dictionary or an array as JSON text.

#include <optional>
#include <string>

#include "foundation/Value.h"

namespace nsobject_jsonwriting {

/// The compact JSON text of `object`, or nothing; a failure is logged with the writer's error
/// and never raises.
std::optional<std::string> JSONRepresentation(const ns::Value& object);

} // namespace nsobject_jsonwriting
