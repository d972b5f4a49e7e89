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
constexpr double new_grain_volume = 5e-5;       // cm³, grains of new snow
constexpr double dry_volume_growth = 1.28e-11;  // cm³ per TIMESTP unit
constexpr double three_over_four_pi = 0.23873241460667102;
constexpr double latent_fusion = 333.5e6;      // J per m³ of water (333500 J/kg × 1000 kg/m³)
constexpr double latent_sublimation = 2.838e9;  // J per m³ of water
constexpr double thin_pack = 0.1;               // cm: a thinner pack is removed
constexpr double snow_roughness = 0.007775;     // m, roughness length of the snow for the drift wind
constexpr double slush_fraction = 0.15;         // wetted fraction of the depth above which the pack is slush

double clamp(double x, double a, double b) { return std::min(b, std::max(a, x)); }
// num/den when den is positive, else 0: the guarded divisions of the grain and depth updates.
double over(double num, double den) { return den > eps ? num / den : 0.0; }
bool type_code(double c, double code) { return aint(c) == code; }
bool snowfall_record(const zirta_global& g) {
    return type_code(g.met(g.iw, met_col::precip_type), precip_code::snow) ||
           type_code(g.met(g.iw, met_col::precip2_type), precip_code::snow);
}

// Rounds toward zero to 15 decimals.
double trunc15(double x) { return aint(x * 1e15) * 1e-15; }

// The temperatures the pack sees. Without soil nodes (open water) the ground is the surface
// temperature of the record and the top the air, at most at the melting point.
SnowBounds snow_bounds(const zirta_global& g, int32 water_flag) {
    SnowBounds b;
    const int32 n = g.nnodes;
    if (n >= 1) {
        b.top = g.toptemp;
        b.ground = g.stt(n);
    } else {
        b.top = std::min(g.dmet1(g.iw, forcing_slot::air_temp), tfreeze);
        b.ground = g.met(g.iw, met_col::surface_temp);
    }
    if (water_flag == 0 && n >= 2) {
        b.below = g.stt(n - 1);
        b.conductance = ((g.grthcond(n) + g.grthcond(n - 1)) * 0.5) / ((g.nz(n) - g.nz(n - 1)) * 0.5);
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

void snow_start(zirta_global& g, double initial_snow_density, double hsaccum) {
    SnowpackMemory& s = g.snowpack;
    s.N = 3.3;
    s.PHIE = 0.65;
    const double h = hsaccum, w = g.iswe;
    const bool h_given = !is_999(h), w_given = !is_999(w);
    if (h_given && w_given) {
        s.SD = 100.0 * h;
        s.SWE = 100.0 * w;
        s.RHO = (h > eps && w > eps) ? w / h : initial_snow_density * 0.001;
        if (!(s.SWE > eps) && s.SD > eps) s.SWE = s.SD / 3.0;
    } else if (h_given) {
        s.SD = 100.0 * h;
        s.SWE = s.SD / 3.0;
        s.RHO = initial_snow_density * 0.001;
    } else if (w_given) {
        s.SWE = 100.0 * w;
        s.SD = 3.0 * s.SWE;
        s.RHO = initial_snow_density * 0.001;
    } else {  // no initial pack: none is carried over from the previous point either
        s.SD = s.SWE = s.RHO = 0.0;
    }
    s.SWI = 0.0288;
    s.XF = s.A = s.AT = s.WATERHELD = s.MAXWET = s.MAXWETOLD = s.TOTTIM = s.VD = s.VW = s.KAPPA = 0.0;
    s.RAIN2 = s.D = s.DEND = s.SPH = s.DCOLD = 0.0;
    s.SDOLD = s.SD;  // 100 × the initial depth; never the 999 of a depth not given
    s.WAVE.fill(0.0);
    s.TIMESTP = static_cast<int32>(aint(g.timstep * 360.0));
    s.TEMPHIST = g.met(g.iw, met_col::surface_temp) - tfreeze;
    s.failures = 0;
    if (g.infer_test == 1 && hsaccum > eps) {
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
}

double store(const SnowpackMemory& s) { return s.SWE + s.RAIN2; }

// Drift of snow by the wind: the erosion rate (cm of depth per TIMESTP unit) of 4.103's law.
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
    const double rho = 1000.0 * s.RHO;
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

void grain_state(zirta_global& g, const SnowBounds& b, bool snowfall) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    const double S = s.SD, So = s.SDOLD, W = s.MAXWET, Wo = s.MAXWETOLD;
    const double TS = s.TIMESTP;

    // 1-2. Temperature gradient across the pack (K/m) and liquid water content.
    double G = 0.0, theta = 0.0;
    if (S > eps) {
        G = std::fabs(b.top - b.ground) / (0.01 * S);
        theta = 100.0 * s.SWI * W / S;
    }
    if (std::fabs(s.RHO) <= eps) s.RHO = 0.3;

    // 3. Grains move between the dry and the wetted part as the wetted depth changes.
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

    // 4-5. Growth and the mean grain diameter.
    s.VD += dry_volume_growth * TS;
    if (theta > eps) s.VW += (dry_volume_growth + 4.22e-13 * theta * theta * theta) * TS;
    const double V = S > eps ? std::max(0.0, (W * s.VW + (S - W) * s.VD) / S) : 0.0;
    if (V > eps) s.D = 2.0 * std::cbrt(three_over_four_pi * V);

    // 6-7. Permeability (cm²) and the flux coefficient of the kinematic wave law.
    const double k = (s.D <= 0.0 || 7.8 * s.RHO > 50.0) ? 0.077 : 0.077 * s.D * s.D * std::exp(-7.8 * s.RHO);
    if (k > eps) s.KAPPA = s.N * (std::pow(k, 1.0 / s.N) / s.PHIE) * std::pow(54700.0, 1.0 / s.N);

    // 8. New snow of the record.
    double dn = 0.0, sn = 0.0, NS = 0.0;
    if (snowfall) {
        const double U = g.met(t, met_col::wind_speed);
        dn = clamp(1.29 - 0.17 * U, 0.2, 1.0);
        sn = clamp(0.38 + 0.08 * U, 0.5, 0.9);
        NS = 100.0 * std::cos(g.sloper) * (g.dmet1(t, forcing_slot::precip) + g.dmet1(t, forcing_slot::precip2));
    }

    // 9. Metamorphism of the old grains.
    double dd = s.DEND, ss = s.SPH;
    const double dtd = TS / 1440.0;
    const double E = std::exp(-6000.0 / ((b.ground + b.top) / 2.0));
    if (theta > eps) {
        const double wet = 0.0625 * dtd * theta * theta * theta;
        if (dd > eps && ss < 1.0) dd -= wet;
        else if (ss < 1.0) ss += wet;
    } else if (dd > eps) {
        if (G <= 5.0) {
            dd -= 2e8 * dtd * E;
            ss += 1e9 * dtd * E;
        } else {
            const double x = 2e8 * dtd * E * std::pow(G, 0.4);
            dd -= x;
            ss += x;
        }
    } else {
        dd = 0.0;
        if (G <= 5.0) ss += 1e9 * dtd * E;
        else ss = ss > eps ? ss + 2e8 * dtd * E * std::pow(G, 0.4) : 0.0;
    }
    dd = clamp(dd, 0.0, 1.0);
    ss = clamp(ss, 0.0, 1.0);

    // 10. Mixed with the new snow by water equivalent.
    if (S + NS > eps) {
        const double M = NS + S * s.RHO;
        dd = over(dn * NS + S * s.RHO * dd, M);
        ss = over(sn * NS + S * s.RHO * ss, M);
    } else {
        dd = ss = 0.0;
    }
    s.DEND = round(clamp(dd, 0.0, 1.0), 15);
    s.SPH = round(clamp(ss, 0.0, 1.0), 15);

    // 11-13. Dry growth under a temperature gradient.
    const double T = b.top - tfreeze;
    const double fT = T < -40.0 ? 0.0 : T <= -22.0 ? 0.011 * (T + 40.0) : T <= -6.0 ? 0.2 + 0.05 * (T + 22.0) : 1.0 - 0.05 * T;
    const double rho = s.RHO;
    const double fR = rho <= 0.15 ? 1.0 : rho <= 0.4 ? 1.0 - 0.004 * (1000.0 * rho - 150.0) : 0.0;
    const double fG = G < 15.0   ? 0.0
                      : G < 25.0 ? 0.01 * (G - 15.0)
                      : G < 40.0 ? 0.1 + 0.037 * (G - 25.0)
                      : G < 50.0 ? 0.65 + 0.02 * (G - 40.0)
                      : G < 70.0 ? 0.85 + 0.0075 * (G - 50.0)
                                 : 1.0;
    if (S <= eps) {
        s.D = 0.0;
    } else if (s.SPH < 1.0 && s.DEND <= eps) {
        const double base = s.DCOLD > eps ? s.DCOLD : s.D;
        s.D = base + 1.0417e-07 * TS * fT * fR * fG;
    }
    s.DCOLD = round(s.D, 15);
}

void satvolume(zirta_global& g) {
    SnowpackMemory& s = g.snowpack;
    const double TA = g.dmet1(g.iw, forcing_slot::air_temp) - tfreeze;  // air temperature, °C
    const double ks = s.RHO > eps
                          ? (0.023 + 2.267 * (0.0775 * s.RHO + 1.105e-6 * (1000.0 * s.RHO) * (1000.0 * s.RHO))) * 0.01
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

SnowStepAmounts getwave(zirta_global& g, int32 water_flag, const SnowBounds& b, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    const double TS = s.TIMESTP;
    SnowStepAmounts out;
    const double sd_entry = s.SD;
    auto negative_depth = [&] {
        if (s.SD < 0.0) zero_pack(s, budget);
    };

    // 1-3. Precipitation of the record: new snow, or rain held in the pack.
    double NS = 0.0, R = 0.0;
    if (type_code(g.met(t, met_col::precip2_type), precip_code::snow) ||
        type_code(g.met(t, met_col::precip_type), precip_code::snow)) {
        NS = 100.0 * std::cos(g.sloper) * (g.dmet1(t, forcing_slot::precip) + g.dmet1(t, forcing_slot::precip2));
    } else if (type_code(g.met(t, met_col::precip_type), precip_code::rain)) {
        R = 100.0 * std::cos(g.sloper) * g.dmet1(t, forcing_slot::precip);
    }
    if (R > eps) {
        s.RAIN2 += R;
        budget.rain = R;
    } else if (NS > eps) {
        const double rho_n = 0.001 * dense(g.dmet1(t, forcing_slot::air_temp), g.dmet1(t, forcing_slot::wind_speed), 4);
        const double dd = NS / rho_n;
        const double rho = (s.SD * s.RHO + NS) / (s.SD + dd);
        s.PHIE = (1.0 - rho) * (1.0 - s.SWI);
        s.SWE += NS;
        s.SD += dd;
        s.RHO = rho;
        out.add = round(dd, 15);
        budget.snowfall = NS;
        negative_depth();
    }

    // 4-5. A measured depth, or compaction under settling and overburden.
    const double measured = g.met(t, met_col::snow_depth);
    if (!is_missing(measured, g.mflag)) {
        const double x = 100.0 * measured;
        s.SD = (std::fabs(x) > eps || !(sd_entry > eps)) ? x : sd_entry;
        const double swe = s.SD * s.RHO;
        budget.measured += swe - s.SWE;
        s.SWE = swe;
    } else if (s.SD > eps) {
        const double slope = clamp(g.slope * pi_snow / 180.0, 0.0, 1.57);
        const double c3 = s.RHO > 0.1 ? std::exp(-46.0 * (s.RHO - 0.1)) : 1.0;
        const double c4 = s.MAXWET > 0.0 ? 2.0 : 1.0;
        const double dT = tfreeze - (b.ground + b.top) / 2.0;
        const double CR1 = std::fabs(0.04 * dT) >= 50.0 ? 0.0 : std::min(0.0, -2.778e-6 * c3 * c4 * std::exp(-0.04 * dT));
        const double e2 = 23.0 * s.RHO + 0.1 * dT;
        const double CR2 =
            std::fabs(e2) >= 50.0 ? 0.0 : std::min(0.0, -654.0 * std::cos(slope) * s.SWE / (3.6e7 * std::exp(e2)));
        const double dS = TS * s.SD * (round(CR1, 15) + round(CR2, 15));
        s.SD += dS;
        negative_depth();
        if (!(s.SD > eps) || !(s.SWE > eps)) {
            zero_pack(s, budget);  // a pack without depth or without water is no pack
        } else {
            const double rho_c = s.SWE / s.SD;
            if (rho_c > 0.55) {
                s.RHO = 0.55;
                s.SWI = 0.05;
                budget.cap += 0.55 * s.SD - s.SWE;
                s.SWE = 0.55 * s.SD;
            } else {
                s.RHO = rho_c;
            }
        }
        s.PHIE = (1.0 - s.RHO) * (1.0 - s.SWI);
        out.meta = -round(dS, 15);
    }

    // 6. Top ablation with the record's melt energy (J/m²): melt, or sublimation that leaves no water.
    const double cap = TS * 1e6 / 360.0;
    double melt_water = 0.0;
    const double m = g.melt(t);
    if (s.SD > 0.0 && m > 0.0) {
        // melt is the flux times the soil column's sub-step count; a point without soil nodes (open
        // water) gives the record's flux.
        const double energy = m * (g.nnodes >= 1 ? g.deltati : g.timstep * 3600.0);
        const double tm = g.tmelt(t);
        double a = 0.0;
        bool sublimating = false;
        if (g.meltfl == "s" && tm < tfreeze) {
            a = std::min({s.SD, 100.0 * energy / (s.RHO * latent_sublimation), cap});
            sublimating = true;
        } else if (g.meltfl == "m" || tm >= tfreeze) {
            a = std::min({s.SD, 100.0 * energy / (s.RHO * latent_fusion), cap});
            melt_water = s.RHO * a;
        }
        out.atop = round(a, 15);
        s.SD = std::max(0.0, s.SD - out.atop);
        if (sublimating) {
            budget.sublimation = s.RHO * out.atop;
            s.SWE -= budget.sublimation;
        }
    }
    s.AT = melt_water;
    budget.melt = melt_water;
    s.A = R + s.AT;

    // 7. Melt at the base with heat conducted up from the soil.
    if (s.SD > 0.0) {
        const double q = (water_flag == 0 && b.conductance > 0.0 && g.met(t, met_col::surface_temp) > tfreeze)
                             ? std::max(0.0, (b.below - b.ground) * b.conductance)
                             : 0.0;
        const double bm = std::min({s.SD, 100.0 * q * TS / (s.RHO * latent_fusion), cap});
        out.abot = round(bm, 15);
        s.SD = std::max(0.0, s.SD - out.abot);
        s.SWE -= s.RHO * out.abot;  // leaves the pack as water at once
        budget.melt += s.RHO * out.abot;
    }

    // 8. Drift.
    if (s.SD > eps) {
        out.dwind = round(TS * 100.0 * erosion_rate(g, b), 15);
        const double removed = std::min(s.SD, out.dwind);
        s.SD = std::max(0.0, s.SD - out.dwind);
        budget.erosion = s.RHO * removed;
        s.SWE -= budget.erosion;
    }
    s.SD = round(s.SD, 15);

    // 10. Refreezing, holding, or travel of the water reaching the pack.
    satvolume(g);

    // 11. Irreducible saturation and the water held in the pack.
    if (s.SD <= eps) {
        s.SWI = 0.05;
        s.WATERHELD = 0.0;
        s.MAXWET = 0.0;
    } else {
        const double SWI0 = s.SWI;
        const double h = type_code(g.met(t, met_col::precip_type), precip_code::rain)
                             ? 100.0 * g.dmet1(t, forcing_slot::precip)
                             : 0.0;
        const double fr = s.XF > eps ? clamp(s.XF / s.SD, 0.0, 1.0) : 0.0;
        const double sw = clamp(SWI0 + TS * (-1.388888888888889e-08 * (g.ptemp - tfreeze) - 0.00011111111111111112 * h -
                                             4.1666666666666667e-07 * fr - 4.166666666666667e-06 * s.A),
                                0.05, 0.1);
        if (s.SD > s.SDOLD && s.TOTTIM > 1.5 * TS) s.SWI = clamp((sw * s.SDOLD + 0.05 * (s.SD - s.SDOLD)) / s.SD, 0.05, 0.1);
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

    // 12. What is left travels down as a wave.
    new_wave(g, s.A);
    return out;
}

void snow_model(zirta_global& g, int32 SPRINT, int32 water_flag, int32& FIRST_SNOW, double initial_snow_density,
                double& hsaccum, double& snow_porosity, std::ostream* table) {
    SnowpackMemory& s = g.snowpack;
    const int32 t = g.iw;
    g.vsmelt = 0.0;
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
    const SnowBounds b = snow_bounds(g, water_flag);
    grain_state(g, b, snowfall);

    SnowStepAmounts am = getwave(g, water_flag, b, budget);
    double bm = am.abot > eps ? s.RHO * am.abot : 0.0;  // cm of water
    double OUT = 0.0;
    shoveout(g, OUT, budget);
    am.sdold = s.SDOLD;
    am.sd = s.SD;

    if (SPRINT == 1 && table != nullptr) {
        LineWriter w;
        w.i(static_cast<std::int64_t>(aint(g.met(t, met_col::year))), 10).x(2);
        w.f(g.met(t, met_col::day) + g.met(t, met_col::hour) / 24.0 + g.met(t, met_col::minute) / 1440.0, 10, 3);
        for (const double v : {am.sdold, am.add, am.meta, am.dwind, am.atop, am.abot, am.sd, am.sd - am.sdold}) w.f(v, 15, 8);
        w.a(g.meltfl.view(), 5);
        w.f(s.D, 15, 8).f(s.SWE, 15, 8).f(s.SD > eps ? s.MAXWET / s.SD : 0.0, 15, 8);
        *table << w.str() << '\n';
    }

    if (s.SD < thin_pack) {  // a pack this thin melts away: all its water leaves it
        bm += store(s);
        empty_pack(s);
    }

    // End-of-step rounding.
    const double store_unrounded = store(s);
    for (double* v : {&s.N, &s.PHIE, &s.SD, &s.SWE, &s.SWI, &s.XF, &s.A, &s.AT, &s.WATERHELD, &s.MAXWET, &s.RHO,
                      &s.KAPPA, &s.RAIN2, &s.D, &s.TOTTIM, &s.TEMPHIST, &s.DEND, &s.SPH, &s.VD, &s.VW, &s.MAXWETOLD})
        *v = round(*v, 10);
    for (auto& v : s.WAVE.v) v = round(v, 10);

    hsaccum = round(0.01 * s.SD, 10);
    FIRST_SNOW = 1;
    g.dsnow = 0.01 * s.D;
    g.atopf = round(0.01 * am.atop, 10);
    g.sdens(t) = 1000.0 * s.RHO;
    snow_porosity = s.PHIE;
    g.refreeze = (s.SDOLD > eps || s.SD > eps) ? trunc15(s.RHO * (am.atop + am.abot) * 0.01) : 0.0;
    const double handed = round(bm, 10) + OUT;
    g.vsmelt = round(0.01 * handed, 10);
    g.slushy(t) = (s.SD > eps && s.MAXWET / s.SD > slush_fraction) ? 1 : 0;
    copy_out(g);

    budget.outflow = 100.0 * g.vsmelt;
    budget.store_after = store(s);
    budget.rounding = (budget.store_after - store_unrounded) + (budget.outflow - (bm + OUT));
    s.amounts = am;
    s.budget = budget;
}

void snowpack_into_water(zirta_global& g, int32& FIRST_SNOW, double initial_snow_density, double& hsaccum) {
    SnowpackMemory& s = g.snowpack;
    if (FIRST_SNOW == 0) snow_start(g, initial_snow_density, hsaccum);
    FIRST_SNOW = 1;
    SnowWaterBudget budget;
    budget.store_before = store(s);
    const double water = store(s);
    empty_pack(s);
    g.vsmelt = round(0.01 * water, 10);
    budget.outflow = 100.0 * g.vsmelt;
    budget.rounding = budget.outflow - water;
    hsaccum = 0.0;
    g.sdens(g.iw) = 0.0;
    g.slushy(g.iw) = 0;
    copy_out(g);
    s.amounts = {};
    s.budget = budget;
}

}  // namespace zirta
