#include "run/land_step.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/column_summary.hpp"
#include "run/point_step.hpp"
#include "soil/icethick.hpp"
#include "soil/new_profile.hpp"
#include "soil/record_end.hpp"
#include "soil/soil_strength.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta {

namespace {

bool is_code(double c, double code) { return aint(c) == code; }

}  // namespace

void land_fill_radiation(zirta_global& g, double reflected, double upwelling) {
    // The fluxes count towards the surface (outgoing ones negative); the meteorological columns hold
    // the outgoing radiation as it would be measured, a positive amount.
    const int32 t = g.iw;
    if (is_missing(g.met(t, met_col::reflected), g.mflag)) {
        g.met(t, met_col::reflected) = -(reflected + g.sup(t));
        if (std::fabs(g.met(t, met_col::solar)) <= eps) g.met(t, met_col::reflected) = 0.0;
    }
    if (is_missing(g.met(t, met_col::ir_up), g.mflag)) g.met(t, met_col::ir_up) = -(upwelling + g.irup(t));
}

bool land_snowpack_runs(const zirta_global& g) {
    const int32 t = g.iw;
    const Text<2>& nt = g.node_type(g.nnodes);
    const bool considered = g.hsaccum > eps || nt == "SN" ||
                            is_code(g.met(t, met_col::precip_type), precip_code::snow) ||
                            is_code(g.met(t, met_col::precip2_type), precip_code::snow);
    if (!considered) return false;
    if (nt == "WA") return g.ice(g.nnodes) > eps;  // snow settles on a frozen water surface only
    return !(nt == "AI");
}

void land_ground_ice(zirta_global& g, double d, double& prev_ice_thickness) {
    const int32 t = g.iw;
    if (!(g.node_type(g.nnodes) == "WA") &&
        (g.hi > eps || is_code(g.met(t, met_col::precip_type), precip_code::rain) ||
         is_code(g.met(t, met_col::precip_type), precip_code::other_liquid))) {
        // Snow lying takes the melt energy: the layer then keeps its thickness.
        if (std::fabs(d) <= eps) icethick(g, prev_ice_thickness, g.hi);
        prev_ice_thickness = g.hi;
    }
    g.met(t, met_col::ice_thickness) = g.hi;
}

std::string land_progress_line(const zirta_global& g) {
    const bool show = (g.single_multi_flag == 0 && g.iw % 100 == 0) ||
                      (g.single_multi_flag == 1 && g.iend > 50 && g.iw % 50 == 0);
    return show ? (FreeLine() << " Start of run" << g.iw << " of" << g.iend << " runs").str() : std::string();
}

FoliageRadiation land_soil_column(zirta_global& g, CaseValues& cv, std::ostream* inferred) {
    const int32 t = g.iw;

    // 9. Height of the cover on the ground: new snow, ice and snow lying (m).
    g.hm = (g.newsd + g.hi) + g.hsaccum;

    // 10. Soil column, with the melt water of the previous record's snowpack and ground ice.
    FoliageRadiation foliage;
    new_profile(g, g.steps.FIRST_TIME, cv.new_snow_density, cv.prev_snow_depth, g.vsmelt + g.vimelt,
                cv.snow_porosity, foliage.reflected, foliage.upwelling, inferred);
    if (g.error_type == 3) cv.err_surf = 1;
    // The record's precipitation as it reaches the ground under the low vegetation, for the snowpack.
    lowveg_ground_row(g);

    // 11. Record results of the soil column.
    g.surfemis(t) = g.emis;
    g.met(t, met_col::surface_temp) = g.stt(g.nnodes);
    g.ft(t) = g.veg_flagl == 1 ? g.ftemp : g.mflag;
    g.surfemisf(t) = g.veg_flagl == 1 ? g.epf : g.mflag;
    g.tt(t) = g.toptemp;
    g.vsmelt = 0.0;
    g.vsfrozen = 0.0;
    g.vimelt = 0.0;
    g.refreeze = 0.0;
    g.refreezei = 0.0;
    g.snow_melt_heat = 0.0;  // set by a snowpack that runs in the record

    // 12. Reflected shortwave and upwelling longwave the data lack.
    land_fill_radiation(g, foliage.reflected, foliage.upwelling);
    return foliage;
}

void zirta_main(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    StepMemory& m = g.steps;
    const int32 t = g.iw;

    // 1. First record of the case: the callees start afresh, no melt water is carried in. A
    // continuation's first record takes in the melt water the record it continues handed on, and
    // with the memory of the time steps handed on (their first-record flags among it) it goes on as
    // the next record of that run.
    if (cv.first_step_flag == 0) {
        if (m.memory_handed_on == 0) {
            m.FIRST_TIME = 0;
            m.FIRST_SNOW = 0;
        }
        if (g.infer_test != 1) {
            g.vsmelt = 0.0;
            g.vsfrozen = 0.0;
            g.vimelt = 0.0;
        }
        cv.first_step_flag = 1;
    }

    // 2. Progress.
    if (const std::string line = land_progress_line(g); !line.empty()) *files.console << line << '\n';

    // 3. Forcing row. A continuation's first record fills the restored record's reflected shortwave
    // first, as the record's end did in the unbroken run, a record following it (the run it
    // continues ended with it, and left it missing).
    if (g.infer_test == 1 && t == g.istart) fill_reflected_before(g, t - 1);
    land_forcing_row(g);

    // 4. Low vegetation.
    low_vegetation_step(g);

    // 5. Canopy. (The canopy resets the type codes to the precipitation it lets through; without a
    // canopy the codes stand as the forcing row left them.)
    canopy_step(g, PointKind::land, cv.prev_snow_depth, cv.err_canopy);

    // 6. Air temperature above any canopy and at the ground (K).
    air_temperatures(g);

    // 7-8. New snow.
    land_new_snow(g, cv.snow_porosity, cv.new_snow_density);

    // 9-12. Soil column.
    land_soil_column(g, cv, files.inferred.is_open() ? &files.inferred.stream() : nullptr);

    // 13. Soil strength of bare land.
    if (g.water_flag == 0) soil_strength(g, g.surfci(t), g.surfrci(t), g.surfcbr(t));

    // 14-15. Snowpack.
    double d = 0.0;
    if (land_snowpack_runs(g)) {
        d = snowpack_step(g, files, rs.SPRINT, m.FIRST_SNOW, cv.initial_snow_density, cv.snow_porosity, cv.err_snow,
                          cv.snow_failed);
    } else {
        g.vsmelt = 0.0;
        g.vsfrozen = 0.0;
        g.hsaccum = 0.0;
        no_snowpack_row(g, files, rs.SPRINT, PointKind::land);
    }
    g.met(t, met_col::snow_depth) = d;
    cv.prev_snow_depth = d;

    // 16. Ice layer on the ground.
    land_ground_ice(g, d, cv.prev_ice_thickness);

    // 17-19. Column summary.
    surface_averages(g, surface_depth);
    if (rs.NPRINT == 1) node_profile_lines(g, rs.FROZEN, files.node_out.stream());
    freeze_thaw_depths(g, rs.FROZEN);
    if (g.node_type(g.nnodes) == "WA") g.met(t, met_col::ice_thickness) = g.frthick(t);

    // 20. A failure signal never carries over to the next record.
    g.error_type = 0;

    // 21. Carry-over save of the point's last 15 records.
    save_carry_over(g, files, cv.initial_snow_density, cv.snow_porosity, m.TIMEO);
}

}  // namespace zirta
