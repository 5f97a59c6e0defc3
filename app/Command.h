#pragma once

// One command of the quorvane program ("cycle", "run", "tour"): it reads its own flags, then drives
// the app core on the main thread and says once, through the finish callback, whether it succeeded.
// What it reports goes to the output stream it was made with. Commands are made shared, so that the
// services they start can hold them weakly as their delegate.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class LocalServer;

class Command {
public:
    /// None on success, else what failed, in one line.
    using Finish = std::function<void(std::optional<std::string> error)>;

    virtual ~Command() = default;

    /// Reads the command's flags; answers what is wrong with them, or none.
    virtual std::optional<std::string>
    parseArguments(const std::vector<std::string>& arguments) = 0;
    /// Starts the work on the main thread; `finish` runs once when it is over.
    virtual void start(Finish finish) = 0;
    /// Whether the command uses the app in this process (the sandbox's app, with the app's
    /// delegate and the in-process server); a command that only starts other runs does not.
    virtual bool runsApp() const { return true; }
    /// The in-process server, when the program runs one (for set-ups only a stand-in can do);
    /// given before start.
    virtual void setLocalServer(LocalServer* server) { (void)server; }
    /// Whether the command uses the app's screens as a person would: alerts and the welcome
    /// screen are then its own business, not failures.
    virtual bool drivesScreens() const { return false; }
};
