/*
 * Serves a small news API for tests from an SQLite file seeded with generated articles. Five JSON
 * endpoints read form fields from the request body, and two more handlers return a thumbnail PNG
 * and an HTML page for each article. The constructor opens and seeds the database, then registers
 * handlers on the given Server that hold only a weak pointer to the shared State, so they answer
 * 503 once the NewsServer is gone. Every database access goes through State under its mutex. Field
 * errors travel as thrown Refusals that answer() turns into JSON status replies.
 */
#include "devserver/NewsServer.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include <sqlite3.h>
#include <zlib.h>

#include "devserver/Database.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

// Created only if absent, so an existing database file keeps its rows, including share counts
// changed by earlier runs.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS articles (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    summary TEXT NOT NULL,
    date TEXT NOT NULL,
    tag TEXT NOT NULL,
    share_count INTEGER NOT NULL DEFAULT 0
);
)sql";

// The order here is the order readArticle reads by index, so changing one means changing the
// other.
constexpr const char* kArticleColumns = "id, title, summary, date, tag, share_count";

// One keyword as shown in the tag list, and the title and summary that seeded articles get for it.
struct Keyword {
    const char* word;
    const char* title;
    const char* summary;
};

// Each keyword group with a title and a summary for the articles of each keyword.
struct Group {
    const char* heading;
    // The thumbnail colour for articles whose first tag is one of this group's keywords.
    std::array<uint8_t, 3> colour;
    std::vector<Keyword> keywords;
};

// Built once on first call; pointers into it taken by allKeywords and KeywordRef stay valid for
// the program's life.
const std::vector<Group>& groups()
{
    // Twelve keywords in all (3 + 4 + 2 + 3), which sets the period of the seed's keyword cycle.
    static const std::vector<Group> kGroups{
        {"经期",
         {0xE8, 0x6A, 0x8E},
         {{"痛经", "缓解痛经的几个小方法", "热敷、休息和清淡饮食，可以让经期好过一些。"},
          {"经期护理", "经期护理要点", "勤换卫生用品，注意保暖，避免剧烈运动。"},
          {"月经不调", "月经不调的常见原因", "作息、压力和体重变化都会影响月经周期。"}}},
        {"备孕",
         {0x7A, 0xB8, 0x5C},
         {{"排卵", "如何判断排卵日", "排卵通常在下次月经前14天左右。"},
          {"叶酸", "备孕为什么要补叶酸", "孕前三个月开始补充叶酸，有助于胎儿发育。"},
          {"基础体温", "基础体温怎么测", "每天清晨醒来后、起床前测量并记录。"},
          {"LH试纸", "LH试纸的用法", "出现强阳性后24到48小时内容易排卵。"}}},
        {"避孕",
         {0x5C, 0x8E, 0xD8},
         {{"安全期", "安全期真的安全吗", "周期不规律时，安全期的推算并不可靠。"},
          {"避孕药", "短效避孕药须知", "按时服用，漏服后要及时补救。"}}},
        {"健康",
         {0xF0, 0xB4, 0x3C},
         {{"饮食", "经期饮食建议", "多喝温水，少吃生冷和辛辣的食物。"},
          {"运动", "适合女性的轻运动", "散步、瑜伽和游泳都是不错的选择。"},
          {"睡眠", "好睡眠的小习惯", "固定作息，睡前少看手机。"}}},
    };
    return kGroups;
}

// Non-owning pointers into the static groups() table.
struct KeywordRef {
    const Group* group;
    const Keyword* keyword;
};

// Flattens the groups in declaration order, so index 0 is the first keyword of the first group and
// index 11 the last of the last group.
std::vector<KeywordRef> allKeywords()
{
    std::vector<KeywordRef> keywords;
    for (const auto& group : groups()) {
        for (const auto& keyword : group.keywords)
            keywords.push_back({&group, &keyword});
    }
    return keywords;
}

std::string formatDate(std::chrono::sys_days day)
{
    std::chrono::year_month_day fields(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(fields.year()),
                  static_cast<unsigned>(fields.month()), static_cast<unsigned>(fields.day()));
    return text;
}

// Article `id` of the seed: a keyword's title and summary, every third one with a second
// keyword, a day apart from the one before (so newer articles have higher ids).
NewsArticle seededArticle(int id)
{
    auto keywords = allKeywords();
    // Ids cycle through the 12 keywords: id 1 and id 13 both use index 0.
    const KeywordRef& first = keywords[static_cast<size_t>(id - 1) % keywords.size()];
    NewsArticle article;
    article.id = id;
    // The id suffix keeps titles distinct even though keywords repeat every 12 articles.
    article.title = std::string(first.keyword->title) + "（第" + std::to_string(id) + "篇）";
    article.summary = first.keyword->summary;
    article.tag = first.keyword->word;
    // Example: id 3 takes keyword index 2 and adds index (3 + 4) % 12 = 7, the first keyword of
    // the third group, giving a tag of the form "a,b".
    if (id % 3 == 0)
        article.tag += std::string(",") +
                       keywords[static_cast<size_t>(id + 4) % keywords.size()].keyword->word;
    using namespace std::chrono;
    // Each id is one day after the one before, so id 3 is two days after id 1.
    article.date = formatDate(sys_days(year(2015) / January / 1) + days(id - 1));
    // Deterministic starting counts in 0..12; id 3 gets 21 % 13 = 8.
    article.shareCount = (id * 7) % 13;
    return article;
}

// Escapes quote, backslash and control characters. Bytes at or above 0x80 pass through unchanged,
// so UTF-8 text stays raw in the JSON.
std::string jsonText(std::string_view text)
{
    std::string json = "\"";
    for (char c : text) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                json += escape;
            } else {
                json += c;
            }
        }
    }
    return json + "\"";
}

// A text as one query value: unreserved characters stay, every other byte is "%XX".
std::string queryValue(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            escaped += c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            escaped += escape;
        }
    }
    return escaped;
}

// A PNG of 16 × 16 pixels of one colour (RGB, 8 bits, no filter).
std::string solidPNG(std::array<uint8_t, 3> colour)
{
    constexpr uint32_t kSide = 16;
    auto bigEndian = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // Per the PNG format, the CRC covers the chunk type and data but not the length.
    auto chunk = [&](std::string_view type, const std::string& data) {
        std::string body = std::string(type) + data;
        uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return bigEndian(static_cast<uint32_t>(data.size())) + body +
               bigEndian(static_cast<uint32_t>(crc));
    };
    // IHDR: width and height, then bit depth 8, colour type 2 (RGB), and compression, filter and
    // interlace all zero.
    std::string header = bigEndian(kSide) + bigEndian(kSide) + std::string{8, 2, 0, 0, 0};
    std::string pixels;
    for (uint32_t row = 0; row < kSide; ++row) {
        // Each scanline starts with filter byte 0, so a row is 1 + 16 × 3 = 49 bytes and the image
        // data is 784 bytes before compression.
        pixels += '\0';
        for (uint32_t column = 0; column < kSide; ++column)
            pixels.append(reinterpret_cast<const char*>(colour.data()), colour.size());
    }
    // compressBound guarantees the buffer is large enough. The resize then trims it to what
    // compress actually wrote, and zlib's stream format is what IDAT expects.
    uLongf length = compressBound(static_cast<uLong>(pixels.size()));
    std::string compressed(length, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &length,
             reinterpret_cast<const Bytef*>(pixels.data()), static_cast<uLong>(pixels.size()));
    compressed.resize(length);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) +
           chunk("IEND", "");
}

std::array<uint8_t, 3> colourOf(const NewsArticle& article)
{
    // Without a comma, find returns npos and the whole tag is used.
    std::string_view first = std::string_view(article.tag).substr(0, article.tag.find(','));
    for (const auto& [group, keyword] : allKeywords()) {
        if (first == keyword->word)
            return group->colour;
    }
    // Grey for a tag matching no keyword, for example a row edited in the database.
    return {0x99, 0x99, 0x99};
}

// Reads the columns of kArticleColumns.
NewsArticle readArticle(const Statement& query)
{
    NewsArticle article;
    article.id = static_cast<int>(query.integer(0));
    article.title = query.text(1);
    article.summary = query.text(2);
    article.date = query.text(3);
    article.tag = query.text(4);
    article.shareCount = static_cast<int>(query.integer(5));
    return article;
}

// Errors from the script are reported with the "news server" label.
void execute(sqlite3* database, const char* sql)
{
    executeScript(database, sql, "news server");
}

// A request that stops early, with its status and the reason.
struct Refusal {
    int status;
    std::string message;
};

std::string statusOnly(int status)
{
    return "{\"status\":" + std::to_string(status) + "}";
}

// One value per JSON endpoint; the constructor maps each to its path name.
enum class NewsPath { TagList, NewsObject, NewsList, GetShareCount, AddShareCount };

} // namespace

// Owned through a shared_ptr by NewsServer; handlers keep only weak pointers, so destroying the
// NewsServer frees the database even while the Server still routes to them.
struct NewsServer::State {
    // The server's handlers run on its threads; one connection, used under this lock.
    std::mutex mutex;
    DatabaseHandle database;
    std::string basePath;
    std::string serverURL;

    std::string baseURL() const { return serverURL + basePath; }

    // Callers hold the mutex. The id is the primary key, so at most one row matches.
    std::optional<NewsArticle> find(long long id)
    {
        Statement query(database.get(),
                        std::string("SELECT ") + kArticleColumns + " FROM articles WHERE id = ?");
        query.bind(1, id);
        if (!query.step())
            return std::nullopt;
        return readArticle(query);
    }

    // Returns members without the enclosing braces so callers can prepend "status". The url
    // carries the language as its lang query value, which the page handler reads back.
    std::string articleJSON(const NewsArticle& article, std::string_view language) const
    {
        std::string id = std::to_string(article.id);
        return "\"id\":" + id + ",\"title\":" + jsonText(article.title) +
               ",\"describe\":" + jsonText(article.summary) +
               ",\"thumbnails\":" + jsonText(baseURL() + "news/thumb/" + id + ".png") +
               ",\"timestamp\":" + jsonText(article.date) + ",\"url\":" +
               jsonText(baseURL() + "news/page/" + id + "?lang=" + queryValue(language)) +
               ",\"tag\":" + jsonText(article.tag);
    }

    // The first field with this name decides. A present but non-integer value and an absent field
    // both become Refusals.
    static long long integerField(const Fields& fields, std::string_view name)
    {
        for (const auto& [key, value] : fields) {
            if (key != name)
                continue;
            if (auto number = parseInteger(value))
                return *number;
            throw Refusal{kNewsStatusBadField, std::string(name) + " is not an integer"};
        }
        throw Refusal{kNewsStatusBadField, std::string(name) + " is missing"};
    }

    // Distinguishes an absent field (nullopt) from one sent empty. pageJSON relies on this to
    // decide whether to filter by tag.
    static std::optional<std::string> textField(const Fields& fields, std::string_view name)
    {
        for (const auto& [key, value] : fields) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    }

    std::string answerJSON(const LoggedRequest& request, NewsPath path)
    {
        // The app sends no form type, so the body is read as a form whatever the type says.
        Fields fields = parseFormFields(request.body);
        std::string language = textField(fields, "language").value_or("");
        // Parsing happens before the lock; the lock is held through the switch, and a thrown
        // Refusal releases it as the stack unwinds.
        std::lock_guard lock(mutex);
        switch (path) {
        case NewsPath::TagList: {
            std::string json = "{\"status\":0,\"tag_list\":[";
            bool firstGroup = true;
            for (const auto& [heading, keywords] : keywordGroups()) {
                json += std::string(firstGroup ? "" : ",") + "{" + jsonText(heading) + ":[";
                for (size_t i = 0; i < keywords.size(); ++i)
                    json += (i ? "," : "") + jsonText(keywords[i]);
                json += "]}";
                firstGroup = false;
            }
            return json + "]}";
        }
        case NewsPath::NewsObject: {
            auto article = find(integerField(fields, "news_id"));
            if (!article)
                return statusOnly(kNewsStatusNoArticle);
            return "{\"status\":0," + articleJSON(*article, language) + "}";
        }
        case NewsPath::NewsList: return pageJSON(fields, language);
        // Each comma-separated id yields one string count in order, "0" for an unknown or
        // unreadable id. Example: "3,x" gives ["8","0"] with seeded counts, "1," gives two
        // entries, and an empty list gives none.
        case NewsPath::GetShareCount: {
            std::string list = textField(fields, "news_id_list").value_or("");
            std::string json = "{\"status\":0,\"count\":[";
            size_t position = 0;
            bool first = true;
            while (!list.empty() && position <= list.size()) {
                size_t end = std::min(list.find(',', position), list.size());
                auto id = parseInteger(std::string_view(list).substr(position, end - position));
                auto article = id ? find(*id) : std::nullopt;
                json += std::string(first ? "" : ",") + "\"" +
                        std::to_string(article ? article->shareCount : 0) + "\"";
                first = false;
                position = end + 1;
            }
            return json + "]}";
        }
        case NewsPath::AddShareCount: {
            Statement update(database.get(),
                             "UPDATE articles SET share_count = share_count + 1 WHERE id = ?");
            update.bind(1, integerField(fields, "news_id")).step();
            // The UPDATE matches nothing for an unknown id; the change count of this connection
            // tells that apart from success.
            if (sqlite3_changes(database.get()) == 0)
                return statusOnly(kNewsStatusNoArticle);
            return statusOnly(kNewsStatusOK);
        }
        }
        return statusOnly(kNewsStatusBadField);
    }

    // Newest first in every case. "back" returns up to request_count articles with ids below
    // start. "forward" with start > 0 returns every newer article, unlimited. "forward" with start
    // ≤ 0 returns the newest request_count. Example: start 10, count 5, back gives ids 9 to 5.
    std::string pageJSON(const Fields& fields, std::string_view language)
    {
        long long start = integerField(fields, "start_news_id");
        long long count = integerField(fields, "request_count");
        std::string type = textField(fields, "request_type").value_or("");
        if (type != "forward" && type != "back")
            throw Refusal{kNewsStatusBadField, "request_type is neither forward nor back"};
        auto tag = textField(fields, "request_tag");

        // "WHERE 1" lets each optional condition be appended with AND.
        std::string sql = std::string("SELECT ") + kArticleColumns + " FROM articles WHERE 1";
        bool limited = true;
        if (type == "back") {
            sql += " AND id < ?1";
        } else if (start > 0) {
            sql += " AND id > ?1";
            limited = false;
        }
        if (tag)
            sql += " AND instr(tag, ?2) > 0";
        sql += " ORDER BY id DESC";
        if (limited)
            sql += " LIMIT max(?3, 0)";
        // Numbered parameters keep their indexes whichever clauses were added; each is bound only
        // when its clause exists.
        Statement query(database.get(), sql);
        if (type == "back" || start > 0)
            query.bind(1, start);
        if (tag)
            query.bind(2, *tag);
        if (limited)
            query.bind(3, count);
        std::string json = "{\"status\":0,\"news_list\":[";
        bool first = true;
        while (query.step()) {
            json += std::string(first ? "" : ",") + "{" +
                    articleJSON(readArticle(query), language) + "}";
            first = false;
        }
        return json + "]}";
    }

    // Refusals become ordinary JSON replies with their status code; any other std::exception, such
    // as a database error, becomes a plain-text 500.
    Reply answer(const LoggedRequest& request, NewsPath path)
    {
        try {
            return Reply::json(answerJSON(request, path));
        } catch (const Refusal& refusal) {
            return Reply::json("{\"status\":" + std::to_string(refusal.status) +
                               ",\"message\":" + jsonText(refusal.message) + "}");
        } catch (const std::exception& error) {
            return Reply::text(std::string(error.what()) + "\n", 500);
        }
    }

    // "<id>.png" or "<id>" after the prefix; the article, or none.
    std::optional<NewsArticle> articleAt(const LoggedRequest& request, std::string_view prefix,
                                         std::string_view suffix)
    {
        // Handlers are registered under this prefix, so the path starts with it. Example:
        // "…news/thumb/7.png" leaves "7.png", then "7".
        std::string_view rest = std::string_view(request.path).substr(prefix.size());
        if (!rest.ends_with(suffix))
            return std::nullopt;
        auto id = parseInteger(rest.substr(0, rest.size() - suffix.size()));
        if (!id)
            return std::nullopt;
        // The id is parsed before locking; the lock covers only the lookup.
        std::lock_guard lock(mutex);
        return find(*id);
    }
};

NewsServer::NewsServer(Server& server, const std::string& databasePath, std::string basePath)
    : m_state(std::make_shared<State>())
{
    m_state->basePath = normalizedBasePath(std::move(basePath));
    m_state->serverURL = server.baseURL();
    m_state->database = openDatabase(databasePath, kSchema, "news server");
    sqlite3* opened = m_state->database.get();
    // One transaction for all seed rows. INSERT OR IGNORE leaves rows already in a reused file
    // untouched, so their share counts survive.
    try {
        execute(opened, "BEGIN");
        for (int id = 1; id <= kNewsSeededArticleCount; ++id) {
            NewsArticle article = seededArticle(id);
            Statement insert(opened, "INSERT OR IGNORE INTO articles (id, title, summary, date, "
                                     "tag, share_count) VALUES (?, ?, ?, ?, ?, ?)");
            insert.bind(1, article.id)
                .bind(2, article.title)
                .bind(3, article.summary)
                .bind(4, article.date)
                .bind(5, article.tag)
                .bind(6, article.shareCount)
                .step();
        }
        execute(opened, "COMMIT");
    } catch (const std::runtime_error& error) {
        // Adds the database path to any seeding error so the failing file is named.
        throw std::runtime_error(std::string(error.what()) + " (database " + databasePath + ")");
    }

    std::weak_ptr<State> weakState = m_state;
    for (auto [name, kind] :
         {std::pair{"tag_list", NewsPath::TagList}, std::pair{"news_object", NewsPath::NewsObject},
          std::pair{"news_list", NewsPath::NewsList},
          std::pair{"get_share_count", NewsPath::GetShareCount},
          std::pair{"add_share_count", NewsPath::AddShareCount}}) {
        // The closure copies kind; the lock fails once the NewsServer is destroyed, and the
        // handler then answers 503 instead of touching freed state.
        server.handle(path(name), [weakState, kind = kind](const LoggedRequest& request) {
            auto state = weakState.lock();
            if (!state)
                return Reply::text("The news server has stopped.\n", 503);
            return state->answer(request, kind);
        });
    }
    std::string thumbPrefix = m_state->basePath + "news/thumb/";
    server.handlePrefix(thumbPrefix, [weakState, thumbPrefix](const LoggedRequest& request) {
        auto state = weakState.lock();
        if (!state)
            return Reply::text("The news server has stopped.\n", 503);
        auto article = state->articleAt(request, thumbPrefix, ".png");
        if (!article)
            return Reply::text("No such thumbnail\n", 404);
        // The image colour follows the article's first tag.
        Reply reply = Reply::text(solidPNG(colourOf(*article)));
        reply.contentType = "image/png";
        return reply;
    });
    std::string pagePrefix = m_state->basePath + "news/page/";
    server.handlePrefix(pagePrefix, [weakState, pagePrefix](const LoggedRequest& request) {
        auto state = weakState.lock();
        if (!state)
            return Reply::text("The news server has stopped.\n", 503);
        auto article = state->articleAt(request, pagePrefix, "");
        if (!article)
            return Reply::text("No such article\n", 404);
        Reply reply = Reply::text(
            "<!DOCTYPE html><html lang=\"" + htmlText(request.queryField("lang").value_or("")) +
            "\"><head><meta charset=\"utf-8\"><title>" + htmlText(article->title) +
            "</title></head><body><h1>" + htmlText(article->title) + "</h1><p>" +
            htmlText(article->summary) + "</p></body></html>\n");
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    });
}

NewsServer::~NewsServer() = default;

const std::string& NewsServer::basePath() const
{
    return m_state->basePath;
}

std::string NewsServer::baseURL() const
{
    return m_state->baseURL();
}

// Example: the name "tag_list" gives basePath + "news/tag_list/", with a trailing slash.
std::string NewsServer::path(std::string_view name) const
{
    return m_state->basePath + "news/" + std::string(name) + "/";
}

// Takes the same lock the handlers use, so it can be called while the Server is running.
std::optional<NewsArticle> NewsServer::article(int id) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->find(id);
}

// Built once, thread-safely as a function-local static, from groups() in the same order; TagList
// lists it heading by heading.
const NewsServer::KeywordGroups& NewsServer::keywordGroups()
{
    static const KeywordGroups kKeywordGroups = [] {
        KeywordGroups result;
        for (const auto& group : groups()) {
            std::vector<std::string> words;
            for (const auto& keyword : group.keywords)
                words.emplace_back(keyword.word);
            result.emplace_back(group.heading, std::move(words));
        }
        return result;
    }();
    return kKeywordGroups;
}

} // namespace devserver
