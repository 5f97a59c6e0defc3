#include <gtest/gtest.h>

#include "core/NSMenstruation.h"
#include "foundation/TimeZone.h"
#include "testmain/Testing.h"

namespace {

TEST(NSMenstruation, end_date_counts_calendar_days_across_a_clock_change)
{
    // New York moves its clocks forward on 10 March 2013: the period still ends at midnight.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("America/New_York")};
    NSMenstruation period;
    EXPECT_FALSE(period.endDate());

    period.setStartDate(ns::testing::localDate(2013, 3, 8));
    period.setPeriod(5);
    EXPECT_EQ(period.endDate(), ns::testing::localDate(2013, 3, 13));

    // And back on 3 November.
    period.setStartDate(ns::testing::localDate(2013, 11, 1));
    EXPECT_EQ(period.endDate(), ns::testing::localDate(2013, 11, 6));
}

} // namespace
