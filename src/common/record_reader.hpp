// Free-format records: values separated by blanks or commas; a record continues across line ends;
// whatever follows the last value needed on a line is ignored and the next record starts on a new
// line; '/' ends a record early (the remaining targets keep their values); quoted strings; exponents
// written with D; repeat counts r*v and null values (r* or ,,) that leave a target unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/array.hpp"

namespace zirta {

// Characters of an unreadable item quoted in a message.
constexpr std::size_t max_quoted_chars = 40;

// short_line: a record read within one line (read_in_line) found fewer values than it needs.
enum class ReadStatus { ok, end_of_file, bad_value, short_line };

struct ReadResult {
    ReadStatus status = ReadStatus::ok;
    std::int32_t values_read = 0;  // targets filled (or passed by a null value) before the stop
    std::string file;              // file name as opened
    std::int64_t line = 0;         // 1-based line where the read stopped (0: before the first line)
    std::string bad_text;          // the item that could not be read, for bad_value
    std::int32_t values_after = 0; // read_in_line: numbers on the line after the last one needed,
                                   // up to the first item that is not a number (a comment)
    explicit operator bool() const { return status == ReadStatus::ok; }
    // "end of file" / "bad value 'x'" with the file, line and count, for messages.
    std::string describe() const;
};

// One target of a free-format read.
struct ReadTarget {
    enum class Kind { real, integer, text, fixed_text } kind;
    void* p;
    std::size_t n = 0;  // length of a fixed text
    ReadTarget(double& x) : kind(Kind::real), p(&x) {}           // NOLINT
    ReadTarget(std::int32_t& x) : kind(Kind::integer), p(&x) {}  // NOLINT
    ReadTarget(std::string& x) : kind(Kind::text), p(&x) {}      // NOLINT
    template <std::size_t N>
    ReadTarget(Text<N>& x) : kind(Kind::fixed_text), p(x.c.data()), n(N) {}  // NOLINT
};

class RecordReader {
public:
    // Opening never requires the file to exist: an absent or unreadable file reads as empty.
    explicit RecordReader(const std::string& path);
    // A reader over text held in memory (tests, or a file already read); `name` is used in messages.
    friend RecordReader reader_from_text(std::string_view text, std::string name);

    bool exists() const { return exists_; }
    const std::string& name() const { return name_; }
    // Lines consumed so far (the 1-based number of the last line read).
    std::int64_t line_number() const { return next_line_; }
    std::int64_t line_count() const { return static_cast<std::int64_t>(lines_.size()); }
    bool at_end() const { return next_line_ >= line_count(); }

    // One free-format record into the targets, in order.
    ReadResult read(std::initializer_list<ReadTarget> targets);
    ReadResult read(std::vector<ReadTarget>& targets);
    // One record that must lie within the next line: a line that ends before every target is filled
    // gives short_line (the targets before keep their values) instead of continuing on the next line,
    // and the numbers the line holds beyond the record, before any comment, are counted in
    // values_after.
    ReadResult read_in_line(std::vector<ReadTarget>& targets);
    // One whole line as it stands (without the line end); false at the end of the file.
    bool read_line(std::string& line);
    // Skips n lines; false when the file ends first.
    bool skip_lines(std::int64_t n);
    void rewind() { next_line_ = 0; }
    // Back to a line position previously taken from line_number().
    void seek_line(std::int64_t consumed) { next_line_ = consumed; }

private:
    RecordReader() = default;
    void set_text(std::string_view text);
    ReadResult read_impl(const ReadTarget* t, std::size_t n, bool in_line = false);
    std::string quoted_text(std::size_t& li, std::size_t& col);

    std::string name_;
    bool exists_ = false;
    std::vector<std::string> lines_;
    std::int64_t next_line_ = 0;  // index of the next line to read (0-based) == lines consumed
};

RecordReader reader_from_text(std::string_view text, std::string name = "(text)");

// The name in a file-name record: the first 512 characters of the line, the text before the first
// '!', trailing blanks removed; a line without '!', or with '!' in its first column, gives "".
std::string file_name_from_line(std::string_view line);

}  // namespace zirta
