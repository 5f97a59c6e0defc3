/*
 * Registers the class with the archiver during static initialisation; its records differ from News
 * only in their archive keys.
 */
#include "news/KeyWordsNews.h"

namespace {

[[maybe_unused]] const bool kRegistered =
    (ns::registerCodingClass<KeyWordsNews>(KeyWordsNews::kClassName), true);

} // namespace

KeyWordsNews::KeyWordsNews() : ArticleRecord(ArchiveKeys{"news_id", "is_read"}) {}
