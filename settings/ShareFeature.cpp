/*
 * Builds the recommendation text and presents the platform's text or mail composer from the
 * delegate's screen. The composer's result is then passed back to the delegate, and the composer
 * is dismissed. The delegate is held weakly, so every step first asks for its screen and stops
 * quietly once it is gone.
 */
#include "settings/ShareFeature.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/ZolViewController.h"

namespace {

constexpr const char* kRecommendation =
    "手机软件 “Pelloquin - 月经日历” 准确、安全，还有免费的历史数据功能。很高端，你要不要试试？";
constexpr const char* kMailSubject = "推荐一个iPhone软件";

} // namespace

ShareFeature::ShareFeature(std::weak_ptr<SMSShareDelegate> delegate)
    : m_delegate(std::move(delegate))
{}

std::string ShareFeature::msgContent()
{
    // Both parts are localized, so a language can supply its own text and page. The result is the
    // recommendation, two blanks, then the address.
    return ns::format("%@  %@", zol::localize(kRecommendation), zol::localize(kProductPageURL));
}

std::string ShareFeature::msgTitle()
{
    return zol::localize(kMailSubject);
}

std::shared_ptr<ZolViewController> ShareFeature::controller() const
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->controller() : nullptr;
}

void ShareFeature::smsShare()
{
    auto screen = controller();
    // With no live delegate or no screen, nothing is shown, not even an alert.
    if (!screen)
        return;
    auto composer = mf::MessageComposeViewController::make();
    if (!composer) {
        screen->alertWithMsg(zol::localize(kNoSMSMessage));
        return;
    }
    // shared_from_this throws std::bad_weak_ptr unless this object is owned by a std::shared_ptr.
    composer->setMessageComposeDelegate(shared_from_this());
    composer->setBody(msgContent());
    screen->presentViewController(composer, true);
}

void ShareFeature::emailShare()
{
    auto screen = controller();
    if (!screen)
        return;
    // Without a network, no mail composer is made at all. The alert then names the network; with a
    // network, a null composer gets the no-mail alert instead.
    const bool reachable = Utility::networkReachable();
    auto composer = reachable ? mf::MailComposeViewController::make() : nullptr;
    if (!composer) {
        screen->alertWithMsg(zol::localize(reachable ? kNoMailMessage : kNoNetworkMessage));
        return;
    }
    composer->setMailComposeDelegate(shared_from_this());
    composer->setSubject(msgTitle());
    composer->setMessageBody(msgContent(), false);
    screen->presentViewController(composer, true);
}

void ShareFeature::didFinishWithResult(mf::MessageComposeViewController&,
                                       mf::MessageComposeResult result)
{
    switch (result) {
    case mf::MessageComposeResult::Sent:
        finish("Result: sent", &SMSShareDelegate::sentSucceed);
        break;
    case mf::MessageComposeResult::Cancelled:
        finish("Result: canceled", &SMSShareDelegate::userCancelled1);
        break;
    // A failed text tells the delegate nothing, but the composer is still dismissed.
    case mf::MessageComposeResult::Failed: finish("Result: failed", nullptr); break;
    }
}

void ShareFeature::didFinishWithResult(mf::MailComposeViewController&, mf::MailComposeResult result,
                                       const std::optional<ns::Error>& error)
{
    switch (result) {
    case mf::MailComposeResult::Sent: finish("Result: sent", &SMSShareDelegate::sentSucceed); break;
    case mf::MailComposeResult::Cancelled:
        finish("Result: canceled", &SMSShareDelegate::userCancelled1);
        break;
    // Saved drafts and failed mail skip the delegate; only sent and cancelled results reach it.
    case mf::MailComposeResult::Saved: finish("Result: saved", nullptr); break;
    case mf::MailComposeResult::Failed:
        if (error)
            ns::log("mail not sent: %@", error->localizedDescription());
        finish("Result: failed", nullptr);
        break;
    }
}

void ShareFeature::finish(const char* logLine, void (SMSShareDelegate::*tell)())
{
    ns::log("%s", logLine);
    // The delegate is locked once here. A null member pointer means the result is only logged and
    // the composer dismissed.
    if (auto delegate = m_delegate.lock(); delegate && tell)
        ((*delegate).*tell)();
    // Dismissal follows whether or not a delegate remained; with no screen left, it does nothing.
    dismissComposer();
}

void ShareFeature::dismissComposer()
{
    if (auto screen = controller())
        screen->dismissViewControllerAnimated(true);
}
