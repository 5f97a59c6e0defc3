#pragma once

// What the demo account's login on an earlier run leaves on the device, brought about through
// the app's own services against the server in use: the login request with the demo account's
// address and password (the token stored, "register_ok" 1), the device id, and the current
// cycle downloaded and stored. When the server has no period for the account yet, the current
// one is uploaded first (starting three days before today, 5 and 28 days, not pregnant); on the
// in-process server the account is also given its past (DemoHistory) before that. The script
// language's "login" runs it before launch. Main thread only; make it shared.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/DeviceIdService.h"
#include "core/DownloadMenstruationService.h"
#include "core/UploadMenstruationService.h"

class LocalServer;

class DemoLogin : public DeviceIdServiceDelegate,
                  public DownloadMenstruationServiceDelegate,
                  public UploadMenstruationServiceDelegate,
                  public std::enable_shared_from_this<DemoLogin> {
public:
    /// None when the login is stored, else what failed, in one line.
    using Finish = std::function<void(std::optional<std::string> error)>;

    /// `server`: the in-process server, or null.
    explicit DemoLogin(LocalServer* server = nullptr) : m_server(server) {}

    /// Starts; `finish` runs once.
    void start(Finish finish);

    void deviceIdSaved() override;
    void deviceIdRequestFail(const ns::Error& error) override;
    void getMenstruation() override;
    void noMenstruationData() override;
    void DownloadMenstruationError(const ns::Error& error) override;
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void showMessageWithSpinner(const std::optional<std::string>&) override {}
    void dismissHud() override {}
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;

private:
    void loggedIn(const std::string& token);
    void download();
    /// Uploads the current period (once), then downloads.
    void uploadCurrentPeriod();
    void finish(std::optional<std::string> error);

    LocalServer* m_server = nullptr;
    std::string m_token;
    Finish m_finish;
    std::shared_ptr<DeviceIdService> m_deviceIdService;
    bool m_uploaded = false;
};
