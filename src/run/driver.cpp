#include "run/driver.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <system_error>

#include "common/calendar.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/carry_over.hpp"
#include "run/complex_file.hpp"
#include "run/input_file.hpp"
#include "run/land_step.hpp"
#include "run/output_tables.hpp"
#include "run/water_step.hpp"
#include "site/missing_met.hpp"
#include "run/point_init.hpp"
#include "state/zero_vars.hpp"

namespace zirta {

void start_up(zirta_global& g, RunSettings& rs, MetTable& metm, const std::vector<std::string>& args) {
    rs.cpu_start = std::clock();
    clear_run_flags(g, rs);
    if (args.empty()) fatal({"usage: zirta INPUT_FILE"});
    // The first argument, at most 512 characters, trailing blanks removed.
    std::string path = args[0].substr(0, 512);
    path.erase(path.find_last_not_of(' ') + 1);
    rs.input_path = path;
    read_input_file(g, rs);
    read_met_file(g, rs.met_file, metm);
}

namespace {

// The points a run will step: in a single-point run the block of its point; in a multi-point run
// the number of site records, the reference block (that of the last site record that has one),
// the freq_id of the first site record that has a block, and every block a site record uses.
struct Selection {
    int32 block = 0;
    int32 ncases = 0;
    int32 first_freq_id = 0;
    std::vector<int32> blocks;
    MetStamp saved;  // continuation: time of the saved record the run continues from
};

void open_files(const zirta_global& g, const RunSettings& rs, RunFiles& files) {
    RunFileRequest r;
    r.single_multi_flag = g.single_multi_flag;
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
        if (sel.block == 0) fatal({" Something wrong with input meteorological file, stopping."});
        sel.blocks.push_back(sel.block);
        sel.first_freq_id = g.freq_id;
    } else if (g.single_multi_flag == 1) {
        // One site record per line after the title line.
        sel.ncases = static_cast<int32>(files.complex.line_count()) - 1;
        files.complex.rewind();
        files.complex.skip_lines(1);
        bool found = false;
        for (int32 k = 1; k <= sel.ncases; ++k) {
            if (next_site_record(g, rs, files) == -1) break;
            const int32 p = find_met_block(metm, g.vitd_index);
            if (p == 0) continue;
            sel.block = p;
            sel.blocks.push_back(p);
            // A continuation starts from the first site record's point; when that one has no
            // block, from the first site record that has one.
            if (!found) sel.first_freq_id = g.freq_id;
            found = true;
        }
        files.complex.rewind();
    }
    return sel;
}

// Continuation: reads the saved time stamps of the run's first point and picks the saved record
// that precedes the first new record (mpos).
void prepare_continuation(zirta_global& g, const MetTable& metm, RunFiles& files, Selection& sel) {
    g.freq_id = sel.first_freq_id;
    g.dstart = (g.timstep == 3.0 && g.met_count > 1) ? std::min(metm.nlines_counted, 14) : 2;
    SavedTimes TIMEO{};
    double initial_snow_density = 0.0, snow_porosity = 0.0;
    const int32 saved = read_old_data(g, files, 3, g.dstart, std::max(15, g.istart), initial_snow_density,
                                      snow_porosity, TIMEO);
    Fixed1<double, 15> T1O{};
    for (int32 k = 1; k <= 15; ++k) T1O(k) = met_date(TIMEO(k, 1), TIMEO(k, 2), TIMEO(k, 3), TIMEO(k, 4));
    // Date of the first new record (a run without new records continues from the last saved one).
    const int32 p = sel.block;
    const double d = metm.nlines >= 1
                         ? met_date(metm.METM(p, 1, 1), metm.METM(p, 1, 2), metm.METM(p, 1, 3), metm.METM(p, 1, 4))
                         : std::numeric_limits<double>::max();
    // Only the time stamps actually read count; without a saved time bracketing the first new
    // record, the last saved record is the one to continue from.
    g.mpos = saved;
    for (int32 k = 1; k <= saved - 1; ++k)
        if (T1O(k) < d && d <= T1O(k + 1)) g.mpos = k;
    sel.saved = {TIMEO(g.mpos, 1), TIMEO(g.mpos, 2), TIMEO(g.mpos, 3), TIMEO(g.mpos, 4)};
}

MetStamp line_stamp(const MetTable& metm, int32 p, int32 line) {
    return {metm.METM(p, line, 1), metm.METM(p, line, 2), metm.METM(p, line, 3), metm.METM(p, line, 4)};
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
    for (int32 p : blocks) {
        gaps = std::max(gaps, block_gap_rows(g, metm, p));
        if (g.infer_test == 1 && metm.nlines >= 1)
            join = std::max(join, met_gap_records(g, sel.saved, line_stamp(metm, p, 1)));
    }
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
    }
}

// One point, block p: its records, initialisation, time loop and output tables.
void run_case(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files, const TimeSteps& steps,
              CaseValues& cv, int32 p) {
    rs.met_found = 1;
    if (g.single_multi_flag == 0) zero_mxl_params(g);
    copy_met_block(g, metm, p);

    cv.err_canopy = cv.err_surf = cv.err_snow = 0;
    cv.first_step_flag = 0;
    cv.initial_snow_density = cv.snow_porosity = cv.prev_snow_depth = cv.prev_ice_thickness = 0.0;

    if (g.water_flag < 3) {
        initsurface(g, files, rs.ntemps, rs.nmoist, rs.SPRINT, rs.SNAME, rs.TTEST, rs.MTEST, cv.NSTR_FLAG,
                    cv.snow_porosity, cv.new_snow_density, cv.prev_snow_depth, cv.prev_ice_thickness,
                    cv.initial_snow_density);
        const int32 last = g.iend;
        for (int32 iw = g.istart; iw <= last; ++iw) {
            g.iw = iw;
            steps.land(g, files, rs, cv);
        }
        if (g.single_multi_flag == 0) failure_report(g, files, cv);
        rs.ran_flag = 1;
    } else {
        initwater(g, files, rs.SPRINT, cv.snow_porosity, cv.new_snow_density, cv.prev_snow_depth,
                  cv.prev_ice_thickness, cv.initial_snow_density);
        const int32 last = g.iend;
        for (int32 iw = g.istart; iw <= last; ++iw) {
            g.iw = iw;
            steps.water(g, files, rs, cv);
        }
    }
    write_outputs(g, files, rs.FLPRINT, rs.output_window, rs.veg_print);
}

void run_multi_point(zirta_global& g, RunSettings& rs, const MetTable& metm, RunFiles& files,
                     const TimeSteps& steps, CaseValues& cv, const Selection& sel) {
    files.complex.rewind();
    if (!files.complex.skip_lines(1)) return;  // no title line: no case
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
            std::cout << (FreeLine() << " Running case" << k << " of" << sel.ncases << " freq_id = " << g.freq_id).str()
                      << '\n';
            rs.ran_flag = 1;
            run_case(g, rs, metm, files, steps, cv, p);
        } else if (g.vitd_index != 0) {
            const std::string line = "freq_id" + fmt_i(g.freq_id, 10) + " Not finding met data" + fmt_i(g.vitd_index, 10);
            files.inferred.line(line);
            std::cout << line << '\n';
        }
    }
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
    zirta_main(g, files, rs.NPRINT, rs.SPRINT, rs.FROZEN, cv.initial_snow_density, surface_depth, cv.err_canopy,
               cv.err_surf, cv.err_snow, cv.first_step_flag, cv.snow_porosity, cv.new_snow_density, cv.prev_snow_depth,
               cv.prev_ice_thickness);
}

void water_step(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    open_water(g, files, rs.SPRINT, cv.initial_snow_density, cv.first_step_flag, cv.err_canopy, cv.err_snow,
               cv.prev_snow_depth);
}

}  // namespace

TimeSteps model_time_steps() { return {land_step, water_step}; }

void run_cases(zirta_global& g, RunSettings& rs, MetTable& metm, RunFiles& files, const TimeSteps& steps) {
    open_files(g, rs, files);
    Selection sel = select_points(g, rs, metm, files);
    if (g.infer_test == 1 && sel.block != 0) prepare_continuation(g, metm, files, sel);
    size_storage(g, metm, sel);

    CaseValues cv;
    if (g.single_multi_flag == 0) run_case(g, rs, metm, files, steps, cv, sel.block);
    else if (g.single_multi_flag == 1) run_multi_point(g, rs, metm, files, steps, cv, sel);
    end_of_run(g, rs, metm, files);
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
