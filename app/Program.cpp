/*
 * Turns the program's arguments into one command run against a prepared device. The order of steps
 * matters. First come the program's options and the command's own flags, so a usage error (exit 2)
 * touches nothing on disk. Then the sandbox is set up and leftovers are swept, before the log file
 * and the bundle that live inside it. Load entries run before any app code. A command that runs
 * the app gets either the in-process server or the --server URL in its settings. CommandRunner
 * then drives it, and any failure or exception becomes one error line and exit 1.
 */
#include "app/Program.h"

#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>

#include "Libs/WRHTTPRequest/WRTemporaryFiles.h"
#include "analytics/TrackleHosts.h"
#include "app/CommandRunner.h"
#include "app/CycleCommand.h"
#include "app/LocalServer.h"
#include "app/RunCommand.h"
#include "app/TourCommand.h"
#include "core/BrimolaSetting.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "runtime/Loading.h"

namespace {

// Printed only when "--help" or "-h" is the sole argument.
constexpr const char* kUsage =
    "usage: quorvane [--data-dir DIR] [--server URL] [--resources DIR] <command> [flags]\n"
    "  --data-dir DIR   the app's sandbox, one device (user defaults, documents, caches,\n"
    "                   pasteboards, quorvane.log); without it $XDG_DATA_HOME/quorvane, or\n"
    "                   ~/.local/share/quorvane when XDG_DATA_HOME is not set\n"
    "  --server URL     the makers' server; without it a stand-in server runs in-process\n"
    "  --resources DIR  the app's resources folder (the main bundle)\n"
    "  QUORVANE_PASTEBOARD_DIR  a pasteboard folder shared with other apps (the Chatnest\n"
    "                   stand-in) in place of the sandbox's own\n"
    "commands:\n"
    "  cycle [--start yyyy-MM-dd] [--period N] [--cycle N]\n"
    "        log in as the demo user, upload a period, download the current cycle and print\n"
    "        the stored record, this month's calendar and the two forecast cycles\n"
    "  run [--out DIR] [--prefix NAME] SCRIPT\n"
    "        run a script of automation steps against the app, one a line; pictures go to DIR\n"
    "        (default out) as <script>-NAME.png. Steps (texts in double quotes):\n"
    "          launch                  start the app (again: to the background and back)\n"
    "          login                   before launch: the demo account logged in earlier\n"
    "          tap \"text\"              tap what shows the text (a field: its placeholder)\n"
    "          tap-at X Y [TAPS]       tap the window at that point, TAPS times (up to 10)\n"
    "          long-press \"text\"       press what shows the text past the long-press time\n"
    "          long-press-at X Y       the same at that point of the window\n"
    "          hold \"text\" SECONDS [NAME]  keep a finger on it that much clock time (up\n"
    "                                  to 120); NAME: a picture just before it lifts\n"
    "          drag X1 Y1 X2 Y2 [NAME] draw a finger from one point to the other\n"
    "          type \"text\"             type into the focused field (\\n: the return key)\n"
    "          pick N [COMPONENT]      turn the picker's wheel to row N\n"
    "          alert \"button\"          choose that button of the alert or sheet on top\n"
    "          back                    go back one screen\n"
    "          wait SECONDS            let that much clock time pass, up to 600: it passes in\n"
    "                                  tenths, the app settling after each, and costs about a\n"
    "                                  twentieth of it in real time (600: half a minute or\n"
    "                                  more); \"clock\" moves the clock further at once\n"
    "          clock YYYY-MM-DD HH:MM  set the clock\n"
    "          expect \"text\"           something on screen shows the text (waits for it)\n"
    "          expect-exact \"text\"     something on screen shows exactly the text\n"
    "          expect-not \"text\"       nothing on screen shows the text\n"
    "          png NAME                write the screen as a picture\n"
    "          open CLASS [OPTION N]   push the screen registered under that class name\n"
    "          default KEY VALUE       store a user default (a whole number or a text)\n"
    "          photo \"image\"           pick the bundle's image in the photo picker shown\n"
    "          rotate WAY              portrait, upside-down, landscape-left, landscape-right\n"
    "          offline / online        the device loses its network / gets it back\n"
    "          location-error          the location service fails when asked for a position\n"
    "          latest-version \"9.0\"    the server names that version as the latest\n"
    "          server-error \"/path/\"   the server answers that path with HTTP 500\n"
    "          server-reply \"/path/\" \"JSON\"  ... with HTTP 200 and that JSON\n"
    "          server-proxy-login \"/path/\"  ... with a proxy's login challenge (407)\n"
    "          server-proxy-login-ntlm \"/path/\"  ... after a proxy's NTLM login\n"
    "          server-silent \"/path/\"  ... never\n"
    "          server-lose-answer \"/path/\"  does what it asks, but its answer never comes\n"
    "          server-clock-wrong      the server's clock checks say the clock is wrong\n"
    "          kill                    the app is killed (as with SIGKILL) and the run goes on\n"
    "                                  in a new process on the same data; \"launch\" starts it\n"
    "          # comment\n"
    "        the server steps need the in-process server (no --server). Points lie from 0 to\n"
    "        10000, rows and components from 0 to 1000000, N of open within 1000000 either\n"
    "        way, a default's number within 2^53 - 1 either way. SCRIPT is a UTF-8 text file\n"
    "        of at most 1 MiB; every line is checked before any step runs\n"
    "  tour [--out DIR] [SCRIPT...]\n"
    "        show every screen of the app: run the tour's scripts, each on a fresh device,\n"
    "        writing NN-<part>-<screen>.png to DIR (default out) and listing them\n";

// The system log, appended to a file of the data directory: the program's own output stays
// readable, and the app's traces are there to look at.
class LogFile {
public:
    // The sink set before this one is kept and put back by the destructor, so log sinks nest like
    // a stack.
    explicit LogFile(const std::string& path) : m_file(std::make_shared<File>(path))
    {
        // The sink shares the file: a line logged on another thread while this object goes
        // still has it.
        m_previous = ns::setLogSink([file = m_file](std::string_view line) { file->write(line); });
    }
    // Only the sink is swapped back; a lambda still running on another thread keeps the File alive
    // through its shared pointer.
    ~LogFile() { ns::setLogSink(m_previous); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

private:
    struct File {
        // Append mode: each run adds to the lines of earlier runs on the same data directory.
        explicit File(const std::string& path) : stream(path, std::ios::app) {}
        void write(std::string_view line)
        {
            // The stamp is the machine's local time, not the run's clock, and is built outside the
            // lock; "YYYY-MM-DD HH:MM:SS" is 19 characters and fits the 32-byte buffer.
            std::time_t now = std::time(nullptr);
            std::tm parts{};
            localtime_r(&now, &parts);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
            // Lines can come from several threads; the lock keeps each one whole.
            std::lock_guard lock(mutex);
            stream << stamp << ' ' << line << '\n';
            // Flushed line by line, so the file already holds every line if the process image is
            // replaced or ends without running destructors.
            stream.flush();
        }
        std::mutex mutex;
        std::ofstream stream;
    };

    std::shared_ptr<File> m_file;
    ns::LogSink m_previous;
};

// "--name value" or "--name=value" at `index`; advances past the value.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, size_t& index,
                                       std::string_view name, std::string& error)
{
    // Answers nullopt both when the argument is some other option and when the value is missing;
    // only the second case sets `error`, and the caller tells the two apart by it.
    const std::string& argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            error = std::string(name) + ": a value is missing";
            return std::nullopt;
        }
        return arguments[++index];
    }
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

bool isServerURL(const std::string& text)
{
    auto url = ns::URL::URLWithString(text);
    return url && (url->scheme() == "http" || url->scheme() == "https") && url->host();
}

} // namespace

const std::map<std::string, Program::CommandFactory>& Program::commands()
{
    // Built once on first use. The command name a user types is the key. Only tour is given the
    // server and resources, which it passes on to the runs it starts.
    static const std::map<std::string, CommandFactory> commands = {
        {CycleCommand::kName,
         [](std::ostream& out, const Options&) -> std::shared_ptr<Command> {
             return std::make_shared<CycleCommand>(out);
         }},
        {RunCommand::kName,
         [](std::ostream& out, const Options&) -> std::shared_ptr<Command> {
             return std::make_shared<RunCommand>(out);
         }},
        {TourCommand::kName,
         [](std::ostream& out, const Options& options) -> std::shared_ptr<Command> {
             return std::make_shared<TourCommand>(out, options.server, options.resources);
         }},
    };
    return commands;
}

std::optional<Program::Options> Program::parseArguments(const std::vector<std::string>& arguments,
                                                        std::string& error)
{
    Options options;
    // The build's resources folder, unless --resources replaces it.
    options.resources = QUORVANE_RESOURCES_DIR;
    size_t index = 0;
    // The program's options end at the first argument not starting with "--", which is taken as
    // the command name.
    for (; index < arguments.size() && arguments[index].starts_with("--"); ++index) {
        if (auto value = optionValue(arguments, index, ns::Sandbox::kDataDirFlag, error)) {
            options.dataDirectory = *value;
        } else if (auto server = optionValue(arguments, index, "--server", error)) {
            if (!isServerURL(*server)) {
                error = "--server: expected an http or https URL, got \"" + *server + "\"";
                return std::nullopt;
            }
            while (server->ends_with("/"))
                server->pop_back();
            options.server = *server;
        } else if (auto resources = optionValue(arguments, index, "--resources", error)) {
            options.resources = *resources;
        } else {
            // A missing value found by an earlier optionValue call has already set `error`; keep
            // that message instead of calling the option unknown.
            if (error.empty())
                error = "unknown option \"" + arguments[index] + "\"";
            return std::nullopt;
        }
        if (!error.empty())
            return std::nullopt;
    }
    if (!error.empty())
        return std::nullopt;
    if (index == arguments.size()) {
        error = "no command given";
        return std::nullopt;
    }
    options.command = arguments[index];
    if (!commands().contains(options.command)) {
        error = "unknown command \"" + options.command + "\"";
        return std::nullopt;
    }
    // Everything after the command name goes to the command unread, including arguments that start
    // with "--".
    options.commandArguments.assign(arguments.begin() + static_cast<long>(index) + 1,
                                    arguments.end());
    return options;
}

void Program::pointSettingsAt(const std::string& baseURL)
{
    const auto& setting = BrimolaSetting::sharedSetting();
    // Missing params become an empty dictionary. Both keys get the same URL, so the test and
    // production settings reach one server.
    ns::Dictionary params = setting->params().value_or(ns::Dictionary()).copy();
    params.set(BrimolaSetting::kServerUrlKey, baseURL);
    params.set(BrimolaSetting::kTestServerKey, baseURL);
    setting->setParams(params);
}

int Program::run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // This thread is the platform's main thread from here on.
    ns::isMainThread();

    // Elsewhere in the arguments, "--help" reaches parseArguments and fails as an unknown option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        out << kUsage;
        return kExitSuccess;
    }
    std::string error;
    auto options = parseArguments(arguments, error);
    if (!options) {
        err << "quorvane: " << error << " (quorvane --help lists the commands)\n";
        return kExitUsage;
    }
    // at() cannot miss here: parseArguments has already checked that the name is in commands().
    auto command = commands().at(options->command)(out, *options);
    // The command's flags are checked before the data directory is set up, so a bad flag exits 2
    // without touching the device.
    if (auto commandError = command->parseArguments(options->commandArguments)) {
        err << "quorvane: " << *commandError << " (quorvane --help lists the flags)\n";
        return kExitUsage;
    }

    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    // Without --data-dir, the sandbox works out the directory from the raw arguments.
    std::string dataDirectory = options->dataDirectory
                                    ? *options->dataDirectory
                                    : ns::Sandbox::dataDirectoryFromArguments(views);
    std::optional<ns::Error> sandboxError;
    if (!ns::Sandbox::setUp(dataDirectory, &sandboxError)) {
        err << "quorvane: the data directory \"" << dataDirectory << "\" cannot be used: "
            << (sandboxError ? sandboxError->localizedDescription() : std::string("unknown error"))
            << "\n";
        return kExitFailure;
    }
    // What a run killed mid-write left (the temporary file of an atomic write, a request body
    // spooled to disk) goes before the app does anything, not at its next write or request.
    ns::removeLeftoverTemporaryFiles(ns::Sandbox::homeDirectory(), ns::SweepDepth::Tree);
    wrhttp::removeLeftoverTemporaryFilesOnce();
    // Checked only after the sandbox is set up, so a wrong folder is a failure (exit 1), not a
    // usage error.
    if (!ns::FileManager::defaultManager().fileExistsAtPath(options->resources + "/Info.plist")) {
        err << "quorvane: \"" << options->resources
            << "\" is not the app's resources folder (it has no Info.plist)\n";
        return kExitFailure;
    }
    ns::Bundle::setMainBundlePath(options->resources);
    // Held until run returns; from here on, every logged line goes to the data directory's log,
    // including the load-entry list just below.
    LogFile log(ns::Sandbox::homeDirectory() + "/" + kLogFileName);
    // The classes' load entries run before any of the app's code, as at the app's launch; the
    // log names them in the order they ran.
    rt::runLoadEntries();
    std::string entries;
    // The names are joined with single spaces in the order they ran, e.g. "load entries: A B".
    for (const auto& name : rt::ranLoadEntries())
        entries += (entries.empty() ? "" : " ") + name;
    ns::log("load entries: " + entries);

    // Declared outside the try so that the server stays up for the whole CommandRunner run; it
    // stays null for --server and for commands that do not run the app.
    std::unique_ptr<LocalServer> localServer;
    std::optional<std::string> failure;
    try {
        // A command that does not run the app gets no server, no settings change and no analytics
        // hosts.
        if (command->runsApp()) {
            if (!options->server)
                localServer = std::make_unique<LocalServer>(ns::Sandbox::homeDirectory() + "/" +
                                                            LocalServer::kDatabaseFileName);
            // localServer is only dereferenced when --server is absent, and in that case it was
            // just made.
            pointSettingsAt(options->server ? *options->server : localServer->baseURL());
            // The analytics services are the stand-in's too when it runs; a real makers'
            // server has none of them, so they stay at the bundle's hosts.
            if (localServer)
                TrackleHosts::setAllHosts(localServer->host());
        }
        command->setLocalServer(localServer.get());
        failure = CommandRunner::run(*command);
    } catch (const std::exception& exception) {
        // An exception thrown while building the server, such as one from opening the database, is
        // reported the same way as a command failure.
        failure = exception.what();
    }
    // The command's output is flushed before the error line, so its report comes before the
    // failure on a shared terminal.
    out.flush();
    if (failure) {
        err << "quorvane: " << options->command << ": " << *failure << "\n";
        return kExitFailure;
    }
    return kExitSuccess;
}
