#include "foundation/LeftoverFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileManager.h"
#include "foundation/NoDestructor.h"

namespace fs = std::filesystem;

namespace ns {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";
// The part mkostemp fills in.
constexpr size_t kUniqueLength = 6;
// No write takes that long: a temporary file of an earlier version, which does not name its
// process, cannot be in use any more.
constexpr time_t kUnmarkedLeftoverAge = 60 * 60;

struct ProcessMark {
    std::mutex mutex;
    pid_t process = 0;
    std::string token;
};

// The token of this process, made anew in a child of fork(), whose id differs.
std::string currentToken(pid_t self)
{
    static NoDestructor<ProcessMark> mark;
    std::lock_guard lock(mark->mutex);
    if (mark->process != self) {
        std::random_device random;
        char token[9];
        std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(random()));
        mark->process = self;
        mark->token = token;
    }
    return mark->token;
}

bool isUniquePart(std::string_view text)
{
    return text.size() == kUniqueLength && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

// Whether `name` is a temporary file of an atomic write that is left over; with a `target`,
// only one of a write to the file of that name.
bool isLeftoverTemporaryFile(std::string_view name, const struct stat& status,
                             std::optional<std::string_view> target)
{
    const size_t infix = name.rfind(kTemporaryInfix);
    if (!name.starts_with('.') || infix == std::string_view::npos || infix < 2)
        return false;
    if (target && name.substr(1, infix - 1) != *target)
        return false;
    const std::string_view rest = name.substr(infix + kTemporaryInfix.size());
    if (isUniquePart(rest))
        return std::time(nullptr) - status.st_mtime >= kUnmarkedLeftoverAge;
    if (rest.size() <= kUniqueLength || rest[rest.size() - kUniqueLength - 1] != '-' ||
        !isUniquePart(rest.substr(rest.size() - kUniqueLength)))
        return false;
    return markedProcess(rest) == MarkedProcess::Ended;
}

} // namespace

std::string temporaryFileMark()
{
    const pid_t self = ::getpid();
    return std::to_string(self) + "." + currentToken(self);
}

bool processIsRunning(pid_t process)
{
    return ::kill(process, 0) == 0 || errno == EPERM;
}

MarkedProcess markedProcess(std::string_view text)
{
    pid_t process = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), process);
    if (failure != std::errc() || end == text.data() || process <= 0)
        return MarkedProcess::None;
    std::string_view rest(end, static_cast<size_t>(text.data() + text.size() - end));
    std::optional<std::string_view> token;
    if (rest.starts_with('.')) {
        const size_t dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 1)
            return MarkedProcess::None;
        token = rest.substr(1, dash - 1);
    } else if (!rest.starts_with('-')) {
        return MarkedProcess::None;
    }
    const pid_t self = ::getpid();
    if (process == self)
        // Files of this process carry its token; any other with its id is an earlier process's.
        return token && *token == currentToken(self) ? MarkedProcess::Running
                                                     : MarkedProcess::Ended;
    // Another process with that id may have come since; its files are left alone all the same.
    return processIsRunning(process) ? MarkedProcess::Running : MarkedProcess::Ended;
}

size_t removeLeftoverFiles(
    const std::string& directory, SweepDepth depth,
    const std::function<bool(std::string_view name, const struct stat& status)>& isLeftover)
{
    size_t removed = 0;
    std::vector<std::string> folders{directory};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        std::error_code code;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, code),
             end;
             !code && it != end; it.increment(code)) {
            const std::string path = it->path().string();
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode)) {
                if (depth == SweepDepth::Tree)
                    folders.push_back(path);
            } else if (S_ISREG(status.st_mode) &&
                       isLeftover(it->path().filename().string(), status) &&
                       ::unlink(path.c_str()) == 0) {
                ++removed;
            }
        }
    }
    return removed;
}

std::optional<TemporaryFile> createTemporaryFileBeside(const std::string& path, int* errorNumber)
{
    const std::string directory = path::deletingLastPathComponent(path);
    std::string pattern = path::appendingPathComponent(directory.empty() ? "." : directory,
                                                       "." + path::lastPathComponent(path) +
                                                           std::string(kTemporaryInfix) +
                                                           temporaryFileMark() + "-XXXXXX");
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (errorNumber)
            *errorNumber = errno;
        return std::nullopt;
    }
    // mkostemp makes the file private (0600); stored files are ordinary user files.
    ::fchmod(fd, 0644);
    return TemporaryFile{std::move(pattern), fd};
}

size_t removeLeftoverTemporaryFiles(const std::string& directory, SweepDepth depth)
{
    return removeLeftoverFiles(directory, depth, [](std::string_view name, const auto& status) {
        return isLeftoverTemporaryFile(name, status, std::nullopt);
    });
}

size_t removeLeftoverTemporaryFilesOf(const std::string& path)
{
    const std::string directory = path::deletingLastPathComponent(path);
    const std::string name = path::lastPathComponent(path);
    return removeLeftoverFiles(directory.empty() ? "." : directory, SweepDepth::Folder,
                               [&](std::string_view candidate, const auto& status) {
                                   return isLeftoverTemporaryFile(candidate, status, name);
                               });
}

} // namespace ns
