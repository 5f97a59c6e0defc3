/*
 * Builds each news request as a form body, sends it through post(), and turns the JSON reply into
 * records for the delegate. Each of the five requests builds its body on the calling thread;
 * post() then joins the name to Common's base URL and hands WebServiceCommunicate a callback. When
 * the reply arrives, Reply::read sorts it into a transport error, a parse error, or a top-level
 * object with its status. The request's own Deliver callback then picks which delegate operation
 * to call. The token is fixed when the service is made, while the language and the communicator
 * are filled in by the first request.
 */
#include "news/NewsWebServices.h"

#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Data.h"
#include "foundation/DateFormatter.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/JSONSerialization.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/URL.h"
#include "news/Common.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsKeyWords.h"
#include "news/NewsWebServicesDelegate.h"
#include "news/WebServiceCommunicate.h"

namespace {

// The pattern each article's "timestamp" text is read with; whatever dateFromString gives for a
// text that does not match is stored as it is.
constexpr const char* kReleaseDateFormat = "yyyy-MM-dd";

// A body value: as it is, but for the four characters that would end or change a form field.
std::string formValue(std::string_view text)
{
    // Each character becomes one or three, so reserving the input size covers the plain case; for
    // example a&b=c becomes a%26b%3Dc, while spaces, commas and every other character stay as they
    // are.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "%26"; break;
        case '=': escaped += "%3D"; break;
        case '+': escaped += "%2B"; break;
        // '%' is escaped too, or a value such as 50%26 would be read back by the server as 50&.
        case '%': escaped += "%25"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A missing value (no token) goes as an empty text.
std::string optionalFormValue(const std::optional<std::string>& text)
{
    return formValue(text ? std::string_view(*text) : std::string_view());
}

// "<base>news/<name>/", or none when there is no base URL to join it to.
std::optional<ns::URL> requestURL(std::string_view name)
{
    // The base is read again at every request, so a change of Common's URL reaches every request
    // sent after it, unlike the token.
    const auto& webUrl = Common::shareInstance()->webUrl();
    std::string base = webUrl ? webUrl->absoluteString() : "";
    if (base.empty())
        return std::nullopt;
    std::string path = std::string("news/") + std::string(name) + "/";
    // A slash is put in only when the base lacks one, so the bases x/api and x/api/ both give
    // x/api/news/tag_list/ for the name tag_list.
    return ns::URL::URLWithString(base.back() == '/' ? base + path : base + "/" + path);
}

ns::Error statusError(int64_t status)
{
    // The status becomes the error code, so a reply with status 3 fails with code 3 in
    // kStatusErrorDomain and a message naming 3.
    return ns::Error::withDescription(
        NewsWebServices::kStatusErrorDomain, status,
        ns::format("The news server answered status %lld.", static_cast<long long>(status)));
}

std::optional<ns::URL> urlFromText(const ns::Value& value)
{
    // An empty or missing text gives no URL rather than an empty one; any other text is left to
    // URLWithString.
    std::string text = value.stringValue();
    if (text.empty())
        return std::nullopt;
    return ns::URL::URLWithString(text);
}

// Shared by News and KeyWordsNews pages, so both record types need the same setters. The order of
// "news_list" is kept, and any item that is not an object is skipped. A missing or non-array list
// gives an empty page.
template <class Record> std::vector<std::shared_ptr<Record>> articles(const ns::Dictionary& reply)
{
    std::vector<std::shared_ptr<Record>> records;
    ns::Value listValue = reply.get("news_list");
    const ns::Array* list = listValue.ifArray();
    if (!list)
        return records;
    for (const ns::Value& item : *list) {
        const ns::Dictionary* article = item.ifDictionary();
        if (!article)
            continue;
        auto record = std::make_shared<Record>();
        record->setNewsID(article->get("id").intValue());
        record->setHeader(article->get("title").stringValue());
        record->setIntroduction(article->get("describe").stringValue());
        record->setImgURL(urlFromText(article->get("thumbnails")));
        ns::DateFormatter formatter;
        formatter.setDateFormat(kReleaseDateFormat);
        record->setReleaseDate(formatter.dateFromString(article->get("timestamp").stringValue()));
        record->setDetailNewsURL(article->get("url").stringValue());
        record->setTag(article->get("tag").stringValue());
        // Every new record starts unread; no field of the reply sets it.
        record->setIsRead(false);
        records.push_back(std::move(record));
    }
    return records;
}

// Reads "tag_list" in order; items that are not objects, and empty objects, give no group. A key
// whose value is not an array still gives a group, with an empty keyword list.
std::vector<std::shared_ptr<NewsKeyWords>> keyWordGroups(const ns::Dictionary& reply)
{
    std::vector<std::shared_ptr<NewsKeyWords>> groups;
    ns::Value listValue = reply.get("tag_list");
    const ns::Array* list = listValue.ifArray();
    if (!list)
        return groups;
    for (const ns::Value& item : *list) {
        const ns::Dictionary* entry = item.ifDictionary();
        if (!entry || entry->empty())
            continue;
        // An entry with several keys gives one group, from its first key.
        const auto& [mainKeyWord, keyWords] = *entry->begin();
        auto group = NewsKeyWords::make();
        group->setMainKeyWord(mainKeyWord);
        group->setKeyWords(keyWords.isArray() ? keyWords.asArray().copy() : ns::Array());
        groups.push_back(std::move(group));
    }
    return groups;
}

// Keeps one entry per element of "count", in order, so positions match the reply's list: ["5", 7,
// null] gives ["5", 7, 0]. A missing or non-array "count" gives an empty array.
ns::Array shareCounts(const ns::Dictionary& reply)
{
    ns::Array counts;
    ns::Value listValue = reply.get("count");
    if (const ns::Array* list = listValue.ifArray()) {
        for (const ns::Value& count : *list)
            counts.push_back(count.isString() || count.isNumber() ? count : ns::Value(0));
    }
    return counts;
}

// Called only by the two share-count requests, just before their failure is reported.
void logTransportError(const ns::Error& error)
{
    ns::log("Httperror:%@%d", error.localizedDescription(), static_cast<int>(error.code()));
}

} // namespace

// A reply as the requests judge it: a transport error first, then an unreadable body, else the
// top-level object and its "status".
struct NewsWebServices::Reply {
    std::optional<ns::Error> transportError;
    std::optional<ns::Error> parseError;
    ns::Dictionary json;
    int64_t status = 0;

    // A status other than 0 is not a failure here; each request decides what it means.
    bool failed() const { return transportError || parseError; }

    // A transport error wins over everything, and the body is not looked at then; a missing body
    // is read as empty data, so it goes down the same parse path.
    static Reply read(const std::optional<ns::Data>& data, const std::optional<ns::Error>& error)
    {
        Reply reply;
        if (error) {
            reply.transportError = error;
            return reply;
        }
        std::optional<ns::Error> parseError;
        auto value = ns::JSONSerialization::JSONObjectWithData(
            data.value_or(ns::Data()), ns::JSONReadingOptions::MutableLeaves, &parseError);
        if (!value) {
            reply.parseError = parseError;
            return reply;
        }
        // Valid JSON that is not an object is still treated as unreadable, with a corrupt-data
        // error, so callers see a single error path for it.
        if (!value->isDictionary()) {
            reply.parseError =
                ns::Error::withDescription(ns::kCocoaErrorDomain, ns::kPropertyListReadCorruptError,
                                           "The news server's reply is not a JSON object.");
            return reply;
        }
        reply.json = value->asDictionary();
        // Only "status" is lifted out; everything else stays in json for each request's callback.
        reply.status = reply.json.get("status").integerValue();
        return reply;
    }
};

// With no token here, every body this service sends starts with token= and an empty value.
NewsWebServices::NewsWebServices() : m_token(Common::shareInstance()->token()) {}

NewsWebServices::~NewsWebServices() = default;

// Created on the first request and reused for every later one, so one communicator serves all the
// requests of this service.
WebServiceCommunicate& NewsWebServices::communicate()
{
    if (!m_communicate)
        m_communicate = std::make_unique<WebServiceCommunicate>();
    return *m_communicate;
}

// Read once, at the first request, and cached; a language change while the service lives is not
// sent.
const std::string& NewsWebServices::language()
{
    if (!m_deviceLanguage)
        m_deviceLanguage = ns::Locale::preferredLanguages().front();
    return *m_deviceLanguage;
}

// Every request goes through here: the name picks the path, the body is sent as bytes, and deliver
// turns the reply into one delegate call.
void NewsWebServices::post(std::string_view name, const std::string& body, Deliver deliver)
{
    // With no base URL this is none, and the request is still sent, leaving the failure to the
    // load.
    std::optional<ns::URL> url = requestURL(name);
    // The reply keeps the service and the delegate of the moment alive until it is reported.
    communicate().sendAsynchronousRequestWith(
        url, "POST", ns::Data::fromString(body), kTimeoutInterval,
        [service = shared_from_this(), delegate = m_delegate.lock(), deliver = std::move(deliver)](
            std::shared_ptr<const ns::URLResponse>, std::optional<ns::Data> data,
            std::optional<ns::Error> error) {
            (void)service;
            // The delegate is the one set when the request was sent, so a setDelegate after
            // sending does not redirect this reply; if none was set then, the reply is dropped
            // unread.
            if (delegate)
                deliver(*delegate, Reply::read(data, error));
        });
}

void NewsWebServices::getKeyWordsList(std::string_view appType)
{
    // With no token the body starts token=&app_type=; here the app type comes from the caller,
    // unlike getNewsByNewsID.
    std::string body = "token=" + optionalFormValue(m_token) + "&app_type=" + formValue(appType) +
                       "&language=" + formValue(language());
    post("tag_list", body, [](NewsWebServicesDelegate& delegate, const Reply& reply) {
        if (reply.transportError)
            delegate.getKeyWordsListFailed(*reply.transportError);
        else if (reply.parseError)
            delegate.getKeyWordsListFailed(*reply.parseError);
        else // the groups are read whatever the status says
            delegate.getKeyWordsListSuccess(keyWordGroups(reply.json));
    });
}

void NewsWebServices::getNewsByNewsID(int32_t newsID)
{
    // The id goes first and the app type is always kAppType; for id 42 the body starts
    // news_id=42&token=.
    std::string body = ns::format("news_id=%d", newsID) + "&token=" + optionalFormValue(m_token) +
                       "&app_type=" + formValue(kAppType) + "&language=" + formValue(language());
    post("news_object", body, [newsID](NewsWebServicesDelegate& delegate, const Reply& reply) {
        if (reply.transportError)
            delegate.getNewsByNewsIDFailed(*reply.transportError);
        else if (reply.parseError)
            delegate.getNewsByNewsIDFailed(*reply.parseError);
        else if (reply.status != 0)
            delegate.getNewsByNewsIDFailed(statusError(reply.status));
        else {
            // The article is built from the reply's top-level fields, not from a news_list item;
            // its id is the one requested, and no id in the reply is read.
            auto news = News::make();
            news->setImgURL(urlFromText(reply.json.get("thumbnails")));
            news->setHeader(reply.json.get("title").stringValue());
            news->setDetailNewsURL(reply.json.get("url").stringValue());
            news->setTag(reply.json.get("tag").stringValue());
            news->setNewsID(newsID);
            delegate.getNewsByNewsIDSuccess(news);
        }
    });
}

void NewsWebServices::getNews(std::string_view appType, int32_t startNewsID, int32_t requestCount,
                              std::string_view requestType,
                              const std::optional<std::string>& requestTag,
                              std::string_view cacheNewsIDStr)
{
    // The fields go in a fixed order. request_tag is added only when a tag is given; an empty tag
    // still adds an empty request_tag= and still counts as tagged below.
    std::string body = "token=" + optionalFormValue(m_token) + "&app_type=" + formValue(appType) +
                       ns::format("&start_news_id=%d", startNewsID) +
                       "&request_type=" + formValue(requestType) +
                       ns::format("&request_count=%d", requestCount);
    if (requestTag)
        body += "&request_tag=" + formValue(*requestTag);
    body += "&cache_news_id=" + formValue(cacheNewsIDStr) + "&language=" + formValue(language());
    bool tagged = requestTag.has_value();
    // requestType is copied into a string because the view may not outlive this call; the same
    // type is passed back to the delegate with the page.
    post("news_list", body,
         [tagged, type = std::string(requestType)](NewsWebServicesDelegate& delegate,
                                                   const Reply& reply) {
             // Tagged requests report to the keyword operations and untagged ones to the list
             // operations, for failure and success alike.
             if (reply.failed()) {
                 // An unreadable reply is reported without an error.
                 if (tagged)
                     delegate.getKeyWordNewsFailed(reply.transportError);
                 else
                     delegate.getNewsFailed(reply.transportError);
                 return;
             }
             // A status other than 0 is an empty page.
             ns::Dictionary page = reply.status == 0 ? reply.json : ns::Dictionary();
             // With a nonzero status the empty page makes articles() return an empty vector, so
             // the delegate gets a success with no records.
             if (tagged)
                 delegate.getKeyWordNewsSuccess(articles<KeyWordsNews>(page), type);
             else
                 delegate.getNewsSuccess(articles<News>(page), type);
         });
}

// The id list goes as one value, and commas are not escaped, so 12,7 is sent as it is.
void NewsWebServices::getShareCountOfNews(std::string_view appType, std::string_view newsIDList)
{
    std::string body = "token=" + optionalFormValue(m_token) +
                       "&news_id_list=" + formValue(newsIDList) +
                       "&app_type=" + formValue(appType) + "&language=" + formValue(language());
    // Only a status of 0 reports success; any other status calls neither operation.
    post("get_share_count", body, [](NewsWebServicesDelegate& delegate, const Reply& reply) {
        if (reply.transportError) {
            logTransportError(*reply.transportError);
            delegate.getShareCountOfNewsFailed(*reply.transportError);
        } else if (reply.parseError) {
            delegate.getShareCountOfNewsFailed(*reply.parseError);
        } else if (reply.status == 0) {
            delegate.getShareCountOfNewsSuccess(shareCounts(reply.json));
        }
    });
}

void NewsWebServices::addShareCountOfNews(std::string_view appType, int32_t newsID)
{
    std::string body = "token=" + optionalFormValue(m_token) + ns::format("&news_id=%d", newsID) +
                       "&app_type=" + formValue(appType) + "&language=" + formValue(language());
    // As with the counts, a nonzero status calls neither operation, and nothing but the status is
    // read from the body.
    post("add_share_count", body, [](NewsWebServicesDelegate& delegate, const Reply& reply) {
        if (reply.transportError) {
            logTransportError(*reply.transportError);
            delegate.addShareCountOfNewsFailed(*reply.transportError);
        } else if (reply.parseError) {
            delegate.addShareCountOfNewsFailed(*reply.parseError);
        } else if (reply.status == 0) {
            delegate.addShareCountOfNewsSuccess();
        }
    });
}

// These four overloads differ only in the request type and in whether a tag is passed; each fixes
// the app type to kAppType.
void NewsWebServices::getLeatestNews(int32_t startNewsID, int32_t requestCount,
                                     std::string_view cacheNewsIDStr)
{
    getNews(kAppType, startNewsID, requestCount, kRequestTypeForward, std::nullopt, cacheNewsIDStr);
}

void NewsWebServices::getLeatestNews(int32_t startNewsID, int32_t requestCount,
                                     const std::string& requestTag, std::string_view cacheNewsIDStr)
{
    getNews(kAppType, startNewsID, requestCount, kRequestTypeForward, requestTag, cacheNewsIDStr);
}

void NewsWebServices::getNewsFrom(int32_t startNewsID, int32_t requestCount,
                                  std::string_view cacheNewsIDStr)
{
    getNews(kAppType, startNewsID, requestCount, kRequestTypeBack, std::nullopt, cacheNewsIDStr);
}

void NewsWebServices::getNewsFrom(int32_t startNewsID, int32_t requestCount,
                                  const std::string& requestTag, std::string_view cacheNewsIDStr)
{
    getNews(kAppType, startNewsID, requestCount, kRequestTypeBack, requestTag, cacheNewsIDStr);
}

// Each failed step gives none: no such resource, a list whose top level is not a dictionary, or a
// value that is not a string. It reads the bundle synchronously and touches no state of the
// service.
std::optional<std::string> NewsWebServices::getEnvironment() const
{
    auto path = ns::Bundle::mainBundle()->pathForResource(kEnvironmentListName, "plist");
    if (!path)
        return std::nullopt;
    auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path);
    if (!list || !list->isDictionary())
        return std::nullopt;
    ns::Value value = list->asDictionary().get(kFormalEnvironmentKey);
    if (const std::string* text = value.ifString())
        return *text;
    return std::nullopt;
}
