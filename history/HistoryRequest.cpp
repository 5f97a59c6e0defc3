/*
 * Wraps the shared HTTP client for the history screens. post and postCached hand the client the
 * same pair of callbacks built here, and differ only in the cache key. The success callback drops
 * the reply once its owner has expired, traces the raw response, and passes on the JSON parse when
 * the response is bytes, or an empty value otherwise. The failure callback forwards the error
 * under the same owner check. The remaining helpers read a parsed reply.
 */
#include "history/HistoryRequest.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/NotificationCenter.h"

namespace history {

namespace {

ZolHTTPClient::SuccessBlock replyHandler(std::weak_ptr<const void> owner, std::string traceLabel,
                                         ReplyBlock onReply)
{
    return [owner, traceLabel = std::move(traceLabel), onReply = std::move(onReply)](
               const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
        // The owner is checked before tracing, so a reply for a released screen is not even
        // logged.
        if (owner.expired())
            return;
        Utility::printResponse(responseObject, traceLabel);
        ns::Value reply;
        if (const ns::Data* bytes = responseObject.ifData())
            reply = nsdata_jsonparsing::JSONValue(*bytes);
        if (onReply)
            onReply(reply);
    };
}

ZolHTTPClient::FailureBlock failureHandler(std::weak_ptr<const void> owner, FailureBlock onFailure)
{
    return [owner, onFailure = std::move(onFailure)](const std::shared_ptr<NKHTTPRequestOperation>&,
                                                     const ns::Error& error) {
        if (!owner.expired() && onFailure)
            onFailure(error);
    };
}

} // namespace

void post(std::weak_ptr<const void> owner, const std::string& path,
          const ZolHTTPClient::AppendBlock& parameters, const std::string& traceLabel,
          ReplyBlock onReply, FailureBlock onFailure)
{
    ZolHTTPClient::instance()->postPath(path, parameters,
                                        replyHandler(owner, traceLabel, std::move(onReply)),
                                        failureHandler(owner, std::move(onFailure)));
}

void postCached(std::weak_ptr<const void> owner, const std::string& path,
                const std::string& cacheKey, const ZolHTTPClient::AppendBlock& parameters,
                const std::string& traceLabel, ReplyBlock onReply, FailureBlock onFailure)
{
    ZolHTTPClient::instance()->postPath(path, cacheKey, parameters,
                                        replyHandler(owner, traceLabel, std::move(onReply)),
                                        failureHandler(owner, std::move(onFailure)));
}

void addMonth(ns::Dictionary& parameters, int year, int month)
{
    // Both values are plain "%d" text, unpadded: month 3 becomes "3".
    parameters.set("month", ns::format("%d", month));
    parameters.set("year", ns::format("%d", year));
}

const ns::Dictionary* accepted(const ns::Value& reply)
{
    const ns::Dictionary* dictionary = reply.ifDictionary();
    // A null result covers both a refusal and a reply that is not a dictionary.
    return dictionary && request::requestSucceed(*dictionary) ? dictionary : nullptr;
}

void storeCurrentCycle(const ns::Dictionary& reply, const std::shared_ptr<ns::Object>& sender)
{
    // Without "menstruation" the reply is neither stored nor announced to the home screen.
    if (!reply.contains("menstruation"))
        return;
    Utility::parseAndSaveMenstruation(reply);
    ns::NotificationCenter::defaultCenter().post("REFRESH_HOME_SCREEN", sender);
}

bool toldWrongPhoneDate(const ns::Value& reply)
{
    const ns::Dictionary* dictionary = reply.ifDictionary();
    // Only the wrong-date status shows the box; any other refusal answers false and shows nothing.
    if (!dictionary || request::status(*dictionary) != request::kStatusWrongPhoneDate)
        return false;
    Utility::MessageBox(zol::localize("手机日期错误，无法提交数据。请前往设置，更改本地时间。"),
                        {});
    return true;
}

} // namespace history
