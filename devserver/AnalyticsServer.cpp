/*
 * Registers handlers on a Server for the house-ad path, the two configuration paths, the
 * share-count prefix and the log path. Every handler captures the shared State, locks its mutex,
 * answers 503 once `open` is false, reads the body into a member map, records it and answers the
 * current scripted reply. The setters and readers lock the same mutex, so a new reply applies to
 * requests that arrive after it and readers get copies. The log path and its setters and readers
 * go to the AnalyticsLogService the State owns, which keeps its own lock.
 */
#include "devserver/AnalyticsServer.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "devserver/AnalyticsLogService.h"

namespace devserver {

namespace {

constexpr const char* kAdPath = "/api/get_ad_url";

// The members of a JSON object: texts as they are, other values as their JSON text.
std::map<std::string, std::string> membersOf(const nlohmann::json& object)
{
    // A std::map keeps members sorted by key, not in the order they were sent.
    std::map<std::string, std::string> members;
    // Example: {"a":"x","n":1,"o":{}} gives a → x, n → 1, o → {}; a string member loses its
    // quotes, so "1" and 1 end up as the same text.
    for (const auto& [key, value] : object.items())
        members[key] = value.is_string() ? value.get<std::string>() : value.dump();
    return members;
}

// The object a request body holds after `decode`, or none.
template <class Decode>
std::optional<std::map<std::string, std::string>> objectIn(std::optional<std::string> text,
                                                           Decode decode)
{
    if (!text)
        return std::nullopt;
    // With no callback and exceptions off, malformed text parses to a discarded value, which is no
    // object, so bad input gives none instead of throwing; arrays and scalars are refused the same
    // way.
    nlohmann::json object = nlohmann::json::parse(decode(*text), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    return membersOf(object);
}

// The body of a request sent with "Content-Encoding: deflate", which the HTTP layer has inflated
// already (a body that does not inflate never gets here); none without that header.
std::optional<std::string> inflatedBody(const LoggedRequest& request)
{
    // Only this exact header value counts; a body sent without it gives none, which the
    // configuration handlers answer with 400.
    if (request.header("Content-Encoding") != "deflate")
        return std::nullopt;
    return request.body;
}

Reply jsonReply(const AnalyticsJSONReply& script)
{
    Reply reply = Reply::json(script.body, script.status);
    // Reply::json sets its own content type, so the scripted one has to overwrite it afterwards.
    reply.contentType = script.contentType;
    return reply;
}

} // namespace

struct AnalyticsServer::State {
    std::mutex mutex;
    bool open = true;
    std::string adReply = defaultAdReply();
    std::vector<std::map<std::string, std::string>> adRequests;
    AnalyticsJSONReply updateTimeReply{R"({"oc_interval":10,"last_config_time":1})"};
    AnalyticsJSONReply configUpdateReply{
        R"({"config_update":"Yes","last_config_time":1,"online_params":{}})"};
    std::vector<std::map<std::string, std::string>> updateTimeRequests;
    std::vector<std::map<std::string, std::string>> configUpdateRequests;
    AnalyticsJSONReply shareReply{R"({"status":0})"};
    std::vector<AnalyticsShareRequest> shareRequests;
    std::unique_ptr<AnalyticsLogService> logService;
};

AnalyticsServer::AnalyticsServer(Server& server, const std::string& databasePath)
    : m_state(std::make_shared<State>())
{
    // Made before any handler is registered: if the database cannot be opened, the constructor
    // throws and the server gets no analytics paths.
    m_state->logService = std::make_unique<AnalyticsLogService>(databasePath);
    auto stopped = [] { return Reply::text("analytics stand-in stopped", 503); };

    // The handlers keep the state: the server may still run them after this object has gone.
    server.handle(kAdPath, [state = m_state, stopped](const LoggedRequest& request) {
        std::lock_guard lock(state->mutex);
        if (!state->open)
            return stopped();
        // The form field is parsed as it arrives; the identity decode leaves the text untouched.
        auto members =
            objectIn(request.formField("content"), [](std::string text) { return text; });
        if (!members)
            return Reply::text("\"content\" must hold a JSON object", 400);
        // Only requests that pass the check are recorded; a 400 leaves the list unchanged.
        state->adRequests.push_back(std::move(*members));
        return Reply::json(state->adReply);
    });

    // The two configuration steps: a deflated body; the second is URL-encoded inside.
    server.handle(kUpdateTimePath, [state = m_state, stopped](const LoggedRequest& request) {
        std::lock_guard lock(state->mutex);
        if (!state->open)
            return stopped();
        auto members = objectIn(inflatedBody(request), [](std::string text) { return text; });
        if (!members)
            return Reply::text("the body must be a deflated JSON object", 400);
        state->updateTimeRequests.push_back(std::move(*members));
        return jsonReply(state->updateTimeReply);
    });
    server.handle(kConfigUpdatePath, [state = m_state, stopped](const LoggedRequest& request) {
        std::lock_guard lock(state->mutex);
        if (!state->open)
            return stopped();
        // The whole inflated text is URL-decoded first and only then parsed as JSON.
        auto members = objectIn(inflatedBody(request), formDecode);
        if (!members)
            return Reply::text("the body must be a deflated, URL-encoded JSON object", 400);
        state->configUpdateRequests.push_back(std::move(*members));
        return jsonReply(state->configUpdateReply);
    });

    server.handlePrefix(kSharePathPrefix, [state = m_state, stopped](const LoggedRequest& request) {
        std::lock_guard lock(state->mutex);
        if (!state->open)
            return stopped();
        // Example: "/share/api/abc/" leaves "abc/", slash 3 and 3 + 1 == 4, so it is accepted;
        // "/share/api//" (slash 0), "/share/api/abc" (no slash) and "/share/api/a/b/" (2 != 4) get
        // 404.
        std::string_view rest = std::string_view(request.path).substr(strlen(kSharePathPrefix));
        size_t slash = rest.find('/');
        if (slash == 0 || slash == std::string_view::npos || slash + 1 != rest.size())
            return Reply::text("the share path is /share/api/<key>/", 404);
        // The key is URL-decoded, while rawQuery and body stay as they were sent.
        state->shareRequests.push_back({request.method, formDecode(rest.substr(0, slash)),
                                        request.query, request.queryFields, request.body,
                                        parseFormFields(request.body)});
        return jsonReply(state->shareReply);
    });

    // Set for the log path so that the HTTP layer stops inflating a body past 4 MiB before the log
    // service ever reads it.
    server.setInflatedBodyLimit(AnalyticsLogService::kPath,
                                AnalyticsLogService::kMaximumInflatedRequestLength);
    server.handle(AnalyticsLogService::kPath,
                  [state = m_state, stopped](const LoggedRequest& request) {
                      {
                          // This lock covers only the `open` check, so other paths are not blocked
                          // while the log service decodes and stores an envelope.
                          std::lock_guard lock(state->mutex);
                          if (!state->open)
                              return stopped();
                      }
                      // The log service takes its own lock; it outlives the handlers with the
                      // state.
                      return state->logService->handle(request);
                  });
}

AnalyticsServer::~AnalyticsServer()
{
    // Handlers still hold the State, so requests that arrive later see `open` false and get 503
    // instead of touching freed memory.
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
    // Copied under the lock, so a handler appending at the same moment cannot tear the list.
    return m_state->adRequests;
}

void AnalyticsServer::setUpdateTimeReply(AnalyticsJSONReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->updateTimeReply = std::move(reply);
}

void AnalyticsServer::setConfigUpdateReply(AnalyticsJSONReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->configUpdateReply = std::move(reply);
}

std::vector<std::map<std::string, std::string>> AnalyticsServer::updateTimeRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->updateTimeRequests;
}

std::vector<std::map<std::string, std::string>> AnalyticsServer::configUpdateRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->configUpdateRequests;
}

void AnalyticsServer::setShareReply(AnalyticsJSONReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->shareReply = std::move(reply);
}

std::vector<AnalyticsShareRequest> AnalyticsServer::shareRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->shareRequests;
}

void AnalyticsServer::setLogReply(AnalyticsLogReply reply)
{
    // The State mutex is not taken here; the log service serialises its reply and its uploads
    // itself.
    m_state->logService->setReply(std::move(reply));
}

std::vector<AnalyticsUpload> AnalyticsServer::uploads() const
{
    return m_state->logService->uploads();
}

std::vector<std::string> AnalyticsServer::rejectedUploads() const
{
    return m_state->logService->rejections();
}

} // namespace devserver
