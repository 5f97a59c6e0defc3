#pragma once

// devserver::UpdateServer answers the version check: "/update_manager/get_latest_version/"
// answers any request with {"version": V}, V the latest version as the test or the demo sets it,
// "not_found" (the server knows of none) until then. Its rules are its own: the app must never
// depend on them.

#include <memory>
#include <string>
#include <string_view>

// kVersionNotFound: the boot reply's latest version says the same while none is set.
#include "devserver/BootServer.h"

namespace devserver {

class Server;

inline constexpr std::string_view kLatestVersionPath = "/update_manager/get_latest_version/";

class UpdateServer {
public:
    /// Answers the version path on `server`.
    explicit UpdateServer(Server& server);
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    /// The version the check names from now on.
    void setLatestVersion(std::string version);
    std::string latestVersion() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
