#include "run/driver.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "common/calendar.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/carry_over.hpp"
#include "run/complex_file.hpp"
#include "run/input_file.hpp"
#include "run/land_step.hpp"
#include "run/met_notes.hpp"
#include "run/ordered_jobs.hpp"
#include "run/output_tables.hpp"
#include "run/point_step.hpp"
#include "run/record_guard.hpp"
#include "run/water_step.hpp"
#include "site/missing_met.hpp"
#include "run/point_init.hpp"
#include "state/zero_vars.hpp"

namespace zirta {

void start_up(zirta_global& g, RunSettings& rs, MetTable& metm, const std::vector<std::string>& args) {
    rs.cpu_start = std::clock();
    rs.workers = worker_count();
    clear_run_flags(g, rs);
    if (args.empty()) fatal({"usage: zirta INPUT_FILE"});
    // The first argument, at most 512 characters, trailing blanks removed.
    std::string path = args[0].substr(0, 512);
    path.erase(path.find_last_not_of(' ') + 1);
    rs.input_path = path;
    read_input_file(g, rs);
    read_met_file(g, rs.met_file, metm, rs.input_path);
}

namespace {

// A point the run steps: its case id, its meteorological block and, in a continuation, the saved
// record it goes on from (mpos) and that record's time.
struct SitePoint {
    int32 freq_id = 0, block = 0, mpos = 0;
    MetStamp saved;
};

// The points a run will step: in a single-point run the block of its point; in a multi-point run
// the number of site records, the reference block (that of the last site record that has one),
// the freq_id of the first site record that has a block, and every block a site record uses.
struct Selection {
    int32 block = 0;
    int32 ncases = 0;
    int32 first_freq_id = 0;
    std::vector<int32> blocks;
    std::vector<SitePoint> points;  // the site records that have a block, in their order
};

void open_files(const zirta_global& g, const RunSettings& rs, RunFiles& files) {
    RunFileRequest r;
    r.single_multi_flag = g.single_multi_flag;
    r.input_file = rs.input_path;
    r.met_file = rs.met_file;
    r.complex_file = rs.complex_file;
    // A single point without a user soil layer reads the default user soil file.
    r.user_soil_file = (g.single_multi_flag == 0 && rs.user_soil_flag == 0) ? default_user_soil_name : rs.user_soil_file;
    r.outputs = {rs.main_out, rs.node_out, rs.flux_out, rs.veg_out, rs.snow_out};
    r.NPRINT = rs.NPRINT;
    r.FLPRINT = rs.FLPRINT;
    r.SPRINT = rs.SPRINT;
    r.veg_print = rs.veg_print;
    open_run_files(files, r);
}

// Resets the point's state and reads the next site record; -1 at the end of the complex file.
int32 next_site_record(zirta_global& g, RunSettings& rs, RunFiles& files) {
    zero_parameters(g, rs.met_found, rs.ntemps, rs.nmoist, rs.ran_flag, rs.user_soil_flag, rs.water_type,
                    rs.water_param, rs.water_depth, rs.TTEST, rs.MTEST, rs.SNAME);
    zero_mxl_params(g);
    int32 status = 0;
    read_complex(g, files.complex, rs.water_type, status, rs.user_soil_flag, rs.nmoist, rs.water_param,
                 rs.water_depth, rs.MTEST, rs.SNAME);
    return status;
}

Selection select_points(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files) {
    Selection sel;
    if (g.single_multi_flag == 0) {
        sel.block = find_met_block(metm, g.vitd_index);
        if (sel.block == 0) {
            std::string ids;
            for (int32 q = 1; q <= metm.blocks; ++q) ids += (q > 1 ? ", " : "") + std::to_string(metm.VITD_INDEXM(q));
            fatal({" The meteorological file " + rs.met_file + " holds no block of point id " +
                       std::to_string(g.vitd_index) + " (its blocks: " + (ids.empty() ? "none" : ids) + ").",
                   " Something wrong with input meteorological file, stopping."});
        }
        sel.blocks.push_back(sel.block);
        sel.first_freq_id = g.freq_id;
        sel.points.push_back({g.freq_id, sel.block, 0, {}});
    } else if (g.single_multi_flag == 1) {
        // One site record per line after the title line; blank lines hold none.
        files.complex.rewind();
        files.complex.skip_lines(1);
        for (std::string line; files.complex.read_line(line);)
            if (line.find_first_not_of(" \t") != std::string::npos) ++sel.ncases;
        files.complex.rewind();
        files.complex.skip_lines(1);
        bool found = false;
        for (int32 k = 1; k <= sel.ncases; ++k) {
            if (next_site_record(g, rs, files) == -1) break;
            const int32 p = find_met_block(metm, g.vitd_index);
            if (p == 0) continue;
            sel.block = p;
            sel.blocks.push_back(p);
            sel.points.push_back({g.freq_id, p, 0, {}});
            // A continuation starts from the first site record's point; when that one has no
            // block, from the first site record that has one.
            if (!found) sel.first_freq_id = g.freq_id;
            found = true;
        }
        files.complex.rewind();
    }
    return sel;
}

MetStamp line_stamp(const MetTable& metm, int32 p, int32 line) {
    return {metm.METM(p, line, met_col::year), metm.METM(p, line, met_col::day), metm.METM(p, line, met_col::hour),
            metm.METM(p, line, met_col::minute)};
}

// Continuation: for each point, reads its saved time stamps and picks the saved record that precedes
// its own first new record (mpos): the points' blocks may start at different times. A first new
// record at or before the first saved record has no saved state before it (going on from a later one
// would step the ground back in time): the run stops, naming the file (and the point's block).
void prepare_continuation(zirta_global& g, const std::string& met_file, const MetTable& metm, RunFiles& files,
                          Selection& sel) {
    g.dstart = (g.timstep == 3.0 && g.met_count > 1) ? std::min(metm.nlines_counted, 14) : 2;
    for (SitePoint& s : sel.points) {
        g.freq_id = s.freq_id;
        SavedTimes TIMEO{};
        double initial_snow_density = 0.0, snow_porosity = 0.0;
        const int32 saved = read_old_data(g, files, 3, g.dstart, std::max(max_saved_times, g.istart),
                                          initial_snow_density, snow_porosity, TIMEO);
        // A saved time stamp holds the time columns of its record's met row, in their order.
        Fixed1<double, max_saved_times> T1O{};
        for (int32 k = 1; k <= max_saved_times; ++k)
            T1O(k) = met_date(TIMEO(k, met_col::year), TIMEO(k, met_col::day), TIMEO(k, met_col::hour),
                              TIMEO(k, met_col::minute));
        // Date of the first new record (a run without new records continues from the last saved one).
        const int32 p = s.block;
        const double d = metm.nlines >= 1
                             ? met_date(metm.METM(p, 1, met_col::year), metm.METM(p, 1, met_col::day),
                                        metm.METM(p, 1, met_col::hour), metm.METM(p, 1, met_col::minute))
                             : std::numeric_limits<double>::max();
        if (saved >= 1 && d <= T1O(1)) {
            const std::string block = g.single_multi_flag == 1 ? " its block of point id " +
                                                                     std::to_string(metm.VITD_INDEXM(p)) + " (block " +
                                                                     std::to_string(p) + ") at "
                                                               : " at ";
            fatal({"", "!!! The continuation's meteorological file " + met_file + " starts" + block +
                           time_stamp_text(metm.METM(p, 1, met_col::year), metm.METM(p, 1, met_col::day),
                                           metm.METM(p, 1, met_col::hour), metm.METM(p, 1, met_col::minute)) +
                           ", not after the first of the " + std::to_string(saved) + " saved records of freq_id " +
                           std::to_string(g.freq_id) + " (the first at " +
                           time_stamp_text(TIMEO(1, met_col::year), TIMEO(1, met_col::day), TIMEO(1, met_col::hour),
                                           TIMEO(1, met_col::minute)) +
                           ", the last at " +
                           time_stamp_text(TIMEO(saved, met_col::year), TIMEO(saved, met_col::day),
                                           TIMEO(saved, met_col::hour), TIMEO(saved, met_col::minute)) +
                           "): a continuation must start after the first saved record, stopping. !!!",
                   ""});
        }
        // Only the time stamps actually read count; after the last saved time, the last saved record
        // is the one to continue from.
        s.mpos = saved;
        for (int32 k = 1; k <= saved - 1; ++k)
            if (T1O(k) < d && d <= T1O(k + 1)) s.mpos = k;
        s.saved = {TIMEO(s.mpos, met_col::year), TIMEO(s.mpos, met_col::day), TIMEO(s.mpos, met_col::hour),
                   TIMEO(s.mpos, met_col::minute)};
    }
    g.freq_id = sel.first_freq_id;
    if (!sel.points.empty()) g.mpos = sel.points.front().mpos;
}

// Records the repair may insert into block p: the count that sizes the table, or the records the
// gaps between its lines take in calendar time when that is more.
std::int64_t block_gap_rows(const zirta_global& g, const MetTable& metm, int32 p) {
    std::int64_t inserted = 0;
    for (int32 j = 2; j <= metm.nlines; ++j)
        inserted += met_gap_records(g, line_stamp(metm, p, j - 1), line_stamp(metm, p, j));
    return std::max(time_gaps(g, metm, p), inserted);
}

// Rows of the per-record storage: the records and time gaps of every block the run steps (not of
// one block only), and in a continuation the restored record and its join to the new records.
void size_storage(zirta_global& g, const MetTable& metm, const Selection& sel) {
    std::vector<int32> blocks = sel.blocks;
    if (blocks.empty() && metm.blocks > 0) blocks.push_back(metm.blocks);
    std::int64_t gaps = 0, join = 0;
    for (int32 p : blocks) gaps = std::max(gaps, block_gap_rows(g, metm, p));
    if (g.infer_test == 1 && metm.nlines >= 1)
        for (const SitePoint& s : sel.points)
            join = std::max(join, met_gap_records(g, s.saved, line_stamp(metm, s.block, 1)));
    if (g.infer_test == 1) {
        // A join longer than mgap days stops the run; it never needs more rows than that.
        const double per_day = g.timstep > 0.0 ? aint(24.0 / g.timstep) : 0.0;
        const double most = std::max(0.0, aint(g.mgap * per_day) - 1.0);
        join = static_cast<std::int64_t>(std::min(static_cast<double>(join), most));
        join = std::max<std::int64_t>(join, 16);
    }
    const std::int64_t rows = static_cast<std::int64_t>(g.iend) + gaps + join;
    if (rows > std::numeric_limits<int32>::max())
        fatal({"", "!!! The meteorological records and their time gaps need " + std::to_string(rows) +
                       " rows, more than the program can hold, stopping. !!!", ""});
    allocate_records(g, static_cast<int32>(rows));
}

// Physics failures of a single-point land case.
void failure_report(const zirta_global& g, RunFiles& files, const CaseValues& cv) {
    if (g.error_code != 1) return;
    std::cout << '\n' << " !!!!!! Look in inferred.out for run-time messages, etc. for case # " << fmt_i(g.freq_id, 8)
              << '\n';
    if (cv.err_canopy == 1) {
        files.inferred.line("");
        files.inferred.line(" Maximum interations in canopy profile calculation.");
    }
    if (cv.err_surf == 1) {
        files.inferred.line("");
        files.inferred.line(" Error in surface energy calculation.");
    }
    if (cv.err_snow == 1) {
        files.inferred.line("");
        files.inferred.line(" Error in snow melt calculation.");
        // When and how often, and what the run did about it.
        const FailedRecords& f = cv.snow_failed;
        if (f.records > 0)
            files.inferred.line(" The melt water's travel through the snowpack broke its law on " +
                                std::to_string(f.records) + (f.records == 1 ? " record" : " records") +
                                ", the first of year " + message_real(f.year) + ", day " + message_real(f.day) +
                                ", hour " + message_real(f.hour) + ", minute " + message_real(f.minute) +
                                ": the arrival of the water at the base of the pack was timed by the last estimate, "
                                "and the run went on.");
    }
}

// The case of meteorological block p in three steps, so that a case can be stepped in turns:
// begin_case resets the case, copies its block, initialises the point and returns the last record
// to step (the bound as it stands after the initialisation); step_records steps records `from` to
// `to`; end_case writes the failure report and the tables.
int32 begin_case(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files, CaseValues& cv, int32 p) {
    rs.met_found = 1;
    if (g.single_multi_flag == 0) zero_mxl_params(g);
    copy_met_block(g, metm, p);
    note_met_block(g, metm, p, files.inferred);

    cv.err_canopy = cv.err_surf = cv.err_snow = 0;
    cv.snow_failed = FailedRecords{};
    cv.first_step_flag = 0;
    cv.initial_snow_density = cv.snow_porosity = cv.prev_snow_depth = cv.prev_ice_thickness = 0.0;

    if (g.water_flag < 3) initsurface(g, files, rs, cv);
    else initwater(g, files, rs, cv);
    return g.iend;
}

void step_records(zirta_global& g, const RunSettings& rs, RunFiles& files, const TimeSteps& steps, CaseValues& cv,
                  int32 from, int32 to) {
    const bool land = g.water_flag < 3;
    for (int32 iw = from; iw <= to; ++iw) {
        g.iw = iw;
        if (land) steps.land(g, files, rs, cv);
        else steps.water(g, files, rs, cv);
    }
}

void end_case(zirta_global& g, RunSettings& rs, RunFiles& files, CaseValues& cv) {
    if (g.water_flag < 3) {
        if (g.single_multi_flag == 0) failure_report(g, files, cv);
        rs.ran_flag = 1;
    }
    write_met_notes(g, *files.console);
    write_outputs(g, files, rs.FLPRINT, rs.output_window, rs.veg_print);
}

// Steps the case of meteorological block p: all its records and then its tables.
void run_case(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files, const TimeSteps& steps,
              CaseValues& cv, int32 p) {
    const int32 last = begin_case(g, rs, metm, files, cv, p);
    step_records(g, rs, files, steps, cv, g.istart, last);
    end_case(g, rs, files, cv);
}

// The " Running case" line of case k of ncases.
std::string running_case_line(int32 k, int32 ncases, int32 freq_id) {
    return (FreeLine() << " Running case" << k << " of" << ncases << " freq_id = " << freq_id).str();
}

// The line of a site record whose point has no meteorological block.
std::string not_found_line(const zirta_global& g, const std::string& met_file) {
    return "freq_id" + fmt_i(g.freq_id, 10) + " Not finding met data" + fmt_i(g.vitd_index, 10) + " in " + met_file;
}

void run_multi_point(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files,
                     const TimeSteps& steps, CaseValues& cv, const Selection& sel) {
    files.complex.rewind();
    if (!files.complex.skip_lines(1)) return;  // no title line: no case
    std::size_t point = 0;  // of sel.points
    for (int32 k = 1;; ++k) {
        g.iend = metm.iend;
        // The pass that meets the end of the file is not a case: what the last case decided about
        // the carry-over output stands.
        const int32 ran_flag = rs.ran_flag;
        if (next_site_record(g, rs, files) == -1) {
            rs.ran_flag = ran_flag;
            break;
        }
        const int32 p = find_met_block(metm, g.vitd_index);
        if (p != 0) {
            *files.console << running_case_line(k, sel.ncases, g.freq_id) << '\n';
            rs.ran_flag = 1;
            // A continuation goes on from the saved record before the point's own first record.
            if (point < sel.points.size()) g.mpos = sel.points[point++].mpos;
            run_case(g, rs, metm, files, steps, cv, p);
        } else if (g.vitd_index != 0) {
            const std::string line = not_found_line(g, rs.met_file);
            files.inferred.line(line);
            *files.console << line << '\n';
        }
    }
}

// ---- multi-point runs on several workers ----
//
// What one point leaves in the state for the next (the values no reset clears, the kept memories of
// the procedures, the case values) is set again before the next point reads it: each point starts as
// its own, whichever point stepped on the state before it (tests/run/carried_state_test.cpp holds
// that to account). So the points are stepped side by side, each case in progress on a state of its
// own, and what a point writes reaches the files in the order of the sequential run. A continuation
// reads the carry-over input forward from one point to the next and stays sequential.

// One pass of the site-record loop: a case, a site record without a block, or a stop.
struct SiteJob {
    int32 k = 0;                 // site record number
    std::int64_t line = 0;       // lines of the complex file consumed before its record
    int32 p = 0;                 // its meteorological block (0: none)
    int32 freq_id = 0;
    std::string not_found;       // the line of a site record without a block
    std::exception_ptr stop;     // the read of the site record stopped the run
    // What the case wrote, in memory until its turn.
    std::string console;
    std::array<std::string, 8> out;
    std::exception_ptr case_stop;  // the case stopped the run part-way
};

// The output files a case writes, in the order of SiteJob::out.
std::array<OutFile*, 8> case_outputs(RunFiles& f) {
    return {&f.main_out, &f.node_out, &f.flux_out, &f.veg_out, &f.snow_out, &f.inferred, &f.temp_soil, &f.temp_times};
}

// A state of its own for a case in progress, and files that collect in memory what the case writes.
struct CaseWorker {
    std::unique_ptr<zirta_global> g;
    RunSettings rs;
    CaseValues cv;
    RunFiles files;
    std::ostringstream console;
};

// The run's outputs as a case collects them: the name of each of case_outputs, empty where the run
// has it closed. Taken before the workers start, so that they never read the run's files while its
// writer writes them.
using OutputNames = std::array<std::optional<std::string>, 8>;

OutputNames output_names(RunFiles& files) {
    OutputNames names;
    const auto run = case_outputs(files);
    for (std::size_t i = 0; i < run.size(); ++i)
        if (run[i]->is_open()) names[i] = run[i]->name();
    return names;
}

// Sets w to the state the run had before its first case, its outputs open in memory as the run's
// are open. Reads only what no thread writes while the cases run (the property tables and site
// records the run read before them), so that each worker sets up its own state.
void prepare_worker(CaseWorker& w, const zirta_global& g0, const RunSettings& rs0, const CaseValues& cv0,
                    const RunFiles& files, const OutputNames& outputs) {
    w.g = std::make_unique<zirta_global>(g0);
    w.rs = rs0;
    w.cv = cv0;
    w.files.layerprop = files.layerprop;
    w.files.vegprop = files.vegprop;
    w.files.modis_vegprop = files.modis_vegprop;
    w.files.umd_vegprop = files.umd_vegprop;
    w.files.usersoil = files.usersoil;
    w.files.complex = files.complex;
    w.files.console = &w.console;
    w.console.str(std::string());
    const auto mine = case_outputs(w.files);
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (outputs[i]) mine[i]->open_in_memory(*outputs[i]);
}

// Records a case steps in one turn: about a tenth of a second of work at an hourly step, so that
// the cases in progress share the workers finely and a long one does not finish alone.
constexpr int32 records_per_turn = 168;

// A case in progress: its state (taken from the free ones when it begins, given back when it
// ends) and the records it steps: from `first` to `last`, `next` the next to step.
struct CaseInProgress {
    CaseWorker* w = nullptr;
    int32 first = 0, next = 0, last = 0;
};

// One turn of the case of job j on its state: begins the case when it has not begun, steps up to
// `records` of its records and ends it after its last one, keeping what it wrote (and a stop) in
// the job. Returns the share of its records stepped: 1 when the case is done or stopped.
double case_turn(CaseInProgress& c, const MetTable& metm, const TimeSteps& steps, SiteJob& j, int32 records) {
    CaseWorker& w = *c.w;
    zirta_global& g = *w.g;
    bool done = false;
    try {
        if (c.next == 0) {
            g.iend = metm.iend;
            w.files.complex.seek_line(j.line);
            next_site_record(g, w.rs, w.files);
            w.rs.ran_flag = 1;
            c.last = begin_case(g, w.rs, metm, w.files, w.cv, j.p);
            c.first = c.next = g.istart;
        }
        const int32 to = c.last - c.next < records ? c.last : c.next + records - 1;
        step_records(g, w.rs, w.files, steps, w.cv, c.next, to);
        c.next = to + 1;
        if (c.next > c.last) {
            end_case(g, w.rs, w.files, w.cv);
            done = true;
        }
    } catch (...) {
        j.case_stop = std::current_exception();
        done = true;
    }
    if (!done) return static_cast<double>(c.next - c.first) / static_cast<double>(c.last - c.first + 1);
    j.console = w.console.str();
    w.console.str(std::string());
    const auto mine = case_outputs(w.files);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (!mine[i]->is_open()) continue;
        j.out[i] = mine[i]->take_memory();
        mine[i]->open_in_memory(mine[i]->name());
    }
    return 1.0;
}

void run_multi_point_parallel(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files,
                              const TimeSteps& steps, CaseValues& cv, const Selection& sel, std::size_t workers) {
    files.complex.rewind();
    if (!files.complex.skip_lines(1)) return;  // no title line: no case
    const auto g0 = std::make_unique<zirta_global>(g);
    const RunSettings rs0 = rs;
    const CaseValues cv0 = cv;

    // The site records, read as the sequential loop reads them.
    std::vector<SiteJob> jobs;
    for (int32 k = 1;; ++k) {
        SiteJob j;
        j.k = k;
        j.line = files.complex.line_number();
        g.iend = metm.iend;
        const int32 ran_flag = rs.ran_flag;
        try {
            if (next_site_record(g, rs, files) == -1) {
                rs.ran_flag = ran_flag;
                break;
            }
        } catch (...) {
            j.stop = std::current_exception();
            jobs.push_back(std::move(j));
            break;
        }
        j.p = find_met_block(metm, g.vitd_index);
        j.freq_id = g.freq_id;
        if (j.p != 0) rs.ran_flag = 1;
        else if (g.vitd_index != 0) j.not_found = not_found_line(g, rs.met_file);
        jobs.push_back(std::move(j));
    }
    std::vector<std::size_t> cases;  // jobs that step a point
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].p != 0 && !jobs[i].stop) cases.push_back(i);

    // Up to two cases in progress per worker, each on a state of its own: the cases share the
    // workers in turns, the one with the most time ahead of it first, so that they finish nearly
    // together, the last ones in their order a write of their tables apart (each written while the
    // later ones run).
    // A case takes a state a finished case gave back, or one set as the run was before its first case.
    workers = std::min(workers, std::max<std::size_t>(cases.size(), 1));
    const std::size_t in_progress = std::min(2 * workers, std::max<std::size_t>(cases.size(), 1));
    // Each state is set up by the worker that first takes it (a season's state is some megabytes to
    // copy), not one after another before the workers start.
    std::vector<CaseWorker> pool(in_progress);
    const OutputNames outputs = output_names(files);
    std::mutex free_mu;
    std::vector<CaseWorker*> free_states;  // taken from the back
    for (std::size_t i = in_progress; i-- > 0;) free_states.push_back(&pool[i]);
    std::vector<CaseInProgress> progress(cases.size());

    // Emits the jobs up to (not including) job `upto` that are not cases, then case c itself.
    std::size_t next_job = 0;
    auto emit_plain = [&](std::size_t upto) {
        for (; next_job < upto; ++next_job) {
            SiteJob& j = jobs[next_job];
            if (j.stop) std::rethrow_exception(j.stop);
            if (!j.not_found.empty()) {
                files.inferred.line(j.not_found);
                *files.console << j.not_found << '\n';
            }
        }
    };
    const auto run = case_outputs(files);
    run_ordered_jobs(
        cases.size(), workers, in_progress,
        [&](std::size_t c, std::size_t) {
            CaseInProgress& cp = progress[c];
            if (cp.w == nullptr) {
                {
                    std::lock_guard lock(free_mu);
                    cp.w = free_states.back();
                    free_states.pop_back();
                }
                if (!cp.w->g) prepare_worker(*cp.w, *g0, rs0, cv0, files, outputs);
            }
            const double share = case_turn(cp, metm, steps, jobs[cases[c]], records_per_turn);
            if (share < 1.0) return share;
            std::lock_guard lock(free_mu);
            free_states.push_back(cp.w);
            cp.w = nullptr;
            return 1.0;
        },
        [&](std::size_t c) {
            SiteJob& j = jobs[cases[c]];
            emit_plain(cases[c]);
            *files.console << running_case_line(j.k, sel.ncases, j.freq_id) << '\n' << j.console;
            for (std::size_t i = 0; i < run.size(); ++i) {
                run[i]->write(j.out[i].data(), j.out[i].size());
                std::string().swap(j.out[i]);
            }
            ++next_job;
            if (j.case_stop) std::rethrow_exception(j.case_stop);
        });
    emit_plain(jobs.size());
}


// The workers of a multi-point run: those ZIRTA_THREADS asks for, else the machine's cores as far as
// the memory available holds the cases in progress.
std::size_t multi_point_workers(const zirta_global& g, const RunSettings& rs) {
    if (rs.workers > 0) return rs.workers;
    return default_workers(std::thread::hardware_concurrency(), available_memory(), case_memory(g, rs));
}

void end_of_run(zirta_global& g, RunSettings& rs, MetTable& metm, RunFiles& files) {
    const bool written = close_run_files(files);
    if (!written)
        fatal({"", "!!! Writing the output files failed (disk full?): the carry-over files are left as they are, "
                   "stopping. !!!", ""});
    // Keep this run's carry-over output for the next run, or drop it.
    std::error_code ec;
    if (rs.ran_flag == 1) {
        std::filesystem::rename(carry_out_soil_name, carry_in_soil_name, ec);
        std::filesystem::rename(carry_out_times_name, carry_in_times_name, ec);
    } else {
        std::filesystem::remove(carry_out_soil_name, ec);
        std::filesystem::remove(carry_out_times_name, ec);
    }
    release_records(g);
    metm = MetTable();
    const double seconds = static_cast<double>(std::clock() - rs.cpu_start) / CLOCKS_PER_SEC;
    std::cout << '\n' << (FreeLine() << "total run time: " << seconds).str() << '\n';
}

void land_step(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    zirta_main(g, files, rs, cv);
    check_record_finite(g, true);
}

void water_step(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    open_water(g, files, rs, cv);
    check_record_finite(g, false);
}

}  // namespace

TimeSteps model_time_steps() { return {land_step, water_step}; }

std::uint64_t case_memory(const zirta_global& g, const RunSettings& rs) {
    // Lengths of the tables' lines with their line ends (characters).
    constexpr std::uint64_t main_line = 366, flux_line = 147, snow_line = 193, veg_line = 192, node_line = 102;
    std::uint64_t per_record = main_line;
    if (rs.FLPRINT == 1) per_record += flux_line;
    if (rs.SPRINT == 1) per_record += snow_line;
    if (rs.NPRINT == 1) per_record += node_line * max_column_nodes;
    if (rs.veg_print > eps)
        per_record += veg_line * static_cast<std::uint64_t>(std::max(1.0, aint(60.0 * g.timstep / rs.veg_print)));
    return sizeof(zirta_global) + record_bytes(g) + static_cast<std::uint64_t>(std::max(g.maxlines, 0)) * per_record;
}

void run_cases(zirta_global& g, RunSettings& rs, MetTable& metm, RunFiles& files, const TimeSteps& steps) {
    try {
        open_files(g, rs, files);
        for (const std::string& note : metm.notes) files.inferred.line(note);
        Selection sel = select_points(g, rs, metm, files);
        if (g.infer_test == 1 && sel.block != 0) prepare_continuation(g, rs.met_file, metm, files, sel);
        size_storage(g, metm, sel);

        CaseValues cv;
        if (g.single_multi_flag == 0) run_case(g, rs, metm, files, steps, cv, sel.block);
        else if (g.single_multi_flag == 1) {
            // A continuation reads the carry-over input forward from one point to the next.
            const std::size_t workers = g.infer_test == 1 ? 1 : multi_point_workers(g, rs);
            if (workers > 1) run_multi_point_parallel(g, rs, metm, files, steps, cv, sel, workers);
            else run_multi_point(g, rs, metm, files, steps, cv, sel);
        }
        end_of_run(g, rs, metm, files);
    } catch (...) {
        drop_carry_output(files);  // (closed by the end of the run, they are left to it)
        throw;
    }
}

int zirta_driver(const std::vector<std::string>& args) {
    auto g = std::make_unique<zirta_global>();
    RunSettings rs;
    MetTable metm;
    start_up(*g, rs, metm, args);
    RunFiles files;
    run_cases(*g, rs, metm, files, model_time_steps());
    return 0;
}

}  // namespace zirta
