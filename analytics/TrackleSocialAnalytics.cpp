/*
 * Checks and gathers share targets, builds one percent-escaped query per report, and queues a
 * TrackleSocialOperation with a weak link back to the shared instance. That operation calls
 * TrackleOperate_Finish on its own thread, which decodes the reply and hands it to complete() for
 * the main queue. m_completion is only a record of the latest report, guarded by m_mutex; each
 * reply goes to the completion stored on its own operation, so overlapping reports never answer
 * one another.
 */
#include "analytics/TrackleSocialAnalytics.h"

#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleShared.h"
#include "analytics/TrackleSocialWeibo.h"
#include "dispatch/Queue.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/OperationQueue.h"
#include "foundation/Text.h"

namespace {

constexpr const char* kNoPlatformLine = "TrackleSocialAnalytics: 请提供分享平台名称";
constexpr const char* kSharePath = "/share/api/";
constexpr const char* kChannel = "3";

// The values percent-escaped one by one and joined with literal commas.
std::optional<std::string> escapedList(const std::vector<std::string>& values)
{
    std::vector<std::string> escaped;
    for (const std::string& value : values)
        escaped.push_back(TYANUtil::urlEncode(value));
    return TrackleSocialAnalytics::convertArrayToString(escaped);
}

} // namespace

std::shared_ptr<TrackleSocialAnalytics> TrackleSocialAnalytics::sharedInstance()
{
    static ns::NoDestructor<TrackleShared<TrackleSocialAnalytics>> shared;
    return shared->get([] { return std::make_shared<TrackleSocialAnalytics>(Key{}); });
}

// The queue lets at most two reports be in flight; any further report waits.
TrackleSocialAnalytics::TrackleSocialAnalytics(Key) : m_operationQueue(ns::OperationQueue::make())
{
    m_operationQueue->setMaxConcurrentOperationCount(2);
}

void TrackleSocialAnalytics::postWeiboCounts(const ns::Value& weibos, const ns::Value& appKey,
                                             const ns::Value& topic, Completion completion)
{
    // Anything other than a non-empty array stops here with only a log line, so the completion is
    // never called.
    const ns::Array* targets = weibos.ifArray();
    if (!targets || targets->empty()) {
        ns::log("%@", kNoPlatformLine);
        return;
    }
    const std::string* key = appKey.ifString();
    if (!key || key->empty()) {
        ns::log("%@", "TrackleSocialAnalytics: appKey 不能为空");
        return;
    }
    // Only this static entry point checks its input; it then goes through the one shared instance.
    sharedInstance()->postWeiboCountsWithTargets(weibos, *key, topic, std::move(completion));
}

void TrackleSocialAnalytics::postWeiboCountsWithTargets(const ns::Value& weibos,
                                                        const std::string& appKey,
                                                        const ns::Value& topic,
                                                        Completion completion)
{
    std::vector<std::string> platforms;
    std::vector<std::string> users;
    std::vector<std::string> weiboIds;
    ns::Dictionary params;
    if (const ns::Array* targets = weibos.ifArray()) {
        for (const ns::Value& element : *targets) {
            auto weibo = element.asObjectOf<TrackleSocialWeibo>();
            // The loop stops at the first bad element and keeps the targets before it. If the
            // first element is bad, the platform list stays empty and postPlatform answers with
            // kNoPlatformError.
            if (!weibo || !weibo->platformType()) {
                ns::log("%@", "TrackleSocialAnalytics: the element in weibos must be "
                              "TrackleSocialWeibo object!");
                break;
            }
            platforms.push_back(*weibo->platformType());
            // A missing user or post id becomes "", so the three lists stay the same length and
            // are matched by index.
            users.push_back(weibo->userId().value_or(""));
            weiboIds.push_back(weibo->weiboId().value_or(""));
            // The extra values are keyed by platform, so a later target with the same platform
            // replaces an earlier one's value.
            if (weibo->param())
                params.set(*weibo->platformType(), *weibo->param());
        }
    }
    std::optional<ns::Data> body;
    // A body is sent, which makes the request a POST, only when at least one target had extra
    // values; if the JSON encoding fails, the body is just "data=".
    if (!params.empty()) {
        sdkLog("(Social  Analytics param) %@", params);
        body = ns::Data::fromString("data=" + TYANUtil::JSONFragment(params).value_or(""));
    }
    postPlatform(platforms, appKey, users, weiboIds, topic, std::move(body), std::move(completion));
}

void TrackleSocialAnalytics::postPlatform(const std::vector<std::string>& platforms,
                                          const std::string& appKey,
                                          const std::vector<std::string>& users,
                                          const std::vector<std::string>& weiboIds,
                                          const ns::Value& topic, std::optional<ns::Data> paramData,
                                          Completion completion)
{
    {
        std::lock_guard lock(m_mutex);
        // Kept only for completion(); the reply uses the completion stored on the operation below.
        m_completion = completion;
    }
    std::optional<std::string> platformText = escapedList(platforms);
    if (!platformText) {
        // No readable target: nothing to report.
        complete(completion, ns::Value(),
                 ns::Error(kErrorDomain, kNoPlatformError,
                           ns::Dictionary{{ns::kLocalizedDescriptionKey,
                                           "no share target names a platform"}}));
        return;
    }
    const std::string deviceID = TYANUtil::sharedUDIDString();
    const std::string mac = TYANUtil::deviceMacAddressString();
    // Seconds since 1970, with the fraction dropped.
    const auto date = static_cast<int32_t>(ns::Date::now().timeIntervalSince1970());
    ns::Dictionary logged{{"appKey", appKey},    {"deviceid", deviceID},
                          {"mc", mac},           {"platform", *platformText},
                          {"channel", kChannel}, {"version", TYANUtil::sdkVersionString()}};

    // The device and MAC values are joined by a comma, in the same order that idtype names them.
    std::string query =
        "deviceid=" + TYANUtil::urlEncode(deviceID) + "," + TYANUtil::urlEncode(mac) +
        "&idtype=sharedudid,mac&platform=" + *platformText + "&channel=" + kChannel +
        "&version=" + TYANUtil::urlEncode(TYANUtil::sdkVersionString());
    // usid is always sent, even when it is empty.
    std::string userText = escapedList(users).value_or("");
    query += "&usid=" + userText;
    logged.set("usid", userText);
    // weiboid is left out only for a single target with no post id; two targets without ids still
    // send "weiboid=,".
    if (!(weiboIds.size() == 1 && weiboIds.front().empty())) {
        std::string weiboText = escapedList(weiboIds).value_or("");
        query += "&weiboid=" + weiboText;
        logged.set("weiboid", weiboText);
    }
    if (!topic.isNil()) {
        std::string topicText = TYANUtil::urlEncode(topic.stringValue());
        query += "&topic=" + topicText;
        logged.set("topic", topicText);
    }
    query += "&date=" + std::to_string(date);
    logged.set("date", date);
    sdkLog("(Social  Analytics) %@", logged);

    // The app key goes into the path without escaping. The operation holds only a weak link to
    // this object, so if the shared instance is dropped, the request still runs but its completion
    // is never called.
    auto operation = TrackleSocialOperation::initWithUrl(
        TrackleHosts::url(TrackleHosts::Service::ShareCount, kSharePath + appKey + "/?") + query,
        std::move(paramData), weak_from_this());
    operation->setCompletion(std::move(completion));
    m_operationQueue->addOperation(operation);
}

std::optional<std::string>
TrackleSocialAnalytics::convertArrayToString(const std::vector<std::string>& texts)
{
    if (texts.empty()) {
        ns::log("%@", "TrackleSocialAnalytics: you must pass a NSArray!");
        return std::nullopt;
    }
    std::string joined;
    // Every text gets a trailing comma and the last one is then removed: {"a","b"} gives "a,b,"
    // and then "a,b". The list is not empty here, so pop_back always has a comma to remove.
    for (const std::string& text : texts)
        joined += text + ",";
    joined.pop_back();
    return joined;
}

void TrackleSocialAnalytics::TrackleOperate_Finish(
    const std::shared_ptr<TrackleSocialOperation>& operation, const std::optional<ns::Data>& data,
    const std::optional<ns::Error>& error)
{
    // This runs on the operation's thread. The reply stays nil when there is no data or the data
    // is not valid UTF-8; the error, if any, is passed on unchanged.
    ns::Value reply;
    if (data && ns::text::isValidUTF8(data->view()))
        reply = TYANUtil::JSONValue(data->view());
    complete(operation->completion(), reply, error);
}

void TrackleSocialAnalytics::complete(const Completion& completion, const ns::Value& reply,
                                      const std::optional<ns::Error>& error)
{
    // A report without a completion ends without any call.
    if (!completion)
        return;
    // The completion, reply and error are copied into the block, so the call does not depend on
    // the caller's lifetimes.
    dispatch::async(dispatch::mainQueue(),
                    [completion, reply, error] { completion(reply, error); });
}

TrackleSocialAnalytics::Completion TrackleSocialAnalytics::completion() const
{
    std::lock_guard lock(m_mutex);
    return m_completion;
}
