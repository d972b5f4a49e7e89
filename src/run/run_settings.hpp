// Values the main program keeps for the whole run, beside the shared model state: the file names,
// the print switches of record 3 of the input file and the per-case values of the input records
// (RunSettings), and the values it keeps between the calls of one case (CaseValues).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "common/array.hpp"
#include "state/met_columns.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

struct RunSettings {
    std::clock_t cpu_start = 0;  // process CPU time at start, for the final "total run time: " line
    std::size_t workers = 1;     // points of a multi-point run stepped side by side (ZIRTA_THREADS; 0: the default)

    // ---- file names ----
    std::string input_path;                          // first command-line argument
    std::string met_file;                            // meteorological file (record 1)
    std::string main_out, node_out, flux_out, veg_out, snow_out;  // output tables (single point)
    std::string complex_file;                        // site records (multi point)
    std::string user_soil_file = "zirtausersoil.inp";

    // ---- run switches of records 2 and 3 ----
    int32 output_window = 0;  // which rows of a case the output tables receive
    double veg_print = 0.0;   // print interval of the vegetation table (min); above eps turns it on
    int32 NPRINT = 0, FLPRINT = 0, SPRINT = 0;  // 1: node-profile, surface flux, snow table on
    int32 FROZEN = 0;         // share of a node's water (%) that must be ice for the node to count frozen

    // ---- per-case values of the input file or of a site record (reset by zero_parameters) ----
    int32 met_found = 0;
    int32 ntemps = 0, nmoist = 0;  // number of measured initial temperatures and moistures
    int32 ran_flag = 0;            // 1: the carry-over output of the run is kept
    int32 user_soil_flag = 0;      // index of the last layer whose soil type is -1 (0: none)
    int32 water_type = 999;
    double water_depth = 999.0;    // m
    double water_param = 999.0;    // read and not used
    Text<1> TTEST{"n"}, MTEST{"n"};  // 'y'/'Y': measured temperatures / moistures given
    Fixed1<Text<4>, max_layers> SNAME;  // user soil name of each layer of soil type -1
};

// The records of a case on which a physics failure was raised: how many, and the time stamp of
// the first, for the failure report.
struct FailedRecords {
    std::int64_t records = 0;
    double year = 0.0, day = 0.0, hour = 0.0, minute = 0.0;  // time stamp of the first
    // Counts record g.iw; the first keeps its time stamp.
    void note(const zirta_global& g) {
        if (records++ > 0) return;
        year = g.met(g.iw, met_col::year);
        day = g.met(g.iw, met_col::day);
        hour = g.met(g.iw, met_col::hour);
        minute = g.met(g.iw, met_col::minute);
    }
};

// Values the main program keeps between the calls of one case.
struct CaseValues {
    double snow_porosity = 0.0;
    double new_snow_density = 0.0;      // kg/m³; kept from one case to the next
    double prev_snow_depth = 0.0;       // m
    double prev_ice_thickness = 0.0;    // m
    double initial_snow_density = 0.0;  // kg/m³
    int32 err_canopy = 0, err_surf = 0, err_snow = 0;  // physics failures of the case
    FailedRecords snow_failed;                         // the records of the snow failures
    int32 first_step_flag = 0;                         // 0 before the first record of a case
    Fixed1<int32, max_soil_nodes> NSTR_FLAG{};         // where each node's properties come from
};

}  // namespace zirta
