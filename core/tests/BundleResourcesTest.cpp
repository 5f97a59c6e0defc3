// The app bundle's lists and files that screens load by name: the URL lists of the ovulation
// tools, the feedback chat and the news module, the disclaimer page, the pad-change sound, the
// copy of the English table and the Info dictionary's icons and URL scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ChatnestAppId.h"
#include "core/NSString+Zol.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"

namespace {

// Reads the whole file as bytes. A missing file gives an empty string, which the callers' checks
// then reject.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// On failure it records a test failure and returns an empty dictionary, so the remaining checks
// fail on missing keys instead of stopping the test.
ns::Dictionary loadList(std::string_view name)
{
    auto path = ns::Bundle::mainBundle()->pathForResource(name, "plist");
    if (!path) {
        ADD_FAILURE() << "no resource " << name << ".plist";
        return {};
    }
    std::optional<ns::Error> error;
    auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path, &error);
    if (!list || !list->isDictionary()) {
        ADD_FAILURE() << (error ? error->localizedDescription() : *path + " is no dictionary");
        return {};
    }
    return list->asDictionary();
}

// A missing key or a value that is not text counts as a failure and yields an empty string.
std::string text(const ns::Dictionary& list, std::string_view key)
{
    const ns::Value* value = list.find(key);
    if (!value || !value->isString()) {
        ADD_FAILURE() << "no text under \"" << key << '"';
        return {};
    }
    return value->asString();
}

// Builds the value from the highest byte down to the lowest. For example, the bytes 0x10 0x27 give
// 0x2710, which is 10000. bytes.at throws if the field runs past the end.
uint32_t littleEndian(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
    return value;
}

} // namespace

TEST(BundleLists, url_lists_hold_the_keys_their_screens_read)
{
    // The lists point at the same stand-in server as the settings' test server.
    const std::string testServer = text(loadList("BrimolaSetting"), "testServer");

    // Paths joined to the base URL by the HTTP client: absolute paths; a ".json" path would make
    // the client parse the reply that the ovulation tools parse themselves.
    ns::Dictionary ovulation = loadList("MoreFunctionsUrl");
    for (const char* key :
         {"post_message_url", "update_message_url", "get_graphview_url", "user_token"}) {
        std::string path = text(ovulation, key);
        // Each path must start and end with a slash.
        EXPECT_TRUE(path.starts_with("/") && path.ends_with("/")) << key << " " << path;
    }

    // The chat joins host and path as they stand ("%@%@").
    ns::Dictionary chat = loadList("DialogBoxUrlList");
    EXPECT_EQ(text(chat, "HostUrl"), testServer + "/");
    for (const char* key : {"sendMsgUrl", "getMsgNumUrl", "getMsgUrl"}) {
        std::string path = text(chat, key);
        // The host already ends in a slash, so a path starting with one would produce a double
        // slash.
        EXPECT_FALSE(path.empty() || path.starts_with("/")) << key << " " << path;
    }
    EXPECT_EQ(text(chat, "appType"), "Quorvane");
    // Only checks that a token text is present; its value is not compared.
    text(chat, "userToken");

    EXPECT_EQ(text(loadList("webProList"), "formalEnvironment"), testServer);
}

TEST(BundleFiles, the_disclaimer_page_is_in_each_language)
{
    struct Case {
        const char* language;
        const char* folder;
    };
    for (const Case& c : {Case{"en", "/en.lproj/"}, Case{"zh-Hans", "/zh-Hans.lproj/"},
                          Case{"zh-Hant", "/zh-Hant.lproj/"}}) {
        std::string language = c.language;
        // Both the language provider and the preferred languages are set, so localize and the
        // bundle's resource lookup choose the same language.
        zol::setCurrentLanguageProvider([language] { return language; });
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{language}, "AppleLanguages");
        auto path = ns::Bundle::mainBundle()->pathForResource(zol::localize("mianze"),
                                                              zol::localize("html"));
        ASSERT_TRUE(path) << language;
        EXPECT_NE(path->find(c.folder), std::string::npos) << *path;
        std::string page = readFile(*path);
        EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << *path;
        // The page must carry the title in its own language.
        EXPECT_NE(page.find(zol::localize("Pelloquin免责声明")), std::string::npos)
            << *path << " is titled in another language";
    }
    // Every text looked up during the loop must be in the tables.
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
}

TEST(BundleFiles, the_pad_change_sound_is_a_valid_wave_file)
{
    auto path = ns::Bundle::mainBundle()->pathForResource("jingqi2", "wav");
    ASSERT_TRUE(path);
    const std::string bytes = readFile(*path);
    // 44 bytes is the smallest file: the 12-byte RIFF header, a 24-byte format chunk and an 8-byte
    // data header.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8-byte header.
    EXPECT_EQ(littleEndian(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");

    uint32_t sampleRate = 0, byteRate = 0;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    std::string samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = littleEndian(bytes, at + 4, 4);
        // Guards the substr and the reads below against a chunk size larger than the file.
        ASSERT_LE(at + 8 + size, bytes.size()) << "chunk " << id << " runs past the end";
        if (id == "fmt ") {
            ASSERT_GE(size, 16u);
            format = static_cast<uint16_t>(littleEndian(bytes, at + 8, 2));
            channels = static_cast<uint16_t>(littleEndian(bytes, at + 10, 2));
            sampleRate = littleEndian(bytes, at + 12, 4);
            byteRate = littleEndian(bytes, at + 16, 4);
            blockAlign = static_cast<uint16_t>(littleEndian(bytes, at + 20, 2));
            bits = static_cast<uint16_t>(littleEndian(bytes, at + 22, 2));
        } else if (id == "data") {
            // The format must already be known for the samples to be checked against it.
            ASSERT_NE(format, 0) << "the format chunk comes first";
            samples = bytes.substr(at + 8, size);
        }
        // Chunks are padded to an even length. For example, a chunk of size 17 advances the
        // position by 8 + 17 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(format, 1) << "PCM";
    EXPECT_EQ(bits, 16);
    EXPECT_TRUE(channels == 1 || channels == 2);
    // For example, stereo at 16 bits gives 2 × 16 / 8 = 4 bytes a frame.
    EXPECT_EQ(blockAlign, channels * bits / 8);
    // For example, 44100 frames a second × 4 bytes = 176400 bytes a second.
    EXPECT_EQ(byteRate, sampleRate * blockAlign);
    ASSERT_GT(byteRate, 0u);
    // The sample data must hold whole frames only.
    ASSERT_EQ(samples.size() % blockAlign, 0u);
    const double seconds = static_cast<double>(samples.size()) / byteRate;
    EXPECT_NEAR(seconds, 1.0, 0.1) << "a short chime";

    int peak = 0;
    for (size_t at = 0; at + 1 < samples.size(); at += 2)
        peak = std::max(peak, std::abs(static_cast<int16_t>(littleEndian(samples, at, 2))));
    EXPECT_GT(peak, 1000) << "audible";
    // A sample at 32767 or at -32768 (magnitude 32768) fails this check.
    EXPECT_LT(peak, 32767) << "not clipped";
}

TEST(BundleFiles, the_english_text_resource_is_the_english_table)
{
    auto copy = ns::Bundle::mainBundle()->pathForResource("en_strings", "txt");
    ASSERT_TRUE(copy);
    std::string table =
        readFile(ns::Bundle::mainBundle()->resourcePath() + "/en.lproj/Localizable.strings");
    EXPECT_FALSE(table.empty());
    // The copy must match the table byte for byte.
    EXPECT_EQ(readFile(*copy), table) << "the copy is out of date";
}

TEST(BundleInfo, chatnest_calls_back_through_the_app_id_and_icons_exist_for_both_scales)
{
    const std::string appId = kChatnestAppId;
    // 18 characters: "cx" followed by 16 lower-case hexadecimal digits.
    EXPECT_TRUE(appId.size() == 18 && appId.starts_with("cx") &&
                appId.find_first_not_of("0123456789abcdef", 2) == std::string::npos)
        << "cx and 16 hexadecimal digits: " << appId;
    auto bundle = ns::Bundle::mainBundle();

    std::vector<std::string> schemes;
    ns::Value types = bundle->objectForInfoDictionaryKey("CFBundleURLTypes");
    ASSERT_TRUE(types.isArray());
    for (const ns::Value& type : types.asArray()) {
        ns::Value names = type.asDictionary().get("CFBundleURLSchemes");
        for (const ns::Value& scheme : names.asArray())
            schemes.push_back(scheme.asString());
    }
    // Across all URL types, the app id must be the only scheme.
    EXPECT_EQ(schemes, std::vector<std::string>{kChatnestAppId});

    // The messaging SDK takes the "@2x" name on a 2x screen and a plain one elsewhere.
    std::vector<std::string> icons;
    ns::Value iconFiles = bundle->objectForInfoDictionaryKey("CFBundleIconFiles");
    for (const ns::Value& name : iconFiles.asArray())
        icons.push_back(name.asString());
    // The order matters: the plain name comes first, then the "@2x" name.
    EXPECT_EQ(icons, (std::vector<std::string>{"Icon.png", "Icon@2x.png"}));
}
