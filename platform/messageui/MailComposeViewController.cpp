#include "messageui/MailComposeViewController.h"

#include "foundation/MainThread.h"
#include "messageui/Outbox.h"

namespace mf {

bool MailComposeViewController::canSendMail()
{
    return Outbox::canSendMail();
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make()
{
    if (!canSendMail())
        return nullptr;
    return std::make_shared<MailComposeViewController>(Key());
}

MailComposeViewController::MailComposeViewController(Key)
    : ui::NavigationController(std::make_shared<ComposeScreen>())
{}

MailComposeViewController::~MailComposeViewController() = default;

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients)
{
    m_to = std::move(recipients);
    refreshScreen();
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> recipients)
{
    m_cc = std::move(recipients);
}

void MailComposeViewController::setBccRecipients(std::vector<std::string> recipients)
{
    m_bcc = std::move(recipients);
}

void MailComposeViewController::setSubject(std::string subject)
{
    m_subject = std::move(subject);
    refreshScreen();
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML)
{
    m_body = std::move(body);
    m_isHTML = isHTML;
    refreshScreen();
}

bool MailComposeViewController::finishWithResult(MailComposeResult result,
                                                 std::optional<ns::Error> error)
{
    ns::assertMainThread();
    if (m_finished)
        return false;
    m_finished = true;
    auto keep = sharedController();
    if (result == MailComposeResult::Sent) {
        SentMessage message;
        message.kind = SentMessage::Kind::Mail;
        message.recipients = m_to;
        message.ccRecipients = m_cc;
        message.bccRecipients = m_bcc;
        message.subject = m_subject;
        message.body = m_body;
        message.isHTML = m_isHTML;
        Outbox::record(std::move(message));
    }
    if (result == MailComposeResult::Failed && !error)
        error = ns::Error::withDescription(kMailComposeErrorDomain, kMailComposeErrorSendFailed,
                                           "the mail could not be sent");
    if (result != MailComposeResult::Failed)
        error.reset();
    if (auto delegate = m_delegate.lock())
        delegate->didFinishWithResult(*this, result, error);
    return true;
}

ComposeActions::Content MailComposeViewController::composeContent() const
{
    return Content{m_subject.empty() ? "New Message" : m_subject, m_to, m_subject, m_body};
}

void MailComposeViewController::refreshScreen()
{
    if (viewControllers().empty())
        return;
    if (auto screen = std::dynamic_pointer_cast<ComposeScreen>(viewControllers().front()))
        screen->refresh();
}

} // namespace mf
