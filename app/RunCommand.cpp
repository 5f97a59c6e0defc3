#include "app/RunCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/Script.h"
#include "app/ScriptRunner.h"
#include "foundation/Format.h"
#include "uikit/Automation.h"

namespace {

// This process's arguments, as it was started.
std::vector<std::string> ownArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

} // namespace

RunCommand::RunCommand(std::ostream& out) : m_out(out) {}

std::string RunCommand::startAgain(int line, ns::Date clock)
{
    // The same program and arguments, told where to go on. The flag goes last (the run's own
    // flags may stand anywhere after "run"), in place of the one an earlier kill left.
    std::vector<std::string> arguments = ownArguments();
    if (arguments.size() >= 2 && arguments[arguments.size() - 2] == kResumeFlag)
        arguments.resize(arguments.size() - 2);
    arguments.push_back(kResumeFlag);
    arguments.push_back(ns::format("%d@%.3f", line, clock.timeIntervalSince1970()));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    // The process image is replaced at once: no destructor, exit handler or pending write of
    // the killed app runs, as with SIGKILL; the process keeps its id and output streams, so
    // whoever waits for the run keeps waiting for it.
    ::execv("/proc/self/exe", argv.data());
    return ns::format("the program cannot be started again: %s", std::string(std::strerror(errno)));
}

std::optional<std::string> RunCommand::parseArguments(const std::vector<std::string>& arguments)
{
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        std::optional<std::string> problem;
        std::string resume;
        if (readValueFlag(arguments, index, "--out", m_outputDirectory, problem) ||
            readValueFlag(arguments, index, "--prefix", m_picturePrefix, problem)) {
            if (problem)
                return problem;
        } else if (readValueFlag(arguments, index, kResumeFlag, resume, problem)) {
            if (problem)
                return problem;
            // "LINE@SECONDS", as a "kill" step leaves it.
            int line = 0;
            double seconds = 0;
            char extra = 0;
            if (std::sscanf(resume.c_str(), "%d@%lf%c", &line, &seconds, &extra) != 2)
                return ns::format("run: %s: expected LINE@SECONDS, got \"%s\"",
                                  std::string(kResumeFlag), resume);
            m_resumeAfterLine = line;
            m_resumeClock = ns::Date::fromTimeIntervalSince1970(seconds);
        } else if (argument.starts_with("--")) {
            return ns::format("run: unknown flag \"%s\"", argument);
        } else if (m_scriptPath.empty()) {
            m_scriptPath = argument;
        } else {
            return ns::format("run: one script at a time (\"%s\" is extra)", argument);
        }
    }
    if (m_scriptPath.empty())
        return std::string("run: the script to run is missing");

    // Read here, so that a script with nothing to do is refused with the other usage errors;
    // one that cannot be read or parsed fails when the run starts.
    const std::string name = std::filesystem::path(m_scriptPath).filename().string();
    std::string readError;
    const std::optional<std::string> text = Script::readFile(m_scriptPath, readError);
    if (!text) {
        // Something there that is no file (a folder, a device, a pipe) is a wrong argument, as
        // a missing script is; a file that cannot be read fails when the run starts.
        std::error_code error;
        const auto status = std::filesystem::status(m_scriptPath, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return "run: " + readError;
        m_scriptError = readError;
        return std::nullopt;
    }
    std::string parseError;
    m_script = Script::parse(*text, parseError);
    if (!m_script)
        m_scriptError = ns::format("%s: %s", name, parseError);
    else if (m_script->steps().empty())
        return ns::format("run: the script \"%s\" has no steps (only blank lines and comments)",
                          m_scriptPath);
    return std::nullopt;
}

void RunCommand::start(Finish finish)
{
    if (!m_script) {
        finish(m_scriptError);
        return;
    }
    const std::string name = std::filesystem::path(m_scriptPath).filename().string();

    ScriptRunner::Options options;
    options.outputDirectory = m_outputDirectory;
    options.picturePrefix = m_picturePrefix.empty()
                                ? std::filesystem::path(m_scriptPath).stem().string()
                                : m_picturePrefix;
    options.localServer = m_localServer;
    options.resumeAfterLine = m_resumeAfterLine;
    options.resumeClock = m_resumeClock;
    options.restart = [](int line, ns::Date clock) { return startAgain(line, clock); };
    ScriptRunner runner(m_out, options);
    if (auto failure = runner.run(*m_script)) {
        m_out << "The screen at " << name << " line " << failure->line << ":\n"
              << ui::testing::describeScreen();
        m_out.flush();
        finish(ns::format("%s: line %d: %s: %s", name, failure->line, failure->step,
                          failure->message));
        return;
    }
    finish(std::nullopt);
}
