#pragma once

// Runs a script of the automation language (Script.h) against the app in this process, as a
// person would use it: the app's own delegate launched on the platform's life cycle, actions
// through the automation API, pictures of the screen as PNG files. Runs are deterministic: the
// clock is manual (2015-06-15 09:30 in Shanghai unless the script sets it), animations are
// instant, and the user's language is simplified Chinese unless the sandbox says otherwise.
// Time passes only by the script: each action lets kActionSeconds pass, in steps, and "wait"
// as long as it says; between steps the runner pumps the main loop until the app is quiet (no
// pending work, no transfer running) for a moment. Main thread only; one runner at a time.
//
// Each picture is <prefix>-<NAME>.png in the output folder; each written picture prints one line
// "<file>  <screen>" on the output stream (the screen: the class of the controller seen, and the
// title of an alert on top).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Script.h"
#include "foundation/Date.h"
#include "foundation/TimeZone.h"

class LocalServer;

namespace ns::testing {
class ManualClock;
} // namespace ns::testing

class ScriptRunner {
public:
    static constexpr const char* kDefaultClock = "2015-06-15 09:30";
    static constexpr const char* kTimeZone = "Asia/Shanghai";
    static constexpr const char* kDefaultLanguage = "zh-Hans";
    /// The clock time an action (a tap, a pick, a choice, going back, a launch) takes.
    static constexpr double kActionSeconds = 0.5;
    /// How long "long-press" holds the finger down: past the platform's long-press time.
    static constexpr double kLongPressSeconds = 1.5;
    /// The finger moves of a "drag", evenly spaced along the line.
    static constexpr int kDragMoves = 12;
    /// How long "expect", "tap" and the others wait in real time for what they look for.
    static constexpr std::chrono::seconds kDefaultWaitTimeout{10};

    struct Options {
        /// Where pictures go (made when missing).
        std::string outputDirectory = "out";
        /// What each picture's name starts with ("04-home").
        std::string picturePrefix = "script";
        std::chrono::milliseconds waitTimeout = kDefaultWaitTimeout;
        /// The in-process server, when there is one: "login" then gives the demo account a
        /// history of periods, ovulation records and feedback messages there.
        LocalServer* localServer = nullptr;
        /// In a process started again by "kill": the line of that step (the run goes on after
        /// it) and the clock's time then.
        std::optional<int> resumeAfterLine;
        std::optional<ns::Date> resumeClock;
        /// Starts the program again, resuming after the "kill" of `line` at `clock`; answers
        /// only when it cannot (why).
        std::function<std::string(int line, ns::Date clock)> restart;
    };

    struct Failure {
        int line = 0;
        /// The step as written.
        std::string step;
        std::string message;
    };

    ScriptRunner(std::ostream& out, Options options);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    /// Runs the steps in order; none when every step passed, else the first failure.
    std::optional<Failure> run(const Script& script);

    /// The pictures written so far, by name.
    const std::map<std::string, std::string>& pictures() const { return m_pictures; }

private:
    /// Performs one step; none on success, else what failed.
    std::optional<std::string> perform(const Script::Step& step);
    std::optional<std::string> launch();
    std::optional<std::string> login();
    std::optional<std::string> tap(const std::string& text);
    /// A finger on what shows `text`, held `seconds` of clock time, then lifted; the step's
    /// picture, when it names one, is written just before.
    std::optional<std::string> press(const std::string& text, double seconds,
                                     const Script::Step& step);
    std::optional<std::string> pressAt(double x, double y, double seconds);
    std::optional<std::string> drag(const Script::Step& step);
    std::optional<std::string> scriptServer(const Script::Step& step);
    std::optional<std::string> pick(int row, int component);
    std::optional<std::string> chooseAlert(const std::string& button);
    std::optional<std::string> open(const Script::Step& step);
    std::optional<std::string> setClock(const std::string& text);
    std::optional<std::string> expect(const std::string& text);
    std::optional<std::string> expectExact(const std::string& text);
    std::optional<std::string> expectNot(const std::string& text);
    std::optional<std::string> writePicture(const std::string& name, int line);
    std::optional<std::string> kill(const Script::Step& step);

    /// Pumps the main loop until the app is quiet (or a few seconds have gone by).
    void settle();
    /// Lets `seconds` of clock time pass in short steps, settling after each.
    void pass(double seconds);
    /// Settles and pumps until `condition` holds, at most the wait time-out.
    bool waitFor(const std::function<bool()>& condition);

    std::ostream& m_out;
    Options m_options;
    std::unique_ptr<ns::TimeZone::ScopedDefault> m_zone;
    std::unique_ptr<ns::testing::ManualClock> m_clock;
    bool m_launched = false;
    std::map<std::string, std::string> m_pictures;
    std::map<std::string, int> m_pictureLines;
};
