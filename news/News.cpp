/*
 * Registers News with the archiver during static initialisation and sets its archive keys.
 */
#include "news/News.h"

namespace {

[[maybe_unused]] const bool kRegistered = (ns::registerCodingClass<News>(News::kClassName), true);

} // namespace

News::News() : ArticleRecord(ArchiveKeys{"newsID", "isRead"}) {}
