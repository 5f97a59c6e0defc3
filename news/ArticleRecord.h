#pragma once

// ArticleRecord holds what the news module knows of one article: the fields that the server
// client fills, the local store keeps and the screens show. Its two classes, News (an article of
// the list by date, or one opened by id) and KeyWordsNews (an article of a keyword's list), carry
// the same fields; callers tell them apart by class, and each writes its own archive keys.
// A new record has no texts, no URL, no image, 0 for the numbers and false for the flags; an
// empty text stands for no text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Date.h"
#include "foundation/Object.h"
#include "foundation/URL.h"

namespace cg {
class Image;
}

class ArticleRecord : public ns::Object, public ns::Coding {
public:
    using ImageRef = std::shared_ptr<const cg::Image>;

    /// The article's id; lists and the store order articles by it, highest first.
    int32_t newsID() const { return m_newsID; }
    void setNewsID(int32_t newsID) { m_newsID = newsID; }
    /// The article's keywords as one text; a keyword's list matches it by substring.
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    /// The decoded thumbnail, in memory only.
    const ImageRef& img() const { return m_img; }
    void setImg(ImageRef img) { m_img = std::move(img); }
    /// Where the thumbnail is: the server's address, or the local file once it was saved.
    const std::optional<ns::URL>& imgURL() const { return m_imgURL; }
    void setImgURL(std::optional<ns::URL> imgURL) { m_imgURL = std::move(imgURL); }
    /// The title.
    const std::string& header() const { return m_header; }
    void setHeader(std::string header) { m_header = std::move(header); }
    /// The summary shown under the title.
    const std::string& introduction() const { return m_introduction; }
    void setIntroduction(std::string introduction) { m_introduction = std::move(introduction); }
    /// The publication day (midnight).
    const std::optional<ns::Date>& releaseDate() const { return m_releaseDate; }
    void setReleaseDate(std::optional<ns::Date> releaseDate) { m_releaseDate = releaseDate; }
    /// How often the article was shared.
    int32_t numOfShared() const { return m_numOfShared; }
    void setNumOfShared(int32_t numOfShared) { m_numOfShared = numOfShared; }
    /// The article's web page address; the article page appends query fields to it.
    const std::string& detailNewsURL() const { return m_detailNewsURL; }
    void setDetailNewsURL(std::string detailNewsURL) { m_detailNewsURL = std::move(detailNewsURL); }
    /// The user opened the article.
    bool isRead() const { return m_isRead; }
    void setIsRead(bool isRead) { m_isRead = isRead; }
    /// The thumbnail bytes were fetched; in memory only.
    bool isLoaded() const { return m_isLoaded; }
    void setIsLoaded(bool isLoaded) { m_isLoaded = isLoaded; }

    /// Writes every field but isLoaded, under the class's keys.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

protected:
    /// The archive keys that differ between the two classes.
    struct ArchiveKeys {
        const char* newsID;
        const char* isRead;
    };
    explicit ArticleRecord(ArchiveKeys keys) : m_keys(keys) {}
    ArticleRecord(const ArticleRecord&) = default;
    ArticleRecord& operator=(const ArticleRecord&) = default;

private:
    ArchiveKeys m_keys;
    int32_t m_newsID = 0;
    std::string m_tag;
    ImageRef m_img;
    std::optional<ns::URL> m_imgURL;
    std::string m_header;
    std::string m_introduction;
    std::optional<ns::Date> m_releaseDate;
    int32_t m_numOfShared = 0;
    std::string m_detailNewsURL;
    bool m_isRead = false;
    bool m_isLoaded = false;
};
