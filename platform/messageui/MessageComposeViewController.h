#pragma once

// The text-message composer: a screen, presented modally, holding a text message ready to send
// to its recipients. It can be made only on a device that can send texts (canSendText). The
// person's answer (Send, Cancel, or a failure the automation API reports) reaches the delegate
// once; a sent message is recorded in the Outbox. The composer never dismisses itself: its
// presenter does, usually from the delegate. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messageui/ComposeScreen.h"
#include "runtime/DelegateSlot.h"
#include "uikit/NavigationController.h"

namespace mf {

class MessageComposeViewController;

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void didFinishWithResult(MessageComposeViewController& controller,
                                     MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ui::NavigationController, public ComposeActions {
    struct Key {};

public:
    /// Whether the device can send texts (it cannot until a test or the demo says so:
    /// Outbox::setCanSendText).
    static bool canSendText();
    /// A composer, or null on a device that cannot send texts.
    static std::shared_ptr<MessageComposeViewController> make();
    explicit MessageComposeViewController(Key);
    ~MessageComposeViewController() override;

    const std::vector<std::string>& recipients() const { return m_recipients; }
    void setRecipients(std::vector<std::string> recipients);
    const std::string& body() const { return m_body; }
    void setBody(std::string body);
    const std::optional<std::string>& subject() const { return m_subject; }
    void setSubject(std::optional<std::string> subject);

    /// Assigns a C++ delegate through the "setMessageComposeDelegate:" method of the class's
    /// table: the delegate lives in the class runtime's way (runtime/DelegateSlot.h), and the
    /// result goes out as "messageComposeViewController:didFinishWithResult:" once it responds.
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate);
    /// The C++ delegate last assigned with setMessageComposeDelegate().
    std::shared_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate() const;
    /// The stored delegate object (what "messageComposeDelegate" answers).
    rt::Id messageComposeDelegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setMessageComposeDelegate:").
    void setMessageComposeDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }

    /// The person's answer: a sent message is recorded, then the delegate hears the result.
    /// False (and nothing happens) once the composer has finished.
    bool finishWithResult(MessageComposeResult result);
    bool isFinished() const { return m_finished; }

    std::string className() const override { return "MFMessageComposeViewController"; }

private:
    Content composeContent() const override;
    void composeCancelled() override { finishWithResult(MessageComposeResult::Cancelled); }
    void composeSent() override { finishWithResult(MessageComposeResult::Sent); }
    void refreshScreen();

    std::vector<std::string> m_recipients;
    std::string m_body;
    std::optional<std::string> m_subject;
    bool m_finished = false;
    rt::DelegateSlot m_delegate;
};

} // namespace mf
