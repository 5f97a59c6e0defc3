#pragma once

// News is an article of the list by date, or an article opened by its id (see ArticleRecord);
// archived as class "News" with the keys "newsID" and "isRead".

#include <memory>
#include <string>

#include "news/ArticleRecord.h"

class News : public ArticleRecord {
public:
    static constexpr const char* kClassName = "News";

    News();
    static std::shared_ptr<News> make() { return std::make_shared<News>(); }

    std::string className() const override { return kClassName; }
};
