#pragma once

// NewsWebServices is the news module's own client of the news server: five requests (keyword
// groups, one article, a page of articles, share counts, adding a share), each an HTTP POST of a
// form text to "news/<name>/" under Common's base URL, sent on a queue of its own with a 10 s
// time-out. The JSON reply becomes article records, reported to the delegate on that queue's
// thread (see NewsWebServicesDelegate for what each request reports).
//
// Requests are built on the caller's thread (the main thread in the app). Body values are
// written as they are, except that "&", "=", "+" and "%" are percent-escaped so that no value
// can break the form; a missing value (no token) goes as an empty text.
//
// The delegate is held weakly, but each request keeps the service and the delegate it had when
// it was sent alive until its reply was reported, so a screen that left meanwhile still hears
// the answer and no screen and service keep each other alive for ever.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

class NewsWebServicesDelegate;
class WebServiceCommunicate;

class NewsWebServices : public std::enable_shared_from_this<NewsWebServices> {
public:
    /// The app type every caller of the app sends.
    static constexpr const char* kAppType = "Quorvane";
    static constexpr const char* kRequestTypeForward = "forward";
    static constexpr const char* kRequestTypeBack = "back";
    static constexpr double kTimeoutInterval = 10;
    /// The domain of the errors made from a reply's "status" (the code is the status).
    static constexpr const char* kStatusErrorDomain = "NewsWebServicesErrorDomain";
    /// The bundle list that names the news server's environments, and its key.
    static constexpr const char* kEnvironmentListName = "webProList";
    static constexpr const char* kFormalEnvironmentKey = "formalEnvironment";

    /// A service with Common's token as it is now; later changes of Common do not reach it.
    static std::shared_ptr<NewsWebServices> make() { return std::make_shared<NewsWebServices>(); }
    NewsWebServices();
    ~NewsWebServices();
    NewsWebServices(const NewsWebServices&) = delete;
    NewsWebServices& operator=(const NewsWebServices&) = delete;

    const std::optional<std::string>& token() const { return m_token; }
    /// The user's first preferred language, read at the first request; none before it.
    const std::optional<std::string>& deviceLanguage() const { return m_deviceLanguage; }
    std::shared_ptr<NewsWebServicesDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewsWebServicesDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    /// "news/tag_list/": the keyword groups.
    void getKeyWordsList(std::string_view appType);
    /// "news/news_object/": one article, always with the app type "Quorvane".
    void getNewsByNewsID(int32_t newsID);
    /// "news/news_list/": a page of articles from `startNewsID` ("forward": newer, "back":
    /// older); with a tag (an empty one too) the page of that keyword, as KeyWordsNews.
    void getNews(std::string_view appType, int32_t startNewsID, int32_t requestCount,
                 std::string_view requestType, const std::optional<std::string>& requestTag,
                 std::string_view cacheNewsIDStr);
    /// "news/get_share_count/": the counts of the ids (decimal, joined by ",").
    void getShareCountOfNews(std::string_view appType, std::string_view newsIDList);
    /// "news/add_share_count/": counts one share of the article.
    void addShareCountOfNews(std::string_view appType, int32_t newsID);

    /// getNews with "Quorvane" and "forward", without a tag.
    void getLeatestNews(int32_t startNewsID, int32_t requestCount, std::string_view cacheNewsIDStr);
    /// getNews with "Quorvane" and "forward" for the tag.
    void getLeatestNews(int32_t startNewsID, int32_t requestCount, const std::string& requestTag,
                        std::string_view cacheNewsIDStr);
    /// getNews with "Quorvane" and "back", without a tag.
    void getNewsFrom(int32_t startNewsID, int32_t requestCount, std::string_view cacheNewsIDStr);
    /// getNews with "Quorvane" and "back" for the tag.
    void getNewsFrom(int32_t startNewsID, int32_t requestCount, const std::string& requestTag,
                     std::string_view cacheNewsIDStr);

    /// The value of "formalEnvironment" in the bundle's property list "webProList", or none.
    std::optional<std::string> getEnvironment() const;

private:
    struct Reply;
    using Deliver = std::function<void(NewsWebServicesDelegate& delegate, const Reply& reply)>;

    void post(std::string_view name, const std::string& body, Deliver deliver);
    const std::string& language();
    WebServiceCommunicate& communicate();

    std::optional<std::string> m_deviceLanguage;
    std::unique_ptr<WebServiceCommunicate> m_communicate;
    std::optional<std::string> m_token;
    std::weak_ptr<NewsWebServicesDelegate> m_delegate;
};
