// The SDK against the Chatnest app's stand-in (chatnest-app) running in a process of its own:
// they meet only through URLs and the pasteboards of the test's directory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestAppId.h"
#include "chatnest/AddCardToCXCardPackageReq.h"
#include "chatnest/AddCardToCXCardPackageResp.h"
#include "chatnest/CXApi.h"
#include "chatnest/CXCardItem.h"
#include "chatnest/CXMediaMessage.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/PayReq.h"
#include "chatnest/PayResp.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/SendAuthResp.h"
#include "chatnest/SendMessageToCXResp.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "support/ChatnestTestSupport.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Device.h"
#include "uikit/Pasteboard.h"
#include "uikit/URLSchemeRegistry.h"

namespace {

// Kept as a std::string so that the expected callback URLs and log records below can be built by
// concatenation.
const std::string kAppId = kChatnestAppId;

// Reads the whole file; a missing file reads as "", which the tests then compare or search like
// any other content.
std::string readFile(const std::string& path)
{
    std::ifstream stream(path);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// chatnest-app started with the arguments and this test's pasteboards (its error stream into
// `errorPath` when one is given); killed if the test ends without stopping it.
class RunningChatnest {
public:
    // Puts the program path first in argv and gives the child the variable that names this test's
    // pasteboard directory, so both processes exchange records through the same pasteboards.
    explicit RunningChatnest(std::vector<std::string> arguments, const std::string& errorPath = "")
    {
        // The program comes from the build directory named by QUORVANE_BUILD_DIR, or from the
        // current directory when that variable is unset.
        const char* build = std::getenv("QUORVANE_BUILD_DIR");
        arguments.insert(arguments.begin(),
                         std::string(build ? build : ".") + "/chatnest/standin/chatnest-app");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With a path given, the child's stderr goes to that file, truncated at each start, so the
        // file only ever holds the latest run's output.
        if (!errorPath.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_pid = ns::testing::spawnProgram(
            std::move(arguments),
            {std::string(ui::Pasteboard::kDirectoryVariable) + "=" + ui::Pasteboard::directory()},
            &actions);
        // The file actions are only needed by the spawn call and are released right after it.
        posix_spawn_file_actions_destroy(&actions);
    }
    // A pid above zero means the child has not been reaped; SIGKILL followed by waitpid keeps a
    // failed assertion from leaving a running process that still holds the pasteboards.
    ~RunningChatnest()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would let two owners signal and reap the same pid.
    RunningChatnest(const RunningChatnest&) = delete;
    RunningChatnest& operator=(const RunningChatnest&) = delete;

    bool started() const { return m_pid > 0; }
    /// Asks it to stop as the system would, and answers its exit status.
    int stop()
    {
        ::kill(m_pid, SIGTERM);
        // waitForExit clears the pid, so after stop the destructor sends no signal.
        return waitForExit();
    }
    /// Waits for it to end by itself (it refused to start); answers its exit status.
    int waitForExit()
    {
        int status = 0;
        // The pid is cleared whatever waitpid returns, so the destructor never signals a process
        // that was already reaped; death by a signal or a failed wait gives -1, so a clean exit
        // code can't be mistaken for either.
        pid_t ended = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

// The app's side: every URL opened into the app goes to the SDK, with the recorder as delegate.
class AppDelegate : public ui::ApplicationDelegate {
public:
    // Records the URL text before parsing, so tests see every URL that arrived even when parsing
    // or handling fails; the SDK's verdict becomes the return value.
    bool handleOpenURL(ui::Application&, const std::string& text) override
    {
        urls.push_back(text);
        auto url = ns::URL::URLWithString(text);
        return url && CXApi::handleOpenURL(*url, cx);
    }
    std::vector<std::string> urls;
    // Created once per fixture, so responses pile up in cx->resps across every request a test
    // sends.
    std::shared_ptr<cxtest::RecordingDelegate> cx = std::make_shared<cxtest::RecordingDelegate>();
};

class ChatnestApp : public ::testing::Test {
protected:
    // Installs the delegate and claims the app's own scheme before registering, so the callback
    // URLs that the other process opens can reach handleOpenURL.
    void SetUp() override
    {
        ui::Application::sharedApplication()->setDelegate(app);
        ASSERT_TRUE(ui::URLSchemeRegistry::shared().ownScheme(kAppId));
        ASSERT_TRUE(CXApi::registerApp(kAppId));
    }

    // Runs the main loop until one response more than before has arrived, then returns the newest
    // one cast to T; a timeout or a response of another type both give null, so one ASSERT_TRUE
    // covers both failures.
    template <class T> std::shared_ptr<T> nextResponse()
    {
        size_t before = app->cx->resps.size();
        if (!ns::testing::runMainLoopUntil([&] { return app->cx->resps.size() > before; }))
            return nullptr;
        return std::dynamic_pointer_cast<T>(app->cx->resps.back());
    }

    std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
    // The child writes what it receives to this file, which the tests search afterwards.
    std::string log = ns::Sandbox::temporaryDirectory() + "/chatnest.log";
};

} // namespace

TEST_F(ChatnestApp, a_share_goes_to_chatnest_and_its_answer_comes_back_once)
{
    // Started with result 3, the share, payment and card replies carry code 3, while the
    // authorisation reply reports -4.
    RunningChatnest chatnest({"--result", "3", "--lang", "en", "--country", "US", "--log", log});
    ASSERT_TRUE(chatnest.started());
    // Startup is asynchronous: the child is ready once the SDK sees an app that supports the API.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([] { return CXApi::isCXAppSupportApi(); }));
    EXPECT_TRUE(CXApi::isCXAppInstalled());
    // This is the running app's published version, not the "1.0" fallback used when nothing is
    // published.
    EXPECT_EQ(ChatnestApiUtil::getSDKVersion(), "1.5");

    cxtest::copyTextAsTheUser("the user's copy");
    auto share = cxtest::webPageShare("https://news.example/a/7", 1);
    ASSERT_TRUE(CXApi::sendReq(share));
    auto reply = nextResponse<SendMessageToCXResp>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->errCode(), 3);
    EXPECT_EQ(reply->lang(), "en");
    EXPECT_EQ(reply->country(), "US");
    // Exactly one callback arrived, in the same form that getAppUrlWithPlatformId builds.
    ASSERT_EQ(app->urls, std::vector<std::string>{kAppId + "://platformId=chatnest"});
    // The child logs the record it read with the keys sorted, every value as text and the
    // thumbnail only as its byte count, so this line pins down every field of the share.
    EXPECT_NE(readFile(log).find(
                  "record " + kAppId +
                  " {\"command\": \"1010\", \"description\": \"Five dishes for the first days\", "
                  "\"mediaUrl\": \"https://news.example/a/7\", \"objectType\": \"5\", "
                  "\"result\": \"1\", \"returnFromApp\": \"0\", \"scene\": \"1\", "
                  "\"sdkver\": \"1.5\", \"thumbData\": <" +
                  std::to_string(share->message()->thumbData()->length()) +
                  " bytes>, \"title\": \"经期也要好好吃饭\"}\n"),
              std::string::npos)
        << readFile(log);

    // The reply was read once.
    EXPECT_FALSE(CXApi::handleOpenURL(*ns::URL::URLWithString(app->urls[0]), app->cx));
    // Reopening the same URL finds no record left and adds no response.
    EXPECT_EQ(app->cx->resps.size(), 1u);

    // Authorisation, payment and cards are answered by callback URLs.
    auto auth = std::make_shared<SendAuthReq>();
    auth->setScope("user_info");
    // The space in the state shows whether values come back still escaped or decoded.
    auth->setState("s 1");
    ASSERT_TRUE(CXApi::sendReq(auth));
    auto authorised = nextResponse<SendAuthResp>();
    ASSERT_TRUE(authorised);
    EXPECT_EQ(authorised->errCode(), -4) << "a failing Chatnest denies";
    EXPECT_EQ(authorised->state(), "s%201") << "the SDK does not decode values";

    auto pay = std::make_shared<PayReq>();
    // Sets the four string fields to "v" through member-function pointers; only the prepay id is
    // checked in the reply.
    for (auto set :
         {&PayReq::setPartnerId, &PayReq::setNonceStr, &PayReq::setPackage, &PayReq::setSign})
        (pay.get()->*set)("v");
    pay->setPrepayId("prepay9");
    ASSERT_TRUE(CXApi::sendReq(pay));
    auto paid = nextResponse<PayResp>();
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->errCode(), 3);
    // The payment reply hands back the prepay id as its key, which ties the reply to its request.
    EXPECT_EQ(paid->returnKey(), "prepay9");

    auto card = std::make_shared<CXCardItem>();
    card->setCardId("card 1");
    auto cards = std::make_shared<AddCardToCXCardPackageReq>();
    cards->setCardAry({card});
    ASSERT_TRUE(CXApi::sendReq(cards));
    auto added = nextResponse<AddCardToCXCardPackageResp>();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->errCode(), 3);
    ASSERT_EQ(added->cardAry().size(), 1u);
    EXPECT_EQ(added->cardAry()[0]->cardId(), "card 1");
    // The card comes back in its original position with state 0.
    EXPECT_EQ(added->cardAry()[0]->cardState(), 0u);

    // SIGTERM ends the child cleanly with status 0, and the destructor then has nothing left to
    // kill.
    EXPECT_EQ(chatnest.stop(), 0);
}

TEST_F(ChatnestApp, without_chatnest_running_a_share_fails_and_leaves_its_record)
{
    RunningChatnest chatnest({"--log", log});
    ASSERT_TRUE(chatnest.started());
    ASSERT_TRUE(ns::testing::runMainLoopUntil([] { return CXApi::isCXAppSupportApi(); }));
    // The child is stopped first, so every share below finds no app and must fail locally.
    ASSERT_EQ(chatnest.stop(), 0);
    // A snapshot taken now lets the end of the test prove that nothing more was logged.
    const std::string logWhenStopped = readFile(log);

    EXPECT_FALSE(CXApi::isCXAppInstalled());
    EXPECT_FALSE(CXApi::isCXAppSupportApi());
    EXPECT_EQ(ChatnestApiUtil::getSDKVersion(), "") << "its version went with it";
    // Before system 7 the records go on "chatnest_data", from it on the general pasteboard.
    struct Case {
        const char* systemVersion;
        const char* pasteboard;
    };
    // A reset clears the delegate and the registration too, so both are set up again in each pass
    // before sending.
    for (const Case& c : {Case{"6.1", "chatnest_data"}, Case{"7.0", nullptr}}) {
        // The SDK reads the system's version once a run: each version is a run of its own.
        ns::testing::runPerTestResets();
        ui::Device::currentDevice()->setSystemVersion(c.systemVersion);
        ui::Application::sharedApplication()->setDelegate(app);
        ASSERT_TRUE(CXApi::registerApp(kAppId));
        // The send fails with no app to answer, yet the record is still written to the pasteboard
        // that this version uses.
        EXPECT_FALSE(CXApi::sendReq(cxtest::webPageShare("https://news.example/a/7")))
            << c.systemVersion;
        auto records =
            c.pasteboard ? cxtest::recordsOn(c.pasteboard) : cxtest::recordsOnGeneralPasteboard();
        ASSERT_TRUE(records) << c.systemVersion;
        // The record is keyed by the app id and keeps the shared URL under "mediaUrl".
        EXPECT_EQ(records->get(kAppId)["mediaUrl"], ns::Value("https://news.example/a/7"))
            << c.systemVersion;
    }
    EXPECT_EQ(readFile(log), logWhenStopped) << "nothing reached the stopped app";
    EXPECT_TRUE(app->urls.empty());
    EXPECT_TRUE(app->cx->resps.empty());
}

TEST_F(ChatnestApp, a_chatnest_that_cannot_start_says_why_in_one_line)
{
    const std::string errors = ns::Sandbox::temporaryDirectory() + "/chatnest-errors.txt";
    // Trailing newlines are stripped first, so the last line is the last non-empty one.
    auto lastLine = [&] {
        std::string text = readFile(errors);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Text with no newline is a single line and is returned whole.
        return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    };

    // Another one runs already.
    RunningChatnest first({"--log", log});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(ns::testing::runMainLoopUntil([] { return CXApi::isCXAppSupportApi(); }));
    // The second start sends its errors to the file while the first child still runs.
    RunningChatnest second({"--log", log}, errors);
    ASSERT_TRUE(second.started());
    // Refusing to start means exit status 1, collected by waiting alone, without any signal.
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_TRUE(lastLine().starts_with("chatnest-app: another Chatnest app is running"))
        << lastLine();
    EXPECT_EQ(first.stop(), 0);

    // Its pasteboard folder cannot be made (it lies below a plain file): that is what it says.
    const std::string file = ui::Pasteboard::directory() + "/plain-file";
    // A plain file here makes any directory below it impossible to create.
    std::ofstream(file) << "x";
    const std::string folder = file + "/pasteboards";
    // The next spawn gets this unusable folder through the pasteboard-directory variable.
    ui::Pasteboard::setDirectory(folder);
    RunningChatnest nowhere({"--log", log}, errors);
    ASSERT_TRUE(nowhere.started());
    EXPECT_EQ(nowhere.waitForExit(), 1);
    const std::string line = lastLine();
    EXPECT_TRUE(line.starts_with("chatnest-app: cannot own the \"chatnest\" scheme")) << line;
    // The message names the folder, in quotes.
    EXPECT_NE(line.find("\"" + folder + "\""), std::string::npos) << line;
    // Because the file is truncated on each start, the earlier refusal's text is gone and only the
    // new reason remains.
    EXPECT_EQ(readFile(errors).find("another Chatnest app is running"), std::string::npos)
        << readFile(errors);
}
