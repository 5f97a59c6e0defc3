// The login ticket, its cipher, and the two records prepared for keyed archiving.
#include <gtest/gtest.h>

#include <string>

#include "chatnest/AppRegisterInfo.h"
#include "chatnest/AppSettingItem.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/GenSnsTicketHandler.h"
#include "chatnest/NSData+Encryption.h"
#include "commoncrypto/Cryptor.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/Text.h"

using encryption::AES256DecryptWithKey;
using encryption::AES256EncryptWithKey;
using ns::Data;

namespace {

// Sixteen characters, so this is one full AES block. The tests use it as a cipher key, as one
// block of plaintext, and as the first 16 characters of the login record, which the ticket is
// sealed with.
const std::string kTicketKey = "0123456789abcdef";

// The login record as the cache holds it: encrypted under the cache key, in base64.
std::string cachedLoginRecord(const std::string& plain)
{
    // The record is sealed under the handler's own cache key and then base64-encoded, which is the
    // form updateLoginInfo stores and getLoginInfo returns.
    auto sealed = AES256EncryptWithKey(Data::fromString(plain), GenSnsTicketHandler::cacheKey());
    return *ChatnestApiUtil::NsDataEncodeBase64(sealed);
}

} // namespace

TEST(Encryption, aes_128_cbc_with_the_key_as_its_vector)
{
    // Even empty input gives one 16-byte block, because padding adds at least one byte and rounds
    // up to a whole block.
    auto empty = AES256EncryptWithKey(Data(), kTicketKey);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 16u) << "one block of padding";
    // Exactly one block of plaintext becomes two: input that is already block-aligned gets a whole
    // extra block of padding.
    auto block = AES256EncryptWithKey(Data::fromString(kTicketKey), kTicketKey);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->length(), 32u);
    EXPECT_EQ(AES256DecryptWithKey(*block, kTicketKey), Data::fromString(kTicketKey));

    // The vector is the key: the same bytes as the plain cipher call with key = vector.
    std::span<const uint8_t> key(reinterpret_cast<const uint8_t*>(kTicketKey.data()), 16);
    // Compared byte for byte with a direct AES-128-CBC call that passes the same 16 key bytes as
    // both key and IV.
    EXPECT_EQ(*block, cc::aes128(cc::Operation::Encrypt, cc::BlockMode::CBC, key, key,
                                 Data::fromString(kTicketKey).span())
                          .data);
    // A short key is zero-filled, and so is its vector: nothing is read past the key.
    uint8_t padded[16] = {'k', 'e', 'y'};
    // The 3-byte key "key" must give the same ciphertext as a 16-byte key and IV made of those
    // three bytes followed by thirteen zeros.
    EXPECT_EQ(*AES256EncryptWithKey(Data::fromString("short key"), "key"),
              cc::aes128(cc::Operation::Encrypt, cc::BlockMode::CBC, padded, padded,
                         Data::fromString("short key").span())
                  .data);

    // Wrong padding, and a length of no whole blocks, are failures.
    Data tampered = *block;
    // Changing the last ciphertext byte alters the final plaintext block after CBC decryption, so
    // its padding no longer checks out and decryption gives no value.
    tampered.mutableBytes()[31] ^= 0x5A;
    EXPECT_FALSE(AES256DecryptWithKey(tampered, kTicketKey));
    // Fifteen bytes is not a whole number of 16-byte blocks, so decryption fails.
    EXPECT_FALSE(AES256DecryptWithKey(Data::fromString("fifteen bytes!!"), kTicketKey));
}

TEST(GenSnsTicketHandler, a_ticket_needs_a_login_record_of_at_least_17_characters)
{
    ns::testing::ManualClock clock;
    const auto& handler = GenSnsTicketHandler::shareGenSnsTicketHandlerInstance();
    // The handler keeps the login record in a file named cache under the sandbox library
    // directory.
    EXPECT_EQ(handler->getCacheLoginInfoPath(), ns::Sandbox::libraryDirectory() + "/cache");
    // With no cached record there is nothing to read, and getSnsTicket gives no ticket either.
    EXPECT_FALSE(handler->getLoginInfo());
    EXPECT_FALSE(handler->getSnsTicket("cx1"));

    // The record stores and reads back unchanged, but it decrypts to only the 16 key characters,
    // and a ticket needs at least one character after them.
    handler->updateLoginInfo(cachedLoginRecord(kTicketKey));
    EXPECT_EQ(handler->getLoginInfo(), cachedLoginRecord(kTicketKey));
    EXPECT_FALSE(handler->getSnsTicket("cx1")) << "16 characters: a key without a device";

    // 17 characters, percent-escaped in the cache as a URL would carry it.
    handler->updateLoginInfo(
        ns::text::addPercentEscapes(cachedLoginRecord(kTicketKey + "D"), {}, "+/="));
    // The cached text now has +, / and = percent-escaped, yet a ticket still comes out, so the
    // handler unescapes before decoding the base64.
    auto ticket = handler->getSnsTicket("cx1");
    ASSERT_TRUE(ticket);
    // The ticket is base64 of a query string sealed with the record's first 16 characters
    // (kTicketKey). Everything from the 17th character on, here "D", becomes device_id.
    auto plain = AES256DecryptWithKey(*ChatnestApiUtil::DecodeWithBase64(*ticket), kTicketKey);
    ASSERT_TRUE(plain);
    std::string text = plain->toString();
    // The random field varies between calls, so only the prefix and the suffix are compared.
    EXPECT_TRUE(text.starts_with("device_id=D&timestamp=1433116800&random=")) << text;
    EXPECT_TRUE(text.ends_with("&appid=cx1&bundle_id=com.quorvane.app")) << text;

    // Text that is not base64 gives no ticket rather than an error.
    handler->updateLoginInfo(std::string("not base64 of anything"));
    EXPECT_FALSE(handler->getSnsTicket("cx1"));
    // Overwriting the cache file with an archived number instead of a string makes getLoginInfo
    // give nothing.
    ns::KeyedArchiver::archiveRootObject(ns::Value(42), handler->getCacheLoginInfoPath());
    EXPECT_FALSE(handler->getLoginInfo()) << "a cache that holds no text";
}

TEST(AppRecords, an_app_register_info_comes_back_from_its_archive_without_its_rank_weight)
{
    // Registers the class for coding before any of its archives are written or read.
    AppRegisterInfo::registerForCoding();
    auto info = std::make_shared<AppRegisterInfo>();
    // 1<<40 does not fit in 32 bits, and 4000000000 exceeds the signed 32-bit range, so these two
    // fields check that the archive keeps wide values intact.
    info->setAppInfoVer(1ull << 40);
    info->setNeedUpdateInfo(true);
    info->setNeedUpdateIcon(true);
    info->setNeedUpdateWatermark(true);
    info->setAppName("Quorvane");
    info->setAppName4ZhTw("經期");
    info->setAppName4EnUs("Quorvane EN");
    info->setAppID("cx4f2a9c71e05b3d68");
    info->setAppIdentifier("com.quorvane.app");
    info->setAppDescription("d");
    info->setAppDescription4ZhTw("d-tw");
    info->setAppDescription4EnUs("d-en");
    info->setAppInstallUrl("https://apps.example/1");
    info->setAppAddedByUser(true);
    info->setAppIconUrl("https://i.example/icon");
    info->setAppWatermarkUrl("https://i.example/mark");
    info->setLastUpdateInfoTime(4000000000u);
    info->setLastUpdateWatermarkTime(2);
    info->setLastUpdateIconTime(3);
    info->setAppTypeList("1,2");
    info->setAppDevInfo("dev");
    info->setAppInfoFlag(7);
    info->setAppUpdateVersion(8);
    info->setAppCanShowNew(true);
    info->setIsNewApp(true);
    info->setAppDownloadUrl("https://apps.example/dl");
    info->setAppDownloadUrlMD5("abc");
    info->setNextUpdateInfoTime(9);
    // Set only to show that it is lost: after unarchiving, the rank weight reads 0.
    info->setRankWeight(10);

    auto back = ns::KeyedUnarchiver::unarchivedObjectOfClass<AppRegisterInfo>(
        ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(info)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rankWeight(), 0u);
    // With the weight put back by hand, the two objects should archive to identical bytes, which
    // checks every other field at once.
    back->setRankWeight(10);
    // Every field, compared through a second archive of the same layout.
    EXPECT_EQ(ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(back)),
              ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(info)));
    EXPECT_EQ(back->appInfoVer(), 1ull << 40);
    EXPECT_EQ(back->lastUpdateInfoTime(), 4000000000u);
    EXPECT_EQ(back->appName4ZhTw(), "經期");
    // description shows only the name and the app id.
    EXPECT_EQ(back->description(), "{ name:Quorvane appid:cx4f2a9c71e05b3d68}");

    AppSettingItem::registerForCoding();
    auto item = std::make_shared<AppSettingItem>();
    item->setAppID("cx1");
    item->setOpenID("o1");
    // Every bit set, so a flag narrowed or sign-extended in the archive would not compare equal.
    item->setFlag(0xFFFFFFFFu);
    item->setAppAddedByUser(true);
    auto itemBack = ns::KeyedUnarchiver::unarchivedObjectOfClass<AppSettingItem>(
        ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(item)));
    ASSERT_TRUE(itemBack);
    EXPECT_EQ(itemBack->appID(), "cx1");
    EXPECT_EQ(itemBack->openID(), "o1");
    EXPECT_EQ(itemBack->flag(), 0xFFFFFFFFu);
    EXPECT_TRUE(itemBack->appAddedByUser());
}
