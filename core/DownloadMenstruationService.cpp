/*
 * Downloads the current cycle: request first resends pending preference uploads through
 * UploadSettingService, then post sends the download with no extra parameters, and
 * getMenstruationRequestSucceed sorts the reply. A no-data reply, a reply without a status, the
 * not-logged-in status, another failing status and a good reply each take their own path. Only the
 * good reply writes the stored goal, regularity and pregnancy settings and the parsed cycle
 * record. Every callback holds the service through a shared pointer, so it lives until its reply
 * has been handled.
 */
#include "core/DownloadMenstruationService.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/AppDelegateServices.h"
#include "core/NSDictionary+request.h"
#include "core/OneValueSettings.h"
#include "core/UploadSettingService.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Perform.h"

namespace {

constexpr const char* kReplyLabel = "current mens";
constexpr const char* kPreferenceKey = "preference";
constexpr const char* kTargetKey = "target";
constexpr const char* kRegularityKey = "regularity";
constexpr const char* kPregnancyKey = "pregnancy";

ns::Value parsedReply(const ns::Value& responseObject)
{
    // A response that is not data gives an empty value, which is not a dictionary.
    if (const ns::Data* bytes = responseObject.ifData())
        return nsdata_jsonparsing::JSONValue(*bytes);
    return {};
}

void savePreference(const ns::Dictionary& preference)
{
    // All three settings are set before any of them is saved.
    auto goal = UserGoal::getFromSystem();
    goal.setValue(preference.get(kTargetKey).integerValue());
    auto regularity = MenstruationGuiLv::getFromSystem();
    regularity.setValue(preference.get(kRegularityKey).integerValue());
    auto pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setValue(preference.get(kPregnancyKey).integerValue());
    goal.saveToSystem();
    regularity.saveToSystem();
    pregnancy.saveToSystem();
}

void askForLogin()
{
    // The login screen is shown later on the main thread without waiting; through the weak
    // pointer, nothing happens if the application delegate's services are gone by then.
    ns::performOnMainThread(
        [services = std::weak_ptr<AppDelegateServices>(AppDelegateServices::current())] {
            if (auto delegate = services.lock())
                delegate->showLoginAsRoot();
        },
        ns::WaitUntilDone::No);
}

} // namespace

DownloadMenstruationService::DownloadMenstruationService(
    std::weak_ptr<DownloadMenstruationServiceDelegate> delegate)
    : m_delegate(std::move(delegate))
{}

void DownloadMenstruationService::request()
{
    // Preferences the server has not accepted yet go first, so that the reply carries them.
    // The blocks keep the service until the reply has been handled: the caller need not.
    auto self = shared_from_this();
    // post runs in resendPending's completion, so the download starts only after the resend has
    // been answered.
    UploadSettingService::resendPending([self] { self->post(); });
}

void DownloadMenstruationService::post()
{
    auto self = shared_from_this();
    ZolHTTPClient::instance()->postPath(
        kPath, [](ns::Dictionary&) {},
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            Utility::printResponse(responseObject, kReplyLabel);
            self->getMenstruationRequestSucceed(parsedReply(responseObject));
        },
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
            self->reportError(error);
        });
}

void DownloadMenstruationService::getMenstruationRequestSucceed(const ns::Value& reply)
{
    ns::log("%@", reply);
    // No-data is checked before the status, so such a reply never reaches the error path.
    if (request::noData(reply)) {
        if (auto delegate = m_delegate.lock())
            delegate->noMenstruationData();
        return;
    }

    const ns::Dictionary* dictionary = reply.ifDictionary();
    std::optional<int64_t> status = dictionary ? request::status(*dictionary) : std::nullopt;
    if (!status) {
        // A waiting screen must hear of a reply it cannot use, or it waits for ever.
        reportError(ns::Error::withDescription(
            kErrorDomain, kUnreadableReplyCode,
            ns::format("the reply to %s is not a JSON object with a status", kPath)));
        return;
    }
    // Statuses below kCycleStatusDefault fail. kStatusNotLoggedIn sends the user to login and
    // calls no delegate method, so a waiting screen hears nothing; any other, say 20000, becomes
    // an error with that code.
    if (*status < request::kCycleStatusDefault) {
        if (*status == request::kStatusNotLoggedIn) {
            askForLogin();
            return;
        }
        ns::Dictionary userInfo{
            {ns::kLocalizedDescriptionKey, ns::format("the server answered %s with status %lld",
                                                      kPath, static_cast<long long>(*status))},
            {kStatusErrorKey, *status}};
        reportError(ns::Error(kErrorDomain, *status, std::move(userInfo)));
        return;
    }

    // While this device's preferences are still on their way, the server's are older.
    ns::Value preference = dictionary->get(kPreferenceKey);
    // A missing or empty preference object, or a pending upload, leaves the stored settings as
    // they were.
    if (const ns::Dictionary* values = preference.ifDictionary();
        values && !values->empty() && !UploadSettingService::uploadPending())
        savePreference(*values);
    // The record is stored even when the preferences were skipped.
    Utility::parseAndSaveMenstruation(*dictionary);
    if (auto delegate = m_delegate.lock())
        delegate->getMenstruation();
}

void DownloadMenstruationService::reportError(const ns::Error& error) const
{
    if (auto delegate = m_delegate.lock())
        delegate->DownloadMenstruationError(error);
}
