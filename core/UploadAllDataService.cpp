/*
 * Runs the one-time upload of the legacy history as a chain. Each step reads its rows from
 * DBService (the last step reads the reminder setting instead) and posts them through
 * ZolHTTPClient. The step's reply handler then either starts the next step or stops the chain and
 * tells the delegate. Every send sets m_uploading, and only the last step's success or any failure
 * clears it; this flag keeps uploadDataIfNecessary from starting a second chain.
 * uploadUpdateMenstruation runs apart from the chain and prunes ids from the stored list as its
 * replies succeed.
 */
#include "core/UploadAllDataService.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "Libs/Json/NSObject+NSObject_JsonWriting.h"
#include "core/DBService.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/OneValueSettings.h"
#include "core/TowelNotificationSetting.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "core/ZolTrace.h"
#include "foundation/Data.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"

namespace {

constexpr const char* kDayFormat = "yyyy-MM-dd";

// The reply body read as JSON; absent when it is not JSON.
ns::Value parsedReply(const ns::Value& responseObject)
{
    // A reply that arrives as bytes is parsed; one the client has already decoded is used as it
    // stands.
    if (const ns::Data* bytes = responseObject.ifData())
        return nsdata_jsonparsing::JSONValue(*bytes);
    return responseObject;
}

// The reply body as text for the log; "(null)" when it is not UTF-8, as the platform's
// decoding gives nothing.
std::string replyText(const ns::Value& responseObject)
{
    if (const ns::Data* bytes = responseObject.ifData()) {
        std::string text = bytes->toString();
        return ns::text::isValidUTF8(text) ? text : "(null)";
    }
    return responseObject.description();
}

std::shared_ptr<UploadAllDataService>& sharedInstance()
{
    // A function-local static created on first call; the per-test reset assigns a new service into
    // this same slot.
    static std::shared_ptr<UploadAllDataService> service = std::make_shared<UploadAllDataService>();
    return service;
}

// Each test starts with a fresh service: a chain cut off by the end of a test (its replies
// dropped with the run loop) must not count as under way in the next one.
[[maybe_unused]] const bool kResetRegistered =
    (ns::testing::registerPerTestReset(
         [] { sharedInstance() = std::make_shared<UploadAllDataService>(); }),
     true);

} // namespace

const std::shared_ptr<UploadAllDataService>& UploadAllDataService::sharedService()
{
    return sharedInstance();
}

void UploadAllDataService::clear()
{
    // Each removal is left to the store's next pass, as removeFromSystem does not flush.
    UploadUserInputId::removeFromSystem();
    UploadSettingSent::removeFromSystem();
    UploadLengthChartId::removeFromSystem();
    UploadPeriodChartId::removeFromSystem();
    UploadMenId::removeFromSystem();
    UploadSexId::removeFromSystem();
    ModifiedMenstruations::removeFromSystem();
}

void UploadAllDataService::uploadDataIfNecessary()
{
    ns::assertMainThread();
    // An unreachable network leaves the flag untouched, so a later call can still start the chain.
    if (m_uploading || !Utility::networkReachable())
        return;
    uploadMenstruation();
}

void UploadAllDataService::uploadMenstruation()
{
    sendRows(Step::Menstruation);
}

void UploadAllDataService::uploadUserInputs()
{
    sendRows(Step::UserInputs);
}

void UploadAllDataService::uploadChartData()
{
    sendRows(Step::LengthChart);
}

void UploadAllDataService::uploadChartData2()
{
    sendRows(Step::PeriodChart);
}

void UploadAllDataService::uploadSex()
{
    sendRows(Step::Sex);
}

void UploadAllDataService::uploadSettings()
{
    // Read when this step runs, so a change made while the earlier steps were under way is what
    // gets sent.
    const TowelNotificationSetting setting = TowelNotificationSetting::getFromSystem();
    // Numbers go as decimal text and the switch as "YES" or "NO"; with the defaults the server
    // gets 9, 18, 3 and NO.
    const ns::Dictionary sent{
        {"startTime", ns::format("%d", setting.startTimeInHour())},
        {"endTime", ns::format("%d", setting.endTimeInHour())},
        {"interval", ns::format("%d", setting.intervalInHour())},
        {"is_activated", setting.enable() ? "YES" : "NO"},
    };
    send(Step::Settings, kSettingsPath, [sent](ns::Dictionary& parameters) {
        for (const auto& [key, value] : sent)
            parameters.set(key, value);
        ZOL_TRACE("上传\n%@", sent);
    });
}

void UploadAllDataService::sendRows(Step step)
{
    // The store's connections are process-wide: the application delegate's store opened them at
    // launch, and any DBService reads through them.
    const DBService store;
    ns::Array rows;
    const char* path = nullptr;
    const char* parameter = nullptr;
    switch (step) {
    case Step::Menstruation:
        // Each query starts from 0 on every run, and nothing here records how far an earlier run
        // got, so a restarted chain asks for the same rows again.
        rows = store.uploadUserMenstruationByMaxId(0);
        path = kMenstruationPath;
        parameter = "menstruation_dict";
        break;
    case Step::UserInputs:
        rows = store.userInputsById(0);
        path = kUserInputPath;
        parameter = "user_input_dict";
        break;
    case Step::LengthChart:
        rows = store.lengthChartUploadDataByMaxId(0);
        path = kLengthChartPath;
        parameter = "length_chart_dict";
        break;
    case Step::PeriodChart:
        rows = store.periodChartUploadDataByMaxId(0);
        path = kPeriodChartPath;
        parameter = "period_chart_dict";
        break;
    case Step::Sex:
        rows = store.uploadSexMomentsBySkipCount(0);
        path = kSexTimePath;
        parameter = "sex_time_dict";
        break;
    // The settings step has no rows; uploadSettings builds its own parameters and calls send.
    case Step::Settings: uploadSettings(); return;
    }
    const std::optional<std::string> json = nsobject_jsonwriting::JSONRepresentation(rows);
    if (!json) {
        // Sending nothing in place of rows that cannot be written (text that is not UTF-8)
        // would let the chain finish and the history be taken as handed over.
        stepFailed(ns::Error::withDescription(
            kErrorDomain, 1,
            ns::format("The rows for %@ cannot be written as JSON text", std::string(path))));
        return;
    }
    // The rows are captured only for the trace; the JSON text is what the server receives.
    send(step, path, [parameter, text = *json, rows](ns::Dictionary& parameters) {
        parameters.set(parameter, text);
        ZOL_TRACE("上传\n%@", rows);
    });
}

void UploadAllDataService::send(Step step, const char* path,
                                std::function<void(ns::Dictionary&)> appendParameters)
{
    ns::assertMainThread();
    // Set by every step, not just the first, so a step started directly (say uploadSex) also
    // blocks uploadDataIfNecessary until it ends.
    m_uploading = true;
    // The shared service outlives every request; the callbacks keep it for tests that replace it.
    auto self = shared_from_this();
    // Each request gets kRetryCount attempts; only after the last one fails does the failure
    // callback run and stop the chain.
    ZolHTTPClient::instance()->postPath(
        path, appendParameters,
        [self, step](const std::shared_ptr<NKHTTPRequestOperation>&,
                     const ns::Value& responseObject) {
            self->stepSucceeded(step, responseObject);
        },
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
            ZOL_TRACE("error :%@", error.localizedDescription());
            self->stepFailed(error);
        },
        kRetryCount);
}

void UploadAllDataService::stepSucceeded(Step step, const ns::Value& responseObject)
{
    // A reply that reached the success callback may still say the request failed; requestSucceed
    // decides that from the parsed body.
    const ns::Value reply = parsedReply(responseObject);
    if (step == Step::Menstruation)
        ns::log(replyText(responseObject));
    if (!request::requestSucceed(reply)) {
        // There is no transport error here, so the delegate gets none; that is how it tells a
        // refused step from a network failure.
        stepFailed(std::nullopt);
        if (step == Step::Settings)
            ZOL_TRACE("%@", reply);
        return;
    }
    // m_uploading stays set between steps, so the chain counts as under way throughout.
    switch (step) {
    case Step::Menstruation: uploadUserInputs(); break;
    case Step::UserInputs: uploadChartData(); break;
    case Step::LengthChart: uploadChartData2(); break;
    case Step::PeriodChart: uploadSex(); break;
    case Step::Sex: uploadSettings(); break;
    case Step::Settings:
        // Cleared before the delegate is told, so the delegate may start another chain from
        // allDataUploaded.
        m_uploading = false;
        if (auto delegate = c())
            delegate->allDataUploaded();
        ZOL_TRACE("%@", reply);
        break;
    }
}

void UploadAllDataService::stepFailed(const std::optional<ns::Error>& error)
{
    // Clearing the flag lets the next uploadDataIfNecessary start over from the first step.
    m_uploading = false;
    // The delegate gets null in place of this service; with no delegate set, the failure goes
    // unreported.
    if (auto delegate = c())
        delegate->uploadService(nullptr, error);
}

void UploadAllDataService::uploadUpdateMenstruation()
{
    ns::assertMainThread();
    const std::optional<ns::Array> stored = ModifiedMenstruations::getFromSystem().value();
    if (!stored)
        return;
    const ns::Array ids = stored->copy();
    const DBService store;
    // One request per id, all posted before any reply arrives; an id listed twice sends its period
    // twice.
    for (const ns::Value& id : ids) {
        const NSMenstruation menstruation = store.menstruationById(id.integerValue());
        // An id without a period row has nothing to send; it stays listed.
        if (!menstruation.startDate())
            continue;
        const ns::Dictionary sent{
            {"menstruation_id", ns::format("%d", menstruation.mid())},
            {"startDate", zol::formatTo(*menstruation.startDate(), kDayFormat)},
            {"length", ns::format("%d", menstruation.length())},
            {"period", ns::format("%d", menstruation.period())},
        };
        auto self = shared_from_this();
        ZolHTTPClient::instance()->postPath(
            kReplaceMenstruationPath,
            [sent](ns::Dictionary& parameters) {
                for (const auto& [key, value] : sent)
                    parameters.set(key, value);
                ZOL_TRACE("上传\n%@", sent);
            },
            [self, id](const std::shared_ptr<NKHTTPRequestOperation>&,
                       const ns::Value& responseObject) {
                // A refused edit keeps its id on the list, so a later call sends it again; the
                // delegate is told with no error.
                if (!request::requestSucceed(parsedReply(responseObject))) {
                    if (auto delegate = self->c())
                        delegate->uploadService(nullptr, std::nullopt);
                    return;
                }
                // The list as stored now: other replies may have taken ids off it meanwhile.
                ModifiedMenstruations modified = ModifiedMenstruations::getFromSystem();
                ns::Array remaining = modified.value().value_or(ns::Array()).copy();
                // Removes every copy of the id, so an id listed twice is gone after one accepted
                // reply.
                for (size_t index = remaining.indexOf(id); index != ns::Array::npos;
                     index = remaining.indexOf(id))
                    remaining.erase(index);
                modified.setValue(remaining);
                // Written at once, so the next reply that reads the store sees this removal.
                modified.saveToSystem();
            },
            [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
                ZOL_TRACE("%@", error.localizedDescription());
                // The id stays listed; this path sets no upload flag, so there is none to clear.
                if (auto delegate = self->c())
                    delegate->uploadService(nullptr, error);
            },
            kRetryCount);
    }
}
