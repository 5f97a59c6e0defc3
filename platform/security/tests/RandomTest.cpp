/*
 * Statistical checks of the secure random functions: draws differ, an empty buffer succeeds, and
 * randomUniform handles its smallest and largest bounds.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "security/Random.h"

TEST(Random, bytes_fill_the_buffer_and_differ_between_draws)
{
    std::array<uint8_t, 32> first{};
    std::array<uint8_t, 32> second{};
    ASSERT_TRUE(sec::copyRandomBytes(first));
    ASSERT_TRUE(sec::copyRandomBytes(second));
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<uint8_t, 32>{}));
    EXPECT_TRUE(sec::copyRandomBytes(std::span<uint8_t>()));
}

TEST(Random, numbers_cover_their_range)
{
    std::set<uint32_t> draws;
    for (int round = 0; round < 20; ++round)
        draws.insert(sec::random32());
    // Twenty 32-bit draws should almost never collide; a bound of 15 leaves a wide margin.
    EXPECT_GT(draws.size(), 15u);

    EXPECT_EQ(sec::randomUniform(0), 0u);
    EXPECT_EQ(sec::randomUniform(1), 0u);
    std::set<uint32_t> seen;
    for (int round = 0; round < 1000; ++round) {
        uint32_t value = sec::randomUniform(10);
        ASSERT_LT(value, 10u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 10u); // missing one value in 1000 draws: about 1e-45
    // The largest bound gives threshold (2^32 - (2^32-1)) mod (2^32-1) = 1, so only a draw of 0 is
    // rejected.
    EXPECT_LT(sec::randomUniform(UINT32_MAX), UINT32_MAX);
}
