#pragma once

// devserver::NewsServer answers the news module's paths on a devserver::Server, under a base
// path ("/" or, say, "/api/"), keeping its articles and their share counts in SQLite, so that
// tests and the demo can page through articles, open one and count shares. Its rules are simple
// and its own: the app must never depend on them. Failures are the test fixture's business: it
// replaces a path's reply with Server::reply().
//
// Every news path takes a POST with a form body ("%XX" escapes and "+" are decoded); replies are
// JSON objects with "status" (0, or kNewsStatusBadField naming the field in "message", or
// kNewsStatusNoArticle):
//
//   news/tag_list/        {"status":0,"tag_list":[{"经期":["痛经","经期护理","月经不调"]},...]}
//   news/news_object/     news_id → {"status":0, the article's fields}
//   news/news_list/       start_news_id, request_type, request_count, request_tag (optional)
//                         → {"status":0,"news_list":[articles, highest id first]}
//                         "forward" from 0: the newest request_count articles; "forward" from N:
//                         every article above N; "back" from N: at most request_count articles
//                         below N. A request_tag keeps the articles whose tag contains it.
//   news/get_share_count/ news_id_list ("3,7,12") → {"status":0,"count":["5","0","2"]}, one
//                         text per id, "0" for an unknown one
//   news/add_share_count/ news_id → {"status":0}, the article's count one higher
//
// An article: {"id":12,"title":"…","describe":"…","thumbnails":"<base>news/thumb/12.png",
// "timestamp":"2015-01-23","url":"<base>news/page/12?lang=<language>","tag":"痛经,叶酸"}.
// "news/thumb/<id>.png" answers a small PNG of the article's keyword group's colour, and
// "news/page/<id>" a tiny HTML page with the title and summary (any method).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

class Server;

inline constexpr int kNewsStatusOK = 0;
inline constexpr int kNewsStatusBadField = 10001;
inline constexpr int kNewsStatusNoArticle = 10003;

/// The articles a new database is seeded with: ids 1 to this, newest (highest id) last.
inline constexpr int kNewsSeededArticleCount = 45;

struct NewsArticle {
    int id = 0;
    std::string title;
    std::string summary;
    /// "yyyy-MM-dd"
    std::string date;
    /// The article's keywords, joined by ",".
    std::string tag;
    int shareCount = 0;
};

class NewsServer {
public:
    /// The keyword groups the server answers: heading keyword, keywords.
    using KeywordGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;

    /// Opens (or creates and seeds) the database at `databasePath` (":memory:" for one kept in
    /// memory) and answers the news paths under `basePath` on `server`. Throws
    /// std::runtime_error naming the path when the database cannot be opened or set up.
    NewsServer(Server& server, const std::string& databasePath, std::string basePath = "/");
    /// Requests still arriving afterwards are answered with HTTP 503.
    ~NewsServer();
    NewsServer(const NewsServer&) = delete;
    NewsServer& operator=(const NewsServer&) = delete;

    /// The base path, beginning and ending with "/".
    const std::string& basePath() const;
    /// The server's URL with the base path: what the app is given as the news base URL.
    std::string baseURL() const;
    /// The path of a news request: basePath() + "news/" + name + "/".
    std::string path(std::string_view name) const;

    /// The stored article, or none.
    std::optional<NewsArticle> article(int id) const;
    static const KeywordGroups& keywordGroups();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace devserver
