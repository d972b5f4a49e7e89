#include "run/land_step.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/carry_over.hpp"
#include "run/column_summary.hpp"
#include "run/unavailable.hpp"
#include "soil/icethick.hpp"
#include "soil/new_profile.hpp"
#include "soil/properties.hpp"
#include "soil/soil_strength.hpp"

namespace zirta {

namespace {

constexpr double new_snow_grain = 0.0004570781;  // m, grain diameter of new snow
constexpr double least_new_snow = 0.002;         // m, least fall taken onto bare ground

bool is_code(double c, double code) { return aint(c) == code; }

// Why the snowpack is needed at this record, for the stop message.
std::string snow_reason(const zirta_global& g) {
    if (g.hsaccum > eps) return "snow lying on the ground";
    if (g.node_type(g.nnodes) == "SN") return "a snow layer as its top soil node";
    return "snow falling";
}

}  // namespace

void land_forcing_row(zirta_global& g) {
    const int32 t = g.iw;
    auto missing = [&](double x) { return is_missing(x, g.mflag); };
    const double solar = g.met(t, 23);
    g.dmet1(t, 1) = missing(solar) ? solar : (solar >= 0.01 ? solar : 0.0);
    g.dmet1(t, 2) = g.met(t, 27);
    g.dmet1(t, 3) = g.met(t, 8);
    g.dmet1(t, 4) = g.met(t, 6) + tfreeze;
    g.dmet1(t, 5) = missing(g.met(t, 7)) ? g.met(t, 7) : std::max(g.met(t, 7), 0.1);
    // Two precipitation streams: amount (mm per record, then m) and type code.
    for (const int32 s : {6, 7}) {
        const int32 amount = s == 6 ? 10 : 12, code = amount + 1;
        if (!(g.met(t, amount) > eps)) {
            g.met(t, amount) = 0.0;
            g.met(t, code) = 1.0;
        }
        g.dmet1(t, s) = missing(g.met(t, amount)) ? g.met(t, amount) : g.met(t, amount) * 0.001;
        if (!(g.dmet1(t, s) > eps)) g.met(t, code) = 1.0;
    }
    g.dmet1(t, 8) = is_zero(g.dmet1(t, 1)) ? 0.0 : g.met(t, 26);
    g.dmet1(t, 9) = g.met(t, 24);
    g.dmet1(t, 10) = g.met(t, 25);
    g.dmet1(t, 11) = g.met(t, 5);
    g.dmet1(t, 12) = g.met(t, 28);
    g.dmet1(t, 13) = g.met(t, 32);
    for (int32 s = 1; s <= n_forcing; ++s) g.dmet1(t, s) = round(g.dmet1(t, s), 15);
}

void land_new_snow(zirta_global& g, double& snow_porosity, double& new_snow_density) {
    const int32 t = g.iw;
    new_snow_density = 0.0;
    g.newsd = 0.0;
    const bool first_is_snow = is_code(g.met(t, 11), 3.0);
    if (!((first_is_snow || is_code(g.met(t, 13), 3.0)) && g.dmet1(t, 6) + g.dmet1(t, 7) > 0.0)) return;
    const double density = dense(g.dmet1(t, 4), g.dmet1(t, 3), 4);  // kg/m³, from air temperature and wind
    const double candidate = round(first_is_snow ? g.dmet1(t, 6) : g.dmet1(t, 7), 10);
    if (std::fabs(g.hsaccum) > eps || candidate >= least_new_snow) {
        snow_porosity = round((1.0 - 0.001 * density) * 0.95, 10);
        g.dsnow = new_snow_grain;
        new_snow_density = density;
        g.newsd = candidate;
    } else {  // a trace onto bare ground is ignored
        g.dsnow = 0.0;
        snow_porosity = 0.0;
        g.newsd = 0.0;
        new_snow_density = 0.0;
    }
}

void land_fill_radiation(zirta_global& g, double reflected, double upwelling) {
    // The fluxes count towards the surface (outgoing ones negative); the meteorological columns hold
    // the outgoing radiation as it would be measured, a positive amount.
    const int32 t = g.iw;
    if (is_missing(g.met(t, 26), g.mflag)) {
        g.met(t, 26) = -(reflected + g.sup(t));
        if (std::fabs(g.met(t, 23)) <= eps) g.met(t, 26) = 0.0;
    }
    if (is_missing(g.met(t, 28), g.mflag)) g.met(t, 28) = -(upwelling + g.irup(t));
}

bool land_snowpack_runs(const zirta_global& g) {
    const int32 t = g.iw;
    const Text<2>& nt = g.node_type(g.nnodes);
    const bool considered = g.hsaccum > eps || nt == "SN" || is_code(g.met(t, 11), 3.0) || is_code(g.met(t, 13), 3.0);
    if (!considered) return false;
    if (nt == "WA") return g.ice(g.nnodes) > eps;  // snow settles on a frozen water surface only
    return !(nt == "AI");
}

std::string land_empty_snow_row(const zirta_global& g) {
    const int32 t = g.iw;
    LineWriter w;
    w.i(static_cast<std::int64_t>(aint(g.met(t, 1))), 10).x(2);
    w.f((g.met(t, 3) / 24.0 + g.met(t, 2)) + g.met(t, 4) / 1440.0, 10, 3);
    for (int k = 0; k < 8; ++k) w.f(0.0, 15, 8);
    w.a(g.meltfl.view(), 5);
    for (int k = 0; k < 3; ++k) w.f(0.0, 15, 8);
    return w.take();
}

void land_ground_ice(zirta_global& g, double d, double& prev_ice_thickness) {
    const int32 t = g.iw;
    if (!(g.node_type(g.nnodes) == "WA") &&
        (g.hi > eps || is_code(g.met(t, 11), 2.0) || is_code(g.met(t, 11), 4.0))) {
        // Snow lying takes the melt energy: the layer then keeps its thickness.
        if (std::fabs(d) <= eps) icethick(g, prev_ice_thickness, g.hi);
        prev_ice_thickness = g.hi;
    }
    g.met(t, 33) = g.hi;
}

std::string land_progress_line(const zirta_global& g) {
    const bool show = (g.single_multi_flag == 0 && g.iw % 100 == 0) ||
                      (g.single_multi_flag == 1 && g.iend > 50 && g.iw % 50 == 0);
    return show ? (FreeLine() << " Start of run" << g.iw << " of" << g.iend << " runs").str() : std::string();
}

int32 first_saved_record(const zirta_global& g) { return std::max(g.istart, g.iend - 14); }

void zirta_main(zirta_global& g, RunFiles& files, int32 NPRINT, int32 SPRINT, int32 FROZEN, double initial_snow_density,
                double surface_depth, int32& err_canopy, int32& err_surf, int32& err_snow, int32& first_step_flag,
                double& snow_porosity, double& new_snow_density, double& prev_snow_depth, double& prev_ice_thickness) {
    StepMemory& m = g.steps;
    const int32 t = g.iw;

    // 1. First record of the case: the callees start afresh, no melt water is carried in.
    if (first_step_flag == 0) {
        m.FIRST_TIME = 0;
        m.FIRST_SNOW = 0;
        g.vsmelt = 0.0;
        g.vimelt = 0.0;
        first_step_flag = 1;
    }

    // 2. Progress.
    if (const std::string line = land_progress_line(g); !line.empty()) std::cout << line << '\n';

    // 3. Forcing row.
    land_forcing_row(g);

    // 4. Low vegetation.
    if (g.veg_flagl == 1) vegetation_unavailable(g, false);
    g.sigfl = 0.0;

    // 5. Canopy. (The canopy resets the type codes to the precipitation it lets through; without a
    // canopy the codes stand as the forcing row left them.)
    if (g.veg_flagh == 1) vegetation_unavailable(g, true);
    for (int32 layer = 1; layer <= 3; ++layer) g.canopy_temp(layer, t) = g.mflag;
    g.surfemisc(t) = g.mflag;
    if (g.error_type == 2) err_canopy = 1;

    // 6. Air temperature above any canopy and at the ground (K).
    g.airt(1, t) = g.met(t, 6) + tfreeze;
    g.airt(2, t) = g.dmet1(t, 4);

    // 7-8. New snow.
    land_new_snow(g, snow_porosity, new_snow_density);
    // A record whose snowpack decision is already settled stops before the soil column runs; on
    // a water top it waits for the ice the column may form.
    if (!(g.node_type(g.nnodes) == "WA") && land_snowpack_runs(g)) snowpack_unavailable(g, snow_reason(g));

    // 9. Height of the cover on the ground: new snow, ice and snow lying (m).
    g.hm = (g.newsd + g.hi) + g.hsaccum;

    // 10. Soil column, with the melt water of the previous record's snowpack and ground ice.
    double reflected = 0.0, upwelling = 0.0;
    new_profile(g, m.FIRST_TIME, new_snow_density, prev_snow_depth, g.vsmelt + g.vimelt, snow_porosity, reflected,
                upwelling, files.inferred.is_open() ? &files.inferred.stream() : nullptr);
    if (g.error_type == 3) err_surf = 1;

    // 11. Record results of the soil column.
    g.surfemis(t) = g.emis;
    g.met(t, 32) = g.stt(g.nnodes);
    g.ft(t) = g.veg_flagl == 1 ? g.ftemp : g.mflag;
    g.surfemisf(t) = g.veg_flagl == 1 ? g.epf : g.mflag;
    g.tt(t) = g.toptemp;
    g.vsmelt = 0.0;
    g.vimelt = 0.0;
    g.refreeze = 0.0;
    g.refreezei = 0.0;

    // 12. Reflected shortwave and upwelling longwave the data lack.
    land_fill_radiation(g, reflected, upwelling);

    // 13. Soil strength of bare land.
    if (g.water_flag == 0) soil_strength(g, g.surfci(t), g.surfrci(t), g.surfcbr(t));

    // 14-15. Snowpack. (err_snow is raised by a melt failure of the snowpack, which is not part of
    // the program yet.)
    (void)err_snow;
    if (land_snowpack_runs(g)) snowpack_unavailable(g, snow_reason(g));
    const double d = 0.0;
    g.vsmelt = 0.0;
    g.hsaccum = 0.0;
    if (SPRINT == 1) {
        g.meltfl = "0";
        files.snow_out.line(land_empty_snow_row(g));
    }
    g.met(t, 31) = d;
    prev_snow_depth = d;

    // 16. Ice layer on the ground.
    land_ground_ice(g, d, prev_ice_thickness);

    // 17-19. Column summary.
    surface_averages(g, surface_depth);
    if (NPRINT == 1) node_profile_lines(g, FROZEN, files.node_out.stream());
    freeze_thaw_depths(g, FROZEN);
    if (g.node_type(g.nnodes) == "WA") g.met(t, 33) = g.frthick(t);

    // 20. A failure signal never carries over to the next record.
    g.error_type = 0;

    // 21. Carry-over save of the point's last 15 records.
    const int32 first = first_saved_record(g);
    if (t >= first) {
        double snow_density = initial_snow_density;
        read_old_data(g, files, 2, t, first, snow_density, snow_porosity, m.TIMEO);
    }
}

}  // namespace zirta
