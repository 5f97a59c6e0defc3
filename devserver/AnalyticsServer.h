#pragma once

// devserver::AnalyticsServer answers the analytics services' paths on a devserver::Server, so
// that tests and the demo can talk to a house-ad, log, configuration or share-count service on
// loopback. It reads what the client sends with its own JSON reader and its own Thrift classes
// (not the client's), so the client's writers are checked by independent ones. Its answers are
// scripted: simple and its own; the app must never depend on them.
//
//   /api/get_ad_url          POST, form field "content": a JSON object (the house-ad request).
//                            Answers the scripted JSON text (by default {"status":0,"count":1,
//                            "ad_urls":[one address]}); a request whose "content" is missing or
//                            not a JSON object gets HTTP 400.
//   /v2/get_update_time      POST, "Content-Encoding: deflate", a JSON object (the update-time
//                            request).
//   /v2/check_config_update  POST, "Content-Encoding: deflate", a URL-encoded JSON object (the
//                            configuration request). Both record the object and answer their
//                            scripted JSON (by default "application/json; charset=utf-8"); a
//                            body that is not deflated or holds no JSON object gets HTTP 400.
//   /share/api/<key>/        any method: a share-count report. Records the key, the query and a
//                            POST's form body in order and answers the scripted JSON.
//   /app_logs                POST, one envelope: see AnalyticsLogService.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devserver/Server.h"

namespace devserver {

struct AnalyticsLogReply;
struct AnalyticsUpload;

/// A scripted JSON answer.
struct AnalyticsJSONReply {
    std::string body;
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
};

/// One share-count report as received.
struct AnalyticsShareRequest {
    std::string method;
    /// The path's key: "/share/api/<key>/".
    std::string appKey;
    /// The query text as sent (escapes kept).
    std::string rawQuery;
    /// The query's fields, decoded, in order.
    Fields query;
    /// The body as sent ("" for a GET).
    std::string body;
    /// The body's form fields, decoded, in order.
    Fields form;
};

class AnalyticsServer {
public:
    /// The house ad's address in the default answer.
    static constexpr const char* kDefaultAdAddress = "http://ad.trackle.example/house/1.png";
    static constexpr const char* kUpdateTimePath = "/v2/get_update_time";
    static constexpr const char* kConfigUpdatePath = "/v2/check_config_update";
    static constexpr const char* kSharePathPrefix = "/share/api/";

    /// Answers the analytics paths on `server` from now on; the log service keeps its uploads in
    /// the SQLite database at `databasePath`.
    explicit AnalyticsServer(Server& server, const std::string& databasePath = ":memory:");
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~AnalyticsServer();
    AnalyticsServer(const AnalyticsServer&) = delete;
    AnalyticsServer& operator=(const AnalyticsServer&) = delete;

    /// {"status":0,"count":1,"ad_urls":["<kDefaultAdAddress>"]}
    static std::string defaultAdReply();
    /// The JSON text "/api/get_ad_url" answers from now on.
    void setAdReply(std::string json);
    /// The members of the "content" object of each house-ad request received, in order: texts
    /// as they are, other values as their JSON text.
    std::vector<std::map<std::string, std::string>> adRequests() const;

    /// What "/v2/get_update_time" answers from now on (by default {"oc_interval":10,
    /// "last_config_time":1}).
    void setUpdateTimeReply(AnalyticsJSONReply reply);
    /// What "/v2/check_config_update" answers from now on (by default {"config_update":"Yes",
    /// "last_config_time":1,"online_params":{}}).
    void setConfigUpdateReply(AnalyticsJSONReply reply);
    /// The members of each request's object, in order of arrival, as adRequests() gives them.
    std::vector<std::map<std::string, std::string>> updateTimeRequests() const;
    std::vector<std::map<std::string, std::string>> configUpdateRequests() const;

    /// What "/share/api/<key>/" answers from now on (by default {"status":0}).
    void setShareReply(AnalyticsJSONReply reply);
    std::vector<AnalyticsShareRequest> shareRequests() const;

    /// What "/app_logs" answers to an accepted envelope from now on.
    void setLogReply(AnalyticsLogReply reply);
    /// The envelopes accepted so far, in order, with their decoded log entries.
    std::vector<AnalyticsUpload> uploads() const;
    /// Why each refused envelope was refused, in order.
    std::vector<std::string> rejectedUploads() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
