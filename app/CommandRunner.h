#pragma once

// Runs a command of the quorvane program to its end: installs the headless application
// delegate, starts the command and pumps the main run loop until the command finishes. It also
// ends the run with an error when the app asks for the welcome screen (the login is no longer
// valid), when the app shows an alert (no one is there to answer it), or at the time-out.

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
