// The feedback chat when the server stored a message but its answer never reached the app: the
// server runs in a process of its own (this program again, as the disabled FeedbackServerProcess
// test), behind a proxy that passes each send on and loses the answer. Whether the app was
// killed while the message was on its way or the request timed out, the next history download
// lists the message once, sent, and nothing offers to send it again; two messages of the same
// words sent a second apart stay two.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "chat/DialogBoxViewController.h"
#include "chat/DialogOutbox.h"
#include "chat/MyDialogObj.h"
#include "devserver/AnswerDroppingProxy.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Sandbox.h"
#include "support/ChatTesting.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"

namespace automation = ui::testing;
using chattest::kToken;

namespace {

constexpr const char* kDatabaseVariable = "QUORVANE_TEST_FEEDBACK_DATABASE";
constexpr const char* kPortFileVariable = "QUORVANE_TEST_FEEDBACK_PORT_FILE";
constexpr const char* kNowVariable = "QUORVANE_TEST_FEEDBACK_NOW";
constexpr const char* kServerTest = "FeedbackServerProcess.DISABLED_serves_until_its_input_closes";
// Starting this program again takes a moment, longer on a busy machine.
constexpr std::chrono::seconds kServerStartLimit{60};

const std::string kSendPath = std::string("/") + devserver::kFeedbackSendPath;
const std::string kHistoryPath = std::string("/") + devserver::kFeedbackHistoryPath;

// The feedback server in a process of its own, on a database file, its clock standing at `now`
// (seconds since 1970); it stops when its standard input closes (when this object goes, or this
// process dies).
class FeedbackServerProcess {
public:
    FeedbackServerProcess(const std::string& databasePath, long long now)
    {
        const std::string directory = ns::Sandbox::temporaryDirectory();
        const std::string portFile = directory + "/feedback-server.port";
        m_output = directory + "/feedback-server.txt";
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        m_pid = ns::testing::spawnTestProcess(
            kServerTest,
            {std::string(kDatabaseVariable) + "=" + databasePath,
             std::string(kPortFileVariable) + "=" + portFile,
             std::string(kNowVariable) + "=" + std::to_string(now), "TMPDIR=" + directory},
            &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        m_input = input[1];
        if (m_pid <= 0)
            return;
        ns::testing::runMainLoopUntil(
            [&] { return std::filesystem::exists(portFile); },
            std::chrono::duration_cast<std::chrono::milliseconds>(kServerStartLimit));
        std::ifstream(portFile) >> m_port;
    }

    ~FeedbackServerProcess()
    {
        if (m_input >= 0)
            ::close(m_input);
        const int status = ns::testing::waitForTestProcess(m_pid);
        std::stringstream output;
        output << std::ifstream(m_output).rdbuf();
        EXPECT_EQ(status, 0) << output.str();
    }

    int port() const { return m_port; }

private:
    std::string m_output;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_port = 0;
};

class ChatLostAnswer : public chattest::ChatSendingTest {
protected:
    ChatLostAnswer()
        : m_database(ns::Sandbox::temporaryDirectory() + "/feedback.sqlite"),
          m_process(m_database, static_cast<long long>(ns::Date::now().timeIntervalSince1970()))
    {
        proxy = std::make_unique<devserver::AnswerDroppingProxy>(m_process.port());
        hostUrl = proxy->baseURL() + "/";
    }

    ~ChatLostAnswer() override
    {
        // The chat and its uploads end before the proxy and the server go.
        DialogOutbox::shared().forgetAll();
        chat.reset();
        navigation->popToRootViewControllerAnimated(false);
        automation::waitForIdle();
    }

    // The conversation as the server process keeps it, read from its database.
    std::vector<devserver::FeedbackMessage> serverConversation()
    {
        devserver::Server host;
        devserver::FeedbackServer reader(host, m_database);
        return reader.conversation(kToken);
    }

    // Waits until the server has answered `count` sends (and so stored them).
    void waitForStoredSends(size_t count)
    {
        ns::testing::runMainLoopUntil([&] { return proxy->answeredCount(kSendPath) == count; });
    }

    // The long-press menu of the message's row: what it offers, then closed.
    std::string menuOf(const std::shared_ptr<MyDialogObj>& message)
    {
        chat->longPressThisMessage(message, 0);
        const std::string offered = alertText();
        EXPECT_TRUE(automation::chooseAlertButton("取消"));
        automation::waitForIdle();
        return offered;
    }

    std::string m_database;
    FeedbackServerProcess m_process;
    std::unique_ptr<devserver::AnswerDroppingProxy> proxy;
};

} // namespace

TEST(FeedbackServerProcess, DISABLED_serves_until_its_input_closes)
{
    const char* database = std::getenv(kDatabaseVariable);
    const char* portFile = std::getenv(kPortFileVariable);
    const char* now = std::getenv(kNowVariable);
    if (!database || !portFile || !now)
        GTEST_SKIP() << "run only as the server of ChatLostAnswer";
    // The server serves until the process ends, as a server process does: stopping it here
    // would leave its library's threads behind, unjoined, at the exit.
    static ns::NoDestructor<devserver::Server> server;
    const long long fixedNow = std::stoll(now);
    static ns::NoDestructor<devserver::FeedbackServer> feedback(*server, database, "/",
                                                                [fixedNow] { return fixedNow; });
    // Written whole, then renamed: the parent never reads half a number.
    const std::string written = std::string(portFile) + ".tmp";
    std::ofstream(written) << server->port();
    std::filesystem::rename(written, portFile);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0 || errno == EINTR) {
        errno = 0;
    }
}

TEST_F(ChatLostAnswer, a_message_stored_whose_answer_was_lost_is_listed_once_sent)
{
    enum class Loss { Killed, TimedOut };
    struct Case {
        Kind kind;
        Loss loss;
        const char* name;
    };
    const Case cases[] = {
        {Kind::Text, Loss::Killed, "killed-text"},
        {Kind::Photo, Loss::Killed, "killed-photo"},
        {Kind::Text, Loss::TimedOut, "timed-out-text"},
        {Kind::Photo, Loss::TimedOut, "timed-out-photo"},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy->dropAnswers(kSendPath);
        open(true);
        auto message = send(c.kind, "收到了吗？");
        ASSERT_TRUE(message);
        waitForStoredSends(++sent);
        EXPECT_FALSE(message->isSendServer()) << "its answer does not come";

        if (c.loss == Loss::Killed) {
            proxy->relayAnswers(kSendPath);
            killAndReopen();
        } else {
            // The request's clock runs on until it gives up; the message fails.
            ns::testing::runMainLoopUntil([&] {
                advance(DialogBoxViewController::kSendTimeout + 1);
                return message->isSendServer();
            });
            EXPECT_EQ(alertText(), "Error|The request timed out");
            ASSERT_TRUE(automation::chooseAlertButton(0));
            EXPECT_EQ(states(DialogList{message}), "f ");
            proxy->relayAnswers(kSendPath);
            closeChat();
            open(true);
        }

        // Listed once, sent, as the server's history has it; the server holds it once.
        ASSERT_EQ(chat->dataSourceArr().size(), sent);
        std::string allSent;
        for (size_t i = 0; i < sent; ++i)
            allSent += "+ ";
        EXPECT_EQ(states(chat->dataSourceArr()), allSent);
        EXPECT_EQ(states(stored()), allSent) << "the copy left the archive";
        EXPECT_EQ(serverConversation().size(), sent);
        EXPECT_EQ(proxy->requests(kSendPath).size(), sent) << "nothing was sent again";
        auto listed = mine(sent - 1);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->myType(), message->myType());
        if (c.kind == Kind::Text) {
            EXPECT_EQ(listed->myMessage(), "收到了吗？");
        }
        // Nothing offers to send it again: no failure icon, and its menu only deletes.
        auto icon = failureIcon(listed);
        EXPECT_TRUE(!icon || !icon->superview() || icon->frame().isEmpty());
        EXPECT_EQ(menuOf(listed), chat->feedbackTitle() + "|取消|删除");
        writeScreen(std::string("lost-answer-") + c.name + ".png");
        closeChat();
    }
}

TEST_F(ChatLostAnswer, two_messages_of_the_same_words_a_second_apart_answered_late_stay_two)
{
    // The staff answers the first one at once: the answer comes with its reply, and is in the
    // conversation right after it.
    {
        devserver::Server host;
        devserver::FeedbackServer(host, m_database).queueStaffAnswer(kToken, "马上处理");
    }
    proxy->holdAnswers(kSendPath);
    open(true);
    send(Kind::Text, "好的");
    advance(1);
    send(Kind::Text, "好的");
    waitForStoredSends(2);
    EXPECT_EQ(states(chat->dataSourceArr()), "s s ");

    // A push brings the history while both answers are still on their way: it holds both.
    auto historyOnPush = [&] {
        const size_t histories = proxy->requests(kHistoryPath).size();
        ns::NotificationCenter::defaultCenter().post(DialogBoxViewController::kRemoteNotification);
        ns::testing::runMainLoopUntil([&] {
            return proxy->requests(kHistoryPath).size() > histories && !chat->isGetRequestData();
        });
        automation::waitForIdle();
    };
    historyOnPush();
    ASSERT_EQ(chat->dataSourceArr().size(), 3u);
    EXPECT_EQ(states(chat->dataSourceArr()), "+ staff + ");
    EXPECT_NE(mine(0)->sendTime(), mine(2)->sendTime()) << "a second apart";
    EXPECT_EQ(mine(0)->myMessage(), "好的");
    EXPECT_EQ(mine(2)->myMessage(), "好的");

    // The late answers change nothing (the staff's answer is listed once), and say nothing.
    proxy->releaseAnswers();
    ns::testing::runMainLoopUntil([] { return DialogOutbox::shared().count() == 0; });
    automation::waitForIdle();
    EXPECT_EQ(states(chat->dataSourceArr()), "+ staff + ");
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_EQ(states(stored()), "+ staff + ");
    EXPECT_EQ(serverConversation().size(), 3u);
    writeScreen("lost-answer-same-words.png");

    // A third one whose request times out after the history listed it: no alert either.
    advance(1);
    send(Kind::Text, "好的");
    waitForStoredSends(3);
    historyOnPush();
    EXPECT_EQ(states(chat->dataSourceArr()), "+ staff + + ");
    ns::testing::runMainLoopUntil([&] {
        advance(DialogBoxViewController::kSendTimeout + 1);
        return DialogOutbox::shared().count() == 0;
    });
    automation::waitForIdle();
    EXPECT_FALSE(automation::visibleAlert()) << alertText();
    EXPECT_EQ(states(chat->dataSourceArr()), "+ staff + + ");
}
