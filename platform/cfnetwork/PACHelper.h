#pragma once

// One run of the PAC helper program (quorvane-pac, pachelper/) for one script: the app's side of
// the exchange pachelper/PACHelperProtocol.h describes. Its owner asks it one URL at a time; a
// helper that runs past the time it was given, is no longer wanted or answers something that
// does not read is killed at once, so that no script keeps a core busy after its answer stopped
// mattering. ProxyAutoConfiguration.cpp keeps idle helpers for their script's next URL.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace cf {

namespace pachelper {
struct Question;
}

class PACHelper {
    struct Key {};

public:
    struct Outcome {
        enum class Status {
            /// `text` is FindProxyForURL's answer.
            Answered,
            /// The script failed; `text` says how.
            Failed,
            /// The script ran past its time (the helper stopped it, or it was killed).
            TimedOut,
            /// `shouldStop` answered true: the helper was killed.
            Stopped,
            /// The helper ended, or answered something that does not read: `text` says which.
            Broken,
        };
        Status status = Status::Broken;
        std::string text;
    };

    /// The helper program: the one built with this library, else quorvane-pac beside the
    /// running program (a build tree moved elsewhere, or installed programs).
    static std::string defaultPath();

    /// Starts the helper at `path` for `script`; none, with `why` set, when it cannot start.
    static std::unique_ptr<PACHelper> start(const std::string& path, std::string script,
                                            std::string* why);
    PACHelper(Key, pid_t pid, int socket, std::string script);
    /// Kills the helper (when still running) and reaps it.
    ~PACHelper();
    PACHelper(const PACHelper&) = delete;
    PACHelper& operator=(const PACHelper&) = delete;

    const std::string& script() const { return m_script; }
    /// The helper's process id; 0 once it has ended.
    pid_t pid() const { return m_pid; }

    /// Asks the question and waits for its answer until `deadline`, asking `shouldStop` (when
    /// given) every 10 ms meanwhile. The helper is killed when the deadline passes, when
    /// `shouldStop` answers true, and when its answer does not read.
    Outcome ask(const pachelper::Question& question, std::chrono::steady_clock::time_point deadline,
                const std::function<bool()>& shouldStop);

    /// Whether the helper may be asked again: it answered its last question, runs, and has said
    /// nothing since.
    bool isReusable() const;

private:
    /// Kills the helper unless it has ended, reaps it, and closes the socket. Answers how it
    /// ended ("exit status 2", "signal 9").
    std::string end();
    /// The outcome of a helper that went silent or answered what does not read.
    Outcome broken(const std::string& what);

    pid_t m_pid;
    int m_socket;
    std::string m_script;
    bool m_scriptSent = false;
    bool m_answered = false;
};

} // namespace cf
