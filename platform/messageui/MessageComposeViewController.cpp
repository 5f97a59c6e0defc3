#include "messageui/MessageComposeViewController.h"

#include "foundation/MainThread.h"
#include "messageui/Outbox.h"

namespace mf {

bool MessageComposeViewController::canSendText()
{
    return Outbox::canSendText();
}

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::make()
{
    if (!canSendText())
        return nullptr;
    return std::make_shared<MessageComposeViewController>(Key());
}

MessageComposeViewController::MessageComposeViewController(Key)
    : ui::NavigationController(std::make_shared<ComposeScreen>())
{}

MessageComposeViewController::~MessageComposeViewController() = default;

void MessageComposeViewController::setRecipients(std::vector<std::string> recipients)
{
    m_recipients = std::move(recipients);
    refreshScreen();
}

void MessageComposeViewController::setBody(std::string body)
{
    m_body = std::move(body);
    refreshScreen();
}

void MessageComposeViewController::setSubject(std::optional<std::string> subject)
{
    m_subject = std::move(subject);
    refreshScreen();
}

bool MessageComposeViewController::finishWithResult(MessageComposeResult result)
{
    ns::assertMainThread();
    if (m_finished)
        return false;
    m_finished = true;
    auto keep = sharedController();
    if (result == MessageComposeResult::Sent) {
        SentMessage message;
        message.kind = SentMessage::Kind::Text;
        message.recipients = m_recipients;
        message.subject = m_subject;
        message.body = m_body;
        Outbox::record(std::move(message));
    }
    if (auto delegate = m_delegate.lock())
        delegate->didFinishWithResult(*this, result);
    return true;
}

ComposeActions::Content MessageComposeViewController::composeContent() const
{
    return Content{"New Message", m_recipients, m_subject, m_body};
}

void MessageComposeViewController::refreshScreen()
{
    if (viewControllers().empty())
        return;
    if (auto screen = std::dynamic_pointer_cast<ComposeScreen>(viewControllers().front()))
        screen->refresh();
}

} // namespace mf
