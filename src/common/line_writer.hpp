// Fixed-layout text lines: each field has a kind and a width; a value that does not fit fills its
// field with '*'. And the one free-format convention for lines written without a layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zirta {

class LineWriter {
public:
    // Integer right-aligned in w characters.
    LineWriter& i(std::int64_t v, int w);
    // Fixed point, w characters with d decimals, right-aligned.
    LineWriter& f(double v, int w, int d);
    // Scientific 0.ddddE+dd: w characters, d digits after the point; a 3-digit exponent drops the E.
    LineWriter& e(double v, int w, int d);
    // Characters as they stand.
    LineWriter& a(std::string_view s);
    // Characters in a field of w: right-aligned when shorter, the first w when longer.
    LineWriter& a(std::string_view s, int w);
    // n blanks.
    LineWriter& x(int n);

    const std::string& str() const { return s_; }
    std::string take() { return std::move(s_); }
    void clear() { s_.clear(); }

private:
    std::string s_;
};

// Single fields, for building lines by hand.
std::string fmt_i(std::int64_t v, int w);
std::string fmt_f(double v, int w, int d);
std::string fmt_e(double v, int w, int d);
// A real as messages quote it: up to 15 significant digits, no trailing zeros (800, 0.00037, 1e+20).
std::string message_real(double v);
// A record's time as messages quote it: "year 2005, day 275, hour 12, minute 0".
std::string time_stamp_text(double year, double day, double hour, double minute);

// Free-format line: text items as they stand; a number is separated from what precedes it by one
// blank (none added when the line already ends with one); integers in decimal, reals with up to 15
// significant digits (shortest form that keeps them).
class FreeLine {
public:
    FreeLine& operator<<(std::string_view s) { s_ += s; return *this; }
    FreeLine& operator<<(const char* s) { s_ += s; return *this; }
    FreeLine& operator<<(const std::string& s) { s_ += s; return *this; }
    FreeLine& operator<<(std::int32_t v);
    FreeLine& operator<<(double v);
    const std::string& str() const { return s_; }

private:
    void separate();
    std::string s_;
};

std::string free_real(double v);

}  // namespace zirta
