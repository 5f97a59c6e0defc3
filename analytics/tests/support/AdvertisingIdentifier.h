#pragma once

// The advertising framework as a device would have it, for tests of the identifiers the client
// reports: found by name under the test's system root, its manager answering what the test says.

#include <string>

namespace analytics::testing {

/// Puts the advertising framework under the system root `root` (see
/// TYANProtocolData::setSystemRootForTesting); its manager then answers `identifier` while
/// `trackingEnabled`.
void setAdvertisingIdentifier(const std::string& root, std::string identifier,
                              bool trackingEnabled = true);

} // namespace analytics::testing
