/*
 * Keeps the latest version in a mutex-guarded State shared with a handler registered on the
 * server; setLatestVersion and latestVersion write and read it under the lock, and the handler
 * serializes it as JSON.
 */
#include "devserver/UpdateServer.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "devserver/Server.h"

namespace devserver {

struct UpdateServer::State {
    mutable std::mutex mutex;
    std::string latestVersion{kVersionNotFound};
};

UpdateServer::UpdateServer(Server& server) : m_state(std::make_shared<State>())
{
    // Held weakly, since the server may outlive this object: a failed lock then yields the 503
    // reply.
    std::weak_ptr<State> weakState = m_state;
    server.handle(std::string(kLatestVersionPath), [weakState](const LoggedRequest&) {
        auto state = weakState.lock();
        if (!state)
            return Reply::text("The update server has stopped.\n", 503);
        std::lock_guard lock(state->mutex);
        return Reply::json(nlohmann::ordered_json{{"version", state->latestVersion}}.dump());
    });
}

UpdateServer::~UpdateServer() = default;

void UpdateServer::setLatestVersion(std::string version)
{
    std::lock_guard lock(m_state->mutex);
    m_state->latestVersion = std::move(version);
}

std::string UpdateServer::latestVersion() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->latestVersion;
}

} // namespace devserver
