/*
 * Runs the demo login as a chain of asynchronous callbacks. start sends the login, loggedIn stores
 * the token and flags and requests the device id, and deviceIdSaved either seeds an empty
 * in-process account and uploads its current period or downloads the cycle. A successful upload
 * leads to a download. A download with data ends without error. One without data uploads once,
 * then fails if still empty. Each failure ends through finish.
 */
#include "app/DemoLogin.h"

#include "account/AccountDefaults.h"
#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "app/DemoHistory.h"
#include "app/LocalServer.h"
#include "core/BrimolaToken.h"
#include "core/NSDate+Zol.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "devserver/AccountServer.h"
#include "devserver/CycleServer.h"

void DemoLogin::start(Finish finish)
{
    m_finish = std::move(finish);
    // The captured shared pointer keeps this object alive until the login reply arrives, since the
    // services hold it only weakly.
    auto self = shared_from_this();
    account::send(
        account::login(devserver::kDemoEmail, devserver::kDemoPassword),
        [self](const ns::Value& body) {
            account::LoginVerdict verdict = account::judgeLogin(account::parseReply(body));
            if (verdict.result == account::LoginVerdict::Result::LoggedIn)
                self->loggedIn(verdict.token);
            else
                self->finish("the server refused the demo account's login");
        },
        [self](const ns::Error& error) {
            self->finish("the login failed: " + error.localizedDescription());
        });
}

void DemoLogin::loggedIn(const std::string& token)
{
    // As the login screen leaves a login by e-mail address.
    Utility::setUD(account::kNewEmailKey, std::string(devserver::kDemoEmail));
    m_token = token;
    BrimolaToken::getFromSystem().setValueAndSave(token);
    Utility::setUD(account::kRegisterOkKey, 1);
    m_deviceIdService = std::make_shared<DeviceIdService>(
        std::weak_ptr<DeviceIdServiceDelegate>(shared_from_this()));
    m_deviceIdService->request();
}

void DemoLogin::deviceIdSaved()
{
    // Only the in-process server can be checked and seeded here; with a null m_server the missing
    // period is found by the download, whose noMenstruationData then uploads it.
    if (m_server && m_server->cycleServer().periods(m_token).empty()) {
        DemoHistory::seed(*m_server, m_token, ns::Date::now());
        uploadCurrentPeriod();
        return;
    }
    download();
}

void DemoLogin::deviceIdRequestFail(const ns::Error& error)
{
    finish("the device id request failed: " + error.localizedDescription());
}

void DemoLogin::download()
{
    std::make_shared<DownloadMenstruationService>(
        std::weak_ptr<DownloadMenstruationServiceDelegate>(shared_from_this()))
        ->request();
}

void DemoLogin::getMenstruation()
{
    finish(std::nullopt);
}

void DemoLogin::noMenstruationData()
{
    // After one upload, an empty download means the server kept nothing, so a second upload would
    // loop.
    if (m_uploaded) {
        finish("the server kept no period for the demo account");
        return;
    }
    uploadCurrentPeriod();
}

void DemoLogin::uploadCurrentPeriod()
{
    // Set before uploading so that an empty download afterwards ends in an error instead of
    // another upload.
    m_uploaded = true;
    // The account's preferences go with its first period: not pregnant.
    UserPregnancy pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setNotPregnant();
    pregnancy.saveToSystem();
    auto upload = std::make_shared<UploadMenstruationService>(
        std::weak_ptr<UploadMenstruationServiceDelegate>(shared_from_this()));
    upload->newWithStartDate(DemoHistory::currentStart(ns::Date::now()),
                             DemoHistory::kCurrentPeriod, DemoHistory::kCurrentCycle,
                             UploadMenstruationService::kStateNew);
}

void DemoLogin::DownloadMenstruationError(const ns::Error& error)
{
    finish("the cycle download failed: " + error.localizedDescription());
}

void DemoLogin::uploadService(UploadMenstruationService&, const std::optional<ns::Error>& error)
{
    // The failure overload: no error object means the server answered but refused.
    finish(error ? "the period upload failed: " + error->localizedDescription()
                 : std::string("the server refused the period upload"));
}

void DemoLogin::uploadService(UploadMenstruationService&, const ns::Dictionary&)
{
    download();
}

void DemoLogin::finish(std::optional<std::string> error)
{
    if (!m_finish)
        return;
    // Taking the callback out before calling it means any later finish, even one reached from
    // inside done, does nothing.
    auto done = std::move(m_finish);
    m_finish = nullptr;
    done(std::move(error));
}
