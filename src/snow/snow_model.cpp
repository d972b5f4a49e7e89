#include "snow/snow_model.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "snow/waves.hpp"
#include "state/forcing_slots.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {

constexpr double pi_snow = 3.141592654;
constexpr double steps_per_hour = 360.0;        // the pack's time unit: TIMESTP per hour of record
constexpr double new_grain_volume = 5e-5;       // cm³, grains of new snow
constexpr double dry_volume_growth = 1.28e-11;  // cm³ per TIMESTP unit
constexpr double wet_volume_growth = 4.22e-13;  // cm³ per TIMESTP unit and (% of liquid water)³
constexpr double three_over_four_pi = 0.23873241460667102;
constexpr double latent_fusion = 333.5e6;      // J per m³ of water (333500 J/kg × 1000 kg/m³)
constexpr double latent_sublimation = 2.838e9;  // J per m³ of water
constexpr double thin_pack = 0.1;               // cm: a thinner pack is removed
constexpr double snow_roughness = 0.007775;     // m, roughness length of the snow for the drift wind
constexpr double slush_fraction = 0.15;         // wetted fraction of the depth above which the pack is slush
constexpr double flux_exponent = 3.3;           // N of the kinematic wave law
constexpr double initial_porosity = 0.65;       // effective porosity of a case's first pack
constexpr double initial_irreducible = 0.0288;  // irreducible saturation of a case's first pack
constexpr double depth_per_water = 3.0;         // cm of snow per cm of water of a pack given by one of the two
constexpr double max_density = 0.55;            // g/cm³: compaction goes no further
constexpr double least_irreducible = 0.05;      // irreducible saturation: new snow, a dense or empty pack
constexpr double most_irreducible = 0.1;
constexpr double fallback_density = 0.3;        // g/cm³, taken for a pack of no density
constexpr double max_slope = 1.57;              // rad, steepest slope the overburden sees
constexpr double most_ablation_per_hour = 1e6;  // cm of snow melted or sublimated in an hour, at most
constexpr double melt_out_round_off = 1e-9;     // relative: a melt this close to the whole depth melts it all
constexpr double most_permeability = 0.077;     // cm², of coarse grains or light snow
constexpr double gradient_threshold = 5.0;      // K/m: steeper gradients grow faceted grains faster
constexpr double grain_activation = 6000.0;     // K, of the metamorphism of dry grains

// The pack keeps depths in cm, water in cm of water and densities in g/cm³; the shared state has
// metres and kg/m³.
constexpr double cm_per_m = 100.0;
double to_cm(double m) { return cm_per_m * m; }
double to_m(double cm) { return 0.01 * cm; }
double to_g_cm3(double kg_m3) { return 0.001 * kg_m3; }
double to_kg_m3(double g_cm3) { return 1000.0 * g_cm3; }

double clamp(double x, double a, double b) { return std::min(b, std::max(a, x)); }
// num/den when den is positive, else 0: the guarded divisions of the grain and depth updates.
double over(double num, double den) { return den > eps ? num / den : 0.0; }
bool type_code(double c, double code) { return aint(c) == code; }
// The record's rain (m of water): either amount under a liquid code, on a record without snow.
double record_rain(const zirta_global& g) {
    const int32 t = g.iw;
    return precip_code::liquid_amount(g.dmet1(t, forcing_slot::precip), g.met(t, met_col::precip_type),
                                      g.dmet1(t, forcing_slot::precip2), g.met(t, met_col::precip2_type));
}
bool snowfall_record(const zirta_global& g) {
    return type_code(g.met(g.iw, met_col::precip_type), precip_code::snow) ||
           type_code(g.met(g.iw, met_col::precip2_type), precip_code::snow);
}
// Precipitation (m of water) on the ground of the slope, cm of water.
double slope_water_cm(const zirta_global& g, double precip) { return cm_per_m * std::cos(g.sloper) * precip; }

// Rounds toward zero to 15 decimals.
double trunc15(double x) { return aint(x * 1e15) * 1e-15; }

// The temperatures the pack sees. Without soil nodes (open water) the ground is the surface
// temperature of the record and the top the air, at most at the melting point.
SnowBounds snow_bounds(const zirta_global& g) {
    SnowBounds b;
    const int32 n = g.nnodes;
    if (n >= 1) {
        b.top = g.toptemp;
        b.ground = g.stt(n);
    } else {
        b.top = std::min(g.dmet1(g.iw, forcing_slot::air_temp), tfreeze);
        b.ground = g.met(g.iw, met_col::surface_temp);
    }
    return b;
}

// Zeroes the pack's depth, water equivalent and density, booking the water it had in budget.
void zero_pack(SnowpackMemory& s, SnowWaterBudget& budget) {
    budget.zeroing -= s.SWE;
    s.SD = s.SWE = s.RHO = 0.0;
}

// First call of a case: the pack from the initial depth and water equivalent, or the saved state.
}  // namespace

StartingPack starting_pack(const zirta_global& g, double initial_snow_density, double hsaccum) {
    const double h = hsaccum, w = g.iswe;
    const bool h_given = !is_999(h), w_given = !is_999(w);
    StartingPack p;
    if (h_given && w_given) {
        p.SD = to_cm(h);
        p.SWE = to_cm(w);
        p.RHO = (h > eps && w > eps) ? w / h : to_g_cm3(initial_snow_density);
        if (!(p.SWE > eps) && p.SD > eps) p.SWE = p.SD / depth_per_water;
    } else if (h_given) {
        p.SD = to_cm(h);
        p.SWE = p.SD / depth_per_water;
        p.RHO = to_g_cm3(initial_snow_density);
    } else if (w_given) {
        p.SWE = to_cm(w);
        p.SD = depth_per_water * p.SWE;
        p.RHO = to_g_cm3(initial_snow_density);
    }  // else no initial pack: none is carried over from the previous point either
    return p;
}

// A continuation without the pack's own memory starts it from the saved pack statistics.
bool pack_carried_over(const zirta_global& g, double hsaccum) {
    return g.infer_test == 1 && g.steps.memory_handed_on == 0 && hsaccum > eps;
}

double starting_pack_water(const zirta_global& g, double hsaccum) {
    if (pack_carried_over(g, hsaccum)) return pack_snow_water(g.sn_stat(zirta_global::sn_slot::depth), g.sn_stat(zirta_global::sn_slot::swe));
    const StartingPack p = starting_pack(g, 0.0, hsaccum);
    return pack_snow_water(p.SD, p.SWE);
}

void snow_start(zirta_global& g, double initial_snow_density, double hsaccum) {
    SnowpackMemory& s = g.snowpack;
    s.N = flux_exponent;
    s.PHIE = initial_porosity;
    const StartingPack p = starting_pack(g, initial_snow_density, hsaccum);
    s.SD = p.SD;
    s.SWE = p.SWE;
    s.RHO = p.RHO;
    s.SWI = initial_irreducible;
    s.XF = s.A = s.AT = s.WATERHELD = s.MAXWET = s.MAXWETOLD = s.TOTTIM = s.VD = s.VW = s.KAPPA = 0.0;
    s.RAIN2 = s.D = s.DEND = s.SPH = s.DCOLD = 0.0;
    s.SDOLD = s.SD;  // 100 × the initial depth; never the 999 of a depth not given
    s.WAVE.fill(0.0);
    s.drained_ahead = 0.0;
    s.TIMESTP = snowpack_limits(g.timstep).steps_per_record;
    s.TEMPHIST = g.met(g.iw, met_col::surface_temp) - tfreeze;
    s.failures = 0;
    if (pack_carried_over(g, hsaccum)) {
        const auto& v = g.sn_stat;
        s.SDOLD = v(1), s.SD = v(2), s.RHO = v(3), s.MAXWET = v(4), s.MAXWETOLD = v(5), s.VD = v(6), s.VW = v(7);
        s.TOTTIM = v(8), s.TEMPHIST = v(9), s.PHIE = v(10), s.SWI = v(11), s.SWE = v(12), s.RAIN2 = v(13);
        s.DEND = v(14), s.SPH = v(15);
        s.TIMS = g.sn_istat(1);
        s.SMWAVES = g.sn_istat(2);
    } else {
        s.TIMS = 0;
        s.SMWAVES = 0;
    }
}

namespace {

void copy_out(zirta_global& g) {
    const SnowpackMemory& s = g.snowpack;
    const double v[15] = {s.SDOLD, s.SD,   s.RHO, s.MAXWET, s.MAXWETOLD, s.VD,   s.VW, s.TOTTIM,
                          s.TEMPHIST, s.PHIE, s.SWI, s.SWE,    s.RAIN2,     s.DEND, s.SPH};
    for (int32 k = 1; k <= 15; ++k) g.sn_stat(k) = v[k - 1];
    g.sn_istat(1) = s.TIMS;
    g.sn_istat(2) = s.SMWAVES;
}

// Clears the pack: no depth, water, held water or waves.
void empty_pack(SnowpackMemory& s) {
    s.SD = s.RHO = s.SWE = s.RAIN2 = s.WATERHELD = s.MAXWET = 0.0;
    s.SMWAVES = 0;
    s.WAVE.fill(0.0);
    s.drained_ahead = 0.0;
}

double store(const SnowpackMemory& s) { return s.SWE + s.RAIN2; }

// Drift of snow by the wind: the erosion rate of the drift law, from the wind's stress over its
// threshold, the snow's density and the mobility of its grains.
double erosion_rate(const zirta_global& g, const SnowBounds& b) {
    const SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    const double P = s.PHIE;
    const double ut = 4.0 * std::sqrt(0.2 * (1.0 - P) * (11.88 * P * P - 24.52 * P + 12.91)) + 0.1;
    const double z = wind_height_above_snow(g.iheightn - g.hsaccum - g.hi - g.newsd);
    if (z <= snow_roughness) return 0.0;  // at or below the roughness height the log profile has no wind
    const double Ta = g.dmet1(t, forcing_slot::air_temp), Ts = b.top, U = g.dmet1(t, forcing_slot::wind_speed);
    const double Ri = (std::fabs(Ta - Ts) <= eps || U <= eps) ? 0.0 : 19.62 * z * (Ta - Ts) / (U * U * (Ts + Ta));
    const double lz = std::log(z / snow_roughness);
    const double CDn = 0.35 * 0.35 / (lz * lz);
    const double F = Ri >= 0.0 ? 1.0 / ((1.0 + 4.7 * Ri) * (1.0 + 4.7 * Ri))
                               : 1.0 - 9.4 * Ri / (1.0 + 69.56 * CDn * std::sqrt(std::fabs(Ri)) *
                                                             std::sqrt(z / snow_roughness));
    const double ustar = U * std::sqrt(CDn * F);
    const double rho_a = g.met(t, met_col::pressure) * 100.0 / Ta * 0.00348;  // kg/m³
    const double tau = rho_a * ustar * ustar, tau_t = rho_a * ut * ut;
    const double rho = to_kg_m3(s.RHO);
    const double f_rho = rho < 400.0 ? 1.0 : std::exp(-0.046 * (rho - 400.0));
    const double G = 1.25 - 0.0042 * (std::max(rho, 50.0) - 50.0);
    double Mo = s.DEND > eps ? 0.66 * G + 0.34 * (0.75 * s.DEND - 0.5 * s.SPH)
                             : 0.66 * G + 0.34 * (-5.83 * s.D + 0.833 - 0.833 * s.SPH);
    Mo = std::max(0.0, Mo);
    const double Um = g.met(t, met_col::wind_speed);
    const double Si = -2.868 * std::exp(-0.085 * Um) + 1.0 + Mo;
    const double Ut = Si > eps ? std::log((1.0 + Mo) / 2.868) / (-0.085) : 0.0;
    const double x = 0.04 * Ta + 8.67204 * s.RHO;
    // The wind moves snow only when its stress exceeds the threshold.
    if (!(Um >= Ut && Si > eps && x < 50.0 && tau > tau_t)) return 0.0;
    return s.SD * 0.0266 * (5.0 / (9.81 * std::sqrt(rho_a))) * (std::sqrt(tau) - std::sqrt(tau_t)) * (tau - tau_t) *
           f_rho * std::exp(-x);
}

}  // namespace

double wind_height_above_snow(double z) {
    // Raised in half metres until above the pack, all steps at once: for |z| below 2^52 every partial
    // sum z + 0.5·k is exact, so the result is the one of adding 0.5 step by step.
    if (z <= 0.0) z += 0.5 * (std::floor(-2.0 * z) + 1.0);
    return z;
}

namespace {

// The pack's temperature gradient (K/m) and liquid water content (% of the depth).
struct PackGradients {
    double G = 0.0, theta = 0.0;
};

// Grains move between the dry and the wetted part as the wetted depth changes, grow (faster in wet
// snow), and give the mean grain diameter and from it the permeability and the flux coefficient of
// the kinematic wave law. Writes VD, VW, MAXWETOLD, SDOLD, D and KAPPA.
void grain_volumes(SnowpackMemory& s, double theta) {
    const double S = s.SD, So = s.SDOLD, W = s.MAXWET, Wo = s.MAXWETOLD;
    const double TS = s.TIMESTP;
    if (W > Wo) {
        s.VW = over(s.VW * Wo + (W - Wo) * s.VD, W);
        if (S > So && S > W) s.VD = over((S - So) * new_grain_volume + (So - W) * s.VD, S - W);
    } else if (W < Wo) {
        if (S > So && S > W) s.VD = over((S - So) * new_grain_volume + (So - Wo) * s.VD + (Wo - W) * s.VW, S - W);
        else if (S <= So && S > W) s.VD = over((S - Wo) * s.VD + (Wo - W) * s.VW, S - W);
    } else if (S > So && S > W) {
        s.VD = over((S - So) * new_grain_volume + (So - W) * s.VD, S - W);
    }
    if (W >= S) s.VD = 0.0;
    if (W <= eps) s.VW = 0.0;
    s.MAXWETOLD = W;
    s.SDOLD = S;

    s.VD += dry_volume_growth * TS;
    if (theta > eps) s.VW += (dry_volume_growth + wet_volume_growth * theta * theta * theta) * TS;
    const double V = S > eps ? std::max(0.0, (W * s.VW + (S - W) * s.VD) / S) : 0.0;
    if (V > eps) s.D = 2.0 * std::cbrt(three_over_four_pi * V);

    // Permeability (cm²) and the flux coefficient of the kinematic wave law.
    const double k = (s.D <= 0.0 || 7.8 * s.RHO > 50.0) ? most_permeability
                                                         : most_permeability * s.D * s.D * std::exp(-7.8 * s.RHO);
    if (k > eps) s.KAPPA = s.N * (std::pow(k, 1.0 / s.N) / s.PHIE) * std::pow(54700.0, 1.0 / s.N);
}

// Dendricity and sphericity: the old grains' metamorphism (wet, or dry under a weak or a strong
// gradient), then mixed by water equivalent with the new snow of the record, whose grains the wind
// breaks. Writes DEND and SPH.
void grain_shape(zirta_global& g, const SnowBounds& b, bool snowfall, const PackGradients& p) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    const double S = s.SD, G = p.G, theta = p.theta;
    double dn = 0.0, sn = 0.0, NS = 0.0;
    if (snowfall) {
        const double U = g.met(t, met_col::wind_speed);
        dn = clamp(1.29 - 0.17 * U, 0.2, 1.0);
        sn = clamp(0.38 + 0.08 * U, 0.5, 0.9);
        NS = slope_water_cm(g, g.dmet1(t, forcing_slot::precip) + g.dmet1(t, forcing_slot::precip2));
    }

    double dd = s.DEND, ss = s.SPH;
    const double dtd = s.TIMESTP / 1440.0;
    const double E = std::exp(-grain_activation / ((b.ground + b.top) / 2.0));
    if (theta > eps) {
        const double wet = 0.0625 * dtd * theta * theta * theta;
        if (dd > eps && ss < 1.0) dd -= wet;
        else if (ss < 1.0) ss += wet;
    } else if (dd > eps) {
        if (G <= gradient_threshold) {
            dd -= 2e8 * dtd * E;
            ss += 1e9 * dtd * E;
        } else {
            const double x = 2e8 * dtd * E * std::pow(G, 0.4);
            dd -= x;
            ss += x;
        }
    } else {
        dd = 0.0;
        if (G <= gradient_threshold) ss += 1e9 * dtd * E;
        else ss = ss > eps ? ss + 2e8 * dtd * E * std::pow(G, 0.4) : 0.0;
    }
    dd = clamp(dd, 0.0, 1.0);
    ss = clamp(ss, 0.0, 1.0);

    if (S + NS > eps) {
        const double M = NS + S * s.RHO;
        dd = over(dn * NS + S * s.RHO * dd, M);
        ss = over(sn * NS + S * s.RHO * ss, M);
    } else {
        dd = ss = 0.0;
    }
    s.DEND = round(clamp(dd, 0.0, 1.0), 15);
    s.SPH = round(clamp(ss, 0.0, 1.0), 15);
}

// Growth of non-dendritic, non-spherical grains in dry snow under a temperature gradient, with the
// top's temperature, the density and the gradient G (K/m). Writes D and DCOLD.
void dry_growth(SnowpackMemory& s, const SnowBounds& b, double G) {
    const double T = b.top - tfreeze;
    const double fT = T < -40.0 ? 0.0 : T <= -22.0 ? 0.011 * (T + 40.0) : T <= -6.0 ? 0.2 + 0.05 * (T + 22.0) : 1.0 - 0.05 * T;
    const double rho = s.RHO;
    const double fR = rho <= 0.15 ? 1.0 : rho <= 0.4 ? 1.0 - 0.004 * (to_kg_m3(rho) - 150.0) : 0.0;
    const double fG = G < 15.0   ? 0.0
                      : G < 25.0 ? 0.01 * (G - 15.0)
                      : G < 40.0 ? 0.1 + 0.037 * (G - 25.0)
                      : G < 50.0 ? 0.65 + 0.02 * (G - 40.0)
                      : G < 70.0 ? 0.85 + 0.0075 * (G - 50.0)
                                 : 1.0;
    if (s.SD <= eps) {
        s.D = 0.0;
    } else if (s.SPH < 1.0 && s.DEND <= eps) {
        const double base = s.DCOLD > eps ? s.DCOLD : s.D;
        s.D = base + 1.0417e-07 * s.TIMESTP * fT * fR * fG;
    }
    s.DCOLD = round(s.D, 15);
}

}  // namespace

void grain_state(zirta_global& g, const SnowBounds& b, bool snowfall) {
    SnowpackMemory& s = g.snowpack;
    PackGradients p;
    if (s.SD > eps) {
        p.G = std::fabs(b.top - b.ground) / to_m(s.SD);
        p.theta = 100.0 * s.SWI * s.MAXWET / s.SD;
    }
    if (std::fabs(s.RHO) <= eps) s.RHO = fallback_density;
    grain_volumes(s, p.theta);
    grain_shape(g, b, snowfall, p);
    dry_growth(s, b, p.G);
}

void satvolume(zirta_global& g) {
    SnowpackMemory& s = g.snowpack;
    const double TA = g.dmet1(g.iw, forcing_slot::air_temp) - tfreeze;  // air temperature, °C
    const double ks = s.RHO > eps
                          ? (0.023 + 2.267 * (0.0775 * s.RHO + 1.105e-6 * to_kg_m3(s.RHO) * to_kg_m3(s.RHO))) * 0.01
                          : 0.0045;  // W/(cm K)
    auto freezing = [&] { return s.TIMS != 0 || s.TEMPHIST > eps; };
    auto clear_layer = [&] {
        if (freezing()) s.TEMPHIST = 0.0, s.TIMS = 0, s.XF = 0.0;
    };

    if (!(s.A > 0.0)) {  // no liquid water: a cold spell grows the refrozen top layer
        if (TA < 0.0) {
            s.TEMPHIST = (s.TEMPHIST * s.TIMS - TA) / (s.TIMS + 1);
            s.TIMS += 1;
            const double xf = std::sqrt(2.0 * ks * s.TEMPHIST * s.TIMS * s.TIMESTP / (333.05 * s.SWI));
            if (xf > s.XF) {
                const double MW = std::max(0.0, s.MAXWET - (xf - s.XF));
                const double wet = xf + MW - s.SD > eps ? s.SD - xf : MW;
                s.WATERHELD = std::max(0.0, s.WATERHELD - s.SWI * (s.MAXWET - wet));
                s.MAXWET = wet;
            }
            s.XF = xf;
            if (s.XF >= s.SD) {
                s.SMWAVES = 0;  // the whole pack is frozen
            } else {
                // Waves whose front is still inside the frozen layer refreeze.
                while (s.SMWAVES > 0) {
                    const int32 n = s.SMWAVES;
                    const double te = std::max(0.0, s.TOTTIM + s.WAVE(n, WAVE_BORN));
                    const double zn = depth(g, n, te);
                    if (s.WAVE(n, WAVE_DEPTH) - (s.SD - s.XF) - zn > 0.0) removewave(g, n, s.SMWAVES);
                    else break;
                }
                if (s.SMWAVES > 0) {  // the newest wave's water above the front freezes
                    const int32 n = s.SMWAVES;
                    const double h = s.WAVE(n, WAVE_DEPTH) - (s.SD - s.XF);
                    if (h > 0.0 && std::fabs(s.KAPPA) > eps && std::fabs(s.N - 1.0) > eps) {
                        double te = s.TOTTIM + s.WAVE(n, WAVE_BORN);
                        if (te <= eps) te = 1.0;
                        const double F = draining_volume(s.KAPPA, s.N, h, te);
                        if (F > eps) s.WAVE(n, WAVE_FROZEN) = free_arrival_time(s.KAPPA, s.N, F, s.WAVE(n, WAVE_DEPTH));
                    }
                    const double f = s.WAVE(n, WAVE_FROZEN);
                    // Its front would not reach the base before its frozen part: it is gone.
                    if (std::fabs(1.0 + f) > eps && s.WAVE(n, WAVE_TRAVEL) > f) removewave(g, n, s.SMWAVES);
                }
            }
        }
        s.A = 0.0;
        return;
    }

    if (s.MAXWET - s.SD > eps && s.SD > 0.0) {  // wetted deeper than the pack: it is wet throughout
        s.MAXWET = s.SD;
        clear_layer();
        return;
    }
    const double wet_on_entry = s.MAXWET;
    if (freezing()) {  // the cold content of the frozen layer refreezes water first
        const double Q = 1.0405 * s.RHO * s.XF * s.TEMPHIST;
        const double L = 3330464.0 * s.A;
        if (L > Q) {
            s.A = s.A * (1.0 - Q / L);
            s.XF = 0.0, s.TIMS = 0, s.TEMPHIST = 0.0;
        } else {
            s.TEMPHIST = 0.9611 * (Q - L) / (s.RHO * s.XF);
            s.A = 0.0;
        }
    }
    const double need = s.SD * s.SWI > wet_on_entry ? (s.SD - wet_on_entry) * s.SWI : 0.0;
    auto wet_from_held = [&] {
        const double MW = std::max(0.0, std::min(s.WATERHELD / s.SWI, s.SD));
        s.MAXWET = MW - s.SD + s.SWI > eps ? std::max(0.0, s.SD - s.SWI) : MW;
    };
    if (s.A >= need) {
        s.WATERHELD += need;
        s.A -= need;
        wet_from_held();
        clear_layer();
    } else {
        s.WATERHELD += s.A;
        s.A = 0.0;
        wet_from_held();
        if (freezing()) {
            const double Tn = (s.TEMPHIST * s.TIMS - TA) / (s.TIMS + 1);
            if (Tn < eps) {
                s.TEMPHIST = 0.0, s.TIMS = 0, s.XF = 0.0;
            } else {
                s.TIMS += 1;
                s.TEMPHIST = Tn;
            }
        }
    }
}

SnowpackLimits snowpack_limits(double timstep) {
    return {static_cast<int32>(aint(timstep * steps_per_hour)), most_irreducible,
            to_m(thin_pack * to_g_cm3(ice_density))};
}

double pack_snow_water(double SD, double SWE) { return std::min(SWE, max_density * SD); }

double record_snowfall(const zirta_global& g, double precip, double precip2, bool ground_took_rain) {
    return snowfall_record(g) ? slope_water_cm(g, (ground_took_rain ? 0.0 : precip) + precip2) : 0.0;
}

namespace {

// The record's precipitation on the slope, cm of water: new snow (both amounts) when either type code
// is snow, else rain (either amount under a liquid code). The first stream's rain that the bare ground
// took (ground_rain: no cover lay at the record's start) is the soil's: the pack then takes only the
// snow of the second stream, so that each drop has one home.
struct RecordPrecip {
    double snow = 0.0, rain = 0.0;
};

RecordPrecip record_precip(const zirta_global& g) {
    const int32 t = g.iw;
    const bool ground_took_rain = g.ground_rain > 0.0;
    RecordPrecip p;
    if (snowfall_record(g)) {
        p.snow =
            record_snowfall(g, g.dmet1(t, forcing_slot::precip), g.dmet1(t, forcing_slot::precip2), ground_took_rain);
    } else if (!ground_took_rain) {
        p.rain = slope_water_cm(g, record_rain(g));
    }
    return p;
}

// A negative depth left by an update empties the pack.
void zero_negative_depth(SnowpackMemory& s, SnowWaterBudget& budget) {
    if (s.SD < 0.0) zero_pack(s, budget);
}

// Rain joins the pack's water store; new snow joins the pack at the density the air temperature and
// wind give it. Writes RAIN2, or SD, SWE, RHO and PHIE, and out.add.
void add_precipitation(zirta_global& g, const RecordPrecip& p, SnowStepAmounts& out, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    if (p.rain > eps) {
        s.RAIN2 += p.rain;
        budget.rain = p.rain;
    } else if (p.snow > eps) {
        const double rho_n =
            to_g_cm3(dense(g.dmet1(t, forcing_slot::air_temp), g.dmet1(t, forcing_slot::wind_speed), material::new_snow));
        const double dd = p.snow / rho_n;
        const double rho = (s.SD * s.RHO + p.snow) / (s.SD + dd);
        s.PHIE = (1.0 - rho) * (1.0 - s.SWI);
        s.SWE += p.snow;
        s.SD += dd;
        s.RHO = rho;
        out.add = round(dd, 15);
        budget.snowfall = p.snow;
        zero_negative_depth(s, budget);
    }
}

// Water the pack cannot hold leaves it (cm of water): out of its water equivalent, to the step's
// outflow. The waves carry the pack's liquid water to its base: as much of their water as left already
// is not drained again. Writes SWE, drained_ahead and out.squeezed.
void squeeze_out(SnowpackMemory& s, double water, SnowStepAmounts& out) {
    s.SWE -= water;
    out.squeezed += water;
    s.drained_ahead = std::min(s.drained_ahead + water, water_in_waves(s));
}

// At the end of a step the pack holds no more water than the densest pack of its depth: the rest
// leaves it at its base with the step's outflow. (The snow melted at its top takes its depth with it
// while its melt water is still on the way down: a pack of 0.156 cm held 0.244 cm of water, 1559
// kg/m3, until the next step's compaction let it out.) Writes SWE, drained_ahead and out.squeezed.
void hold_what_the_depth_can(SnowpackMemory& s, SnowStepAmounts& out) {
    const double most = max_density * std::max(0.0, s.SD);
    if (s.SWE > most) squeeze_out(s, s.SWE - most, out);
}

// A measured depth replaces the pack's (a measured 0 under a pack keeps the depth on entry, sd_entry)
// at the pack's density; without one the pack settles under its cold, wetness and overburden, its
// density capped. Writes SD, SWE, RHO, SWI, PHIE and drained_ahead, and out.meta and out.squeezed.
void settle(zirta_global& g, const SnowBounds& b, double sd_entry, SnowStepAmounts& out, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    const double measured = g.met(g.iw, met_col::snow_depth);
    if (!is_missing(measured, g.mflag)) {
        const double x = to_cm(measured);
        s.SD = (std::fabs(x) > eps || !(sd_entry > eps)) ? x : sd_entry;
        const double swe = s.SD * s.RHO;
        budget.measured += swe - s.SWE;
        s.SWE = swe;
        return;
    }
    if (!(s.SD > eps)) return;
    const double slope = clamp(g.slope * pi_snow / 180.0, 0.0, max_slope);
    const double c3 = s.RHO > 0.1 ? std::exp(-46.0 * (s.RHO - 0.1)) : 1.0;
    const double c4 = s.MAXWET > 0.0 ? 2.0 : 1.0;
    const double dT = tfreeze - (b.ground + b.top) / 2.0;
    const double CR1 = std::fabs(0.04 * dT) >= 50.0 ? 0.0 : std::min(0.0, -2.778e-6 * c3 * c4 * std::exp(-0.04 * dT));
    const double e2 = 23.0 * s.RHO + 0.1 * dT;
    const double CR2 =
        std::fabs(e2) >= 50.0 ? 0.0 : std::min(0.0, -654.0 * std::cos(slope) * s.SWE / (3.6e7 * std::exp(e2)));
    const double sd_before = s.SD;
    s.SD += s.TIMESTP * s.SD * (round(CR1, 15) + round(CR2, 15));
    zero_negative_depth(s, budget);
    if (!(s.SD > eps) || !(s.SWE > eps)) {
        zero_pack(s, budget);  // a pack without depth or without water is no pack
    } else {
        const double rho_c = s.SWE / s.SD;
        if (rho_c > max_density) {
            // Compaction goes no further than the densest pack: the depth its water takes at that
            // density, but never more than the depth it settled from. What the densest pack of that
            // depth cannot hold (melt water the depth lost its snow to, or a pack laid denser) leaves it
            // at its base. (Lowering the water equivalent to the depth deleted that water; raising the
            // depth to the water's grew a wet pack hour by hour as it melted.)
            s.RHO = max_density;
            s.SWI = least_irreducible;
            if (s.SWE / max_density > sd_before) {
                s.SD = sd_before;
                squeeze_out(s, s.SWE - max_density * s.SD, out);
            } else {
                s.SD = s.SWE / max_density;
            }
        } else {
            s.RHO = rho_c;
        }
    }
    s.PHIE = (1.0 - s.RHO) * (1.0 - s.SWI);
    out.meta = round(sd_before - s.SD, 15);  // the depth lost (+0 where it stays)
}

// The most a step may melt or sublimate at the top, cm of snow.
double ablation_cap(const SnowpackMemory& s) { return s.TIMESTP * most_ablation_per_hour / steps_per_hour; }

// Top ablation (cm of snow): melt, and sublimation that leaves no water; frost and dew. Returns the
// water reaching the pack at its top (cm of water): its melt water and dew. Writes SD, SWE, out.atop,
// budget.melt and budget.sublimation (negative for frost and dew).
double ablate_top(zirta_global& g, SnowStepAmounts& out, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    const double m = g.melt(t);
    double melted = 0.0, sublimated = 0.0, condensed = 0.0;
    if (s.SD > 0.0 && g.nnodes >= 1) {
        // The soil column took the heat of both as they happened: melt is the heat that holding its
        // cover at the melting point took (the flux times the sub-step count), and the vapour that left
        // or reached the cover is what the cover's latent heat flux carried (10 kg/m² a cm of water).
        if (m > 0.0) {
            // The soil column hands at most the heat of the pack's water (the rest of a melt-out it gives
            // the ground): a melt short of the whole depth only by the round-off of that hand-over
            // melts it all, leaving no pack of a round-off depth with its water.
            const double depth = cm_per_m * m * g.deltati / (s.RHO * latent_fusion);
            melted = std::min({s.SD, depth >= (1.0 - melt_out_round_off) * s.SD ? s.SD : depth, ablation_cap(s)});
        }
        const double vapour = 0.1 * g.cover_vapour;
        if (vapour < 0.0) sublimated = std::min({s.SD - melted, -vapour / s.RHO, ablation_cap(s)});
        if (vapour > 0.0) condensed = vapour;
    } else if (s.SD > 0.0 && m > 0.0) {
        // A point without soil nodes (open water): the record's melt flux at the melting point melts,
        // or in cold, dry air sublimates, the snow on its ice.
        const double energy = m * g.timstep * 3600.0;
        const double tm = g.tmelt(t);
        if (g.meltfl == "s" && tm < tfreeze)
            sublimated = std::min({s.SD, cm_per_m * energy / (s.RHO * latent_sublimation), ablation_cap(s)});
        else if (g.meltfl == "m" || tm >= tfreeze)
            melted = std::min({s.SD, cm_per_m * energy / (s.RHO * latent_fusion), ablation_cap(s)});
    }
    if (melted > 0.0 || sublimated > 0.0) {
        out.atop = round(melted + sublimated, 15);
        s.SD = std::max(0.0, s.SD - out.atop);
        if (sublimated > 0.0) {
            budget.sublimation = s.RHO * (out.atop - melted);
            s.SWE -= budget.sublimation;
        }
    }
    budget.melt = s.RHO * melted;
    // The melt energy of the record the snow took (J/m²): an ice layer under it has the rest.
    g.snow_melt_heat = to_m(budget.melt) * latent_fusion;
    // Vapour deposited on a cold pack freezes into it as frost (a denser pack); dew on a pack at the
    // melting point joins its melt water.
    double dew = 0.0;
    if (condensed > 0.0) {
        budget.sublimation = -condensed;
        s.SWE += condensed;
        if (!(g.toptemp < tfreeze)) dew = condensed;
    }
    return budget.melt + dew;
}

// Snow the wind takes away. Writes SD and SWE, and out.dwind.
void drift(zirta_global& g, const SnowBounds& b, SnowStepAmounts& out, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    if (!(s.SD > eps)) return;
    out.dwind = round(s.TIMESTP * 100.0 * erosion_rate(g, b), 15);
    const double removed = std::min(s.SD, out.dwind);
    s.SD = std::max(0.0, s.SD - out.dwind);
    budget.erosion = s.RHO * removed;
    s.SWE -= budget.erosion;
}

// Irreducible saturation of the pack after the step (colder, rainier, more frozen and wetter steps
// lower it; new snow enters at the least) and the water the pack holds at it; what the unwetted depth
// takes of the water reaching the pack is no longer left to travel. Writes SWI, WATERHELD, MAXWET and A.
void held_water(zirta_global& g) {
    SnowpackMemory& s = g.snowpack;
    const double TS = s.TIMESTP;
    if (s.SD <= eps) {
        s.SWI = least_irreducible;
        s.WATERHELD = 0.0;
        s.MAXWET = 0.0;
        return;
    }
    const double SWI0 = s.SWI;
    const double h = to_cm(record_rain(g));
    const double fr = s.XF > eps ? clamp(s.XF / s.SD, 0.0, 1.0) : 0.0;
    const double sw = clamp(SWI0 + TS * (-1.388888888888889e-08 * (g.ptemp - tfreeze) - 0.00011111111111111112 * h -
                                         4.1666666666666667e-07 * fr - 4.166666666666667e-06 * s.A),
                            least_irreducible, most_irreducible);
    if (s.SD > s.SDOLD && s.TOTTIM > 1.5 * TS)
        s.SWI = clamp((sw * s.SDOLD + least_irreducible * (s.SD - s.SDOLD)) / s.SD, least_irreducible, most_irreducible);
    else s.SWI = sw;
    const double wd = std::max(0.0, std::min(s.SD, s.WATERHELD / s.SWI));
    if (h > 0.0 || wd > s.SD - s.SWI || s.AT > s.A || SWI0 > s.SWI) {
        const double x = s.A + s.SWI * (wd - s.SD);
        s.A = x > s.AT ? s.AT : std::max(0.0, x);
    }
    if (wd - s.SD + s.SWI > eps) {
        s.MAXWET = std::max(0.0, s.SD - s.SWI);
        s.WATERHELD = s.SWI * s.MAXWET;
    } else {
        s.MAXWET = wd;
    }
}

}  // namespace

SnowStepAmounts getwave(zirta_global& g, const SnowBounds& b, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    SnowStepAmounts out;
    const double sd_entry = s.SD;
    const RecordPrecip p = record_precip(g);
    add_precipitation(g, p, out, budget);
    settle(g, b, sd_entry, out, budget);
    s.AT = ablate_top(g, out, budget);
    s.A = p.rain + s.AT;
    // No melt at the base (abot stays 0): the heat the ground gives the pack reaches it through the
    // soil column's cover node, and melts it there. (Melting the pack again with the soil's gradient,
    // heat the soil never gave up, made energy.)
    drift(g, b, out, budget);
    s.SD = round(s.SD, 15);
    satvolume(g);  // refreezing, holding, or travel of the water reaching the pack
    held_water(g);
    new_wave(g, s.A);  // what is left travels down as a wave
    return out;
}

void snow_model(zirta_global& g, int32 SPRINT, [[maybe_unused]] int32 water_flag, int32& FIRST_SNOW,
                double initial_snow_density, double& hsaccum, double& snow_porosity, std::ostream* table) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    g.vsmelt = 0.0;
    g.vsfrozen = 0.0;
    snow_porosity = 0.0;
    if (FIRST_SNOW == 0) snow_start(g, initial_snow_density, hsaccum);

    SnowWaterBudget budget;
    budget.store_before = store(s);
    if (!(std::fabs(s.SD) > eps)) {
        s.SMWAVES = 0;
        s.TOTTIM = 0.0;
    }
    const bool snowfall = snowfall_record(g);
    s.TOTTIM += s.TIMESTP;
    s.KAPPA = 0.0;
    s.D = 0.0;
    const SnowBounds b = snow_bounds(g);
    grain_state(g, b, snowfall);

    SnowStepAmounts am = getwave(g, b, budget);
    double OUT = 0.0;
    shoveout(g, OUT, budget);
    hold_what_the_depth_can(s, am);
    double bm = (am.abot > eps ? s.RHO * am.abot : 0.0) + am.squeezed;  // cm of water
    am.sdold = s.SDOLD;
    am.sd = s.SD;

    if (SPRINT == 1 && table != nullptr)
        *table << snow_table_row(g, am, {s.D, s.SWE, s.SD > eps ? s.MAXWET / s.SD : 0.0}) << '\n';

    // A pack this thin melts away: all its water leaves it. Its snow, the depth left at the pack's
    // density, is ice that melts on the ground with the ground's heat, as the pack's base melts: the
    // column gives that heat as the water enters it (vsfrozen). The rest of its water (the step's melt
    // water and rain) is liquid already.
    double frozen = 0.0;
    if (s.SD < thin_pack) {
        const double water = store(s);
        frozen = clamp(s.RHO * s.SD, 0.0, water);
        bm += water;
        empty_pack(s);
    }

    // End-of-step rounding.
    const double store_unrounded = store(s);
    for (double* v : {&s.N, &s.PHIE, &s.SD, &s.SWE, &s.SWI, &s.XF, &s.A, &s.AT, &s.WATERHELD, &s.MAXWET, &s.RHO,
                      &s.KAPPA, &s.RAIN2, &s.D, &s.TOTTIM, &s.TEMPHIST, &s.DEND, &s.SPH, &s.VD, &s.VW, &s.MAXWETOLD})
        *v = round(*v, 10);
    for (auto& v : s.WAVE.v) v = round(v, 10);

    hsaccum = round(to_m(s.SD), 10);
    FIRST_SNOW = 1;
    g.dsnow = to_m(s.D);
    g.atopf = round(to_m(am.atop), 10);
    g.sdens(t) = to_kg_m3(s.RHO);
    snow_porosity = s.PHIE;
    g.refreeze = (s.SDOLD > eps || s.SD > eps) ? trunc15(to_m(s.RHO * (am.atop + am.abot))) : 0.0;
    const double handed = round(bm, 10) + OUT;
    g.vsmelt = round(to_m(handed), 10);
    g.vsfrozen = std::min(g.vsmelt, round(to_m(frozen), 10));
    g.slushy(t) = (s.SD > eps && s.MAXWET / s.SD > slush_fraction) ? 1 : 0;
    copy_out(g);

    budget.outflow = to_cm(g.vsmelt);
    budget.frozen_out = to_cm(g.vsfrozen);
    budget.store_after = store(s);
    budget.rounding = (budget.store_after - store_unrounded) + (budget.outflow - (bm + OUT));
    s.amounts = am;
    s.budget = budget;
}

double snow_table_day(const zirta_global& g) {
    const int32 t = g.iw;
    return (g.met(t, met_col::hour) / 24.0 + g.met(t, met_col::day)) + g.met(t, met_col::minute) / 1440.0;
}

std::string snow_table_row(const zirta_global& g, const SnowStepAmounts& am, const SnowRowPack& p) {
    LineWriter w;
    w.i(static_cast<std::int64_t>(aint(g.met(g.iw, met_col::year))), 10).x(2);
    w.f(snow_table_day(g), 10, 3);
    for (const double v : {am.sdold, am.add, am.meta, am.dwind, am.atop, am.abot, am.sd, am.sd - am.sdold}) w.f(v, 15, 8);
    w.a(g.meltfl.view(), 5);
    w.f(p.grain, 15, 8).f(p.swe, 15, 8).f(p.wet_share, 15, 8);
    return w.take();
}

void snowpack_into_water(zirta_global& g, int32& FIRST_SNOW, double initial_snow_density, double& hsaccum) {
    SnowpackMemory& s = g.snowpack;
    if (FIRST_SNOW == 0) snow_start(g, initial_snow_density, hsaccum);
    FIRST_SNOW = 1;
    SnowWaterBudget budget;
    budget.store_before = store(s);
    const double water = store(s);
    empty_pack(s);
    g.vsmelt = round(to_m(water), 10);
    g.vsfrozen = 0.0;  // the water of the pack's ice meets no ground: the water body takes it as it is
    budget.outflow = to_cm(g.vsmelt);
    budget.rounding = budget.outflow - water;
    hsaccum = 0.0;
    g.sdens(g.iw) = 0.0;
    g.slushy(g.iw) = 0;
    copy_out(g);
    s.amounts = {};
    s.budget = budget;
}

}  // namespace zirta
