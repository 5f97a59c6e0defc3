#include <string>

#include <gtest/gtest.h>

#include "BlockUtils/Core/NSNumber+BlockUtils.h"
#include "foundation/Exception.h"
#include "support/CollectionTesting.h"

namespace bu = blockutils;

// The block runs as many times as the number's integer value; a fraction counts by its integer
// part, and zero or a negative number runs it never. A block that runs far too often raises, so
// a count gone wild fails at once instead of running on.
TEST(NumberOperations, times_calls_the_block_the_numbers_integer_value_of_times)
{
    struct Row {
        ns::Value number;
        int calls;
    };
    const Row rows[] = {{3, 3},
                        {0, 0},
                        {2.5, 2},
                        {-1, 0},
                        {int64_t{-5}, 0},
                        {uint64_t{4}, 4},
                        {*ns::Decimal::parse("1.9"), 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number.description());
        int calls = 0;
        bu::bu_times(row.number, [&] {
            if (++calls > 100)
                throw ns::Exception("TooManyCalls", "the count ran past the number");
        });
        EXPECT_EQ(calls, row.calls);
    }
}

TEST(NumberOperations, nil_block_is_reported_to_the_assertion_handler)
{
    for (const ns::Value& number : {ns::Value(0), ns::Value(3)})
        bu::testing::expectNilBlockReported([&] { bu::bu_times(number, bu::RepeatedAction()); },
                                            "bu_times:", "BlockUtils/Core/NSNumber+BlockUtils",
                                            number);
}
