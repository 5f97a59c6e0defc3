/*
 * Keeps a user message's upload stamps, compares two records field by field, and writes and reads
 * every field through the keyed archiver. The outbox and the archive recognise the same message in
 * different copies through hasSameContent, so it covers every stored field, the stamps included.
 */
#include "chat/MyDialogObj.h"

#include <charconv>
#include <cmath>
#include <tuple>

#include "chat/DialogBoxShared.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

[[maybe_unused]] const bool kRegistered =
    (ns::registerCodingClass<MyDialogObj>(MyDialogObj::kClassName, {"DialogObj"}), true);

// Archives already on devices carry the success flag under this key.
constexpr const char* kSendSuccessKey = "isSendDidisSendDidSuccess";
constexpr const char* kCreateTimesKey = "createTimes";
// A message sent again and again keeps the stamps of its latest uploads only: an older upload
// has long been answered, or is in the history already.
constexpr size_t kKeptCreateTimes = 16;

ns::Value textOrNil(const std::string& text)
{
    return text.empty() ? ns::Value() : ns::Value(text);
}

} // namespace

// Example: with 16 stamps kept, adding a 17th drops the oldest, so the list holds the 16 latest.
void MyDialogObj::addCreateTime(int64_t seconds)
{
    m_createTimes.push_back(seconds);
    if (m_createTimes.size() > kKeptCreateTimes)
        m_createTimes.erase(m_createTimes.begin());
}

// Without stamps the time is derived, and an empty list answers when neither source gives one.
std::vector<int64_t> MyDialogObj::creationSeconds() const
{
    if (!m_createTimes.empty())
        return m_createTimes;
    int64_t seconds = 0;
    const std::string& stamp = m_sendTimeInterval;
    // An image's sendTimeInterval is used when its text begins with a number: "1400000000" gives
    // {1400000000}. Otherwise sendTime is read as local time and rounded down to the second.
    if (m_myType == kImageType && !stamp.empty() &&
        std::from_chars(stamp.data(), stamp.data() + stamp.size(), seconds).ec == std::errc())
        return {seconds};
    if (auto made = dialogbox::dateFromLocalTime(m_sendTime))
        return {static_cast<int64_t>(std::floor(made->timeIntervalSince1970()))};
    return {};
}

bool MyDialogObj::hasSameContent(const MyDialogObj& other) const
{
    // std::tie builds tuples of references, so comparing them compares every field in order
    // without copying the strings.
    auto fields = [](const MyDialogObj& m) {
        return std::tie(m.m_myType, m.m_myMessage, m.m_sendTime, m.m_sendTimeInterval,
                        m.m_mySmallImagePath, m.m_myImageUrl, m.m_myImageName, m.m_myImagePath,
                        m.m_myVoiceUrl, m.m_myVoicePath, m.m_myVoiceWavName, m.m_myVoiceAmrName,
                        m.m_myVoiceTime, m.m_createTimes, m.m_isSendServer, m.m_isSendDidSuccess,
                        m.m_isSourceFromServer);
    };
    return fields(*this) == fields(other);
}

void MyDialogObj::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // Empty text is written as no value rather than as an empty string.
    coder.encodeObject(textOrNil(m_myType), "myType");
    coder.encodeObject(textOrNil(m_myMessage), "myMessage");
    coder.encodeObject(textOrNil(m_sendTime), "sendTime");
    coder.encodeObject(textOrNil(m_sendTimeInterval), "sendTimeInterval");
    coder.encodeObject(textOrNil(m_mySmallImagePath), "mySmallImagePath");
    coder.encodeObject(textOrNil(m_myImageUrl), "myImageUrl");
    coder.encodeObject(textOrNil(m_myImageName), "myImageName");
    coder.encodeObject(textOrNil(m_myImagePath), "myImagePath");
    coder.encodeObject(textOrNil(m_myVoicePath), "myVoicePath");
    coder.encodeObject(textOrNil(m_myVoiceWavName), "myVoiceWavName");
    coder.encodeObject(textOrNil(m_myVoiceAmrName), "myVoiceAmrName");
    coder.encodeObject(textOrNil(m_myVoiceTime), "myVoiceTime");
    coder.encodeObject(textOrNil(m_myVoiceUrl), "myVoiceUrl");
    coder.encodeBool(m_isSendServer, "isSendServer");
    coder.encodeBool(m_isSendDidSuccess, kSendSuccessKey);
    coder.encodeBool(m_isSourceFromServer, "isSourceFromServer");
    // Without stamps no key is written, which reading treats like an archive of an earlier build.
    if (!m_createTimes.empty()) {
        ns::Array times;
        for (int64_t seconds : m_createTimes)
            times.push_back(seconds);
        coder.encodeObject(ns::Value(times), kCreateTimesKey);
    }
}

void MyDialogObj::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto text = [&](const char* key) { return coder.decodeObjectForKey(key).stringValue(); };
    m_myType = text("myType");
    m_myMessage = text("myMessage");
    m_sendTime = text("sendTime");
    m_sendTimeInterval = text("sendTimeInterval");
    m_mySmallImagePath = text("mySmallImagePath");
    m_myImageUrl = text("myImageUrl");
    m_myImageName = text("myImageName");
    m_myImagePath = text("myImagePath");
    m_myVoicePath = text("myVoicePath");
    m_myVoiceWavName = text("myVoiceWavName");
    m_myVoiceAmrName = text("myVoiceAmrName");
    m_myVoiceTime = text("myVoiceTime");
    m_myVoiceUrl = text("myVoiceUrl");
    m_isSendServer = coder.decodeBoolForKey("isSendServer");
    m_isSendDidSuccess = coder.decodeBoolForKey(kSendSuccessKey);
    m_isSourceFromServer = coder.decodeBoolForKey("isSourceFromServer");
    // Archives of earlier builds have none; anything but a list of numbers counts as none too.
    m_createTimes.clear();
    const ns::Value times = coder.decodeObjectForKey(kCreateTimesKey);
    if (const ns::Array* list = times.ifArray()) {
        for (const ns::Value& seconds : *list) {
            // Going through addCreateTime keeps only the latest 16 stamps even when the archive
            // holds more; entries that are not numbers are skipped.
            if (seconds.isNumber())
                addCreateTime(seconds.integerValue());
        }
    }
}
