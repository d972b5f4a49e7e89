#include "common/line_writer.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zirta {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string fit(std::string s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Drops the optional zero before the decimal point when the field is too narrow for it.
std::string fit_number(std::string s, int w) {
    if (static_cast<int>(s.size()) > w) {
        const std::size_t z = (s[0] == '-') ? 1 : 0;
        if (s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
    }
    return fit(std::move(s), w);
}

}  // namespace

std::string fmt_i(std::int64_t v, int w) { return fit(std::to_string(v), w); }

std::string fmt_f(double v, int w, int d) {
    if (!std::isfinite(v)) return stars(w);
    char buf[512];
    if (std::fabs(v) >= 1e300) return stars(w);
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    return fit_number(buf, w);
}

std::string fmt_e(double v, int w, int d) {
    if (!std::isfinite(v) || d < 1) return stars(w);
    std::string mant;
    int exp10 = 0;
    if (v == 0.0) {
        mant = "0." + std::string(static_cast<std::size_t>(d), '0');
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));  // d.ddd e±xx
        std::string b(buf);
        const std::size_t epos = b.find('e');
        std::string digits;
        for (std::size_t k = 0; k < epos; ++k)
            if (b[k] != '.') digits += b[k];
        exp10 = std::atoi(b.c_str() + epos + 1) + 1;
        mant = "0." + digits;
    }
    std::string s = (std::signbit(v) && v != 0.0 ? "-" : "") + mant;
    const int ae = std::abs(exp10);
    char eb[16];
    if (ae <= 99) std::snprintf(eb, sizeof eb, "E%c%02d", exp10 < 0 ? '-' : '+', ae);
    else if (ae <= 999) std::snprintf(eb, sizeof eb, "%c%03d", exp10 < 0 ? '-' : '+', ae);
    else return stars(w);
    return fit_number(s + eb, w);
}

LineWriter& LineWriter::i(std::int64_t v, int w) { s_ += fmt_i(v, w); return *this; }
LineWriter& LineWriter::f(double v, int w, int d) { s_ += fmt_f(v, w, d); return *this; }
LineWriter& LineWriter::e(double v, int w, int d) { s_ += fmt_e(v, w, d); return *this; }
LineWriter& LineWriter::a(std::string_view s) { s_ += s; return *this; }
LineWriter& LineWriter::a(std::string_view s, int w) {
    if (static_cast<int>(s.size()) >= w) s_ += s.substr(0, static_cast<std::size_t>(w));
    else { s_.append(static_cast<std::size_t>(w) - s.size(), ' '); s_ += s; }
    return *this;
}
LineWriter& LineWriter::x(int n) { s_.append(static_cast<std::size_t>(n > 0 ? n : 0), ' '); return *this; }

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
FreeLine& FreeLine::operator<<(std::int64_t v) { separate(); s_ += std::to_string(v); return *this; }
FreeLine& FreeLine::operator<<(double v) { separate(); s_ += free_real(v); return *this; }

}  // namespace zirta
