/*
 * Keeps a mail's fields, shows them through the ComposeScreen at the root of its navigation stack,
 * and reports the person's answer once to its delegate through the class runtime. A load-time
 * initializer describes the delegate protocol, the composer's mailComposeDelegate property and an
 * adapter class. A C++ delegate is wrapped in that adapter and stored in the same slot as a
 * runtime delegate object. finishWithResult records a sent mail in the Outbox and settles the
 * error. It then sends the did-finish selector to whatever the slot holds.
 */
#include "messageui/MailComposeViewController.h"

#include "foundation/MainThread.h"
#include "messageui/Outbox.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace mf {

namespace {

struct Selectors {
    rt::Selector setDelegate{"setMailComposeDelegate:"};
    rt::Selector didFinish{"mailComposeController:didFinishWithResult:error:"};
};

const Selectors& selectors()
{
    // Built once, on first use; initialization of a function-local static is thread-safe.
    static const Selectors made;
    return made;
}

// Stands for a C++ MailComposeViewControllerDelegate in the runtime.
class MailComposeDelegateAdapter final
    : public rt::DelegateAdapter<MailComposeViewControllerDelegate> {
public:
    using DelegateAdapter::DelegateAdapter;

    void didFinish(const std::shared_ptr<MailComposeViewController>& composer,
                   MailComposeResult result, const std::shared_ptr<ns::Error>& error)
    {
        // Nothing reaches the C++ side when target() gives no delegate or the composer argument is
        // null. A present error is copied into the optional that the C++ interface takes.
        if (auto delegate = target(); delegate && composer)
            delegate->didFinishWithResult(*composer, result,
                                          error ? std::optional<ns::Error>(*error) : std::nullopt);
    }

    std::string className() const override { return "MFMailComposeViewControllerDelegateAdapter"; }
};

// Runs during static initialization of this file; the bool exists only so that the lambda runs.
const bool kDescribed = [] {
    rt::describeProtocol("MFMailComposeViewControllerDelegate", [](rt::ProtocolBuilder& protocol) {
        // The did-finish method is optional, so a delegate may leave it out; finishWithResult
        // sends it only when the delegate responds.
        protocol.adopts("NSObject")
            .optional("mailComposeController:didFinishWithResult:error:", "v@:@i@");
    });
    rt::describe<MailComposeViewController>(
        "MFMailComposeViewController", [](rt::ClassBuilder<MailComposeViewController>& composer) {
            // Backs the runtime property with the delegate-object getter and setter. As a result,
            // setMailComposeDelegate: and mailComposeDelegate sent to the composer read and write
            // m_delegate.
            composer.property<&MailComposeViewController::mailComposeDelegateObject,
                              &MailComposeViewController::setMailComposeDelegateObject>(
                "mailComposeDelegate", "T@\"<MFMailComposeViewControllerDelegate>\",W,N");
        });
    rt::describe<MailComposeDelegateAdapter>(
        "MFMailComposeViewControllerDelegateAdapter",
        [](rt::ClassBuilder<MailComposeDelegateAdapter>& adapter) {
            // Exposes didFinish under the protocol's selector, so a runtime message arriving at
            // the adapter is forwarded to the C++ delegate.
            adapter.method<&MailComposeDelegateAdapter::didFinish>(selectors().didFinish.name());
            adapter.conformsTo("MFMailComposeViewControllerDelegate");
        });
    return true;
}();

} // namespace

std::shared_ptr<MailComposeViewControllerDelegate>
MailComposeViewController::mailComposeDelegate() const
{
    // targetOf unwraps the adapter held in the slot to the C++ delegate it stands for.
    return MailComposeDelegateAdapter::targetOf(m_delegate.adapter());
}

void MailComposeViewController::setMailComposeDelegate(
    std::weak_ptr<MailComposeViewControllerDelegate> delegate)
{
    rt::Id adapter;
    // An expired weak pointer leaves the adapter id empty, and that empty id is what goes to the
    // slot.
    if (!delegate.expired())
        adapter = std::make_shared<MailComposeDelegateAdapter>(std::move(delegate));
    // Hands the slot this composer's runtime object and the setter selector, so the adapter is
    // stored by way of setMailComposeDelegate: and not written directly.
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

bool MailComposeViewController::canSendMail()
{
    return Outbox::canSendMail();
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make()
{
    // Gives null rather than a composer until the Outbox allows mail, so callers must check the
    // result.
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
    // Cc and Bcc are not part of composeContent, so no refresh follows.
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
    // A second answer, whether from a tap or from the automation API, returns false before
    // anything is recorded or sent.
    if (m_finished)
        return false;
    m_finished = true;
    // Holds a strong reference for the rest of the call, so a delegate that dismisses the composer
    // cannot destroy it midway.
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
    // Example: Failed with no error gets code 1 (kMailComposeErrorSendFailed) in
    // kMailComposeErrorDomain. Saved with an error loses it at the next step, so only Failed ever
    // carries one.
    if (result == MailComposeResult::Failed && !error)
        error = ns::Error::withDescription(kMailComposeErrorDomain, kMailComposeErrorSendFailed,
                                           "the mail could not be sent");
    if (result != MailComposeResult::Failed)
        error.reset();
    // The error travels as a new shared object, or as null when there is none. Nothing is sent
    // when the slot is empty or the delegate does not respond.
    rt::sendIfResponds(m_delegate.get(), selectors().didFinish, rt::idOf(*this), result,
                       error ? std::make_shared<ns::Error>(*error) : nullptr);
    return true;
}

ComposeActions::Content MailComposeViewController::composeContent() const
{
    // The title falls back to "New Message" while the subject is empty; only the To recipients
    // appear on screen.
    return Content{m_subject.empty() ? "New Message" : m_subject, m_to, m_subject, m_body};
}

void MailComposeViewController::refreshScreen()
{
    // An empty stack has no screen to refresh. Otherwise the front controller is refreshed only
    // when it really is a ComposeScreen.
    if (viewControllers().empty())
        return;
    if (auto screen = std::dynamic_pointer_cast<ComposeScreen>(viewControllers().front()))
        screen->refresh();
}

} // namespace mf
