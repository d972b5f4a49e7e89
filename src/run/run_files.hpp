// The files of a run: the tables it reads, the tables and messages it writes and the four
// carry-over byte streams. The driver opens them all before the first point and closes them after
// the last; procedures that write a line take the RunFiles they write to.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "common/record_reader.hpp"

namespace zirta {

// A file the run writes: a text table (one line per call) or a raw byte stream. A file that is not
// open ignores what is written to it, so a table that is turned off needs no test where a line is
// written. For tests it can collect its output in memory instead.
class OutFile {
public:
    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Creates or empties the file and opens it; returns 0 or the system error number.
    int open(const std::string& path);
    // Collects everything written in memory (see memory()).
    void open_in_memory(std::string name = "(memory)");
    bool is_open() const { return os_ != &null_; }
    // Whether it is open as a file on disk (not in memory).
    bool on_disk() const { return os_ == &file_; }

    // One text line: s and a line end.
    void line(std::string_view s) { os_->write(s.data(), static_cast<std::streamsize>(s.size())).put('\n'); }
    // Raw bytes.
    void write(const void* p, std::size_t n) { os_->write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); }
    // The open file as a stream (for procedures that write to a std::ostream); discards when closed.
    std::ostream& stream() { return *os_; }
    // False once a write to the open file has failed (disk full, ...).
    bool ok() const { return !is_open() || !os_->fail(); }
    // Flushes and closes; returns false when anything written was lost. Closing a closed file is a no-op.
    bool close();

    const std::string& name() const { return name_; }
    // Text written so far by a file opened in memory.
    std::string memory() const { return mem_.str(); }
    // Moves the text written so far out of a file opened in memory, which is left empty.
    std::string take_memory() { return std::move(mem_).str(); }

private:
    std::ofstream file_;
    std::ostringstream mem_;
    std::ostream null_{nullptr};  // no buffer: every write is dropped
    std::ostream* os_ = &null_;
    std::string name_;
};

// A raw byte stream the run reads forward; a search that finds nothing ahead may go back to a place
// it passed (seek). An absent file opens as an empty stream.
class InFile {
public:
    InFile() = default;
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    // Opens the file for reading; an absent file reads as empty. Returns 0 or the system error number.
    int open(const std::string& path);
    // Reads from bytes held in memory.
    void open_in_memory(std::string bytes, std::string name = "(memory)");
    // Reads up to n bytes into p; returns the count read (less than n at the end of the stream).
    std::size_t read(void* p, std::size_t n);
    // Bytes read from the start of the stream so far, and a return to such a place.
    std::size_t tell() const { return pos_; }
    void seek(std::size_t pos);
    void close();
    const std::string& name() const { return name_; }

private:
    std::FILE* fp_ = nullptr;
    std::string name_, mem_;
    std::size_t pos_ = 0;
};

// Fixed names of the message file and of the carry-over streams (in the working directory).
inline constexpr const char* message_file_name = "inferred.out";
inline constexpr const char* carry_in_soil_name = "zirta_ro_soil.dat";
inline constexpr const char* carry_in_times_name = "zirta_ro_times.dat";
inline constexpr const char* carry_out_soil_name = "temp_soil.dat";
inline constexpr const char* carry_out_times_name = "temp_times.dat";
inline constexpr const char* default_user_soil_name = "zirtausersoil.inp";

struct RunFiles {
    // Tables the run reads, held in memory (an absent file reads as empty).
    RecordReader layerprop{std::string()};      // "ZIRTA_defaultlayerprop.inp"
    RecordReader vegprop{std::string()};        // "ZIRTA_defaultvegprop.inp": the program's own classes
    RecordReader modis_vegprop{std::string()};  // "MODIS_IGBP_vegprop.inp"
    RecordReader umd_vegprop{std::string()};    // "UMD_LDAS_vegprop.inp"
    RecordReader usersoil{std::string()};       // user soil file
    RecordReader complex{std::string()};        // site records of a multi-point run

    // Tables and messages the run writes.
    OutFile main_out;  // main output table
    OutFile node_out;  // node-profile table (NPRINT 1)
    OutFile flux_out;  // surface flux table (FLPRINT 1)
    OutFile veg_out;   // vegetation table (veg_print > 0)
    OutFile snow_out;  // snow table (SPRINT 1)
    OutFile inferred;  // "inferred.out": run-time messages

    // Carry-over streams: read by a continuation, written during the last records of each point.
    InFile ro_soil, ro_times;
    OutFile temp_soil, temp_times;

    // Standard output of the run's steps: the console, or a worker's buffer when the points of a
    // multi-point run are stepped in parallel.
    std::ostream* console = &std::cout;
    // The name of the run's meteorological file, for messages.
    std::string met_file;
};

// What open_run_files needs to know of the run's settings.
struct RunFileRequest {
    std::int32_t single_multi_flag = 0;
    std::string input_file;      // the input file of the run (no output may overwrite it)
    std::string met_file;        // name of the meteorological file (multi-point output names)
    std::string complex_file;    // multi-point run only
    std::string user_soil_file;  // as the run settings give it
    std::array<std::string, 5> outputs;  // single point: main, node, flux, vegetation, snow table
    std::int32_t NPRINT = 0, FLPRINT = 0, SPRINT = 0;
    double veg_print = 0.0;  // minutes; the vegetation table is written when positive
};

// Output names of a multi-point run: the meteorological file name up to and including its last
// '.', then "zrt", "grd", "flx", "vgt", "snw" (main, node, flux, vegetation, snow table).
std::array<std::string, 5> multi_point_output_names(const std::string& met_file);

// Where a property table of fixed name is read from: the working directory when it holds the
// file, else the first of property_table_places() that does; a table found nowhere stops the run
// with the places looked in.
std::string property_table_path(const std::string& name);
// The places after the working directory: the program's directory, its data/ folder (a built
// program), ../share/zirta (an installed program), the source tree's data/.
std::vector<std::string> property_table_places();

// Opens the run's files in their fixed order; an open that fails stops the run with the file's
// message, a blank line and the file name. Writes the surface flux preamble when that table opens.
void open_run_files(RunFiles& f, const RunFileRequest& r);

// Closes every file in the run's closing order. Returns false when a written file lost data.
bool close_run_files(RunFiles& f);

// A run that stops leaves no carry-over output of its own: the carry-over files it has open on disk
// ("temp_soil.dat", "temp_times.dat") are closed and removed. What they held is part of a run that
// did not end, which no continuation reads; the carry-over input of an earlier run is left as it is.
void drop_carry_output(RunFiles& f);

}  // namespace zirta
