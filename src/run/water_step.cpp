#include "run/water_step.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/carry_over.hpp"
#include "run/find_index.hpp"
#include "run/unavailable.hpp"
#include "soil/properties.hpp"

namespace zirta {

namespace {

// Monthly correction of the water temperature (K), by month index (northern months; the southern
// hemisphere reads the month six months on).
constexpr Fixed1<double, 12> SCORR{{-12.5, -11.475, -10.45, -6.5, -2.55, -0.05, 2.45, 1.225, 0.0, -4.225, -8.45, -10.475}};

constexpr double new_snow_grain = 0.0004570781;  // m, grain diameter of new snow
constexpr double least_new_snow = 0.002;         // m of water equivalent taken on open water without snow lying
// Stefan's law of ice growth, with the conductivity k_ice = 2.1648 W/(m K), the density 916.5 kg/m³ and
// the latent heat of fusion 333500 J/kg of ice; record lengths are in hours.
constexpr double stefan_first_ice = 0.00011901720132949123;  // sqrt(2·k_ice/(ρ_ice·L_f)), m/sqrt(s K)
constexpr double stefan_growth = 1.177807168428879e-05;      // 3600/(ρ_ice·L_f): m of ice per W/m² over an hour
constexpr double ice_conductivity = 2.1648;                   // W/(m K)
constexpr double snow_conductivity = 0.3492;                  // W/(m K)
// Longwave emitted by open water (emissivity 0.98) and by ice (0.9): emissivity × 5.669e-8 W/(m² K⁴).
constexpr double water_longwave = 5.55562e-08;
constexpr double ice_longwave = 5.1021e-08;

void write_empty_snow_row(const zirta_global& g, OutFile& out) {
    const int32 t = g.iw;
    LineWriter w;
    w.f((g.met(t, 3) / 24.0 + g.met(t, 2)) + g.met(t, 4) / 1440.0, 10, 2);
    for (int k = 0; k < 6; ++k) w.f(0.0, 15, 8);
    w.f(g.hsaccum, 15, 8).f(0.0, 15, 8).a(g.meltfl.view(), 5).f(0.0, 15, 8);
    out.line(w.str());
}

}  // namespace

double water_temperature(double lat, int32 k) {
    const double a = std::fabs(lat);
    return (0.0021307 * a - 0.95454) * a + (329.332 + SCORR(k));
}

void open_water(zirta_global& g, RunFiles& files, int32 SPRINT, double initial_snow_density, int32& first_step_flag,
                int32& err_canopy, int32& err_snow, double& prev_snow_depth) {
    StepMemory& m = g.steps;
    const int32 t = g.iw;
    auto missing = [&](double x) { return is_missing(x, g.mflag); };

    // 1. First record of the case.
    if (first_step_flag == 0) {
        m.water_FIRST_SNOW = 0;
        g.vsmelt = 0.0;
        g.vimelt = 0.0;
        first_step_flag = 1;
    }

    // 2. Water temperature from the latitude and the month.
    int32 k = 1;
    find_index(static_cast<int32>(aint(g.met(t, 2))), static_cast<int32>(aint(g.met(t, 1))), g.lat < 0.0 ? -1 : 1, k);
    const double Tw = water_temperature(g.lat, k);
    g.tt(t) = Tw;
    g.met(t, 32) = Tw;

    // 3. Forcing row (not rounded); a stream without an amount carries no type.
    if (!(g.met(t, 10) > eps)) { g.met(t, 10) = 0.0; g.met(t, 11) = 1.0; }
    if (!(g.met(t, 12) > eps)) { g.met(t, 12) = 0.0; g.met(t, 13) = 1.0; }
    const double solar = g.met(t, 23);
    g.dmet1(t, 1) = missing(solar) ? solar : (solar >= 0.01 ? solar : 0.0);
    g.dmet1(t, 2) = g.met(t, 27);
    g.dmet1(t, 3) = g.met(t, 8);
    g.dmet1(t, 4) = g.met(t, 6) + tfreeze;
    g.dmet1(t, 5) = missing(g.met(t, 7)) ? g.met(t, 7) : std::max(g.met(t, 7), 0.1);
    g.dmet1(t, 6) = missing(g.met(t, 10)) ? g.met(t, 10) : g.met(t, 10) * 0.001;
    g.dmet1(t, 7) = missing(g.met(t, 12)) ? g.met(t, 12) : g.met(t, 12) * 0.001;
    g.dmet1(t, 8) = is_zero(g.dmet1(t, 1)) ? 0.0 : g.met(t, 26);
    g.dmet1(t, 9) = g.met(t, 24);
    g.dmet1(t, 10) = g.met(t, 25);
    g.dmet1(t, 11) = g.met(t, 5);
    g.dmet1(t, 12) = g.met(t, 28);
    g.dmet1(t, 13) = Tw;

    // 4. Canopy above the water.
    if (g.veg_flagh == 1) vegetation_unavailable(g, true);
    for (int32 layer = 1; layer <= 3; ++layer) g.canopy_temp(layer, t) = g.mflag;
    g.surfemisc(t) = g.mflag;
    if (g.error_type == 2) err_canopy = 1;

    // 5. Air temperature above any canopy and at the surface (K).
    g.airt(1, t) = g.met(t, 6) + tfreeze;
    g.airt(2, t) = g.dmet1(t, 4);

    // 6. Low vegetation.
    if (g.veg_flagl == 1) vegetation_unavailable(g, false);
    g.sigfl = 0.0;

    // 7. New snow, as water equivalent: the amount times the new-snow density in g/cm³.
    double porosity = 0.0;
    g.newsd = 0.0;
    const double code1 = aint(g.met(t, 11)), code2 = aint(g.met(t, 13));
    if ((code1 == 3.0 || code2 == 3.0) && g.dmet1(t, 6) + g.dmet1(t, 7) > 0.0) {
        const double rho = dense(g.dmet1(t, 4), g.dmet1(t, 3), 4) * 0.001;
        const double amount = code1 == 3.0 ? g.dmet1(t, 6) : g.dmet1(t, 7);
        const double candidate = round(amount * rho, 10);
        if (std::fabs(g.hsaccum) > eps || candidate >= least_new_snow) {
            porosity = round((1.0 - rho) * 0.95, 10);
            g.dsnow = new_snow_grain;
            g.newsd = candidate;
        } else {
            porosity = 0.0;
            g.dsnow = 0.0;
            g.newsd = 0.0;
        }
    }
    const double h0 = g.hsaccum;

    // 8. Height of the cover: new snow, ice and snow lying.
    g.hm = (g.newsd + g.hi) + h0;

    // 9. Low-vegetation layer (none: see step 6).
    g.ft(t) = g.mflag;
    g.surfemisf(t) = g.mflag;

    // 10. Ice on the water. The ice column is never read from the meteorological file: a missing
    // value means no ice yet, so warm water keeps an open surface.
    if (missing(g.met(t, 33))) g.met(t, 33) = 0.0;
    if (!(Tw > tfreeze)) {
        const double Ta = g.met(t, 6);  // degrees C
        double h = t == 1 ? 0.0 : g.met(t - 1, 33);
        if (missing(h)) h = 0.0;
        if (t == 1 || std::fabs(h) <= eps) {
            // First ice on cold water: Stefan's law over one record.
            g.met(t, 33) = Ta > 0.0 ? 0.0 : std::sqrt(g.timstep * 3600.0 * std::fabs(Ta)) * stefan_first_ice;
        } else {
            // Growth under the snow lying on the ice.
            g.met(t, 33) = std::max(
                0.0, h + (g.timstep * stefan_growth) * (-(Ta / (h0 / snow_conductivity + h / ice_conductivity))));
        }
        if (missing(g.met(t, 33))) g.met(t, 33) = 0.0;
    }

    // 11. Snowpack on the ice or water. (err_snow is raised by a melt failure of the snowpack, which
    // is not part of the program yet.)
    (void)err_snow;
    if (h0 > eps) snowpack_unavailable(g, "snow lying on the water");
    if (code1 == 3.0 || code2 == 3.0) snowpack_unavailable(g, "snow falling");
    g.vsmelt = 0.0;
    const double d = h0;
    if (SPRINT == 1) {
        g.meltfl = "0";
        write_empty_snow_row(g, files.snow_out);
    }
    g.met(t, 31) = d;
    prev_snow_depth = d;

    // 12. Surface radiation of open water or ice.
    const bool open = std::fabs(g.met(t, 33)) <= eps;
    const double Tw2 = Tw * Tw;
    g.met(t, 26) = (open ? 0.9 : 0.7) * g.met(t, 23);
    if (Tw > eps) g.met(t, 28) = (open ? water_longwave : ice_longwave) * (Tw2 * Tw2);
    g.surfemis(t) = open ? 0.98 : 0.9;

    // 13. Surface state: no soil strength; liquid water or ice at the surface.
    g.surfci(t) = g.surfrci(t) = g.surfcbr(t) = g.mflag;
    g.surfmoist(t) = g.surfmoistp(t) = open ? 1.0 : 0.0;
    g.surfice(t) = g.surficep(t) = open ? 0.0 : 1.0;
    g.surfd(t) = open ? 1000.0 : 916.5;
    if (g.met(t, 33) > eps) g.tt(t) = tfreeze;

    // 14. Carry-over save of the point's last 15 records.
    const int32 first = std::max(g.istart, g.iend - 14);
    if (t >= first) {
        double snow_density = initial_snow_density;
        read_old_data(g, files, 2, t, first, snow_density, porosity, m.water_TIMEO);
    }
}

}  // namespace zirta
