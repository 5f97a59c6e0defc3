/*
 * Exercises NewsWebServices against a devserver NewsServer through one fixture. SetUp sets the
 * device language, the base URL and the token in Common, makes the service, and attaches a
 * Recorder as its delegate. Recorder turns every delegate callback into a Call and notes whether
 * it arrived off both the main thread and the URL loading thread; it guards its list with a mutex
 * because callbacks arrive on other threads. send() runs one request, pumps the main loop until
 * the request has let go of the service, and returns only the calls added meanwhile. The tests
 * check URL joining, body encoding, the outcome of each kind of reply, how replies become records,
 * how long objects stay alive, and the bundle's environment lookup.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/NewsServer.h"
#include "devserver/Server.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/Thread.h"
#include "foundation/URLConnection.h"
#include "foundation/URLError.h"
#include "foundation/UserDefaults.h"
#include "news/Common.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsKeyWords.h"
#include "news/NewsWebServices.h"
#include "news/NewsWebServicesDelegate.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

using devserver::Reply;

namespace {

// The '+' must go out escaped, so every body begins "token=t0k%2Bn".
constexpr const char* kToken = "t0k+n";
// SetUp stores this as the only AppleLanguages entry. It then appears as the language field of
// every body and in the query of detail URLs.
constexpr const char* kLanguage = "zh-Hans-CN";

// One delegate operation as it arrived.
struct Call {
    std::string operation;
    std::optional<ns::Error> error;
    std::vector<std::shared_ptr<NewsKeyWords>> groups;
    // Held as ArticleRecord so that both News and KeyWordsNews pages fit in one field.
    std::vector<std::shared_ptr<ArticleRecord>> articles;
    ns::Array counts;
    std::string requestType;
    // Neither the main thread nor the loading thread: the request's own queue.
    bool onRequestQueue = false;
};

class Recorder : public NewsWebServicesDelegate {
public:
    // Returns a copy taken under the lock, so a test can read it while callbacks are still
    // arriving.
    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    void getKeyWordsListSuccess(const std::vector<std::shared_ptr<NewsKeyWords>>& list) override
    {
        Call call = named("getKeyWordsListSuccess");
        call.groups = list;
        record(std::move(call));
    }
    void getKeyWordsListFailed(const ns::Error& error) override
    {
        record(failed("getKeyWordsListFailed", error));
    }
    void getNewsByNewsIDSuccess(const std::shared_ptr<News>& news) override
    {
        Call call = named("getNewsByNewsIDSuccess");
        // A single article is kept as a one-element articles list.
        call.articles = {news};
        record(std::move(call));
    }
    void getNewsByNewsIDFailed(const ns::Error& error) override
    {
        record(failed("getNewsByNewsIDFailed", error));
    }
    void getNewsSuccess(const std::vector<std::shared_ptr<News>>& list,
                        const std::string& request_type) override
    {
        // The iterator-range constructor converts each News pointer to an ArticleRecord pointer.
        record(page("getNewsSuccess", {list.begin(), list.end()}, request_type));
    }
    void getNewsFailed(const std::optional<ns::Error>& error) override
    {
        record(failed("getNewsFailed", error));
    }
    void getKeyWordNewsSuccess(const std::vector<std::shared_ptr<KeyWordsNews>>& list,
                               const std::string& request_type) override
    {
        record(page("getKeyWordNewsSuccess", {list.begin(), list.end()}, request_type));
    }
    void getKeyWordNewsFailed(const std::optional<ns::Error>& error) override
    {
        record(failed("getKeyWordNewsFailed", error));
    }
    void getShareCountOfNewsSuccess(const ns::Array& counts) override
    {
        Call call = named("getShareCountOfNewsSuccess");
        call.counts = counts;
        record(std::move(call));
    }
    void getShareCountOfNewsFailed(const ns::Error& error) override
    {
        record(failed("getShareCountOfNewsFailed", error));
    }
    void addShareCountOfNewsSuccess() override { record(named("addShareCountOfNewsSuccess")); }
    void addShareCountOfNewsFailed(const ns::Error& error) override
    {
        record(failed("addShareCountOfNewsFailed", error));
    }

private:
    static Call named(std::string operation)
    {
        Call call;
        call.operation = std::move(operation);
        return call;
    }
    // The error is optional because page failures may report none.
    static Call failed(std::string operation, std::optional<ns::Error> error)
    {
        Call call = named(std::move(operation));
        call.error = std::move(error);
        return call;
    }
    static Call page(std::string operation, std::vector<std::shared_ptr<ArticleRecord>> articles,
                     std::string requestType)
    {
        Call call = named(std::move(operation));
        call.articles = std::move(articles);
        call.requestType = std::move(requestType);
        return call;
    }
    void record(Call call)
    {
        // Worked out on the calling thread before locking. It is true only when the callback runs
        // neither on the main thread nor on URLConnection's loading thread.
        call.onRequestQueue = !ns::Thread::isMainThread() &&
                              ns::Thread::current() != ns::URLConnection::loadingThread();
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    // Mutable so that the const calls() can take the lock.
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

class NewsWebServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the service is made; deviceLanguage later returns this value.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{kLanguage}, "AppleLanguages");
        useBaseURL(news.baseURL());
        // Set before make(), because a service keeps the token Common held when it was made.
        Common::shareInstance()->setToken(kToken);
        service = NewsWebServices::make();
        service->setDelegate(recorder);
    }

    static void useBaseURL(const std::string& text)
    {
        Common::shareInstance()->setWebUrl(ns::URL::URLWithString(text));
    }

    // Pumps until every request sent so far has been answered and reported (or dropped):
    // each one holds the service until then.
    void finish(const std::shared_ptr<NewsWebServices>& which)
    {
        // Each request in flight holds a reference to the service. A use count of 1 means only the
        // caller's pointer is left. The wait's result is not checked, so a timeout shows up only
        // in the assertions that follow.
        ns::testing::runMainLoopUntil([&] { return which.use_count() == 1; });
    }
    std::vector<Call> send(const std::function<void(NewsWebServices&)>& request)
    {
        size_t before = recorder->calls().size();
        request(*service);
        finish(service);
        auto calls = recorder->calls();
        // Slices off the calls that came before. With 3 calls before and 4 after, one call is
        // returned.
        return {calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()};
    }
    // The one request the server received since the log was cleared.
    devserver::LoggedRequest onlyRequest()
    {
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        // Still expects exactly one request, but returns an empty LoggedRequest when none arrived,
        // so later field checks fail instead of reading past the end.
        return requests.empty() ? devserver::LoggedRequest() : requests.front();
    }

    devserver::Server server;
    // Mounted under "/api/" on the shared server, with an in-memory store.
    devserver::NewsServer news{server, ":memory:", "/api/"};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NewsWebServices> service;
};

// Joins the operation names with commas, for example "a,b". No calls give "", which the share rows
// of the outcome table rely on.
std::string operations(const std::vector<Call>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += (text.empty() ? "" : ",") + call.operation;
    return text;
}

} // namespace

TEST_F(NewsWebServicesTest, request_urls_join_news_paths_to_the_base_url_read_for_each_request)
{
    // Mounted at "/" so that a base URL with no path also reaches a server that answers.
    devserver::NewsServer rootNews(server, ":memory:", "/");
    struct Case {
        std::string baseURL;
        std::string path;
    };
    // With or without a trailing slash, the base and the news path are joined with exactly one
    // slash.
    const Case cases[] = {
        {server.baseURL(), "/news/tag_list/"},
        {server.baseURL() + "/", "/news/tag_list/"},
        {server.baseURL() + "/api", "/api/news/tag_list/"},
        {server.baseURL() + "/api/", "/api/news/tag_list/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseURL);
        server.clearLog();
        useBaseURL(c.baseURL);
        auto calls = send([](NewsWebServices& s) { s.getKeyWordsList(NewsWebServices::kAppType); });
        EXPECT_EQ(onlyRequest().path, c.path);
        EXPECT_EQ(onlyRequest().method, "POST");
        EXPECT_EQ(operations(calls), "getKeyWordsListSuccess");
    }

    // Without a base URL the request fails on its queue and reaches no server.
    server.clearLog();
    // With no base URL the failure is reported with kBadURL on the request queue, and the server
    // receives nothing.
    Common::shareInstance()->setWebUrl(std::nullopt);
    auto calls = send([](NewsWebServices& s) { s.getKeyWordsList(NewsWebServices::kAppType); });
    ASSERT_EQ(operations(calls), "getKeyWordsListFailed");
    EXPECT_EQ(calls[0].error->code(), ns::URLErrorCode::kBadURL);
    EXPECT_TRUE(calls[0].onRequestQueue);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NewsWebServicesTest, bodies_hold_their_fields_in_order_with_four_characters_escaped)
{
    const std::string common = std::string("token=t0k%2Bn");
    const std::string language = std::string("&language=") + kLanguage;
    struct Case {
        const char* name;
        std::function<void(NewsWebServices&)> request;
        std::string path;
        std::string body;
    };
    // The field order is fixed. news_id comes first for one article. Then come token and app_type;
    // for pages also start_news_id, request_type, request_count, an optional request_tag and
    // cache_news_id; and language last. getLeatestNews sends "forward", getNewsFrom sends "back",
    // and getNews sends its type unchanged. The three-argument overloads leave request_tag out,
    // while the four-argument ones send it even when it is empty. Only +, &, = and % are escaped;
    // spaces, commas and Chinese text go out as they are.
    const Case cases[] = {
        {"keyword groups", [](auto& s) { s.getKeyWordsList("Quorvane"); }, "tag_list",
         common + "&app_type=Quorvane" + language},
        {"one article", [](auto& s) { s.getNewsByNewsID(12); }, "news_object",
         "news_id=12&" + common + "&app_type=Quorvane" + language},
        {"newest page", [](auto& s) { s.getLeatestNews(0, 20, ""); }, "news_list",
         common +
             "&app_type=Quorvane&start_news_id=0&request_type=forward&request_count=20"
             "&cache_news_id=" +
             language},
        {"newest page of an empty tag", [](auto& s) { s.getLeatestNews(0, 20, "", ""); },
         "news_list",
         common +
             "&app_type=Quorvane&start_news_id=0&request_type=forward&request_count=20"
             "&request_tag=&cache_news_id=" +
             language},
        {"older page of a Chinese tag", [](auto& s) { s.getNewsFrom(30, 20, "痛经", "31,32"); },
         "news_list",
         common +
             "&app_type=Quorvane&start_news_id=30&request_type=back&request_count=20"
             "&request_tag=痛经&cache_news_id=31,32" +
             language},
        {"older page", [](auto& s) { s.getNewsFrom(30, 20, "45,44"); }, "news_list",
         common +
             "&app_type=Quorvane&start_news_id=30&request_type=back&request_count=20"
             "&cache_news_id=45,44" +
             language},
        {"a tag that would break the form", [](auto& s) { s.getNewsFrom(30, 20, "a&b", ""); },
         "news_list",
         common +
             "&app_type=Quorvane&start_news_id=30&request_type=back&request_count=20"
             "&request_tag=a%26b&cache_news_id=" +
             language},
        {"any app type and values",
         [](auto& s) { s.getNews("Other app", -5, 3, "back", "x=y%z", "1"); }, "news_list",
         common +
             "&app_type=Other app&start_news_id=-5&request_type=back&request_count=3"
             "&request_tag=x%3Dy%25z&cache_news_id=1" +
             language},
        {"share counts", [](auto& s) { s.getShareCountOfNews("Quorvane", "3,7"); },
         "get_share_count", common + "&news_id_list=3,7&app_type=Quorvane" + language},
        {"a share", [](auto& s) { s.addShareCountOfNews("Quorvane", 7); }, "add_share_count",
         common + "&news_id=7&app_type=Quorvane" + language},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        auto calls = send(c.request);
        auto request = onlyRequest();
        EXPECT_EQ(request.path, news.path(c.path));
        EXPECT_EQ(request.body, c.body);
        // A missing Content-Type header shows the service adds no header of its own.
        EXPECT_FALSE(request.header("Content-Type")) << "the request sets no field of its own";
        EXPECT_EQ(calls.size(), 1u);
    }

    // The stand-in reads the escaped values back.
    server.clearLog();
    send([](auto& s) { s.getNewsFrom(30, 20, "a&b+c", ""); });
    // parseFormFields undoes the escaping. Index 0 is the token and index 5 is request_tag,
    // counting token, app_type, start_news_id, request_type and request_count before it.
    auto fields = devserver::parseFormFields(onlyRequest().body);
    EXPECT_EQ(fields.at(0), (std::pair<std::string, std::string>{"token", kToken}));
    EXPECT_EQ(fields.at(5), (std::pair<std::string, std::string>{"request_tag", "a&b+c"}));
    EXPECT_EQ(service->deviceLanguage(), kLanguage);

    // The token is the one Common held when the service was made; none goes as empty text.
    Common::shareInstance()->setToken(std::nullopt);
    auto tokenless = NewsWebServices::make();
    Common::shareInstance()->setToken("later");
    server.clearLog();
    tokenless->getKeyWordsList("Quorvane");
    finish(tokenless);
    // This service was made while Common held no token, so it sends an empty token even though
    // Common now holds "later".
    EXPECT_EQ(onlyRequest().body, std::string("token=&app_type=Quorvane") + language);
    server.clearLog();
    // The fixture's service was made with kToken and keeps sending it, whatever Common holds now.
    send([](auto& s) { s.getKeyWordsList("Quorvane"); });
    EXPECT_EQ(onlyRequest().body, common + "&app_type=Quorvane" + language);
}

// Each request meets four replies in turn: a success, status 7, a non-JSON 503 page, and a
// connection closed without an answer. An empty outcome means no callback at all, as with status 7
// on the share requests.
TEST_F(NewsWebServicesTest, each_reply_reaches_its_callback_on_the_request_queue)
{
    ns::testing::LogCapture log;
    struct Request {
        const char* path;
        std::function<void(NewsWebServices&)> send;
        // The operations for: status 0, status 7, a reply that is not JSON, no answer.
        const char* outcomes[4];
    };
    const Request requests[] = {
        {"tag_list",
         [](auto& s) { s.getKeyWordsList("Quorvane"); },
         {"getKeyWordsListSuccess", "getKeyWordsListSuccess", "getKeyWordsListFailed",
          "getKeyWordsListFailed"}},
        {"news_object",
         [](auto& s) { s.getNewsByNewsID(12); },
         {"getNewsByNewsIDSuccess", "getNewsByNewsIDFailed", "getNewsByNewsIDFailed",
          "getNewsByNewsIDFailed"}},
        {"news_list",
         [](auto& s) { s.getLeatestNews(0, 20, ""); },
         {"getNewsSuccess", "getNewsSuccess", "getNewsFailed", "getNewsFailed"}},
        {"news_list",
         [](auto& s) { s.getNewsFrom(30, 20, "痛经", ""); },
         {"getKeyWordNewsSuccess", "getKeyWordNewsSuccess", "getKeyWordNewsFailed",
          "getKeyWordNewsFailed"}},
        {"get_share_count",
         [](auto& s) { s.getShareCountOfNews("Quorvane", "1,2"); },
         {"getShareCountOfNewsSuccess", "", "getShareCountOfNewsFailed",
          "getShareCountOfNewsFailed"}},
        {"add_share_count",
         [](auto& s) { s.addShareCountOfNews("Quorvane", 1); },
         {"addShareCountOfNewsSuccess", "", "addShareCountOfNewsFailed",
          "addShareCountOfNewsFailed"}},
    };
    // The status-7 reply carries the fields of every request type, so only the status can decide
    // the outcome.
    const Reply failures[] = {
        Reply::json(R"({"status":7,"tag_list":[{"经期":["痛经"]}],"news_list":[{"id":3}],)"
                    R"("count":["1","2"]})"),
        Reply::text("<html>busy</html>", 503),
        Reply::closeWithoutAnswer(),
    };
    int round = 0;
    for (const auto& request : requests) {
        SCOPED_TRACE(request.outcomes[0]);
        // A stand-in of its own answers first; then the fixture replaces its reply with each
        // failure.
        devserver::NewsServer own(server, ":memory:", "/round" + std::to_string(round++) + "/");
        useBaseURL(own.baseURL());
        auto success = send(request.send);
        ASSERT_EQ(operations(success), request.outcomes[0]);
        EXPECT_TRUE(success[0].onRequestQueue);
        EXPECT_FALSE(success[0].error);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Replaces the reply for this request's path. Each later failure overrides the one
            // before.
            server.reply(own.path(request.path), failures[i]);
            auto calls = send(request.send);
            ASSERT_EQ(operations(calls), request.outcomes[i + 1]);
            if (calls.empty())
                continue;
            EXPECT_TRUE(calls[0].onRequestQueue);
            bool pageRequest = std::string(request.path) == "news_list";
            if (i == 0 && std::string(request.path) == "tag_list") {
                // Keyword groups are read whatever the status says.
                ASSERT_EQ(calls[0].groups.size(), 1u);
                EXPECT_EQ(calls[0].groups[0]->mainKeyWord(), "经期");
                EXPECT_FALSE(calls[0].error);
            } else if (i == 0 && pageRequest) {
                // A status other than 0 is an empty page of the type sent.
                EXPECT_TRUE(calls[0].articles.empty());
                // getNewsSuccess comes from getLeatestNews, which sends "forward"; the keyword
                // page comes from getNewsFrom, which sends "back".
                EXPECT_EQ(calls[0].requestType,
                          calls[0].operation == "getNewsSuccess" ? "forward" : "back");
            } else if (i == 0) {
                ASSERT_TRUE(calls[0].error);
                // news_object reports status 7 as an error in the service's status domain, with
                // the status as its code.
                EXPECT_EQ(calls[0].error->domain(), NewsWebServices::kStatusErrorDomain);
                EXPECT_EQ(calls[0].error->code(), 7);
            } else if (i == 1) {
                // An unreadable page is reported without an error; the others with the parser's.
                EXPECT_EQ(calls[0].error.has_value(), !pageRequest);
            } else {
                ASSERT_TRUE(calls[0].error);
                // A closed connection is reported with an error in the URL error domain.
                EXPECT_EQ(calls[0].error->domain(), ns::kURLErrorDomain);
            }
        }
    }
    // The two share requests log their transport failures.
    size_t logged = 0;
    for (const auto& line : log.lines())
        logged += line.starts_with("Httperror:") && line.ends_with("-1005");
    EXPECT_EQ(logged, 2u);
}

TEST_F(NewsWebServicesTest, replies_become_records)
{
    // A page: the server's fields, no share count yet, unread.
    auto calls = send([](auto& s) { s.getNewsFrom(13, 2, ""); });
    ASSERT_EQ(operations(calls), "getNewsSuccess");
    ASSERT_EQ(calls[0].articles.size(), 2u);
    auto stored = news.article(12);
    auto first = std::dynamic_pointer_cast<News>(calls[0].articles[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->newsID(), 12);
    EXPECT_EQ(first->header(), stored->title);
    EXPECT_EQ(first->introduction(), stored->summary);
    EXPECT_EQ(first->tag(), stored->tag);
    // The thumbnail and detail addresses are built from the base URL. The detail URL also carries
    // the device language as its lang query.
    EXPECT_EQ(first->imgURL()->absoluteString(), news.baseURL() + "news/thumb/12.png");
    EXPECT_EQ(first->detailNewsURL(), news.baseURL() + "news/page/12?lang=" + kLanguage);
    EXPECT_EQ(first->releaseDate(), ns::testing::localDate(2015, 1, 12));
    EXPECT_EQ(first->numOfShared(), 0);
    EXPECT_FALSE(first->isRead());
    EXPECT_EQ(calls[0].articles[1]->newsID(), 11);

    // A tag in the request makes the reply a keyword page: each record is a KeyWordsNews whose tag
    // contains the requested keyword.
    calls = send([](auto& s) { s.getLeatestNews(0, 20, "LH试纸", ""); });
    ASSERT_EQ(operations(calls), "getKeyWordNewsSuccess");
    ASSERT_FALSE(calls[0].articles.empty());
    for (const auto& article : calls[0].articles) {
        EXPECT_TRUE(std::dynamic_pointer_cast<KeyWordsNews>(article));
        EXPECT_NE(article->tag().find("LH试纸"), std::string::npos);
    }

    calls = send([](auto& s) { s.getKeyWordsList("Quorvane"); });
    // The groups keep the server's order. Group 1's main keyword and its keyword at index 3 are
    // compared as sent.
    ASSERT_EQ(calls.at(0).groups.size(), devserver::NewsServer::keywordGroups().size());
    EXPECT_EQ(calls[0].groups[1]->mainKeyWord(), "备孕");
    EXPECT_EQ(calls[0].groups[1]->keyWords().at(3), ns::Value("LH试纸"));

    // Counts: texts as sent, numbers kept, anything else 0.
    server.reply(news.path("get_share_count"),
                 Reply::json(R"({"status":0,"count":["3",5,null,{"n":1}]})"));
    calls = send([](auto& s) { s.getShareCountOfNews("Quorvane", "1,2,3,4"); });
    ASSERT_EQ(operations(calls), "getShareCountOfNewsSuccess");
    // "3" stays text, 5 stays a number, and both null and the object become 0.
    EXPECT_EQ(calls[0].counts, (ns::Array{"3", 5, 0, 0}));

    // One article: the id asked for, whatever the reply says; the rest stays new.
    server.reply(news.path("news_object"),
                 Reply::json(R"({"status":0,"id":99,"title":"T","url":"http://h/p?id=1",)"
                             R"("tag":"痛经","thumbnails":"http://h/t.png","describe":"d",)"
                             R"("timestamp":"2015-01-01","share_count":"5"})"));
    calls = send([](auto& s) { s.getNewsByNewsID(12); });
    ASSERT_EQ(operations(calls), "getNewsByNewsIDSuccess");
    auto single = std::dynamic_pointer_cast<News>(calls[0].articles.at(0));
    ASSERT_TRUE(single);
    // The id is the one requested (12), not the reply's 99. share_count, describe and timestamp
    // are not read, so the share count stays 0, the introduction stays empty and there is no
    // release date.
    EXPECT_EQ(single->newsID(), 12);
    EXPECT_EQ(single->numOfShared(), 0);
    EXPECT_EQ(single->header(), "T");
    EXPECT_EQ(single->detailNewsURL(), "http://h/p?id=1");
    EXPECT_EQ(single->tag(), "痛经");
    EXPECT_EQ(single->imgURL()->absoluteString(), "http://h/t.png");
    EXPECT_EQ(single->introduction(), "");
    EXPECT_FALSE(single->releaseDate());

    // Replies outside what the server sends stop nothing.
    for (const char* odd : {R"([1,2])", R"({"status":0,"tag_list":"none"})",
                            R"({"status":0,"tag_list":[{},"x",{"a":"b","c":["d"]}]})"}) {
        server.reply(news.path("tag_list"), Reply::json(odd));
        calls = send([](auto& s) { s.getKeyWordsList("Quorvane"); });
        EXPECT_EQ(calls.size(), 1u) << odd;
    }
    // Of the last reply's items, only {"a":"b",...} became a group, named "a" with no keywords.
    ASSERT_EQ(calls.at(0).groups.size(), 1u);
    EXPECT_EQ(calls[0].groups[0]->mainKeyWord(), "a");
    EXPECT_TRUE(calls[0].groups[0]->keyWords().empty());
}

TEST_F(NewsWebServicesTest, a_request_keeps_its_service_and_delegate_until_it_is_reported)
{
    std::weak_ptr<Recorder> weakRecorder = recorder;
    std::weak_ptr<NewsWebServices> weakService = service;
    // The reply waits until the test has let go, so the request alone holds both meanwhile.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler blocks until the promise is set. It captures a shared_future by value, so the
    // future stays valid on the server's thread.
    server.handle(news.path("news_object"), [released](const devserver::LoggedRequest&) {
        released.wait();
        return Reply::json(R"({"status":10003})");
    });
    service->getNewsByNewsID(12);
    // Dropping the test's own pointers while the reply is held means only the request can be
    // keeping the service and recorder alive.
    recorder.reset();
    service.reset();
    EXPECT_FALSE(weakRecorder.expired());
    EXPECT_FALSE(weakService.expired());
    release.set_value();
    // Once reported, nothing keeps either alive any more.
    ns::testing::runMainLoopUntil([&] { return weakService.expired() && weakRecorder.expired(); });
    EXPECT_EQ(server.requests(news.path("news_object")).size(), 1u);
}

TEST_F(NewsWebServicesTest, the_environment_comes_from_the_bundle_list)
{
    // The app's bundle names the local stand-in.
    EXPECT_EQ(service->getEnvironment(), "http://127.0.0.1:8080");

    std::string bundle = ns::Sandbox::homeDirectory() + "/Bundle";
    ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(bundle, true));
    ns::Bundle::setMainBundlePath(bundle);
    // An empty bundle directory has no list, so the lookup gives nothing.
    EXPECT_FALSE(service->getEnvironment()) << "no list in the bundle";
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        ns::Dictionary{{"formalEnvironment", news.baseURL()}}, bundle + "/webProList.plist",
        ns::PropertyListFormat::XML));
    // Set again after the list is written, then the lookup returns the list's "formalEnvironment"
    // value.
    ns::Bundle::setMainBundlePath(bundle);
    EXPECT_EQ(service->getEnvironment(), news.baseURL());
}
