#include "app/RunCommand.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Script.h"
#include "app/ScriptRunner.h"
#include "foundation/Format.h"
#include "uikit/Automation.h"

RunCommand::RunCommand(std::ostream& out) : m_out(out) {}

std::optional<std::string> RunCommand::parseArguments(const std::vector<std::string>& arguments)
{
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        std::optional<std::string> problem;
        if (readValueFlag(arguments, index, "--out", m_outputDirectory, problem) ||
            readValueFlag(arguments, index, "--prefix", m_picturePrefix, problem)) {
            if (problem)
                return problem;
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
    std::error_code error;
    if (std::filesystem::is_directory(m_scriptPath, error))
        return ns::format("run: \"%s\" is a folder, not a script", m_scriptPath);
    std::ifstream file(m_scriptPath);
    if (!file) {
        m_scriptError = ns::format("the script \"%s\" cannot be read", m_scriptPath);
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string parseError;
    m_script = Script::parse(text.str(), parseError);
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
