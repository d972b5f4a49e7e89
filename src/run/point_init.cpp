#include "run/point_init.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/carry_over.hpp"
#include "run/met_file.hpp"
#include "run/met_notes.hpp"
#include "run/output_tables.hpp"
#include "site/initial_profile.hpp"
#include "site/missing_met.hpp"
#include "site/user_soil.hpp"
#include "vegetation/veg_tables.hpp"
#include "state/met_columns.hpp"
#include "state/forcing_slots.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

// A value of the meteorological table is missing when it equals the flag, or the flag truncated
// to a whole number, to five decimals.
bool missing(const zirta_global& g, double x) { return is_missing(x, g.mflag) || is_missing_aint(x, g.mflag); }

void fill_row(MetRow& row, double v) { row.fill(v); }

void copy_met_row(const zirta_global& g, int32 r, MetRow& row) {
    for (int32 c = 1; c <= n_met_cols; ++c) row(c) = g.met(r, c);
}

// The forcing the steps read, and the time stamps that place the sun, must be whole after the
// repair: air temperature has no default and stays missing on the first record when the next one
// lacks it too, or on every record when the file lacks it; so do an hour or a minute.
void check_filled(const zirta_global& g) {
    constexpr int32 forcing_cols[] = {met_col::hour,     met_col::minute,
                                      met_col::pressure, met_col::air_temp,      met_col::rel_humidity,
                                      met_col::wind_speed, met_col::precip,      met_col::precip2,
                                      met_col::solar,    met_col::solar_direct, met_col::solar_diffuse,
                                      met_col::ir_down};
    for (const int32 c : forcing_cols) {
        int32 lacking = 0, first = 0;
        for (int32 r = g.istart; r <= g.iend; ++r)
            if (missing(g, g.met(r, c))) {
                ++lacking;
                if (first == 0) first = r;
            }
        if (lacking == 0) continue;
        const std::string what = "The meteorological column " + std::to_string(c) + " (" + met_column_name(c) +
                                 ") of point " + std::to_string(g.vitd_index);
        // Values of the file outside their bounds are missing too: say so, the user gave them.
        const int32 rejected = g.met_repair.col(c).rejected;
        const std::string why =
            rejected == 0 ? ""
                          : " (" + std::to_string(rejected) + (rejected == 1 ? " value" : " values") +
                                " of the file lie outside " + met_bound_range(c) +
                                " and are taken as missing; each is named in inferred.out)";
        if (lacking == g.iend - g.istart + 1)
            fatal({"", "!!! " + what + " is missing on every record" + why + " and cannot be filled, stopping. !!!",
                   ""});
        const auto whole = [](double x) { return std::to_string(static_cast<std::int64_t>(aint(x))); };
        fatal({"", "!!! " + what + " is missing on the record of year " + whole(g.met(first, met_col::year)) +
                       ", day " + whole(g.met(first, met_col::day)) + ", hour " + whole(g.met(first, met_col::hour)) +
                       " and on the next" + why + ", and cannot be filled, stopping. !!!",
               ""});
    }
}

// The rows first..last a fill of missing values repaired (none when first is 0).
struct FilledRows {
    int32 first = 0, last = 0;
};

// Fills the missing values of rows istart..iend in columns first_col..30 (reflected solar and
// upwelling longwave are left to the model) from the first row holding one to the last. A missing
// hour or minute counts whatever first_col is: the sun's position needs the whole time stamp.
// Returns the rows it repaired. Writes: met rows istart..iend.
FilledRows fill_missing_values(zirta_global& g, RunFiles& files, int32 first_col) {
    int32 first = 0, last = 0;
    for (int32 r = g.istart; r <= g.iend; ++r) {
        for (int32 c = std::min(first_col, met_col::hour); c <= met_col::azimuth; ++c) {
            if (c == met_col::reflected || c == met_col::ir_up) continue;
            if (missing(g, g.met(r, c))) {
                if (first == 0) first = r;
                last = r;
            }
        }
    }
    if (first == 0) return {};
    MetRow MET1;
    fill_row(MET1, g.mflag);
    const MetRowsBefore before = met_rows_before(g);
    missing_met(g, 2, first, last, MET1, &files.inferred.stream(), *files.console);
    check_filled(g);
    note_met_repair(g, before, files.inferred);
    return {first, last};
}

// Fills records (fill) with the ground albedo the run's column started with (gap_fill_albedo: a fresh
// start's own, or a continuation's, handed on with the saved record), whatever albedo stands now, which
// is set back after: every record a run fills, missing values and gaps alike, takes the same.
template <class Fill>
void fill_with_start_albedo(zirta_global& g, Fill fill) {
    const double albedo = g.albedo;
    g.albedo = g.gap_fill_albedo;
    fill();
    g.albedo = albedo;
}

// The shortwave columns (total, direct, diffuse, reflected) of rows istart..iend as the file gave them.
std::vector<double> shortwave_as_given(const zirta_global& g) {
    std::vector<double> v;
    for (int32 r = g.istart; r <= g.iend; ++r)
        for (int32 c = met_col::solar; c <= met_col::reflected; ++c) v.push_back(g.met(r, c));
    return v;
}

// A fresh start fills the missing values before its column exists (its first record's forcing sets
// the column up), when the ground albedo the shortwave model splits the sunlight with is not known.
// Once it is, the shortwave of the rows that fill repaired is filled again from the file's values at
// the albedo that stands (the column's start albedo): their other values are filled already and stay.
// (Filled at an albedo of 0, the split of a run starting under snow at 0.8 took a direct share of 0.637
// where the gaps filled later took 0.528.) Writes: met columns 23-26 of those rows.
void refill_shortwave(zirta_global& g, RunFiles& files, const std::vector<double>& given, FilledRows rows) {
    if (rows.first == 0) return;
    constexpr int32 width = met_col::reflected - met_col::solar + 1;
    for (int32 r = rows.first; r <= rows.last; ++r)
        for (int32 c = met_col::solar; c <= met_col::reflected; ++c)
            g.met(r, c) = given[static_cast<std::size_t>((r - g.istart) * width + (c - met_col::solar))];
    MetRow MET1;
    fill_row(MET1, g.mflag);
    missing_met(g, 2, rows.first, rows.last, MET1, &files.inferred.stream(), *files.console);
}

// The measured snow depth of the first record, when given, settles the initial snow depth (m).
// Writes: hsaccum, hm.
void initial_snow_depth(zirta_global& g) {
    const double measured = g.met(g.istart, met_col::snow_depth);
    if (measured > eps && !missing(g, measured)) {
        if (std::fabs(g.hsaccum) <= eps || is_999(g.hsaccum)) g.hsaccum = measured;
        else g.hsaccum = std::max(g.hsaccum, measured);
    }
    // A depth not given (999) is never a depth: three times the water equivalent when that is given,
    // else no snow.
    if (is_999(g.hsaccum)) g.hsaccum = is_999(g.iswe) ? 0.0 : 3.0 * g.iswe;
    g.hsaccum = round(g.hsaccum, 15);
    g.hm = round(g.newsd + g.hi + g.hsaccum, 15);
}

// Restores the saved record mpos and joins this run's records to it (row oldpos holds it).
// Writes: the restored state (read_old_data), met and iend (join, filling), row oldpos of sdens, tt,
// ft and airt.
void continue_point(zirta_global& g, RunFiles& files, int32 first_col, double& snow_porosity,
                    double& initial_snow_density) {
    MetRow MET1;
    fill_row(MET1, g.mflag);
    SavedTimes TIMEO{};
    read_old_data(g, files, 1, g.mpos, std::max(g.istart, 15), initial_snow_density, snow_porosity, TIMEO);
    copy_met_row(g, g.istart - 1, MET1);
    // The records are filled as the run it continues filled them: the shortwave model splits a
    // measured total with the reflection between ground and clouds, at the ground albedo the run
    // started with (handed on), where the saved record's albedo stands now.
    fill_with_start_albedo(g, [&] {
        missing_met(g, 1, g.oldpos, g.oldpos, MET1, &files.inferred.stream(), *files.console);
        fill_missing_values(g, files, first_col);
    });
    const int32 o = g.oldpos;
    // The saved record's pack density (kg/m³; the snowpack keeps it in g/cm³), which the first record's
    // cover conductivity and shortwave extinction read as the previous record's; 0 where no pack lay.
    g.sdens(o) = g.hsaccum > eps ? 1000.0 * g.sn_stat(zirta_global::sn_slot::density) : 0.0;
    g.tt(o) = g.toptemp;
    g.ft(o) = g.ftemp;
    g.airt(1, o) = g.met(o, met_col::air_temp) + tfreeze;
    g.airt(2, o) = g.dmet1(o, forcing_slot::air_temp);
}

// The carried column must be the site's: the kind of point it was saved as (open water holds no
// soil column, a water body over soil holds water layers) and the ground elevation its top node lies
// at. Depths taken from another elevation, or a water column stepped as land, land as open water
// (or the other way round), would be meaningless.
void check_carried_column(const zirta_global& g) {
    const auto mismatch = [&](const std::string& what) {
        fatal({"", "!!! The saved state of freq_id " + std::to_string(g.freq_id) + " " + what +
                       ": the carry-over does not match the site, stopping. !!!",
               ""});
    };
    enum class Kind { land, water_over_soil, open_water };
    const auto name = [](Kind k) {
        return k == Kind::land ? "land" : k == Kind::water_over_soil ? "a water body over soil" : "open water";
    };
    bool water = false;
    for (int32 i = 1; i <= g.nnodes; ++i) water = water || g.ntype(i) == soil_class::water;
    const Kind saved = g.nnodes < 1 ? Kind::open_water : water ? Kind::water_over_soil : Kind::land;
    const Kind site = g.water_flag == 0 ? Kind::land : g.water_flag < 3 ? Kind::water_over_soil : Kind::open_water;
    if (saved != Kind::open_water) {
        const double top = g.nzi(g.nnodes);
        if (std::fabs(top - g.elev) > 0.001)
            mismatch("lies at a ground elevation of " + message_real(top) + " m, the site at " + message_real(g.elev) +
                     " m");
    }
    if (saved != site)
        mismatch(std::string("is ") + name(saved) + (saved == Kind::open_water ? " (it holds no soil column)" : "") +
                 ", the site " + name(site) + " (water flag " + std::to_string(g.water_flag) + ")");
}

// The vegetation rows of the point (veg_prp, rk) from the vegetation tables, the low vegetation first;
// at a fresh start the canopy reader also lays out the canopy.
// Writes: what veg_propl and veg_proph write.
void vegetation_rows(zirta_global& g, RunFiles& files, bool low, bool canopy, int32 biome_source) {
    const VegTables tables{files.vegprop, files.modis_vegprop, files.umd_vegprop};
    if (low) veg_propl(g, tables, biome_source, g.new_vtl, g.vegl_type);
    if (canopy) veg_proph(g, tables, biome_source, g.new_vth, g.vegh_type);
}

// Common part of both kinds of point after the state is set: the driver's snow values.
void snow_values(zirta_global& g, double& snow_porosity, double& new_snow_density, double& prev_snow_depth,
                 double& prev_ice_thickness) {
    prev_snow_depth = g.hsaccum;
    prev_ice_thickness = g.hi;
    new_snow_density = 500.0;
    // A continuation handed the run's memory keeps the porosity of the cover it restored.
    if (g.hsaccum + g.hi > eps && g.steps.memory_handed_on == 0) snow_porosity = (1.0 - 0.001 * new_snow_density) * 0.95;
}

double row_date(const zirta_global& g, int32 r) {
    return met_date(g.met(r, met_col::year), g.met(r, met_col::day), g.met(r, met_col::hour),
                    g.met(r, met_col::minute));
}

// Inserts the records of each time gap of a land point. The scan runs to the end the table has
// after the insertions made so far, so that a gap pushed down by an earlier one is filled too.
// Writes: met, iend.
void fill_gaps_land(zirta_global& g, RunFiles& files) {
    const double spd = g.timstep > 0.0 ? aint(24.0 / g.timstep) : 0.0;  // whole records per day
    MetRow MET1;
    for (int32 i = g.istart; i <= g.iend; ++i) {
        if (i == 1) continue;
        const double d0 = row_date(g, i - 1);
        const double d1 = row_date(g, i);
        const double threshold = gap_threshold(g.met(i - 1, met_col::year), g.met(i, met_col::year));
        const double n = records_between(d0, d1, g.met(i, met_col::year), spd);
        if (n >= threshold) {
            copy_met_row(g, i - 1, MET1);
            missing_met(g, 3, i - 1, i, MET1, &files.inferred.stream(), *files.console);
        }
    }
}

// The same on open water, where a gap is a step between records that differs from timstep by more
// than 0.1 h (in a year of 8760 hours).
// Writes: met, iend.
void fill_gaps_water(zirta_global& g, RunFiles& files) {
    MetRow MET1;
    for (int32 i = g.istart; i <= g.iend; ++i) {
        if (i == 1) continue;
        const double d0 = row_date(g, i - 1);
        const double d1 = row_date(g, i);
        if (std::fabs(g.timstep - (d1 - d0) * 8760.0) > 0.1) {
            copy_met_row(g, i - 1, MET1);
            missing_met(g, 3, i - 1, i, MET1, &files.inferred.stream(), *files.console);
        }
    }
}

}  // namespace

double default_roughness(int32 top_soil_type) {
    if (top_soil_type >= soil_class::first_material) return 0.001;
    if (top_soil_type <= soil_class::clayey_gravel || top_soil_type == soil_class::peat) return 0.05;
    if (top_soil_type == soil_class::sand_well_graded || top_soil_type == soil_class::sand_poorly_graded) return 0.01;
    return 0.001;
}

void initsurface(zirta_global& g, RunFiles& files, RunSettings& rs, CaseValues& cv) {
    g.lowveg.held_cover = 0.0;  // the cover the foliage's stores lie on is not known yet
    g.lowveg.air_rate = g.lowveg.air_rate_o = 0.0;  // nor what they exchange with the air
    Fixed1<int32, max_layers> STR_FLAG{};
    cv.NSTR_FLAG.fill(0);
    g.iseason = 0;
    cv.new_snow_density = 0.0;
    g.zh = 0.0;
    g.laif.fill(0.0);
    g.dzveg.fill(0.0);
    g.iheightn = g.iheight;
    cv.initial_snow_density = 0.0;

    if (g.infer_test == 1) {
        continue_point(g, files, met_col::year, cv.snow_porosity, cv.initial_snow_density);
        check_carried_column(g);
        // A continuation reads no vegetation input: the restored classes are own classes.
        vegetation_rows(g, files, g.vegl_type != 0, g.vegh_type != 0, biome_own);
    } else {
        // A land point stands on its soil layers: without one there is no column to build.
        if (g.nlayers < 1)
            fatal({"", "!!! A land point needs 1 to 10 soil layers, not " + std::to_string(g.nlayers) +
                           ", stopping. !!!",
                   ""});
        for (int32 i = 1; i <= g.nlayers; ++i) {
            for (int32 j = 1; j <= n_soil_props; ++j) {
                g.soilp(i, j) = 999.0;
                g.isoilp(i, j) = 999.0;
            }
        }
        for (int32 i = 1; i <= g.nlayers; ++i) {
            const int32 code = g.soiltype(i);
            switch (code) {
                case -1: {
                    STR_FLAG(i) = 3;
                    // Upper case over the name without its trailing blanks.
                    const std::string name = rs.SNAME(i).str();
                    upr_case(static_cast<int32>(name.find_last_not_of(' ') + 1), rs.SNAME(i));
                    get_user_soil_params(g, i, files.usersoil, rs.SNAME(i), *files.console);
                    files.usersoil.rewind();  // every lookup reads the file from its start
                    break;
                }
                case 0: g.soiltype(i) = 7; STR_FLAG(i) = 1; break;
                case -2: g.soiltype(i) = 12; STR_FLAG(i) = 2; break;
                case -3: g.soiltype(i) = 6; STR_FLAG(i) = 1; break;
                case -4: g.soiltype(i) = 7; STR_FLAG(i) = 0; g.rho_fac(i) = 0.8; break;
                default: STR_FLAG(i) = 0; break;
            }
            // A request code (0, -2, -3, -4) takes a default soil type: the message file says which.
            // A layer of a soil type the user named, or a user soil, takes no default.
            if (code == 0 || code == -2 || code == -3 || code == -4) {
                g.error_code = 1;
                if (g.single_multi_flag == 0) {
                    files.inferred.line(" Used default soil type. ");
                    files.inferred.line(" Soil layer " + std::to_string(i) + ": request code " + std::to_string(code) +
                                        " takes soil type " + std::to_string(g.soiltype(i)) +
                                        " of the soil-layer property table.");
                    files.inferred.line("");
                }
            }
        }
        const std::vector<double> shortwave = shortwave_as_given(g);
        const FilledRows filled = fill_missing_values(g, files, met_col::pressure);
        initial_snow_depth(g);
        initprofile(g, rs.TTEST, rs.ntemps, rs.MTEST, rs.nmoist, STR_FLAG, cv.NSTR_FLAG, files.layerprop);
        g.gap_fill_albedo = g.albedo;  // the column's start albedo, kept for the runs that continue it
        refill_shortwave(g, files, shortwave, filled);
        vegetation_rows(g, files, g.veg_flagl == 1, g.veg_flagh == 1, g.biome_source);
        if (g.hsaccum > eps || g.hi > eps) g.toptemp = tfreeze;
        cv.initial_snow_density = 550.0;
        g.storll = 0.0;
        g.storls = 0.0;
    }

    if (g.rough <= eps) g.rough = default_roughness(g.ntype(g.nnodes));
    g.rough = round(g.rough, 15);
    snow_values(g, cv.snow_porosity, cv.new_snow_density, cv.prev_snow_depth, cv.prev_ice_thickness);
    if (g.single_multi_flag == 0 && files.node_out.is_open()) write_node_header(g, files.node_out);
    fill_with_start_albedo(g, [&] { fill_gaps_land(g, files); });
    if (rs.SPRINT == 1) write_snow_header(g, files.snow_out, false);
}

void initwater(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    g.lowveg.held_cover = 0.0;  // the cover the foliage's stores lie on is not known yet
    g.iseason = 0;
    g.zh = 0.0;
    g.dzveg.fill(0.0);
    cv.new_snow_density = 0.0;
    g.laif.fill(0.0);
    g.iheightn = g.iheight;

    if (g.infer_test == 1) {
        continue_point(g, files, met_col::pressure, cv.snow_porosity, cv.initial_snow_density);
        check_carried_column(g);
    } else {
        g.gap_fill_albedo = g.albedo;  // open water has no ground albedo of its own to start with
        fill_missing_values(g, files, met_col::year);
        initial_snow_depth(g);
        if (g.hsaccum > eps || g.hi > eps) g.toptemp = tfreeze;
        cv.initial_snow_density = 550.0;
        g.storll = 0.0;
        g.storls = 0.0;
    }

    snow_values(g, cv.snow_porosity, cv.new_snow_density, cv.prev_snow_depth, cv.prev_ice_thickness);
    fill_with_start_albedo(g, [&] { fill_gaps_water(g, files); });
    if (rs.SPRINT == 1) write_snow_header(g, files.snow_out, true);
}

}  // namespace zirta
