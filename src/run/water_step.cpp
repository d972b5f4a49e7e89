#include "run/water_step.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "run/find_index.hpp"
#include "run/point_step.hpp"
#include "snow/snow_model.hpp"
#include "soil/surfenergy.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta {

namespace {

// Monthly correction of the water temperature (K), by month index (northern months; the southern
// hemisphere reads the month six months on).
constexpr Fixed1<double, 12> SCORR{{-12.5, -11.475, -10.45, -6.5, -2.55, -0.05, 2.45, 1.225, 0.0, -4.225, -8.45, -10.475}};

// Stefan's law of ice growth, with the conductivity k_ice = 2.1648 W/(m K), the density 916.5 kg/m³ and
// the latent heat of fusion 333500 J/kg of ice; record lengths are in hours.
constexpr double stefan_first_ice = 0.00011901720132949123;  // sqrt(2·k_ice/(ρ_ice·L_f)), m/sqrt(s K)
constexpr double stefan_growth = 1.177807168428879e-05;      // 3600/(ρ_ice·L_f): m of ice per W/m² over an hour
constexpr double ice_conductivity = 2.1648;                   // W/(m K)
constexpr double snow_on_ice_conductivity = 0.3492;           // W/(m K), of the snow on the ice
// Longwave emitted by open water (emissivity 0.98) and by ice (0.9): emissivity × 5.669e-8 W/(m² K⁴).
constexpr double water_longwave = 5.55562e-08;
constexpr double ice_longwave = 5.1021e-08;
constexpr double ice_emissivity = 0.9;
// The warmest open water: sea surfaces stay below about 305 K, where deep convection shades and cools
// them (Ramanathan and Collins 1991, Nature 351:27-32; Sun and Liu 1996, Science 272:1148-1150); only
// shallow gulfs and shores run a few kelvin warmer for days. The law of latitude and month, 331.8 K
// at the equator in July, exceeds it within 13 to 30 degrees of the equator (by month).
constexpr double warmest_open_water = 305.0;  // K
// Shares of the incoming solar reflected by ice and by open water.
constexpr double ice_reflectance = 0.7;
constexpr double water_reflectance = 0.9;

// Net radiation (W/m²) of an ice surface at the melting point under the record's forcing row: the
// solar it does not reflect and the longwave it absorbs less what it emits. No energy is counted
// when the row lacks the incoming solar or longwave.
double melting_ice_radiation(const zirta_global& g) {
    const double solar = g.dmet1(g.iw, forcing_slot::solar), ir_down = g.dmet1(g.iw, forcing_slot::ir_down);
    if (is_missing(solar, g.mflag) || is_missing(ir_down, g.mflag)) return 0.0;
    const double t2 = tfreeze * tfreeze;
    return (1.0 - ice_reflectance) * solar + ice_emissivity * ir_down - ice_longwave * (t2 * t2);
}

}  // namespace

double water_temperature(double lat, int32 k) {
    const double a = std::fabs(lat);
    return (0.0021307 * a - 0.95454) * a + (329.332 + SCORR(k));
}

namespace {

// Step 9: the low-vegetation layer over the water or its ice. It works on a copy of the forcing row:
// the step reads none of its results but the foliage state it leaves. code1, code2: the record's
// precipitation type codes. Writes ft(iw) and surfemisf(iw), and what lowveg_met writes.
void water_low_vegetation(zirta_global& g, double code1, double code2) {
    const int32 t = g.iw;
    if (g.veg_flagl == 1) {
        const bool cover = g.hm > eps;
        const double r =
            sp_humid(cover ? 1 : 0, g.dmet1(t, forcing_slot::pressure), g.met(t, met_col::surface_temp), 1.0, 0.0).r;
        const double tg = cover ? g.dmet1(t, forcing_slot::surface_temp) : tfreeze;
        const double tb =
            (0.6 * g.ftemp + 0.1 * tg) * g.sigfl + (1.0 - 0.7 * g.sigfl) * g.dmet1(t, forcing_slot::air_temp);
        // The foliage takes precipitation as rates over the record, as the land column's forcing has it.
        Forcing row{};
        for (int32 j = 1; j <= n_forcing; ++j) row(j) = g.dmet1(t, j);
        for (int32 j : {forcing_slot::precip, forcing_slot::precip2}) row(j) = row(j) / (3600.0 * g.timstep);
        lowveg_met(g, 0, 0, static_cast<int32>(code1), static_cast<int32>(code2), r, 1.0, tb, row, false);
        g.ft(t) = g.ftemp;
        g.surfemisf(t) = g.epf;
    } else {
        g.ft(t) = g.mflag;
        g.surfemisf(t) = g.mflag;
    }
}

// The ice (m) on the water before record iw: the given ice at a fresh case's first record, else the
// ice the record before left (the ice column is never read from the meteorological file: a missing
// value means no ice).
double ice_before(const zirta_global& g, double given_ice) {
    const int32 t = g.iw;
    const double h = t == 1 ? given_ice : g.met(t - 1, met_col::ice_thickness);
    return is_missing(h, g.mflag) ? 0.0 : h;
}

// Step 10: ice on water at temperature Tw (K) under h0 (m) of snow lying; h (m) is the ice before
// the record (ice_before), which the record grows or thins. Water above its freezing point forms no
// ice and keeps an open surface. Writes met(iw, met_col::ice_thickness).
void water_ice(zirta_global& g, double Tw, double h0, double h) {
    const int32 t = g.iw;
    auto missing = [&](double x) { return is_missing(x, g.mflag); };
    if (missing(g.met(t, met_col::ice_thickness))) g.met(t, met_col::ice_thickness) = 0.0;
    if (Tw > tfreeze) return;
    const double Ta = g.met(t, met_col::air_temp);  // degrees C
    if (std::fabs(h) <= eps) {
        // First ice on cold water: Stefan's law over one record.
        g.met(t, met_col::ice_thickness) =
            Ta > 0.0 ? 0.0 : std::sqrt(g.timstep * 3600.0 * std::fabs(Ta)) * stefan_first_ice;
    } else {
        // Growth under the snow lying on the ice, or thinning under air above freezing.
        g.met(t, met_col::ice_thickness) = std::max(
            0.0, h + (g.timstep * stefan_growth) * (-(Ta / (h0 / snow_on_ice_conductivity + h / ice_conductivity))));
    }
    if (missing(g.met(t, met_col::ice_thickness))) g.met(t, met_col::ice_thickness) = 0.0;
}

// Step 10: the energy for melting at the top of the snow on the ice (W/m²): the net radiation of the
// ice surface, with its albedo and emissivity, taken at the melting point. The pack's top stands at
// the air temperature, and cold, dry air sublimates rather than melts it. Returns whether the water
// holds ice. Writes melt(iw) and, on ice, meltfl and tmelt(iw).
bool ice_melt_energy(zirta_global& g) {
    const int32 t = g.iw;
    const bool ice = std::fabs(g.met(t, met_col::ice_thickness)) > eps;
    if (ice) {
        const double ta = g.dmet1(t, forcing_slot::air_temp);
        const double es = sp_humid(g.hm > eps ? 1 : 0, g.dmet1(t, forcing_slot::pressure), ta, 1.0, 0.0).es;
        g.meltfl = surface_phase(es, ta);
        g.tmelt(t) = ta;
        g.melt(t) = g.hm > eps ? round(std::max(0.0, melting_ice_radiation(g)), 10) : 0.0;
    } else {
        g.melt(t) = 0.0;
    }
    return ice;
}

// Steps 12-13: the surface radiation of open water or ice at water temperature Tw (K), and the
// surface state: no soil strength, liquid water or ice at the surface. Writes met(iw, ·)'s reflected
// shortwave and upwelling longwave, surfemis, surfci, surfrci, surfcbr, surfmoist, surfmoistp,
// surfice, surficep and surfd of record iw, and tt(iw) on ice.
void water_surface(zirta_global& g, double Tw) {
    const int32 t = g.iw;
    // 12. Surface radiation of open water or ice.
    const bool open = std::fabs(g.met(t, met_col::ice_thickness)) <= eps;
    const double Tw2 = Tw * Tw;
    g.met(t, met_col::reflected) = (open ? water_reflectance : ice_reflectance) * g.met(t, met_col::solar);
    if (Tw > eps) g.met(t, met_col::ir_up) = (open ? water_longwave : ice_longwave) * (Tw2 * Tw2);
    g.surfemis(t) = open ? open_water_emissivity : ice_emissivity;

    // 13. Surface state: no soil strength; liquid water or ice at the surface.
    g.surfci(t) = g.surfrci(t) = g.surfcbr(t) = g.mflag;
    g.surfmoist(t) = g.surfmoistp(t) = open ? 1.0 : 0.0;
    g.surfice(t) = g.surficep(t) = open ? 0.0 : 1.0;
    g.surfd(t) = open ? 1000.0 : ice_density;
    if (g.met(t, met_col::ice_thickness) > eps) g.tt(t) = tfreeze;
}

}  // namespace

void open_water(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    StepMemory& m = g.steps;
    const int32 t = g.iw;

    // 1. First record of the case. A fresh case's given ice is the ice on the water before its first
    // record; from there the water's ice column carries it, as it carries the ice the water grows
    // (the ground's ice layer of a land point has no part on open water).
    double given_ice = 0.0;
    if (cv.first_step_flag == 0) {
        if (m.memory_handed_on == 0) m.water_FIRST_SNOW = 0;  // a continuation handed on its pack goes on with it
        m.water_bound_noted = 0;
        if (g.infer_test != 1) {  // a continuation's first record takes what the record before handed on
            g.vsmelt = 0.0;
            g.vsfrozen = 0.0;
            g.vimelt = 0.0;
        }
        cv.first_step_flag = 1;
        if (t == 1) {
            given_ice = g.hi;
            g.hi = 0.0;
        }
    }

    // 2. Water temperature from the latitude and the month, within what open water can be: no warmer
    // than open water gets, no colder than its freezing point (the law runs below it poleward of some
    // 52 degrees in January; water under its ice stands at the melting point). A bound taken is noted
    // in the message file the first time in a case.
    int32 k = 1;
    find_index(static_cast<int32>(aint(g.met(t, met_col::day))), static_cast<int32>(aint(g.met(t, met_col::year))),
               g.lat < 0.0 ? -1 : 1, k);
    const double law = water_temperature(g.lat, k);
    const double open_Tw = std::clamp(law, tfreeze, warmest_open_water);
    // Water under ice stands at its melting point whatever the month: the ice thins by Stefan's law
    // with the record's air until it is gone, and only then is the water open at the law's
    // temperature (taken open by the calendar, a winter's ice vanished in one record with the heat
    // of its melt paid by nothing).
    const double h_before = ice_before(g, given_ice);
    const double Tw = h_before > eps ? tfreeze : open_Tw;
    if (open_Tw != law && m.water_bound_noted == 0) {
        m.water_bound_noted = 1;
        const bool warm = law > warmest_open_water;
        files.inferred.line(
            "Open water of freq_id " + std::to_string(g.freq_id) + " at latitude " + message_real(g.lat) +
            ": the water temperature law of latitude and month gives " + message_real(round(law, 2)) + " K on year " +
            message_real(g.met(t, met_col::year)) + ", day " + message_real(aint(g.met(t, met_col::day))) +
            (warm ? ", above the " + message_real(warmest_open_water) +
                        " K sea and lake surfaces reach (the law holds poleward of 13 to 30 degrees, by month)"
                  : ", below the " + message_real(tfreeze) + " K at which its water freezes") +
            "; the water is taken at " + message_real(open_Tw) + " K in every record where the law " +
            (warm ? "exceeds it" : "falls below it"));
    }
    g.tt(t) = Tw;
    g.met(t, met_col::surface_temp) = Tw;

    // 3. Forcing row (not rounded; the surface temperature is the water's).
    forcing_row(g, Tw, PointKind::open_water);

    // 4. Canopy above the water.
    canopy_step(g, PointKind::open_water, cv.prev_snow_depth, cv.err_canopy);

    // 5. Air temperature above any canopy and at the surface (K).
    air_temperatures(g);

    // 6. Low vegetation.
    low_vegetation_step(g);

    // 7. New snow, as water equivalent: the amount times the new-snow density in g/cm³.
    double porosity = 0.0, new_snow_density = 0.0;
    new_snow(g, PointKind::open_water, porosity, new_snow_density);
    const double code1 = aint(g.met(t, met_col::precip_type)), code2 = aint(g.met(t, met_col::precip2_type));
    const double h0 = g.hsaccum;

    // 8. Height of the cover: new snow, ice and snow lying.
    g.hm = (g.newsd + g.hi) + h0;

    // 9. Low-vegetation layer over the water or its ice, once per record.
    water_low_vegetation(g, code1, code2);

    // 10. Ice on the water, and the energy for melting at the top of the snow on it.
    water_ice(g, Tw, h0, h_before);
    const bool ice = ice_melt_energy(g);

    // 11. Snowpack. Snow lies only on ice: on open water falling snow goes into the water, and a
    // pack left without ice is emptied into it.
    double d = h0;
    if ((h0 > eps || code1 == precip_code::snow || code2 == precip_code::snow) && ice) {
        d = snowpack_step(g, files, rs.SPRINT, m.water_FIRST_SNOW, cv.initial_snow_density, porosity, cv.err_snow,
                          cv.snow_failed);
    } else {
        g.vsmelt = 0.0;
        g.vsfrozen = 0.0;
        if (h0 > eps) {  // the pack's water goes into the lake as its melt water
            snowpack_into_water(g, m.water_FIRST_SNOW, cv.initial_snow_density, g.hsaccum);
            d = g.hsaccum;
        }
        no_snowpack_row(g, files, rs.SPRINT, PointKind::open_water);
    }
    g.met(t, met_col::snow_depth) = d;
    cv.prev_snow_depth = d;

    // 12-13. Surface radiation and surface state of open water or ice.
    water_surface(g, Tw);

    // 14. Carry-over save of the point's last 15 records.
    save_carry_over(g, files, cv.initial_snow_density, porosity, m.water_TIMEO);
}

}  // namespace zirta
