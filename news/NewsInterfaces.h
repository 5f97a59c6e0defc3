#pragma once

// The interface files of the news screens. Each holds one root view, the container the screen
// fills in code: as wide as the screen and as tall as the status and navigation bars leave it,
// growing with its superview. Loading one with a view controller as owner makes the root view
// the controller's view.

#include <string>

namespace newsinterfaces {

/// The height of the status and navigation bars above the news screens.
inline constexpr double kBarsHeight = 64;

/// Registers the interface file `name` as such a container; answers true for use in a static
/// initialiser.
bool registerContainer(const std::string& name);

} // namespace newsinterfaces
