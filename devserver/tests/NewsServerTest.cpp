/*
 * Exercises NewsServer over real HTTP against a Server on a local port: paging the article list
 * forward and back from an id, filtering by tag, share counts kept in a database file across
 * instances, keyword groups, single articles, PNG thumbnails and HTML pages. The fixture gives
 * each test a fresh Server and a NewsServer on an in-memory database under base path "/api". The
 * helper post sends a raw body and returns the JSON reply as a dictionary, and ids pulls the
 * article ids out of a list reply. Expected id sequences come from range and tagged, so they
 * follow the seeded data rather than fixed lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <httplib.h>

#include "Libs/Json/JsonParser.h"
#include "coregraphics/ImageCodec.h"
#include "devserver/NewsServer.h"
#include "devserver/Server.h"
#include "foundation/Sandbox.h"

using devserver::NewsServer;
using devserver::Server;

namespace {

// Posts the body as it stands (the news client sends no form type either).
ns::Dictionary post(const Server& server, const std::string& path, const std::string& body)
{
    httplib::Client client("127.0.0.1", server.port());
    auto result = client.Post(path, body, "");
    // A failed connection records a non-fatal failure and returns an empty dictionary, so the test
    // goes on and its later expectations fail on their own.
    if (!result) {
        ADD_FAILURE() << "no answer from " << path;
        return {};
    }
    // The body is parsed even when the status is not 200, so a JSON error reply still reaches the
    // caller's checks.
    EXPECT_EQ(result->status, 200) << result->body;
    JsonParser parser;
    ns::Value parsed = parser.objectWithString(result->body);
    // Anything that does not parse to a JSON object, such as an array, a bare string or a parse
    // failure, counts as a failure.
    if (!parsed.isDictionary()) {
        ADD_FAILURE() << "not a JSON object: " << result->body;
        return {};
    }
    return parsed.asDictionary();
}

// Returns the "id" of each entry of the reply's "news_list" array, in reply order. An absent key
// or a non-array value gives an empty vector, which is how an empty page is compared.
std::vector<long long> ids(const ns::Dictionary& reply)
{
    std::vector<long long> found;
    if (const ns::Array* list =
            reply.find("news_list") ? reply.find("news_list")->ifArray() : nullptr) {
        for (const ns::Value& article : *list)
            found.push_back(article["id"].integerValue());
    }
    return found;
}

// Counts down from `from` to `downTo` inclusive. When `from` is below `downTo` the result is
// empty: range(45, 46) and range(0, 1) both stand for a page with nothing in it.
std::vector<long long> range(long long from, long long downTo)
{
    std::vector<long long> values;
    for (long long id = from; id >= downTo; --id)
        values.push_back(id);
    return values;
}

class NewsServerTest : public ::testing::Test {
protected:
    // Builds the list request form from the arguments. tagField is appended verbatim, so callers
    // pass "&request_tag=..." with its leading ampersand, or nothing to leave the field out.
    ns::Dictionary page(const std::string& type, int start, int count,
                        const std::string& tagField = "")
    {
        return post(server, news.path("news_list"),
                    "token=t&app_type=Quorvane&start_news_id=" + std::to_string(start) +
                        "&request_type=" + type + "&request_count=" + std::to_string(count) +
                        tagField + "&cache_news_id=&language=zh-Hans");
    }
    // The seeded ids whose tag contains `tag`, highest first, among those `keep` accepts.
    std::vector<long long> tagged(const std::string& tag, auto keep)
    {
        std::vector<long long> found;
        // Walks from the seeded count down to 1, so results come out highest first like the
        // server's pages. The match is a substring search, so an article with two comma-separated
        // keywords matches either one. It relies on article() returning a value for every seeded
        // id.
        for (int id = devserver::kNewsSeededArticleCount; id >= 1; --id) {
            if (news.article(id)->tag.find(tag) != std::string::npos && keep(id))
                found.push_back(id);
        }
        return found;
    }

    // Members are built in declaration order, so the Server exists before NewsServer registers its
    // paths on it, and it is destroyed after.
    Server server;
    NewsServer news{server, ":memory:", "/api"};
};

} // namespace

TEST_F(NewsServerTest, pages_run_forward_and_back_from_an_id_and_filter_by_tag)
{
    // The base path is given without a trailing slash and comes back with one.
    EXPECT_EQ(news.basePath(), "/api/");
    // Forward from 0 starts at the newest of the 45 seeded articles: 20 asked for gives 45 down to
    // 26.
    EXPECT_EQ(ids(page("forward", 0, 20)), range(45, 26));
    EXPECT_EQ(ids(page("forward", 0, 5)), range(45, 41));
    // Newer than an id: every one of them.
    EXPECT_EQ(ids(page("forward", 20, 5)), range(45, 21));
    // Forward from the newest id finds nothing newer, so range(45, 46) is empty.
    EXPECT_EQ(ids(page("forward", 45, 20)), range(45, 46));
    // Back from an id returns ids below it, up to the count: from 26, 25 down to 6; from 6, only
    // five remain; from 1, none.
    EXPECT_EQ(ids(page("back", 26, 20)), range(25, 6));
    EXPECT_EQ(ids(page("back", 6, 20)), range(5, 1));
    EXPECT_EQ(ids(page("back", 1, 20)), range(0, 1));

    auto all = [](int) { return true; };
    // Forward from 0 with a tag is expected to return every article carrying that tag, highest
    // first.
    EXPECT_EQ(ids(page("forward", 0, 20, "&request_tag=痛经")), tagged("痛经", all));
    auto older = tagged("叶酸", [](int id) { return id < 30; });
    // At least three must match below 30, so the page of two is cut by the count and not by
    // running out of articles.
    ASSERT_GT(older.size(), 2u);
    older.resize(2);
    EXPECT_EQ(ids(page("back", 30, 2, "&request_tag=叶酸")), older);
    // An empty request_tag is treated as no filter: 50 asked for returns all 45.
    EXPECT_EQ(ids(page("forward", 0, 50, "&request_tag=")).size(), 45u) << "an empty tag keeps all";
    EXPECT_TRUE(ids(page("forward", 0, 20, "&request_tag=lh试纸")).empty()) << "case counts";
    // "%26" decodes to "&", so "a&b" arrives as one tag value rather than splitting off a field
    // "b", and no article matches it.
    EXPECT_EQ(ids(page("forward", 0, 20, "&request_tag=a%26b")), std::vector<long long>{});

    // One article in full.
    auto reply = page("back", 13, 1);
    // Back from 13 with a count of 1 gives article 12 alone.
    ASSERT_EQ(ids(reply), std::vector<long long>{12});
    ns::Value article = reply["news_list"][0];
    auto stored = news.article(12);
    EXPECT_EQ(article["title"], ns::Value(stored->title));
    // The reply's "describe" field carries the stored summary.
    EXPECT_EQ(article["describe"], ns::Value(stored->summary));
    EXPECT_EQ(article["tag"], ns::Value(stored->tag));
    EXPECT_EQ(article["timestamp"], ns::Value("2015-01-12"));
    // Thumbnail and page links are absolute URLs built with server.url under the base path. The
    // page link carries the request's language as its lang query.
    EXPECT_EQ(article["thumbnails"], ns::Value(server.url("/api/news/thumb/12.png")));
    EXPECT_EQ(article["url"], ns::Value(server.url("/api/news/page/12?lang=zh-Hans")));
    // 12 is a multiple of three, so it is one of the articles with two keywords.
    EXPECT_NE(stored->tag.find(','), std::string::npos) << "every third article has two keywords";

    // These bodies have an unknown request_type, no start_news_id, and a start id that is not a
    // number. Each is answered with HTTP 200 and the bad-field code in the JSON "status".
    for (const char* bad : {"request_type=sideways&start_news_id=0&request_count=20",
                            "request_type=back&request_count=20",
                            "request_type=back&start_news_id=x&request_count=20"}) {
        EXPECT_EQ(post(server, news.path("news_list"), bad)["status"],
                  ns::Value(devserver::kNewsStatusBadField))
            << bad;
    }
}

TEST_F(NewsServerTest, share_counts_are_kept_between_requests_and_restarts)
{
    // The file may outlive the test, so `before` is read from the store rather than assumed to be
    // zero.
    std::string file = ns::Sandbox::documentsDirectory() + "/news-server.sqlite";
    int before = 0;
    {
        // A second NewsServer shares the fixture's Server under its own base path, given here with
        // the trailing slash.
        NewsServer kept(server, file, "/kept/");
        auto counts = [&](const std::string& list) {
            return post(server, kept.path("get_share_count"),
                        "token=t&news_id_list=" + list + "&app_type=Quorvane&language=en")["count"];
        };
        before = kept.article(3)->shareCount;
        // Counts come back as strings, one per listed id in list order. The unknown id 999 and the
        // non-numeric "x" both give "0" rather than an error.
        ns::Array expected{std::to_string(before), "0", "0",
                           std::to_string(kept.article(7)->shareCount)};
        EXPECT_EQ(counts("3,999,x,7"), ns::Value(expected));
        // An empty id list gives an empty array.
        EXPECT_EQ(counts(""), ns::Value(ns::Array()));

        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(post(server, kept.path("add_share_count"), "token=t&news_id=3")["status"],
                      ns::Value(0));
        EXPECT_EQ(counts("3")[0], ns::Value(std::to_string(before + 2)));
        // An unknown id gives kNewsStatusNoArticle, while a missing news_id gives
        // kNewsStatusBadField.
        EXPECT_EQ(post(server, kept.path("add_share_count"), "news_id=999")["status"],
                  ns::Value(devserver::kNewsStatusNoArticle));
        EXPECT_EQ(post(server, kept.path("add_share_count"), "token=t")["status"],
                  ns::Value(devserver::kNewsStatusBadField));
    }
    // The inner scope has ended, so `kept` is destroyed before the same file is opened again. The
    // count read here comes from what was written to the file.
    NewsServer reopened(server, file, "/kept/");
    EXPECT_EQ(reopened.article(3)->shareCount, before + 2);
}

TEST_F(NewsServerTest, keyword_groups_single_articles_thumbnails_and_pages)
{
    auto groups = post(server, news.path("tag_list"), "token=t&app_type=Quorvane&language=en");
    EXPECT_EQ(groups["status"], ns::Value(0));
    // tag_list holds one entry per keyword group. Each entry is an object mapping the group name
    // to its keywords.
    ASSERT_EQ(groups["tag_list"].asArray().size(), NewsServer::keywordGroups().size());
    EXPECT_EQ(groups["tag_list"][0]["经期"][0], ns::Value("痛经"));

    // "%34%30" percent-decodes to "40", so the field is decoded before it is read as an integer.
    auto single = post(server, news.path("news_object"),
                       "news_id=%34%30&token=t&app_type=Quorvane&language=en");
    EXPECT_EQ(single["status"], ns::Value(0));
    EXPECT_EQ(single["id"], ns::Value(40));
    EXPECT_EQ(single["title"], ns::Value(news.article(40)->title));
    // 46 is one past the 45 seeded articles.
    EXPECT_EQ(post(server, news.path("news_object"), "news_id=46")["status"],
              ns::Value(devserver::kNewsStatusNoArticle));

    httplib::Client client("127.0.0.1", server.port());
    auto thumbnail = client.Get("/api/news/thumb/12.png");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->status, 200);
    EXPECT_EQ(thumbnail->get_header_value("Content-Type"), "image/png");
    // error is filled only on failure, so the message below is built only when decoding failed.
    std::optional<ns::Error> error;
    auto decoded = cg::decodeImage(ns::Data::fromString(thumbnail->body), &error);
    ASSERT_TRUE(decoded) << error->localizedDescription();
    EXPECT_EQ(decoded->bitmap->width(), 16);
    // Both an unknown id and a name not ending in ".png" answer 404.
    EXPECT_EQ(client.Get("/api/news/thumb/99.png")->status, 404);
    EXPECT_EQ(client.Get("/api/news/thumb/12.jpg")->status, 404);

    auto html = client.Get("/api/news/page/12?lang=en");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->status, 200);
    EXPECT_NE(html->body.find(news.article(12)->title), std::string::npos);
    // The page's lang attribute follows the lang query.
    EXPECT_NE(html->body.find("lang=\"en\""), std::string::npos);
    // Outside the base path nothing answers.
    EXPECT_EQ(client.Post("/news/tag_list/", "", "")->status, 404);
}
