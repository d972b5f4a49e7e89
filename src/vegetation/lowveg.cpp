#include "vegetation/lowveg.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "state/forcing_slots.hpp"
#include "state/met_columns.hpp"
#include "vegetation/canopy_moist.hpp"
#include "vegetation/leaf_exchange.hpp"
#include "vegetation/root_water.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {

bool given(double x) { return std::fabs(x - 999.0) > eps; }
double r20(double x) { return round(x, 20); }

// Column j of the point's low-vegetation row of the property table (0 for a class outside the table).
double class_value(const zirta_global& g, std::int32_t j) {
    const std::int32_t cls = g.vegl_type;
    return cls >= 1 && cls <= n_veg_classes ? g.veg_prp(cls, j) : 0.0;
}

// Roughness length and displacement height (m) the surface takes where the foliage is buried.
constexpr double buried_roughness = 0.007775;

// Precipitation type codes (precip_code::) as the callers pass them: rain, snow, the further liquid.
constexpr std::int32_t code_rain = 2, code_snow = 3, code_liquid = 4;

// Leaf area index of the class at growth factor f, held above its lower limit unless the first
// record's value was lower. No record of the run comes before its start, so the first record's value
// caps no later one, whatever the number of its season.
double class_lai(zirta_global& g, double p5, double p6, double f, bool first) {
    double lambda = std::min(p5, p6 + f * (p5 - p6));
    if (lambda < p6 && lambda < g.ilail) lambda = p6;
    if (first) g.ilail = lambda;
    return lambda;
}

bool liquid_code(std::int32_t c) { return c == code_rain || c == code_liquid; }

// What the foliage changes of the record's precipitation reaching the ground, over the covered share
// (m of water per unit of ground): it takes what it caught (caught) from the stream it caught it from,
// and gives what it lets fall (drip and unloading, fallen) to one stream, so that no record gains a
// second kind of precipitation: to the record's snow stream when it has one (the snowpack takes every
// stream of a snowy record as new snow), else to its liquid stream, else, on a dry record, as rain in
// slot 6 or, when it is mostly snow, as snow in slot 7. The forcing vector v (rates over the record)
// changes at once. With keeps_record (the land column) the record's type codes name a new stream at
// once, as the column's surface water reads them, and the change is kept for the record's row of dmet1
// (lowveg_ground_row).
void ground_streams(zirta_global& g, std::int32_t code_a, std::int32_t code_b, double caught, double fallen,
                    bool mostly_snow, double record, bool keeps_record, Forcing& v) {
    using namespace forcing_slot;
    if (!(record > 0.0)) return;  // a record of no length passes nothing
    const std::int32_t caught_slot = liquid_code(code_a) || code_a == code_snow ? precip : precip2;
    const std::int32_t fallen_slot = code_a == code_snow ? precip
                               : code_b == code_snow ? precip2
                               : liquid_code(code_a) ? precip
                               : liquid_code(code_b) ? precip2
                               : mostly_snow         ? precip2
                                                     : precip;
    Fixed1<double, 2> change{};  // slots 6 and 7
    change(caught_slot - precip + 1) -= caught;
    change(fallen_slot - precip + 1) += fallen;
    if (keeps_record) {
        g.lowveg.ground_precip = change(1);
        g.lowveg.ground_precip2 = change(2);
    }
    for (std::int32_t slot : {precip, precip2}) {
        const double c = change(slot - precip + 1);
        if (c == 0.0) continue;
        v(slot) = std::max(0.0, round(v(slot) + c / record, 15));
        const std::int32_t code = slot == precip ? met_col::precip_type : met_col::precip2_type;
        if (keeps_record && c > 0.0 && aint(g.met(g.iw, code)) == precip_code::none)
            g.met(g.iw, code) = slot == precip ? precip_code::rain : precip_code::snow;
    }
}

// ---- properties of the record ----

// The record's place in the run and the growth factor f.
struct SeasonOfRecord {
    bool first;  // first record of a fresh start
    double f;    // growth factor, rounded to 20 decimals
};

// Cover (fraction) and leaf area index of the record before they move halfway from the previous
// record's: short grass takes its cover from its leaf area, every other class from its cover columns
// (its leaf area index stays the previous record's until class_lai gives it); a cover given in the
// input holds through the run. Reads sigfl, lail, isigfl and the class row; writes ilail on the first record (short grass).
struct CoverAndLeaf {
    double c, lambda;
};
CoverAndLeaf cover_and_leaf(zirta_global& g, const SeasonOfRecord& r) {
    CoverAndLeaf out{0.0, g.lail};
    if (g.vegl_type == veg_class_short_grass) {
        out.lambda = class_lai(g, class_value(g, vegp::lai_max), class_value(g, vegp::lai_min), r.f, r.first);
        out.c = std::fabs(0.75 * out.lambda) < 50.0 ? 1.0 - std::exp(-0.75 * out.lambda) : g.sigfl;
    } else {
        out.c = seasonal_cover(class_value(g, vegp::cover_grown), class_value(g, vegp::cover_dormant), r.f) * 0.01;
    }
    out.c = given_for_run(g.isigfl, out.c);
    return out;
}

// No vegetation to treat: no heights, roughness, leaf area, emissivity or albedo; the cover c as it
// is (fola keeps its value). Writes hfol, hfol_tot, z0l, zd, sqrt_chnf, sigfl, lail, albf and epf.
void clear_foliage(zirta_global& g, double c) {
    g.hfol = g.hfol_tot = g.z0l = g.zd = g.sqrt_chnf = 0.0;
    g.sigfl = r20(c);
    g.lail = 0.0;
    g.albf = 0.0;
    g.epf = 0.0;
}

// Height of the vegetation: the total, and the part standing above the snow and ice (m), each moving
// halfway from the previous record's (the part above the cover only after a record without snow or
// ice). The user's height comes in metres; the class heights are in centimetres. Reads hm, iheightn
// and the previous record's snow depth and ice thickness; writes hfol_tot and hfol.
void foliage_height(zirta_global& g, const SeasonOfRecord& r) {
    const std::int32_t cls = g.vegl_type, iw = g.iw;
    const double low = class_value(g, vegp::height_dormant), high = class_value(g, vegp::height_grown);
    double H = cls == veg_class_evergreen_shrub || cls == veg_class_deciduous_shrub
                   ? low
                   : std::min(high, std::max(low, high - (1.0 - r.f) * (high - low)));
    H = given_for_run(given(g.ihfol) ? 100.0 * g.ihfol : g.ihfol, H);
    const double Hm = 0.01 * H;
    g.hfol_tot = r20(iw == 1 ? Hm : (g.hfol_tot + Hm) / 2.0);
    double h = std::max(0.0, Hm - g.hm);
    if (h >= g.iheightn) h = g.iheightn / 2.0;
    if (iw != 1 && std::fabs(g.met(iw - 1, met_col::snow_depth) + g.met(iw - 1, met_col::ice_thickness)) < eps)
        h = (h + g.hfol) / 2.0;
    g.hfol = r20(h);
}

// Roughness of the foliage above the cover. A wind-profile logarithm without a positive value leaves
// no exchange height: the foliage then counts as buried. Writes z0l, zd and sqrt_chnf.
void foliage_roughness(zirta_global& g) {
    double z0 = buried_roughness, zd = buried_roughness, sq = 0.0;
    if (g.hfol > 0.0) {
        const double z0v = std::min(class_value(g, vegp::z0_max), 0.131 * std::pow(g.hfol, 0.997));
        const double zdv = 0.701 * std::pow(g.hfol, 0.979);
        const double arg = z0v > eps ? (std::max(g.hfol, g.iheightn - g.hm) - zdv) / z0v : 0.0;
        if (arg > 1.0) {
            z0 = z0v;
            zd = zdv;
            sq = 0.4 / std::log(arg);
        }
    }
    g.z0l = r20(z0);
    g.zd = r20(zd);
    g.sqrt_chnf = r20(sq);
}

// Emissivity (a given one holds through the run) and shortwave absorptivity of the foliage by the growth factor.
struct FoliageOptics {
    double emis, absorp;
};
FoliageOptics foliage_optics(const zirta_global& g, const SeasonOfRecord& r) {
    const double p12 = class_value(g, vegp::emis_dormant), p13 = class_value(g, vegp::emis_grown);
    const double p14 = class_value(g, vegp::absorp_dormant), p15 = class_value(g, vegp::absorp_grown);
    return {given_for_run(g.iepf, std::min(p13, std::max(p12, p12 + r.f * (p13 - p12)))),
            std::min(p15, std::max(p14, p15 - (1.0 - r.f) * (p15 - p14)))};
}

// From record to record the values move halfway (the first record of a fresh start takes them as
// they are, and starts the foliage temperature, the wind among the foliage and the user's
// absorptivity); nothing stands without height. Writes ftemp and uaf (first record), sigfl, lail,
// fola, albf and epf.
void relax_foliage(zirta_global& g, double air_temperature, bool first, CoverAndLeaf cl, FoliageOptics o) {
    double c = cl.c, lambda = cl.lambda, emis = o.emis, absorp = o.absorp;
    if (first) {
        g.ftemp = air_temperature;
        g.uaf = g.met(g.iw, met_col::wind_speed);
        if (given(g.ifola)) absorp = g.ifola;
    } else {
        lambda = (lambda + g.lail) / 2.0;
        c = (c + g.sigfl) / 2.0;
        emis = (emis + g.epf) / 2.0;
        absorp = (o.absorp + g.fola) / 2.0;
    }
    // Nothing stands where the vegetation has no height above a bare ground, nor anywhere when it has
    // no height at all (the cover hm is still the previous record's, and a foliage node of no
    // thickness would join the column once that cover is gone).
    if ((g.hfol <= 0.0 && g.hm <= eps) || g.hfol_tot <= eps) c = lambda = emis = absorp = 0.0;
    const double albedo = 1.0 - absorp;
    g.sigfl = r20(c);
    g.lail = r20(lambda);
    g.fola = r20(absorp);
    g.albf = r20(albedo);
    g.epf = r20(emis);
}

// ---- exchange and interception ----

// What the foliage lets fall to the ground over the record (m of water per unit of covered ground).
struct Shed {
    double drip = 0.0, unload = 0.0;
};

// The interception pass starts from the stores the previous record left, their water spread over the
// foliage as the record's cover has it (m per unit of covered ground: a store left over a cover of 0.4
// holds a third less over 0.6); foliage that lay buried in the previous record lets them fall to the
// ground. Writes stll, stls and lowveg.held_cover; returns what falls.
Shed stores_at_record_start(zirta_global& g) {
    LowvegMemory& mem = g.lowveg;
    const double sigma = g.sigfl;
    const double spread = mem.held_cover > eps && sigma > eps ? mem.held_cover / sigma : 1.0;
    mem.held_cover = sigma;
    g.stls = g.storls * spread;
    g.stll = g.storll * spread;
    Shed fallen;
    if (g.icaseo == 4) {
        fallen.drip = g.stll;
        fallen.unload = g.stls;
        g.stll = 0.0;
        g.stls = 0.0;
    }
    return fallen;
}

// The air among the foliage: the leaf boundary-layer resistance ra (s/m, 0 in a near calm) and the
// vapour pressures of the air and of saturation at the foliage (Pa). Also sets out's transfer factor,
// air density, humidities and wet-bulb temperature, and writes uaf.
struct FoliageAir {
    double ra = 0.0, e_air = 0.0, e_sat = 0.0;
};
FoliageAir air_among_foliage(zirta_global& g, double tc, const Forcing& v, LowvegMet& out) {
    using namespace forcing_slot;
    const double sigma = g.sigfl;
    FoliageAir a;
    // Wind among the foliage and the leaf transfer coefficient.
    g.uaf = (0.83 * g.sqrt_chnf * sigma + 1.0 - sigma) * v(wind_speed);
    // In a near calm the leaves still exchange heat and vapour, by free convection and the gusts a
    // mean wind hides: they exchange as in the lightest wind the leaf transfer resolves. (Taken as
    // none below it, with no boundary-layer resistance, dry foliage neither transpired nor took a
    // latent heat coefficient in calm air, and in the sun stood 20-40 K above the air.)
    const double u_leaf = std::max(g.uaf, calm_leaf_wind);
    const double Cf = leaf_transfer * (1.0 + 0.3 / u_leaf);
    a.ra = 1.0 / (u_leaf * Cf);
    out.u_leaf = u_leaf;
    out.cf = r20(sigma * Cf);

    // Density of the air among the foliage, from the vapour pressure at the node above the soil (a
    // point without soil nodes takes the water surface's temperature).
    const double ea =
        vap_press_at(above_soil_temperature(g), g.hm > eps, v(rel_humidity) * 0.01, v(pressure));
    out.rhof = r20((ea / rvapour + (100.0 * v(pressure) - ea) / rdryair) / tc);

    // Humidity of the air and saturation at the foliage, over ice when snow or ice is about.
    const std::int32_t ice_flag = (g.hsaccum > eps || g.hi > eps || g.stls > eps) ? 1 : 0;
    const SpHumid air = sp_humid(ice_flag, v(pressure), v(air_temp), v(rel_humidity) * 0.01, 0.0);
    out.qa = air.r;
    out.tw = air.tw;
    a.e_air = air.e;
    const SpHumid leaf = sp_humid(ice_flag, v(pressure), g.ftemp, 1.0, 0.0);
    out.rf = leaf.r;
    out.drfdt = leaf.drdt;
    a.e_sat = leaf.e;
    return a;
}

// Water the roots can reach: each soil node's root-water factor (its share of the roots times the
// share of its water above the wilting point) and the transpiration limit (the most the roots can give,
// a full root system's 1.5e-7 m/s over the cover, node by node). Returns the water available to the
// roots as the stomata feel it (root_zone_water). Writes frl and trmlm.
double root_water(zirta_global& g) {
    const std::int32_t cls = g.vegl_type;
    double Sfrl = 0.0;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double rf = cls >= 1 && cls <= n_veg_classes ? g.rk(cls, i) : 0.0;
        g.frl(i) = std::min(1.0, r20(rf * root_availability(g, i)));
        Sfrl += g.frl(i);
    }
    g.trmlm = full_root_rate * g.sigfl * Sfrl;
    return root_zone_water(g, cls);
}

// Heat capacities of the precipitation at the wet-bulb temperature tw, the densities of water and new
// snow, and the storage capacities of the foliage (m of water; held snow counts as its water
// equivalent, the foliage holding the volume of its water capacity).
struct Capacities {
    double rho_w, rho_s, cw, ci, Wl, Ws;
};
Capacities capacities(const zirta_global& g, double tw, const Forcing& v) {
    Capacities c{};
    c.rho_w = dense(tw, 0.0, material::water);
    c.cw = spheats(tw, material::water);
    c.rho_s = dense(tw, v(forcing_slot::wind_speed), material::new_snow);
    c.ci = spheats(tw, material::ice);
    const double W = (g.lail + class_value(g, vegp::stem_area)) * class_value(g, vegp::interception);  // mm
    c.Wl = r20(0.001 * W);
    c.Ws = c.rho_s <= eps ? 0.0 : r20(0.001 * W * dense(g.ftemp, 0.0, material::water) / c.rho_s);
    return c;
}

// Wetness δ of the foliage (0..1): the share of its leaves its held snow, or else its held water,
// covers, (held/capacity)^(2/3); none when it holds nothing (a store without capacity counts as wet).
double foliage_wetness(const zirta_global& g, const Capacities& cap) {
    if (g.stls > eps) return cap.Ws > eps ? std::min(1.0, std::pow(g.stls / cap.Ws, 2.0 / 3.0)) : 1.0;
    if (g.stll > eps) return cap.Wl > eps ? std::min(1.0, std::pow(g.stll / cap.Wl, 2.0 / 3.0)) : 1.0;
    return 0.0;
}

// The foliage's vapour exchange at ftemp: the stomatal resistance by light, vapour-pressure deficit
// and root water w (closed, infinite, with no water above the wilting point), the stomatal share r''
// of a dry leaf's flux (its boundary layer's part of the two resistances in series), the share of the
// foliage that exchanges (its wet part δ and the stomatal share of its dry part while the leaves
// evaporate, all of it while they gain dew or hoar frost), the humidity among the foliage, and the
// flux of a wet leaf (m/s of water per unit of ground, negative when water leaves it). Reads the
// ground surface's humidity qg and wetness; writes rsl and out's hf, stomatal and wet.
double foliage_evaporation(zirta_global& g, double qg, double wetness, const Forcing& v, const FoliageAir& a,
                           double w, double rho_w, LowvegMet& out) {
    const double sigma = g.sigfl, sol = v(forcing_slot::solar);
    const double vpd = 0.0003 * (a.e_sat - a.e_air);
    const double fv = std::fabs(a.e_sat - a.e_air) > eps && vpd < 50.0 ? std::exp(vpd) : 1.0;
    if (g.lail > eps && g.ftemp > tfreeze) {
        const double fr = std::min(1.0, std::max(eps, (0.004 * sol + 0.005) / (0.81 * (0.004 * sol + 1.0))));
        g.rsl = w > eps ? std::max(0.0, (root_water_factor(w) / fr) * fv * (class_value(g, vegp::rs_min) / g.lail))
                        : std::numeric_limits<double>::infinity();
    } else {
        g.rsl = 0.0;
    }
    const double rpp = g.rsl + a.ra > eps ? std::min(1.0, std::max(0.0, r20(a.ra / (g.rsl + a.ra)))) : 0.0;
    out.stomatal = rpp;
    const double qs = out.rf;
    // The air among the foliage without the foliage: the air above and the ground below, by their
    // weights. The leaves evaporate where saturation at their temperature exceeds it.
    const double others = (1.0 - 0.7 * sigma) * out.qa + 0.1 * wetness * qg * sigma;
    const double weight = (1.0 - 0.7 * sigma) + 0.1 * wetness * sigma;
    const double f = qs * weight > others ? out.wet + (1.0 - out.wet) * rpp : 1.0;
    out.hf = f;
    const double qaf = ((0.6 * f * qs + 0.1 * wetness * qg) * sigma + (1.0 - 0.7 * sigma) * out.qa) /
                       (1.0 - (0.6 * (1.0 - f) + 0.1 * (1.0 - wetness)) * sigma);
    return g.lail * out.u_leaf * (out.rhof / rho_w) * (qaf - qs) * out.cf;
}

// The record's interception: 1 - exp(-c) of the precipitation of code_a (or of code_b when it is snow)
// over the record, the rates of slots 6 and 7 times its length (s), up to the capacity of its phase.
// Writes lowveg.INTERCO and lowveg.INTERC1O.
void intercept(zirta_global& g, std::int32_t code_a, std::int32_t code_b, const Capacities& cap, double record,
               const Forcing& v) {
    using namespace forcing_slot;
    const double c = std::min(50.0, 0.5 * (g.lail + class_value(g, vegp::stem_area)));
    const double kk = 1.0 - std::exp(-c);
    double Il = 0.0, Is = 0.0;
    if (liquid_code(code_a)) Il = std::max(0.0, std::min(kk * v(precip) * record, cap.Wl));
    else if (code_a == code_snow) Is = std::max(0.0, std::min(kk * v(precip) * record, cap.Ws));
    else if (code_b == code_snow) Is = std::max(0.0, std::min(kk * v(precip2) * record, cap.Ws));
    g.lowveg.INTERCO = r20(Il);
    g.lowveg.INTERC1O = r20(Is);
}

// The stores take the record's interception: held snow unloads beyond its capacity and melts by the
// warm air's heat conducted through it (of depth S ρw/ρs) over the record; the liquid store takes
// the melt and drips beyond its capacity; a store too small to keep falls. Writes stls and stll; adds
// what falls to shed.
void hold_and_shed(zirta_global& g, const Capacities& cap, double record, double air_temp, Shed& shed) {
    const double Il = g.lowveg.INTERCO, Is = g.lowveg.INTERC1O;
    double S = g.stls + Is;
    if (S > cap.Ws) {
        shed.unload += r20(S - cap.Ws);
        S = cap.Ws;
    }
    double M = 0.0;
    if (S >= least_snow_store) {
        const double kc = held_snow_conductivity(0.001 * cap.rho_s);
        const double depth = S * (cap.rho_w / cap.rho_s);
        M = r20(std::min(S, std::max(0.0, (air_temp - tfreeze) * record * (kc / depth) / (lfusion * cap.rho_w))));
        S = r20(S - M);
    }
    if (S < least_snow_store) {
        shed.unload += S;
        S = 0.0;
    }
    g.stls = S;

    double L = g.stll + Il + M;
    if (L > cap.Wl) {
        shed.drip += r20(L - cap.Wl);
        L = cap.Wl;
    }
    L = r20(L);
    if (L < least_liquid_store) {
        shed.drip += L;
        L = 0.0;
    }
    g.stll = L;
}

// The store the foliage's exchange with the air draws from or adds to: its held snow, or else its held
// water; dew settles on dry foliage as water, or as hoar frost below 0 °C.
bool exchanges_snow(const zirta_global& g) { return g.stls > eps || (!(g.stll > eps) && g.ftemp < tfreeze); }

// A store takes gain (m of water per unit of covered ground) from the air: it gives at most what it
// holds; what then exceeds its capacity, or is too small to keep, falls (excess). Writes the store and
// lowveg.air_gain.
void store_takes(zirta_global& g, double gain, double& store, double least, double cap_of_store, double& excess) {
    gain = std::max(-store, gain);
    g.lowveg.air_gain += gain;
    store += gain;
    if (store > cap_of_store) {
        excess += store - cap_of_store;
        store = cap_of_store;
    }
    if (store < least) {
        excess += store;
        store = 0.0;
    }
}

// The store the latest balance exchanged with (lowveg.air_snow) takes rate (m/s of water per unit of
// ground) from the air over the sub-step, giving no more than it holds. Writes stll or stls and
// lowveg.air_gain.
void store_takes_rate(zirta_global& g, double rate) {
    if (rate == 0.0 || !(g.sigfl > eps)) return;
    LowvegMemory& mem = g.lowveg;
    double& store = mem.air_snow ? g.stls : g.stll;
    const double before = store;
    store = std::max(0.0, r20(store + rate * g.deltat / g.sigfl));
    mem.air_gain += store - before;
}

// The first sub-step's half of the exchange at the balance the previous record ended with
// (lowveg.air_rate_o), taken by the stores as the record starts, before they catch the record's
// precipitation and let fall what is too small to keep. Writes stll or stls, lowveg.air_gain and
// air_rate_o.
void settle_old_exchange(zirta_global& g) {
    store_takes_rate(g, 0.5 * g.lowveg.air_rate_o);
    g.lowveg.air_rate_o = 0.0;
}

// Foliage with no energy balance of its own (a point of open water) exchanges with the air over the
// whole record at the flux of its interception pass: its wet part δ E of a loss, all of a gain
// (m/s per unit of ground, E a wet leaf's flux); the roots give nothing there. Writes stll, stls and
// lowveg.air_gain; adds what falls to shed.
void record_exchange_with_air(zirta_global& g, double E, double wet, const Capacities& cap, double record,
                              Shed& shed) {
    if (!(g.sigfl > eps)) return;
    const double gain = (E > 0.0 ? E : wet * E) * record / g.sigfl;
    if (exchanges_snow(g)) store_takes(g, gain, g.stls, least_snow_store, cap.Ws, shed.unload);
    else store_takes(g, gain, g.stll, least_liquid_store, cap.Wl, shed.drip);
    g.stll = r20(g.stll);
    g.stls = r20(g.stls);
}

}  // namespace

double lowveg_stem_area(const zirta_global& g) { return class_value(g, vegp::stem_area); }

double foliage_heat_capacity(const zirta_global& g, double sigma) { return leaf_heat_capacity * g.lail * sigma; }

void low_veg_prop(zirta_global& g, double air_temperature) {
    g.lowveg.air_gain = 0.0;  // the record's exchange with the air starts
    const bool first = g.iw == g.istart && g.infer_test == 0;
    if (first) g.iseason = record_season(g);
    const SeasonOfRecord r{first, r20(growth_factor(g))};

    CoverAndLeaf cl = cover_and_leaf(g, r);
    if (cl.c <= eps) {
        clear_foliage(g, cl.c);
        return;
    }
    foliage_height(g, r);
    foliage_roughness(g);
    if (g.vegl_type != veg_class_short_grass)
        cl.lambda = class_lai(g, class_value(g, vegp::lai_max), class_value(g, vegp::lai_min), r.f, r.first);
    relax_foliage(g, air_temperature, first, cl, foliage_optics(g, r));
}

LowvegMet lowveg_met(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t code_a, std::int32_t code_b,
                     double qg, double wetness, double tc, Forcing& v, bool keeps_record) {
    LowvegMet out;
    const bool interception_pass = k == 0 && pass == 0;
    // The record's later calls hold the stores its interception pass leaves, as the record's
    // exchange with the air changes them.
    Shed shed = interception_pass ? stores_at_record_start(g) : Shed{};
    const FoliageAir air = air_among_foliage(g, tc, v, out);
    const double w = root_water(g);
    const Capacities cap = capacities(g, out.tw, v);
    const double record = 3600.0 * g.timstep;  // s
    if (interception_pass) {
        if (keeps_record) settle_old_exchange(g);
        intercept(g, code_a, code_b, cap, record, v);
        hold_and_shed(g, cap, record, v(forcing_slot::air_temp), shed);
    }
    out.wet = foliage_wetness(g, cap);
    const double E = foliage_evaporation(g, qg, wetness, v, air, w, cap.rho_w, out);
    if (interception_pass) {
        if (!keeps_record) record_exchange_with_air(g, E, out.wet, cap, record, shed);
        const double caught = g.lowveg.INTERCO + g.lowveg.INTERC1O;
        ground_streams(g, code_a, code_b, g.sigfl * caught, g.sigfl * (shed.drip + shed.unload),
                       shed.unload > shed.drip, record, keeps_record, v);
    }

    // Heat carried per kelvin by the precipitation the foliage catches over the record (the snow's
    // mass is its water equivalent times the density of water).
    const double Il = g.lowveg.INTERCO, Is = g.lowveg.INTERC1O;
    out.pf = record > 0.0 ? r20((cap.rho_w * cap.cw * Il + cap.rho_w * cap.ci * Is) * g.sigfl / record) : 0.0;
    out.wet = foliage_wetness(g, cap);
    out.snow_store = exchanges_snow(g);
    out.held = out.snow_store ? g.stls : g.stll;
    out.room = std::max(0.0, (out.snow_store ? cap.Ws : cap.Wl) - out.held);
    return out;
}

double lowveg_exchange(zirta_global& g, const LowvegMet& lv, double wet_leaf, double rhow) {
    LowvegMemory& mem = g.lowveg;
    g.etl = 0.0;
    mem.air_rate = 0.0;
    mem.air_snow = lv.snow_store;
    const double span = g.deltat, sigma = g.sigfl;
    if (!(span > 0.0)) return 0.0;
    // The store takes over the sub-step the mean of the rates its two balances exchange, and keeps
    // for the next sub-step's first half what this rate takes or brings (m per unit of ground).
    const double start = sigma * lv.held + 0.5 * span * mem.air_rate_o;
    if (!(wet_leaf > 0.0)) {
        // Dew or hoar frost on the whole of the foliage, as far as its store has room.
        const double room = sigma * (lv.held + lv.room) - start;
        const double gain = std::min(-wet_leaf, std::max(0.0, room) * rhow / span);
        mem.air_rate = gain / rhow;
        return wet_leaf < 0.0 ? gain / -wet_leaf : 1.0;
    }
    // The held water or snow evaporates its wet part, as far as it holds it; the dry leaves
    // transpire theirs, as far as the roots give it.
    const double wet = std::min(lv.wet * wet_leaf, std::max(0.0, start) * rhow / span);
    const double dry = std::min((1.0 - lv.wet) * lv.stomatal * wet_leaf, g.trmlm * rhow);
    g.etl = dry / rhow;
    mem.air_rate = -wet / rhow;
    return (wet + dry) / wet_leaf;
}

void lowveg_air_exchange(zirta_global& g) {
    LowvegMemory& mem = g.lowveg;
    store_takes_rate(g, 0.5 * (mem.air_rate_o + mem.air_rate));
    mem.air_rate_o = mem.air_rate;
    mem.air_rate = 0.0;
}

double ground_row_amount(const zirta_global& g, std::int32_t slot) {
    const double change = slot == forcing_slot::precip ? g.lowveg.ground_precip : g.lowveg.ground_precip2;
    const double down = std::cos(g.sloper);  // the record row holds amounts on the level
    if (change != 0.0 && down > eps) return std::max(0.0, round(g.dmet1(g.iw, slot) + change / down, 15));
    return g.dmet1(g.iw, slot);
}

void lowveg_ground_row(zirta_global& g) {
    for (const std::int32_t slot : {forcing_slot::precip, forcing_slot::precip2})
        g.dmet1(g.iw, slot) = ground_row_amount(g, slot);
    g.lowveg.ground_precip = g.lowveg.ground_precip2 = 0.0;
}

}  // namespace zirta
