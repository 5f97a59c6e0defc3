#pragma once

// The "tour" command: shows every screen of the app by running the tour's scripts (one a part
// of the app, under app/tour/, in the automation language of "run"), each in a fresh run of
// this program with a sandbox of its own (DATA/tour/<script>) and its own in-process server
// (or the --server given): a first installation unless the script logs the demo account in
// first. The pictures go to --out DIR ("out" by default) as NN-<part>-<screen>.png (the script
// "NN-<part>[-<more>].txt" gives its pictures "NN-<part>-"; no two may share a name: every
// script is read before any runs, and one that does not read or a clash stops the tour there);
// each written picture prints "file  screen". Names after the flags run only the scripts whose
// names begin with them. The first script that fails ends the tour, naming the script, its line
// and its step; its screen's text tree is printed. The whole tour (no names) must show every screen
// class of the app (screenClassNames() of LinkedScreens.h) at least once: it fails naming those
// no picture shows.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Command.h"

class TourCommand : public Command {
public:
    static constexpr const char* kName = "tour";
    static constexpr const char* kDefaultOutput = "out";
    static constexpr const char* kScriptExtension = ".txt";

    /// `server`: the --server the program was given, for the scripts' runs; `resources`: the
    /// resources folder.
    TourCommand(std::ostream& out, std::optional<std::string> server, std::string resources);

    std::optional<std::string> parseArguments(const std::vector<std::string>& arguments) override;
    void start(Finish finish) override;
    /// Each script runs in a program of its own: this one starts no app and no server.
    bool runsApp() const override { return false; }

    /// The folder of the tour's scripts: the environment's QUORVANE_TOUR_DIR when set, else the
    /// source tree's app/tour.
    static std::string scriptsDirectory();
    /// The tour's scripts, in their order (by name); with `names`, only those whose file names
    /// begin with one of them.
    static std::vector<std::string> scripts(const std::vector<std::string>& names);

private:
    std::ostream& m_out;
    std::optional<std::string> m_server;
    std::string m_resources;
    std::string m_outputDirectory = kDefaultOutput;
    std::vector<std::string> m_names;
};
