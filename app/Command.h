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

protected:
    /// Whether arguments[index] is the flag `name` with a value, as "NAME VALUE" (index then
    /// moves onto the value) or "NAME=VALUE"; the value goes to `value`, or what is wrong with
    /// it (missing or empty) to `error`.
    static bool readValueFlag(const std::vector<std::string>& arguments, size_t& index,
                              const std::string& name, std::string& value,
                              std::optional<std::string>& error)
    {
        const std::string& argument = arguments[index];
        if (argument == name) {
            if (index + 1 >= arguments.size() || arguments[index + 1].empty()) {
                error = name + ": a value is missing";
                return true;
            }
            value = arguments[++index];
            return true;
        }
        if (!argument.starts_with(name + "="))
            return false;
        value = argument.substr(name.size() + 1);
        if (value.empty())
            error = name + ": a value is missing";
        return true;
    }
};
