#pragma once

// Load entries (a class's +load): work registered for a class from a static initialiser and run
// once, before the app starts: the app's launch and the test programs' main run every entry not
// run yet, in the order registered, each with its class. Entries registered later (by code that
// joins afterwards) run at the next runLoadEntries().

#include <functional>
#include <string>
#include <vector>

namespace rt {

class Class;

/// Registers `entry` as a load entry of the class `className`; answers true, for use in a
/// static initialiser.
bool addLoadEntry(std::string className, std::function<void(Class& cls)> entry);
/// Runs the entries that have not run, once each. An entry whose class is unknown is skipped
/// with a log line; one that raises is logged and the others still run.
void runLoadEntries();
/// The class names of the entries run so far, in the order they ran (one per entry).
std::vector<std::string> ranLoadEntries();

} // namespace rt
