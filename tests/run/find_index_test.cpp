#include "run/find_index.hpp"

#include <gtest/gtest.h>

using namespace zirta;

TEST(FindIndex, MonthsOfTheYear) {
    struct Case { int day, year, hemisphere, want; };
    const Case cases[] = {
        {1, 2001, 1, 1},     {31, 2001, 1, 1},    {32, 2001, 1, 2},    {59, 2001, 1, 2},
        {60, 2001, 1, 3},    {60, 2004, 1, 2},    {61, 2004, 1, 3},    {366, 2004, 1, 12},
        {335, 2004, 1, 11},  {336, 2004, 1, 12},  {335, 2001, 1, 12},  {365, 2001, 1, 12},
        {60, 2000, 1, 2},    {60, 1900, 1, 3},    {60, 2100, 1, 3},    // centuries: leap when divisible by 400
        {196, 2001, 1, 7},   {196, 2001, -1, 1},  {1, 2001, -1, 7},    {365, 2001, -1, 6},
        // Outside every month: the nearest month.
        {366, 2001, 1, 12},  {367, 2004, 1, 12},  {0, 2001, 1, 1},     {-5, 2001, -1, 7},
        {400, 2001, -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.day << " of " << c.year << " hemisphere " << c.hemisphere);
        int32_t index = -77;
        find_index(c.day, c.year, c.hemisphere, index);
        EXPECT_EQ(index, c.want);
    }
}

TEST(FindIndex, NoHemisphereLeavesTheIndex) {
    int32_t index = -77;
    find_index(100, 2001, 0, index);
    EXPECT_EQ(index, -77);
}
