/*
 * Posts one cycle change per call. Each public entry point picks the new-cycle or current-cycle
 * path and a state code. requestWithSubUrl then draws a group id, builds the parameters from the
 * dates and three stored settings, and posts. The reply goes to handleReply or handleFailure,
 * which dismiss the spinner if this service asked for one and report to the weakly held delegate.
 */
#include "core/UploadMenstruationService.h"

#include <cmath>
#include <random>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"

namespace {

constexpr const char* kReplyLabel = "upload mens";
constexpr const char* kDayFormat = "yyyy-MM-dd";
constexpr const char* kEditTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr uint32_t kGroupIdSpread = 100000;

uint32_t randomNumber()
{
    // Requests are made on the main thread; one generator a thread keeps it free of locks.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

} // namespace

UploadMenstruationService::UploadMenstruationService(
    std::weak_ptr<UploadMenstruationServiceDelegate> delegate)
    : m_delegate(std::move(delegate))
{}

void UploadMenstruationService::newWithStartDate(ns::Date startDate, int period, int cycle)
{
    // Sends the new-cycle state; the four-argument overload below lets the caller pick the state.
    requestWithSubUrl(kNewCyclePath, kStateNew, startDate, period, cycle);
}

void UploadMenstruationService::newWithStartDate(ns::Date startDate, int period, int cycle,
                                                 int32_t state)
{
    requestWithSubUrl(kNewCyclePath, state, startDate, period, cycle);
}

void UploadMenstruationService::restoreWithStartDate(ns::Date startDate, int period, int cycle)
{
    requestWithSubUrl(kNewCyclePath, kStateRestore, startDate, period, cycle);
}

void UploadMenstruationService::remainBeginWithNewURL(ns::Date startDate, int period, int cycle)
{
    // Same state as remainBegin below, but sent to the new-cycle path instead of the current-cycle
    // one.
    requestWithSubUrl(kNewCyclePath, kStateRemainBegin, startDate, period, cycle);
}

void UploadMenstruationService::updateWithStartDate(ns::Date startDate, int period, int cycle,
                                                    int32_t state)
{
    // The current-cycle path with the caller's state; the three named forms below fix it to end
    // date, start date or remain-begin.
    requestWithSubUrl(kCurrentCyclePath, state, startDate, period, cycle);
}

void UploadMenstruationService::updateEndDateWithStartDate(ns::Date startDate, int period,
                                                           int cycle)
{
    requestWithSubUrl(kCurrentCyclePath, kStateEndDate, startDate, period, cycle);
}

void UploadMenstruationService::updateStartDateWithStartDate(ns::Date startDate, int period,
                                                             int cycle)
{
    requestWithSubUrl(kCurrentCyclePath, kStateStartDate, startDate, period, cycle);
}

void UploadMenstruationService::remainBegin(ns::Date startDate, int period, int cycle)
{
    requestWithSubUrl(kCurrentCyclePath, kStateRemainBegin, startDate, period, cycle);
}

int64_t UploadMenstruationService::drawGroupId()
{
    auto seconds = static_cast<int64_t>(std::trunc(ns::Date::now().timeIntervalSince1970()));
    // Whole seconds since 1970, minus up to 99,999. Example: at 1,700,000,000 with a draw of
    // 123,456,789, the id is 1,700,000,000 − 56,789 = 1,699,943,211.
    return seconds - static_cast<int64_t>(randomNumber() % kGroupIdSpread);
}

void UploadMenstruationService::requestWithSubUrl(const std::string& subUrl, int32_t state,
                                                  ns::Date startDate, int period, int cycle)
{
    // Each request gets a fresh group id; the six-argument form lets a caller send a chosen one.
    requestWithSubUrl(subUrl, state, startDate, period, cycle, drawGroupId());
}

void UploadMenstruationService::requestWithSubUrl(const std::string& subUrl, int32_t state,
                                                  ns::Date startDate, int period, int cycle,
                                                  int64_t groupId)
{
    // The handlers dismiss the spinner under the same flag, so it is only dismissed when it was
    // shown.
    if (m_showHud) {
        if (auto delegate = m_delegate.lock())
            delegate->showMessageWithSpinner(std::nullopt);
    }
    // The three stored settings are read each time the client runs this, not at this call.
    auto appendParameters = [state, startDate, period, cycle, groupId](ns::Dictionary& parameters) {
        // Both end dates count from the start day: with a start on the 1st, period 5 and cycle 28
        // give the 6th and the 29th.
        std::string periodEnd = zol::formatTo(zol::dateByAddingDay(startDate, period), kDayFormat);
        std::string cycleEnd = zol::formatTo(zol::dateByAddingDay(startDate, cycle), kDayFormat);
        parameters.set("target", UserGoal::getFromSystem().description());
        parameters.set("pregnancy", UserPregnancy::getFromSystem().description());
        parameters.set("regularity", MenstruationGuiLv::getFromSystem().description());
        parameters.set("start_date", zol::formatTo(startDate, kDayFormat));
        parameters.set("period_end_date", periodEnd);
        parameters.set("cycle_end_date", cycleEnd);
        parameters.set("expect_period_end_date", periodEnd);
        parameters.set("expect_cycle_end_date", cycleEnd);
        // Sent as its unsigned 32-bit reading, so a state of −1 arrives as 4294967295.
        parameters.set("state", static_cast<uint32_t>(state));
        parameters.set("group_id", groupId);
        parameters.set("edit_time", zol::formatTo(ns::Date::now(), kEditTimeFormat));
    };
    // The callbacks keep the service until the reply has been handled: the caller need not.
    auto self = shared_from_this();
    ZolHTTPClient::instance()->postPath(
        subUrl, appendParameters,
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            self->handleReply(responseObject);
        },
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
            self->handleFailure(error);
        });
}

void UploadMenstruationService::handleReply(const ns::Value& responseObject)
{
    // The delegate may be gone; the reply is still logged and a wrong-date message still shown.
    auto delegate = m_delegate.lock();
    if (m_showHud && delegate)
        delegate->dismissHud();
    Utility::printResponse(responseObject, kReplyLabel);
    ns::Value reply;
    // A reply that is not bytes leaves reply absent, so it falls to the last branch as a failure
    // with no error.
    if (const ns::Data* bytes = responseObject.ifData())
        reply = nsdata_jsonparsing::JSONValue(*bytes);

    const ns::Dictionary* dictionary = reply.ifDictionary();
    if (dictionary && request::requestSucceed(*dictionary)) {
        if (delegate)
            delegate->uploadService(*this, *dictionary);
    } else if (dictionary && request::status(*dictionary) == request::kStatusWrongPhoneDate) {
        // The spinner goes whether or not this service showed it: the screen may have.
        if (delegate)
            delegate->dismissHud();
        // A wrong phone date is not reported to the delegate; the user sees kWrongDateMessage
        // instead.
        Utility::MessageBox(kWrongDateMessage, {});
    } else if (delegate) {
        // Any other answer, including a body that is not JSON, reports failure with no error.
        delegate->uploadService(*this, std::optional<ns::Error>());
    }
}

void UploadMenstruationService::handleFailure(const ns::Error& error)
{
    auto delegate = m_delegate.lock();
    // With no delegate the transport error is dropped; unlike handleReply, nothing is logged.
    if (!delegate)
        return;
    if (m_showHud)
        delegate->dismissHud();
    delegate->uploadService(*this, std::optional<ns::Error>(error));
}
