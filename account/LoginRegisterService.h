#pragma once

// The service behind the registration screens that do not talk to the server themselves: it
// creates an account from what the screens left in the user defaults (AccountDefaults.h) and
// then makes sure the server's device id is known, completes the logged-in account's e-mail,
// phone and password, and uploads the stored current cycle as a new one. Each operation ends in
// one of the delegate's two callbacks, except a cycle upload the server refuses for the phone's
// date (status 4), which the upload service reports to the user itself. A screen makes one in
// its loading (with initWithDelegate, or by class name followed by setDelegate) and keeps it; the
// service keeps nothing between operations. Replies that arrive after the service is gone are
// dropped. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "core/DeviceIdService.h"
#include "core/UploadMenstruationService.h"
#include "foundation/Object.h"
#include "home/LoginRegisterServiceDelegate.h"
#include "home/LoginRegisterServiceInterface.h"
#include "uikit/ClassRegistry.h"

namespace account {
struct Request;
}

class LoginRegisterService : public ns::Object,
                             public std::enable_shared_from_this<LoginRegisterService>,
                             public LoginRegisterServiceInterface,
                             public DeviceIdServiceDelegate,
                             public UploadMenstruationServiceDelegate {
    UI_CLASS(LoginRegisterService)

    LoginRegisterService() = default;
    /// A new service telling `delegate`.
    static std::shared_ptr<LoginRegisterService>
    initWithDelegate(std::weak_ptr<LoginRegisterServiceDelegate> delegate);

    std::shared_ptr<LoginRegisterServiceDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LoginRegisterServiceDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }

    /// add_user with the stored e-mail, phone, password digest, birthday and gender; on
    /// "success" the reply's token is stored, then the device id is asked for unless one is
    /// stored.
    void requestRegisterUser();
    /// modify_userinfo with the stored e-mail, phone, password digest, country and hints.
    void requestModifyUserInfo();
    /// Uploads the stored current-cycle record as a new cycle (its start, period and cycle
    /// lengths and state); the accepted reply becomes the stored record. Without a stored
    /// record nothing can be sent, and the delegate hears requestFailed.
    void uploadMenstruation();
    /// The add_user reply handler (the parsed reply).
    void registerSucceedWithResponse(const ns::Value& reply);

    // What its own services tell it.
    void deviceIdSaved() override;
    void deviceIdRequestFail(const ns::Error& error) override;
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;
    void showMessageWithSpinner(const std::optional<std::string>&) override {}
    /// Passed on to the delegate when it is a screen (a ZolViewController).
    void dismissHud() override;

    /// Made on first use, with this service as their delegate.
    const std::shared_ptr<DeviceIdService>& deivceIdService();
    const std::shared_ptr<UploadMenstruationService>& uploadMenService();

private:
    void succeeded() const;
    void failed() const;
    /// Sends the request; its reply body goes to `onReply` while this service lives, a transport
    /// failure ends in requestFailed.
    void post(const account::Request& request,
              void (LoginRegisterService::*onReply)(const ns::Value& body));
    void addUserReplied(const ns::Value& body);
    void modifyUserInfoReplied(const ns::Value& body);

    std::weak_ptr<LoginRegisterServiceDelegate> m_delegate;
    std::shared_ptr<DeviceIdService> m_deivceIdService;
    std::shared_ptr<UploadMenstruationService> m_uploadMenService;
};
