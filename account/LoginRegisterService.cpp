/*
 * Carries out the service's three server operations and turns every outcome into the delegate's
 * requestRegisterSucceed or requestFailed. Each request goes through post, which binds its reply
 * handler by member pointer and holds the service only weakly, so a reply arriving after the
 * service is released does nothing. Registration goes on after a created account: the token is
 * stored, then the login either finishes at once or waits on the lazily made device-id service,
 * whose callbacks come back here. The cycle upload reports back through the two uploadService
 * overloads.
 */
#include "account/LoginRegisterService.h"

#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/ZolViewController.h"

namespace {

constexpr const char* kAddUserLabel = "add user";
constexpr const char* kModifyUserInfoLabel = "modify user info";

} // namespace

std::shared_ptr<LoginRegisterService>
LoginRegisterService::initWithDelegate(std::weak_ptr<LoginRegisterServiceDelegate> delegate)
{
    // make_shared is needed: post and the lazy services call shared_from_this, which throws
    // std::bad_weak_ptr on a service not owned by a shared_ptr.
    auto service = std::make_shared<LoginRegisterService>();
    service->setDelegate(std::move(delegate));
    return service;
}

const std::shared_ptr<DeviceIdService>& LoginRegisterService::deivceIdService()
{
    // Made once and reused; the child's delegate is a weak pointer to this service, so the child
    // never keeps the service alive.
    if (!m_deivceIdService) {
        m_deivceIdService = std::make_shared<DeviceIdService>(
            std::weak_ptr<DeviceIdServiceDelegate>(shared_from_this()));
    }
    return m_deivceIdService;
}

const std::shared_ptr<UploadMenstruationService>& LoginRegisterService::uploadMenService()
{
    if (!m_uploadMenService) {
        m_uploadMenService = std::make_shared<UploadMenstruationService>(
            std::weak_ptr<UploadMenstruationServiceDelegate>(shared_from_this()));
    }
    return m_uploadMenService;
}

void LoginRegisterService::post(const account::Request& request,
                                void (LoginRegisterService::*onReply)(const ns::Value& body))
{
    // The pending request holds only a weak pointer; if the service is gone when the reply or
    // error arrives, both handlers drop it.
    std::weak_ptr<LoginRegisterService> weak = shared_from_this();
    account::send(
        request,
        [weak, onReply](const ns::Value& body) {
            if (auto service = weak.lock())
                ((*service).*onReply)(body);
        },
        [weak](const ns::Error&) {
            if (auto service = weak.lock())
                service->failed();
        });
}

void LoginRegisterService::requestRegisterUser()
{
    // The request is built from what the registration screens left in the defaults; its body goes
    // to addUserReplied.
    post(account::addUserFromDefaults(), &LoginRegisterService::addUserReplied);
}

void LoginRegisterService::addUserReplied(const ns::Value& body)
{
    Utility::printResponse(body, kAddUserLabel);
    registerSucceedWithResponse(account::parseReply(body));
}

void LoginRegisterService::registerSucceedWithResponse(const ns::Value& reply)
{
    const account::AddUserVerdict verdict = account::judgeAddUser(reply);
    // Any verdict other than Created ends in requestFailed with no token stored.
    if (verdict.result != account::AddUserVerdict::Result::Created) {
        failed();
        return;
    }
    // The token is saved before the device id is sought, so a later device-id failure still leaves
    // it stored.
    BrimolaToken::getFromSystem().setValueAndSave(verdict.token);
    // With a device id already stored the operation succeeds at once; otherwise the device-id
    // service answers through deviceIdSaved or deviceIdRequestFail.
    if (zol::present(DeviceServerId::getFromSystem().value()))
        deviceIdSaved();
    else
        deivceIdService()->request();
}

void LoginRegisterService::requestModifyUserInfo()
{
    post(account::modifyUserInfo(), &LoginRegisterService::modifyUserInfoReplied);
}

void LoginRegisterService::modifyUserInfoReplied(const ns::Value& body)
{
    Utility::printResponse(body, kModifyUserInfoLabel);
    // Only a parsed reply whose numeric status reports success counts; any other reply is
    // requestFailed.
    if (account::numericStatus(account::parseReply(body)).succeeded)
        succeeded();
    else
        failed();
}

void LoginRegisterService::uploadMenstruation()
{
    const auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // A missing record, or one without a start date, cannot be uploaded, so the delegate hears
    // requestFailed at once.
    if (!record || !record->startDate()) {
        failed();
        return;
    }
    // A missing period length, cycle length or state is sent as 0.
    uploadMenService()->newWithStartDate(*record->startDate(),
                                         static_cast<int>(record->bloodDuration().value_or(0)),
                                         static_cast<int>(record->cycle().value_or(0)),
                                         static_cast<int32_t>(record->state().value_or(0)));
}

void LoginRegisterService::deviceIdSaved()
{
    succeeded();
}

void LoginRegisterService::deviceIdRequestFail(const ns::Error&)
{
    failed();
}

void LoginRegisterService::uploadService(UploadMenstruationService&,
                                         const std::optional<ns::Error>&)
{
    failed();
}

void LoginRegisterService::uploadService(UploadMenstruationService&, const ns::Dictionary& succeed)
{
    // The returned record is saved before success is reported, so the delegate already sees the
    // stored cycle updated.
    Utility::parseAndSaveMenstruation(succeed);
    succeeded();
}

void LoginRegisterService::dismissHud()
{
    // Only a delegate that is a ZolViewController has a HUD to dismiss; any other delegate is left
    // alone.
    if (auto screen = std::dynamic_pointer_cast<ZolViewController>(delegate()))
        screen->dismissHud();
}

void LoginRegisterService::succeeded() const
{
    // The delegate is held weakly; if it is gone, the outcome is dropped.
    if (auto told = delegate())
        told->requestRegisterSucceed();
}

void LoginRegisterService::failed() const
{
    if (auto told = delegate())
        told->requestFailed();
}
