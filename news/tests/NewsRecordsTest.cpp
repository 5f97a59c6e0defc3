/*
 * Tests keyed archiving of the article records and the keyword group. A fully filled record of
 * each article class is archived, and the archive's object dictionary is checked for the key
 * spelling that class uses. Decoding must restore every field except isLoaded, and a default
 * record must decode with empty values. The keyword group's list is checked for being created once
 * and shared between calls, and for surviving an archive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coregraphics/Image.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyListSerialization.h"
#include "news/KeyWordsNews.h"
#include "news/News.h"
#include "news/NewsKeyWords.h"

namespace {

// Sets every field, including isLoaded and a 4 by 3 image, so the test can see which fields the
// archive keeps and which it drops.
template <class Record> std::shared_ptr<Record> filledRecord()
{
    auto record = std::make_shared<Record>();
    record->setNewsID(12);
    record->setTag("痛经,叶酸");
    cg::beginImageContext({4, 3});
    record->setImg(cg::imageFromCurrentImageContext());
    // The image is taken before the context is ended.
    cg::endImageContext();
    record->setImgURL(ns::URL::URLWithString("http://127.0.0.1:8080/news/thumb/12.png"));
    record->setHeader("缓解痛经的几个小方法");
    record->setIntroduction("热敷、休息和清淡饮食。");
    record->setReleaseDate(ns::Date::fromTimeIntervalSince1970(1420675200));
    record->setNumOfShared(7);
    record->setDetailNewsURL("http://127.0.0.1:8080/news/page/12?lang=en");
    record->setIsRead(true);
    record->setIsLoaded(true);
    return record;
}

// The archived object's own dictionary: the one in "$objects" holding "numOfShared".
ns::Dictionary archivedFields(const ns::Data& archive)
{
    // An empty dictionary comes back when the data is not a property list or no object holds
    // "numOfShared", and then every contains() check below fails.
    auto plist = ns::PropertyListSerialization::propertyListWithData(archive);
    if (!plist)
        return {};
    ns::Value objects = plist->asDictionary().get("$objects");
    for (const ns::Value& object : objects.asArray()) {
        if (object.isDictionary() && object.asDictionary().contains("numOfShared"))
            return object.asDictionary();
    }
    return {};
}

// The first pair of keys must appear in the archive and the second pair must not, which pins News
// to camel-case keys and KeyWordsNews to underscore keys.
template <class Record>
void expectRoundTrip(const char* newsIDKey, const char* isReadKey, const char* otherNewsIDKey,
                     const char* otherIsReadKey)
{
    auto record = filledRecord<Record>();
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(record));

    ns::Dictionary fields = archivedFields(archive);
    EXPECT_TRUE(fields.contains(newsIDKey));
    EXPECT_TRUE(fields.contains(isReadKey));
    EXPECT_FALSE(fields.contains(otherNewsIDKey));
    EXPECT_FALSE(fields.contains(otherIsReadKey));
    EXPECT_EQ(fields.get("numOfShared"), ns::Value(7));

    std::optional<ns::Error> error;
    // On failure the error is filled in, and the assertion prints its description.
    auto decoded = ns::KeyedUnarchiver::unarchivedObjectOfClass<Record>(archive, &error);
    ASSERT_TRUE(decoded) << error->localizedDescription();
    EXPECT_EQ(decoded->className(), record->className());
    EXPECT_EQ(decoded->newsID(), 12);
    EXPECT_EQ(decoded->numOfShared(), 7);
    EXPECT_EQ(decoded->tag(), record->tag());
    EXPECT_EQ(decoded->header(), record->header());
    EXPECT_EQ(decoded->introduction(), record->introduction());
    EXPECT_EQ(decoded->imgURL(), record->imgURL());
    EXPECT_EQ(decoded->releaseDate(), record->releaseDate());
    EXPECT_EQ(decoded->detailNewsURL(), record->detailNewsURL());
    EXPECT_TRUE(decoded->isRead());
    EXPECT_FALSE(decoded->isLoaded()) << "kept in memory only";
    ASSERT_TRUE(decoded->img());
    // The width of 4 shows the image itself came back, not just a placeholder.
    EXPECT_EQ(decoded->img()->size().width, 4);

    // A new record comes back as new: no texts, no URL, no image, no date.
    auto empty = ns::KeyedUnarchiver::unarchivedObjectOfClass<Record>(
        ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(std::make_shared<Record>())));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->newsID(), 0);
    EXPECT_EQ(empty->header(), "");
    EXPECT_FALSE(empty->imgURL());
    EXPECT_FALSE(empty->img());
    EXPECT_FALSE(empty->releaseDate());
    EXPECT_FALSE(empty->isRead());
}

} // namespace

TEST(NewsRecords, both_article_classes_survive_an_archive_under_their_own_keys)
{
    {
        SCOPED_TRACE("News");
        expectRoundTrip<News>("newsID", "isRead", "news_id", "is_read");
    }
    {
        SCOPED_TRACE("KeyWordsNews");
        expectRoundTrip<KeyWordsNews>("news_id", "is_read", "newsID", "isRead");
    }
    // The classes stay apart: an archived News is not a KeyWordsNews.
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(News::make()));
    // An archived News decodes to nothing when asked for a KeyWordsNews.
    EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClass<KeyWordsNews>(archive));
}

TEST(NewsRecords, a_keyword_group_makes_its_list_once)
{
    auto group = NewsKeyWords::make();
    // The first call creates an empty list. Because a push onto the returned array shows through
    // the group, later calls hand back the same storage.
    ns::Array first = group->keyWords();
    EXPECT_TRUE(first.empty());
    first.push_back("痛经");
    EXPECT_TRUE(group->keyWords().isSameArray(first));
    EXPECT_EQ(group->keyWords().size(), 1u);

    group->setMainKeyWord("经期");
    auto decoded = ns::KeyedUnarchiver::unarchivedObjectOfClass<NewsKeyWords>(
        ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(group)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->mainKeyWord(), "经期");
    // The decoded group keeps its main keyword and list, and its list is again the same array on
    // every call.
    EXPECT_EQ(decoded->keyWords(), (ns::Array{"痛经"}));
    EXPECT_TRUE(decoded->keyWords().isSameArray(decoded->keyWords()));
}
