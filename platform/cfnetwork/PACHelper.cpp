#include "cfnetwork/PACHelper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cfnetwork/pachelper/PACHelperProtocol.h"
#include "foundation/NoDestructor.h"
#include "foundation/Perform.h"
#include "foundation/Thread.h"

extern char** environ;

namespace cf {

namespace {

using namespace pachelper;

constexpr const char* kHelperName = "quorvane-pac";
// How often a waiting ask() asks whether it should stop: a cancel ends the script within this.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(10);

// Runs `job` (a helper's start) on one thread that lasts as long as the process, and answers what
// it answered (ECANCELED should that thread have ended). A helper asks the kernel to kill it when
// its parent goes (PR_SET_PDEATHSIG), and the kernel takes the thread that started it for its
// parent: a request's thread, which ends after its script, would take its helper along.
int runOnLauncherThread(const std::function<int()>& job)
{
    // Never destroyed: its run loop waits for work until the process ends.
    static ns::NoDestructor<std::shared_ptr<ns::Thread>> launcher(
        ns::Thread::startThreadWithRunLoop("PAC launcher"));
    int result = ECANCELED;
    ns::performOnThread(
        *launcher, [&] { result = job(); }, ns::WaitUntilDone::Yes);
    return result;
}

// posix_spawn's answer for the helper at `path`, its end of the socket at kHelperSocket, its
// standard input and output on /dev/null (its error output stays the app's, for its complaints),
// no other descriptor of the app, and no signal blocked or ignored.
int spawnHelper(const std::string& path, int socket, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, socket, kHelperSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, kHelperSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int each : {SIGPIPE, SIGALRM, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&signals, each);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = path;
    std::string parent = std::to_string(::getpid());
    char* arguments[] = {program.data(), parent.data(), nullptr};
    const int result = runOnLauncherThread([&] {
        return ::posix_spawn(pid, program.c_str(), &actions, &attributes, arguments, environ);
    });
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

std::string describeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

std::string PACHelper::defaultPath()
{
#ifdef QUORVANE_PAC_HELPER
    if (::access(QUORVANE_PAC_HELPER, X_OK) == 0)
        return QUORVANE_PAC_HELPER;
#endif
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(kHelperName) : self.parent_path() / kHelperName).string();
}

std::unique_ptr<PACHelper> PACHelper::start(const std::string& path, std::string script,
                                            std::string* why)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *why = "The PAC helper's socket cannot be made: " + std::string(std::strerror(errno));
        return nullptr;
    }
    // The helper's end must not sit where the file actions put something else first.
    int moveError = 0;
    if (ends[1] <= kHelperSocket) {
        int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kHelperSocket + 1);
        moveError = errno;
        ::close(ends[1]);
        ends[1] = moved;
    }
    pid_t pid = 0;
    const int spawned = ends[1] < 0 ? moveError : spawnHelper(path, ends[1], &pid);
    if (ends[1] >= 0)
        ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        *why = "The PAC helper " + path + " cannot be started: " + std::strerror(spawned);
        return nullptr;
    }
    return std::make_unique<PACHelper>(Key{}, pid, ends[0], std::move(script));
}

PACHelper::PACHelper(Key, pid_t pid, int socket, std::string script)
    : m_pid(pid), m_socket(socket), m_script(std::move(script))
{}

PACHelper::~PACHelper()
{
    end();
}

std::string PACHelper::end()
{
    std::string how = "ended";
    if (m_pid > 0) {
        // A helper that has ended on its own (a crash) says how; one still running is killed.
        int status = 0;
        pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
        if (reaped == 0) {
            ::kill(m_pid, SIGKILL);
            while ((reaped = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
            }
        }
        if (reaped == m_pid)
            how = describeStatus(status);
        m_pid = 0;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    return how;
}

PACHelper::Outcome PACHelper::broken(const std::string& what)
{
    std::string how = end();
    return {Outcome::Status::Broken, "The PAC helper " + what + " (" + how + ")"};
}

bool PACHelper::isReusable() const
{
    if (m_pid <= 0 || !m_answered)
        return false;
    // Readable now means it has ended (its end of the socket closed) or says what it was not
    // asked.
    pollfd ready{m_socket, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
}

PACHelper::Outcome PACHelper::ask(const Question& question,
                                  std::chrono::steady_clock::time_point deadline,
                                  const std::function<bool()>& shouldStop)
{
    using Clock = std::chrono::steady_clock;
    if (m_pid <= 0)
        return {Outcome::Status::Broken, "The PAC helper has ended"};
    m_answered = false;
    std::string out;
    if (!m_scriptSent)
        appendFrame(out, FrameKind::Script, m_script);
    m_scriptSent = true;
    appendFrame(out, FrameKind::Question, encodeQuestion(question));
    size_t sent = 0;
    std::string in;
    for (;;) {
        if (shouldStop && shouldStop()) {
            end();
            return {Outcome::Status::Stopped, {}};
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            end();
            return {Outcome::Status::TimedOut, {}};
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (shouldStop)
            wait = std::min<std::chrono::milliseconds>(wait, kStopCheckInterval);
        pollfd ready{m_socket, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
        if (::poll(&ready, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR)
            return broken("cannot be waited for: " + std::string(std::strerror(errno)));
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t count = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
                return broken("ended before it answered");
            if (count > 0)
                in.append(buffer, static_cast<size_t>(count));
        } else if (sent < out.size() && (ready.revents & POLLOUT)) {
            ssize_t count =
                ::send(m_socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count >= 0)
                sent += static_cast<size_t>(count);
            else if (errno != EAGAIN && errno != EINTR)
                return broken("stopped reading before it was asked");
        }
        if (in.size() < kFrameHeaderSize)
            continue;
        // One frame, of a kind it may answer with, within its limit, after the whole question.
        const auto kind = static_cast<FrameKind>(in[4]);
        const uint32_t size = readUInt32(in);
        if ((kind != FrameKind::Answer && kind != FrameKind::Failed &&
             kind != FrameKind::TimedOut) ||
            size > maxPayloadSize(in[4]) || (kind == FrameKind::TimedOut && size != 0) ||
            in.size() > kFrameHeaderSize + size || sent < out.size())
            return broken("answered something that does not read");
        if (in.size() < kFrameHeaderSize + size)
            continue;
        m_answered = true;
        std::string text = in.substr(kFrameHeaderSize);
        switch (kind) {
        case FrameKind::Answer: return {Outcome::Status::Answered, std::move(text)};
        case FrameKind::Failed: return {Outcome::Status::Failed, std::move(text)};
        default: return {Outcome::Status::TimedOut, {}};
        }
    }
}

} // namespace cf
