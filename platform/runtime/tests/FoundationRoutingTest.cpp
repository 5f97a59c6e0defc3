// The foundation classes' delegates through the runtime: the cache's delegate property in its
// method table (a replaced setter sees C++ delegates too), and connections made with a runtime
// delegate, which hears only the messages it implements.

#include <gtest/gtest.h>

#include "devserver/Server.h"
#include "foundation/Cache.h"
#include "foundation/Testing.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLResponse.h"
#include "runtime/ClassDefinition.h"
#include "runtime/ClassSnapshot.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "testmain/Testing.h"

namespace rt::testing {
namespace {

// A C++ cache delegate that collects the evicted values in the order they arrive.
class EvictionLog : public ns::CacheDelegate {
public:
    void willEvictObject(ns::Cache&, const ns::Value& object) override
    {
        evicted.push_back(object);
    }
    std::vector<ns::Value> evicted;
};

// A runtime delegate of caches and connections that records what it is sent.
class Recorder : public ns::Object {
public:
    void evict(const std::shared_ptr<ns::Cache>& cache, const ns::Value& object)
    {
        heard.push_back("evict " + object.stringValue());
        // Kept so that the test can check the cache passes itself as the first argument.
        lastCache = cache;
    }
    void response(const Id&, const std::shared_ptr<ns::HTTPURLResponse>& response)
    {
        // A null response is logged as status 0.
        heard.push_back("response " + std::to_string(response ? response->statusCode() : 0));
    }
    // Data chunks are appended, so body holds the whole reply once loading finishes.
    void data(const Id&, const ns::Data& data) { body += data.toString(); }
    void finish(const std::shared_ptr<ns::URLConnection>&) { heard.push_back("finish"); }

    std::string className() const override { return "QVRoutingRecorder"; }

    std::vector<std::string> heard;
    std::string body;
    std::shared_ptr<ns::Cache> lastCache;
};

// The same without a data method: the connection must not send it data.
class QuietRecorder : public Recorder {
public:
    std::string className() const override { return "QVQuietRecorder"; }
};

// Runs once during static initialisation, before any test, and registers the Recorder methods
// under the selectors that caches and connections send. The constant exists only to trigger this.
const bool kRecordersDescribed = [] {
    describe<Recorder>("QVRoutingRecorder", [](ClassBuilder<Recorder>& recorder) {
        recorder.method<&Recorder::evict>("cache:willEvictObject:");
        recorder.method<&Recorder::response>("connection:didReceiveResponse:");
        recorder.method<&Recorder::data>("connection:didReceiveData:");
        recorder.method<&Recorder::finish>("connectionDidFinishLoading:");
    });
    describe<QuietRecorder>("QVQuietRecorder", [](ClassBuilder<QuietRecorder>& quiet) {
        // QuietRecorder inherits the C++ data method, but it registers the data selector with the
        // forwarding implementation; the test below expects its body to stay empty.
        quiet.cls().addMethod(Selector("connection:didReceiveData:"), forwardingImp(), "v@:@@");
    });
    return true;
}();

TEST(CacheRouting, keeps_its_delegate_in_the_method_table)
{
    auto cache = std::make_shared<ns::Cache>();
    // With a count limit of 1, each new object evicts the one before it.
    cache->setCountLimit(1);
    Class* cls = getClass("NSCache");
    // The test exchanges the class's setter: put back afterwards.
    ClassSnapshot snapshot(*cls);
    // setDelegate: must be the class's own method, since the test exchanges it below.
    ASSERT_NE(cls->ownMethod(Selector("setDelegate:")), nullptr);
    EXPECT_TRUE(getProtocol("NSCacheDelegate")
                    ->methodDescription(Selector("cache:willEvictObject:"), false, true));

    // A C++ delegate still hears evictions; the stored delegate stands for it.
    auto log = std::make_shared<EvictionLog>();
    cache->setDelegate(log);
    EXPECT_EQ(cache->delegate(), log);
    // Reading the delegate through the runtime gives a non-null object that conforms to
    // NSCacheDelegate, even though the delegate that was set is a C++ object.
    Id stored = msgSend<Id>(cache, Selector("delegate"));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(conformsToProtocol(stored, getProtocol("NSCacheDelegate")));
    cache->setObject("first", "a");
    // Adding "b" evicts "first" under the limit of 1.
    cache->setObject("second", "b");
    EXPECT_EQ(log->evicted, std::vector<ns::Value>{"first"});

    // A runtime delegate is sent the message.
    auto recorder = std::make_shared<Recorder>();
    // Setting the delegate by message replaces the C++ delegate. "c" then evicts "second" to the
    // recorder, and the log keeps its single entry.
    msgSend(cache, Selector("setDelegate:"), recorder);
    EXPECT_EQ(msgSend<Id>(cache, Selector("delegate")), recorder);
    cache->setObject("third", "c");
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"evict second"});
    EXPECT_EQ(recorder->lastCache, cache);
    EXPECT_EQ(log->evicted.size(), 1u);

    // With the setter exchanged, assigning a C++ delegate runs the replacement.
    std::vector<std::string> assigned;
    // The replacement logs the class of whatever delegate it is given, then sends qv_SetDelegate:
    // with the recorder. After the exchange that selector runs the original setter, so the
    // recorder is what gets stored.
    ASSERT_TRUE(cls->addMethod(
        Selector("qv_SetDelegate:"), functionImp([&](const Id& self, const Id& delegate) {
            assigned.push_back(delegate ? classOf(*delegate)->name() : "nil");
            msgSend(self, Selector("qv_SetDelegate:"), recorder);
        }),
        "v@:@"));
    exchangeImplementations(*cls->ownMethod(Selector("setDelegate:")),
                            *cls->ownMethod(Selector("qv_SetDelegate:")));
    // The C++ setter goes through the method table. It reaches the replacement with an object of
    // class QVCacheDelegateAdapter, not the EvictionLog itself.
    cache->setDelegate(log);
    // Exchanging again puts both implementations back before the snapshot restores the class.
    exchangeImplementations(*cls->ownMethod(Selector("setDelegate:")),
                            *cls->ownMethod(Selector("qv_SetDelegate:")));
    EXPECT_EQ(assigned, std::vector<std::string>{"QVCacheDelegateAdapter"});
    EXPECT_EQ(msgSend<Id>(cache, Selector("delegate")), recorder);
}

// Each test gets its own local server; request() turns a path on that server into a URL request.
class ConnectionRouting : public ::testing::Test {
protected:
    std::shared_ptr<ns::URLRequest> request(std::string_view path)
    {
        return std::make_shared<ns::URLRequest>(ns::URL::URLWithString(server.url(path)));
    }

    devserver::Server server;
};

// Shaped as a dynamic delegate with nobody behind it: it implements both challenge messages,
// declines every protection space and answers no challenge.
class SilentChallenges : public Recorder {
public:
    std::string className() const override { return "QVSilentChallenges"; }
};

// Registered during static initialisation, like the recorders above.
const bool kSilentDescribed =
    describe<SilentChallenges>("QVSilentChallenges", [](ClassBuilder<SilentChallenges>& silent) {
        silent.method("connection:canAuthenticateAgainstProtectionSpace:",
                      [](SilentChallenges& self, const Id&, const Id&) {
                          self.heard.push_back("asked about the space");
                          // Declines every protection space.
                          return false;
                      });
        silent.method("connection:willSendRequestForAuthenticationChallenge:",
                      [](SilentChallenges& self, const Id&, const Id&) {
                          self.heard.push_back("challenge left unanswered");
                      });
    });

TEST_F(ConnectionRouting, a_challenge_nobody_answers_is_settled_by_the_connection)
{
    // The server refuses with 401 and a Basic challenge.
    server.handle("/private", [](const devserver::LoggedRequest&) {
        devserver::Reply refused = devserver::Reply::text("who are you?", 401);
        refused.headers.emplace_back("WWW-Authenticate", "Basic realm=\"vault\"");
        return refused;
    });
    auto silent = std::make_shared<SilentChallenges>();
    msgSend<Id>(getClass("NSURLConnection")->object(), Selector("connectionWithRequest:delegate:"),
                request("/private"), silent);
    ns::testing::runMainLoopUntil(
        [&] { return !silent->heard.empty() && silent->heard.back() == "finish"; });
    // The delegate hears the question about the space but never the challenge message. The
    // connection still delivers the 401 response and its body, then finishes.
    EXPECT_EQ(silent->heard,
              (std::vector<std::string>{"asked about the space", "response 401", "finish"}));
    EXPECT_EQ(silent->body, "who are you?");
}

TEST_F(ConnectionRouting, sends_a_runtime_delegate_the_messages_it_implements)
{
    server.reply("/hello", devserver::Reply::text("hello there"));
    Id connectionClass = getClass("NSURLConnection")->object();
    auto recorder = std::make_shared<Recorder>();
    // connectionWithRequest:delegate: starts loading at once; the main loop runs until the
    // delegate hears finish.
    Id connection = msgSend<Id>(connectionClass, Selector("connectionWithRequest:delegate:"),
                                request("/hello"), recorder);
    ASSERT_NE(std::dynamic_pointer_cast<ns::URLConnection>(connection), nullptr);
    ns::testing::runMainLoopUntil(
        [&] { return !recorder->heard.empty() && recorder->heard.back() == "finish"; });
    // The body arrives through the data method, which adds nothing to heard, so only the response
    // and finish are listed.
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"response 200", "finish"}));
    EXPECT_EQ(recorder->body, "hello there");

    // Made, then started: a delegate without the data method is not sent the data.
    auto quiet = std::make_shared<QuietRecorder>();
    // alloc followed by init with startImmediately false makes a connection that does not load
    // yet; draining the main loop shows that nothing is sent before start.
    Id later = msgSend<Id>(msgSend<Id>(connectionClass, Selector("alloc")),
                           Selector("initWithRequest:delegate:startImmediately:"),
                           request("/hello"), quiet, false);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(quiet->heard.empty());
    msgSend(later, Selector("start"));
    ns::testing::runMainLoopUntil(
        [&] { return !quiet->heard.empty() && quiet->heard.back() == "finish"; });
    EXPECT_EQ(quiet->heard, (std::vector<std::string>{"response 200", "finish"}));
    // The response and finish arrive, but no data reaches QuietRecorder's body.
    EXPECT_EQ(quiet->body, "");
}

} // namespace
} // namespace rt::testing
