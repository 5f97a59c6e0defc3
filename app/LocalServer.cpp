#include "app/LocalServer.h"

#include "devserver/CycleServer.h"
#include "devserver/Server.h"

LocalServer::LocalServer(const std::string& databasePath)
    : m_server(std::make_unique<devserver::Server>()),
      m_cycleServer(std::make_unique<devserver::CycleServer>(*m_server, databasePath))
{}

LocalServer::~LocalServer()
{
    // The cycle paths go before the server that routes requests to them.
    m_cycleServer.reset();
    m_server.reset();
}

std::string LocalServer::baseURL() const
{
    return m_server->baseURL();
}
