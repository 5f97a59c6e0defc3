/*
 * Archives and restores an article record field by field. The fields both classes share use fixed
 * keys, and the id and the read flag use the class's own keys from m_keys. Empty texts and a
 * missing URL or date are written as nil, and decoding turns nil back into an empty text or no
 * value. The in-memory loaded flag is never written, and decoding clears it.
 */
#include "news/ArticleRecord.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "uikit/ImageObject.h"

namespace {

constexpr const char* kTagKey = "tag";
constexpr const char* kImgKey = "img";
constexpr const char* kImgURLKey = "imgURL";
constexpr const char* kHeaderKey = "header";
constexpr const char* kIntroductionKey = "introduction";
constexpr const char* kReleaseDateKey = "releaseDate";
constexpr const char* kNumOfSharedKey = "numOfShared";
constexpr const char* kDetailNewsURLKey = "detailNewsURL";

// No text is archived as nil, as an unset field is.
ns::Value text(const std::string& value)
{
    return value.empty() ? ns::Value() : ns::Value(value);
}

} // namespace

void ArticleRecord::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeInt32(m_newsID, m_keys.newsID);
    coder.encodeObject(text(m_tag), kTagKey);
    coder.encodeObject(ui::ImageObject::valueWithImage(m_img), kImgKey);
    // The optional URL is wrapped as an object value, or nil when there is none.
    coder.encodeObject(m_imgURL ? ns::Value(std::make_shared<ns::URL>(*m_imgURL)) : ns::Value(),
                       kImgURLKey);
    coder.encodeObject(text(m_header), kHeaderKey);
    coder.encodeObject(text(m_introduction), kIntroductionKey);
    coder.encodeObject(m_releaseDate ? ns::Value(*m_releaseDate) : ns::Value(), kReleaseDateKey);
    coder.encodeInt32(m_numOfShared, kNumOfSharedKey);
    coder.encodeObject(text(m_detailNewsURL), kDetailNewsURLKey);
    coder.encodeBool(m_isRead, m_keys.isRead);
}

void ArticleRecord::initWithCoder(ns::KeyedUnarchiver& coder)
{
    m_newsID = coder.decodeInt32ForKey(m_keys.newsID);
    m_tag = coder.decodeObjectForKey(kTagKey).stringValue();
    m_img = ui::ImageObject::imageValue(coder.decodeObjectForKey(kImgKey));
    auto url = coder.decodeObjectForKey(kImgURLKey).asObjectOf<ns::URL>();
    // A nil or non-URL value leaves the record with no thumbnail address.
    m_imgURL = url ? std::optional<ns::URL>(*url) : std::nullopt;
    m_header = coder.decodeObjectForKey(kHeaderKey).stringValue();
    m_introduction = coder.decodeObjectForKey(kIntroductionKey).stringValue();
    ns::Value date = coder.decodeObjectForKey(kReleaseDateKey);
    // Only a date value restores a date; nil or any other kind of value leaves none.
    m_releaseDate = date.isDate() ? std::optional<ns::Date>(date.asDate()) : std::nullopt;
    m_numOfShared = coder.decodeInt32ForKey(kNumOfSharedKey);
    m_detailNewsURL = coder.decodeObjectForKey(kDetailNewsURLKey).stringValue();
    m_isRead = coder.decodeBoolForKey(m_keys.isRead);
    // isLoaded is not in the archive, so a restored record starts as never fetched and its visible
    // row is reloaded.
    m_isLoaded = false;
}
