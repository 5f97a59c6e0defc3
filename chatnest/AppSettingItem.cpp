/*
 * Archives an AppSettingItem's four fields under fixed keys and restores them; absent strings are
 * stored as empty values, and any non-string reads back as absent.
 */
#include "chatnest/AppSettingItem.h"

#include <mutex>

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Value.h"

namespace {

ns::Value textValue(const std::optional<std::string>& text)
{
    return text ? ns::Value(*text) : ns::Value();
}

std::optional<std::string> decodeText(ns::KeyedUnarchiver& coder, const char* key)
{
    ns::Value value = coder.decodeObjectForKey(key);
    const std::string* text = value.ifString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

void AppSettingItem::registerForCoding()
{
    static std::once_flag once;
    std::call_once(once, [] { ns::registerCodingClass<AppSettingItem>("AppSettingItem"); });
}

// flag goes through int32 and back to uint32 on decoding, which restores values above 2^31−1 bit
// for bit.
void AppSettingItem::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeObject(textValue(m_appID), "appID");
    coder.encodeObject(textValue(m_openID), "openID");
    coder.encodeInt32(static_cast<int32_t>(m_flag), "flag");
    coder.encodeBool(m_appAddedByUser, "appAddedByUser");
}

// Overwrites each field, so absent ids in the archive clear earlier values.
void AppSettingItem::initWithCoder(ns::KeyedUnarchiver& coder)
{
    m_appID = decodeText(coder, "appID");
    m_openID = decodeText(coder, "openID");
    m_flag = static_cast<uint32_t>(coder.decodeInt32ForKey("flag"));
    m_appAddedByUser = coder.decodeBoolForKey("appAddedByUser");
}
