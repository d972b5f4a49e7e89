#include "common/line_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace zirta {

namespace {

// The fields are formatted into a buffer on the stack and appended once: no string per number.
// std::to_chars gives the digits that printf's "%.*f" and "%.*e" give (exact decimal expansion,
// rounded half to even), without the locale and format-string work of printf.
constexpr int field_buffer = 400;  // |v| < 1e300 with up to 60 decimals

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// Appends the n characters at p right-aligned in w, or w stars when they do not fit.
void fit(std::string& out, const char* p, int n, int w) {
    if (n > w) return stars(out, w);
    out.append(static_cast<std::size_t>(w - n), ' ');
    out.append(p, static_cast<std::size_t>(n));
}

// The same for a number: the optional zero before the decimal point is dropped when the field is
// too narrow for it.
void fit_number(std::string& out, char* p, int n, int w) {
    if (n > w) {
        const int z = p[0] == '-' ? 1 : 0;
        if (n > z + 1 && p[z] == '0' && p[z + 1] == '.') {
            for (int k = z; k < n - 1; ++k) p[k] = p[k + 1];
            --n;
        }
    }
    fit(out, p, n, w);
}

void put_i(std::string& out, std::int64_t v, int w) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    fit(out, buf, static_cast<int>(r.ptr - buf), w);
}

void put_f(std::string& out, double v, int w, int d) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e300 || d < 0 || d > 60) return stars(out, w);
    char buf[field_buffer];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
    fit_number(out, buf, static_cast<int>(r.ptr - buf), w);
}

void put_e(std::string& out, double v, int w, int d) {
    if (!std::isfinite(v) || d < 1 || d > 60) return stars(out, w);
    // 0.<d digits> then the exponent of that form: E±dd, or ±ddd without the E.
    char buf[field_buffer];
    int n = 0;
    if (std::signbit(v) && v != 0.0) buf[n++] = '-';
    buf[n++] = '0';
    buf[n++] = '.';
    int exp10 = 0;
    if (v == 0.0) {
        for (int k = 0; k < d; ++k) buf[n++] = '0';
    } else {
        char sci[field_buffer];  // d.ddd…e±xx
        const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, d - 1);
        const char* p = sci;
        for (; p < r.ptr && *p != 'e'; ++p)
            if (*p != '.') buf[n++] = *p;
        int e = 0;
        const bool negative = p + 1 < r.ptr && p[1] == '-';
        for (const char* q = p + 2; q < r.ptr; ++q) e = 10 * e + (*q - '0');
        exp10 = (negative ? -e : e) + 1;
    }
    const int ae = exp10 < 0 ? -exp10 : exp10;
    if (ae > 999) return stars(out, w);
    if (ae <= 99) buf[n++] = 'E';
    buf[n++] = exp10 < 0 ? '-' : '+';
    if (ae > 99) buf[n++] = static_cast<char>('0' + ae / 100);
    buf[n++] = static_cast<char>('0' + ae / 10 % 10);
    buf[n++] = static_cast<char>('0' + ae % 10);
    fit_number(out, buf, n, w);
}

}  // namespace

std::string fmt_i(std::int64_t v, int w) { std::string s; put_i(s, v, w); return s; }
std::string fmt_f(double v, int w, int d) { std::string s; put_f(s, v, w, d); return s; }
std::string fmt_e(double v, int w, int d) { std::string s; put_e(s, v, w, d); return s; }

LineWriter& LineWriter::i(std::int64_t v, int w) { put_i(s_, v, w); return *this; }
LineWriter& LineWriter::f(double v, int w, int d) { put_f(s_, v, w, d); return *this; }
LineWriter& LineWriter::e(double v, int w, int d) { put_e(s_, v, w, d); return *this; }
LineWriter& LineWriter::a(std::string_view s) { s_ += s; return *this; }
LineWriter& LineWriter::a(std::string_view s, int w) {
    if (static_cast<int>(s.size()) >= w) s_ += s.substr(0, static_cast<std::size_t>(w));
    else { s_.append(static_cast<std::size_t>(w) - s.size(), ' '); s_ += s; }
    return *this;
}
LineWriter& LineWriter::x(int n) { s_.append(static_cast<std::size_t>(n > 0 ? n : 0), ' '); return *this; }

std::string message_real(double v) {
    std::ostringstream s;
    s << std::setprecision(15) << v;
    return s.str();
}

std::string time_stamp_text(double year, double day, double hour, double minute) {
    return "year " + message_real(year) + ", day " + message_real(day) + ", hour " + message_real(hour) + ", minute " +
           message_real(minute);
}

std::string free_real(double v) {
    char buf[64];
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*G", p, v);
        if (p >= 15 || std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

void FreeLine::separate() {
    if (s_.empty() || s_.back() != ' ') s_ += ' ';
}
FreeLine& FreeLine::operator<<(std::int32_t v) { separate(); s_ += std::to_string(v); return *this; }
FreeLine& FreeLine::operator<<(double v) { separate(); s_ += free_real(v); return *this; }

}  // namespace zirta
