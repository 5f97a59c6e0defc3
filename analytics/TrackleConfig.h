#pragma once

// The analytics client's persistent key-value store: every value lives in the standard user
// defaults under the keys below, and every write is flushed at once. Besides plain reads and
// writes it keeps the upload counters of the client statistics, the time of the last upload, and
// the request for a house-ad address. Class operations only; safe from any thread (each
// read-modify-write key is written from one thread only).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Value.h"

class TrackleConfig {
public:
    // The keys the client keeps here.
    static constexpr const char* kAppKeyKey = "appkey";
    static constexpr const char* kAppReportPolicyKey = "umcReportPolicy";
    static constexpr const char* kAppReportIntervalKey = "umcReportInterval";
    static constexpr const char* kOnlineReportPolicyKey = "report_policy";
    static constexpr const char* kOnlineReportIntervalKey = "trackle_report_interval";
    static constexpr const char* kExperimentPolicyKey = "umExperimentRPT";
    static constexpr const char* kSeparatedTimeKey = "umSeparatedTime";
    static constexpr const char* kPeriodEventCountKey = "umPeriodEvtCount";
    static constexpr const char* kCrashedAppVersionKey = "TYAppVersion";
    static constexpr const char* kProfileProviderKey = "TYProfileProvider";
    static constexpr const char* kProfilePUIDKey = "TYProfilePUID";
    static constexpr const char* kLastPostDateKey = "lastPostDate";
    static constexpr const char* kLastPostIntervalKey = "lastPostInterval";
    static constexpr const char* kSuccessfulRequestsKey = "umSuccessfulRequests";
    static constexpr const char* kFailedRequestsKey = "umFailedRequests";
    static constexpr const char* kLastRequestSpentKey = "umLastRequestSpentMS";
    static constexpr const char* kActivateMessageKey = "umActivateMsg";
    /// While an envelope carrying the activation mark is written: the envelope file's name and the
    /// mark's time, so that a start after a kill knows whether the mark is on its way.
    static constexpr const char* kActivateMessageEnvelopeKey = "umActivateMsgEnvelope";
    static constexpr const char* kDefconKey = "umDefcon";
    static constexpr const char* kExperimentGroupInfoKey = "umExperimentGroupInfo";
    static constexpr const char* kImprintKey = "umImprint";
    static constexpr const char* kIdTrackingKey = "umIDTracking";
    static constexpr const char* kSignatureKey = "umSignature";
    static constexpr const char* kSerialNumberKey = "umSerialNum";
    static constexpr const char* kLastConfigTimeKey = "last_config_time";
    static constexpr const char* kOnlineParamsKey = "online_params";
    static constexpr const char* kOnlineConfigIntervalKey = "oc_interval";
    static constexpr const char* kLastOnlineConfigRequestKey = "last_oc_reqest_ts";
    static constexpr const char* kAdRequestKey = "ad_request";

    /// The path of the house-ad service.
    static constexpr const char* kAdPath = "/api/get_ad_url";

    TrackleConfig() = delete;

    /// The value stored under `key`; absent when none was.
    static ns::Value configureWithKey(std::string_view key);
    /// Stores the value and flushes; an absent or null value, or an empty key, does nothing
    /// (so no value ever removes a key).
    static void setConfigure(const ns::Value& value, const ns::Value& withKey);
    /// Removes the key and flushes, unless the key is empty.
    static void removeConfigureWithKey(const ns::Value& key);
    /// One more successful or failed upload; a time of 1 ms or more becomes the last duration.
    static void incrementRequest(bool success, int32_t usedTime);
    /// Today ("yyyy-MM-dd") under "lastPostDate", now (seconds since 1970) under
    /// "lastPostInterval".
    static void setLastPostDate();
    /// Adds `count` to the integer under `key` (0 when absent), as a signed 32-bit number.
    static void accumulateCount(int32_t count, const ns::Value& withKey);

    /// The house ad's address for a flag of 1 or more; "" when the service answers no usable
    /// address.
    static std::string adURLWithFlag(const ns::Value& flag);
    /// Posts the house-ad request synchronously on the calling thread; the decoded answer, or
    /// absent when nothing came back.
    static ns::Value requestAdDataWithFlag(const ns::Value& flag);
    /// Adds the common house-ad request fields.
    static void setupAdRequestParams(ns::Dictionary& params);
};
