#pragma once

// The reachability flags, with the platform's bit values: what a reachability target reports
// about the path to it. Callers test them bit by bit.

#include <cstdint>

namespace sc {

using ReachabilityFlags = uint32_t;

/// The target is reached through a connection that will come and go (a dial-up link).
inline constexpr ReachabilityFlags kReachabilityTransientConnection = 1u << 0;
/// The target can be reached with the current configuration.
inline constexpr ReachabilityFlags kReachabilityReachable = 1u << 1;
/// A connection must be made first.
inline constexpr ReachabilityFlags kReachabilityConnectionRequired = 1u << 2;
/// The connection is made by sending traffic to the target.
inline constexpr ReachabilityFlags kReachabilityConnectionOnTraffic = 1u << 3;
/// The user must act (a password, a token) before the connection is made.
inline constexpr ReachabilityFlags kReachabilityInterventionRequired = 1u << 4;
/// The connection is made on demand by the system's networking calls.
inline constexpr ReachabilityFlags kReachabilityConnectionOnDemand = 1u << 5;
/// The target is an address of this machine.
inline constexpr ReachabilityFlags kReachabilityIsLocalAddress = 1u << 16;
/// The target is on a directly attached network (no gateway between).
inline constexpr ReachabilityFlags kReachabilityIsDirect = 1u << 17;
/// The target is reached through the cellular network.
inline constexpr ReachabilityFlags kReachabilityIsWWAN = 1u << 18;

} // namespace sc
