/*
 * Points the shared BrimolaSetting at a loopback devserver for the lifetime of a PointedServer,
 * and records the callbacks of the cycle services' delegates. The constructor and pointAt reload
 * the settings and then override the URL keys; the destructor reloads again to undo them. Each
 * recorder appends one tag per callback in call order and keeps the last error or reply.
 */
#include "support/ServerTesting.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/BrimolaSetting.h"

namespace core_testing {

PointedServer::PointedServer(Environment environment)
{
    // Points the settings at this object's own server.
    pointAt(m_server.baseURL(), environment);
}

PointedServer::~PointedServer()
{
    BrimolaSetting::sharedSetting()->reload();
}

void PointedServer::pointAt(const std::string& baseURL, Environment environment)
{
    const auto& setting = BrimolaSetting::sharedSetting();
    // Reloads first, so the params start from the resource and not from an earlier test's edits.
    setting->reload();
    ns::Dictionary params = setting->params().value_or(ns::Dictionary()).copy();
    // Both URL keys get the same address; the environment only switches the "produtionEnvironment"
    // flag.
    params.set("serverUrl", baseURL);
    params.set("testServer", baseURL);
    params.set("produtionEnvironment", environment == Environment::Production);
    setting->setParams(params);
}

devserver::LoggedRequest lastRequest(const devserver::Server& server, std::string_view path)
{
    auto requests = server.requests(path);
    // Records a non-fatal failure and answers a default LoggedRequest.
    if (requests.empty()) {
        ADD_FAILURE() << "no request for " << path;
        return {};
    }
    return requests.back();
}

void DownloadRecorder::DownloadMenstruationError(const ns::Error& error)
{
    calls.push_back("error");
    this->error = error;
}

void DownloadRecorder::getMenstruation()
{
    calls.push_back("get");
}

void DownloadRecorder::noMenstruationData()
{
    calls.push_back("none");
}

void UploadRecorder::uploadService(UploadMenstruationService&,
                                   const std::optional<ns::Error>& error)
{
    calls.push_back("error");
    this->error = error;
}

void UploadRecorder::showMessageWithSpinner(const std::optional<std::string>&)
{
    calls.push_back("spinner");
}

void UploadRecorder::dismissHud()
{
    calls.push_back("dismiss");
}

void UploadRecorder::uploadService(UploadMenstruationService&, const ns::Dictionary& succeed)
{
    calls.push_back("succeed");
    reply = succeed;
}

// True once an "error" or "succeed" tag is present; "spinner" and "dismiss" do not count.
bool UploadRecorder::answered() const
{
    return std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call == "error" || call == "succeed";
    });
}

} // namespace core_testing
