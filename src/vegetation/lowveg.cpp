#include "vegetation/lowveg.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "state/forcing_slots.hpp"
#include "state/met_columns.hpp"
#include "vegetation/canopy_moist.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {

bool given(double x) { return std::fabs(x - 999.0) > eps; }
double r20(double x) { return round(x, 20); }

// Roughness length and displacement height (m) the surface takes where the foliage is buried.
constexpr double buried_roughness = 0.007775;

// Precipitation type codes: rain, snow, and the further liquid code.
constexpr std::int32_t code_rain = 2, code_snow = 3, code_liquid = 4;

// Material codes of the property functions.
constexpr std::int32_t liquid = 1, ice_kind = 2, new_snow = 4;

// Leaf area index of the class at growth factor f, held above its lower limit unless the first
// record's value was lower, and capped by that value in seasons before the starting one.
double class_lai(zirta_global& g, double p5, double p6, double f, bool first, std::int32_t s, std::int32_t s0) {
    double lambda = std::min(p5, p6 + f * (p5 - p6));
    if (lambda < p6 && lambda < g.ilail) lambda = p6;
    if (first) g.ilail = lambda;
    if (s < s0) lambda = std::min(lambda, g.ilail);
    return lambda;
}

// A user value replaces the class value in the starting season and caps it in the seasons before.
double user_override(double value, double user, std::int32_t s, std::int32_t s0) {
    if (!given(user)) return value;
    if (s == s0) return user;
    if (s < s0) return std::min(value, user);
    return value;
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

}  // namespace

void low_veg_prop(zirta_global& g, double air_temperature) {
    const std::int32_t cls = g.vegl_type;
    const auto p = [&](std::int32_t j) { return cls >= 1 && cls <= n_veg_classes ? g.veg_prp(cls, j) : 0.0; };
    const std::int32_t iw = g.iw;
    const bool first = iw == g.istart && g.infer_test == 0;

    // 1. Season, and the season of the start.
    const std::int32_t s = record_season(g);
    if (first) g.iseason = s;
    const std::int32_t s0 = g.iseason;

    // 2. Growth factor.
    const double f = r20(growth_factor(g));

    // 3.-5. Cover (fraction) and, for short grass, the leaf area index it follows from.
    double lambda = g.lail;
    double c = 0.0;
    if (cls == veg_class_short_grass) {
        lambda = class_lai(g, p(vegp::lai_max), p(vegp::lai_min), f, first, s, s0);
        c = std::fabs(0.75 * lambda) < 50.0 ? 1.0 - std::exp(-0.75 * lambda) : g.sigfl;
    } else {
        c = seasonal_cover(p(vegp::cover_grown), p(vegp::cover_dormant), f) * 0.01;
    }
    if (given(g.isigfl)) {
        if (s == s0) c = g.isigfl;
        else if (s < s0 && g.isigfl < c) c = g.isigfl;
    }

    // 6. No vegetation to treat.
    if (c <= eps) {
        g.hfol = g.hfol_tot = g.z0l = g.zd = g.sqrt_chnf = 0.0;
        g.sigfl = r20(c);
        g.lail = 0.0;
        g.albf = 0.0;
        g.epf = 0.0;
        return;
    }

    // 7. Height: the total, and the part standing above the snow and ice (m). The user's height comes
    // in metres; the class heights are in centimetres.
    double H = cls == veg_class_evergreen_shrub || cls == veg_class_deciduous_shrub
                   ? p(vegp::height_dormant)
                   : std::min(p(vegp::height_grown),
                              std::max(p(vegp::height_dormant),
                                       p(vegp::height_grown) - (1.0 - f) * (p(vegp::height_grown) - p(vegp::height_dormant))));
    H = user_override(H, given(g.ihfol) ? 100.0 * g.ihfol : g.ihfol, s, s0);
    const double Hm = 0.01 * H;
    g.hfol_tot = r20(iw == 1 ? Hm : (g.hfol_tot + Hm) / 2.0);
    double h = std::max(0.0, Hm - g.hm);
    if (h >= g.iheightn) h = g.iheightn / 2.0;
    if (iw != 1 && std::fabs(g.met(iw - 1, 31) + g.met(iw - 1, 33)) < eps) h = (h + g.hfol) / 2.0;
    g.hfol = r20(h);

    // 8. Roughness of the foliage above the cover. A wind-profile logarithm without a positive value
    // leaves no exchange height: the foliage then counts as buried.
    double z0 = buried_roughness, zd = buried_roughness, sq = 0.0;
    if (g.hfol > 0.0) {
        const double z0v = std::min(p(vegp::z0_max), 0.131 * std::pow(g.hfol, 0.997));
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

    // 9. Leaf area index of the other classes.
    if (cls != veg_class_short_grass) lambda = class_lai(g, p(vegp::lai_max), p(vegp::lai_min), f, first, s, s0);

    // 10. Emissivity and shortwave absorptivity of the foliage.
    const double p12 = p(vegp::emis_dormant), p13 = p(vegp::emis_grown);
    const double eps_f = user_override(std::min(p13, std::max(p12, p12 + f * (p13 - p12))), g.iepf, s, s0);
    const double p14 = p(vegp::absorp_dormant), p15 = p(vegp::absorp_grown);
    const double a = std::min(p15, std::max(p14, p15 - (1.0 - f) * (p15 - p14)));

    // 11. From record to record the values move halfway.
    double emis = eps_f, absorp = a;
    if (first) {
        g.ftemp = air_temperature;
        g.uaf = g.met(iw, 8);
        if (given(g.ifola)) absorp = g.ifola;
    } else {
        lambda = (lambda + g.lail) / 2.0;
        c = (c + g.sigfl) / 2.0;
        emis = (emis + g.epf) / 2.0;
        absorp = (a + g.fola) / 2.0;
    }
    // Nothing stands where the vegetation has no height above a bare ground, nor anywhere when it has
    // no height at all (the cover hm is still the previous record's, and a foliage node of no
    // thickness would join the column once that cover is gone).
    if ((g.hfol <= 0.0 && g.hm <= eps) || g.hfol_tot <= eps) c = lambda = emis = absorp = 0.0;
    const double albedo = 1.0 - absorp;

    // 12.
    g.sigfl = r20(c);
    g.lail = r20(lambda);
    g.fola = r20(absorp);
    g.albf = r20(albedo);
    g.epf = r20(emis);
}

LowvegMet lowveg_met(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t code_a, std::int32_t code_b,
                     double qg, double wetness, double tc, Forcing& v, bool keeps_record) {
    LowvegMet out;
    const std::int32_t cls = g.vegl_type;
    const auto p = [&](std::int32_t j) { return cls >= 1 && cls <= n_veg_classes ? g.veg_prp(cls, j) : 0.0; };
    const double sigma = g.sigfl;
    const bool interception_pass = k == 0 && pass == 0;
    LowvegMemory& mem = g.lowveg;

    // 1. Stores: the interception pass starts from the stores the previous record left, and the record's
    // later calls hold what it leaves. Foliage that lay buried in the previous record lets its stores
    // fall to the ground (step 19).
    double fallen = 0.0, fallen1 = 0.0;  // m of water per unit of covered ground
    if (interception_pass) {
        // The stores' water spreads over the foliage as the record's cover has it (m per unit of
        // covered ground): a store left over a cover of 0.4 holds a third less over 0.6.
        const double spread = mem.held_cover > eps && sigma > eps ? mem.held_cover / sigma : 1.0;
        mem.held_cover = sigma;
        g.stls = g.storls * spread;
        g.stll = g.storll * spread;
        if (g.icaseo == 4) {
            fallen = g.stll;
            fallen1 = g.stls;
            g.stll = 0.0;
            g.stls = 0.0;
        }
    }

    // 2. Wind among the foliage and the leaf transfer coefficient.
    g.uaf = (0.83 * g.sqrt_chnf * sigma + 1.0 - sigma) * v(3);
    double Cf = leaf_transfer, ra = 0.0;
    if (g.uaf > 0.2) {
        Cf = leaf_transfer * (1.0 + 0.3 / g.uaf);
        ra = 1.0 / (g.uaf * Cf);
    }
    out.cf = r20(sigma * Cf);

    // 3. Density of the air among the foliage, from the vapour pressure at the node above the soil (a
    // point without soil nodes takes the water surface's temperature).
    const double ea = vap_press_at(above_soil_temperature(g), g.hm > eps, v(5) * 0.01, v(11));
    out.rhof = r20((ea / rvapour + (100.0 * v(11) - ea) / rdryair) / tc);

    // 4.-6. Humidity of the air and saturation at the foliage, over ice when snow or ice is about.
    const std::int32_t ice_flag = (g.hsaccum > eps || g.hi > eps || g.stls > eps) ? 1 : 0;
    const SpHumid air = sp_humid(ice_flag, v(11), v(4), v(5) * 0.01, 0.0);
    out.qa = air.r;
    out.tw = air.tw;
    const double e_air = air.e;
    const SpHumid leaf = sp_humid(ice_flag, v(11), g.ftemp, 1.0, 0.0);
    out.rf = leaf.r;
    out.drfdt = leaf.drdt;
    const double e_sat = leaf.e;

    // 7. Water the roots can reach.
    double Sfrl = 0.0, Swp = 0.0, Sfc = 0.0, Srt = 0.0;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double theta = g.soil_moist(i), wp = g.nsoilp(i, 16), fc = g.nsoilp(i, 17);
        const double rf = cls >= 1 && cls <= n_veg_classes ? g.rk(cls, i) : 0.0;
        if (g.stt(i) > tfreeze && std::fabs(fc - wp) > eps) {
            g.frl(i) = std::min(1.0, std::max(0.0, r20((1.0 - (theta - wp) / (fc - wp)) * rf)));
        } else {
            g.frl(i) = 0.0;
        }
        Sfrl += g.frl(i);
        Swp += wp;
        Sfc += fc;
        Srt += rf * theta;
    }
    // Without soil nodes, or without a range between wilting point and field capacity, nothing is
    // available.
    const double F = Sfc - Swp > eps ? std::min(1.0, std::max(0.0, (Srt - Swp) / (Sfc - Swp))) : 0.0;
    const double Fp = F > eps ? 1.0 / F : F;
    g.trmlm = 1.5e-7 * Sfrl;

    // 8.-9. Stomatal resistance: light, vapour-pressure deficit and root water.
    const double vpd = 0.0003 * (e_sat - e_air);
    const double fv = std::fabs(e_sat - e_air) > eps && vpd < 50.0 ? std::exp(vpd) : 1.0;
    if (g.lail > eps && g.ftemp > tfreeze) {
        const double fr = std::min(1.0, std::max(eps, (0.004 * v(1) + 0.005) / (0.81 * (0.004 * v(1) + 1.0))));
        g.rsl = std::max(0.0, (Fp / fr) * fv * (p(vegp::rs_min) / g.lail));
    } else {
        g.rsl = 0.0;
    }

    // 10.-12. Share of the potential evaporation, humidity among the foliage, evaporation (m/s of water,
    // negative when water leaves the foliage).
    const double rpp = g.rsl + ra > eps ? std::min(1.0, std::max(0.0, r20(ra / (g.rsl + ra)))) : 0.0;
    out.hf = rpp;
    const double qs = out.rf;
    const double qaf = ((0.6 * rpp * qs + 0.1 * wetness * qg) * sigma + (1.0 - 0.7 * sigma) * out.qa) /
                       (1.0 - (0.6 * (1.0 - rpp) + 0.1 * (1.0 - wetness)) * sigma);
    const double rho_w = dense(out.tw, 0.0, liquid);
    double E = g.lail * g.uaf * (out.rhof / rho_w) * (qaf - rpp * qs) * out.cf;

    // 13. Heat capacities of the precipitation and the storage capacities of the foliage (m of water;
    // held snow counts as its water equivalent, the foliage holding the volume of its water capacity).
    const double cw = spheats(out.tw, liquid);
    const double rho_s = dense(out.tw, v(3), new_snow);
    const double ci = spheats(out.tw, ice_kind);
    const double W = (g.lail + p(vegp::stem_area)) * p(vegp::interception);  // mm
    const double Wl = r20(0.001 * W);
    const double Ws = rho_s <= eps ? 0.0 : r20(0.001 * W * dense(g.ftemp, 0.0, liquid) / rho_s);

    // 14. Interception of the record's precipitation: the rates of slots 6 and 7 over the record.
    const double record = 3600.0 * g.timstep;  // s
    double Il = 0.0, Is = 0.0;
    if (interception_pass) {
        const double c = std::min(50.0, 0.5 * (g.lail + p(vegp::stem_area)));
        const double kk = 1.0 - std::exp(-c);
        if (code_a == code_rain || code_a == code_liquid) Il = std::max(0.0, std::min(kk * v(6) * record, Wl));
        else if (code_a == code_snow) Is = std::max(0.0, std::min(kk * v(6) * record, Ws));
        else if (code_b == code_snow) Is = std::max(0.0, std::min(kk * v(7) * record, Ws));
        mem.INTERCO = r20(Il);
        mem.INTERC1O = r20(Is);
    }
    Il = mem.INTERCO;
    Is = mem.INTERC1O;

    double D = fallen, U = fallen1;  // drip and unloading over the record (m of water)
    if (interception_pass) {
        // 15. Snow store: unloading beyond capacity, melt by the warm air's heat conducted through the
        // held snow (of depth S ρw/ρs); a store too small to keep falls.
        double S = g.stls + Is;
        if (S > Ws) {
            U += r20(S - Ws);
            S = Ws;
        }
        double M = 0.0;
        if (S >= least_snow_store) {
            const double kc = held_snow_conductivity(0.001 * rho_s);
            const double depth = S * (rho_w / rho_s);
            M = r20(std::min(S, std::max(0.0, (v(4) - tfreeze) * record * (kc / depth) / (lfusion * rho_w))));
            S = r20(S - M);
        }
        if (S < least_snow_store) {
            U += S;
            S = 0.0;
        }
        g.stls = S;
        // 16. Liquid store: drip beyond capacity; a store too small to keep drips.
        double L = g.stll + Il + M;
        if (L > Wl) {
            D += r20(L - Wl);
            L = Wl;
        }
        L = r20(L);
        if (L < least_liquid_store) {
            D += L;
            L = 0.0;
        }
        g.stll = L;
    }

    // 17. No evaporation from dry, unavailable foliage.
    if ((rpp * qs >= qaf || g.trmlm <= eps) && Fp > Swp && E <= eps) E = 0.0;

    // 18. Wet and dry parts of the foliage (a store without capacity counts as wet).
    double fw = 0.0, ft = 0.0;
    if (ra + g.rsl > eps) {
        double delta = 1.0;
        if (g.stls > eps) delta = Ws > eps ? std::pow(g.stls / Ws, 2.0 / 3.0) : 1.0;
        else if (g.stll > eps) delta = Wl > eps ? std::pow(g.stll / Wl, 2.0 / 3.0) : 1.0;
        fw = 1.0 - (g.rsl / (ra + g.rsl)) * (1.0 - delta);
        ft = (1.0 - delta) * ra / (ra + g.rsl);
    }
    const double Ew = r20(std::min(1.0, fw)) * E;
    const double Et = std::min(g.trmlm, r20(std::min(1.0, std::max(0.0, ft))) * E);

    // 19. Stores after evaporation over the record (Ew - Et < 0) or condensation, as the canopy's;
    // what exceeds them, or is too small to keep, reaches the ground with the precipitation the
    // foliage did not catch, over the covered share of the ground.
    if (interception_pass) {
        mem.air_gain = 0.0;
        auto exchange = [&](double& store, double least, double cap, double& excess) {
            const double gain = std::max(-store, (Ew - Et) * record);  // a store gives at most what it holds
            mem.air_gain = gain;
            store += gain;
            if (store > cap) {
                excess += store - cap;
                store = cap;
            }
            if (store < least) {
                excess += store;
                store = 0.0;
            }
        };
        if (g.stls > eps) exchange(g.stls, least_snow_store, Ws, U);
        else if (g.stll > eps) exchange(g.stll, least_liquid_store, Wl, D);
        g.stll = r20(g.stll);
        g.stls = r20(g.stls);
        ground_streams(g, code_a, code_b, sigma * (Il + Is), sigma * (D + U), U > D, record, keeps_record, v);
    }

    // 20. Heat carried per kelvin by the precipitation the foliage catches over the record (the snow's
    // mass is its water equivalent times the density of water).
    out.pf = record > 0.0 ? r20((rho_w * cw * Il + rho_w * ci * Is) * sigma / record) : 0.0;
    return out;
}

void lowveg_ground_row(zirta_global& g) {
    LowvegMemory& mem = g.lowveg;
    const double down = std::cos(g.sloper);  // the record row holds amounts on the level
    for (const auto& [slot, change] : {std::pair{forcing_slot::precip, mem.ground_precip},
                                       std::pair{forcing_slot::precip2, mem.ground_precip2}}) {
        if (change != 0.0 && down > eps)
            g.dmet1(g.iw, slot) = std::max(0.0, round(g.dmet1(g.iw, slot) + change / down, 15));
    }
    mem.ground_precip = mem.ground_precip2 = 0.0;
}

}  // namespace zirta
