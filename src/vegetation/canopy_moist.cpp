#include "vegetation/canopy_moist.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {
constexpr double light_snow = 0.156;          // g/cm³: below, the conductivity law of light snow
constexpr double canopy_air_mixing = 0.65;    // share of foliage in the air between the leaves

// Root-water factors of the soil nodes, the transpiration limit, and the relative soil water W
// available to the roots (0 without soil nodes). Returns W; swp the sum of wilting-point contents.
double root_water(zirta_global& g, double& swp) {
    const std::int32_t vt = g.vegh_type;
    double sf = 0.0, sfc = 0.0, srt = 0.0;
    swp = 0.0;
    for (std::int32_t k = 1; k <= g.nnodes; ++k) {
        const double theta = g.soil_moist(k), tw = g.nsoilp(k, soil_col::wilting),
                     tf = g.nsoilp(k, soil_col::field_capacity), r = g.rk(vt, k);
        if (g.stt(k) <= tfreeze) {
            g.frh(k) = 0.0;
        } else if (tf - tw != 0.0) {
            g.frh(k) = std::max(0.0, std::min(1.0, round((1.0 - (theta - tw) / (tf - tw)) * r, 20)));
        } else {
            // No range between wilting point and field capacity: the roots take water only below it.
            g.frh(k) = theta < tw ? std::min(1.0, r) : 0.0;
        }
        sf += g.frh(k);
        swp += tw;
        sfc += tf;
        srt += r * theta;
    }
    g.trmhm = round(1.5e-7 * g.sigfh * sf, 20);
    if (!(sfc - swp != 0.0)) return 0.0;
    return std::max(0.0, std::min(1.0, (srt - swp) / (sfc - swp)));
}
}  // namespace

double stomatal_radiation_factor(double sol) {
    return std::min(1.0, (0.004 * sol + 0.005) / ((0.004 * sol + 1.0) * 0.81));
}

double held_snow_conductivity(double r) {
    if (r < light_snow) return std::min(1.0, std::max(0.023, 0.234 * r + 0.023));
    return std::min(1.0, std::max(0.138, (3.233 * r - 1.01) * r + 0.138));
}

bool liquid_code(double code) { return aint(code) == precip_code::rain || aint(code) == precip_code::other_liquid; }
bool snow_code(double code) { return aint(code) == precip_code::snow; }

void canopy_moist(zirta_global& g, std::int32_t n, double& PGROUND, double& PGROUND1, double& EVAPC,
                  const LayerReal& LAI, LayerReal& RL, LayerReal& RA, const LayerReal& X, const LayerReal& FUL,
                  LayerReal& EF, LayerReal& DEF, LayerReal& CHF, LayerReal& SIGFHI, const LayerReal& RH_PROF,
                  const LayerReal& TAI, LayerReal& PHEAT, LayerReal& DPHEAT, LayerReal& STCL, LayerReal& STCS) {
    const std::int32_t t = g.iw;
    const std::int32_t vt = g.vegh_type;
    auto vp = [&](int k) { return g.veg_prp(vt, k); };
    CanopyWater& w = g.canopy.water;

    // Start of the call: the stores of the start of the record.
    w = CanopyWater{};
    EVAPC = 0.0;
    for (LayerReal* a : {&SIGFHI, &RL, &RA, &EF, &DEF, &CHF, &PHEAT, &DPHEAT}) a->fill(0.0);
    STCL = g.storcl;
    STCS = g.storcs;
    LayerReal xdrip{}, xdrip1{};  // drip and unloading of the exchange step: straight to the ground

    // Saturation over ice under snow or ice; the heat capacities of rain and of falling snow.
    const std::int32_t ICEFLAG =
        (g.hsaccum > eps || g.hi > eps || g.storcs(1) + g.storcs(2) + g.storcs(3) > eps) ? 1 : 0;
    const double P = g.met(t, met_col::pressure);
    const double TWB0 = sp_humid(ICEFLAG, P, g.dmet1(t, forcing_slot::air_temp), g.dmet1(t, forcing_slot::rel_humidity) * 0.01, 0.0).tw;
    const double RHOW = dense(TWB0, 0.0, material::water), CW = spheats(TWB0, material::water);
    const double code1 = g.met(t, met_col::precip_type), code2 = g.met(t, met_col::precip2_type);
    double RHOS = 550.0, CS = 2050.0;
    if (snow_code(code1) || snow_code(code2)) {
        RHOS = dense(TWB0, g.dmet1(t, forcing_slot::wind_speed), material::new_snow);
        CS = spheats(TWB0, material::ice);
    }
    const double DT = 3600.0 * g.timstep;

    // Capacities and covers. Held snow is counted as its water equivalent, like everything it
    // exchanges (the snow it intercepts, unloads and melts, its sublimation); the foliage holds the
    // volume of its water capacity, so its snow capacity in water grows as the snow gets lighter.
    for (std::int32_t i = 1; i <= n; ++i) {
        const double max_wet = (LAI(i) + vp(vegp::stem_area)) * vp(vegp::interception);  // mm
        w.MAX_WETL(i) = round(0.001 * max_wet, 20);
        w.MAX_WETS(i) = round(max_wet * ((RHOW / RHOS) * 0.001), 20);
        SIGFHI(i) = round(g.laif(i) * g.sigfh, 20);
    }

    // Density of the held snow in g/cm³, for its conductivity.
    const double R = RHOS * 0.001;

    // Streams that do not enter the top layer reach the ground in their own phase.
    double bypass = 0.0, bypass1 = 0.0;
    double top = 0.0, top1 = 0.0;
    if (liquid_code(code1)) {
        top = g.dmet1(t, forcing_slot::precip);
    } else if (snow_code(code1)) {
        top1 = g.dmet1(t, forcing_slot::precip);
    } else if (snow_code(code2)) {
        top1 = g.dmet1(t, forcing_slot::precip2);
    }
    const bool second_entered = !liquid_code(code1) && !snow_code(code1) && snow_code(code2);
    if (!second_entered) {
        if (liquid_code(code2)) bypass += g.dmet1(t, forcing_slot::precip2);
        else if (snow_code(code2)) bypass1 += g.dmet1(t, forcing_slot::precip2);
    }

    // Down through the layers: each passes on what it did not intercept and what drips from it.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (i == 1) {
            w.PRECIP(1) = top;
            w.PRECIP1(1) = top1;
        } else {
            w.PRECIP(i) = std::max(0.0, w.PRECIP(i - 1) - w.INTERC(i - 1) + w.DRIP(i - 1));
            w.PRECIP1(i) = std::max(0.0, w.PRECIP1(i - 1) - w.INTERC1(i - 1) + w.DRIP1(i - 1));
        }
        w.PRECIP(i) = round(w.PRECIP(i), 20);
        w.PRECIP1(i) = round(w.PRECIP1(i), 20);
        const double C = std::min(50.0, round(0.5 * (LAI(i) + vp(vegp::stem_area)), 20));
        const double caught = SIGFHI(i) * (1.0 - std::exp(-C));
        if (w.PRECIP(i) > 0.0) {
            w.INTERC(i) = std::max(0.0, std::min(w.MAX_WETL(i), w.PRECIP(i) * caught));
        } else if (w.PRECIP1(i) > 0.0) {
            w.INTERC1(i) = std::max(0.0, std::min(w.MAX_WETS(i), w.PRECIP1(i) * caught));
        }
        w.INTERC(i) = round(w.INTERC(i), 20);
        w.INTERC1(i) = round(w.INTERC1(i), 20);

        // Held snow: unloading beyond the capacity, then melt in layer air above 0 °C.
        double S = STCS(i) + w.INTERC1(i);
        if (S > w.MAX_WETS(i)) {
            w.DRIP1(i) = S - w.MAX_WETS(i);
            S = w.MAX_WETS(i);
        }
        S = round(S, 20);
        if (S < least_snow_store) {
            w.dropped += S;
            S = 0.0;
        }
        if (S > 0.0) {
            // The layer air's heat conducted through the held snow, of depth S ρw/ρs, melts it.
            const double K = held_snow_conductivity(R);
            const double depth = S * (RHOW / RHOS);
            const double melt = TAI(i) * DT * (K / depth) / (lfusion * RHOW);
            w.MELTC(i) = round(std::max(0.0, std::min(S, melt)), 20);
            S -= w.MELTC(i);
        }
        S = round(S, 20);
        if (S < least_snow_store) {
            w.dropped += S;
            S = 0.0;
        }
        STCS(i) = S;

        // Held water: drip beyond the capacity.
        double L = STCL(i) + w.INTERC(i) + w.MELTC(i);
        if (L > w.MAX_WETL(i)) {
            w.DRIP(i) = L - w.MAX_WETL(i);
            L = w.MAX_WETL(i);
        }
        w.DRIP(i) = round(w.DRIP(i), 20);
        L = round(L, 20);
        if (L < least_liquid_store) {
            w.dropped += L;
            L = 0.0;
        }
        STCL(i) = L;
    }
    // Unloading of the record, to 20 decimals.
    for (std::int32_t i = 1; i <= n; ++i) w.DRIP1(i) = round(w.DRIP1(i), 20);

    // Exchange step. Root water, the radiation factor of the stomatal resistance.
    double SWP = 0.0;
    const double W = root_water(g, SWP);
    const double WI = W > eps ? 1.0 / W : W;
    const double SOL = g.dmet1(t, forcing_slot::solar);
    const double GS = WI / stomatal_radiation_factor(SOL);
    // Vapour pressure of the surface below the canopy, at the record's humidity.
    const double EX = vap_press_at(above_soil_temperature(g), g.hm > eps, g.met(t, met_col::rel_humidity) * 0.01, P);
    double RPP = 0.0, DELTA = 1.0, FWET = 0.0, FTR = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double U = FUL(i), s = SIGFHI(i);
        const SpHumid air = sp_humid(ICEFLAG, P, TAI(i) + tfreeze, RH_PROF(i) * 0.01, 0.0);
        const double QA = air.r, EA = air.e, TWB = air.tw;
        const SpHumid leaf =
            sp_humid(ICEFLAG, P, X(i) + tfreeze, 1.0, 0.0, nullptr, MoistAirOutputs::air_without_wet_bulb);
        const double QS = leaf.r, DQS = leaf.drdt, ES = leaf.e;
        const double V = 0.0003 * (ES - EA);
        const double FV = (ES == EA || std::fabs(V) >= 50.0) ? 1.0 : std::exp(V);
        RL(i) = LAI(i) > eps ? round(std::max(0.0, ((vp(vegp::rs_min) / LAI(i)) * GS) * FV), 20) : 0.0;

        const double TAF = (TAI(i) + tfreeze) * (1.0 - canopy_air_mixing * g.sigfh) +
                           (X(i) + tfreeze) * canopy_air_mixing * g.sigfh;
        const double RHOA = round((EX / rvapour + (100.0 * P - EX) / rdryair) / TAF, 20);
        double G2 = 0.0;
        if (U > eps) {
            G2 = 1.0 + 0.3 / U;
            RA(i) = round(1.0 / (U * G2), 20);
        } else {
            RA(i) = 0.0;
        }
        // Transfer coefficient of the layer's foliage: the leaf coefficient times the cover and the wind factor.
        const double CH = round(leaf_transfer * g.sigfh * G2, 20);
        if (RL(i) + RA(i) > eps) RPP = RA(i) / (RL(i) + RA(i));
        RPP = std::min(1.0, std::max(0.0, round(RPP, 20)));

        // Air between the leaves, and the vapour flux of the foliage (m of water per second).
        const double D = 1.0 - (1.0 - RPP) * canopy_air_mixing * s;
        const double QAF = ((1.0 - canopy_air_mixing * s) * QA + QS * canopy_air_mixing * s * RPP) / D;
        const double RW = dense(TWB, D, material::water);
        double E = ((CH * (U * LAI(i))) * (RHOA / RW)) * (QAF - RPP * QS);
        if ((RPP * QS >= QAF || g.trmhm <= eps) && WI > SWP && E <= eps) E = 0.0;
        E = round(E, 20);

        // Wet and transpiring shares of the foliage.
        if (RL(i) + RA(i) > eps) {
            if (STCS(i) > 0.0) DELTA = std::pow(STCS(i) / w.MAX_WETS(i), 2.0 / 3.0);
            else if (STCL(i) > 0.0) DELTA = std::pow(STCL(i) / w.MAX_WETL(i), 2.0 / 3.0);
            FWET = 1.0 - (RL(i) / (RL(i) + RA(i))) * (1.0 - DELTA);
            FTR = (1.0 - DELTA) * (RA(i) / (RL(i) + RA(i)));
        }
        FTR = round(std::min(1.0, std::max(0.0, FTR)), 20);
        FWET = round(std::min(1.0, std::max(0.0, FWET)), 20);
        const double TR = round(std::min(g.trmhm, E * FTR), 20);
        const double EW = round(E * FWET, 20);

        // The held water or snow evaporates (EW − TR < 0) or gains condensate.
        auto exchange = [&](double& store, double least, double cap, double& drip, double& direct) {
            const double gain = DT * (EW - TR);
            double sn = store + gain;
            w.air_gain += gain;
            if (sn < least) {
                w.dropped += sn;
                sn = 0.0;
            }
            if (sn > cap) {
                drip += sn - cap;
                direct += sn - cap;
                sn = cap;
            }
            store = sn;
        };
        if (STCS(i) > eps) exchange(STCS(i), least_snow_store, w.MAX_WETS(i), w.DRIP1(i), xdrip1(i));
        else if (STCL(i) > eps) exchange(STCL(i), least_liquid_store, w.MAX_WETL(i), w.DRIP(i), xdrip(i));
        w.DRIP(i) = std::max(0.0, round(w.DRIP(i), 20));
        STCL(i) = std::max(0.0, round(STCL(i), 20));
        STCS(i) = std::max(0.0, round(STCS(i), 20));
        w.DRIP1(i) = std::max(0.0, round(w.DRIP1(i), 20));

        EF(i) = round((U * LAI(i)) * RHOA * CH * (QAF - RPP * QS), 20);
        DEF(i) = round(DQS * LAI(i) * U * ((canopy_air_mixing * s) / D - 1.0) * RHOA * CH * RPP, 20);
        EVAPC += EF(i) * FWET;
        CHF(i) = std::fabs(LAI(i)) <= eps
                     ? 0.0
                     : std::max(0.0, round(1.1 * LAI(i) * U * RHOA * CH * spheats(TAF, material::air), 20));

        // Heat of the intercepted precipitation, arriving at the wet-bulb temperature of the layer air
        // (the snow's mass is its water equivalent times the density of water).
        const double HC = w.INTERC(i) * (RHOW * CW) + w.INTERC1(i) * (RHOW * CS);
        PHEAT(i) = round(0.01 * s * HC * ((TWB - tfreeze) - X(i)), 20);
        DPHEAT(i) = round(-0.01 * s * HC, 20);
    }

    // To the ground: what passes the bottom layer, the exchange step's drip of the layers above
    // it, and the streams the canopy does not take.
    double upper = 0.0, upper1 = 0.0;
    for (std::int32_t i = 1; i < n; ++i) {
        upper += xdrip(i);
        upper1 += xdrip1(i);
    }
    PGROUND = round(std::max(0.0, w.PRECIP(n) - w.INTERC(n) + w.DRIP(n)) + upper + bypass, 20);
    PGROUND1 = round(std::max(0.0, w.PRECIP1(n) - w.INTERC1(n) + w.DRIP1(n)) + upper1 + bypass1, 20);
    EVAPC = round(EVAPC, 15);
}

}  // namespace zirta
