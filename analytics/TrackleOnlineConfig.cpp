/*
 * Runs an online-configuration update as a chain. updateOnlineConfig() throttles by the stored
 * interval and the app key. checkOnlineUpdateTime() asks on the store's second queue for the
 * server's change time. fetchOnlineConfig() downloads, and parseConfigData() stores the reply,
 * then either fetches the ad address or clears it. Every request is a blocking POST built by
 * postSynchronously(), and only a status-200 JSON reply is read. Settings live in TrackleConfig,
 * the ad address sits behind its own mutex, and updates that run end with
 * postOnlineConfigDidFinishedNotification() on the main thread.
 */
#include "analytics/TrackleOnlineConfig.h"

#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleShared.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "foundation/Perform.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"

namespace {

constexpr const char* kJSONContentType = "application/json";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr const char* kConfigUpdatedValue = "Yes";

double now()
{
    return ns::Date::now().timeIntervalSince1970();
}

// One synchronous POST and what came back.
struct Exchange {
    std::optional<ns::Data> body;
    std::shared_ptr<const ns::URLResponse> response;
    std::optional<ns::Error> error;

    // A non-empty body, status 200 and a "Content-Type" of exactly "application/json" before
    // any parameters.
    bool isJSONReply() const
    {
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        if (!body || body->empty() || !http || http->statusCode() != 200)
            return false;
        std::string type = http->valueForHTTPHeaderField("Content-Type").value_or("");
        // With "application/json; charset=utf-8" the part before ';' matches; without a ';' find()
        // gives npos and the whole value is compared, so "text/json" fails.
        return type.substr(0, type.find(';')) == kJSONContentType;
    }
};

enum class Deflated : bool { No, Yes };

Exchange postSynchronously(const std::string& url, ns::Data body, const char* contentType,
                           Deflated deflated)
{
    Exchange exchange;
    auto address = ns::URL::URLWithString(url);
    // An address that cannot be parsed gives an exchange with no body, which isJSONReply()
    // rejects.
    if (!address)
        return exchange;
    ns::MutableURLRequest request(*address,
                                  ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setHTTPMethod("POST");
    request.setValue(contentType, "Content-Type");
    if (deflated == Deflated::Yes) {
        request.setValue("deflate", "Content-Encoding");
        // When deflating fails the body becomes empty, still labelled as deflate.
        body = TYANUtil::deflatedData(body).value_or(ns::Data());
    }
    request.setHTTPBody(std::move(body));
    // Blocks the calling thread until a reply or an error; the response and error are filled in
    // through the pointers.
    exchange.body =
        ns::URLConnection::sendSynchronousRequest(request, &exchange.response, &exchange.error);
    return exchange;
}

// The reply's JSON object; an empty one for anything else.
ns::Dictionary jsonObject(const ns::Data& data)
{
    // Malformed JSON, an array or a scalar all yield an empty dictionary, so later lookups just
    // find nothing.
    ns::Value value = TYANUtil::JSONValue(data.view());
    const ns::Dictionary* object = value.ifDictionary();
    return object ? *object : ns::Dictionary();
}

ns::Value textValue(const std::optional<std::string>& text)
{
    // A missing app id or channel becomes an absent value rather than an empty string.
    return text ? ns::Value(*text) : ns::Value();
}

ns::Value storedOr(const char* key, const ns::Value& fallback)
{
    ns::Value stored = TrackleConfig::configureWithKey(key);
    // Only an absent key falls back; a stored 0 or a stored string is returned as it is.
    return stored.isAbsent() ? fallback : stored;
}

} // namespace

std::shared_ptr<TrackleOnlineConfig> TrackleOnlineConfig::sharedInstance()
{
    // A per-test reset drops the instance and its observers.
    static ns::NoDestructor<TrackleShared<TrackleOnlineConfig>> shared([](const auto& instance) {
        ns::NotificationCenter::defaultCenter().removeObserver(instance.get());
    });
    return shared->get([] {
        auto instance = std::make_shared<TrackleOnlineConfig>(Key{});
        // gotAppkey() is the only place a deferred update is run, so this observer must be
        // registered from creation.
        ns::NotificationCenter::defaultCenter().addObserver(
            instance, &TrackleOnlineConfig::gotAppkey, TrackleSession::kGotAppKeyNotification,
            nullptr);
        return instance;
    });
}

TrackleOnlineConfig::TrackleOnlineConfig(Key) {}

TrackleOnlineConfig::~TrackleOnlineConfig()
{
    // Removes the observer so the center never keeps a pointer to a destroyed client.
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

void TrackleOnlineConfig::updateOnlineConfig()
{
    ns::Value lastRequest =
        TrackleConfig::configureWithKey(TrackleConfig::kLastOnlineConfigRequestKey);
    if (!lastRequest.isAbsent()) {
        double interval = storedOr(TrackleConfig::kOnlineConfigIntervalKey, kDefaultIntervalMinutes)
                              .doubleValue();
        auto elapsed = static_cast<int64_t>(now() - lastRequest.doubleValue());
        // Elapsed time is cut to whole seconds and the interval is in minutes: with oc_interval 10
        // and the last request 450 s ago, 450 < 600, so only the notification goes out. With no
        // stored interval the default of 10 applies, and with no last request the update always
        // proceeds.
        if (static_cast<double>(elapsed) < interval * 60) {
            postOnlineConfigDidFinishedNotification();
            return;
        }
    }
    {
        std::lock_guard lock(m_lock);
        // Regular updates turn the ad request off, so parseConfigData() clears the address;
        // fetchAdURLFromServer() is what turns it back on.
        m_shouldGetAdURL = false;
    }
    // Without an app id nothing is sent and no notification is posted; the update waits for
    // gotAppkey().
    if (!TrackleApp::sharedInstance()->appid()) {
        deferUpdateOnlineConfig();
        return;
    }
    // The operation keeps the client alive until its requests are done.
    TrackleInternal::sharedInstance()->otherQueue()->addOperationWithBlock(
        [self = shared_from_this()] { self->checkOnlineUpdateTime(); });
}

void TrackleOnlineConfig::gotAppkey(const ns::Notification&)
{
    // exchange() reads and clears in one step, so two key notifications run at most one deferred
    // update.
    if (m_updateOnlineConfigJobFlag.exchange(false))
        updateOnlineConfig();
}

void TrackleOnlineConfig::deferUpdateOnlineConfig()
{
    // Set, not flipped: a second request before the key must not cancel the first.
    m_updateOnlineConfigJobFlag = true;
}

void TrackleOnlineConfig::checkOnlineUpdateTime()
{
    ns::Dictionary request{
        {TrackleConfig::kAppKeyKey, textValue(TrackleApp::sharedInstance()->appid())},
        {"app_version", TYANUtil::appVersionString()}};
    std::string json = TYANUtil::JSONFragment(request).value_or("");
    sdkLog("Request OC for updatetime body=%@", json);
    Exchange exchange =
        postSynchronously(TrackleHosts::url(TrackleHosts::Service::OnlineConfig, kUpdateTimePath),
                          ns::Data::fromString(json), kJSONContentType, Deflated::Yes);
    if (exchange.isJSONReply()) {
        ns::Dictionary reply = jsonObject(*exchange.body);
        sdkLog("OC resp for updatetime: %@", reply);
        // The interval is stored before the change-time check, so it governs the next throttle
        // even when no fetch follows.
        if (const ns::Value* interval = reply.find(TrackleConfig::kOnlineConfigIntervalKey))
            TrackleConfig::setConfigure(*interval, TrackleConfig::kOnlineConfigIntervalKey);
        // The request time is stored only after a status-200 JSON reply, so a failed request
        // leaves the throttle open and the next call asks again.
        TrackleConfig::setConfigure(now(), TrackleConfig::kLastOnlineConfigRequestKey);
        if (const ns::Value* serverTime = reply.find(TrackleConfig::kLastConfigTimeKey)) {
            ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kLastConfigTimeKey);
            // Stored 1500 against a server time of 1600 fetches, while stored 1600 does not; a
            // time stored as text always fetches.
            bool current = !stored.isAbsent() && !stored.isString() &&
                           stored.integerValue() >= serverTime->integerValue();
            if (!current) {
                // fetchOnlineConfig() posts the notification itself, so returning here keeps it
                // from being posted twice.
                fetchOnlineConfig();
                return;
            }
        }
    }
    // Reached when the reply is not JSON, carries no change time, or the stored time is current.
    postOnlineConfigDidFinishedNotification();
}

void TrackleOnlineConfig::fetchOnlineConfig()
{
    // The result is ignored: the notification is posted whether or not the download succeeded.
    downloadOnlineConfigParams(
        TrackleHosts::url(TrackleHosts::Service::OnlineConfig, kConfigUpdatePath));
    postOnlineConfigDidFinishedNotification();
}

bool TrackleOnlineConfig::downloadOnlineConfigParams(const std::string& url)
{
    // The JSON is URL-encoded and then sent under the JSON content type and deflated.
    std::string content = TYANUtil::urlEncode(TYANUtil::JSONFragment(configureData()).value_or(""));
    sdkLog("(Request  OnlineConfig) content=%@", content);
    Exchange exchange =
        postSynchronously(url, ns::Data::fromString(content), kJSONContentType, Deflated::Yes);
    if (exchange.isJSONReply()) {
        parseConfigData(*exchange.body);
        return true;
    }
    // A non-JSON reply with no transport error, such as status 500, fails without a log line.
    if (exchange.error)
        sdkLog("(Error   OnlineConfig) %@", exchange.error->description());
    return false;
}

ns::Dictionary TrackleOnlineConfig::configureData() const
{
    auto settings = TrackleApp::sharedInstance();
    ns::Dictionary data{
        {"device_id", TYANUtil::sharedUDIDString()},
        {"package", TYANUtil::appPackageNameString()},
        {"sdk_version", TYANUtil::sdkVersionString()},
        {TrackleConfig::kAppKeyKey, textValue(settings->appid())},
        {"sdk_type", TYANUtil::sdkTypeString()},
        {"type", "online_config"},
        {TrackleConfig::kAdRequestKey, storedOr(TrackleConfig::kAdRequestKey, 1)},
        {"channel", textValue(settings->channel())},
        {"time", TYANUtil::timeString()},
        {"app_version", TYANUtil::appVersionString()},
    };
    // Sends back the stored report policy and last change time when they exist; absent ones are
    // left out rather than sent empty.
    for (const char* key :
         {TrackleConfig::kOnlineReportPolicyKey, TrackleConfig::kLastConfigTimeKey}) {
        ns::Value stored = TrackleConfig::configureWithKey(key);
        if (!stored.isAbsent())
            data.set(key, stored);
    }
    return data;
}

void TrackleOnlineConfig::parseConfigData(const ns::Data& data)
{
    ns::Value value = TYANUtil::JSONValue(data.view());
    sdkLog("Response OnlineConfig: %@", value);
    const ns::Dictionary* reply = value.ifDictionary();
    if (!reply)
        return;
    // Settings are stored only when config_update is the string "Yes". Any other value or type
    // leaves them untouched, but the ad step below still runs.
    if (const ns::Value* updated = reply->find("config_update");
        updated && updated->isString() && updated->stringValue() == kConfigUpdatedValue)
        saveConfigure(*reply);
    // After updateOnlineConfig() the switch is off, so only fetchAdURLFromServer() reaches the ad
    // request here.
    if (!m_shouldGetAdURL)
        setAdURL("");
    else
        prepareFetchAdURL();
}

void TrackleOnlineConfig::saveConfigure(const ns::Dictionary& reply)
{
    // Copies a member unchanged and only when present; a missing member keeps its stored value.
    auto storeAsItComes = [&reply](const char* key) {
        if (const ns::Value* value = reply.find(key))
            TrackleConfig::setConfigure(*value, key);
    };
    storeAsItComes(TrackleConfig::kLastConfigTimeKey);
    storeAsItComes(TrackleConfig::kOnlineParamsKey);
    if (const ns::Value* policy = reply.find(TrackleConfig::kOnlineReportPolicyKey)) {
        // The policy is read as an int, passed through verifyReportPolicy(), and stored as
        // unsigned.
        TrackleConfig::setConfigure(
            static_cast<uint32_t>(TrackleApp::verifyReportPolicy(policy->intValue())),
            TrackleConfig::kOnlineReportPolicyKey);
    }
    if (const ns::Value* interval = reply.find("report_interval")) {
        // Stored as a whole number of seconds in a double; the live send interval is then reset
        // from minReportInterval().
        TrackleConfig::setConfigure(static_cast<double>(interval->integerValue()),
                                    TrackleConfig::kOnlineReportIntervalKey);
        TrackleApp::sharedInstance()->setLogSendInterval(TrackleApp::minReportInterval());
    }
    storeAsItComes(TrackleConfig::kAdRequestKey);
    storeAsItComes(TrackleConfig::kOnlineConfigIntervalKey);
}

void TrackleOnlineConfig::prepareFetchAdURL()
{
    // A stored ad-request value below 1, such as 0, clears the address with no request; an absent
    // value counts as 1.
    if (storedOr(TrackleConfig::kAdRequestKey, 1).integerValue() < 1) {
        setAdURL("");
        return;
    }
    fetchAdURL();
}

void TrackleOnlineConfig::fetchAdURL()
{
    std::optional<ns::Error> error;
    // On failure requestAdData() returns no body, and parseADData() then clears the address.
    parseADData(requestAdData(
        TrackleHosts::url(TrackleHosts::Service::HouseAd, TrackleConfig::kAdPath), &error));
}

ns::Dictionary TrackleOnlineConfig::adConfigData() const
{
    ns::Dictionary data{{TrackleConfig::kAdRequestKey, storedOr(TrackleConfig::kAdRequestKey, 1)}};
    TrackleConfig::setupAdRequestParams(data);
    return data;
}

std::optional<ns::Data> TrackleOnlineConfig::requestAdData(const std::string& url,
                                                           std::optional<ns::Error>* error)
{
    std::string content = TYANUtil::JSONFragment(adConfigData()).value_or("");
    sdkLog("(Request  AdService) content=%@", content);
    // Unlike the configuration requests, this one is form-encoded as content=<encoded JSON> and is
    // not deflated.
    Exchange exchange =
        postSynchronously(url, ns::Data::fromString("content=" + TYANUtil::urlEncode(content)),
                          kFormContentType, Deflated::No);
    // The error is copied out even when a body also came back.
    if (error)
        *error = exchange.error;
    return exchange.body;
}

void TrackleOnlineConfig::parseADData(const std::optional<ns::Data>& data)
{
    if (!data || data->empty()) {
        setAdURL("");
        return;
    }
    ns::Value value = TYANUtil::JSONValue(data->view());
    sdkLog("(Response AdService) %@", value);
    // Where the reply has no usable shape, the lookups that need it fail as exceptions would.
    auto failure = [this](const char* name, const char* reason) {
        sdkLog("Exception occurred: %@, %@", name, reason);
        setAdURL("");
    };
    const ns::Dictionary* reply = value.ifDictionary();
    if (!reply)
        return failure("NSInvalidArgumentException", "the reply is not an object");
    ns::Value status = reply->get("status");
    ns::Value count = reply->get("count");
    // A missing status, a nonzero status, or a count below 1 means no ad.
    if (status.isAbsent() || status.integerValue() != 0 || count.integerValue() < 1) {
        setAdURL("");
        return;
    }
    ns::Value addresses = reply->get("ad_urls");
    const ns::Array* list = addresses.ifArray();
    if (!list || list->empty())
        return failure("NSRangeException", "index 0 beyond bounds of \"ad_urls\"");
    // Only the first address is kept; an entry that is not a string is kept as its "%@" text.
    setAdURL(list->front().isString() ? list->front().stringValue()
                                      : ns::format("%@", list->front()));
}

std::string TrackleOnlineConfig::fetchAdURLFromServer()
{
    {
        std::lock_guard lock(m_lock);
        // Turned on before the fetch so that parseConfigData() takes the ad branch.
        m_shouldGetAdURL = true;
    }
    if (!TrackleApp::sharedInstance()->appid()) {
        ns::log("%@", "TYLOG: 请在 [Trackle startWithAppkey:] 之后调用 [Trackle getAdURL]");
        return "";
    }
    // Both requests block the calling thread, and the notification is also posted; the result is
    // whatever the ad step left in the address.
    fetchOnlineConfig();
    return adURL();
}

std::optional<ns::Dictionary> TrackleOnlineConfig::onlineConfig() const
{
    ns::Value params = TrackleConfig::configureWithKey(TrackleConfig::kOnlineParamsKey);
    sdkLog("(online_params) %@", params);
    const ns::Dictionary* dictionary = params.ifDictionary();
    // A stored value that is not a dictionary gives none.
    return dictionary ? std::optional<ns::Dictionary>(*dictionary) : std::nullopt;
}

std::optional<std::string> TrackleOnlineConfig::onlineConfigWithKey(const std::string& key) const
{
    ns::Value params = TrackleConfig::configureWithKey(TrackleConfig::kOnlineParamsKey);
    const ns::Dictionary* dictionary = params.ifDictionary();
    const ns::Value* value = dictionary ? dictionary->find(key) : nullptr;
    if (!value)
        return std::nullopt;
    // Values are rendered with "%@", so a number comes back as text.
    return ns::format("%@", *value);
}

std::string TrackleOnlineConfig::adURL() const
{
    // The address is written from the request thread and may be read from any other, so both sides
    // take this mutex.
    std::lock_guard lock(m_adURLMutex);
    return m_adURL;
}

void TrackleOnlineConfig::setAdURL(std::string adURL)
{
    std::lock_guard lock(m_adURLMutex);
    m_adURL = std::move(adURL);
}

void TrackleOnlineConfig::postOnlineConfigDidFinishedNotification()
{
    // The notification names the client as its object, so the task holds it until posted.
    ns::performOnMainThread(
        [self = shared_from_this()] {
            ns::Value params = TrackleConfig::configureWithKey(TrackleConfig::kOnlineParamsKey);
            const ns::Dictionary* dictionary = params.ifDictionary();
            ns::NotificationCenter::defaultCenter().post(
                kDidFinishNotification, self,
                dictionary ? std::optional<ns::Dictionary>(*dictionary) : std::nullopt);
        },
        ns::WaitUntilDone::No);
}
