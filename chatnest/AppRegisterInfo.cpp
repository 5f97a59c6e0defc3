/*
 * Archives each AppRegisterInfo field except rankWeight under a fixed text key and reads them
 * back, so instances can pass through the keyed archiver and unarchiver. Optional strings go
 * through textValue and decodeText: an absent string is stored as an empty ns::Value, and any
 * stored value that is not a string reads back as absent. Unsigned counters and times are written
 * through signed integer casts and cast back on reading. registerForCoding wraps the one-time
 * class registration.
 */
#include "chatnest/AppRegisterInfo.h"

#include <mutex>

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Value.h"

namespace {

// An absent string becomes an empty ns::Value, not an empty string, so absent and "" stay apart in
// the archive: "" is stored as a string and decodes back to "".
ns::Value textValue(const std::optional<std::string>& text)
{
    return text ? ns::Value(*text) : ns::Value();
}

// A value under the key that is not a string reads as absent; a string is copied out of the
// decoded value.
std::optional<std::string> decodeText(ns::KeyedUnarchiver& coder, const char* key)
{
    ns::Value value = coder.decodeObjectForKey(key);
    const std::string* text = value.ifString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

// std::call_once runs the registration at most once per process; later or concurrent calls return
// only after the first has finished, so callers may invoke it before every unarchive.
void AppRegisterInfo::registerForCoding()
{
    static std::once_flag once;
    std::call_once(once, [] { ns::registerCodingClass<AppRegisterInfo>("AppRegisterInfo"); });
}

// An absent name or id prints as (null); for example, appName "Demo" with no appID gives "{
// name:Demo appid:(null)}".
std::string AppRegisterInfo::description() const
{
    return "{ name:" + m_appName.value_or("(null)") + " appid:" + m_appID.value_or("(null)") + "}";
}

// Keys pair one to one with those in initWithCoder, and several differ from the member names
// (description, appurl, needUpdateWaterMark, the all-lowercase ones). Changing a key on one side
// only stops that field from round-tripping. The order of writes does not matter, because each
// value is looked up by key.
void AppRegisterInfo::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeBool(m_appAddedByUser, "added");
    coder.encodeObject(textValue(m_appID), "appID");
    coder.encodeObject(textValue(m_appIdentifier), "appIdentifier");
    coder.encodeObject(textValue(m_appName), "appName");
    coder.encodeObject(textValue(m_appName4ZhTw), "appName4ZhTw");
    coder.encodeObject(textValue(m_appName4EnUs), "appName4EnUs");
    coder.encodeObject(textValue(m_appDescription), "description");
    coder.encodeObject(textValue(m_appDescription4EnUs), "description4EnUs");
    coder.encodeObject(textValue(m_appDescription4ZhTw), "description4ZhTw");
    coder.encodeObject(textValue(m_appInstallUrl), "appurl");
    coder.encodeBool(m_needUpdateInfo, "needUpdateInfo");
    coder.encodeBool(m_needUpdateIcon, "needUpdateIcon");
    coder.encodeBool(m_needUpdateWatermark, "needUpdateWaterMark");
    // The uint64 version goes through int64: a value above 2^63−1 is stored as a negative number,
    // and the cast back on reading restores the same bits.
    coder.encodeInteger(static_cast<int64_t>(m_appInfoVer), "appInfoVer");
    coder.encodeObject(textValue(m_appIconUrl), "appiconurl");
    coder.encodeObject(textValue(m_appWatermarkUrl), "appwatermarkurl");
    coder.encodeInteger(m_lastUpdateInfoTime, "lastUpdateInfoTime");
    coder.encodeInteger(m_lastUpdateWatermarkTime, "lastUpdateWatermarkTime");
    coder.encodeInteger(m_lastUpdateIconTime, "lastUpdateIconTime");
    coder.encodeObject(textValue(m_appTypeList), "apptypelist");
    coder.encodeObject(textValue(m_appDevInfo), "appdevinfo");
    // uint32 values go through int32. For example, 0x80000000 is stored as −2147483648, and the
    // uint32 cast in initWithCoder gives back 0x80000000.
    coder.encodeInt32(static_cast<int32_t>(m_appInfoFlag), "appinfoflag");
    coder.encodeInt32(static_cast<int32_t>(m_appUpdateVersion), "appupdateversion");
    coder.encodeBool(m_appCanShowNew, "appcanshownew");
    coder.encodeBool(m_isNewApp, "isnewapp");
    coder.encodeObject(textValue(m_appDownloadUrl), "appdownloadurl");
    coder.encodeObject(textValue(m_appDownloadUrlMD5), "appdownloadurlmd5");
    coder.encodeInt32(static_cast<int32_t>(m_nextUpdateInfoTime), "nextupdateinfotime");
}

// Overwrites each archived field from the coder, so an absent text entry clears any value set
// before. m_rankWeight is not touched and keeps whatever the object held before decoding (0 on a
// new object).
void AppRegisterInfo::initWithCoder(ns::KeyedUnarchiver& coder)
{
    m_appInfoVer = static_cast<uint64_t>(coder.decodeIntegerForKey("appInfoVer"));
    m_needUpdateInfo = coder.decodeBoolForKey("needUpdateInfo");
    m_needUpdateIcon = coder.decodeBoolForKey("needUpdateIcon");
    m_needUpdateWatermark = coder.decodeBoolForKey("needUpdateWaterMark");
    m_appName = decodeText(coder, "appName");
    m_appName4ZhTw = decodeText(coder, "appName4ZhTw");
    m_appName4EnUs = decodeText(coder, "appName4EnUs");
    m_appID = decodeText(coder, "appID");
    m_appIdentifier = decodeText(coder, "appIdentifier");
    m_appDescription = decodeText(coder, "description");
    m_appDescription4ZhTw = decodeText(coder, "description4ZhTw");
    m_appDescription4EnUs = decodeText(coder, "description4EnUs");
    m_appInstallUrl = decodeText(coder, "appurl");
    m_appAddedByUser = coder.decodeBoolForKey("added");
    m_appIconUrl = decodeText(coder, "appiconurl");
    m_appWatermarkUrl = decodeText(coder, "appwatermarkurl");
    // Times are read as 64-bit integers and narrowed to uint32; a stored value outside that range
    // keeps only its low 32 bits.
    m_lastUpdateInfoTime = static_cast<uint32_t>(coder.decodeIntegerForKey("lastUpdateInfoTime"));
    m_lastUpdateWatermarkTime =
        static_cast<uint32_t>(coder.decodeIntegerForKey("lastUpdateWatermarkTime"));
    m_lastUpdateIconTime = static_cast<uint32_t>(coder.decodeIntegerForKey("lastUpdateIconTime"));
    m_appTypeList = decodeText(coder, "apptypelist");
    m_appDevInfo = decodeText(coder, "appdevinfo");
    m_appInfoFlag = static_cast<uint32_t>(coder.decodeInt32ForKey("appinfoflag"));
    m_appUpdateVersion = static_cast<uint32_t>(coder.decodeInt32ForKey("appupdateversion"));
    m_appCanShowNew = coder.decodeBoolForKey("appcanshownew");
    m_isNewApp = coder.decodeBoolForKey("isnewapp");
    m_appDownloadUrl = decodeText(coder, "appdownloadurl");
    m_appDownloadUrlMD5 = decodeText(coder, "appdownloadurlmd5");
    m_nextUpdateInfoTime = static_cast<uint32_t>(coder.decodeIntegerForKey("nextupdateinfotime"));
}
