#include "common/line_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

namespace {

// printf's digits, the reference the fields must match: "%.*f", and "%.*e" turned into 0.ddddE±dd.
std::string printf_f(double v, int w, int d) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e300) return std::string(static_cast<std::size_t>(w), '*');
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s(buf);
    if (static_cast<int>(s.size()) > w) {
        const std::size_t z = s[0] == '-' ? 1 : 0;
        if (s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
    }
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string printf_e(double v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
    std::string s = std::signbit(v) && v != 0.0 ? "-0." : "0.";
    int e = 0;
    if (v == 0.0) {
        s += std::string(static_cast<std::size_t>(d), '0');
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
        const std::string b(buf);
        for (std::size_t k = 0; k < b.find('e'); ++k)
            if (b[k] != '.') s += b[k];
        e = std::atoi(b.c_str() + b.find('e') + 1) + 1;
    }
    char eb[16];
    if (std::abs(e) <= 99) std::snprintf(eb, sizeof eb, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    else if (std::abs(e) <= 999) std::snprintf(eb, sizeof eb, "%c%03d", e < 0 ? '-' : '+', std::abs(e));
    else return std::string(static_cast<std::size_t>(w), '*');
    s += eb;
    if (static_cast<int>(s.size()) > w) {
        const std::size_t z = s[0] == '-' ? 1 : 0;
        if (s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
    }
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

TEST(LineWriter, DigitsAreThoseOfPrintf) {
    // Values of every magnitude the tables meet and beyond, halfway cases of the decimal grid
    // (rounded half to even on the exact binary value), negative zero, infinities and NaN.
    std::vector<double> values = {0.0, -0.0, 0.125, 0.375, 2.5, -2.5, 1e-320, 5e-324, 1e299, -9.9999e299,
                                  0.045, 1.005, 999.995, -0.0049999999, 273.15, 1e15, 123456789.987654321,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> exp10(-30, 30);
    for (int k = 0; k < 4000; ++k) values.push_back(mant(rng) * std::pow(10.0, exp10(rng)));
    for (int k = 0; k < 500; ++k) values.push_back(std::round(mant(rng) * 1e4) / 1e4 + 0.00005);
    for (double v : values) {
        for (auto [w, d] : {std::pair{8, 2}, {12, 4}, {9, 3}, {6, 0}, {4, 3}, {25, 15}, {40, 30}}) {
            ASSERT_EQ(fmt_f(v, w, d), printf_f(v, w, d)) << v << " " << w << " " << d;
            if (d >= 1) { ASSERT_EQ(fmt_e(v, w, d), printf_e(v, w, d)) << v << " " << w << " " << d; }
        }
        ASSERT_EQ(LineWriter().f(v, 10, 3).e(v, 11, 4).str(), printf_f(v, 10, 3) + printf_e(v, 11, 4));
    }
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{2147483647}, INT64_MIN})
        EXPECT_EQ(fmt_i(v, 22), std::string(22 - std::to_string(v).size(), ' ') + std::to_string(v));
}
