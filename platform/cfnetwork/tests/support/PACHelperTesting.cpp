#include "support/PACHelperTesting.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace cf::testing {

std::vector<PACHelperProcess> pacHelperProcesses(pid_t parent)
{
    std::vector<PACHelperProcess> found;
    const pid_t self = parent ? parent : ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
        if (itsParent == self)
            found.push_back({static_cast<pid_t>(std::atoi(name.c_str())), state});
    }
    return found;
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
