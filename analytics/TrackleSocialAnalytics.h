#pragma once

// The share-count report: tells the share-count service that the user shared something to one
// or more social platforms. Each report is one request ("/share/api/<app key>/?" with the device,
// the platforms, the users and posts, the topic and the time in its query, and the targets' extra
// values as a "data=" JSON body), run by a TrackleSocialOperation on a queue of its own (two at
// a time); the decoded JSON reply reaches the report's own completion on the main queue. Every
// query value is percent-escaped; a report that cannot be sent reaches its completion with an
// error. One shared instance; the public call is safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/TrackleSocialOperation.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {
class OperationQueue;
}

class TrackleSocialAnalytics : public ns::Object,
                               public TrackleSocialOperateDelegate,
                               public std::enable_shared_from_this<TrackleSocialAnalytics> {
    struct Key {};

public:
    using Completion = TrackleSocialOperation::Completion;
    /// The domain of the error a report that was not sent gets.
    static constexpr const char* kErrorDomain = "TrackleSocialAnalytics";
    static constexpr int kNoPlatformError = 1;

    static std::shared_ptr<TrackleSocialAnalytics> sharedInstance();
    explicit TrackleSocialAnalytics(Key);

    /// Reports a share to the `weibos` (TrackleSocialWeibo objects) under `appKey`, with a topic
    /// (or nil); nothing is sent (only a printed line) without targets or app key.
    static void postWeiboCounts(const ns::Value& weibos, const ns::Value& appKey,
                                const ns::Value& topic, Completion completion);

    /// Gathers the targets (up to the first that is no share target) and sends the report.
    void postWeiboCountsWithTargets(const ns::Value& weibos, const std::string& appKey,
                                    const ns::Value& topic, Completion completion);
    /// Builds the request and queues it.
    void postPlatform(const std::vector<std::string>& platforms, const std::string& appKey,
                      const std::vector<std::string>& users,
                      const std::vector<std::string>& weiboIds, const ns::Value& topic,
                      std::optional<ns::Data> paramData, Completion completion);
    /// The texts joined with ","; none (with a printed line) for no texts.
    static std::optional<std::string> convertArrayToString(const std::vector<std::string>& texts);

    void TrackleOperate_Finish(const std::shared_ptr<TrackleSocialOperation>& operation,
                               const std::optional<ns::Data>& data,
                               const std::optional<ns::Error>& error) override;

    const std::shared_ptr<ns::OperationQueue>& operationQueue() const { return m_operationQueue; }
    /// The completion of the most recent report (each report answers its own).
    Completion completion() const;

    std::string className() const override { return "TrackleSocialAnalytics"; }

private:
    static void complete(const Completion& completion, const ns::Value& reply,
                         const std::optional<ns::Error>& error);

    std::shared_ptr<ns::OperationQueue> m_operationQueue;
    mutable std::mutex m_mutex;
    Completion m_completion;
};
