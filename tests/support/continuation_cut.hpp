// Test support: a season of the Col de Porte example cut after a record and continued from the
// carry-over files, compared table by table with the uninterrupted run. Each run is the real zirta
// in a folder of its own, so that cuts can run side by side.
#pragma once

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_folder.hpp"
#include "support/season_run.hpp"

namespace zirta::test {

struct Cut {
    int record = 0;    // the last record of the first run
    std::string what;  // the state in flight at its end
    // Empty where the continuation writes what the uninterrupted run writes; else what still parts
    // them, as far as it is known.
    std::string remaining = {};
};

struct CutSeason {
    std::string name;
    std::string input;  // the fresh start's input file (text)
    std::vector<Cut> cuts;
};

// The records of the example's season file (examples/col-de-porte/col_de_porte.met).
inline int season_records() {
    const std::string met = read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/col_de_porte.met");
    return std::stoi(met.substr(0, met.find(' ')));
}

// The names of the output tables of a single-point input file (records 5 to 9) and the carry-over
// files, each with its text after a run ("" when the run did not write it).
using WrittenFiles = std::map<std::string, std::string>;
inline const char* const carry_over_names[] = {"zirta_ro_soil.dat", "zirta_ro_times.dat"};

inline std::vector<std::string> table_names(const std::string& input) {
    std::vector<std::string> names;
    std::istringstream in(input);
    std::string line;
    for (int k = 1; std::getline(in, line) && k <= 9; ++k)
        if (k >= 5) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

inline WrittenFiles written(const RunFolder& dir, const std::string& input) {
    WrittenFiles f;
    for (const std::string& name : table_names(input))
        if (dir.has(name)) f[name] = dir.read(name);
    for (const char* name : carry_over_names)
        if (dir.has(name)) f[name] = dir.read(name);
    return f;
}

// Leaves records gap.first..gap.second of the season out of the meteorological file `name` in dir,
// which holds records first.. in order (a gap of the file, which the run fills); none when gap.first
// is 0.
using Gap = std::pair<int, int>;
inline void leave_out(const RunFolder& dir, const std::string& name, int first, Gap gap) {
    if (gap.first <= 0) return;
    const std::vector<std::string> lines = lines_of(dir.read(name));
    std::string out;
    int kept = 0;
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const int record = first + static_cast<int>(k) - 3;
        if (record < gap.first || record > gap.second) {
            out += lines[k] + "\n";
            ++kept;
        }
    }
    const std::string& header = lines[0];
    dir.write(name, std::to_string(kept) + header.substr(header.find(' ')) + "\n" + lines[1] + "\n" + lines[2] + "\n" + out);
}

struct SeasonRun {
    bool ok = false;
    std::string message;
    WrittenFiles files;
};

// The uninterrupted run of `input` on records first..last of the season file (last 0: its end).
inline SeasonRun run_season(const std::string& input, int first = 1, int last = 0, Gap gap = {}) {
    SeasonRun r;
    RunFolder dir("zirta_season_full");
    if (!write_col_de_porte_met(dir, "col_de_porte.met", first, last)) return r;
    leave_out(dir, "col_de_porte.met", first, gap);
    dir.write("input.txt", input);
    const ProcessResult p = dir.run({"input.txt"});
    r.ok = p.status == 0;
    r.message = p.out + p.err;
    r.files = written(dir, input);
    return r;
}

// Where one file of a continuation differs from the uninterrupted run's.
struct FileDifference {
    std::string name;
    std::string what;  // in words, with the first differing lines or bytes
};

struct CutResult {
    std::string failure;  // a run that did not end normally
    std::vector<FileDifference> differences;
    std::vector<std::string> identical_files;
    bool identical() const { return failure.empty() && differences.empty(); }
    std::string report() const {
        std::string out;
        if (!failure.empty()) out += "  " + failure + "\n";
        if (!identical_files.empty()) {
            out += "  identical:";
            for (const std::string& n : identical_files) out += " " + n;
            out += "\n";
        }
        for (const FileDifference& d : differences) out += "  " + d.name + ": " + d.what + "\n";
        return out;
    }
};

// Whether two header lines are one, but for the record count of their run (the full run's n, the
// continuation's m) in one of their fields.
inline bool same_header_line(const std::string& full, const std::string& cont, int n, int m) {
    if (full == cont) return true;
    std::istringstream a(full), b(cont);
    std::vector<std::string> x, y;
    for (std::string t; a >> t;) x.push_back(t);
    for (std::string t; b >> t;) y.push_back(t);
    if (x.size() != y.size() || full.size() != cont.size()) return false;
    int counts = 0;
    for (std::size_t k = 0; k < x.size(); ++k)
        if (x[k] != y[k]) {
            if (x[k] != std::to_string(n) || y[k] != std::to_string(m)) return false;
            ++counts;
        }
    return counts == 1;
}

// A table of the continuation (the run's records cut+1..n) against the same records of the
// uninterrupted run's (records 1..n): the same header, but for the record count, and, line for line, the same rows.
// Returns "" when they agree, else where they first differ and how many rows do.
inline std::string table_difference(const std::string& full_text, const std::string& cont_text, int n, int cut) {
    const std::vector<std::string> full = lines_of(full_text), cont = lines_of(cont_text);
    const int m = n - cut;
    const auto fl = static_cast<long>(full.size()), cl = static_cast<long>(cont.size());
    // Each table writes a header of h lines, then the same number of lines per record.
    if (fl < cl || (fl - cl) % cut != 0) return "another layout: " + std::to_string(cl) + " lines";
    const long per = (fl - cl) / cut, h = fl - per * n;
    if (h < 0 || per < 1) return "another layout: " + std::to_string(cl) + " lines";
    std::string out;
    for (long k = 0; k < h; ++k)
        if (!same_header_line(full[k], cont[k], n, m)) {
            out += "header line " + std::to_string(k + 1) + " differs: \"" + cont[k] + "\" where \"" + full[k] + "\"; ";
            break;
        }
    long rows = 0, first = -1;
    for (long k = 0; k < per * m; ++k)
        if (full[h + per * cut + k] != cont[h + k]) {
            ++rows;
            if (first < 0) first = k;
        }
    if (rows > 0) {
        const auto shown = [](const std::string& s) { return s.size() > 240 ? s.substr(0, 240) + "..." : s; };
        out += std::to_string(rows) + " of " + std::to_string(per * m) + " lines differ, the first of record " +
               std::to_string(cut + 1 + first / per) + ":\n    continued:     " + shown(cont[h + first]) +
               "\n    uninterrupted: " + shown(full[h + per * cut + first]);
    }
    return out;
}

// The first byte at which two files differ ("" when they are equal).
inline std::string byte_difference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return "differs from byte " + std::to_string(k) + " (" + std::to_string(b.size()) + " bytes, the uninterrupted run's " +
           std::to_string(a.size()) + ")";
}

// The records first..last of the season (last 0: its end) with `input`, cut after record cut.record:
// a fresh run of records first..cut, then its continuation on the records after it, compared with
// the uninterrupted run `full` of the same records: every table, and the carry-over files both leave
// (the last records).
inline CutResult run_cut(const std::string& input, const Cut& cut, const SeasonRun& full, int first = 1, int last = 0,
                         Gap gap = {}) {
    CutResult r;
    if (last <= 0) last = season_records();
    const int n = last - first + 1, kept = cut.record - first + 1;
    RunFolder dir("zirta_season_cut");
    dir.write("input.txt", input);
    dir.write("continued.txt", continuation_input(input));
    if (!write_col_de_porte_met(dir, "col_de_porte.met", first, cut.record)) {
        r.failure = "no records to cut";
        return r;
    }
    leave_out(dir, "col_de_porte.met", first, gap);
    ProcessResult p = dir.run({"input.txt"});
    if (p.status != 0) {
        r.failure = "the first run stopped: " + p.out + p.err;
        return r;
    }
    write_col_de_porte_met(dir, "col_de_porte.met", cut.record + 1, last);
    leave_out(dir, "col_de_porte.met", cut.record + 1, gap);
    p = dir.run({"continued.txt"});
    if (p.status != 0) {
        r.failure = "the continuation stopped: " + p.out + p.err;
        return r;
    }
    const WrittenFiles got = written(dir, input);
    for (const auto& [name, text] : full.files) {
        const auto it = got.find(name);
        std::string d;
        if (it == got.end()) d = "not written";
        else if (name.rfind("zirta_ro_", 0) == 0) d = byte_difference(text, it->second);
        else d = table_difference(text, it->second, n, kept);
        if (d.empty()) r.identical_files.push_back(name);
        else r.differences.push_back({name, d});
    }
    return r;
}

}  // namespace zirta::test
