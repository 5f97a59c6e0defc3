#pragma once

// Recommends the app to a friend: fills the platform's text-message or mail composer with the
// recommendation and the app's web address, presents it from the delegate's screen, and tells
// the delegate how it ended. Where the device cannot send (no texts, no mail account, no
// network) the delegate's screen says so in an alert. Make it with std::make_shared: the
// composers hold it weakly as their delegate, so the screen that shares keeps it. Main thread
// only.

#include <memory>
#include <string>

#include "messageui/MailComposeViewController.h"
#include "messageui/MessageComposeViewController.h"
#include "settings/SMSShareDelegate.h"

class ShareFeature : public mf::MessageComposeViewControllerDelegate,
                     public mf::MailComposeViewControllerDelegate,
                     public std::enable_shared_from_this<ShareFeature> {
public:
    /// The product's mobile web page, named in the recommendation (localized: a language may
    /// have a page of its own).
    static constexpr const char* kProductPageURL = "http://m.quorvane.app/";
    static constexpr const char* kNoSMSMessage = "您的设备没有短信功能。";
    static constexpr const char* kNoNetworkMessage = "检测不到wifi或3G网络，请检查";
    static constexpr const char* kNoMailMessage = "您没有设置邮箱。请先设置邮箱。";

    /// initWithDelegate:
    explicit ShareFeature(std::weak_ptr<SMSShareDelegate> delegate);

    /// The recommendation and the page's address, two blanks apart.
    static std::string msgContent();
    /// The mail's subject.
    static std::string msgTitle();

    /// The text-message composer with the recommendation, or the no-SMS alert.
    void smsShare();
    /// The mail composer with subject and recommendation, or the no-network or no-mail alert.
    void emailShare();

    /// A sent message reaches sentSucceed, a cancelled one userCancelled1; then the composer
    /// goes.
    void didFinishWithResult(mf::MessageComposeViewController& controller,
                             mf::MessageComposeResult result) override;
    void didFinishWithResult(mf::MailComposeViewController& controller,
                             mf::MailComposeResult result,
                             const std::optional<ns::Error>& error) override;

    std::shared_ptr<SMSShareDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SMSShareDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    /// The delegate's screen, or null.
    std::shared_ptr<ZolViewController> controller() const;
    /// Logs the result, tells the delegate with `tell` (when given) and takes the composer away.
    void finish(const char* logLine, void (SMSShareDelegate::*tell)());
    void dismissComposer();

    std::weak_ptr<SMSShareDelegate> m_delegate;
};
