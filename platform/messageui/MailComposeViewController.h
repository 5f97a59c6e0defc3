#pragma once

// The e-mail composer: a screen, presented modally, holding a mail ready to send (recipients,
// copies, subject, body). It can be made only on a device with a mail account (canSendMail).
// The person's answer (Send, Cancel, or saved and failed as the automation API reports them)
// reaches the delegate once, a failure with its error; a sent mail is recorded in the Outbox.
// The composer never dismisses itself: its presenter does. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "messageui/ComposeScreen.h"
#include "runtime/DelegateSlot.h"
#include "uikit/NavigationController.h"

namespace mf {

class MailComposeViewController;

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

/// The error domain of mail failures and its codes.
inline constexpr const char* kMailComposeErrorDomain = "MFMailComposeErrorDomain";
enum MailComposeErrorCode : int64_t {
    kMailComposeErrorSaveFailed = 0,
    kMailComposeErrorSendFailed = 1,
};

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    /// `error` is set for MailComposeResult::Failed.
    virtual void didFinishWithResult(MailComposeViewController& controller,
                                     MailComposeResult result,
                                     const std::optional<ns::Error>& error)
    {
        (void)controller;
        (void)result;
        (void)error;
    }
};

class MailComposeViewController : public ui::NavigationController, public ComposeActions {
    struct Key {};

public:
    /// Whether a mail account is set up (none until a test or the demo says so:
    /// Outbox::setCanSendMail).
    static bool canSendMail();
    /// A composer, or null without a mail account.
    static std::shared_ptr<MailComposeViewController> make();
    explicit MailComposeViewController(Key);
    ~MailComposeViewController() override;

    const std::vector<std::string>& toRecipients() const { return m_to; }
    void setToRecipients(std::vector<std::string> recipients);
    const std::vector<std::string>& ccRecipients() const { return m_cc; }
    void setCcRecipients(std::vector<std::string> recipients);
    const std::vector<std::string>& bccRecipients() const { return m_bcc; }
    void setBccRecipients(std::vector<std::string> recipients);
    const std::string& subject() const { return m_subject; }
    void setSubject(std::string subject);
    const std::string& messageBody() const { return m_body; }
    bool isHTML() const { return m_isHTML; }
    void setMessageBody(std::string body, bool isHTML);

    /// Assigns a C++ delegate through the "setMailComposeDelegate:" method of the class's table:
    /// the delegate lives in the class runtime's way (runtime/DelegateSlot.h), and the result
    /// goes out as "mailComposeController:didFinishWithResult:error:" once it responds.
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate);
    /// The C++ delegate last assigned with setMailComposeDelegate().
    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const;
    /// The stored delegate object (what "mailComposeDelegate" answers).
    rt::Id mailComposeDelegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setMailComposeDelegate:").
    void setMailComposeDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }

    /// The person's answer: a sent mail is recorded, then the delegate hears the result. A
    /// failure without an error gets the send (or save) failure of kMailComposeErrorDomain.
    /// False (and nothing happens) once the composer has finished.
    bool finishWithResult(MailComposeResult result, std::optional<ns::Error> error = std::nullopt);
    bool isFinished() const { return m_finished; }

    std::string className() const override { return "MFMailComposeViewController"; }

private:
    Content composeContent() const override;
    void composeCancelled() override { finishWithResult(MailComposeResult::Cancelled); }
    void composeSent() override { finishWithResult(MailComposeResult::Sent); }
    void refreshScreen();

    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    std::vector<std::string> m_bcc;
    std::string m_subject;
    std::string m_body;
    bool m_isHTML = false;
    bool m_finished = false;
    rt::DelegateSlot m_delegate;
};

} // namespace mf
