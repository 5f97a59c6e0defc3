#pragma once

// devserver::AnswerDroppingProxy stands on loopback between a client and a server running in a
// process of its own, and loses answers on purpose. Every request goes on to the server and its
// answer comes back, except on the paths told otherwise: there the server still receives and
// answers the request (so it has stored what was sent), but the client hears nothing. A dropped
// answer never comes (the connection stays silent until the client gives up or the proxy stops);
// a held one comes when released. Tests use it for answers lost on the way back, which no
// server of their own can stage: the server does its work whole. Test infrastructure: nothing
// of the app may depend on it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/Server.h"

namespace devserver {

class AnswerDroppingProxy {
public:
    /// Starts on 127.0.0.1 and a free port, passing every request to the server on
    /// 127.0.0.1:`serverPort`.
    explicit AnswerDroppingProxy(int serverPort);
    /// Stops: held answers go out first, dropped ones never.
    ~AnswerDroppingProxy();
    AnswerDroppingProxy(const AnswerDroppingProxy&) = delete;
    AnswerDroppingProxy& operator=(const AnswerDroppingProxy&) = delete;

    /// "http://127.0.0.1:<port>": the server's address as clients should use it.
    std::string baseURL() const;

    /// The server's answers on `path` (without query) are lost from now on.
    void dropAnswers(std::string path);
    /// The server's answers on `path` wait until releaseAnswers().
    void holdAnswers(std::string path);
    /// The server's answers on `path` come back again.
    void relayAnswers(const std::string& path);
    /// Every answer held so far goes out.
    void releaseAnswers();

    /// How many requests for `path` the server has answered (whatever became of the answers).
    size_t answeredCount(std::string_view path) const;
    /// The requests the proxy received, as its log has them.
    std::vector<LoggedRequest> requests(std::string_view path) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    Server m_server;
};

} // namespace devserver
