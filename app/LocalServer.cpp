#include "app/LocalServer.h"

#include "devserver/AnalyticsServer.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"

LocalServer::LocalServer(const std::string& databasePath)
    : m_server(std::make_unique<devserver::Server>()),
      m_cycleServer(std::make_unique<devserver::CycleServer>(*m_server, databasePath)),
      m_analyticsServer(std::make_unique<devserver::AnalyticsServer>(*m_server)),
      m_feedbackServer(std::make_unique<devserver::FeedbackServer>(*m_server, databasePath))
{}

LocalServer::~LocalServer()
{
    // The cycle, analytics and feedback paths go before the server that routes requests to them.
    m_feedbackServer.reset();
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
