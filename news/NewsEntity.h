#pragma once

// NewsEntity is one article as the local store keeps it (entity "NewsEntity"): typed accessors
// over the stored attributes and nothing else. A text that was never set reads as none.

#include <cstdint>
#include <optional>
#include <string>

#include "coredata/ManagedObject.h"

class NewsEntity : public cd::ManagedObject {
public:
    static constexpr const char* kEntityName = "NewsEntity";
    static constexpr const char* kNewsIDKey = "news_id";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kDescKey = "desc";
    static constexpr const char* kThumbnailsKey = "thumbnails";
    static constexpr const char* kContentURLKey = "content_url";
    static constexpr const char* kTimestampKey = "timestamp";
    static constexpr const char* kTagKey = "tag";
    static constexpr const char* kIsReadKey = "is_read";
    static constexpr const char* kShareCountKey = "shareCount";

    /// The article's id.
    int32_t news_id() const;
    void setNews_id(int32_t newsID);
    std::optional<std::string> title() const;
    void setTitle(std::optional<std::string> title);
    std::optional<std::string> desc() const;
    void setDesc(std::optional<std::string> desc);
    /// The thumbnail's address (the server's, or the local file's once saved), as text.
    std::optional<std::string> thumbnails() const;
    void setThumbnails(std::optional<std::string> thumbnails);
    std::optional<std::string> content_url() const;
    void setContent_url(std::optional<std::string> contentURL);
    /// The release date in seconds since 1970; 0 when the article had none.
    double timestamp() const;
    void setTimestamp(double timestamp);
    std::optional<std::string> tag() const;
    void setTag(std::optional<std::string> tag);
    bool is_read() const;
    void setIs_read(bool isRead);
    int32_t shareCount() const;
    void setShareCount(int32_t shareCount);

    std::string className() const override { return kEntityName; }
};
