#include "common/record_reader.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace zirta {

std::string ReadResult::describe() const {
    std::ostringstream s;
    switch (status) {
        case ReadStatus::ok: s << "read"; break;
        case ReadStatus::end_of_file: s << "end of file"; break;
        case ReadStatus::bad_value: s << "bad value '" << bad_text << "'"; break;
        case ReadStatus::short_line: s << "end of line"; break;
    }
    s << " in " << file << " at line " << line << " after " << values_read << " value"
      << (values_read == 1 ? "" : "s");
    return s.str();
}

RecordReader::RecordReader(const std::string& path) : name_(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    exists_ = true;
    std::ostringstream ss;
    ss << in.rdbuf();
    set_text(ss.str());
}

RecordReader reader_from_text(std::string_view text, std::string name) {
    RecordReader r;
    r.name_ = std::move(name);
    r.exists_ = true;
    r.set_text(text);
    return r;
}

void RecordReader::set_text(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string l(text.substr(start, end - start));
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines_.push_back(std::move(l));
        start = end + 1;
    }
}

bool RecordReader::read_line(std::string& line) {
    if (at_end()) return false;
    line = lines_[static_cast<std::size_t>(next_line_++)];
    return true;
}

bool RecordReader::skip_lines(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        if (at_end()) return false;
        ++next_line_;
    }
    return true;
}

ReadResult RecordReader::read(std::initializer_list<ReadTarget> targets) {
    return read_impl(targets.begin(), targets.size());
}
ReadResult RecordReader::read(std::vector<ReadTarget>& targets) { return read_impl(targets.data(), targets.size()); }
ReadResult RecordReader::read_in_line(std::vector<ReadTarget>& targets) {
    return read_impl(targets.data(), targets.size(), true);
}

namespace {

bool is_sep(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool parse_real(std::string s, double& out) {
    for (char& c : s)
        if (c == 'd' || c == 'D') c = 'E';
    if (s.empty()) return false;
    // Only plain decimal forms: no hexadecimal, infinities or NaN.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parse_int(const std::string& s, std::int32_t& out) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno != 0 || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// One item of a record as scanned: a value (text, maybe quoted), a null, or the record end '/'.
struct Item {
    enum class Kind { value, null, slash } kind = Kind::value;
    std::string text;
    bool quoted = false;
    std::int64_t repeat = 1;
};

// Stores a scanned value into its target; false when the text is not of the target's kind.
bool assign(const ReadTarget& t, const Item& it) {
    switch (t.kind) {
        case ReadTarget::Kind::real: {
            double v;
            if (it.quoted || !parse_real(it.text, v)) return false;
            *static_cast<double*>(t.p) = v;
            return true;
        }
        case ReadTarget::Kind::integer: {
            std::int32_t v;
            if (it.quoted || !parse_int(it.text, v)) return false;
            *static_cast<std::int32_t*>(t.p) = v;
            return true;
        }
        case ReadTarget::Kind::text: *static_cast<std::string*>(t.p) = it.text; return true;
        case ReadTarget::Kind::fixed_text: {
            char* c = static_cast<char*>(t.p);
            for (std::size_t k = 0; k < t.n; ++k) c[k] = k < it.text.size() ? it.text[k] : ' ';
            return true;
        }
    }
    return false;
}

// An unquoted item starting at L[col], up to the next separator or '/': a value, or with a repeat
// count r*v (r*: r nulls). Leaves col after it.
Item unquoted_item(const std::string& L, std::size_t& col) {
    Item it;
    const std::size_t b = col;
    while (col < L.size() && !is_sep(L[col]) && L[col] != '/') ++col;
    std::string tok = L.substr(b, col - b);
    const std::size_t star = tok.find('*');
    if (star != std::string::npos && star > 0) {
        std::int32_t r = 0;
        if (parse_int(tok.substr(0, star), r) && r > 0) {
            it.repeat = r;
            tok = tok.substr(star + 1);
            if (tok.empty()) it.kind = Item::Kind::null;
        }
    }
    it.text = std::move(tok);
    return it;
}

// Numbers on L from col on, up to the end of the line, a '/' or the first item that is not a
// number (a comment after the values).
std::int32_t values_from(const std::string& L, std::size_t col) {
    std::int32_t n = 0;
    for (std::size_t k = col; k < L.size();) {
        while (k < L.size() && is_sep(L[k])) ++k;
        if (k >= L.size() || L[k] == '/') break;
        const std::size_t b = k;
        while (k < L.size() && !is_sep(L[k]) && L[k] != '/') ++k;
        double x = 0.0;
        if (!parse_real(L.substr(b, k - b), x)) break;
        ++n;
    }
    return n;
}

ReadResult stopped(ReadResult res, ReadStatus status, std::size_t filled, std::int64_t line) {
    res.status = status;
    res.values_read = static_cast<std::int32_t>(filled);
    res.line = line;
    return res;
}

}  // namespace

// A quoted string from the character after its opening quote at lines_[li][col]: a doubled quote
// stands for one, and the string may continue on the next lines. Leaves li and col after it.
std::string RecordReader::quoted_text(std::size_t& li, std::size_t& col) {
    const char q = lines_[li][col++];
    std::string text;
    for (;;) {
        const std::string& Q = lines_[li];
        if (col >= Q.size()) {
            if (at_end()) break;
            li = static_cast<std::size_t>(next_line_++);
            col = 0;
            continue;
        }
        if (Q[col] == q) {
            if (col + 1 < Q.size() && Q[col + 1] == q) {
                text += q;
                col += 2;
                continue;
            }
            ++col;
            break;
        }
        text += Q[col++];
    }
    return text;
}

ReadResult RecordReader::read_impl(const ReadTarget* targets, std::size_t n, bool in_line) {
    ReadResult res;
    res.file = name_;
    std::size_t filled = 0;
    if (n == 0) {  // an empty read still consumes one line
        if (at_end()) return stopped(res, ReadStatus::end_of_file, 0, next_line_);
        ++next_line_;
        res.line = next_line_;
        return res;
    }

    std::size_t li = 0;  // current line (0-based), valid while have_line
    std::size_t col = 0;
    bool have_line = false;
    bool last_was_comma = true;  // a comma at the start of a record makes a null first value

    while (filled < n) {
        if (!have_line) {
            if (at_end()) return stopped(res, ReadStatus::end_of_file, filled, next_line_);
            li = static_cast<std::size_t>(next_line_++);
            col = 0;
            have_line = true;
        }
        const std::string& L = lines_[li];
        while (col < L.size() && is_blank(L[col])) ++col;
        if (col >= L.size()) {  // a line end separates values like a blank
            if (in_line) return stopped(res, ReadStatus::short_line, filled, static_cast<std::int64_t>(li) + 1);
            have_line = false;
            continue;
        }
        Item it;
        if (L[col] == ',') {
            ++col;
            if (!last_was_comma) {  // the comma after a value
                last_was_comma = true;
                continue;
            }
            it.kind = Item::Kind::null;
        } else if (L[col] == '/') {
            break;  // the record ends here
        } else if (L[col] == '\'' || L[col] == '"') {
            it.text = quoted_text(li, col);
            it.quoted = true;
        } else {
            it = unquoted_item(L, col);
        }
        // What follows a value: blanks, then at most one comma belonging to it.
        if (it.kind == Item::Kind::value) {
            const std::string& L2 = lines_[li];
            while (col < L2.size() && is_blank(L2[col])) ++col;
            last_was_comma = col < L2.size() && L2[col] == ',';
            if (last_was_comma) ++col;
        } else if (it.repeat > 1) {
            last_was_comma = false;
        }
        for (std::int64_t r = 0; r < it.repeat && filled < n; ++r) {
            if (it.kind == Item::Kind::value && !assign(targets[filled], it)) {
                res = stopped(res, ReadStatus::bad_value, filled, static_cast<std::int64_t>(li) + 1);
                // A message quotes at most the start of a long token.
                res.bad_text = it.text.size() > max_quoted_chars ? it.text.substr(0, max_quoted_chars) + "..." : it.text;
                return res;
            }
            ++filled;
        }
    }
    // The rest of the last line read is ignored: the next record starts on a new line.
    res.values_read = static_cast<std::int32_t>(filled);
    res.line = next_line_;
    if (in_line && have_line) res.values_after = values_from(lines_[li], col);
    return res;
}

std::string file_name_from_line(std::string_view line) {
    line = line.substr(0, std::min<std::size_t>(512, line.size()));
    const std::size_t bang = line.find('!');
    if (bang == std::string_view::npos || bang == 0) return "";
    std::string_view name = line.substr(0, bang);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return std::string(name);
}

}  // namespace zirta
