#include "support/PACHelperTesting.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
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

// What `take` makes of the numbered entries (processes, threads) of `folder`, a folder of /proc,
// gathered again until one walk has read the folder whole: entries come and go while it is read,
// and a list is never taken for whole when it is not.
template <class Item>
std::vector<Item> walkWhole(const std::filesystem::path& folder,
                            const std::function<std::optional<Item>(pid_t)>& take)
{
    constexpr int kWalks = 100;
    for (int walks = 0; walks < kWalks; ++walks) {
        std::vector<Item> found;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            if (auto item = take(static_cast<pid_t>(std::atoi(name.c_str()))))
                found.push_back(std::move(*item));
        }
        if (!error)
            return found;
    }
    ADD_FAILURE() << folder.string() << " cannot be read whole";
    return {};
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
    if (!parent)
        parent = ::getpid();
    return walkWhole<PACHelperProcess>(
        "/proc", [parent](pid_t pid) -> std::optional<PACHelperProcess> {
            // A process that ends while it is read is no helper to list.
            const auto status = processStatus(pid);
            if (!status || status->name != "quorvane-pac" || status->parent != parent)
                return std::nullopt;
            return PACHelperProcess{pid, status->state};
        });
}

std::vector<std::string> threadNames()
{
    return walkWhole<std::string>("/proc/self/task", [](pid_t thread) {
        // Read without a C++ stream, which would throw when the thread ends between the open
        // and the read; a thread gone has no name to list.
        auto name = ns::FileManager::defaultManager().contentsAtPath(
            "/proc/self/task/" + std::to_string(thread) + "/comm");
        std::optional<std::string> text;
        if (name) {
            text = std::string(name->view());
            if (!text->empty() && text->back() == '\n')
                text->pop_back();
        }
        return text;
    });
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
