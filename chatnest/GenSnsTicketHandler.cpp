/*
 * Builds the ticket as a chain where any step can end in none. The cached record is unarchived,
 * unescaped, base64 decoded and decrypted under cacheKey. The result is split into ticket key and
 * device id, and the ticket text built from them is encrypted under the ticket key and base64
 * encoded. updateLoginInfo writes the archive that getLoginInfo reads, both at
 * getCacheLoginInfoPath.
 */
#include "chatnest/GenSnsTicketHandler.h"

#include <cmath>

#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/NSData+Encryption.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Exception.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/Sandbox.h"
#include "foundation/Text.h"
#include "foundation/Value.h"
#include "security/Random.h"

namespace {

constexpr const char* kCacheFileName = "cache";
constexpr size_t kTicketKeyLength = 16;
// The cache key is kept in pieces, so the binary never holds it whole.
constexpr const char* kCacheKeyPieces[] = {"Qv7#p", "Lm2$x", "Tz9&kR"};
constexpr uint32_t kRandomBound = 0x7fffffffu;

} // namespace

const std::shared_ptr<GenSnsTicketHandler>& GenSnsTicketHandler::shareGenSnsTicketHandlerInstance()
{
    static ns::NoDestructor<std::shared_ptr<GenSnsTicketHandler>> handler(
        std::make_shared<GenSnsTicketHandler>());
    return *handler;
}

std::string GenSnsTicketHandler::cacheKey()
{
    return std::string(kCacheKeyPieces[0]) + kCacheKeyPieces[1] + kCacheKeyPieces[2];
}

GenSnsTicketHandler::Text GenSnsTicketHandler::getSnsTicket(const std::string& appId)
{
    Text cached = getLoginInfo();
    // Percent escapes come off before base64 decoding; a failed unescape or an empty record gives
    // none.
    Text record = cached ? ns::text::removePercentEscapes(*cached) : std::nullopt;
    if (!record || record->empty())
        return std::nullopt;
    auto encrypted = ChatnestApiUtil::DecodeWithBase64(record);
    auto plain =
        encrypted ? encryption::AES256DecryptWithKey(*encrypted, cacheKey()) : std::nullopt;
    if (!plain || !ns::text::isValidUTF8(plain->view()))
        return std::nullopt;
    std::string text = plain->toString();
    size_t length = ns::text::utf16Length(text);
    // Lengths are in UTF-16 units: 20 units split into a 16-unit ticket key and a 4-unit device
    // id, while exactly 16 gives none, as no device id would remain.
    if (length <= kTicketKeyLength)
        return std::nullopt;
    std::string ticketKey = ns::text::substring(text, {0, kTicketKeyLength});
    std::string deviceId = ns::text::substring(text, {kTicketKeyLength, length - kTicketKeyLength});
    auto bundle = ns::Bundle::mainBundle();
    // An app with no bundle or no bundle identifier sends an empty bundle_id.
    std::string bundleId = bundle ? bundle->bundleIdentifier().value_or("") : "";
    std::string ticket = "device_id=" + deviceId +
                         "&timestamp=" + std::to_string(genCurrentTime()) +
                         "&random=" + std::to_string(sec::randomUniform(kRandomBound)) +
                         "&appid=" + appId + "&bundle_id=" + bundleId;
    auto sealed = encryption::AES256EncryptWithKey(ns::Data::fromString(ticket), ticketKey);
    return sealed ? ChatnestApiUtil::NsDataEncodeBase64(sealed) : std::nullopt;
}

void GenSnsTicketHandler::updateLoginInfo(const Text& loginInfo)
{
    // No text archives an absent value, which getLoginInfo then reads back as none.
    ns::KeyedArchiver::archiveRootObject(loginInfo ? ns::Value(*loginInfo) : ns::Value(),
                                         getCacheLoginInfoPath());
}

GenSnsTicketHandler::Text GenSnsTicketHandler::getLoginInfo()
{
    ns::Value root;
    try {
        root = ns::KeyedUnarchiver::unarchiveObjectWithFile(getCacheLoginInfoPath());
    } catch (const ns::Exception&) {
        return std::nullopt;
    }
    const std::string* text = root.ifString();
    return text ? Text(*text) : std::nullopt;
}

std::string GenSnsTicketHandler::getCacheLoginInfoPath()
{
    return ns::Sandbox::libraryDirectory() + "/" + kCacheFileName;
}

uint32_t GenSnsTicketHandler::genCurrentTime()
{
    // Floored before the cast, so 12.9 seconds gives 12.
    return static_cast<uint32_t>(std::floor(ns::Date::now().timeIntervalSince1970()));
}
