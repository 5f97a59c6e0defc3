#include <gtest/gtest.h>

#include <set>

#include "foundation/UUID.h"

TEST(UUID, new_uuids_are_random_version_4_in_upper_case_text)
{
    std::set<std::string> seen;
    for (int round = 0; round < 100; ++round) {
        std::string text = ns::UUID().UUIDString();
        ASSERT_EQ(text.size(), 36u);
        for (size_t index = 0; index < text.size(); ++index) {
            char c = text[index];
            if (index == 8 || index == 13 || index == 18 || index == 23)
                EXPECT_EQ(c, '-') << text;
            else
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
        }
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(UUID, text_forms_parse_in_either_case_and_print_upper_case)
{
    auto uuid = ns::UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(uuid->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuid->bytes()[0], 0xe6);
    EXPECT_EQ(uuid->bytes()[15], 0x5f);
    EXPECT_EQ(ns::UUID::fromString(uuid->UUIDString()), uuid);

    ns::UUID zero(ns::UUID::Bytes{});
    EXPECT_EQ(zero.UUIDString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UUID, malformed_texts_are_refused)
{
    for (std::string_view bad :
         {"", "E621E1F8C36C495A93FC0C247A3E6E5F",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5", // 35 characters
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
          "E621E1F-8C36C-495A-93FC-0C247A3E6E5F", // misplaced "-"
          "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "{621E1F8-C36C-495A-93FC-0C247A3E6E5}"}) {
        EXPECT_EQ(ns::UUID::fromString(bad), std::nullopt) << bad;
    }
}
