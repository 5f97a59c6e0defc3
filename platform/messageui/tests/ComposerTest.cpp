/*
 * Tests both composers against a key window, covering each of these: they are made only when the
 * Outbox allows, they show their content, they deliver exactly one result to the delegate, they
 * record sent messages, and their delegates can be set through the runtime. Sharer is a C++
 * delegate for both composers that logs each result and dismisses the composer. ResultLog is a
 * runtime object that answers both did-finish selectors. Each test starts with a fresh window, a
 * plain root controller to present on, and an Outbox that can send nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "messageui/ComposerAutomation.h"
#include "messageui/Outbox.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

using namespace mf;

namespace {

// Hears the composers' results and dismisses them, as the app's sharing object does.
class Sharer : public MessageComposeViewControllerDelegate,
               public MailComposeViewControllerDelegate {
public:
    void didFinishWithResult(MessageComposeViewController& composer,
                             MessageComposeResult result) override
    {
        textResults.push_back(result);
        // Dismissing from the delegate is what later makes visibleMessageComposer return null.
        composer.dismissViewControllerAnimated(false);
    }
    void didFinishWithResult(MailComposeViewController& composer, MailComposeResult result,
                             const std::optional<ns::Error>& error) override
    {
        mailResults.push_back(result);
        // Errors are logged alongside results, so the same index in both vectors describes the
        // same answer.
        mailErrors.push_back(error);
        composer.dismissViewControllerAnimated(false);
    }
    std::vector<MessageComposeResult> textResults;
    std::vector<MailComposeResult> mailResults;
    std::vector<std::optional<ns::Error>> mailErrors;
};

class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        // Making the window key is what lets the automation functions find the presented composer.
        window->makeKeyAndVisible();
    }
    void present(const std::shared_ptr<ui::ViewController>& composer)
    {
        window->rootViewController()->presentViewController(composer, false);
    }
    std::shared_ptr<ui::Window> window;
    // Lives for the whole test, so the composers' weak references to it stay valid.
    std::shared_ptr<Sharer> sharer = std::make_shared<Sharer>();
};

} // namespace

TEST_F(ComposerTest, a_device_that_cannot_send_texts_shows_no_composer)
{
    // Nothing has been enabled, and the Outbox reset leaves both switches off.
    EXPECT_FALSE(MessageComposeViewController::canSendText());
    EXPECT_FALSE(MessageComposeViewController::make());
    EXPECT_FALSE(MailComposeViewController::make());
    EXPECT_FALSE(mf::testing::visibleMessageComposer());
    // The Result tests false here because no composer is shown.
    EXPECT_FALSE(mf::testing::answerMessageComposer(MessageComposeResult::Sent));
}

TEST_F(ComposerTest, a_sent_text_reaches_the_delegate_once_and_is_recorded)
{
    Outbox::setCanSendText(true);
    auto composer = MessageComposeViewController::make();
    ASSERT_TRUE(composer);
    composer->setRecipients({"13800000000"});
    composer->setBody("Try this app  http://example.com/app");
    composer->setMessageComposeDelegate(sharer);
    present(composer);
    EXPECT_TRUE(ui::testing::findByText("Try this app  http://example.com/app"));
    // The screen shows the body as given and the recipients after "To: ".
    EXPECT_TRUE(ui::testing::findByText("To: 13800000000"));

    ASSERT_TRUE(mf::testing::answerMessageComposer(MessageComposeResult::Sent));
    EXPECT_EQ(sharer->textResults, std::vector<MessageComposeResult>{MessageComposeResult::Sent});
    // A second answer after Sent is refused and the delegate count stays at one.
    EXPECT_FALSE(composer->finishWithResult(MessageComposeResult::Failed));
    EXPECT_EQ(sharer->textResults.size(), 1u);
    // The top controller is the root again, so the cast to a composer gives null.
    EXPECT_FALSE(mf::testing::visibleMessageComposer()); // the delegate dismissed it
    auto sent = Outbox::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, SentMessage::Kind::Text);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"13800000000"});
    EXPECT_EQ(sent[0].body, "Try this app  http://example.com/app");

    // Cancel on the composer's own bar: cancelled, nothing more sent.
    auto second = MessageComposeViewController::make();
    // Without ASSERT on make, this relies on texts still being enabled from the start of the test.
    second->setMessageComposeDelegate(sharer);
    present(second);
    // The bar's Cancel reaches composeCancelled through ComposeActions, just as an automation
    // answer of Cancelled would.
    ASSERT_TRUE(ui::testing::tapText("Cancel"));
    EXPECT_EQ(sharer->textResults.back(), MessageComposeResult::Cancelled);
    EXPECT_EQ(Outbox::sentMessages().size(), 1u);
}

TEST_F(ComposerTest, mail_results_carry_their_error_only_on_failure)
{
    Outbox::setCanSendMail(true);
    struct Case {
        MailComposeResult result;
        std::optional<ns::Error> given;
        std::optional<int64_t> expectedCode;
    };
    // A given error is kept (code 550), a missing one becomes the send failure (code 1), and Saved
    // and Sent carry none.
    const Case cases[] = {
        {MailComposeResult::Failed, ns::Error::withDescription("SMTP", 550, "mailbox unavailable"),
         550},
        {MailComposeResult::Failed, std::nullopt, kMailComposeErrorSendFailed},
        {MailComposeResult::Saved, std::nullopt, std::nullopt},
        {MailComposeResult::Sent, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new composer for each case, since each one answers only once.
        auto composer = MailComposeViewController::make();
        ASSERT_TRUE(composer);
        composer->setSubject("A phone app");
        composer->setMessageBody("Have a look", false);
        composer->setToRecipients({"friend@example.com"});
        composer->setMailComposeDelegate(sharer);
        present(composer);
        ASSERT_TRUE(mf::testing::answerMailComposer(c.result, c.given));
        ASSERT_EQ(sharer->mailResults.back(), c.result);
        const auto& error = sharer->mailErrors.back();
        ASSERT_EQ(error.has_value(), c.expectedCode.has_value());
        if (error) {
            EXPECT_EQ(error->code(), *c.expectedCode);
        }
    }
    auto sent = Outbox::sentMessages();
    // Failed and Saved record nothing, so one entry for four answers proves that only Sent reaches
    // the Outbox.
    ASSERT_EQ(sent.size(), 1u); // only the one sent
    EXPECT_EQ(sent[0].kind, SentMessage::Kind::Mail);
    EXPECT_EQ(sent[0].subject, std::optional<std::string>("A phone app"));
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"friend@example.com"});
}

namespace {

// A delegate that is a runtime object, as the block utilities' dynamic delegates are.
class ResultLog : public ns::Object {
public:
    std::string className() const override { return "QVComposeResultLog"; }
    std::vector<std::string> log;
};

// Describes ResultLog's two did-finish methods directly in the runtime, with no C++ delegate
// interface or adapter behind it.
const bool kResultLogDescribed =
    rt::describe<ResultLog>("QVComposeResultLog", [](rt::ClassBuilder<ResultLog>& log) {
        log.method("messageComposeViewController:didFinishWithResult:",
                   [](ResultLog& self,
                      const std::shared_ptr<MessageComposeViewController>& composer, int result) {
                       // result arrives as an int, so Sent is logged as 1.
                       self.log.push_back("text " + std::to_string(result) +
                                          (composer ? " from its composer" : ""));
                   });
        log.method("mailComposeController:didFinishWithResult:error:",
                   [](ResultLog& self, const rt::Id&, int result,
                      const std::shared_ptr<ns::Error>& error) {
                       // The mail log keeps only the error's domain, which is enough to tell the
                       // filled-in send failure from no error.
                       self.log.push_back("mail " + std::to_string(result) + " " +
                                          (error ? error->domain() : std::string("no error")));
                   });
    });

} // namespace

TEST_F(ComposerTest, the_delegate_properties_are_methods_of_the_composers_classes)
{
    Outbox::setCanSendText(true);
    Outbox::setCanSendMail(true);
    auto text = MessageComposeViewController::make();
    auto mail = MailComposeViewController::make();
    auto log = std::make_shared<ResultLog>();
    // Setting through the runtime selector stores the ResultLog itself, which the getter then
    // returns unchanged.
    rt::msgSend(text, rt::Selector("setMessageComposeDelegate:"), log);
    rt::msgSend(mail, rt::Selector("setMailComposeDelegate:"), log);
    EXPECT_EQ(rt::msgSend<rt::Id>(text, rt::Selector("messageComposeDelegate")), log);
    EXPECT_EQ(rt::msgSend<rt::Id>(mail, rt::Selector("mailComposeDelegate")), log);
    EXPECT_TRUE(
        rt::getProtocol("MFMessageComposeViewControllerDelegate")
            ->methodDescription(rt::Selector("messageComposeViewController:didFinishWithResult:"),
                                true, true));
    // Neither composer is presented, and finishWithResult still messages the delegate. Failed
    // without an error arrives with the mail composer's own domain.
    text->finishWithResult(MessageComposeResult::Sent);
    mail->finishWithResult(MailComposeResult::Failed);
    EXPECT_EQ(log->log, (std::vector<std::string>{"text 1 from its composer",
                                                  "mail 3 MFMailComposeErrorDomain"}));
    // A C++ delegate goes through the same setter and still hears the result.
    auto other = MessageComposeViewController::make();
    other->setMessageComposeDelegate(sharer);
    EXPECT_EQ(other->messageComposeDelegate(), sharer);
    // The getter returns the adapter and not the Sharer, so it is only checked for being set.
    EXPECT_NE(rt::msgSend<rt::Id>(other, rt::Selector("messageComposeDelegate")), nullptr);
    present(other);
    // Sharer's textResults were empty until now, so a single Cancelled shows that the result came
    // through the adapter.
    ASSERT_TRUE(mf::testing::answerMessageComposer(MessageComposeResult::Cancelled));
    EXPECT_EQ(sharer->textResults,
              std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});
}
