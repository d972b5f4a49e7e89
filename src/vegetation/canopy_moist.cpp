#include "vegetation/canopy_moist.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "vegetation/leaf_exchange.hpp"
#include "vegetation/root_water.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {
constexpr double light_snow = 0.156;          // g/cm³: below, the conductivity law of light snow
constexpr double canopy_air_mixing = 0.65;    // share of foliage in the air between the leaves

// Root-water factors of the soil nodes (each node's share of the roots times the share of its water
// above the wilting point, none from a frozen node) and the transpiration limit (the most the roots can
// give). Returns the water available to the roots as the stomata feel it (root_zone_water).
double root_water(zirta_global& g) {
    const std::int32_t vt = g.vegh_type;
    double sf = 0.0;
    for (std::int32_t k = 1; k <= g.nnodes; ++k) {
        g.frh(k) = std::min(1.0, round(g.rk(vt, k) * root_availability(g, k), 20));
        sf += g.frh(k);
    }
    g.trmhm = round(full_root_rate * g.sigfh * sf, 20);
    return root_zone_water(g, vt);
}

// The air above the canopy as the interception and exchange read it through the record.
struct RecordAir {
    std::int32_t ICEFLAG;  // 1: saturation over ice (snow or ice on the ground, or snow on the foliage)
    double P;              // air pressure (hPa)
    double RHOW, CW;       // density (kg/m³) and specific heat (J/(kg K)) of rain, at the wet-bulb temperature
    double RHOS, CS;       // of the falling snow; 550 kg/m³ and 2050 J/(kg K) when none falls
    double DT;             // length of the record (s)
};

// Saturation over ice under snow or ice; the heat capacities of rain and of falling snow. Reads the
// record's forcing above the canopy, the snow and ice on the ground and the stores of the start of
// the record.
RecordAir record_air(const zirta_global& g) {
    const std::int32_t t = g.iw;
    RecordAir a{};
    a.ICEFLAG = canopy_ice_flag(g);
    a.P = g.met(t, met_col::pressure);
    const double TWB0 =
        sp_humid(a.ICEFLAG, a.P, g.dmet1(t, forcing_slot::air_temp), g.dmet1(t, forcing_slot::rel_humidity) * 0.01, 0.0)
            .tw;
    a.RHOW = dense(TWB0, 0.0, material::water);
    a.CW = spheats(TWB0, material::water);
    a.RHOS = 550.0;
    a.CS = 2050.0;
    if (snow_code(g.met(t, met_col::precip_type)) || snow_code(g.met(t, met_col::precip2_type))) {
        a.RHOS = dense(TWB0, g.dmet1(t, forcing_slot::wind_speed), material::new_snow);
        a.CS = spheats(TWB0, material::ice);
    }
    a.DT = 3600.0 * g.timstep;
    return a;
}

// The record's precipitation as it meets the canopy (m of water): the liquid and the snow entering
// the top layer, and the streams that do not enter it, which reach the ground in their own phase.
struct Streams {
    double top = 0.0, top1 = 0.0;
    double bypass = 0.0, bypass1 = 0.0;
};

// Only the first amount enters, or the second when it is snow and the first is neither liquid nor
// snow. Reads the record's amounts and type codes.
Streams precipitation_streams(const zirta_global& g) {
    const std::int32_t t = g.iw;
    const double code1 = g.met(t, met_col::precip_type), code2 = g.met(t, met_col::precip2_type);
    Streams s;
    if (liquid_code(code1)) {
        s.top = g.dmet1(t, forcing_slot::precip);
    } else if (snow_code(code1)) {
        s.top1 = g.dmet1(t, forcing_slot::precip);
    } else if (snow_code(code2)) {
        s.top1 = g.dmet1(t, forcing_slot::precip2);
    }
    const bool second_entered = !liquid_code(code1) && !snow_code(code1) && snow_code(code2);
    if (!second_entered) {
        if (liquid_code(code2)) s.bypass += g.dmet1(t, forcing_slot::precip2);
        else if (snow_code(code2)) s.bypass1 += g.dmet1(t, forcing_slot::precip2);
    }
    return s;
}

// Capacities and covers of the layers. A layer holds water on its own leaf and stem area (the
// layer's share of the stand's stems, as its light and heat exchange take it), so the layers
// together hold what the stand's leaf and stem area holds. Held snow is counted as its water
// equivalent, like everything it exchanges (the snow it intercepts, unloads and melts, its
// sublimation); the foliage holds the volume of its water capacity, so its snow capacity in water
// grows as the snow gets lighter. Reads the class row, laif and sigfh. Writes w.MAX_WETL, w.MAX_WETS
// and ex.SIGFHI of the active layers.
void layer_capacities(const zirta_global& g, const CanopyMoistInputs& in, const RecordAir& a, CanopyWater& w,
                      CanopyExchange& ex) {
    const double per_area = g.veg_prp(g.vegh_type, vegp::interception);  // mm per unit of leaf and stem area
    for (std::int32_t i = 1; i <= in.n; ++i) {
        const double max_wet = (in.LAI(i) + in.SAI(i)) * per_area;  // mm
        w.MAX_WETL(i) = round(0.001 * max_wet, 20);
        w.MAX_WETS(i) = round(max_wet * ((a.RHOW / a.RHOS) * 0.001), 20);
        ex.SIGFHI(i) = round(g.laif(i) * g.sigfh, 20);
    }
}

// A store below the smallest amount the foliage keeps leaves it: it falls as drip or unloading.
double keep_at_least(double store, double least, double& fall) {
    if (store < least) {
        fall += store;
        return 0.0;
    }
    return store;
}

// Down through the layers: each intercepts up to its capacity, unloads held snow beyond its capacity,
// melts held snow in layer air above 0 °C and drips held water beyond its capacity, and passes on
// what it did not intercept and what drips from it; a layer catches by its own leaf and stem area.
// Reads the layers' cover SIGFHI and w's capacities and start-of-record stores. Writes w's stores,
// arrivals, interception, drip, unloading and melt.
void intercept(const CanopyMoistInputs& in, const RecordAir& a, const Streams& s, const LayerReal& SIGFHI,
               CanopyWater& w) {
    const double R = a.RHOS * 0.001;  // density of the held snow (g/cm³), for its conductivity
    for (std::int32_t i = 1; i <= in.n; ++i) {
        if (i == 1) {
            w.PRECIP(1) = s.top;
            w.PRECIP1(1) = s.top1;
        } else {
            w.PRECIP(i) = std::max(0.0, w.PRECIP(i - 1) - w.INTERC(i - 1) + w.DRIP(i - 1));
            w.PRECIP1(i) = std::max(0.0, w.PRECIP1(i - 1) - w.INTERC1(i - 1) + w.DRIP1(i - 1));
        }
        w.PRECIP(i) = round(w.PRECIP(i), 20);
        w.PRECIP1(i) = round(w.PRECIP1(i), 20);
        const double C = std::min(50.0, round(0.5 * (in.LAI(i) + in.SAI(i)), 20));
        const double caught = SIGFHI(i) * (1.0 - std::exp(-C));
        if (w.PRECIP(i) > 0.0) {
            w.INTERC(i) = std::max(0.0, std::min(w.MAX_WETL(i), w.PRECIP(i) * caught));
        } else if (w.PRECIP1(i) > 0.0) {
            w.INTERC1(i) = std::max(0.0, std::min(w.MAX_WETS(i), w.PRECIP1(i) * caught));
        }
        w.INTERC(i) = round(w.INTERC(i), 20);
        w.INTERC1(i) = round(w.INTERC1(i), 20);

        // Held snow: unloading beyond the capacity, then melt in layer air above 0 °C.
        double S = w.STCS(i) + w.INTERC1(i);
        if (S > w.MAX_WETS(i)) {
            w.DRIP1(i) = S - w.MAX_WETS(i);
            S = w.MAX_WETS(i);
        }
        S = keep_at_least(round(S, 20), least_snow_store, w.DRIP1(i));
        if (S > 0.0) {
            // The layer air's heat conducted through the held snow, of depth S ρw/ρs, melts it.
            const double K = held_snow_conductivity(R);
            const double depth = S * (a.RHOW / a.RHOS);
            const double melt = in.TAI(i) * a.DT * (K / depth) / (lfusion * a.RHOW);
            w.MELTC(i) = round(std::max(0.0, std::min(S, melt)), 20);
            S -= w.MELTC(i);
        }
        w.STCS(i) = keep_at_least(round(S, 20), least_snow_store, w.DRIP1(i));

        // Held water: drip beyond the capacity.
        double L = w.STCL(i) + w.INTERC(i) + w.MELTC(i);
        if (L > w.MAX_WETL(i)) {
            w.DRIP(i) = L - w.MAX_WETL(i);
            L = w.MAX_WETL(i);
        }
        w.DRIP(i) = round(w.DRIP(i), 20);
        w.STCL(i) = keep_at_least(round(L, 20), least_liquid_store, w.DRIP(i));
    }
    for (std::int32_t i = 1; i <= in.n; ++i) w.DRIP1(i) = round(w.DRIP1(i), 20);
}

// The held water or snow of a layer takes the record's exchange with the air, gain (m of water):
// it evaporates (gain < 0, never more than the store holds: the caller sees to it) or takes
// condensate. What then exceeds the capacity cap, or is left below the smallest store kept, drips or
// unloads straight to the ground (drip, and direct for what passes the layers below). Writes store,
// drip, direct and w.air_gain.
void store_exchange(double gain, double& store, double least, double cap, double& drip, double& direct, CanopyWater& w) {
    double sn = store + gain;
    w.air_gain += gain;
    double fall = 0.0;
    sn = keep_at_least(sn, least, fall);
    if (sn > cap) fall += sn - cap, sn = cap;
    drip += fall;
    direct += fall;
    store = sn;
}

// The air a layer's leaves exchange with: the layer air's specific humidity QA, vapour pressure EA and
// wet-bulb temperature TWB, saturation at the leaves (QS, its slope DQS, ES), the vapour pressure
// deficit's factor FV of the stomata (V its exponent), the air between the leaves TAF (K) and its
// density RHOA. EX: the vapour pressure of the surface below the canopy.
struct LeafAir {
    double QA, EA, TWB, QS, DQS, ES, V, FV, TAF, RHOA;
};

LeafAir leaf_air(const zirta_global& g, const CanopyMoistInputs& in, const RecordAir& a, std::int32_t i, double EX) {
    const double P = a.P, X = in.X(i);
    LeafAir l{};
    const SpHumid air = sp_humid(a.ICEFLAG, P, in.TAI(i) + tfreeze, in.RH_PROF(i) * 0.01, 0.0);
    l.QA = air.r, l.EA = air.e, l.TWB = air.tw;
    const SpHumid leaf = sp_humid(a.ICEFLAG, P, X + tfreeze, 1.0, 0.0, nullptr, MoistAirOutputs::air_without_wet_bulb);
    l.QS = leaf.r, l.DQS = leaf.drdt, l.ES = leaf.e;
    l.V = 0.0003 * (l.ES - l.EA);
    l.FV = (l.ES == l.EA || std::fabs(l.V) >= 50.0) ? 1.0 : std::exp(l.V);
    l.TAF = (in.TAI(i) + tfreeze) * (1.0 - canopy_air_mixing * g.sigfh) + (X + tfreeze) * canopy_air_mixing * g.sigfh;
    l.RHOA = round((EX / rvapour + (100.0 * P - EX) / rdryair) / l.TAF, 20);
    return l;
}

// Resistances of layer i's leaves (s/m): stomatal RL (closed stomata: infinite; no leaves: 0) and
// boundary layer RA, into ex, and the stomatal share RPP = RA/(RL + RA) of a dry leaf's resistance,
// which keeps its value from the layer above where it is not recomputed. Returns the leaves' transfer
// coefficient CH. The layer's leaf area is an area per unit of ground, as the light and the longwave
// take it (they have no cover term): the leaves that take in the radiation exchange with the air. The
// leaves' boundary-layer resistance carries the same leaf coefficient as the low vegetation's:
// 1/(0.01 (U + 0.3)) s/m. GS: the stomata's root-water and radiation factor.
double leaf_resistances(const CanopyMoistInputs& in, const LeafAir& l, std::int32_t i, double rs_min, double GS,
                        bool closed, CanopyExchange& ex, double& RPP) {
    const double U = in.FUL(i), LAI = in.LAI(i);
    double& RL = ex.RL(i);
    double& RA = ex.RA(i);
    RL = !(LAI > eps) ? 0.0 : closed ? std::numeric_limits<double>::infinity()
                                     : round(std::max(0.0, ((rs_min / LAI) * GS) * l.FV), 20);
    double G2 = 0.0;
    if (U > eps) {
        G2 = 1.0 + 0.3 / U;
        RA = round(1.0 / (leaf_transfer * U * G2), 20);
    } else {
        RA = 0.0;
    }
    if (RL + RA > eps) RPP = RA / (RL + RA);
    RPP = std::min(1.0, std::max(0.0, round(RPP, 20)));
    return round(leaf_transfer * G2, 20);
}

// The vapour flux of layer i's leaves. Its held snow, or else its held water, covers the share DELTA
// of its leaves (none when it holds nothing). A leaf's vapour flux is that of a wet leaf,
// proportional to QAF - QS: its wet part evaporates it whole (DELTA), its dry part through its
// stomata in series with its boundary layer (the share (1 - DELTA) RPP, FTR); dew and hoar frost
// settle on the whole leaf. The leaves evaporate where saturation at their temperature exceeds the
// layer air's humidity (the air between the leaves lies between the two): the share F of the foliage
// exchanges. The air between the leaves QAF mixes the layer air with the foliage's saturation by it
// (weight mix F/D), and E is the wet leaf's vapour flux (m of water per second).
struct LeafVapour {
    double DELTA, FTR, mix, D, QAF, E;
};

LeafVapour leaf_vapour(const CanopyMoistInputs& in, const LeafAir& l, const CanopyWater& w, const CanopyExchange& ex,
                       std::int32_t i, double RPP, double CH) {
    const double U = in.FUL(i), LAI = in.LAI(i);
    LeafVapour v{};
    v.DELTA = 0.0;
    if (w.STCS(i) > 0.0) v.DELTA = std::min(1.0, std::pow(w.STCS(i) / w.MAX_WETS(i), 2.0 / 3.0));
    else if (w.STCL(i) > 0.0) v.DELTA = std::min(1.0, std::pow(w.STCL(i) / w.MAX_WETL(i), 2.0 / 3.0));
    v.FTR = (1.0 - v.DELTA) * RPP;
    const double F = l.QS > l.QA ? v.DELTA + v.FTR : 1.0;
    v.mix = canopy_air_mixing * ex.SIGFHI(i);
    v.D = (1.0 - v.mix) + v.mix * F;
    v.QAF = ((1.0 - v.mix) * l.QA + v.mix * F * l.QS) / v.D;
    const double RW = dense(l.TWB, v.D, material::water);
    v.E = round(((CH * (U * LAI)) * (l.RHOA / RW)) * (v.QAF - l.QS), 20);
    return v;
}

// What layer i's stores and the roots give of its vapour flux E. The wet part takes its share of a
// loss from the held snow or water, and the dry part the transpiration the roots give as far as they
// can (the layer's share of their limit by its leaf area, roots_share, m/s; added to g.eth). The held
// water or snow evaporates its wet share of a loss, no more than it holds; condensate settles on all
// of the foliage, into what it holds, or as dew, or as hoar frost on foliage below 0 °C. Writes w's
// stores, drip and unloading, air_gain and the sublimated and deposited snow, and xdrip, xdrip1.
struct StoresAndRoots {
    double share;  // of the flux the foliage gives: its latent heat is that of the water the stores and roots give
    bool drained;  // the store gave all it held: its wet part does not follow the foliage's temperature
    bool limited;  // the roots gave less than the dry part asks: nor does the dry part
};

StoresAndRoots stores_and_roots(zirta_global& g, const RecordAir& a, const LeafVapour& v, double X, double roots_share,
                                CanopyWater& w, std::int32_t i, LayerReal& xdrip, LayerReal& xdrip1) {
    const double E = v.E;
    const double loss = std::max(0.0, -E);  // m/s
    const double TR = round(std::min(roots_share, v.FTR * loss), 20);
    StoresAndRoots r{};
    r.limited = roots_share < v.FTR * loss;
    g.eth += TR;
    const bool snow = w.STCS(i) > eps || (!(w.STCL(i) > eps) && X < 0.0);
    double& store = snow ? w.STCS(i) : w.STCL(i);
    double gain = E > 0.0 ? a.DT * E : a.DT * v.DELTA * E;
    r.drained = gain < -store;
    if (r.drained) gain = -store;
    if (store > eps || gain > 0.0) {
        if (snow) {
            (gain < 0.0 ? w.snow_sublimated : w.snow_deposited) += std::fabs(gain);
            store_exchange(gain, w.STCS(i), least_snow_store, w.MAX_WETS(i), w.DRIP1(i), xdrip1(i), w);
        } else {
            store_exchange(gain, w.STCL(i), least_liquid_store, w.MAX_WETL(i), w.DRIP(i), xdrip(i), w);
        }
    } else {
        gain = 0.0;
    }
    r.share = loss > 0.0 ? (-gain / a.DT + TR) / loss : 1.0;
    w.DRIP(i) = std::max(0.0, round(w.DRIP(i), 20));
    w.STCL(i) = std::max(0.0, round(w.STCL(i), 20));
    w.STCS(i) = std::max(0.0, round(w.STCS(i), 20));
    w.DRIP1(i) = std::max(0.0, round(w.DRIP1(i), 20));
    return r;
}

// Layer i's vapour flux the foliage gives (EF) and its derivative with the layer's temperature (DEF):
// saturation at the leaf rises with it, the air between the leaves with it by the weight mix F/D, the
// stomatal share falls as the vapour pressure deficit at the leaf grows, and the air's density falls
// as the foliage warms the air between the leaves; the parts the store and the roots cap do not
// follow. Then the sensible heat coefficient CHF (both faces of the leaves and of the stems, whose
// area takes in the light as the leaves' does), and the heat of the intercepted precipitation
// arriving at the layer air's wet-bulb temperature (the snow's mass is its water equivalent times the
// density of water), PHEAT and DPHEAT. Writes them into ex, and adds EF to ex.EVAPC.
void layer_flux_and_heat(const zirta_global& g, const CanopyMoistInputs& in, const RecordAir& a, const LeafAir& l,
                         const LeafVapour& v, const StoresAndRoots& r, const CanopyWater& w, std::int32_t i,
                         double RPP, double CH, CanopyExchange& ex) {
    const double U = in.FUL(i), s = ex.SIGFHI(i), LAI = in.LAI(i), X = in.X(i), E = v.E;
    const double RL = ex.RL(i), RA = ex.RA(i);
    const double K = (U * LAI) * l.RHOA * CH;
    ex.EF(i) = round(r.share * (K * (v.QAF - l.QS)), 20);
    const double Pa = 100.0 * a.P;
    const double dES = l.DQS * (Pa - l.ES) * (Pa - l.ES) / (0.622 * Pa);  // Pa/K, from r = 0.622 e/(P - e)
    const bool deficit_follows = !(l.ES == l.EA || std::fabs(l.V) >= 50.0) && std::isfinite(RL) && RL + RA > eps;
    const double dRPP = E > 0.0 || !deficit_follows ? 0.0 : -RPP * (1.0 - RPP) * 0.0003 * dES;
    const double dF = (1.0 - v.DELTA) * dRPP;
    const double dK = -K * canopy_air_mixing * g.sigfh / l.TAF;
    const double A = 1.0 - v.mix, gap = v.QAF - l.QS;  // gap = A (QA - QS)/D
    const double dgap = -A * l.DQS / v.D - gap * v.mix * dF / v.D;
    auto slope = [&](double part, double dpart) { return dK * part * gap + K * dpart * gap + K * part * dgap; };
    const double follows = E > 0.0 ? slope(1.0, 0.0)
                                   : (r.drained ? 0.0 : slope(v.DELTA, 0.0)) + (r.limited ? 0.0 : slope(v.FTR, dF));
    ex.DEF(i) = round(follows, 20);
    ex.EVAPC += ex.EF(i);
    ex.CHF(i) = std::fabs(LAI) <= eps
                    ? 0.0
                    : std::max(0.0, round(leaf_sensible_coefficient(LAI, in.SAI(i), U, l.RHOA, CH,
                                                                    spheats(l.TAF, material::air)),
                                          20));
    const double HC = w.INTERC(i) * (a.RHOW * a.CW) + w.INTERC1(i) * (a.RHOW * a.CS);
    ex.PHEAT(i) = round(0.01 * s * HC * ((l.TWB - tfreeze) - X), 20);
    ex.DPHEAT(i) = round(-0.01 * s * HC, 20);
}

// Exchange step at the foliage temperatures in.X: root water, then per layer from the top the air its
// leaves exchange with, their resistances, their vapour flux, what the held water and snow and the
// roots give of it, and the flux, its derivative and the heat terms of the layer. Reads the record's
// forcing above the canopy, the soil nodes, the class row, sigfh, and w's interception and stores.
// Writes ex, w's stores, drip and unloading, air_gain, the exchange step's drip and unloading xdrip,
// xdrip1 (straight to the ground), and g.frh, g.trmhm, g.eth.
void exchange_step(zirta_global& g, const CanopyMoistInputs& in, const RecordAir& a, CanopyExchange& ex,
                   CanopyWater& w, LayerReal& xdrip, LayerReal& xdrip1) {
    const double rs_min = g.veg_prp(g.vegh_type, vegp::rs_min);
    // Root water and the radiation factor of the stomatal resistance: a root zone at its wilting point
    // closes the stomata.
    const double W = root_water(g);
    const bool closed = !(W > eps);
    const double SOL = g.dmet1(g.iw, forcing_slot::solar);
    const double GS = root_water_factor(W) / stomatal_radiation_factor(SOL);
    // Vapour pressure of the surface below the canopy, at the record's humidity.
    const double EX =
        vap_press_at(above_soil_temperature(g), g.hm > eps, g.met(g.iw, met_col::rel_humidity) * 0.01, a.P);
    double RPP = 0.0;
    // The roots give each layer its share of their limit by its leaf area (m/s), so that a layer's
    // transpiration follows its own temperature alone.
    double leaf_area = 0.0;
    for (std::int32_t i = 1; i <= in.n; ++i) leaf_area += std::max(0.0, in.LAI(i));
    g.eth = 0.0;
    for (std::int32_t i = 1; i <= in.n; ++i) {
        const LeafAir l = leaf_air(g, in, a, i, EX);
        const double CH = leaf_resistances(in, l, i, rs_min, GS, closed, ex, RPP);
        const LeafVapour v = leaf_vapour(in, l, w, ex, i, RPP, CH);
        const double roots_share = leaf_area > eps ? g.trmhm * std::max(0.0, in.LAI(i)) / leaf_area : 0.0;
        const StoresAndRoots r = stores_and_roots(g, a, v, in.X(i), roots_share, w, i, xdrip, xdrip1);
        layer_flux_and_heat(g, in, a, l, v, r, w, i, RPP, CH, ex);
    }
}
}  // namespace

std::int32_t canopy_ice_flag(const zirta_global& g) {
    return (g.hsaccum > eps || g.hi > eps || g.storcs(1) + g.storcs(2) + g.storcs(3) > eps) ? 1 : 0;
}

double stomatal_radiation_factor(double sol) {
    return std::min(1.0, (0.004 * sol + 0.005) / ((0.004 * sol + 1.0) * 0.81));
}

double held_snow_conductivity(double r) {
    if (r < light_snow) return std::min(1.0, std::max(0.023, 0.234 * r + 0.023));
    return std::min(1.0, std::max(0.138, (3.233 * r - 1.01) * r + 0.138));
}

bool liquid_code(double code) { return aint(code) == precip_code::rain || aint(code) == precip_code::other_liquid; }
bool snow_code(double code) { return aint(code) == precip_code::snow; }

void canopy_moist(zirta_global& g, const CanopyMoistInputs& in, CanopyExchange& ex, CanopyWater& w) {
    // Every call starts from the stores of the start of the record.
    ex = CanopyExchange{};
    w = CanopyWater{};
    w.STCL = g.storcl;
    w.STCS = g.storcs;

    const RecordAir a = record_air(g);
    layer_capacities(g, in, a, w, ex);
    const Streams s = precipitation_streams(g);
    intercept(in, a, s, ex.SIGFHI, w);
    LayerReal xdrip{}, xdrip1{};
    exchange_step(g, in, a, ex, w, xdrip, xdrip1);

    // To the ground: what passes the bottom layer, the exchange step's drip of the layers above
    // it, and the streams the canopy does not take.
    const std::int32_t n = in.n;
    double upper = 0.0, upper1 = 0.0;
    for (std::int32_t i = 1; i < n; ++i) {
        upper += xdrip(i);
        upper1 += xdrip1(i);
    }
    w.PGROUND = round(std::max(0.0, w.PRECIP(n) - w.INTERC(n) + w.DRIP(n)) + upper + s.bypass, 20);
    w.PGROUND1 = round(std::max(0.0, w.PRECIP1(n) - w.INTERC1(n) + w.DRIP1(n)) + upper1 + s.bypass1, 20);
    ex.EVAPC = round(ex.EVAPC, 15);
}

}  // namespace zirta
