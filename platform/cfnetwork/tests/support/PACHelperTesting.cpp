#include "support/PACHelperTesting.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "testmain/TestProcess.h"

namespace cf::testing {

namespace {

// One walk through /proc; none when the walk failed part of the way (processes come and go while
// it is read), so that a list is never taken for whole when it is not.
std::optional<std::vector<PACHelperProcess>> walk(pid_t parent)
{
    std::vector<PACHelperProcess> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; entry != end;
         entry.increment(error)) {
        if (error)
            return std::nullopt;
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        // A process that ends while it is read is no helper to list.
        const auto read = ns::testing::readProcessFile(entry->path() / "stat");
        if (!read)
            continue;
        const std::string& stat = *read;
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        if (stat.substr(open + 1, close - open - 1) != "quorvane-pac")
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = '?';
        pid_t itsParent = 0;
        rest >> state >> itsParent;
        if (itsParent == parent)
            found.push_back({static_cast<pid_t>(std::atoi(name.c_str())), state});
    }
    if (error)
        return std::nullopt;
    return found;
}

} // namespace

std::vector<PACHelperProcess> pacHelperProcesses(pid_t parent)
{
    constexpr int kWalks = 100;
    for (int walks = 0; walks < kWalks; ++walks) {
        if (auto found = walk(parent ? parent : ::getpid()))
            return *found;
    }
    ADD_FAILURE() << "/proc cannot be read whole";
    return {};
}

std::vector<pid_t> pacHelpersIn(char state)
{
    std::vector<pid_t> pids;
    for (const auto& each : pacHelperProcesses()) {
        if (each.state == state)
            pids.push_back(each.pid);
    }
    return pids;
}

} // namespace cf::testing
