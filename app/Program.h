#pragma once

// The quorvane program: runs the app core headless on Linux.
//
//     quorvane [--data-dir DIR] [--server URL] [--resources DIR] <command> [command flags]
//
// It makes DIR the app's sandbox (its user defaults, documents and caches), the resources
// folder the main bundle, and this thread the main thread; without --server it starts the
// loopback stand-in server in-process (its database in DIR) and points the settings resource
// at it (a command that only starts other runs of the program, as "tour" does, gets no server
// of its own). Then it runs the command, pumping the main run loop until the command is done. The
// system log goes to DIR/quorvane.log. Exit codes: 0 success, 1 the command failed, 2 bad
// arguments; a failure prints one line "quorvane: <what failed>" on the error stream.
// "quorvane --help" prints the commands and their flags.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class Command;

class Program {
public:
    static constexpr int kExitSuccess = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 2;
    static constexpr const char* kLogFileName = "quorvane.log";

    struct Options;
    /// Makes a command that reports to the stream, for the program's options.
    using CommandFactory =
        std::function<std::shared_ptr<Command>(std::ostream& out, const Options& options)>;

    struct Options {
        std::optional<std::string> dataDirectory;
        std::optional<std::string> server;
        std::string resources;
        std::string command;
        std::vector<std::string> commandArguments;
    };

    /// The commands by name.
    static const std::map<std::string, CommandFactory>& commands();

    /// Reads the program's own options up to the command's name; what follows belongs to the
    /// command. Answers the options, or what is wrong in `error`.
    static std::optional<Options> parseArguments(const std::vector<std::string>& arguments,
                                                 std::string& error);

    /// Runs the program on the arguments (without the program's name) and answers its exit
    /// code.
    static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

    /// Points the settings resource's server URL (test and production alike) at `baseURL`.
    static void pointSettingsAt(const std::string& baseURL);
};
