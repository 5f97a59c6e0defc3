#include "app/LocalServer.h"

#include "devserver/AccountServer.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/BootServer.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "devserver/NewsServer.h"
#include "devserver/OvulationServer.h"
#include "devserver/PortalPage.h"
#include "devserver/Server.h"
#include "devserver/UpdateServer.h"
#include "foundation/Clock.h"

namespace {

// The server's date is the process's clock's (UTC): in a run it is the run's own clock, so a
// request without "test_date" (the app against its production server) is judged on the day the
// script set, not on the machine's.
std::chrono::sys_days clockToday()
{
    const auto seconds = std::chrono::seconds(static_cast<long long>(ns::Clock::now()));
    return std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(seconds));
}

// The staff's answers are dated by the same clock.
long long clockSeconds()
{
    return static_cast<long long>(ns::Clock::now());
}

} // namespace

LocalServer::LocalServer(const std::string& databasePath)
    : m_server(std::make_unique<devserver::Server>()),
      m_cycleServer(std::make_unique<devserver::CycleServer>(*m_server, databasePath, clockToday)),
      m_analyticsServer(std::make_unique<devserver::AnalyticsServer>(*m_server)),
      m_accountServer(
          std::make_unique<devserver::AccountServer>(*m_server, *m_cycleServer, databasePath)),
      m_ovulationServer(
          std::make_unique<devserver::OvulationServer>(*m_server, *m_cycleServer, databasePath)),
      m_feedbackServer(
          std::make_unique<devserver::FeedbackServer>(*m_server, databasePath, "/", clockSeconds)),
      m_newsServer(std::make_unique<devserver::NewsServer>(*m_server, databasePath))
{
    // The boot reply's unread count is the feedback conversation's; the feedback server lives
    // longer than the boot paths that ask it.
    devserver::FeedbackServer* feedback = m_feedbackServer.get();
    m_bootServer = std::make_unique<devserver::BootServer>(
        *m_server,
        [feedback](const std::string& token) -> std::optional<long long> {
            return feedback->unreadCount(token);
        },
        clockToday);
    // The portal tab's page.
    devserver::servePortalPage(*m_server);

    // The version check of the settings screens.
    m_updateServer = std::make_unique<devserver::UpdateServer>(*m_server);
}

void LocalServer::setLatestVersion(const std::string& version)
{
    m_bootServer->setLatestVersion(version);
    m_updateServer->setLatestVersion(version);
}

void LocalServer::setClockWrong()
{
    m_bootServer->setClockAlwaysWrong(true);
    m_server->reply(
        std::string(devserver::kCheckTimePath),
        devserver::Reply::json("{\"status\":" + std::to_string(devserver::kBootWrongClock) + "}"));
}

LocalServer::~LocalServer()
{
    // The paths go before the server that routes requests to them; the boot paths before the
    // feedback server they ask; the accounts and the ovulation records (which ask the cycle
    // server for its users) before the cycle server.
    m_bootServer.reset();
    m_newsServer.reset();
    m_feedbackServer.reset();
    m_ovulationServer.reset();
    m_accountServer.reset();
    m_analyticsServer.reset();
    m_cycleServer.reset();
    m_server.reset();
}

std::string LocalServer::baseURL() const
{
    return m_server->baseURL();
}

std::string LocalServer::host() const
{
    return "127.0.0.1:" + std::to_string(m_server->port());
}
