#pragma once

// KeyWordsNews is an article of one keyword's list (see ArticleRecord); archived as class
// "KeyWordsNews" with the keys "news_id" and "is_read".

#include <memory>
#include <string>

#include "news/ArticleRecord.h"

class KeyWordsNews : public ArticleRecord {
public:
    static constexpr const char* kClassName = "KeyWordsNews";

    KeyWordsNews();
    static std::shared_ptr<KeyWordsNews> make() { return std::make_shared<KeyWordsNews>(); }

    std::string className() const override { return kClassName; }
};
