#pragma once

// Runs a command of the quorvane program to its end: installs the app's application delegate
// (not launched: a command launches the app when it wants its screens), starts the command and
// pumps the main run loop until the command finishes. For a command that does not drive the
// screens it also ends the run with an error when the app asks for the welcome screen (the
// login is no longer valid) or shows an alert (no one is there to answer it); and for every
// command at the time-out.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class Command;

class CommandRunner {
public:
    /// Long enough for a few requests of 30 s each to time out on their own first.
    static constexpr std::chrono::seconds kDefaultTimeout{120};

    /// None when the command succeeded, else the one-line error.
    static std::optional<std::string> run(Command& command,
                                          std::chrono::milliseconds timeout = kDefaultTimeout);
};
