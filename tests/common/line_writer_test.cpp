#include "common/line_writer.hpp"

#include <gtest/gtest.h>

using namespace zirta;

TEST(LineWriter, FixedLayouts) {
    struct Case { std::string got, want; };
    const Case cases[] = {
        {fmt_i(42, 5), "   42"},
        {fmt_i(-42, 3), "-42"},
        {fmt_i(12345, 4), "****"},
        {fmt_f(0.126, 8, 2), "    0.13"},
        {fmt_f(-1.5, 6, 1), "  -1.5"},
        {fmt_f(1e10, 8, 2), "********"},
        {fmt_f(0.5, 4, 3), ".500"},  // no room for the leading zero
        {fmt_f(-0.001, 6, 2), " -0.00"},
        {fmt_e(123.456, 12, 4), "  0.1235E+03"},
        {fmt_e(-123.456, 11, 4), "-0.1235E+03"},
        {fmt_e(-123.456, 10, 4), "-.1235E+03"},  // a negative value in a tight field
        {fmt_e(-123.456, 9, 4), "*********"},
        {fmt_e(0.0, 10, 3), " 0.000E+00"},
        {fmt_e(1.0e-5, 10, 3), " 0.100E-04"},
        {fmt_e(9.9996, 10, 3), " 0.100E+02"},  // mantissa rounding carries into the exponent
        {fmt_e(1.5e120, 10, 3), " 0.150+121"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.got, c.want);
    }
    LineWriter w;
    w.i(2005, 5).x(2).a("SN").a("ab", 4).a("abcdef", 3).f(1.25, 6, 2).e(2.0, 10, 3);
    EXPECT_EQ(w.str(), " 2005  SN  ababc  1.25 0.200E+01");
}

TEST(FreeLine, NumbersSeparatedByOneBlank) {
    FreeLine l;
    l << " Running case" << std::int32_t{3} << " of" << std::int32_t{10} << " freq_id = " << std::int32_t{7};
    EXPECT_EQ(l.str(), " Running case 3 of 10 freq_id = 7");
    FreeLine r;
    r << "total run time: " << 0.25;
    EXPECT_EQ(r.str(), "total run time: 0.25");
    EXPECT_EQ(free_real(0.1), "0.1");
    EXPECT_EQ(free_real(1.0 / 3.0), "0.333333333333333");
}
