#pragma once

// The makers' server as the quorvane program runs it when no --server is given: the loopback
// stand-in (devserver) with the stateful cycle and account paths, keeping its users, periods and
// accounts in a SQLite file of the data directory, the ovulation record paths in the same file,
// the analytics services' paths and the portal tab's page. It answers from the moment it is made
// until it is destroyed. Its date and time are those of the process's clock service (in a run,
// the run's clock), for requests that send no date of their own and the feedback staff's answers.
//
// The feedback chat's paths ("fk/...") and the news module's ("news/...") answer at its root
// too, keeping their conversations and articles in the same file, so that the chat and the news
// opened with the app's server address find them; and so do the boot paths (the boot request,
// the portal permission and its badge), whose unread count is the feedback conversation's.

#include <memory>
#include <string>

namespace devserver {
class AccountServer;
class AnalyticsServer;
class BootServer;
class CycleServer;
class FeedbackServer;
class NewsServer;
class OvulationServer;
class Server;
} // namespace devserver

namespace devserver {
class UpdateServer;
} // namespace devserver

class LocalServer {
public:
    /// The database file's name in the data directory.
    static constexpr const char* kDatabaseFileName = "devserver.sqlite";

    /// Starts the server on 127.0.0.1 and a free port, its cycle paths on the database at
    /// `databasePath`. Throws std::runtime_error when the database cannot be opened.
    explicit LocalServer(const std::string& databasePath);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /// "http://127.0.0.1:<port>"
    std::string baseURL() const;
    /// "127.0.0.1:<port>": where the analytics services are.
    std::string host() const;
    devserver::Server& server() { return *m_server; }
    devserver::CycleServer& cycleServer() { return *m_cycleServer; }
    devserver::AnalyticsServer& analyticsServer() { return *m_analyticsServer; }
    devserver::AccountServer& accountServer() { return *m_accountServer; }
    /// The ovulation tools' record paths, in the cycle server's database.
    devserver::OvulationServer& ovulationServer() { return *m_ovulationServer; }
    devserver::FeedbackServer& feedbackServer() { return *m_feedbackServer; }
    devserver::NewsServer& newsServer() { return *m_newsServer; }
    devserver::BootServer& bootServer() { return *m_bootServer; }

    /// The version check of the settings screens ("not_found" until a version is set).
    devserver::UpdateServer& updateServer() { return *m_updateServer; }
    /// The latest version the server knows of, named alike by the boot reply and the version
    /// check.
    void setLatestVersion(const std::string& version);
    /// From now on both clock checks (the boot reply's and the check-time path) say that the
    /// device's clock is wrong, whatever time it sends.
    void setClockWrong();

private:
    // Made in the constructor's body; its path answers 503 once it is gone, so it may outlive
    // the server it was added to.
    std::unique_ptr<devserver::UpdateServer> m_updateServer;

    std::unique_ptr<devserver::Server> m_server;
    std::unique_ptr<devserver::CycleServer> m_cycleServer;
    std::unique_ptr<devserver::AnalyticsServer> m_analyticsServer;
    std::unique_ptr<devserver::AccountServer> m_accountServer;
    std::unique_ptr<devserver::OvulationServer> m_ovulationServer;
    std::unique_ptr<devserver::FeedbackServer> m_feedbackServer;
    std::unique_ptr<devserver::NewsServer> m_newsServer;
    std::unique_ptr<devserver::BootServer> m_bootServer;
};
