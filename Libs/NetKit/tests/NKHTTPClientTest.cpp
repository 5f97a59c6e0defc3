/*
 * Tests NKHTTPClient in two halves. The NKHTTPClientRequests tests need no network: they check how
 * requests are built, from base URL and path resolution to query escaping, parameter flattening,
 * body encoding per method, default headers and the choice of operation class. The
 * NKHTTPClientTest fixture serves a local devserver::Server under an "/api" base URL and checks
 * what the server really receives, batch progress, cancelling, client lifetime, reachability,
 * copying and archiving. Server tests wait with runMainLoopUntil because callbacks arrive on the
 * main queue, and use drainMainLoop so that late callbacks land before counts are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libs/NetKit/NKHTTPClient.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "Libs/NetKit/NKQueryStringPair.h"
#include "devserver/Server.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/MainThread.h"
#include "foundation/OperationQueue.h"
#include "foundation/Testing.h"
#include "foundation/URLError.h"
#include "foundation/UserDefaults.h"
#include "support/NetKitTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"
#include "uikit/Screen.h"

using devserver::Reply;
using netkit_testing::CallbackLog;
using netkit_testing::JSONishOperation;
using netkit_testing::waitForCompletion;
using netkit_testing::watchCompletion;
using ns::testing::NotificationSpy;
using ns::testing::runMainLoopUntil;

namespace {

// Dereferenced unchecked: every text passed in these tests must parse as a URL.
ns::URL url(std::string_view text)
{
    return *ns::URL::URLWithString(text);
}

// Gives "(no URL)" rather than an empty string, so a missing URL never compares equal to an empty
// one.
std::string urlOf(const ns::URLRequest& request)
{
    return request.URL() ? request.URL()->absoluteString() : "(no URL)";
}

// "(no body)" keeps a request without a body apart from one with an empty body. An empty parameter
// dictionary gives the latter.
std::string bodyOf(const ns::URLRequest& request)
{
    return request.HTTPBody() ? request.HTTPBody()->toString() : "(no body)";
}

// A class that takes every request, to see which of two registered classes is asked first.
class EagerOperation : public NKHTTPRequestOperation {
public:
    using NKHTTPRequestOperation::NKHTTPRequestOperation;
    static const NKOperationClass& classObject()
    {
        // A function-local static, so the class is defined once on first call. Later registrations
        // therefore pass the very same class object.
        static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
            NKOperationClass::Definition definition;
            definition.name = "EagerOperation";
            // Declared as a kind of NKHTTPRequestOperation, like the other classes the client
            // accepts. The client refuses NKURLConnectionOperation's class in the class-order
            // test.
            definition.superclass = &NKHTTPRequestOperation::classObject();
            definition.make =
                [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
                return std::make_shared<EagerOperation>(request);
            };
            // Takes every request, so only the order in which classes are asked decides whether it
            // wins.
            definition.canProcessRequest = [](const NKOperationClass&, const ns::URLRequest&) {
                return true;
            };
            return NKOperationClass::define(std::move(definition));
        }();
        return operationClass;
    }
    const NKOperationClass& objectClass() const override { return classObject(); }
};

class NKHTTPClientTest : public ::testing::Test {
protected:
    std::shared_ptr<NKHTTPClient> serverClient()
    {
        // Per the base-URL test the base is kept as ".../api/", so relative paths such as "login"
        // reach "/api/login" on the server.
        return NKHTTPClient::clientWithBaseURL(url(server.url("/api")));
    }

    devserver::Server server;
};

} // namespace

TEST(NKHTTPClientRequests, a_base_url_with_a_path_gets_a_trailing_slash)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    // A base with a path gains a slash before any query ("a/b?x=1" becomes "a/b/?x=1"). A
    // host-only base, with or without a slash, is left as given.
    const Case cases[] = {
        {"http://example.com/api", "http://example.com/api/"},
        {"http://example.com/api/", "http://example.com/api/"},
        {"http://example.com/a/b?x=1", "http://example.com/a/b/?x=1"},
        {"http://example.com", "http://example.com"},
        {"http://example.com/", "http://example.com/"},
    };
    for (const auto& c : cases) {
        auto client = NKHTTPClient::clientWithBaseURL(url(c.given));
        EXPECT_EQ(client->baseURL()->absoluteString(), c.kept) << c.given;
    }
}

TEST(NKHTTPClientRequests, paths_resolve_against_the_base_url)
{
    struct Case {
        const char* base;
        std::optional<std::string> path;
        const char* resolved;
    };
    // Paths resolve as relative references against the slashed base: "/root" replaces the whole
    // path, "../up" climbs out of "v1/", and a full URL wins outright. A missing or empty path
    // gives the base itself.
    const Case cases[] = {
        {"http://example.com/api/v1", std::nullopt, "http://example.com/api/v1/"},
        {"http://example.com/api/v1", "", "http://example.com/api/v1/"},
        {"http://example.com/api/v1", "users", "http://example.com/api/v1/users"},
        {"http://example.com/api/v1", "users/7?x=1", "http://example.com/api/v1/users/7?x=1"},
        {"http://example.com/api/v1", "/root", "http://example.com/root"},
        {"http://example.com/api/v1", "../up", "http://example.com/api/up"},
        {"http://example.com/api/v1", "http://other.org/x", "http://other.org/x"},
        {"http://example.com", "users", "http://example.com/users"},
        {"http://example.com", std::nullopt, "http://example.com"},
    };
    for (const auto& c : cases) {
        auto client = NKHTTPClient::clientWithBaseURL(url(c.base));
        auto request = client->requestWithMethod("POST", c.path, std::nullopt);
        EXPECT_EQ(urlOf(request), c.resolved) << c.base << " + " << c.path.value_or("(none)");
        EXPECT_EQ(request.HTTPMethod(), "POST");
    }
}

TEST(NKHTTPClientRequests, query_components_keep_only_letters_digits_and_a_few_marks)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Even "." and "~" are escaped, while brackets and -_*', are kept, so nested keys like a[b][]
    // stay readable. Non-ASCII text is escaped byte by byte in the given encoding.
    const Case cases[] = {
        {"a b.c~", "a%20b%2Ec%7E"},
        {"@", "%40"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"}, // 中
        {"1.5", "1%2E5"},
        {"100%", "100%25"},
        {"a[b][]", "a[b][]"},
        {"-_*',", "-_*',"},
        {":/.?&=;+!@#$()~", "%3A%2F%2E%3F%26%3D%3B%2B%21%40%23%24%28%29%7E"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\n\t", "%0A%09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEscapeQueryComponent(c.text, NKStringEncoding::UTF8), c.escaped) << c.text;

    // Every printable ASCII character: kept exactly when it is a letter, a digit or one of -_*',[]
    const std::string kept = "-_*',[]";
    // Runs from space (0x20) through "~" (0x7E). For example, "A" is kept and "%" becomes "%25".
    for (char character = 0x20; character < 0x7F; ++character) {
        std::string text(1, character);
        bool keep = std::isalnum(static_cast<unsigned char>(character)) ||
                    kept.find(character) != std::string::npos;
        // "%%%02X" writes a literal percent, then the byte as two upper-case hex digits, the
        // escaper's own form.
        std::string expected = keep ? text : ns::format("%%%02X", character);
        EXPECT_EQ(PercentEscapeQueryComponent(text, NKStringEncoding::UTF8), expected) << text;
    }
    // Another encoding writes the bytes of that encoding.
    EXPECT_EQ(PercentEscapeQueryComponent("caf\xC3\xA9 x", NKStringEncoding::ISOLatin1),
              "caf%E9%20x");
}

TEST(NKHTTPClientRequests, parameters_flatten_into_pairs_in_their_own_order)
{
    struct Case {
        ns::Dictionary parameters;
        const char* query;
    };
    // A null value gives the bare key, an array gives key[] once per element, and a dictionary
    // gives key[sub]. An empty array vanishes. Pairs follow the dictionary's own order, so "z"
    // comes before "a".
    const Case cases[] = {
        {{{"k", ns::null}}, "k"},
        {{{"k", "v"}}, "k=v"},
        {{{"a", ns::Dictionary{{"b", "c"}}}}, "a[b]=c"},
        {{{"a", ns::Array{"x", "y"}}}, "a[]=x&a[]=y"},
        {{{"z", 1}, {"a", ns::Dictionary{{"b", 1}}}, {"c", ns::Array{1, 2}}},
         "z=1&a[b]=1&c[]=1&c[]=2"},
        {{{"n", 1.5}, {"t", "1.5"}, {"yes", true}}, "n=1%2E5&t=1%2E5&yes=1"},
        {{{"a", ns::Dictionary{{"b", ns::Dictionary{{"c", ns::Array{"d"}}}}}}}, "a[b][c][]=d"},
        {{{"empty", ns::Array{}}, {"k", "v"}}, "k=v"},
        {{{"a b", "c&d"}}, "a%20b=c%26d"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueryStringFromParameters(c.parameters, NKStringEncoding::UTF8), c.query)
            << ns::Value(c.parameters).description();
    }
    // With no key the dictionary's own keys become the fields, so the single pair is field "a[]"
    // with value "x".
    auto pairs = QueryPairsFromKeyAndValue(std::nullopt, ns::Dictionary{{"a", ns::Array{"x"}}});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].field(), ns::Value("a[]"));
    EXPECT_EQ(pairs[0].value(), ns::Value("x"));
}

TEST(NKHTTPClientRequests, the_body_and_content_type_follow_the_method_and_the_parameters)
{
    using Encoding = NKHTTPClientParameterEncoding;
    struct Case {
        const char* method;
        Encoding encoding;
        std::optional<ns::Dictionary> parameters;
        std::optional<std::string> contentType;
        std::string body;
        const char* urlSuffix;
    };
    const char* form = "application/x-www-form-urlencoded; charset=utf-8";
    // POST, PUT and PATCH put the parameters in the body with a Content-Type. GET, HEAD and DELETE
    // append them to the URL with no Content-Type, whatever the encoding. No parameters gives
    // neither body nor type, while an empty dictionary gives an empty body with the type.
    const Case cases[] = {
        {"POST", Encoding::FormURLParameterEncoding, std::nullopt, std::nullopt, "(no body)", "s"},
        {"POST", Encoding::FormURLParameterEncoding, ns::Dictionary{}, form, "", "s"},
        {"POST", Encoding::FormURLParameterEncoding, ns::Dictionary{{"a", 1}, {"b", "x y"}}, form,
         "a=1&b=x%20y", "s"},
        {"PUT", Encoding::FormURLParameterEncoding, ns::Dictionary{{"a", 1}}, form, "a=1", "s"},
        {"PATCH", Encoding::FormURLParameterEncoding, ns::Dictionary{{"a", 1}}, form, "a=1", "s"},
        {"POST", Encoding::JSONParameterEncoding,
         ns::Dictionary{{"a", 1}, {"b", ns::Array{"x", ns::null}}},
         "application/json; charset=utf-8", R"({"a":1,"b":["x",null]})", "s"},
        // Bytes have no JSON form: the header stays, the body is left out.
        {"POST", Encoding::JSONParameterEncoding, ns::Dictionary{{"a", ns::Data()}},
         "application/json; charset=utf-8", "(no body)", "s"},
        {"GET", Encoding::FormURLParameterEncoding, ns::Dictionary{{"a", 1}}, std::nullopt,
         "(no body)", "s?a=1"},
        {"HEAD", Encoding::JSONParameterEncoding, ns::Dictionary{{"a", 1}}, std::nullopt,
         "(no body)", "s?a=1"},
        {"DELETE", Encoding::FormURLParameterEncoding, ns::Dictionary{{"a", 1}}, std::nullopt,
         "(no body)", "s?a=1"},
    };
    auto client = NKHTTPClient::clientWithBaseURL(url("http://example.com/api"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " +
                     (c.parameters ? ns::Value(*c.parameters).description() : "(none)"));
        // One client serves every case, with its encoding changed each time, since a request takes
        // the encoding in force when it is built.
        client->setParameterEncoding(c.encoding);
        auto request = client->requestWithMethod(c.method, "s", c.parameters);
        EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), c.contentType);
        EXPECT_EQ(bodyOf(request), c.body);
        EXPECT_EQ(urlOf(request), std::string("http://example.com/api/") + c.urlSuffix);
    }

    // The property-list body is checked only for its XML prologue and one key, not byte for byte.
    client->setParameterEncoding(Encoding::PropertyListParameterEncoding);
    auto request = client->requestWithMethod("POST", "s", ns::Dictionary{{"a", "b"}});
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"),
              "application/x-plist; charset=utf-8");
    EXPECT_EQ(bodyOf(request).rfind("<?xml", 0), 0u) << bodyOf(request);
    EXPECT_NE(bodyOf(request).find("<key>a</key>"), std::string::npos);
}

TEST(NKHTTPClientRequests, get_parameters_join_the_query_the_path_already_has)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // A query already in the path is kept and the parameters follow after "&". With none, "?"
    // starts the query.
    const Case cases[] = {
        {"s?x=1", "http://example.com/api/s?x=1&q=a%20b"},
        {"s", "http://example.com/api/s?q=a%20b"},
    };
    auto client = NKHTTPClient::clientWithBaseURL(url("http://example.com/api"));
    for (const auto& c : cases) {
        auto request = client->requestWithMethod("GET", c.path, ns::Dictionary{{"q", "a b"}});
        EXPECT_EQ(urlOf(request), c.expected);
    }
}

TEST(NKHTTPClientRequests, every_request_carries_the_default_headers)
{
    // Languages are set before the client is made. The header lists them in order, then a fixed
    // lower-weighted fallback.
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{"zh-Hans", "en"},
                                                        "AppleLanguages");
    auto client = NKHTTPClient::clientWithBaseURL(url("http://example.com/api"));
    EXPECT_EQ(client->defaultValueForHeader("Accept-Language"), "zh-Hans, en, en-us;q=0.8");
    EXPECT_EQ(client->defaultValueForHeader("User-Agent"),
              "Quorvane/3.2 (iPhone; iOS 8.0; Scale/2.00)");

    // A client made after the change reports the new version and "Scale/1.00". The device is reset
    // afterwards so that later tests see its defaults.
    ui::Device::currentDevice()->setSystemVersion("6.1");
    ui::Screen::mainScreen()->setScale(1);
    auto older = NKHTTPClient::clientWithBaseURL(url("http://example.com/api"));
    EXPECT_EQ(older->defaultValueForHeader("User-Agent"),
              "Quorvane/3.2 (iPhone; iOS 6.1; Scale/1.00)");
    ui::Device::currentDevice()->reset();

    client->setDefaultHeader("X-Token", "t1");
    auto request = client->requestWithMethod("POST", "s", std::nullopt);
    // A POST without parameters adds no headers of its own, so its headers equal the defaults
    // exactly.
    EXPECT_EQ(request.allHTTPHeaderFields(), client->defaultHeaders());
    client->setDefaultHeader("X-Token", std::nullopt);
    EXPECT_FALSE(client->defaultValueForHeader("X-Token"));
    EXPECT_EQ(request.valueForHTTPHeaderField("X-Token"), "t1"); // the request kept its copy

    // Username and password go out as Basic credentials and a token as Token token="…". Clearing
    // removes the header altogether.
    client->setAuthorizationHeaderWithUsername("user", "pass");
    EXPECT_EQ(client->defaultValueForHeader("Authorization"), "Basic dXNlcjpwYXNz");
    client->setAuthorizationHeaderWithToken("abc");
    EXPECT_EQ(client->defaultValueForHeader("Authorization"), "Token token=\"abc\"");
    client->clearAuthorizationHeader();
    EXPECT_FALSE(client->defaultValueForHeader("Authorization"));
}

TEST(NKHTTPClientRequests, the_operation_class_is_the_oldest_registered_that_takes_the_request)
{
    auto client = NKHTTPClient::clientWithBaseURL(url("http://example.com/api"));
    auto classOf = [&](const ns::URLRequest& request) {
        // No callbacks are needed: only the class name of the made operation matters.
        return client->HTTPRequestOperationWithRequest(request, nullptr, nullptr)->className();
    };
    auto json = client->requestWithMethod("GET", "data", std::nullopt);
    json.setValue("application/json", "Accept");
    auto plain = client->requestWithMethod("POST", "login", ns::Dictionary{{"a", 1}});

    EXPECT_EQ(classOf(json), "NKHTTPRequestOperation");
    // Registration is refused and the list stays empty, so the request still gets the base HTTP
    // class.
    EXPECT_FALSE(client->registerHTTPOperationClass(NKURLConnectionOperation::classObject()));
    EXPECT_TRUE(client->registeredHTTPOperationClassNames().empty());

    EXPECT_TRUE(client->registerHTTPOperationClass(JSONishOperation::classObject()));
    EXPECT_EQ(classOf(json), "JSONishOperation");
    // The form POST is not taken by JSONishOperation, so it falls back to NKHTTPRequestOperation.
    EXPECT_EQ(classOf(plain), "NKHTTPRequestOperation");

    // Both take the JSON request: the one registered first is asked first.
    EXPECT_TRUE(client->registerHTTPOperationClass(EagerOperation::classObject()));
    // Names are listed newest first, yet the oldest registered class is the one asked first.
    EXPECT_EQ(client->registeredHTTPOperationClassNames(),
              (std::vector<std::string>{"EagerOperation", "JSONishOperation"}));
    EXPECT_EQ(classOf(json), "JSONishOperation");
    EXPECT_EQ(classOf(plain), "EagerOperation");

    // Registering again moves a class to the front, so that it is asked last.
    EXPECT_TRUE(client->registerHTTPOperationClass(JSONishOperation::classObject()));
    EXPECT_EQ(client->registeredHTTPOperationClassNames(),
              (std::vector<std::string>{"JSONishOperation", "EagerOperation"}));
    // After re-registering, EagerOperation is the oldest, so it now wins the JSON request too.
    EXPECT_EQ(classOf(json), "EagerOperation");

    client->unregisterHTTPOperationClass(EagerOperation::classObject());
    // With only JSONishOperation left, the plain POST falls back to NKHTTPRequestOperation.
    EXPECT_EQ(classOf(plain), "NKHTTPRequestOperation");
}

TEST_F(NKHTTPClientTest, the_server_sees_the_requests_exactly_as_built)
{
    // The 404 reply must reach the failure callback with the status-range message, even though a
    // body came back.
    server.reply("/api/login", Reply::json(R"({"ok":1})"));
    server.reply("/api/search", Reply::text("found"));
    server.reply("/api/missing", Reply::text("nothing here", 404));
    auto client = serverClient();
    std::string userAgent = *client->defaultValueForHeader("User-Agent");
    std::string languages = *client->defaultValueForHeader("Accept-Language");

    CallbackLog log;
    ns::Dictionary parameters{{"user", "\xE5\xBC\xA0\xE4\xB8\x89"}, // 张三
                              {"pass", "a b&c=d"},
                              {"n", 7},
                              {"tags", ns::Array{"x", "y"}},
                              {"profile", ns::Dictionary{{"city", "\xE4\xB8\x8A\xE6\xB5\xB7"}}}};
    client->postPath("login", parameters, log.success(), log.failure());
    client->getPath("search?x=1", ns::Dictionary{{"q", "a b"}}, log.success(), log.failure());
    client->postPath("missing", std::nullopt, log.success(), log.failure());
    // Waits for all three together; the order in which the replies arrive is not assumed.
    runMainLoopUntil([&] { return log.calls() == 3; });
    EXPECT_EQ(log.successes(), 2);
    EXPECT_EQ(log.failures(), 1);
    EXPECT_TRUE(log.allOnMainThread());
    EXPECT_EQ(log.lastError()->localizedDescription(),
              "Expected status code in (200-299), got 404");

    auto login = server.requests("/api/login").at(0);
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.query, "");
    EXPECT_EQ(login.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(login.header("Accept-Language"), languages);
    EXPECT_EQ(login.header("User-Agent"), userAgent);
    // "&" and "=" inside values are escaped, and the array and nested dictionary flatten as in the
    // offline cases. The server's parsed formFields show the body decodes back to the original
    // values.
    EXPECT_EQ(login.body, "user=%E5%BC%A0%E4%B8%89&pass=a%20b%26c%3Dd&n=7&tags[]=x&tags[]=y"
                          "&profile[city]=%E4%B8%8A%E6%B5%B7");
    EXPECT_EQ(login.formFields, (devserver::Fields{{"user", "\xE5\xBC\xA0\xE4\xB8\x89"},
                                                   {"pass", "a b&c=d"},
                                                   {"n", "7"},
                                                   {"tags[]", "x"},
                                                   {"tags[]", "y"},
                                                   {"profile[city]", "\xE4\xB8\x8A\xE6\xB5\xB7"}}));

    auto search = server.requests("/api/search").at(0);
    EXPECT_EQ(search.method, "GET");
    // The path's own "x=1" stays first, and the GET parameters are appended after it.
    EXPECT_EQ(search.query, "x=1&q=a%20b");
    EXPECT_EQ(search.body, "");
    EXPECT_FALSE(search.header("Content-Type"));

    auto missing = server.requests("/api/missing").at(0);
    EXPECT_EQ(missing.method, "POST");
    EXPECT_EQ(missing.body, "");
    EXPECT_FALSE(missing.header("Content-Type"));
    // A POST without parameters still sends Content-Length "0", but no Content-Type.
    EXPECT_EQ(missing.header("Content-Length"), "0");
}

TEST_F(NKHTTPClientTest, a_json_reply_reaches_a_plain_operation_as_raw_bytes)
{
    server.reply("/api/data", Reply::json(R"({"a":[1,2]})"));
    auto client = serverClient();
    // JSONishOperation is registered but does not take the form POST, so the plain operation hands
    // back the JSON reply as raw ns::Data.
    client->registerHTTPOperationClass(JSONishOperation::classObject());
    CallbackLog log;
    client->postPath("data", ns::Dictionary{{"k", "v"}}, log.success(), log.failure());
    runMainLoopUntil([&] { return log.calls() == 1; });
    ASSERT_EQ(log.successes(), 1);
    EXPECT_EQ(log.lastObject(), ns::Value(ns::Data::fromString(R"({"a":[1,2]})")));
}

TEST_F(NKHTTPClientTest, a_batch_reports_progress_then_completes_on_the_main_queue)
{
    for (const char* path : {"/api/b/1", "/api/b/2", "/api/b/3"})
        server.reply(path, Reply::text(path));
    auto client = serverClient();
    std::vector<std::string> events;
    std::vector<std::pair<size_t, size_t>> progress;
    // Shared by every callback: a single call off the main thread makes it false for good.
    bool allOnMain = true;
    NKHTTPClient::Operations operations;
    for (const char* path : {"b/1", "b/2", "b/3"}) {
        auto request = client->requestWithMethod("GET", path, std::nullopt);
        operations.push_back(client->HTTPRequestOperationWithRequest(
            request,
            [&](const auto&, const ns::Value&) {
                events.push_back("success");
                allOnMain = allOnMain && ns::isMainThread();
            },
            nullptr));
    }
    NKHTTPClient::Operations completed;
    client->enqueueBatchOfHTTPRequestOperations(
        operations,
        [&](size_t finished, size_t total) {
            events.push_back("progress");
            progress.emplace_back(finished, total);
            allOnMain = allOnMain && ns::isMainThread();
        },
        [&](const NKHTTPClient::Operations& done) {
            events.push_back("completion");
            completed = done;
            allOnMain = allOnMain && ns::isMainThread();
        });
    runMainLoopUntil([&] { return !completed.empty(); });
    // Draining after completion lets any success callback queued behind the completion still land.
    // Without it, the "completion is last" check could pass by luck.
    ns::testing::drainMainLoop();

    // Seven events: three successes, three progress calls and one completion.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events.back(), "completion");
    EXPECT_EQ(std::count(events.begin(), events.end(), "success"), 3);
    ASSERT_EQ(progress.size(), 3u);
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, 3u);
        // The total is always 3, and the finished count starts at 1 or more and never decreases.
        EXPECT_GE(progress[i].first, i == 0 ? 1u : progress[i - 1].first);
    }
    EXPECT_EQ(progress.back().first, 3u);
    EXPECT_TRUE(allOnMain);
    ASSERT_EQ(completed.size(), 3u);
    for (size_t i = 0; i < completed.size(); ++i) {
        // The operations come back in the order they were given, not in the order they finished.
        EXPECT_EQ(completed[i], operations[i]);
        EXPECT_TRUE(completed[i]->isFinished());
    }

    // Batches of requests: operations made without callbacks of their own.
    std::vector<ns::URLRequest> requests{client->requestWithMethod("GET", "b/1", std::nullopt),
                                         client->requestWithMethod("GET", "b/2", std::nullopt)};
    size_t lastFinished = 0;
    NKHTTPClient::Operations fromRequests;
    // This form makes its own operations with no callbacks, so only progress and completion
    // report.
    client->enqueueBatchOfHTTPRequestOperationsWithRequests(
        requests, [&](size_t finished, size_t) { lastFinished = finished; },
        [&](const NKHTTPClient::Operations& done) { fromRequests = done; });
    runMainLoopUntil([&] { return fromRequests.size() == 2; });
    EXPECT_EQ(lastFinished, 2u);
    EXPECT_EQ(fromRequests[1]->responseData(), ns::Data::fromString("/api/b/2"));
}

TEST_F(NKHTTPClientTest, cancelling_by_method_and_path_picks_the_matching_operations)
{
    Reply slow = Reply::text("late");
    // The 30-second delay keeps every request in flight while cancelling is checked.
    slow.delay = std::chrono::seconds(30);
    server.reply("/api/slow", slow);
    server.reply("/api/other", slow);
    auto client = serverClient();
    CallbackLog log;
    auto enqueue = [&](const char* method, const char* path) {
        auto operation = client->HTTPRequestOperationWithRequest(
            client->requestWithMethod(method, path, std::nullopt), log.success(), log.failure());
        client->enqueueHTTPRequestOperation(operation);
        return operation;
    };
    auto getSlow = enqueue("GET", "slow");
    auto postSlow = enqueue("POST", "slow");
    auto getOther = enqueue("GET", "other");
    // Waits until the server has seen all three requests, so the operations are running and not
    // merely queued.
    runMainLoopUntil([&] { return server.requestCount() == 3; });

    client->cancelAllHTTPOperationsWithMethod("POST", "slow");
    EXPECT_TRUE(postSlow->isCancelled());
    EXPECT_FALSE(getSlow->isCancelled());
    EXPECT_FALSE(getOther->isCancelled());

    // With no method, every operation on the path matches. postSlow is already cancelled, so only
    // getSlow changes.
    client->cancelAllHTTPOperationsWithMethod(std::nullopt, "slow");
    EXPECT_TRUE(getSlow->isCancelled());
    EXPECT_FALSE(getOther->isCancelled());

    client->cancelAllHTTPOperationsWithMethod("GET", "other");
    runMainLoopUntil(
        [&] { return getSlow->isFinished() && postSlow->isFinished() && getOther->isFinished(); });
    for (const auto& operation : {getSlow, postSlow, getOther})
        EXPECT_EQ(operation->error()->code(), ns::URLErrorCode::kCancelled);
    ns::testing::drainMainLoop();
    EXPECT_EQ(log.calls(), 0);
}

TEST_F(NKHTTPClientTest, queued_requests_outlive_the_client_that_queued_them)
{
    server.reply("/api/ok", Reply::text("done"));
    CallbackLog log;
    std::weak_ptr<NKHTTPClient> gone;
    {
        auto client = serverClient();
        gone = client;
        client->postPath("ok", ns::Dictionary{{"a", 1}}, log.success(), log.failure());
    }
    // The client is gone while its request is still queued; the operation still completes and
    // calls back.
    EXPECT_TRUE(gone.expired());
    runMainLoopUntil([&] { return log.calls() == 1; });
    EXPECT_EQ(log.successes(), 1);
}

TEST_F(NKHTTPClientTest, every_way_of_making_a_client_watches_its_host)
{
    // A client cannot be made with a base URL without its watch starting: the factory, its
    // subclass form, a copy and an archive round trip all learn the loopback host's status.
    auto made = serverClient();
    // Four routes to a client: the factory, its templated form, a copy and an archive round trip
    // through ns::Value.
    std::shared_ptr<NKHTTPClient> clients[] = {
        made,
        NKHTTPClient::clientWithBaseURL<NKHTTPClient>(url(server.url("/other"))),
        made->copy(),
        std::dynamic_pointer_cast<NKHTTPClient>(
            ns::KeyedUnarchiver::unarchiveObjectWithData(
                ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(made)))
                .asObject()),
    };
    for (const auto& client : clients) {
        ASSERT_TRUE(client);
        // Waits per client for the first judgement. The loopback host is reported as reachable via
        // WiFi with no simulated flags.
        runMainLoopUntil([&] {
            return client->networkReachabilityStatus() != NKNetworkReachabilityStatus::Unknown;
        });
        EXPECT_EQ(client->networkReachabilityStatus(),
                  NKNetworkReachabilityStatus::ReachableViaWiFi);
    }
}

TEST_F(NKHTTPClientTest, reachability_of_the_host_reaches_the_callback_and_the_notification)
{
    auto client = serverClient();
    std::vector<NKNetworkReachabilityStatus> statuses;
    client->setReachabilityStatusChangeBlock([&](NKNetworkReachabilityStatus status) {
        EXPECT_TRUE(ns::isMainThread());
        statuses.push_back(status);
    });
    NotificationSpy changes(NKReachabilityChangeNotification);
    // Unknown right after creation: the first status is delivered later, through the main loop.
    EXPECT_EQ(client->networkReachabilityStatus(), NKNetworkReachabilityStatus::Unknown);

    // A numeric host is judged at once, without a notification.
    runMainLoopUntil([&] { return !statuses.empty(); });
    EXPECT_EQ(statuses.back(), NKNetworkReachabilityStatus::ReachableViaWiFi);
    EXPECT_EQ(client->networkReachabilityStatus(), NKNetworkReachabilityStatus::ReachableViaWiFi);
    EXPECT_EQ(changes.count(), 0u);

    struct Case {
        sc::ReachabilityFlags flags;
        NKNetworkReachabilityStatus status;
    };
    // The WWAN flag gives WWAN. A required connection counts as not reachable even with the
    // reachable flag, and no flags at all means not reachable.
    const Case cases[] = {
        {sc::kReachabilityReachable | sc::kReachabilityIsWWAN,
         NKNetworkReachabilityStatus::ReachableViaWWAN},
        {sc::kReachabilityReachable | sc::kReachabilityConnectionRequired,
         NKNetworkReachabilityStatus::NotReachable},
        {0, NKNetworkReachabilityStatus::NotReachable},
        {sc::kReachabilityReachable, NKNetworkReachabilityStatus::ReachableViaWiFi},
    };
    for (const auto& c : cases) {
        size_t before = changes.count();
        sc::NetworkConditions::setFlagsForTarget("127.0.0.1", c.flags);
        // Each flag change must post exactly one notification. Its userInfo carries the status as
        // an int32, and its object is null.
        runMainLoopUntil([&] { return changes.count() == before + 1; });
        EXPECT_EQ(statuses.back(), c.status);
        auto info = changes.last()->userInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->get(kNetKitReachabilityNotificationStatusItem),
                  ns::Value(static_cast<int32_t>(c.status)));
        EXPECT_EQ(changes.last()->object(), nullptr);
    }

    // After stopping, a further flag change posts nothing. The simulated conditions are then reset
    // for later tests.
    client->stopMonitoringNetworkReachability();
    size_t before = changes.count();
    sc::NetworkConditions::setFlagsForTarget("127.0.0.1",
                                             sc::kReachabilityReachable | sc::kReachabilityIsWWAN);
    ns::testing::drainMainLoop();
    EXPECT_EQ(changes.count(), before);
    sc::NetworkConditions::reset();
}

TEST_F(NKHTTPClientTest, copies_describes_and_archives_itself)
{
    auto client = serverClient();
    client->registerHTTPOperationClass(JSONishOperation::classObject());
    client->setDefaultHeader("X-Token", "t1");
    client->setParameterEncoding(NKHTTPClientParameterEncoding::JSONParameterEncoding);

    auto copy = client->copy();
    EXPECT_EQ(copy->baseURL(), client->baseURL());
    EXPECT_EQ(copy->defaultHeaders(), client->defaultHeaders());
    EXPECT_EQ(copy->registeredHTTPOperationClassNames(),
              client->registeredHTTPOperationClassNames());
    EXPECT_EQ(copy->parameterEncoding(), NKHTTPClientParameterEncoding::JSONParameterEncoding);
    // The copy's headers are its own: changing them leaves the original's "t1" in place.
    copy->setDefaultHeader("X-Token", "t2");
    EXPECT_EQ(client->defaultValueForHeader("X-Token"), "t1");

    std::string description = client->description();
    // Only stable parts are checked, since the object's address differs between runs. The base URL
    // appears with its trailing slash.
    EXPECT_EQ(description.rfind("<NKHTTPClient: 0x", 0), 0u) << description;
    EXPECT_NE(description.find(", baseURL: " + server.url("/api/") + ", defaultHeaders: "),
              std::string::npos)
        << description;
    EXPECT_NE(description.find("registeredOperationClasses: "), std::string::npos);

    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(client));
    auto restored = std::dynamic_pointer_cast<NKHTTPClient>(
        ns::KeyedUnarchiver::unarchiveObjectWithData(archive).asObject());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->baseURL(), client->baseURL());
    EXPECT_EQ(restored->defaultHeaders(), client->defaultHeaders());
    EXPECT_EQ(restored->registeredHTTPOperationClassNames(),
              client->registeredHTTPOperationClassNames());
    EXPECT_EQ(restored->parameterEncoding(), NKHTTPClientParameterEncoding::JSONParameterEncoding);
    // The encoding was never set, so the restored client has UTF8.
    EXPECT_EQ(restored->stringEncoding(), NKStringEncoding::UTF8);
    // The restored client watches its host again.
    runMainLoopUntil([&] {
        return restored->networkReachabilityStatus() != NKNetworkReachabilityStatus::Unknown;
    });
}
