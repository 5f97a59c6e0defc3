#pragma once

// What NewsWebServices reports: one pair of operations per request, each optional. They run on
// the request's own queue thread, never on the main thread; receivers move their interface work
// to the main thread themselves.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Value.h"

class KeyWordsNews;
class News;
class NewsKeyWords;

class NewsWebServicesDelegate {
public:
    virtual ~NewsWebServicesDelegate() = default;

    virtual void getKeyWordsListSuccess(const std::vector<std::shared_ptr<NewsKeyWords>>& list)
    {
        (void)list;
    }
    virtual void getKeyWordsListFailed(const ns::Error& error) { (void)error; }

    virtual void getNewsByNewsIDSuccess(const std::shared_ptr<News>& news) { (void)news; }
    virtual void getNewsByNewsIDFailed(const ns::Error& error) { (void)error; }

    /// A page of the list by date; `request_type` is the type the request sent.
    virtual void getNewsSuccess(const std::vector<std::shared_ptr<News>>& list,
                                const std::string& request_type)
    {
        (void)list;
        (void)request_type;
    }
    /// No error when the reply was not readable.
    virtual void getNewsFailed(const std::optional<ns::Error>& error) { (void)error; }

    /// A page of a keyword's list; `request_type` is the type the request sent.
    virtual void getKeyWordNewsSuccess(const std::vector<std::shared_ptr<KeyWordsNews>>& list,
                                       const std::string& request_type)
    {
        (void)list;
        (void)request_type;
    }
    /// No error when the reply was not readable.
    virtual void getKeyWordNewsFailed(const std::optional<ns::Error>& error) { (void)error; }

    /// One count per id asked for, in the same order: texts as the server sent them, numbers,
    /// and 0 for anything else; read each with integerValue().
    virtual void getShareCountOfNewsSuccess(const ns::Array& counts) { (void)counts; }
    virtual void getShareCountOfNewsFailed(const ns::Error& error) { (void)error; }

    virtual void addShareCountOfNewsSuccess() {}
    virtual void addShareCountOfNewsFailed(const ns::Error& error) { (void)error; }
};
