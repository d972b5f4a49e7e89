// The meteorological file: one block of records per point, read whole into memory at start-up;
// date numbers; the copy of a point's block into `met`; the count of time gaps that sizes the
// per-record storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/array.hpp"
#include "common/record_reader.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// A value of the file outside the physical bounds of its column (or not a finite number), taken as
// missing: data line, column of met and the value as read.
struct MetRejected {
    int32 line = 0;
    int32 col = 0;
    double value = 0.0;
};

// All blocks of the meteorological file, kept for the whole run.
struct MetTable {
    int32 nlines = 0;          // data lines of every block
    int32 nlines_counted = 0;  // nlines after the line count, before the last-line check
    int32 iend = 0;            // last record index as the file sets it (each case starts from it)
    int32 blocks = 0;          // blocks held (met_count)
    int32 stride = 0;          // lines stored per block
    Dyn2<double> lines;        // ((p - 1)·stride + line, column): every entry starts as mflag
    Dyn1<int32> VITD_INDEXM;   // point id of each block
    Dyn1<double> LATM, LONGM;  // latitude, longitude of each block (degrees)
    std::vector<std::string> notes;  // lines for "inferred.out": values taken as missing, lines absent
    std::vector<std::vector<MetRejected>> rejected;  // of each block (p - 1), in the order of its lines

    double& METM(int32 p, int32 line, int32 col) {
        ZIRTA_CHECK_INDEX(line, stride, "METM line");
        return lines((static_cast<std::int64_t>(p) - 1) * stride + line, col);
    }
    double METM(int32 p, int32 line, int32 col) const {
        ZIRTA_CHECK_INDEX(line, stride, "METM line");
        return lines((static_cast<std::int64_t>(p) - 1) * stride + line, col);
    }
};

// Name of a column of `met` as the main output table heads it ("APres", ...).
std::string met_column_name(int32 col);

// "" when x lies within the physical bounds of met column col (or the column has none); otherwise
// the column's name, x and its bounds, as "Grtemp 400 is outside 175.15 to 353.15 K".
std::string met_bound_fault(int32 col, double x);

// The physical bounds of met column col as "lo to hi unit" ("-90 to 60 C"); "" for a column without.
std::string met_bound_range(int32 col);

// Reads the meteorological file `name`, named in record 1 of the input file `input_file`, whole
// into `mt` (stops with the open message, the name and the reason when it cannot be opened).
// Writes: the run-level header values ncols, lat, mlong, elev, met_count, timeoffset, timstep, mflag,
// iheight, and iend.
void read_met_file(zirta_global& g, const std::string& name, MetTable& mt, const std::string& input_file);
// The same from a file already open in `in`.
void read_met_records(zirta_global& g, RecordReader& in, MetTable& mt);

// Index of the first block whose point id is `id`; 0 when there is none.
int32 find_met_block(const MetTable& mt, int32 id);

// Copies block p into rows istart..iend of `met` (the rows must exist), with the night and
// reflected-shortwave fixes.
// Writes: lat, mlong (the block's), met rows istart..iend.
void copy_met_block(zirta_global& g, const MetTable& mt, int32 p);

// Records the time gaps between the lines of block p will add (each gap of g record lengths
// adds trunc(g)).
std::int64_t time_gaps(const zirta_global& g, const MetTable& mt, int32 p);

// maxlines for block p: iend + its time gaps, plus 16 in a continuation.
// Writes: maxlines.
void count_time_gaps(zirta_global& g, const MetTable& mt, int32 p);

}  // namespace zirta
