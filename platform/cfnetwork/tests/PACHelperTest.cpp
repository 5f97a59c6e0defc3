#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/PACHelper.h"
#include "cfnetwork/Proxies.h"
#include "cfnetwork/ProxyAutoConfiguration.h"
#include "cfnetwork/pachelper/PACHelperProtocol.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "support/PACHelperTesting.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"

using cf::PACHelper;
using ns::testing::runMainLoopUntil;
using Status = cf::PACHelper::Outcome::Status;

namespace {

constexpr const char* kScript = "function FindProxyForURL(url, host) { return 'DIRECT'; }";

cf::pachelper::Question question()
{
    cf::pachelper::Question asked;
    asked.url = "http://a.example/";
    asked.host = "a.example";
    return asked;
}

// A stand-in for the helper program: a shell script that reads what the app sends first (the
// script and the question), writes `reply` (printf's escapes) on the helper's socket, then runs
// `then`.
std::string fakeHelper(const std::string& name, const std::string& reply, const std::string& then)
{
    std::string sent;
    cf::pachelper::appendFrame(sent, cf::pachelper::FrameKind::Script, kScript);
    cf::pachelper::appendFrame(sent, cf::pachelper::FrameKind::Question,
                               cf::pachelper::encodeQuestion(question()));
    const std::string path = ns::Sandbox::temporaryDirectory() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "#!/bin/sh\nhead -c %zu <&3 >/dev/null\nprintf '%s' >&3\n%s\n", sent.size(),
                 reply.c_str(), then.c_str());
    std::fclose(file);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::optional<int64_t> firstPort(const std::string& script, const std::string& address,
                                 std::optional<ns::Error>* error = nullptr,
                                 const cf::PACScriptLimits& limits = {})
{
    auto proxies = cf::copyProxiesForAutoConfigurationScript(
        script, *ns::URL::URLWithString(address), error, limits);
    if (!proxies || proxies->empty())
        return std::nullopt;
    return (*proxies)[0][cf::kProxyPortNumberKey].integerValue();
}

// The helper processes of this test program, running or waiting.
std::vector<pid_t> helpers()
{
    std::vector<pid_t> pids;
    for (const auto& each : cf::testing::pacHelperProcesses())
        pids.push_back(each.pid);
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace

TEST(PACHelper, a_helper_that_ends_or_answers_what_does_not_read_is_killed)
{
    const std::string reads = "exec cat <&3 >/dev/null";
    struct Case {
        const char* name;
        std::string reply;
        std::string then;
        Status status;
        std::string text;
    };
    const Case cases[] = {
        {"a well-formed answer", "\\006\\000\\000\\000ADIRECT", reads, Status::Answered, "DIRECT"},
        {"a kind it never sends", "\\002\\000\\000\\000Xhi", reads, Status::Broken,
         "The PAC helper answered something that does not read (signal 9)"},
        {"a length past its limit", "\\001\\000\\001\\000A", reads, Status::Broken,
         "The PAC helper answered something that does not read (signal 9)"},
        {"two answers", "\\001\\000\\000\\000Ax\\001\\000\\000\\000Ay", reads, Status::Broken,
         "The PAC helper answered something that does not read (signal 9)"},
        {"a time-out with words", "\\001\\000\\000\\000Tx", reads, Status::Broken,
         "The PAC helper answered something that does not read (signal 9)"},
        {"an answer cut short, then its end", "\\010\\000\\000\\000Ahal", "exit 0", Status::Broken,
         "The PAC helper ended before it answered (exit status 0)"},
        {"its end without a word", "", "exit 3", Status::Broken,
         "The PAC helper ended before it answered (exit status 3)"},
        {"no answer at all", "", reads, Status::TimedOut, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::string why;
        auto helper =
            PACHelper::start(fakeHelper("fake-helper", each.reply, each.then), kScript, &why);
        ASSERT_TRUE(helper) << why;
        const auto started = std::chrono::steady_clock::now();
        auto outcome = helper->ask(question(), started + std::chrono::milliseconds(300), nullptr);
        EXPECT_EQ(outcome.status, each.status);
        EXPECT_EQ(outcome.text, each.text);
        // Whatever it did, only a helper that answered is kept, and the others are gone.
        EXPECT_EQ(helper->isReusable(), each.status == Status::Answered);
        EXPECT_EQ(helper->pid() == 0, each.status != Status::Answered);
    }

    std::string why;
    EXPECT_FALSE(PACHelper::start("/nonexistent/quorvane-pac", kScript, &why));
    EXPECT_EQ(why, "The PAC helper /nonexistent/quorvane-pac cannot be started: No such file or "
                   "directory");
    // The library's own helper is found where the build put it.
    const std::string path = PACHelper::defaultPath();
    EXPECT_TRUE(path.ends_with("/quorvane-pac")) << path;
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
}

TEST(PACHelper, a_script_keeps_its_helper_and_its_state_until_the_helper_is_killed)
{
    // Counts the questions it was asked; loops for ever for the host "loop". A text of its own
    // each run, so that no helper of an earlier run answers.
    static int runs = 0;
    const std::string script = "// run " + std::to_string(++runs) +
                               "\nvar asked = 0;\n"
                               "function FindProxyForURL(url, host) {\n"
                               "    asked++;\n"
                               "    if (host === 'loop') for (;;) {}\n"
                               "    return 'PROXY p:' + asked;\n"
                               "}\n";
    // The helper that is new since `before`, when exactly one is.
    auto newHelper = [](const std::vector<pid_t>& before) -> std::optional<pid_t> {
        std::vector<pid_t> added;
        const auto now = helpers();
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                            std::back_inserter(added));
        return added.size() == 1 ? std::optional(added[0]) : std::nullopt;
    };
    auto running = [](pid_t pid) {
        const auto now = helpers();
        return std::binary_search(now.begin(), now.end(), pid);
    };
    const auto before = helpers();
    EXPECT_EQ(firstPort(script, "http://a.example/"), 1);
    const auto kept = newHelper(before);
    ASSERT_TRUE(kept);
    // The next URL goes to the same helper, which remembers what the script did.
    const auto afterFirst = helpers();
    EXPECT_EQ(firstPort(script, "http://b.example/"), 2);
    EXPECT_FALSE(newHelper(afterFirst));
    EXPECT_TRUE(running(*kept));

    // A loop the helper stops itself (given time enough to say so) leaves it waiting for the
    // next URL, with what the script did so far.
    std::string why;
    auto helper = PACHelper::start(PACHelper::defaultPath(), script, &why);
    ASSERT_TRUE(helper) << why;
    const pid_t itsPid = helper->pid();
    const auto patient = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    EXPECT_EQ(helper->ask(question(), patient, nullptr).text, "PROXY p:1");
    auto loop = question();
    loop.url = "http://loop/";
    loop.host = "loop";
    loop.seconds = 0.2;
    EXPECT_EQ(helper->ask(loop, patient, nullptr).status, Status::TimedOut);
    EXPECT_TRUE(helper->isReusable());
    auto next = helper->ask(question(), patient, nullptr);
    EXPECT_EQ(next.status, Status::Answered);
    EXPECT_EQ(next.text, "PROXY p:3");
    EXPECT_EQ(helper->pid(), itsPid);
    helper.reset();

    // A stop kills it: the next URL starts the script afresh in another helper.
    const auto stopAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::optional<ns::Error> error;
    EXPECT_EQ(firstPort(script, "http://loop/", &error,
                        {60, [&] { return std::chrono::steady_clock::now() > stopAt; }}),
              std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cf::NetworkErrorCode::kPACScriptStopped);
    EXPECT_FALSE(running(*kept));
    const auto afterStop = helpers();
    EXPECT_EQ(firstPort(script, "http://d.example/"), 1);
    EXPECT_TRUE(newHelper(afterStop));
}

// Run in a process of its own by the test below: a script that never ends, given all the time in
// the world.
TEST(PACHelper, DISABLED_runs_a_script_for_ever)
{
    cf::copyProxiesForAutoConfigurationScript("function FindProxyForURL(url, host) { for (;;) {} }",
                                              *ns::URL::URLWithString("http://a.example/"), nullptr,
                                              {3600, {}});
}

TEST(PACHelper, a_helper_dies_with_the_app)
{
    const pid_t app =
        ns::testing::spawnTestProcess("PACHelper.DISABLED_runs_a_script_for_ever", {});
    ASSERT_GT(app, 0);
    std::vector<cf::testing::PACHelperProcess> helpers;
    const bool started = runMainLoopUntil([&] {
        helpers = cf::testing::pacHelperProcesses(app);
        return helpers.size() == 1 && helpers[0].state == 'R';
    });
    ::kill(app, SIGKILL);
    ns::testing::waitForTestProcess(app);
    ASSERT_TRUE(started);
    // Gone, or ended and waiting for whoever adopted it to reap it.
    EXPECT_TRUE(runMainLoopUntil([&] {
        const auto status = cf::testing::processStatus(helpers[0].pid);
        return !status || status->state == 'Z';
    }));
}
