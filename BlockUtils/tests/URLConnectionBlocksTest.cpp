// URL connections loaded with blocks, against the loopback server: the body collected into one
// piece (nil when there is none), progress as fractions, the end through the success or the
// failure block, an attached delegate told everything first, and challenges that never leave a
// load hanging. The delegate's bookkeeping is also driven message by message, as the platform
// calls it, where the network cannot make the case happen on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/UIKit/NSURLConnection+BlockUtils.h"
#include "BlockUtils/UIKit/NSURLConnection+BlockUtilsPrivate.h"
#include "devserver/Authenticator.h"
#include "devserver/Server.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/URL.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLCache.h"
#include "foundation/URLConnection.h"
#include "foundation/URLCredential.h"
#include "foundation/URLError.h"
#include "foundation/URLProtectionSpace.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "runtime/Block.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "testmain/Testing.h"

using namespace blockutils;
using devserver::Reply;

namespace {

using Log = std::vector<std::string>;

// Selectors for reading and assigning the connection's `delegate` property.
const rt::Selector kDelegate("delegate");
const rt::Selector kSetDelegate("setDelegate:");
// The body served on "/three", and expected verbatim by the success block.
constexpr const char* kBody = "alpha, bravo, charlie";
// These must match the Authenticator that guards "/private", or even `CredentialGiver` would end
// with a 401.
constexpr const char* kUser = "user";
constexpr const char* kPassword = "secret";
// What a block load of the guarded path ends with when nobody gives a credential.
constexpr const char* kRefused = "success 401 /private Unauthorized\n";

// Gives the HTTP status as text, or "none" when the response is null or not an HTTP response,
// because the cast then yields null.
std::string statusOf(const rt::Id& response)
{
    auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(response);
    return http ? std::to_string(http->statusCode()) : "none";
}

// An app-style delegate attached through the "delegate" property: it logs what it is told.
class Listener : public ns::Object {
public:
    void response(const rt::Id&, const rt::Id& response)
    {
        log.push_back("real response " + statusOf(response));
    }
    // Keeps the connection and the error it was told of, so the failure block can check that it
    // gets the very same objects.
    void failure(const rt::Id& connection, const std::shared_ptr<ns::Error>& error)
    {
        log.push_back(ns::format("real failure %lld", static_cast<long long>(error->code())));
        failedConnection = connection;
        failedError = error;
    }
    void finish(const rt::Id&) { log.push_back("real finish"); }
    std::string className() const override { return "QVConnectionListener"; }

    Log log;
    rt::Id failedConnection;
    std::shared_ptr<ns::Error> failedError;
};

// Takes the body itself.
class DataTaker : public Listener {
public:
    // Appends each chunk as it arrives; because this delegate takes the data, the success block
    // later gets nil for the body.
    void data(const rt::Id&, const ns::Data& chunk) { body += chunk.toString(); }
    std::string className() const override { return "QVConnectionDataTaker"; }
    std::string body;
};

// Says it answers challenges of every space, and has nothing to answer them with.
class SpaceTaker : public Listener {
public:
    // Claims every protection space but has no challenge method, so a challenge it takes is never
    // answered by it.
    bool canAuthenticate(const rt::Id&, const rt::Id&) { return true; }
    std::string className() const override { return "QVConnectionSpaceTaker"; }
};

// Declines every space: the connection settles challenges itself.
class SpaceDecliner : public Listener {
public:
    bool canAuthenticate(const rt::Id&, const rt::Id&) { return false; }
    std::string className() const override { return "QVConnectionSpaceDecliner"; }
};

// Answers a challenge with the right credential.
class CredentialGiver : public SpaceTaker {
public:
    // Answers through the challenge's sender with `kUser` and `kPassword`; persistence None keeps
    // the credential to this challenge only.
    void challenge(const rt::Id&, const std::shared_ptr<ns::URLAuthenticationChallenge>& asked)
    {
        asked->sender()->useCredential(
            ns::URLCredential(kUser, kPassword, ns::URLCredentialPersistence::None), *asked);
    }
    std::string className() const override { return "QVConnectionCredentialGiver"; }
};

// Registers each class; each describe adds only the selectors its own class declares. `DataTaker`
// still logs "real response" and "real finish", which shows that the base class's methods reach
// the subclasses.
const bool kDescribed = [] {
    rt::describe<Listener>("QVConnectionListener", [](rt::ClassBuilder<Listener>& cls) {
        cls.method<&Listener::response>("connection:didReceiveResponse:");
        cls.method<&Listener::failure>("connection:didFailWithError:");
        cls.method<&Listener::finish>("connectionDidFinishLoading:");
    });
    rt::describe<DataTaker>("QVConnectionDataTaker", [](rt::ClassBuilder<DataTaker>& cls) {
        cls.method<&DataTaker::data>("connection:didReceiveData:");
    });
    rt::describe<SpaceTaker>("QVConnectionSpaceTaker", [](rt::ClassBuilder<SpaceTaker>& cls) {
        cls.method<&SpaceTaker::canAuthenticate>(
            "connection:canAuthenticateAgainstProtectionSpace:");
    });
    rt::describe<SpaceDecliner>("QVConnectionSpaceDecliner",
                                [](rt::ClassBuilder<SpaceDecliner>& cls) {
                                    cls.method<&SpaceDecliner::canAuthenticate>(
                                        "connection:canAuthenticateAgainstProtectionSpace:");
                                });
    rt::describe<CredentialGiver>("QVConnectionCredentialGiver",
                                  [](rt::ClassBuilder<CredentialGiver>& cls) {
                                      cls.method<&CredentialGiver::challenge>(
                                          "connection:didReceiveAuthenticationChallenge:");
                                  });
    return true;
}();

// Reads the `delegate` property and casts it to the dynamic delegate; the result is null if the
// property returned anything else.
std::shared_ptr<BDDynamicDelegate> proxyOf(const std::shared_ptr<ns::URLConnection>& connection)
{
    return std::dynamic_pointer_cast<BDDynamicDelegate>(rt::msgSend<rt::Id>(connection, kDelegate));
}

// Makes a 200 response for "/r" for tests driven message by message. An empty `length` leaves out
// Content-Length, which makes the length unknown, as with `response("")` further down.
std::shared_ptr<ns::HTTPURLResponse> response(const std::string& length)
{
    ns::HTTPHeaderFields fields;
    if (!length.empty())
        fields = ns::HTTPHeaderFields{{"Content-Length", length}};
    return std::make_shared<ns::HTTPURLResponse>(*ns::URL::URLWithString("http://127.0.0.1/r"), 200,
                                                 "HTTP/1.1", fields);
}

class URLConnectionBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Chunked transfer in three pieces 20 ms apart, with no Content-Length, so no download
        // fraction can be computed.
        Reply three = Reply::text(kBody);
        three.transfer = Reply::Transfer::Chunked;
        three.chunkCount = 3;
        three.chunkDelay = std::chrono::milliseconds(20);
        server.reply("/three", three);
        // An empty body, which the success block reports as nil.
        server.reply("/empty", Reply::text(""));
        // A redirect that carries a body of its own; the load follows it, and only "/three"'s body
        // reaches the success block.
        server.reply("/moved", [] {
            Reply moved = Reply::redirect("/three");
            moved.body = "see /three";
            return moved;
        }());
        // 1000 bytes sent in four pieces with a known length, so the download fractions come out
        // as quarters, 250 bytes at a time.
        Reply sized = Reply::text(std::string(1000, 's'));
        sized.chunkCount = 4;
        sized.chunkDelay = std::chrono::milliseconds(30);
        server.reply("/sized", sized);
        // Replies with the size of the body it received, which lets the upload test check the
        // whole body arrived.
        server.handle("/upload", [](const devserver::LoggedRequest& request) {
            return Reply::text(ns::format("got %zu", request.body.size()));
        });
        // Basic authentication in realm "vault" guards "/private"; a request without the right
        // credential gets 401 Unauthorized.
        devserver::Authenticator basic(devserver::Authenticator::Scheme::Basic,
                                       devserver::Authenticator::Party::Server, "vault", kUser,
                                       kPassword);
        server.handle("/private", basic.guard([](const devserver::LoggedRequest&) {
            return Reply::text("welcome");
        }));
        // The 200 answers of GET requests would be answered from the shared cache next time.
        ns::URLCache::sharedURLCache()->removeAllCachedResponses();
    }

    ns::URLRequest request(std::string_view path)
    {
        return ns::URLRequest(ns::URL::URLWithString(server.url(path)));
    }
    // A URL on a port nobody listens on (a privileged one, so no test server takes it).
    static ns::URLRequest refusedRequest()
    {
        return ns::URLRequest(ns::URL::URLWithString("http://127.0.0.1:1/"));
    }

    // Logs "success <status> <path> <body or nil>" and keeps the connection it was given.
    rt::BlockRef successBlock()
    {
        // Records which connection ended in `ended`, which `finished()` polls; the body is logged
        // as "nil" when the block gets no data value.
        return rt::makeBlock(
            [this](const rt::Id& connection, const rt::Id& response, const ns::Value& body) {
                auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(response);
                log.push_back(ns::format("success %s %s %s", statusOf(response).c_str(),
                                         http ? http->URL().path().c_str() : "-",
                                         body.isData() ? body.asData().toString().c_str() : "nil"));
                ended = connection;
            });
    }
    rt::BlockRef failureBlock()
    {
        return rt::makeBlock(
            [this](const rt::Id& connection, const std::shared_ptr<ns::Error>& error) {
                log.push_back(ns::format("failure %lld", static_cast<long long>(error->code())));
                ended = connection;
                endError = error;
            });
    }
    // The block appends into a vector the caller owns, so that vector must outlive every call the
    // connection makes to the block.
    rt::BlockRef fractions(std::vector<double>& into)
    {
        return rt::makeBlock([&into](double fraction) { into.push_back(fraction); });
    }
    bool finished() const { return ended != nullptr; }

    devserver::Server server;
    Log log;
    // Stays null until the success or failure block runs; each load resets it before starting.
    rt::Id ended;
    std::shared_ptr<ns::Error> endError;
};

// Fractions that only grow, each a whole number of quarters, ending at 1.
void expectQuartersUpToOne(const std::vector<double>& fractions)
{
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // No two equal neighbours, which together with sorted means strictly increasing.
    EXPECT_EQ(std::adjacent_find(fractions.begin(), fractions.end()), fractions.end());
    for (double fraction : fractions)
        EXPECT_DOUBLE_EQ(fraction * 4, std::round(fraction * 4)) << fraction;
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

} // namespace

TEST_F(URLConnectionBlocksTest, a_block_load_ends_with_its_success_or_failure_block)
{
    struct Case {
        const char* path; // null: a refused port
        Log expected;
    };
    const Case cases[] = {
        // Three chunks of unknown length: one body, no download fraction.
        {"/three", {std::string("success 200 /three ") + kBody}},
        {"/empty", {"success 200 /empty nil"}},
        // Followed without a delegate; the redirect's own body is not part of the answer.
        {"/moved", {std::string("success 200 /three ") + kBody}},
        // Nobody answers the challenge: the load goes on without a credential.
        {"/private", {"download 1", kRefused}},
        {nullptr, {ns::format("failure %d", ns::URLErrorCode::kCannotConnectToHost)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "refused");
        log.clear();
        ended = nullptr;
        auto connection = bu_startConnectionWithRequest(c.path ? request(c.path) : refusedRequest(),
                                                        successBlock(), failureBlock());
        ASSERT_NE(connection, nullptr);
        // Attached after the load has begun, yet no fraction is missed, because delivery happens
        // while the main loop runs further down.
        bu_setDownloadBlock(*connection, rt::makeBlock([this](double fraction) {
            log.push_back(ns::format("download %g", fraction));
        }));
        // Fails the case instead of hanging when neither block runs before `runMainLoopUntil`
        // gives up.
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return finished(); }));
        EXPECT_EQ(log, c.expected);
        // The block receives the same connection object that the start call returned.
        EXPECT_EQ(ended, rt::Id(connection));
    }
}

TEST_F(URLConnectionBlocksTest, a_made_connection_waits_for_its_start_and_reports_the_download)
{
    auto connection = bu_connectionWithRequest(request("/sized"));
    std::vector<double> downloaded;
    bu_setDownloadBlock(*connection, fractions(downloaded));
    // After pending main-loop work has run, the server has logged no request, so a connection that
    // was only made has not started.
    ns::testing::drainMainLoop();
    EXPECT_TRUE(server.requests("/sized").empty()) << "not started";

    bu_startWithCompletionBlock(*connection, successBlock());
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return finished(); }));
    EXPECT_EQ(log, Log{"success 200 /sized " + std::string(1000, 's')});
    expectQuartersUpToOne(downloaded);
    // The length reported is the 1000 bytes received.
    EXPECT_EQ(bu_responseLength(*connection), 1000u);

    // An attached delegate that takes the data gets every chunk; the success block gets nil.
    log.clear();
    ended = nullptr;
    downloaded.clear();
    auto taker = std::make_shared<DataTaker>();
    connection = bu_connectionWithRequest(request("/sized"));
    // With a data-taking delegate attached, the chunks go to it instead of being kept for the
    // success block.
    rt::msgSend(connection, kSetDelegate, rt::Id(taker));
    bu_setDownloadBlock(*connection, fractions(downloaded));
    bu_startWithCompletionBlock(*connection, successBlock());
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return finished(); }));
    // The listener hears about the response and the finish; the data went to `data`, which does
    // not log.
    EXPECT_EQ(taker->log, (Log{"real response 200", "real finish"}));
    EXPECT_EQ(taker->body, std::string(1000, 's'));
    EXPECT_EQ(log, Log{"success 200 /sized nil"});
    expectQuartersUpToOne(downloaded);
}

TEST_F(URLConnectionBlocksTest, an_upload_reports_the_fractions_sent_and_the_response_block_runs)
{
    ns::MutableURLRequest upload(request("/upload"));
    upload.setHTTPMethod("POST");
    // A 256 KiB body, large enough to be reported as several sent fractions.
    upload.setHTTPBody(ns::Data(std::vector<uint8_t>(256 * 1024, 'u')));
    auto connection = bu_connectionWithRequest(upload);
    std::vector<double> sent;
    bu_setUploadBlock(*connection, fractions(sent));
    // Installed through its selector; it logs "from nil" if no sender is passed, so the expected
    // log also proves the connection was passed.
    rt::msgSend(connection, rt::Selector("bu_setResponseBlock:"),
                rt::makeBlock([this](const rt::Id& from, const rt::Id& response) {
                    log.push_back(std::string(from ? "response " : "response from nil ") +
                                  statusOf(response));
                }));
    bu_startWithCompletionBlock(*connection, successBlock());
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return finished(); }));
    // The response block runs before the success block.
    EXPECT_EQ(log, (Log{"response 200", ns::format("success 200 /upload got %d", 256 * 1024)}));
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    // The first fraction reported is already above 0.
    EXPECT_GT(sent.front(), 0.0);
    EXPECT_DOUBLE_EQ(sent.back(), 1.0);
}

TEST_F(URLConnectionBlocksTest, a_failure_reaches_the_attached_delegate_first_then_the_block)
{
    auto connection = bu_connectionWithRequest(refusedRequest());
    auto listener = std::make_shared<Listener>();
    rt::msgSend(connection, kSetDelegate, rt::Id(listener));
    auto proxy = proxyOf(connection);
    ASSERT_NE(proxy, nullptr) << "the delegate reads back the dynamic delegate";
    // The proxy has a class of its own for connection delegates.
    EXPECT_EQ(proxy->className(), "BDDynamicNSURLConnectionDelegate");
    EXPECT_EQ(proxy->realDelegate(), rt::Id(listener));

    // The block sees the listener without owning it: the connection keeps its blocks, and the
    // listener keeps the connection it was told of.
    rt::msgSend(connection, rt::Selector("bu_setFailureBlock:"),
                rt::makeBlock([this, heard = listener.get()](
                                  const rt::Id& from, const std::shared_ptr<ns::Error>& error) {
                    // Copies what the listener heard so far and then appends "block", so the
                    // fixture log shows the delegate ran first.
                    log = heard->log;
                    log.push_back("block");
                    // The delegate and the block are given the same connection and the same error
                    // object.
                    EXPECT_EQ(from, heard->failedConnection);
                    EXPECT_EQ(error, heard->failedError);
                    ended = from;
                }));
    // Started with plain `start`, with the failure block installed through its selector, not by a
    // start-with-blocks call.
    connection->start();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return finished(); }));
    EXPECT_EQ(
        log, (Log{ns::format("real failure %d", ns::URLErrorCode::kCannotConnectToHost), "block"}));
    EXPECT_EQ(ended, rt::Id(connection));
}

TEST_F(URLConnectionBlocksTest, a_challenge_ends_the_load_whoever_is_asked)
{
    struct Case {
        const char* delegate;
        std::shared_ptr<Listener> listener;
        std::string expected;
    };
    const Case cases[] = {
        {"none", nullptr, kRefused},
        {"declines the space", std::make_shared<SpaceDecliner>(), kRefused},
        // Takes the space and never answers: the dynamic delegate goes on without a credential.
        {"takes the space, no answer", std::make_shared<SpaceTaker>(), kRefused},
        {"gives a credential", std::make_shared<CredentialGiver>(), "success 200 /private welcome"},
    };
    // Every case must end in the success block: with 401 when no credential is given, and with 200
    // and "welcome" when one is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delegate);
        log.clear();
        ended = nullptr;
        auto connection = bu_connectionWithRequest(request("/private"));
        // The "none" case leaves the connection with no delegate of its own.
        if (c.listener)
            rt::msgSend(connection, kSetDelegate, rt::Id(c.listener));
        bu_startWithCompletionBlock(*connection, successBlock());
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return finished(); }));
        EXPECT_EQ(log, Log{c.expected});
    }
}

TEST_F(URLConnectionBlocksTest, the_body_length_and_progress_restart_with_each_response)
{
    // Driven as the platform calls the delegate, on a connection that never starts.
    auto connection = bu_connectionWithRequest(request("/never"));
    // The connection as an id, passed first in every message, as the platform does.
    rt::Id self = connection;
    auto proxy = proxyOf(connection);
    ASSERT_NE(proxy, nullptr);
    std::vector<double> downloaded;
    std::vector<double> sent;
    bu_setDownloadBlock(*connection, fractions(downloaded));
    bu_setUploadBlock(*connection, fractions(sent));
    bu_setSuccessBlock(*connection, successBlock());
    // Sends to the proxy with `self` put in front of the given arguments.
    auto send = [&](const char* selector, auto... arguments) {
        rt::msgSend(proxy, rt::Selector(selector), self, arguments...);
    };
    auto chunk = [](const std::string& text) { return ns::Data::fromString(text); };

    // Without a response, no fraction; then 250 of 1000 bytes at a time.
    send("connection:didReceiveData:", chunk("early"));
    EXPECT_TRUE(downloaded.empty());
    send("connection:didReceiveResponse:", rt::Id(response("1000")));
    for (int i = 0; i < 4; ++i)
        send("connection:didReceiveData:", chunk(std::string(250, 'a')));
    // Each 250 of 1000 bytes adds a quarter.
    EXPECT_EQ(downloaded, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    // A second response restarts the body and the length; its length is unknown.
    send("connection:didReceiveResponse:", rt::Id(response("")));
    send("connection:didReceiveData:", chunk("second"));
    EXPECT_EQ(downloaded.size(), 4u);
    // 6 is the size of "second": after a response of unknown length, the length follows the bytes
    // received.
    EXPECT_EQ(bu_responseLength(*connection), 6u);
    send("connectionDidFinishLoading:");
    // Only "second" reaches the success block, because the second response dropped the 1000
    // earlier bytes.
    EXPECT_EQ(log, Log{"success 200 /r second"});

    // Upload fractions, none for a total of 0 or an unknown one.
    send("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:", 10L, 10L, 40L);
    send("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:", 10L, 10L, 0L);
    send("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:", 10L, 10L, -1L);
    EXPECT_EQ(sent, std::vector<double>{0.25});

    // A failure clears the length and the kept body, and keeps the response.
    send("connection:didReceiveData:", chunk("more"));
    send("connection:didFailWithError:",
         rt::Id(std::make_shared<ns::Error>(ns::kURLErrorDomain, -1005)));
    EXPECT_EQ(bu_responseLength(*connection), 0u);
    // After the failure the body is still present but empty, the length is 0, and the response
    // stays.
    ASSERT_TRUE(bu_responseData(*connection).has_value());
    EXPECT_TRUE(bu_responseData(*connection)->empty());
    EXPECT_NE(bu_response(*connection), nullptr);

    // An empty body ends as nil.
    log.clear();
    send("connectionDidFinishLoading:");
    // Finishing with the empty body gives nil; the kept response is why the log still reads 200
    // for "/r". After that, no body remains at all.
    EXPECT_EQ(log, Log{"success 200 /r nil"});
    EXPECT_FALSE(bu_responseData(*connection).has_value());

    // The success block survives a finish; setting null clears it, as both the C++ accessor and
    // the selector report.
    EXPECT_NE(bu_successBlock(*connection), nullptr);
    bu_setSuccessBlock(*connection, nullptr);
    EXPECT_EQ(bu_successBlock(*connection), nullptr);
    EXPECT_EQ(rt::msgSend<rt::BlockRef>(connection, rt::Selector("bu_successBlock")), nullptr);
}

TEST_F(URLConnectionBlocksTest, without_a_real_delegate_the_questions_get_the_defaults)
{
    auto connection = bu_connectionWithRequest(request("/never"));
    rt::Id self = connection;
    rt::Id proxy = proxyOf(connection);
    ASSERT_NE(proxy, nullptr);
    auto proposed = std::make_shared<ns::URLRequest>(request("/next"));
    auto cached = std::make_shared<ns::CachedURLResponse>(response("1"), ns::Data::fromString("c"));
    auto space = std::make_shared<ns::URLProtectionSpace>("127.0.0.1", 80, "http", "vault",
                                                          "NSURLAuthenticationMethodHTTPBasic");

    // With no real delegate, the proposed redirect request is returned unchanged.
    EXPECT_EQ(rt::msgSend<rt::Id>(proxy,
                                  rt::Selector("connection:willSendRequest:redirectResponse:"),
                                  self, rt::Id(proposed), rt::Id(response("0"))),
              rt::Id(proposed));
    // The cached response is kept as offered.
    EXPECT_EQ(rt::msgSend<rt::Id>(proxy, rt::Selector("connection:willCacheResponse:"), self,
                                  rt::Id(cached)),
              rt::Id(cached));
    // No new body stream is given: nil.
    EXPECT_EQ(rt::msgSend<rt::Id>(proxy, rt::Selector("connection:needNewBodyStream:"), self,
                                  rt::Id(proposed)),
              nullptr);
    // Credential storage is used, and no protection space is claimed, so the connection settles
    // challenges itself.
    EXPECT_TRUE(
        rt::msgSend<bool>(proxy, rt::Selector("connectionShouldUseCredentialStorage:"), self));
    EXPECT_FALSE(
        rt::msgSend<bool>(proxy, rt::Selector("connection:canAuthenticateAgainstProtectionSpace:"),
                          self, rt::Id(space)));

    // Conforms to both connection protocols but not to an unrelated one, so conformance is not
    // answered YES for every protocol.
    EXPECT_TRUE(rt::conformsToProtocol(proxy, rt::getProtocol("NSURLConnectionDataDelegate")));
    EXPECT_TRUE(rt::conformsToProtocol(proxy, rt::getProtocol("NSURLConnectionDelegate")));
    EXPECT_FALSE(rt::conformsToProtocol(proxy, rt::getProtocol("NSCacheDelegate")));
}
