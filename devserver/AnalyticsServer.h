#pragma once

// devserver::AnalyticsServer answers the analytics services' paths on a devserver::Server, so
// that tests and the demo can talk to a house-ad, log, configuration or share-count service on
// loopback. It reads what the client sends with its own JSON reader (not the client's), so the
// client's writer is checked by an independent one. Its answers are scripted: simple and its
// own; the app must never depend on them.
//
//   /api/get_ad_url   POST, form field "content": a JSON object (the house-ad request). Answers
//                     the scripted JSON text (by default {"status":0,"count":1,"ad_urls":[one
//                     address]}); a request whose "content" is missing or not a JSON object gets
//                     HTTP 400.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace devserver {

class Server;

class AnalyticsServer {
public:
    /// The house ad's address in the default answer.
    static constexpr const char* kDefaultAdAddress = "http://ad.trackle.example/house/1.png";

    /// Answers the analytics paths on `server` from now on.
    explicit AnalyticsServer(Server& server);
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

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
