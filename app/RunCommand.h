#pragma once

// The "run" command: runs a script of the automation language (Script.h) against the app, in
// this process and its sandbox, writing the script's pictures to the output folder (--out DIR,
// "out" by default) as <prefix>-<NAME>.png, the prefix being the script file's name without
// its extension unless --prefix gives another (the tour gives its scripts "NN-<part>"). A script
// that does not read fails before anything runs; one without a single step is a usage error, as
// a missing script or a folder, device or pipe in its place is (Script::readFile reads only
// regular files, of a bounded size). The first step that fails ends the run: the error
// names the script, the line and the step, and the screen's text tree at that moment goes to the
// output stream. A "kill" step replaces the process with the program started again with the same
// arguments and kResumeFlag, which goes on after that step.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Command.h"
#include "app/Script.h"
#include "foundation/Date.h"

class RunCommand : public Command {
public:
    static constexpr const char* kName = "run";
    static constexpr const char* kDefaultOutput = "out";
    /// Given by a "kill" step to the process that goes on with the run: "LINE@SECONDS", the
    /// line of that step and the clock's time then.
    static constexpr const char* kResumeFlag = "--resume";

    explicit RunCommand(std::ostream& out);

    std::optional<std::string> parseArguments(const std::vector<std::string>& arguments) override;
    void start(Finish finish) override;
    /// The script answers the app's alerts and may show the welcome screen itself.
    bool drivesScreens() const override { return true; }
    /// "login" gives the demo account its history on this server.
    void setLocalServer(LocalServer* server) override { m_localServer = server; }

    const std::string& scriptPath() const { return m_scriptPath; }
    const std::string& outputDirectory() const { return m_outputDirectory; }

private:
    /// Replaces this process with the program started again to resume after the "kill" of
    /// `line`; answers only when that fails (why).
    static std::string startAgain(int line, ns::Date clock);

    std::ostream& m_out;
    std::string m_scriptPath;
    std::string m_outputDirectory = kDefaultOutput;
    std::string m_picturePrefix;
    /// The script read and parsed by parseArguments, or what kept it from being read.
    std::optional<Script> m_script;
    std::string m_scriptError;
    LocalServer* m_localServer = nullptr;
    std::optional<int> m_resumeAfterLine;
    std::optional<ns::Date> m_resumeClock;
};
