// The envelope files the client writes, read back with the log stand-in's own generated classes,
// zlib and OpenSSL digests: the install signature the first envelope makes, the guid, serial
// number and checksum, encryption as the service or the app asks, packings that fail, and the
// exchange file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analytics/TYANEvent.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/Authenticator.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Value.h"
#include "testmain/Testing.h"

namespace {

namespace wire = devserver::analytics_log;

// Fixed instant for every manual clock in this file; its quarter second becomes the millisecond
// part of the first envelope's file name, so 1432080000.25 s gives "1432080000250".
constexpr double kNow = 1432080000.25; // 2015-05-20 00:00:00.250 UTC

// The shared record store that the tests fill with events before packing.
TrackleInternal& store()
{
    return *TrackleInternal::sharedInstance();
}

// Each test starts with the app key "KEY" and one pending event, so the first packing has records
// to write; m_clock fixes the time that every packing reads.
class TrackleEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrackleApp::sharedInstance()->setAppid("KEY");
        store().events().push_back(TYANEvent::make());
    }

    // Packs the records held, and answers the envelope of the file it wrote.
    static wire::TYEnvelope pack()
    {
        // The file names are listed before and after, and names already present are removed, so
        // the file this packing wrote is found even while earlier envelopes stay on disk.
        std::vector<std::string> before = TrackleUtility::envelopeFiles();
        EXPECT_TRUE(TrackleEnvelope::sharedInstance()->makeEnvelopeData());
        std::vector<std::string> files = TrackleUtility::envelopeFiles();
        std::erase_if(files, [&](const std::string& path) {
            return std::find(before.begin(), before.end(), path) != before.end();
        });
        // Exactly one new file is expected; when none appeared, an empty envelope is returned so
        // the caller's checks fail instead of reading a missing path.
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? wire::TYEnvelope() : read(files.front());
    }

    static wire::TYEnvelope read(const std::string& path)
    {
        // Reads the whole file and decodes it with the log service's thrift decoder; a missing
        // file fails the test and is decoded from empty bytes.
        auto bytes = ns::FileManager::defaultManager().contentsAtPath(path);
        EXPECT_TRUE(bytes);
        return devserver::decodeThrift<wire::TYEnvelope>(bytes ? std::string(bytes->view())
                                                               : std::string());
    }

    // The install signature as the configuration stores it, as raw bytes.
    static ns::Data storedSignature()
    {
        return TrackleConfig::configureWithKey(TrackleConfig::kSignatureKey).asData();
    }

    // Lowercase hex, two digits per byte with the high nibble first, so byte 0x3a gives "3a"; the
    // envelope's signature and the md5 comparisons use this form.
    static std::string hex(const ns::Data& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (uint8_t byte : bytes.span())
            text += {digits[byte >> 4], digits[byte & 15]};
        return text;
    }

    // The serial number that the next packing will take, as the configuration stores it.
    static int64_t serialNumber()
    {
        return TrackleConfig::configureWithKey(TrackleConfig::kSerialNumberKey).integerValue();
    }

    ns::testing::ManualClock m_clock{ns::Date::fromTimeIntervalSince1970(kNow)};
};

// Reads byte index of the guid from its hex text, so byte 1 is characters 2 and 3.
uint8_t guidByte(const wire::TYEnvelope& envelope, size_t index)
{
    return static_cast<uint8_t>(std::stoi(envelope.guid.substr(2 * index, 2), nullptr, 16));
}

// Byte (index mod 4) of the seconds as a little-endian 32-bit value, so places 30 and 31 read
// bytes 2 and 3; for seconds 0x01020304, place 0 gives 0x04 and place 30 gives 0x02.
uint8_t timeByte(int32_t seconds, size_t index)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(seconds) >> (8 * (index % 4)));
}

TEST_F(TrackleEnvelopeTest, the_first_envelope_makes_the_install_signature)
{
    wire::TYEnvelope envelope = pack();
    // The file name is the clock in milliseconds, and it is the only envelope on disk.
    EXPECT_EQ(
        TrackleUtility::envelopeFiles(),
        std::vector<std::string>{TrackleUtility::generateEnvelopeFileNameWithTS("1432080000250")});
    ns::Data signature = storedSignature();
    // The first packing creates a 32-byte signature and stores it; the envelope carries it as 64
    // hex characters.
    ASSERT_EQ(signature.length(), 32u);
    EXPECT_EQ(envelope.signature, hex(signature));
    EXPECT_EQ(envelope.version, "V1.0");
    EXPECT_EQ(envelope.address, "KEY");
    // The first packing takes serial number 1 and stores 2 for the next.
    EXPECT_EQ(envelope.serial_num, 1);
    EXPECT_EQ(serialNumber(), 2);
    EXPECT_EQ(envelope.ts_secs, 1432080000);
    // Codex 0 goes with an entity that is only gzipped, which the decompression below reads
    // directly.
    EXPECT_EQ(envelope.codex, 0);
    // The signature's bytes in those places were the time's, which the XOR takes out again.
    EXPECT_TRUE(envelope.guid.starts_with("0000") && envelope.guid.ends_with("0000"))
        << envelope.guid;
    // The service side recomputes the checksum from the decoded fields, and it must match the one
    // the client wrote.
    EXPECT_EQ(envelope.checksum, devserver::AnalyticsLogService::envelopeChecksum(envelope));
    std::optional<std::string> entry = devserver::gzipDecompress(envelope.entity);
    ASSERT_TRUE(entry);
    // length is the size of the entry before compression.
    EXPECT_EQ(entry->size(), size_t(envelope.length));
    auto builder = TrackleEnvelope::sharedInstance();
    // The builder keeps state from its last packing, so these checks refer to the envelope just
    // written.
    EXPECT_TRUE(builder->verifyTimestamp());
    EXPECT_TRUE(builder->verifyChecksum());
}

TEST_F(TrackleEnvelopeTest, later_envelopes_keep_the_signature_and_take_the_next_serial_number)
{
    wire::TYEnvelope first = pack();
    // 1000.5 s later gives ts_secs 1432081000 against 1432080000, so the time bytes in the guid
    // differ from the first envelope's.
    m_clock.advance(1000.5);
    store().events().push_back(TYANEvent::make());
    wire::TYEnvelope second = pack();
    EXPECT_EQ(second.signature, first.signature);
    EXPECT_EQ(second.serial_num, 2);
    EXPECT_EQ(serialNumber(), 3);
    // In hex the times are 0x555BCE80 and 0x555BD268, so the guid should read 0x80^0x68 = 0xe8 at
    // place 0, 0xce^0xd2 = 0x1c at place 1, and 0 at places 30 and 31, where both times have the
    // same bytes.
    for (size_t place : {0, 1, 30, 31}) {
        EXPECT_EQ(guidByte(second, place),
                  timeByte(first.ts_secs, place) ^ timeByte(second.ts_secs, place))
            << place;
    }
    EXPECT_TRUE(TrackleEnvelope::sharedInstance()->verifyTimestamp());
    EXPECT_EQ(second.checksum, devserver::AnalyticsLogService::envelopeChecksum(second));
}

TEST_F(TrackleEnvelopeTest, the_services_codex_decides_encryption_before_the_apps_switch)
{
    struct Case {
        std::optional<const char*> codex;
        bool encryptEnabled;
        int32_t expected;
    };
    // When the service sets a codex it decides the result: only "1" encrypts, and "0" or "2" turn
    // encryption off even with the app's switch on. With no codex, the app's switch decides.
    const Case cases[] = {{std::nullopt, false, 0},
                          {std::nullopt, true, 1},
                          {"0", true, 0},
                          {"2", true, 0},
                          {"1", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codex.value_or("none") << " " << c.encryptEnabled);
        // The imprint reader answers only the "codex" key, and only when the case sets one; every
        // other key reads as nil.
        TrackleApp::setImprintReader([c](const std::string& key) {
            return key == "codex" && c.codex ? ns::Value(*c.codex) : ns::Value();
        });
        TrackleApp::sharedInstance()->setEncryptEnabled(c.encryptEnabled);
        store().events().push_back(TYANEvent::make());
        // One second per case gives each packing its own file name, so pack() finds exactly one
        // new file.
        m_clock.advance(1);
        wire::TYEnvelope envelope = pack();
        EXPECT_EQ(envelope.codex, c.expected);
        std::string compressed = envelope.entity;
        if (c.expected == 1) {
            ns::Data signature = storedSignature();
            // The key is bytes 1 through 16 of the stored signature, the 16 bytes AES-128 takes.
            auto plain = TrackleUtility::AES128DecryptData(ns::Data::fromString(envelope.entity),
                                                           signature.span().subspan(1, 16));
            ASSERT_TRUE(plain);
            compressed = std::string(plain->view());
        }
        std::optional<std::string> entry = devserver::gzipDecompress(compressed);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->size(), size_t(envelope.length));
        // The guid, and through it the checksum, cover the bytes as sent.
        auto builder = TrackleEnvelope::sharedInstance();
        EXPECT_EQ(devserver::md5Hex(envelope.entity),
                  hex(ns::Data(builder->entityMD5().data(), builder->entityMD5().size())));
        EXPECT_TRUE(builder->verifyChecksum());
        EXPECT_EQ(envelope.checksum, devserver::AnalyticsLogService::envelopeChecksum(envelope));
    }
}

TEST_F(TrackleEnvelopeTest, a_packing_without_entity_advances_the_serial_number)
{
    pack();
    // A group number stored as text: the entry does not encode.
    TrackleConfig::setConfigure(ns::Dictionary{{"RPT", "two"}},
                                TrackleConfig::kExperimentGroupInfoKey);
    // This packing writes no file and leaves the records pending, yet it uses serial number 2, so
    // the stored number becomes 3.
    store().generateEnvelopeFile();
    EXPECT_EQ(TrackleUtility::envelopeFiles().size(), 1u);
    EXPECT_TRUE(store().hasJob()) << "not packed: the records stay";
    EXPECT_EQ(serialNumber(), 3);

    TrackleConfig::removeConfigureWithKey(TrackleConfig::kExperimentGroupInfoKey);
    m_clock.advance(1);
    // Once the bad group info is removed, the next packing takes 3, so no envelope ever carries
    // serial number 2.
    EXPECT_EQ(pack().serial_num, 3);
}

TEST_F(TrackleEnvelopeTest, a_failed_encryption_packs_nothing)
{
    // A stored signature too short to give a key.
    TrackleConfig::setConfigure(ns::Data::fromString("short"), TrackleConfig::kSignatureKey);
    TrackleApp::sharedInstance()->setEncryptEnabled(true);
    // No earlier packing ran in this test, so the serial number 1 was used by this attempt alone.
    store().generateEnvelopeFile();
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
    EXPECT_TRUE(store().hasJob());
    EXPECT_EQ(serialNumber(), 2) << "the serial number was taken all the same";
}

TEST_F(TrackleEnvelopeTest, two_packings_in_one_millisecond_keep_both_envelopes)
{
    // The clock does not move between the two packings, so both fall in the same millisecond.
    wire::TYEnvelope first = pack();
    store().events().push_back(TYANEvent::make());
    wire::TYEnvelope second = pack();
    EXPECT_EQ(second.serial_num, first.serial_num + 1);
    EXPECT_EQ(TrackleUtility::envelopeFiles().size(), 2u);
    // The second file is named one millisecond later, "1432080000251", so it does not overwrite
    // the first.
    EXPECT_TRUE(TrackleUtility::isExistAtPath(
        TrackleUtility::generateEnvelopeFileNameWithTS("1432080000251")));
}

TEST_F(TrackleEnvelopeTest, the_exchange_file_is_rewritten_only_when_it_changes)
{
    // The test reads an unchanged inode as a sign that the exchange file was not replaced.
    auto inode = [] {
        struct stat status {};
        EXPECT_EQ(stat(TrackleUtility::exchangeIdentityPath().c_str(), &status), 0);
        return status.st_ino;
    };
    auto content = [] {
        auto bytes = ns::FileManager::defaultManager().contentsAtPath(
            TrackleUtility::exchangeIdentityPath());
        return bytes ? std::string(bytes->view()) : std::string();
    };
    pack();
    std::string signature = hex(storedSignature());
    // The checksum field is the upper-case md5 of 32 hex characters of the signature, starting at
    // the fifth; of the 64 characters it drops the first 4 and the last 28.
    std::string checked = devserver::md5Hex(signature.substr(4, 32));
    std::transform(checked.begin(), checked.end(), checked.begin(), ::toupper);
    // Fields appear in a fixed order: appkey, then umid when the imprint has one, then signature
    // and checksum.
    EXPECT_EQ(content(), "{\"appkey\":\"KEY\",\"signature\":\"" + signature + "\",\"checksum\":\"" +
                             checked + "\"}");
    auto firstFile = inode();

    m_clock.advance(1);
    store().events().push_back(TYANEvent::make());
    pack();
    EXPECT_EQ(inode(), firstFile) << "the same content is not written again";

    // Once the imprint gives a umid, the content differs, and the exchange file gets the umid
    // right after appkey.
    TrackleApp::setImprintReader(
        [](const std::string& key) { return key == "umid" ? ns::Value("U-7") : ns::Value(); });
    store().generateEnvelopeFile();
    EXPECT_EQ(content(), "{\"appkey\":\"KEY\",\"umid\":\"U-7\",\"signature\":\"" + signature +
                             "\",\"checksum\":\"" + checked + "\"}");
}

TEST(TrackleUtility, aes_takes_16_byte_keys_and_checks_the_padding_on_the_way_back)
{
    const std::vector<uint8_t> key(16, 0x11);
    const std::vector<uint8_t> otherKey(16, 0x22);
    ns::Data plain = ns::Data::fromString("sixteen bytes!!!");
    // Sixteen bytes of input become 32 because a whole block of padding is added; a different key
    // must not give back the input, and a 15-byte key makes encryption fail.
    auto sealed = TrackleUtility::AES128EncryptData(plain, key);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->length(), 32u) << "a whole block of padding";
    EXPECT_EQ(TrackleUtility::AES128DecryptData(*sealed, key), plain);
    EXPECT_NE(TrackleUtility::AES128DecryptData(*sealed, otherKey), plain);
    EXPECT_FALSE(TrackleUtility::AES128EncryptData(plain, std::span(key).first(15)));
}

} // namespace
