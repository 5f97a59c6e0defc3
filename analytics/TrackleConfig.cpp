/*
 * Persists the analytics client's settings and counters in the standard user defaults, flushing
 * after every write so each value reaches storage before the call returns. Writes and removals go
 * through usableKey, which silently drops keys that are not text or are blank. The house-ad path
 * runs in order: adURLWithFlag gates on the flag, then requestAdDataWithFlag builds fields with
 * setupAdRequestParams. It posts them as a form-encoded JSON body on the calling thread and parses
 * the JSON reply. adURLWithFlag then checks status, count and ad_urls before returning the first
 * address.
 */
#include "analytics/TrackleConfig.h"

#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleHosts.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/UserDefaults.h"

namespace {

constexpr const char* kStatusKey = "status";
constexpr const char* kCountKey = "count";
constexpr const char* kAdURLsKey = "ad_urls";
constexpr const char* kContentType = "application/x-www-form-urlencoded";
constexpr const char* kProtocolVersion = "1";

// A key the store takes: a text with something besides white space.
const std::string* usableKey(const ns::Value& key)
{
    // The returned pointer points into `key`, so it is valid only while the caller's value lives.
    const std::string* text = key.ifString();
    if (!text || TYANUtil::isEmptyString(key))
        return nullptr;
    return text;
}

void store(const ns::Value& value, std::string_view key)
{
    // Every store flushes at once, so a crash right after a write does not lose it.
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(value, key);
    defaults->synchronize();
}

} // namespace

ns::Value TrackleConfig::configureWithKey(std::string_view key)
{
    return ns::UserDefaults::standardUserDefaults()->objectForKey(key);
}

void TrackleConfig::setConfigure(const ns::Value& value, const ns::Value& withKey)
{
    const std::string* key = usableKey(withKey);
    // The null object is no value either: the user defaults cannot keep it.
    if (value.isNil() || !key)
        return;
    store(value, *key);
}

void TrackleConfig::removeConfigureWithKey(const ns::Value& key)
{
    const std::string* name = usableKey(key);
    if (!name)
        return;
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(*name);
    defaults->synchronize();
}

void TrackleConfig::incrementRequest(bool success, int32_t usedTime)
{
    const char* key = success ? kSuccessfulRequestsKey : kFailedRequestsKey;
    ns::Value count = configureWithKey(key);
    // A missing counter starts at 1; otherwise the stored integer grows by one, so a stored 4
    // becomes 5.
    store(ns::Value(count.isAbsent() ? int64_t{1} : count.integerValue() + 1), key);
    // A time of 0 or less leaves the previous last duration in place.
    if (usedTime >= 1)
        store(ns::Value(usedTime), kLastRequestSpentKey);
}

void TrackleConfig::setLastPostDate()
{
    store(ns::Value(TYANUtil::dateString()), kLastPostDateKey);
    store(ns::Value(ns::Date::now().timeIntervalSince1970()), kLastPostIntervalKey);
}

void TrackleConfig::accumulateCount(int32_t count, const ns::Value& withKey)
{
    const std::string* key = usableKey(withKey);
    if (!key)
        return;
    // The sum is taken in 64 bits and narrowed to 32 bits on store; a stored 10 with a count of -3
    // stores 7.
    int64_t sum = configureWithKey(*key).integerValue() + count;
    store(ns::Value(static_cast<int32_t>(sum)), *key);
}

std::string TrackleConfig::adURLWithFlag(const ns::Value& flag)
{
    // A flag below 1 answers "" without any network request.
    if (flag.integerValue() < 1)
        return "";
    ns::Value answer = requestAdDataWithFlag(flag);
    if (answer.isAbsent())
        return "";
    sdkLog("(Response AdService) %@", answer);
    // Anything but an object answers no address (an array has no fields to read).
    const ns::Dictionary* fields = answer.ifDictionary();
    if (!fields)
        return "";
    ns::Value status = fields->get(kStatusKey);
    ns::Value count = fields->get(kCountKey);
    ns::Value urls = fields->get(kAdURLsKey);
    const ns::Array* addresses = urls.ifArray();
    // All checks must pass: status exactly 0, count at least 1, and ad_urls a non-empty array. For
    // example, {"status":0,"count":2,"ad_urls":["a","b"]} yields "a".
    if (status.isAbsent() || status.integerValue() != 0 || count.isAbsent() ||
        count.integerValue() < 1 || !addresses || addresses->empty())
        return "";
    // Only the first entry is used; if it is not text, the answer is "".
    const std::string* address = addresses->front().ifString();
    return address ? *address : "";
}

ns::Value TrackleConfig::requestAdDataWithFlag(const ns::Value& flag)
{
    ns::Dictionary params{{kAdRequestKey, flag}};
    setupAdRequestParams(params);
    // If the fields cannot be encoded as JSON, the body still goes out with an empty content
    // value.
    std::string content = TYANUtil::JSONFragment(params).value_or("");
    sdkLog("(Request AdService) content=%@", content);

    auto url = ns::URL::URLWithString(TrackleHosts::url(TrackleHosts::Service::HouseAd, kAdPath));
    // No request is made when the host and path do not form a URL.
    if (!url)
        return ns::Value();
    // The local cache is ignored so every call reaches the service.
    ns::MutableURLRequest request(*url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setHTTPMethod("POST");
    request.setValue(kContentType, "Content-Type");
    // The body has a single form field, content, whose value is the URL-encoded JSON of all
    // fields.
    request.setHTTPBody(ns::Data::fromString("content=" + TYANUtil::urlEncode(content)));

    std::shared_ptr<const ns::URLResponse> response;
    std::optional<ns::Error> error;
    // Blocks the calling thread until the service answers or the connection fails.
    std::optional<ns::Data> data =
        ns::URLConnection::sendSynchronousRequest(request, &response, &error);
    if (!data)
        return ns::Value();
    // An empty or non-UTF-8 body is treated as no answer before any JSON parsing.
    if (data->empty() || !ns::text::isValidUTF8(data->view()))
        return ns::Value();
    return TYANUtil::JSONValue(data->view());
}

void TrackleConfig::setupAdRequestParams(ns::Dictionary& params)
{
    auto settings = TrackleApp::sharedInstance();
    // An unset app id or channel passes an absent value rather than an empty text.
    auto text = [](const std::optional<std::string>& value) {
        return value ? ns::Value(*value) : ns::Value();
    };
    params.set(kAppKeyKey, text(settings->appid()));
    params.set("channel", text(settings->channel()));
    params.set("device_id", TYANUtil::sharedUDIDString());
    params.set("mc", TYANUtil::deviceMacAddressString());
    params.set("os_version", TYANUtil::osVersionString());
    params.set("sdk_type", TYANUtil::sdkTypeString());
    params.set("sdk_version", TYANUtil::sdkVersionString());
    params.set("protocol_version", kProtocolVersion);
    std::string advertisingId = TYANUtil::idfa();
    // The advertising identifier is sent only when it is non-empty.
    if (!advertisingId.empty())
        params.set("aid", advertisingId);
}
