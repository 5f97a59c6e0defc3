// The three public benchmark documents read, written and read again give the same values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Libs/Json/JsonParser.h"
#include "Libs/Json/JsonWriter.h"
#include "support/JsonTestSupport.h"

namespace {

class JsonRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(JsonRoundTrip, read_write_read_gives_equal_values)
{
    std::filesystem::path path = std::filesystem::path(QUORVANE_JSON_DATA_DIR) / GetParam();
    std::optional<std::string> text = jsontest::readFile(path.string());
    if (!text)
        GTEST_SKIP() << "no " << path << " beside the repository";

    JsonParser parser;
    ns::Value first = parser.objectWithString(*text);
    ASSERT_FALSE(first.isAbsent()) << parser.error();

    JsonWriter writer;
    std::optional<std::string> written = writer.stringWithObject(first);
    ASSERT_TRUE(written.has_value()) << writer.error();

    ns::Value second = parser.objectWithString(*written);
    ASSERT_FALSE(second.isAbsent()) << parser.error();
    EXPECT_TRUE(jsontest::identical(first, second));

    // Writing is deterministic: the second tree gives the same text.
    EXPECT_EQ(writer.stringWithObject(second), written);
}

INSTANTIATE_TEST_SUITE_P(PublicDocuments, JsonRoundTrip,
                         ::testing::Values("canada.json", "citm_catalog.json", "twitter.json"));

} // namespace
