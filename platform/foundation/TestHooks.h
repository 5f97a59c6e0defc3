#pragma once

// Per-test resets of process-wide state. Frameworks above foundation (the UI toolkit, device
// services) register how to put their singletons back to a fresh state; the test main runs every
// registered reset before and after each test. Programs other than tests never call them.

#include <functional>

namespace ns::testing {

/// Registers `reset`; safe to call from static initialisers.
void registerPerTestReset(std::function<void()> reset);
/// Runs every registered reset, in registration order (called by the test main).
void runPerTestResets();

} // namespace ns::testing
