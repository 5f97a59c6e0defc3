#include "devserver/AnalyticsServer.h"

#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr const char* kAdPath = "/api/get_ad_url";

} // namespace

struct AnalyticsServer::State {
    std::mutex mutex;
    bool open = true;
    std::string adReply = defaultAdReply();
    std::vector<std::map<std::string, std::string>> adRequests;
};

AnalyticsServer::AnalyticsServer(Server& server) : m_state(std::make_shared<State>())
{
    // The handler keeps the state: the server may still run it after this object has gone.
    server.handle(kAdPath, [state = m_state](const LoggedRequest& request) {
        std::lock_guard lock(state->mutex);
        if (!state->open)
            return Reply::text("analytics stand-in stopped", 503);
        std::optional<std::string> content = request.formField("content");
        nlohmann::json object =
            content ? nlohmann::json::parse(*content, nullptr, false) : nlohmann::json();
        if (!object.is_object())
            return Reply::text("\"content\" must hold a JSON object", 400);
        std::map<std::string, std::string> members;
        for (const auto& [key, value] : object.items())
            members[key] = value.is_string() ? value.get<std::string>() : value.dump();
        state->adRequests.push_back(std::move(members));
        return Reply::json(state->adReply);
    });
}

AnalyticsServer::~AnalyticsServer()
{
    std::lock_guard lock(m_state->mutex);
    m_state->open = false;
}

std::string AnalyticsServer::defaultAdReply()
{
    return std::string("{\"status\":0,\"count\":1,\"ad_urls\":[\"") + kDefaultAdAddress + "\"]}";
}

void AnalyticsServer::setAdReply(std::string json)
{
    std::lock_guard lock(m_state->mutex);
    m_state->adReply = std::move(json);
}

std::vector<std::map<std::string, std::string>> AnalyticsServer::adRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->adRequests;
}

} // namespace devserver
