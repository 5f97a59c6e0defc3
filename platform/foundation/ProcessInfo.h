#pragma once

// ns::ProcessInfo answers facts about the running process: its name and identifier, and strings
// that are unique across every process of the system (for names of temporary files, tokens).
// Safe from any thread.

#include <string>

namespace ns {

class ProcessInfo {
public:
    /// The process's instance.
    static ProcessInfo& processInfo();

    /// The program's name, without its directory.
    std::string processName() const;
    /// The operating system's number of the process.
    int processIdentifier() const;
    /// A new text at every call, never the same twice in this process or any other: a random
    /// UUID, the process identifier and a counter ("E621E1F8-...-5F-4211-0000000000000001").
    std::string globallyUniqueString() const;

    ProcessInfo(const ProcessInfo&) = delete;
    ProcessInfo& operator=(const ProcessInfo&) = delete;

private:
    ProcessInfo() = default;
};

} // namespace ns
