#pragma once

// Helpers of the app core's server tests: a loopback stand-in server that the settings resource
// points at for the length of a test, and delegates that record what the cycle services tell
// them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DownloadMenstruationService.h"
#include "core/UploadMenstruationService.h"
#include "devserver/Server.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace core_testing {

enum class Environment : bool { Test, Production };

/// A devserver::Server that BrimolaSetting's server URL names while the object lives; the
/// settings resource is read again afterwards.
class PointedServer {
public:
    explicit PointedServer(Environment environment = Environment::Test);
    ~PointedServer();
    PointedServer(const PointedServer&) = delete;
    PointedServer& operator=(const PointedServer&) = delete;

    devserver::Server& server() { return m_server; }
    /// Points the settings at another base URL (a server that is not there, say).
    void pointAt(const std::string& baseURL, Environment environment = Environment::Test);

private:
    devserver::Server m_server;
};

/// The form fields of the last request the server received for `path`; fails the test when
/// there was none.
devserver::LoggedRequest lastRequest(const devserver::Server& server, std::string_view path);

/// Everything a download delegate heard, in order ("error", "get", "none").
class DownloadRecorder : public DownloadMenstruationServiceDelegate {
public:
    void DownloadMenstruationError(const ns::Error& error) override;
    void getMenstruation() override;
    void noMenstruationData() override;

    std::vector<std::string> calls;
    std::optional<ns::Error> error;
};

/// Everything an upload delegate heard, in order ("spinner", "dismiss", "error", "succeed").
class UploadRecorder : public UploadMenstruationServiceDelegate {
public:
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void showMessageWithSpinner(const std::optional<std::string>& message) override;
    void dismissHud() override;
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;

    /// Whether a result (success or error) has arrived.
    bool answered() const;

    std::vector<std::string> calls;
    std::optional<ns::Error> error;
    std::optional<ns::Dictionary> reply;
};

} // namespace core_testing
