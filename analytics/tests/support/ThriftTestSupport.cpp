/*
 * Turns message classes into readable hex and back for byte-level tests. encodeHex writes a
 * message through the binary protocol into a memory buffer and spells the bytes out. bytesFromHex
 * parses that spelling, quoted texts included, and readHex feeds the result to a message's read.
 * everyClassFilled builds one object of each class with every field set, building the nested
 * objects first and passing them into their parents.
 */
#include "support/ThriftTestSupport.h"

#include <cstdint>
#include <stdexcept>

#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/Thrift/TYTActivateMsg.h"
#include "analytics/Thrift/TYTActiveUser.h"
#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTControlPolicy.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTError.h"
#include "analytics/Thrift/TYTEvent.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTInstantMsg.h"
#include "analytics/Thrift/TYTLatent.h"
#include "analytics/Thrift/TYTLocation.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTPropertyValue.h"
#include "analytics/Thrift/TYTResolution.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTSession.h"
#include "analytics/Thrift/TYTTraffic.h"
#include "analytics/Thrift/TYTUALogEntry.h"

namespace tyt::testing {

std::string encodeHex(const TYTMessage& message)
{
    auto buffer = std::make_shared<TYTMemoryBuffer>();
    TYTBinaryProtocol protocol(buffer);
    message.write(protocol);
    // High nibble then low, so byte 0x0B spells "0B". A space goes before every pair but the
    // first, which leaves none at either end.
    static const char* digits = "0123456789ABCDEF";
    const ns::Data bytes = buffer->getBuffer();
    std::string hex;
    for (uint8_t byte : bytes.span()) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

ns::Data bytesFromHex(std::string_view spelled)
{
    ns::Data bytes;
    // i moves on by 1 for a space, by 2 for a hex pair, and past the closing quote for quoted
    // text.
    for (size_t i = 0; i < spelled.size();) {
        char c = spelled[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            size_t end = spelled.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw std::invalid_argument("unterminated text in hex input");
            bytes.append(spelled.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // A pair needs two characters, so a single digit left at the end throws instead of
            // being read.
            if (i + 1 >= spelled.size())
                throw std::invalid_argument("odd hex digit count");
            uint8_t byte =
                static_cast<uint8_t>(std::stoi(std::string(spelled.substr(i, 2)), nullptr, 16));
            bytes.append(&byte, 1);
            i += 2;
        }
    }
    return bytes;
}

void readHex(TYTMessage& message, std::string_view spelled)
{
    // Bad spelling throws from bytesFromHex before the message reads anything.
    TYTBinaryProtocol protocol(std::make_shared<TYTMemoryBuffer>(bytesFromHex(spelled)));
    message.read(protocol);
}

// The timestamps run from 1400000000000 to 1400000000007 with no repeats, so a timestamp read into
// the wrong field shows up in a comparison.
std::vector<std::shared_ptr<TYTMessage>> everyClassFilled()
{
    auto snapshot = std::make_shared<TYTIdSnapshot>("AA:BB", 1400000000001, 2);
    auto journal = std::make_shared<TYTIdJournal>("idfa", "old-idfa", "new-idfa", 1400000000002);
    auto tracking = std::make_shared<TYTIdTracking>(ns::Dictionary{{"mc", snapshot}},
                                                    ns::Array{journal}, "checksum");
    auto imprintValue = std::make_shared<TYTImprintValue>("1", 1400000000003, "guid-codex");
    auto imprint =
        std::make_shared<TYTImprint>(ns::Dictionary{{"codex", imprintValue}}, 7, "imprint-sum");
    // Code 1 and text "ok" around the imprint built just above.
    auto response = std::make_shared<TYTResponse>(1, "ok", imprint);
    auto appInfo = std::make_shared<TYTAppInfo>("app-key", "2.1", 21, "com.example.app", 1, "3.6.4",
                                                "store", "unity", "5.0", 3);
    auto resolution = std::make_shared<TYTResolution>(1136, 640);
    auto traffic = std::make_shared<TYTTraffic>(1024, 2048);
    auto deviceInfo = std::make_shared<TYTDeviceInfo>(
        "device-id", "idmd5", "02:00:00:00:00:00", "open-udid", "iPhone5,2", "armv7s", "iOS",
        "7.0.4", resolution, true, "board", "brand", 1300000000000, "maker", "maker-id", "phone");
    auto clientStats = std::make_shared<TYTClientStats>(12, 3, 450);
    auto miscInfo = std::make_shared<TYTMiscInfo>(8, "zh", "CN", 31.25, 121.5, "carrier", 20,
                                                  "Quorvane", 2, "LTE");
    auto page = std::make_shared<TYTPage>("HomeView", 12000);
    auto error = std::make_shared<TYTError>(1400000000004, "crash text", 4);
    auto property = std::make_shared<TYTPropertyValue>("label", int64_t{-42});
    // The same event object fills both event lists of the instant message.
    auto event = std::make_shared<TYTEvent>("tap", ns::Dictionary{{"tap", property}}, 1500, 2,
                                            1400000000005);
    auto location = std::make_shared<TYTLocation>(31.2, 121.4, 1400000000006);
    // Start 1400000000000 and end 1400000060000 are 60000 ms apart, which is the duration passed
    // with them.
    auto session = std::make_shared<TYTSession>("session-1", 1400000000000, 1400000060000, 60000,
                                                ns::Array{page}, ns::Array{location}, traffic);
    auto instantMsg = std::make_shared<TYTInstantMsg>("session-1", ns::Array{error},
                                                      ns::Array{event}, ns::Array{event});
    auto activateMsg = std::make_shared<TYTActivateMsg>(1400000000007);
    auto activeUser = std::make_shared<TYTActiveUser>("weibo", "user-1");
    auto latent = std::make_shared<TYTLatent>(30, 86400000);
    auto controlPolicy = std::make_shared<TYTControlPolicy>(latent);
    auto logEntry = std::make_shared<TYTUALogEntry>(
        clientStats, appInfo, deviceInfo, miscInfo, activateMsg, ns::Array{instantMsg},
        ns::Array{session}, imprint, tracking, activeUser, controlPolicy,
        ns::Dictionary{{"exp", 2}, {"other", -1}});
    // The signature and guid are 64 characters each and the checksum is 32.
    auto envelope = std::make_shared<TYEnvelope>("V1.0", "app-key", std::string(64, 'a'), 3,
                                                 1400000000, 512, ns::Data::fromString("entity"),
                                                 std::string(64, 'b'), std::string(32, 'c'), 1);
    // 25 entries, one per class. Nested objects appear in this list and also inside their parents.
    return {snapshot,   journal,       tracking,   imprintValue, imprint,  response, appInfo,
            resolution, traffic,       deviceInfo, clientStats,  miscInfo, page,     error,
            logEntry,   session,       instantMsg, event,        property, location, activateMsg,
            activeUser, controlPolicy, latent,     envelope};
}

} // namespace tyt::testing
