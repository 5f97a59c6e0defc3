/*
 * Maps each typed property of the stored article onto its attribute key. Texts pass through two
 * helpers: one turns a missing or non-text value into none, and the other turns none into an empty
 * value. Numbers and flags are read back through the value's own conversions.
 */
#include "news/NewsEntity.h"

namespace {

// Any stored value that is not text, including one never set, reads as none rather than as an
// empty string.
std::optional<std::string> optionalText(const ns::Value& value)
{
    if (const std::string* text = value.ifString())
        return *text;
    return std::nullopt;
}

// None is stored as an empty value, so a later read of the same key answers none again.
ns::Value textValue(std::optional<std::string> text)
{
    return text ? ns::Value(std::move(*text)) : ns::Value();
}

} // namespace

int32_t NewsEntity::news_id() const
{
    return valueForKey(kNewsIDKey).intValue();
}

void NewsEntity::setNews_id(int32_t newsID)
{
    setValueForKey(newsID, kNewsIDKey);
}

std::optional<std::string> NewsEntity::title() const
{
    return optionalText(valueForKey(kTitleKey));
}

void NewsEntity::setTitle(std::optional<std::string> title)
{
    setValueForKey(textValue(std::move(title)), kTitleKey);
}

std::optional<std::string> NewsEntity::desc() const
{
    return optionalText(valueForKey(kDescKey));
}

void NewsEntity::setDesc(std::optional<std::string> desc)
{
    setValueForKey(textValue(std::move(desc)), kDescKey);
}

std::optional<std::string> NewsEntity::thumbnails() const
{
    return optionalText(valueForKey(kThumbnailsKey));
}

void NewsEntity::setThumbnails(std::optional<std::string> thumbnails)
{
    setValueForKey(textValue(std::move(thumbnails)), kThumbnailsKey);
}

std::optional<std::string> NewsEntity::content_url() const
{
    return optionalText(valueForKey(kContentURLKey));
}

void NewsEntity::setContent_url(std::optional<std::string> contentURL)
{
    setValueForKey(textValue(std::move(contentURL)), kContentURLKey);
}

double NewsEntity::timestamp() const
{
    // The seconds since 1970 come back as a double without conversion; turning them into a date is
    // left to the caller.
    return valueForKey(kTimestampKey).doubleValue();
}

void NewsEntity::setTimestamp(double timestamp)
{
    setValueForKey(timestamp, kTimestampKey);
}

std::optional<std::string> NewsEntity::tag() const
{
    return optionalText(valueForKey(kTagKey));
}

void NewsEntity::setTag(std::optional<std::string> tag)
{
    setValueForKey(textValue(std::move(tag)), kTagKey);
}

bool NewsEntity::is_read() const
{
    return valueForKey(kIsReadKey).boolValue();
}

void NewsEntity::setIs_read(bool isRead)
{
    setValueForKey(isRead, kIsReadKey);
}

int32_t NewsEntity::shareCount() const
{
    return valueForKey(kShareCountKey).intValue();
}

void NewsEntity::setShareCount(int32_t shareCount)
{
    setValueForKey(shareCount, kShareCountKey);
}
