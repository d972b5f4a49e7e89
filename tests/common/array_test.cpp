#include "common/array.hpp"

#include <gtest/gtest.h>

#include <csignal>

using namespace zirta;

TEST(Arrays, OneBasedIndexing) {
    Fixed1<double, 3> a;
    a(1) = 1.0;
    a(3) = 3.0;
    EXPECT_EQ(a.v[0], 1.0);
    EXPECT_EQ(a.v[2], 3.0);
    Fixed2<int, 2, 3> m;
    m(2, 3) = 7;
    EXPECT_EQ(m.v[5], 7);
    Dyn2<double> d(4, 35);
    d(4, 35) = 2.0;
    EXPECT_EQ(d.rows(), 4);
    EXPECT_EQ(d.cols(), 35);
    EXPECT_EQ(d.v.back(), 2.0);
    Dyn1<int> v(5, 9);
    EXPECT_EQ(v(5), 9);
}

TEST(Arrays, TextIsBlankPadded) {
    Text<4> t("ab");
    EXPECT_EQ(t.str(), "ab  ");
    EXPECT_TRUE(t == "ab");
    EXPECT_FALSE(t == "abc");
    Text<2> n("WATER");
    EXPECT_EQ(n.str(), "WA");
    // Comparison with plain text reads it as Text(s) would: padded with blanks, cut to N.
    EXPECT_TRUE(n == "WATER");
    EXPECT_TRUE(t == "ab  ");
    EXPECT_FALSE(t == "a");
    EXPECT_FALSE(t == "abcde");
    EXPECT_TRUE(Text<2>() == "");
    EXPECT_TRUE(Text<2>() == "  ");
    EXPECT_FALSE(Text<2>() == "A");
}

#ifdef ZIRTA_BOUNDS_CHECK
// abort() skips the exit handlers that write a coverage build's counters (gcov): there the dying
// child writes them itself first, so that `make coverage` sees the fault path run.
#ifdef ZIRTA_COVERAGE_BUILD
extern "C" void __gcov_dump();
#endif
namespace {
void write_coverage_before_abort() {
#ifdef ZIRTA_COVERAGE_BUILD
    std::signal(SIGABRT, [](int) { __gcov_dump(); });  // then abort goes on and kills the child
#endif
}
}  // namespace

// An index outside the bounds stops at once with the index, the bounds and the kind of array.
TEST(ArraysDeathTest, OutOfBoundsAborts) {
    Fixed1<double, 3> a;
    EXPECT_EXIT({ write_coverage_before_abort(); a(0) = 1.0; }, testing::KilledBySignal(SIGABRT),
                "array index 0 outside 1..3 \\(Fixed1\\)");
    EXPECT_DEATH(a(4) = 1.0, "array index 4 outside 1..3 \\(Fixed1\\)");
    Dyn2<double> d(2, 2);
    EXPECT_DEATH(d(3, 1) = 1.0, "array index 3 outside 1..2 \\(Dyn2 row\\)");
    Range1<double, 0, 4> r;
    EXPECT_DEATH(r(-1) = 1.0, "array index -1 outside 0..4");
}
#endif

TEST(Arrays, RangesKeepTheirOwnLowerBounds) {
    Range1<double, 0, 4> a;
    a(0) = 1.0;
    a(4) = 5.0;
    EXPECT_EQ(a.v.front(), 1.0);
    EXPECT_EQ(a.v.back(), 5.0);
    Range2<int, 0, 4, 1, 3> m;  // first index fastest
    m(1, 1) = 7;
    m(0, 2) = 8;
    EXPECT_EQ(m.v[1], 7);
    EXPECT_EQ(m.v[5], 8);
    Range3<int, 0, 1, 0, 1, 0, 2> t;
    t(1, 1, 2) = 9;
    EXPECT_EQ(t.v.back(), 9);
}
