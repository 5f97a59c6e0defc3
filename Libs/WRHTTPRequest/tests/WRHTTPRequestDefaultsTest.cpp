/*
 * Checks WRHTTPRequest settings that need little or no traffic: a fresh request's defaults, and
 * that a changed class-wide time-out reaches only later requests. It also covers how a method
 * change together with a body turns persistent connections off, and that a new URL drops the built
 * message and any pending redirect. Further cases cover which Content-Encoding values count as
 * gzip and how that body is inflated, and how the default user agent is built from the main
 * bundle, the device and the locale. Only the URL test uses a server. It never answers, so the
 * request stays in flight while its URL changes. Tests that change class-wide state restore it
 * before they end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Locale.h"
#include "foundation/PropertyListSerialization.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"

using devserver::Reply;
using wrtest::urlOf;

namespace {

std::optional<ns::URL> url(const char* text)
{
    return ns::URL::URLWithString(text);
}

} // namespace

TEST(WRHTTPRequestDefaults, a_new_request_has_the_librarys_defaults)
{
    auto request = WRHTTPRequest::requestWithURL(url("http://example.com/x"));
    EXPECT_EQ(request->url(), url("http://example.com/x"));
    EXPECT_EQ(request->requestMethod(), "GET");
    EXPECT_EQ(request->timeOutSeconds(), 10);
    EXPECT_TRUE(request->shouldAttemptPersistentConnection());
    EXPECT_EQ(request->persistentConnectionTimeoutSeconds(), 60);
    EXPECT_EQ(request->defaultResponseEncoding(), ns::kISOLatin1StringEncoding);
    EXPECT_EQ(request->responseEncoding(), 0u);
    EXPECT_TRUE(request->shouldRedirect());
    EXPECT_TRUE(request->allowCompressedResponse());
    EXPECT_TRUE(request->shouldWaitToInflateCompressedResponses());
    EXPECT_TRUE(request->useCookiePersistence());
    EXPECT_TRUE(request->useSessionPersistence());
    EXPECT_FALSE(request->useKeychainPersistence());
    EXPECT_TRUE(request->validatesSecureCertificate());
    EXPECT_TRUE(request->shouldPresentCredentialsBeforeChallenge());
    EXPECT_TRUE(request->shouldPresentProxyAuthenticationDialog());
    EXPECT_FALSE(request->shouldPresentAuthenticationDialog());
    EXPECT_TRUE(request->showAccurateProgress());
    EXPECT_TRUE(request->shouldResetUploadProgress());
    EXPECT_TRUE(request->shouldResetDownloadProgress());
    EXPECT_EQ(request->runLoopMode(), "default");
    EXPECT_TRUE(request->requestCookies().empty());
    EXPECT_FALSE(request->requestHeaders());
    EXPECT_FALSE(request->postBody());
    EXPECT_FALSE(request->error());
    EXPECT_FALSE(request->isExecuting());
    EXPECT_FALSE(request->isFinished());
    EXPECT_FALSE(request->isCancelled());
    EXPECT_TRUE(request->isConcurrent());
    // Nothing came back yet.
    EXPECT_EQ(request->responseString(), std::nullopt);
}

TEST(WRHTTPRequestDefaults, a_new_default_time_out_holds_for_later_requests_only)
{
    auto before = WRHTTPRequest::requestWithURL(url("http://example.com/"));
    WRHTTPRequest::setDefaultTimeOutSeconds(30);
    auto after = WRHTTPRequest::requestWithURL(url("http://example.com/"));
    // The default goes back to 10 before the assertions, so a failed expectation cannot leave 30
    // in place for later tests.
    WRHTTPRequest::setDefaultTimeOutSeconds(10);
    EXPECT_EQ(before->timeOutSeconds(), 10);
    EXPECT_EQ(after->timeOutSeconds(), 30);
}

TEST(WRHTTPRequestDefaults, methods_with_a_body_turn_persistent_connections_off)
{
    struct Case {
        const char* what;
        const char* startMethod;
        bool body;
        const char* newMethod;
        bool persistent;
    };
    // Switching to POST or PUT turns persistence off even without a body. Switching to GET turns
    // it off only when body bytes are present. Setting the method it already has leaves
    // persistence on, even with a body.
    const Case cases[] = {
        {"POST", "GET", false, "POST", false},
        {"PUT", "GET", false, "PUT", false},
        {"GET with body bytes", "DELETE", true, "GET", false},
        {"GET without a body", "DELETE", false, "GET", true},
        {"the same method again, with a body", "GET", true, "GET", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        auto request = WRHTTPRequest::requestWithURL(url("http://example.com/"));
        request->setRequestMethod(each.startMethod);
        // Setting the start method alone, DELETE included, leaves persistence on. This makes the
        // later change the only cause.
        ASSERT_TRUE(request->shouldAttemptPersistentConnection());
        if (each.body)
            request->appendPostData(ns::Data::fromString("x"));
        request->setRequestMethod(each.newMethod);
        EXPECT_EQ(request->requestMethod(), each.newMethod);
        EXPECT_EQ(request->shouldAttemptPersistentConnection(), each.persistent);
    }
    // A body file counts as a body.
    auto request = WRHTTPRequest::requestWithURL(url("http://example.com/"));
    // Only the path is set, and that is enough to count as a body when the method changes.
    request->setPostBodyFilePath(ns::temporaryDirectory() + "body");
    request->setRequestMethod("OPTIONS");
    EXPECT_FALSE(request->shouldAttemptPersistentConnection());
}

TEST(WRHTTPRequestDefaults, another_url_drops_the_message_and_a_pending_redirect)
{
    devserver::WireServer server;
    // The server never answers, so the request stays in flight with its message built while the
    // URL is changed.
    server.reply("/silent", Reply::neverAnswer());
    auto request = WRHTTPRequest::requestWithURL(urlOf(server, "/silent"));
    request->startAsynchronous();
    ASSERT_TRUE(wrtest::waitForRequests(server, "/silent", 1));
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return request->request() != nullptr; }));

    request->setRedirectURL(url("http://example.com/next"));
    // Setting the URL it already has keeps both the message and the redirect.
    request->setURL(urlOf(server, "/silent"));
    EXPECT_TRUE(request->request());
    EXPECT_TRUE(request->redirectURL());

    request->setURL(urlOf(server, "/other"));
    EXPECT_FALSE(request->request());
    EXPECT_FALSE(request->redirectURL());
    EXPECT_EQ(request->url(), urlOf(server, "/other"));
    // Cancels the request that is still waiting, so it does not outlive the test.
    wrtest::cancelAndFinish(request);
}

TEST(WRHTTPRequestDefaults, gzip_responses_are_inflated_when_their_body_is_asked_for)
{
    struct Case {
        const char* encoding;
        bool compressed;
    };
    // The value check is case-sensitive, since "GZIP" does not count. The empty row sets no
    // header.
    const Case cases[] = {
        {"gzip", true}, {"x-gzip", true}, {"GZIP", false}, {"deflate", false}, {"", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.encoding);
        auto request = WRHTTPRequest::requestWithURL(url("http://example.com/"));
        ns::Dictionary headers{{"Content-Type", "text/plain"}};
        if (*each.encoding)
            headers.set("content-encoding", each.encoding);
        request->setResponseHeaders(headers);
        EXPECT_EQ(request->isResponseCompressed(), each.compressed);
    }

    auto request = WRHTTPRequest::requestWithURL(url("http://example.com/"));
    request->setResponseHeaders(ns::Dictionary{{"Content-Encoding", "gzip"}});
    // UTF-8 is set so that the inflated bytes decode back to the non-ASCII text.
    request->setResponseEncoding(ns::kUTF8StringEncoding);
    const std::string text = "周期 cycle";
    request->setRawResponseData(ns::Data::fromString(devserver::gzipCompress(text)));
    EXPECT_EQ(request->responseString(), text);
    // Kept as it came when the request inflates as bytes arrive.
    request->setShouldWaitToInflateCompressedResponses(false);
    // With inflating done as bytes arrive, responseData returns the stored bytes untouched.
    EXPECT_EQ(request->responseData(), request->rawResponseData());
    // A body that does not inflate gives nothing.
    request->setShouldWaitToInflateCompressedResponses(true);
    request->setRawResponseData(ns::Data::fromString("not gzip"));
    EXPECT_EQ(request->responseData(), std::nullopt);
    EXPECT_EQ(request->responseString(), std::nullopt);
}

TEST(WRHTTPRequestDefaults, the_default_user_agent_names_the_app_the_device_and_the_locale)
{
    // Builds a stand-alone app bundle in the temporary directory. Its Info.plist gives the display
    // name, the short version and the build number.
    const std::string bundle = ns::temporaryDirectory() + "App.app";
    ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(bundle, true));
    ns::Dictionary info{{ns::kBundleDisplayNameKey, "Quorvane é"},
                        {ns::kBundleShortVersionStringKey, "2.1"},
                        {ns::kBundleVersionKey, "210"}};
    auto plist =
        ns::PropertyListSerialization::dataWithPropertyList(info, ns::PropertyListFormat::XML);
    ASSERT_TRUE(plist);
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(bundle + "/Info.plist", *plist));
    // The previous bundle path is saved so that it can be restored at the end.
    const std::string previousBundle = ns::Bundle::mainBundle()->bundlePath();
    ns::Bundle::setMainBundlePath(bundle);
    ns::Locale::setCurrent(ns::Locale("en_GB"));
    // Clearing the stored agent makes defaultUserAgentString rebuild it from the bundle, device
    // and locale just set.
    WRHTTPRequest::setDefaultUserAgentString(std::nullopt);

    const auto& device = ui::Device::currentDevice();
    // The name's UTF-8 bytes (é is C3 A9) shown as Latin-1 characters.
    EXPECT_EQ(WRHTTPRequest::defaultUserAgentString(),
              "Quorvane \xC3\x83\xC2\xA9 2.1 rv:210 (" + device->model() + "; " +
                  device->systemName() + " " + device->systemVersion() + "; en_GB)");

    // Clears the agent built from the fake bundle and restores the locale and bundle path, so
    // later tests see the real ones.
    WRHTTPRequest::setDefaultUserAgentString(std::nullopt);
    ns::Locale::setCurrent(std::nullopt);
    ns::Bundle::setMainBundlePath(previousBundle);
}
