/*
 * Keeps a text message's recipients, optional subject and body, shows them through the
 * ComposeScreen at the root of its navigation stack, and reports the person's answer once to its
 * delegate. A load-time initializer describes the delegate protocol with its required method, the
 * composer's messageComposeDelegate property and an adapter class. The adapter lets a C++ delegate
 * sit in the same slot as a runtime delegate object. finishWithResult records a sent message in
 * the Outbox, then sends the did-finish selector to whatever the slot holds.
 */
#include "messageui/MessageComposeViewController.h"

#include "foundation/MainThread.h"
#include "messageui/Outbox.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace mf {

namespace {

struct Selectors {
    rt::Selector setDelegate{"setMessageComposeDelegate:"};
    rt::Selector didFinish{"messageComposeViewController:didFinishWithResult:"};
};

const Selectors& selectors()
{
    // Built once, on first use; initialization of a function-local static is thread-safe.
    static const Selectors made;
    return made;
}

// Stands for a C++ MessageComposeViewControllerDelegate in the runtime.
class MessageComposeDelegateAdapter final
    : public rt::DelegateAdapter<MessageComposeViewControllerDelegate> {
public:
    using DelegateAdapter::DelegateAdapter;

    void didFinish(const std::shared_ptr<MessageComposeViewController>& composer,
                   MessageComposeResult result)
    {
        // The call is dropped when target() gives no delegate or the runtime passed a null
        // composer.
        if (auto delegate = target(); delegate && composer)
            delegate->didFinishWithResult(*composer, result);
    }

    std::string className() const override
    {
        return "MFMessageComposeViewControllerDelegateAdapter";
    }
};

// Runs during static initialization of this file; the bool exists only so that the lambda runs.
const bool kDescribed = [] {
    rt::describeProtocol(
        "MFMessageComposeViewControllerDelegate", [](rt::ProtocolBuilder& protocol) {
            // Unlike the mail protocol, the method is required here; the test reads it back as a
            // required instance method.
            protocol.adopts("NSObject")
                .required("messageComposeViewController:didFinishWithResult:", "v@:@i");
        });
    rt::describe<MessageComposeViewController>(
        "MFMessageComposeViewController",
        [](rt::ClassBuilder<MessageComposeViewController>& composer) {
            // Backs the runtime property with the delegate-object accessors, so the runtime setter
            // and getter read and write m_delegate.
            composer.property<&MessageComposeViewController::messageComposeDelegateObject,
                              &MessageComposeViewController::setMessageComposeDelegateObject>(
                "messageComposeDelegate", "T@\"<MFMessageComposeViewControllerDelegate>\",W,N");
        });
    rt::describe<MessageComposeDelegateAdapter>(
        "MFMessageComposeViewControllerDelegateAdapter",
        [](rt::ClassBuilder<MessageComposeDelegateAdapter>& adapter) {
            // Exposes didFinish under the protocol's selector, so a runtime message to the adapter
            // reaches the C++ delegate.
            adapter.method<&MessageComposeDelegateAdapter::didFinish>(selectors().didFinish.name());
            adapter.conformsTo("MFMessageComposeViewControllerDelegate");
        });
    return true;
}();

} // namespace

std::shared_ptr<MessageComposeViewControllerDelegate>
MessageComposeViewController::messageComposeDelegate() const
{
    // targetOf unwraps the adapter held in the slot to the C++ delegate it stands for.
    return MessageComposeDelegateAdapter::targetOf(m_delegate.adapter());
}

void MessageComposeViewController::setMessageComposeDelegate(
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate)
{
    rt::Id adapter;
    // An expired weak pointer leaves the adapter id empty, and that empty id goes to the slot.
    if (!delegate.expired())
        adapter = std::make_shared<MessageComposeDelegateAdapter>(std::move(delegate));
    // Stores the adapter by way of this composer's setMessageComposeDelegate: selector, the same
    // path a runtime delegate object takes.
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

bool MessageComposeViewController::canSendText()
{
    return Outbox::canSendText();
}

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::make()
{
    // Gives null until the Outbox allows texts, so callers must check the result.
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
    // nullopt and an empty subject stay distinct and are passed on as they are, both to the screen
    // and to the recorded message.
    m_subject = std::move(subject);
    refreshScreen();
}

bool MessageComposeViewController::finishWithResult(MessageComposeResult result)
{
    ns::assertMainThread();
    // After the first answer every later call returns false, with nothing recorded and the
    // delegate not called again.
    if (m_finished)
        return false;
    m_finished = true;
    // Keeps the composer alive through the delegate call, which may dismiss it.
    auto keep = sharedController();
    if (result == MessageComposeResult::Sent) {
        SentMessage message;
        message.kind = SentMessage::Kind::Text;
        message.recipients = m_recipients;
        message.subject = m_subject;
        message.body = m_body;
        Outbox::record(std::move(message));
    }
    // Passes the enum as is, so a runtime delegate sees Cancelled, Sent and Failed as 0, 1 and 2.
    // Nothing is sent when the slot is empty or the delegate does not respond.
    rt::sendIfResponds(m_delegate.get(), selectors().didFinish, rt::idOf(*this), result);
    return true;
}

ComposeActions::Content MessageComposeViewController::composeContent() const
{
    // Texts have no title of their own, so the screen always shows "New Message".
    return Content{"New Message", m_recipients, m_subject, m_body};
}

void MessageComposeViewController::refreshScreen()
{
    // An empty stack has no screen to refresh, and the front controller is refreshed only when it
    // is a ComposeScreen.
    if (viewControllers().empty())
        return;
    if (auto screen = std::dynamic_pointer_cast<ComposeScreen>(viewControllers().front()))
        screen->refresh();
}

} // namespace mf
