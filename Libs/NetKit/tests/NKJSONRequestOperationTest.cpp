/*
 * Checks NKJSONRequestOperation: how a body becomes a JSON value, and how parse errors and HTTP
 * failures reach the failure block. It also checks which content types and requests the class
 * claims, and that an NKHTTPClient with the class registered uses it only for JSON requests. Most
 * tests go through `load`, which builds an operation with the templated convenience constructor
 * and records what its callbacks saw into a shared JSONResult. It keeps the operation in
 * `lastOperation` for later checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Libs/Json/JsonParser.h"
#include "Libs/NetKit/NKHTTPClient.h"
#include "Libs/NetKit/NKJSONRequestOperation.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "devserver/Server.h"
#include "foundation/MainThread.h"
#include "foundation/OperationQueue.h"
#include "foundation/URLResponse.h"
#include "testmain/Testing.h"

using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// What the callbacks of a convenience-made JSON operation reported.
struct JSONResult {
    int successes = 0;
    int failures = 0;
    // Starts true and turns false once any callback runs off the main thread.
    bool onMainThread = true;
    ns::Value JSON;
    std::optional<ns::Error> error;
    // Stays 0 when the callback gets no response.
    int status = 0;
};

// A subclass made through the convenience constructor of its parent.
class StrictJSONOperation : public NKJSONRequestOperation {
public:
    using NKJSONRequestOperation::NKJSONRequestOperation;
};

class NKJSONRequestOperationTest : public ::testing::Test {
protected:
    ns::URLRequest requestFor(std::string_view path) const
    {
        return ns::URLRequest(ns::URL::URLWithString(server.url(path)));
    }

    // Runs a convenience-made operation for `path` until one of its callbacks ran.
    template <class Operation = NKJSONRequestOperation> JSONResult load(std::string_view path)
    {
        // Shared so that both callbacks, which capture it by value, write to the record load
        // returns.
        auto result = std::make_shared<JSONResult>();
        auto record = [result](const std::shared_ptr<const ns::HTTPURLResponse>& response) {
            result->onMainThread = result->onMainThread && ns::isMainThread();
            result->status = response ? response->statusCode() : 0;
        };
        // The template argument picks the class that is built; the callbacks take the response as
        // `const auto&`.
        auto operation = NKJSONRequestOperation::JSONRequestOperationWithRequest<Operation>(
            requestFor(path),
            [result, record](const ns::URLRequest&, const auto& response, const ns::Value& JSON) {
                ++result->successes;
                result->JSON = JSON;
                record(response);
            },
            [result, record](const ns::URLRequest&, const auto& response, const ns::Error& error,
                             const ns::Value& JSON) {
                ++result->failures;
                result->JSON = JSON;
                result->error = error;
                record(response);
            });
        queue->addOperation(operation);
        // Waits on the callbacks themselves, since load sets no completion watch.
        runMainLoopUntil([&] { return result->successes + result->failures > 0; });
        // Kept so a test can query JSONError and responseJSON after the run.
        lastOperation = operation;
        return *result;
    }

    devserver::Server server;
    std::shared_ptr<ns::OperationQueue> queue = ns::OperationQueue::make();
    std::shared_ptr<NKJSONRequestOperation> lastOperation;
};

} // namespace

TEST_F(NKJSONRequestOperationTest, an_empty_body_succeeds_without_a_value)
{
    // An empty JSON body succeeds with an absent value and sets no JSON error.
    server.reply("/empty", Reply::json(""));
    JSONResult result = load("/empty");
    EXPECT_EQ(result.successes, 1);
    EXPECT_TRUE(result.JSON.isAbsent());
    EXPECT_TRUE(result.onMainThread);
    EXPECT_FALSE(lastOperation->JSONError());
    EXPECT_TRUE(lastOperation->responseJSON().isAbsent());
}

TEST_F(NKJSONRequestOperationTest, a_document_is_read_into_a_value)
{
    server.reply("/doc", Reply::json(R"({"name":"经期","days":[1,2]})"));
    JSONResult result = load("/doc");
    ASSERT_EQ(result.successes, 1);
    EXPECT_TRUE(result.onMainThread);
    // Integers come back as int64_t, and non-ASCII strings come back unchanged.
    EXPECT_EQ(result.JSON, ns::Value(ns::Dictionary{{"name", "经期"},
                                                    {"days", ns::Array{int64_t(1), int64_t(2)}}}));
    // Read once: the operation hands out the same containers again.
    EXPECT_TRUE(
        lastOperation->responseJSON().asDictionary().isSameDictionary(result.JSON.asDictionary()));
}

TEST_F(NKJSONRequestOperationTest, a_body_that_is_not_json_fails_with_the_readers_error)
{
    server.reply("/brace", Reply::json("{"));
    JSONResult result = load("/brace");
    ASSERT_EQ(result.failures, 1);
    EXPECT_TRUE(result.onMainThread);
    // The failure gets the parser's own error, and error() returns the same error as JSONError().
    EXPECT_EQ(result.error->domain(), kJsonParserErrorDomain);
    EXPECT_TRUE(result.JSON.isAbsent());
    EXPECT_EQ(lastOperation->JSONError()->domain(), kJsonParserErrorDomain);
    EXPECT_TRUE(lastOperation->error()->isEqual(*lastOperation->JSONError()));
}

TEST_F(NKJSONRequestOperationTest, a_failed_status_hands_the_parsed_body_to_the_failure)
{
    server.reply("/broken", Reply::json(R"({"error":"boom"})", 500));
    // The status failure wins, but the body is still parsed and handed to the failure block with
    // the 500 response.
    JSONResult result = load("/broken");
    ASSERT_EQ(result.failures, 1);
    EXPECT_EQ(result.status, 500);
    EXPECT_EQ(result.error->domain(), "NetKitErrorDomain");
    EXPECT_EQ(result.error->code(), -1011);
    EXPECT_EQ(result.error->localizedDescription(), "Expected status code in (200-299), got 500");
    EXPECT_EQ(result.JSON, ns::Value(ns::Dictionary{{"error", "boom"}}));
    // The body was readable: no JSON error besides the HTTP one.
    EXPECT_FALSE(lastOperation->JSONError());
}

TEST_F(NKJSONRequestOperationTest, a_reply_of_another_type_fails_as_undecodable)
{
    // Reply::text sends text/plain, which is none of the three JSON types; the message lists those
    // types in sorted order.
    server.reply("/page", Reply::text("<html></html>"));
    JSONResult result = load("/page");
    ASSERT_EQ(result.failures, 1);
    EXPECT_EQ(result.error->code(), -1016);
    EXPECT_EQ(result.error->localizedDescription(),
              "Expected content type {(application/json, text/javascript, text/json)}, got "
              "text/plain");
}

TEST_F(NKJSONRequestOperationTest, the_convenience_constructor_makes_the_class_asked_for)
{
    server.reply("/doc", Reply::json("[true]"));
    JSONResult result = load<StrictJSONOperation>("/doc");
    EXPECT_EQ(result.successes, 1);
    // The cast shows that the convenience constructor built the subclass asked for, not the base
    // class.
    EXPECT_TRUE(std::dynamic_pointer_cast<StrictJSONOperation>(lastOperation));
    EXPECT_EQ(result.JSON, ns::Value(ns::Array{true}));
}

TEST(NKJSONRequestOperation, claims_json_paths_exactly_and_requests_that_accept_json)
{
    struct Case {
        std::string url;
        std::optional<std::string> accept;
        bool claimed;
    };
    // A path claims the request only with a ".json" extension, matched case-sensitively, with the
    // query ignored. An Accept naming any JSON type claims the request whatever the path, while
    // application/jsonx does not.
    const Case cases[] = {
        {"http://h/a/data.json", std::nullopt, true},
        {"http://h/a/data.json?x=1", std::nullopt, true},
        {"http://h/a/data.JSON", std::nullopt, false},
        {"http://h/a/data.jsonp", std::nullopt, false},
        {"http://h/a/data", std::nullopt, false},
        {"http://h/a/data", "text/html, text/javascript;q=0.5", true},
        {"http://h/a/data.JSON", "application/json", true},
        {"http://h/a/data", "application/jsonx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " / " + c.accept.value_or("no Accept"));
        ns::MutableURLRequest request(ns::URL::URLWithString(c.url));
        request.setValue(c.accept, "Accept");
        // The static method and the class object must agree in every case.
        EXPECT_EQ(NKJSONRequestOperation::canProcessRequest(request), c.claimed);
        EXPECT_EQ(NKJSONRequestOperation::classObject().canProcessRequest(request), c.claimed);
    }
    EXPECT_EQ(NKJSONRequestOperation::acceptableContentTypes(),
              (std::set<std::string>{"application/json", "text/json", "text/javascript"}));
}

TEST_F(NKJSONRequestOperationTest, a_client_runs_only_the_requests_it_claims_as_json)
{
    server.reply("/data.json", Reply::json(R"({"a":1})"));
    server.reply("/data", Reply::json(R"({"a":1})"));
    auto client = NKHTTPClient::clientWithBaseURL(*ns::URL::URLWithString(server.baseURL()));
    // Registration must succeed; after it the client uses the JSON class for requests it claims
    // and a plain operation for the rest.
    ASSERT_TRUE(client->registerHTTPOperationClass(NKJSONRequestOperation::classObject()));

    std::vector<ns::Value> objects;
    auto success = [&](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& object) {
        objects.push_back(object);
    };
    // No failure block; only successes are collected, one request at a time.
    client->getPath("data.json", std::nullopt, success, nullptr);
    runMainLoopUntil([&] { return objects.size() == 1; });
    client->getPath("data", std::nullopt, success, nullptr);
    runMainLoopUntil([&] { return objects.size() == 2; });

    EXPECT_EQ(objects[0], ns::Value(ns::Dictionary{{"a", int64_t(1)}}));
    // Neither ".json" nor an "Accept" naming JSON: a plain operation, the raw bytes.
    EXPECT_EQ(objects[1], ns::Value(ns::Data::fromString(R"({"a":1})")));
}
