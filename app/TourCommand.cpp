/*
 * Runs the tour by starting each chosen script in a child process of this same program and
 * gathering what it reports. start takes the sorted, name-filtered scripts from scripts, checks
 * all of them first with checkPictureNames so no two write one picture, then for each script wipes
 * and recreates its sandbox under the home directory's tour folder and spawns the child with
 * runProgram, giving it the "run" command and the script's picture prefix. The child's output is
 * echoed, and the first failure ends the tour through failureOf. Lines of the form "file  screens"
 * fill the sets of written files and shown screens, and a tour run without names must show every
 * class from screenClassNames.
 */
#include "app/TourCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/LinkedScreens.h"
#include "app/RunCommand.h"
#include "app/Script.h"
#include "foundation/Format.h"
#include "foundation/Sandbox.h"

// Handed to posix_spawn so the child inherits this process's environment, QUORVANE_TOUR_DIR
// included.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kTourFolder = "tour";

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened yields empty text.
    std::ifstream stream(path);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// The last line of a text that has any, without its line break.
std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    // Trailing line breaks go first, so "a\nb\r\n" gives "b"; an empty text, or one made only of
    // line breaks, gives "".
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

// The tour's line for a script whose run failed with `line` (the run's own "quorvane: run:
// <script>: line N: ..."): the run's words without its prefix, naming the script once.
std::string failureOf(const std::string& script, const std::string& line)
{
    // An empty line means the child wrote nothing to its error stream.
    if (line.empty())
        return script + " failed: it ended without a word";
    std::string_view words = line;
    // The longer prefix is tried first so "quorvane: run: " comes off whole; at most one prefix is
    // removed.
    for (const std::string& prefix :
         {std::string("quorvane: ") + RunCommand::kName + ": ", std::string("quorvane: ")}) {
        if (words.starts_with(prefix)) {
            words.remove_prefix(prefix.size());
            break;
        }
    }
    if (words.starts_with(script + ": "))
        return std::string(words);
    return script + " failed: " + std::string(words);
}

struct ChildEnd {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs this program with the arguments, its output and error streams going to files of
// `folder`, and waits for it.
std::optional<ChildEnd> runProgram(const std::vector<std::string>& arguments,
                                   const fs::path& folder, std::string& error)
{
    std::error_code readError;
    // On Linux, /proc/self/exe names the running executable, so the child is this same build.
    const fs::path program = fs::read_symlink("/proc/self/exe", readError);
    if (readError) {
        error = "this program's own file cannot be found: " + readError.message();
        return std::nullopt;
    }
    const std::string outPath = (folder / "run-out.txt").string();
    const std::string errPath = (folder / "run-err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go to truncated files inside the script's sandbox, which start creates before
    // the spawn; they are read back once the child ends.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which must stay alive and unchanged until posix_spawn
    // returns.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number rather than setting errno, hence strerror(spawned).
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = ns::format("\"%s\" cannot be started: %s", program.string(),
                           std::string(std::strerror(spawned)));
        return std::nullopt;
    }
    int status = 0;
    // Waits again whenever a signal interrupts waitpid.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    // A child that did not exit normally, for example one ended by a signal, gets -1, which start
    // treats as a failure.
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.out = readFile(outPath);
    end.err = readFile(errPath);
    return end;
}

// The screens' classes of a picture's line "file  Class[ > Inner][ + alert "title"]".
std::vector<std::string> screensOfLine(const std::string& line)
{
    std::vector<std::string> screens;
    // E.g. "01-a-home.png  Home > Detail + alert "x"" gives Home and Detail: the ">" separators
    // are skipped and reading stops at "+"; a line without a double space names no screen.
    const size_t start = line.find("  ");
    if (start == std::string::npos)
        return screens;
    std::istringstream words(line.substr(start + 2));
    for (std::string word; words >> word && word != "+";) {
        if (word != ">")
            screens.push_back(word);
    }
    return screens;
}

// "NN-<part>" of a script's name "NN-<part>[-<more>].txt": what its pictures' names start with.
std::string picturePrefix(const std::string& stem)
{
    // "03-login-more" gives "03-login"; "03-login" and a stem without a dash stay whole.
    const size_t first = stem.find('-');
    const size_t second = first == std::string::npos ? first : stem.find('-', first + 1);
    return second == std::string::npos ? stem : stem.substr(0, second);
}

// The picture files a script writes (its "png" steps and the pictures of its gestures), each
// with the line that writes it.
std::vector<std::pair<std::string, int>> pictureFiles(const Script& script,
                                                      const std::string& prefix)
{
    std::vector<std::pair<std::string, int>> files;
    for (const Script::Step& step : script.steps()) {
        // Png steps name their picture in text, Hold and Drag steps in option; an empty name, like
        // any other kind of step, writes nothing.
        const std::string& name =
            step.kind == Script::Kind::Png                                       ? step.text
            : step.kind == Script::Kind::Hold || step.kind == Script::Kind::Drag ? step.option
                                                                                 : std::string();
        if (!name.empty())
            files.emplace_back(prefix + "-" + name + ".png", step.line);
    }
    return files;
}

// Reads the scripts; none when each reads and no two write one picture, else the first problem.
std::optional<std::string> checkPictureNames(const std::vector<std::string>& scripts)
{
    // Each picture file with the script and line that write it first.
    std::map<std::string, std::pair<std::string, int>> writers;
    for (const std::string& path : scripts) {
        const std::string name = fs::path(path).filename().string();
        std::string error;
        // With the checks of "run": a regular file of a script's size, read without waiting.
        const std::optional<std::string> text = Script::readFile(path, error);
        if (!text)
            return error;
        auto script = Script::parse(*text, error);
        if (!script)
            return ns::format("%s: %s", name, error);
        for (const auto& [file, line] :
             pictureFiles(*script, picturePrefix(fs::path(path).stem().string()))) {
            // The map spans every script, so "03-login-a" and "03-login-b", which share the prefix
            // "03-login", clash on a shared name; try_emplace keeps the first writer, which the
            // message names.
            auto [earlier, added] = writers.try_emplace(file, name, line);
            if (!added)
                return ns::format("%s line %d writes \"%s\", as %s line %d does", name, line, file,
                                  earlier->second.first, earlier->second.second);
        }
    }
    return std::nullopt;
}

} // namespace

TourCommand::TourCommand(std::ostream& out, std::optional<std::string> server,
                         std::string resources)
    : m_out(out), m_server(std::move(server)), m_resources(std::move(resources))
{}

std::string TourCommand::scriptsDirectory()
{
    // An empty QUORVANE_TOUR_DIR counts as unset, falling back to the built-in default.
    const char* chosen = std::getenv("QUORVANE_TOUR_DIR");
    return chosen && *chosen ? chosen : QUORVANE_TOUR_DIR;
}

std::vector<std::string> TourCommand::scripts(const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, which start reports as a tour without
    // scripts.
    for (const auto& entry : fs::directory_iterator(scriptsDirectory(), error)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || path.extension() != kScriptExtension)
            continue;
        const std::string name = path.filename().string();
        const bool chosen =
            names.empty() || std::any_of(names.begin(), names.end(),
                                         [&](const std::string& n) { return name.starts_with(n); });
        if (chosen)
            found.push_back(path.string());
    }
    // Sorting by full path makes the leading NN of the names set the run order.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> TourCommand::parseArguments(const std::vector<std::string>& arguments)
{
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        std::optional<std::string> problem;
        if (readValueFlag(arguments, index, "--out", m_outputDirectory, problem)) {
            if (problem)
                return problem;
        } else if (argument.starts_with("--")) {
            return ns::format("tour: unknown flag \"%s\"", argument);
        } else {
            // A name is accepted only when it selects at least one script already, so a misspelt
            // name fails here and not in start.
            if (scripts({argument}).empty())
                return ns::format("tour: no script of the tour begins with \"%s\"", argument);
            m_names.push_back(argument);
        }
    }
    return std::nullopt;
}

void TourCommand::start(Finish finish)
{
    const std::vector<std::string> chosen = scripts(m_names);
    if (chosen.empty()) {
        finish(ns::format("the tour has no scripts in \"%s\"", scriptsDirectory()));
        return;
    }
    std::error_code error;
    const fs::path output = fs::absolute(m_outputDirectory, error);
    fs::create_directories(output, error);
    const fs::path runs = fs::path(ns::Sandbox::homeDirectory()) / kTourFolder;

    // Every script is read before any runs: one that does not read, or two of a part that
    // would write one picture, stop the tour before a picture is written over.
    if (auto problem = checkPictureNames(chosen)) {
        // The tour stops before any child runs or any picture is written.
        finish(problem);
        return;
    }

    std::set<std::string> written;
    std::set<std::string> shownScreens;
    for (const std::string& script : chosen) {
        const std::string stem = fs::path(script).stem().string();
        // Every script starts on a fresh device.
        const fs::path sandbox = runs / stem;
        // Any earlier run's data, run-out.txt and run-err.txt included, goes before this run
        // starts.
        fs::remove_all(sandbox, error);
        fs::create_directories(sandbox, error);

        std::vector<std::string> arguments{"--data-dir", sandbox.string(), "--resources",
                                           m_resources};
        if (m_server) {
            arguments.push_back("--server");
            arguments.push_back(*m_server);
        }
        // The program-wide flags come before the "run" command's name; the run's own flags and the
        // script follow it.
        arguments.insert(arguments.end(), {RunCommand::kName, "--out", output.string(), "--prefix",
                                           picturePrefix(stem), script});
        std::string problem;
        std::optional<ChildEnd> end = runProgram(arguments, sandbox, problem);
        if (!end) {
            finish(ns::format("%s: %s", fs::path(script).filename().string(), problem));
            return;
        }
        // The output is passed on before the exit code is checked, so the lines of pictures
        // already written reach the user even when the script fails.
        m_out << end->out;
        m_out.flush();
        if (end->exitCode != 0) {
            // Only the last line of the child's error stream makes up the tour's message.
            finish(failureOf(fs::path(script).filename().string(), lastLine(end->err)));
            return;
        }
        std::istringstream lines(end->out);
        for (std::string line; std::getline(lines, line);) {
            // The file is the text before the first double space, or the whole line without one; a
            // line opening with a double space gives an empty name and is skipped.
            const std::string file = line.substr(0, line.find("  "));
            if (file.empty())
                continue;
            written.insert(file);
            for (const std::string& screen : screensOfLine(line))
                shownScreens.insert(screen);
        }
    }
    // The whole tour shows every screen of the app at least once.
    if (m_names.empty()) {
        std::string missing;
        // Missing classes are joined with ", " in the order screenClassNames gives them.
        for (const std::string& screen : screenClassNames()) {
            if (!shownScreens.contains(screen))
                missing += (missing.empty() ? "" : ", ") + screen;
        }
        if (!missing.empty()) {
            finish(ns::format("the tour shows no picture of %s", missing));
            return;
        }
    }
    // The count is of distinct names, so a picture written twice counts once.
    m_out << ns::format("The tour wrote %zu pictures to %s\n", written.size(), output.string());
    finish(std::nullopt);
}
