#include "support/PACHelperTesting.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/Data.h"
#include "foundation/FileManager.h"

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
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        // A process that ends while it is read is no helper to list.
        const auto status = processStatus(pid);
        if (status && status->name == "quorvane-pac" && status->parent == parent)
            found.push_back({pid, status->state});
    }
    if (error)
        return std::nullopt;
    return found;
}

} // namespace

std::optional<ProcessStatus> processStatus(pid_t pid)
{
    // Read without a C++ stream: when the process ends between the open and the read, the
    // kernel fails the read, which a stream would throw.
    const auto bytes =
        ns::FileManager::defaultManager().contentsAtPath("/proc/" + std::to_string(pid) + "/stat");
    if (!bytes)
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::string_view stat = bytes->view();
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStatus status;
    status.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest{std::string(stat.substr(close + 1))};
    rest >> status.state >> status.parent;
    return status;
}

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
