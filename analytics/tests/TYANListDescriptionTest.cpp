// The record lines' form of a list: owners, count and address, then each element's address and
// hash, in order.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analytics/TYANListDescription.h"
#include "foundation/Value.h"

namespace {

std::string pointer(const void* address)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", address);
    return buffer;
}

TEST(TYANListDescription, lists_each_element_with_its_address_and_hash)
{
    ns::Array empty;
    EXPECT_EQ(listDescription(empty), "<1,0," + pointer(&empty) + ">,");

    ns::Array pages{ns::Array{"Home", 12}, ns::Array{"Chart", 3}};
    std::string expected = "<1,2," + pointer(&pages) + ">,";
    for (const ns::Value& page : pages)
        expected +=
            "[" + pointer(&page) + "--" + std::to_string(static_cast<int32_t>(page.hash())) + "] ";
    EXPECT_EQ(listDescription(pages), expected);
}

} // namespace
