/*
 * Sends the clock check with a millisecond time stamp and turns the outcome into one of two
 * notifications. The success handler parses the raw reply bytes itself, and a reply it cannot read
 * counts as status 0. So only a readable 10004 in production marks the clock wrong, and a failed
 * request also reports it correct.
 */
#include "core/ServerCheckTime.h"

#include <cmath>
#include <cstdint>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/BrimolaSetting.h"
#include "core/NSDictionary+request.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Date.h"
#include "foundation/Format.h"
#include "foundation/NotificationCenter.h"

namespace {

constexpr const char* kTimeStampKey = "time_stamp";

// The reply's status; 0 when the reply is not a JSON object or has none.
int64_t replyStatus(const ns::Value& responseObject)
{
    const ns::Data* bytes = responseObject.ifData();
    if (!bytes)
        return 0;
    ns::Value reply = nsdata_jsonparsing::JSONValue(*bytes);
    const ns::Dictionary* dictionary = reply.ifDictionary();
    return dictionary ? request::status(*dictionary).value_or(0) : 0;
}

void post(const char* name)
{
    ns::NotificationCenter::defaultCenter().post(name);
}

} // namespace

void ServerCheckTime::check()
{
    // Whole seconds, so the milliseconds always end in "000".
    auto seconds = static_cast<long long>(std::trunc(ns::Date::now().timeIntervalSince1970()));
    // For example, a clock reading of 12.9 seconds is truncated to 12 and sent as "12000".
    std::string timeStamp = ns::format("%lld", seconds * 1000);
    ZolHTTPClient::instance()->postPath(
        kPath,
        [timeStamp](ns::Dictionary& parameters) { parameters.set(kTimeStampKey, timeStamp); },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            // Outside production, even a 10004 reply posts the correct notice.
            bool wrong = replyStatus(responseObject) == request::kStatusWrongLocalClock &&
                         BrimolaSetting::sharedSetting()->inProduction();
            post(wrong ? kLocalTimeIsWrongNotification : kLocalTimeIsCorrectNotification);
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {
            post(kLocalTimeIsCorrectNotification);
        });
}
