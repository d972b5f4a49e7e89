#include "soil/surfenergy.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <ostream>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "soil/newdrag.hpp"
#include "soil/soil_moisture.hpp"
#include "soil/soil_water.hpp"
#include "vegetation/leaf_exchange.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta {

namespace {

double pow4(double x) {
    const double x2 = x * x;
    return x2 * x2;
}

// Storage and advection of the ground surface node n at temperature t (W/m²): conduction to the
// foliage, heat carried by the water fluxes, and the ice, vapour and liquid changes against the
// reference contents over the sub-step (none under snow).
double ground_storage(const zirta_global& g, const SfluxIn& in, double t) {
    const int32 n = in.n;
    const double cf = g.hfol_tot > eps ? (1.0 - g.sigfl) * k_vegetation_layer * (g.ftemp - t) / g.hfol_tot : 0.0;
    const double ta = std::fabs(t - tfreeze);
    const double adv = (g.flowu(n) - g.flowl(n)) * ta;
    double si = 0.0, sv = 0.0, sl = 0.0;
    if (g.hsaccum <= eps) {
        const double f = in.d_nb / (static_cast<double>(in.divisor) * g.deltat);
        // The liquid content is held for soil nodes only; a surface node holds none.
        const double moist = n <= max_soil_nodes ? g.soil_moist(n) : 0.0;
        if (g.ice(n) + in.ice_ref > eps)
            si = (spheats(t, material::ice) * ta + lfusion) * dense(t, 0.0, material::ice) *
                 (g.ice(n) - in.ice_ref) * f;
        if (g.wvc(n) + in.wvc_ref > eps)
            sv = (spheats(t, material::water) * ta + 2500775.6) * dense(t, 0.0, material::water) *
                     ((g.wvc(n) - in.wvc_ref) * f) +
                 g.fv1(n);
        if (moist + in.moist_ref > eps)
            sl = dense(t, 0.0, material::water) * (gravity * g.phead(n) + ta * spheats(t, material::water)) *
                 (moist - in.moist_ref) * f;
    }
    return round(cf + adv - si + sv + sl, 20);
}

}  // namespace

bool foliage_exposed(const zirta_global& g) { return g.sigfl > eps && (g.icase == 2 || g.icase == 3); }

void sflux(const zirta_global& g, const SfluxIn& in, SfluxOut& out) {
    auto missing = [&](double x) { return is_missing(x, g.mflag); };
    const bool ground = in.surface == 0;
    // Shares of the sunlight and of the sky's longwave. Foliage standing in the air is opaque: it takes
    // its cover's share, the ground the gaps', and the two never take more than arrives (with 1 - 0.5
    // sigfl for the ground, the two took 1 + 0.5 sigfl of the sunlight, and of a measured reflected).
    // Foliage buried in the cover takes none, and the cover over it all (kept at its cover under the
    // snow, it took its share from every node).
    const double sig_lit = foliage_exposed(g) ? g.sigfl : 0.0;
    const double a_s = ground ? 1.0 - sig_lit : sig_lit;  // shortwave share
    const double a_l = a_s;                               // longwave share
    const double a_cond = ground ? 1.0 - g.sigfl : g.sigfl;  // share of the conduction under a snow cover
    const double e_own = ground ? g.emis : g.epf;
    const double alb = ground ? g.albedo : g.albf;
    const double w_own = ground ? 0.1 : 0.6;   // weights of the two surfaces in the in-canopy air
    const double w_other = ground ? 0.6 : 0.1;
    const double t_other = ground ? g.ftemp : in.t_nb;
    const double t = in.t;

    // Storage and advection of the ground surface node.
    const double storage = ground ? ground_storage(g, in, t) : 0.0;

    // 2.-3. Shortwave and downwelling longwave.
    const double sw_abs = round(in.swfrac * a_s * in.s_in, 20);
    const double sw_refl = round(!missing(in.refl_meas) ? -a_s * in.refl_meas * in.swfrac
                                                        : -a_s * in.s_in * alb * in.swfrac,
                                 20);
    const double lw_abs = round(a_l * in.lw_down, 20);

    // Outgoing longwave: measured, or emitted and reflected plus the exchange with the other surface.
    double lw_out = 0.0, d_own_lw = 0.0, d_other_lw = 0.0;
    if (!missing(in.lw_up_meas)) {
        lw_out = -a_l * in.lw_up_meas;
    } else {
        if (t > eps && g.ftemp > eps) {
            const double exchange = ground ? in.cfg * (pow4(g.ftemp) - pow4(t)) : in.cfg * (pow4(t_other) - pow4(g.ftemp));
            lw_out = a_l * (-(1.0 - e_own) * in.lw_down - e_own * stefan_boltzmann * pow4(t)) + exchange;
        }
        d_own_lw = 4.0 * (t * t * t) * (-stefan_boltzmann * e_own * a_l - in.cfg);
        d_other_lw = 4.0 * in.cfg * (t_other * t_other * t_other);
    }
    lw_out = round(lw_out, 20);

    // 5.-6. Precipitation, sensible, latent heat and conduction.
    const double precip = round((g.ptemp - t) * in.pcoef, 20);
    const double sensible = round((in.tc - t) * in.hcoef, 20);
    // The ground's vapour leaves from its surface at the wetness hg; the foliage exchanges its share
    // of a wet leaf's flux, which its latent coefficient carries, from saturation at its temperature.
    const double latent = round(ground ? in.lcoef * (in.qc - in.r_own * in.wet_own) : in.lcoef * (in.qc - in.r_own), 20);
    double conduction = 0.0;
    if (in.d_nb != 0.0) {
        conduction = g.hsaccum > eps ? a_cond * in.k_nb * (in.t_nb - t) / in.d_nb : (in.t_nb - t) * in.k_nb / in.d_nb;
    }
    conduction = round(conduction, 20);

    out.sw_abs = sw_abs;
    out.sw_refl = sw_refl;
    out.lw_abs = lw_abs;
    out.lw_out = lw_out;
    out.precip = precip;
    out.sensible = sensible;
    out.latent = latent;
    out.conduction = conduction;
    out.storage = storage;
    const double sum = storage + sw_abs + lw_abs + sensible + latent + precip + conduction + lw_out + sw_refl;
    out.total = aint(sum * 1e18) * 1e-18;

    // 8.-9. Temperature derivatives; the in-canopy air temperature and humidity move with both surfaces.
    const double sig = g.sigfl;
    const double d_own_latent = ground ? (w_own * sig - in.d) * in.lcoef * in.wet_own * in.drdt_own / in.d
                                       : in.lcoef * in.drdt_own * (w_own * sig * in.wet_own / in.d - 1.0);
    out.d_own = round(round(d_own_lw, 20) + round(-in.pcoef, 20) + round((w_own * sig - 1.0) * in.hcoef, 20) +
                          round(d_own_latent, 20),
                      18);
    out.d_other = round(round(d_other_lw, 20) + round(in.hcoef * w_other * sig, 20) +
                            round(in.lcoef * w_other * sig * in.wet_other * in.drdt_other / in.d, 20),
                        18);
}

namespace {

// 1.-2. Wetness of the ground surface: saturated air over water, snow, a pond, rain or frozen ground,
// else the pore-air humidity of the top soil node (its relative saturation for class 8 vegetation).
void ground_wetness(zirta_global& g, SurfEnergyResults& res) {
    const int32 nn = g.nnodes, iw = g.iw;
    double hg = 1.0, relsat = 1.0;
    const bool wet = g.hm > eps || g.node_type(nn) == "SN" || g.node_type(nn) == "WA" || g.hpond > eps ||
                     g.met(iw, met_col::precip) + g.met(iw, met_col::precip2) > eps || g.stt(nn) <= tfreeze ||
                     g.ice(nn) > eps;
    if (!wet) {
        hg = soilhumid_kept(g, nn, g.phead(nn), g.soil_moist(nn), g.stt(nn));
        relsat = g.soil_moist(nn) / g.nsoilp(nn, soil_col::theta_s);
    }
    res.hg = g.vegl_type == 8 ? relsat : hg;
}

// A top soil node that cannot feed the evaporation the air asks for gives what it holds: its
// wetness is lowered so that the vapour leaving the ground, and the latent heat the balance spends
// on it, is at most the record's limit (m/s) less what the node's roots draw; the energy not spent
// goes to the surface temperature, the sensible and the ground heat flux. At the limit the latent
// flux no longer moves with the surface temperature. Under exposed foliage the in-canopy air mixes
// the ground's wetness in with a weight of 0.1·sigfl, so the wetness solves a quadratic there.
void limit_ground_evaporation(const zirta_global& g, bool exposed, double lat, double rhow, SurfEnergyResults& res) {
    if (g.record_step.evap_limit < 0.0 || res.lg <= 0.0 || res.rg <= 0.0) return;
    // Roots first: they draw from the whole node all through the record, while a drying surface
    // forms a dry skin whose vapour can only come from what the roots leave.
    const double most = std::max(0.0, g.record_step.evap_limit - root_draw(g, g.nnodes, root_shares(g)));
    const double out = most * rhow * lat / res.lg;  // largest hg·rg - qc
    // qc = (A + c·rg·hg) / (D0 + c·hg): the in-canopy humidity with the ground's wetness taken out.
    const double c = exposed ? 0.1 * g.sigfl : 0.0;
    const double a = res.qc * res.d - c * res.rg * res.hg, d0 = res.d - c * res.hg;
    if (res.hg * res.rg - res.qc <= out) return;
    // hg·rg - qc(hg) = out, stable as c goes to 0 (then hg = (qc + out) / rg).
    const double b = c * res.rg - res.rg * d0 + c * out, k = a + out * d0;
    const double hg = 2.0 * k / (std::sqrt(b * b + 4.0 * c * res.rg * k) - b);
    res.hg = hg;
    res.d = d0 + c * hg;
    res.qc = (a + c * res.rg * hg) / res.d;
    res.drgdt = 0.0;
}

// A top temperature this low means the heat solution failed: note it (once a record, whatever the
// number of passes that find it), signal the failure and bridge with the air temperature.
double bridge_failed_top(zirta_global& g, double ts, const Forcing& dmet, std::ostream* inferred) {
    if (!(ts < 35.9)) return ts;
    const int32 iw = g.iw;
    RecordStepMemory& m = g.record_step;
    const bool noted = m.top_remark_record == iw && m.top_remark_point == g.freq_id;
    if (g.single_multi_flag == 0 && inferred != nullptr && !noted) {
        m.top_remark_record = iw;
        m.top_remark_point = g.freq_id;
        *inferred << LineWriter()
                         .a("freq_id")
                         .i(g.freq_id, 10)
                         .a("toptemp = ")
                         .f(ts, 8, 3)
                         .a(" airtemp = ")
                         .f(dmet(forcing_slot::air_temp), 8, 3)
                         .a(" Top temp too ")
                         .a("low in surfenergy; day")
                         .i(static_cast<std::int64_t>(aint(g.met(iw, met_col::day))), 4)
                         .a(" hour")
                         .i(static_cast<std::int64_t>(aint(g.met(iw, met_col::hour))), 4)
                         .str()
                  << '\n';
    }
    g.error_code = 1;
    g.error_type = 3;
    return dmet(forcing_slot::air_temp);
}

// The air among the surfaces: its temperature tc, the wet-bulb temperature tw, and with exposed
// foliage its air density rhof and the foliage's transfer factor cf; es the vapour pressure (Pa)
// that decides the latent heat.
struct AirAmong {
    double tc = 0.0, tw = 0.0, rhof = 0.0, cf = 0.0, es = 0.0;
    double u_leaf = 0.0;  // wind the leaves exchange in (m/s)
    LowvegMet lv;         // the exposed foliage's evaluation
};

// Without exposed foliage: the air above is the air among the surfaces; buried foliage takes the
// temperature of the cover at its height.
AirAmong air_without_foliage(zirta_global& g, const Forcing& dmet, SurfEnergyResults& res) {
    const int32 nn = g.nnodes;
    const double ta = dmet(forcing_slot::air_temp);
    if (g.icase == 4) g.ftemp = round(g.stt(nn) + (g.hfol_tot / g.hm) * (g.stt(nn + 1) - g.stt(nn)), 20);
    else g.ftemp = ta;
    AirAmong a;
    a.tc = ta;
    g.etl = 0.0;  // no foliage transpires or exchanges water with the air
    g.lowveg.air_rate = 0.0;
    g.uaf = dmet(forcing_slot::wind_speed);
    g.chnf = 0.0;
    res.pf = 0.0;
    res.lf = 0.0;
    res.sf = 0.0;
    res.hf = 0.0;
    const SurfaceAirMemory& air = g.record_step.surface_air;
    res.qa = air.r;
    a.tw = air.tw;
    a.es = air.es;
    res.qc = res.qa;
    res.d = 1.0;
    res.cfg = 0.0;
    return a;
}

// With exposed foliage: the air among foliage and ground mixes both surfaces with the air above;
// the low vegetation works out its exchange terms.
AirAmong air_with_foliage(zirta_global& g, std::int32_t k, std::int32_t pass, double ts, double es, Forcing& dmet,
                          SurfEnergyResults& res) {
    const int32 nn = g.nnodes, iw = g.iw;
    if (g.icase == 2) g.ftemp = g.stt(nn + 1);
    if (g.icase == 3) g.ftemp = g.stt(nn + 2);
    AirAmong a;
    a.es = es;
    a.tc = (0.6 * g.ftemp + 0.1 * ts) * g.sigfl + (1.0 - 0.7 * g.sigfl) * dmet(forcing_slot::air_temp);
    const LowvegMet lv =
        lowveg_met(g, k, pass, static_cast<int32>(aint(g.met(iw, met_col::precip_type))),
                   static_cast<int32>(aint(g.met(iw, met_col::precip2_type))), res.rg, res.hg, a.tc, dmet, true);
    a.tw = lv.tw;
    a.rhof = lv.rhof;
    a.cf = lv.cf;
    a.u_leaf = lv.u_leaf;
    a.lv = lv;
    res.pf = lv.pf;
    res.hf = lv.hf;
    res.qa = lv.qa;
    res.rf = lv.rf;
    res.drfdt = lv.drfdt;
    const double den = g.epf + g.emis - g.epf * g.emis;
    res.cfg = den > eps ? g.epf * g.emis * g.sigfl * stefan_boltzmann / den : 0.0;
    res.d = 1.0 - ((1.0 - res.hf) * 0.6 + (1.0 - res.hg) * 0.1) * g.sigfl;
    res.qc = (((0.6 * res.hf) * res.rf + (0.1 * res.hg) * res.rg) * g.sigfl + (1.0 - 0.7 * g.sigfl) * res.qa) / res.d;
    return a;
}

// The foliage exchanges its share of a wet leaf's vapour flux at this balance (lowveg_exchange): its
// latent coefficient becomes that share of a wet leaf's, lf (rf - qc) the vapour a wet leaf loses.
// rhow: the density of the water (kg/m³). Writes etl and the store's rate of exchange with the air.
void foliage_exchange(zirta_global& g, const AirAmong& air, double lat, double rhow, SurfEnergyResults& res) {
    const double wet_leaf = res.lf * (res.rf - res.qc) / lat;  // kg/(m² s), vapour leaving a wet leaf
    res.lf = res.lf * lowveg_exchange(g, air.lv, wet_leaf, rhow);
}

// Whether the transfer coefficients follow the wind profile: not with the measurement height
// within the snow.
bool wind_profile(const zirta_global& g) { return !(g.hm >= g.iheightn || g.iheightn <= eps); }

// 6.-8. The air above at the forcing dmet: its humidity (over ice under a cover, phase 1), the
// diffusivity of vapour where the wind profile needs it, and the conductivity and specific heat of
// moist air.
SurfaceAirMemory air_above(const zirta_global& g, int32 phase, const Forcing& dmet) {
    SurfaceAirMemory a;
    const double ta = dmet(forcing_slot::air_temp), p = dmet(forcing_slot::pressure);
    const SpHumid air =
        sp_humid(phase, p, ta, dmet(forcing_slot::rel_humidity) * 0.01, 0.0, nullptr, MoistAirOutputs::air);
    a.r = air.r;
    a.tw = air.tw;
    a.es = air.es;
    if (wind_profile(g)) a.dv = ta > eps ? 2.11e-05 * std::pow(ta / tfreeze, 1.94) * (1013.25 / p) : 0.0;
    const double kv = thconds(ta, material::vapour), ka = thconds(ta, material::air);
    a.km = ka * (1.0 - (1.17 - 1.02 * kv / ka) * dmet(forcing_slot::rel_humidity) * 0.01);
    a.cp = spheats(ta, material::air);
    return a;
}

// Keeps the air above at the forcing dmet in g.record_step.surface_air: worked out anew when the
// forcing or the cover's phase differs from what the kept values were worked out from.
void keep_air_above(zirta_global& g, int32 phase, const Forcing& dmet) {
    const SurfaceAirKey key{true, phase, wind_profile(g), dmet(forcing_slot::air_temp),
                            dmet(forcing_slot::pressure), dmet(forcing_slot::rel_humidity)};
    SurfaceAirMemory& kept = g.record_step.surface_air;
    const SurfaceAirKey& k = kept.key;
    if (!k.set || k.phase != key.phase || k.wind_profile != key.wind_profile || !same_bits(k.ta, key.ta) ||
        !same_bits(k.p, key.p) || !same_bits(k.rh, key.rh)) {
        kept = air_above(g, phase, dmet);
        kept.key = key;
    }
}

// Bulk transfer coefficients of vapour (ce) and heat (ch) between the surfaces and the air.
void transfer_coefficients(zirta_global& g, const Forcing& dmet, double ts, double qa, double rhoa, double& ce,
                           double& ch) {
    const double ta = dmet(forcing_slot::air_temp);
    if (!wind_profile(g)) {
        // Measurement height within the snow: fixed coefficients.
        ce = (g.hsaccum > eps || g.hi > eps) ? 0.00135 : 0.002 + g.elev * 0.0002 * 0.006;
        ch = ce;
        return;
    }
    const SurfaceAirMemory& air = g.record_step.surface_air;
    const double dv = air.dv;
    const bool veg = g.sigfl > eps && (g.icase == 2 || g.icase == 3);
    DragStart ground = drag_start(g, 0, ta, ts);
    DragStart foliage = veg ? drag_start(g, 1, ta, g.ftemp) : DragStart{};
    if (veg) g.chnf = newdrag(foliage, dv);
    ce = std::max(0.0, g.chnf * g.sigfl + (1.0 - g.sigfl) * newdrag(ground, dv));
    // Thermal diffusivity of moist air.
    const double dh = air.km / ((0.87 * qa + 1.0) * air.cp * rhoa);
    if (veg) g.chnf = newdrag(foliage, dh);
    ch = std::max(0.0, g.chnf * g.sigfl + (1.0 - g.sigfl) * newdrag(ground, dh));
}

// 10.-11. Precipitation heat coefficient of the ground: rain at the wet-bulb temperature tw, or
// snow at its new density (which new_snow_density takes).
double precipitation_coefficient(zirta_global& g, double tw, const Forcing& dmet, double& new_snow_density) {
    g.ptemp = tw;
    const int32 code = static_cast<int32>(aint(g.met(g.iw, met_col::precip_type)));
    // The rain of either stream (the second's too on a record without snow) comes to the surface's
    // temperature from the wet bulb's.
    const double rain = precip_code::liquid_amount(dmet(forcing_slot::precip), g.met(g.iw, met_col::precip_type),
                                                   dmet(forcing_slot::precip2), g.met(g.iw, met_col::precip2_type));
    double pc = 0.0;
    if (code == 2 || code == 4 || rain > 0.0) {
        pc = spheats(tw, material::water) * dense(tw, 0.0, material::water) * rain;
    } else if (code == 3 || dmet(forcing_slot::precip2) > 0.0) {
        const double rhos = dense(tw, dmet(forcing_slot::wind_speed), material::new_snow);
        new_snow_density = rhos;
        pc = dmet(forcing_slot::precip2) <= eps ? ice_specific_heat * rhos * dmet(forcing_slot::precip)
                                                : ice_specific_heat * rhos * dmet(forcing_slot::precip2);
    }
    return round((1.0 - g.sigfl) * pc, 20);
}

// Share of the shortwave absorbed at the surface: the rest passes into the snow or ice.
double absorbed_shortwave_share(const zirta_global& g, double new_snow_density) {
    const int32 iw = g.iw;
    double frac = 1.0;
    if (g.hm > eps) {
        // The snow's density (kg/m³): the pack's as the previous record left it (the snowpack step of
        // this record runs after the soil column), else the new snow's. (The record's own entry, not
        // yet written, gave no extinction: 45 % of the shortwave then reached no node.)
        const double rho = iw > 1 && g.sdens(iw - 1) > 0.0 ? g.sdens(iw - 1) : new_snow_density;
        // Extinction in snow of grain diameter dsnow; no grain size known yet means no extinction term.
        auto snow_x = [&](double depth) {
            return is_positive(g.dsnow) ? depth * rho * 0.003795 / std::sqrt(g.dsnow) : 0.0;
        };
        if (g.newsd > eps) {
            frac = 1.0 - 0.44932896411722156 * std::exp(-std::min(50.0, snow_x(g.newsd)));
        } else if (g.hsaccum > eps) {
            const double x = iw == 1 ? g.hsaccum * 550.0 * 0.003795 / 0.03162277660168379 : snow_x(g.hsaccum);
            frac = 1.0 - 0.44932896411722156 * std::exp(-std::min(50.0, x));
        } else if (g.hi > eps) {
            const double x = g.hi * ice_density * 0.003795 / 0.03162277660168379 + 0.8;
            frac = 1.0 - std::exp(-std::min(50.0, x));
        }
        // A cover whose components all vanish absorbs like bare ground (frac stays 1).
    }
    return round(frac, 20);
}

// 13.-14. Energy terms of the ground surface (node n, at ts, linked to the node below by k_top over
// d_top) and, for exposed low vegetation, of the foliage.
void surface_terms(const zirta_global& g, std::int32_t n, double ts, double tc, double k_top, double d_top,
                   const Forcing& dmet, SurfEnergyResults& res) {
    const int32 nn = g.nnodes;
    SfluxIn in;
    in.divisor = 1;
    in.n = n;
    in.refl_meas = dmet(forcing_slot::reflected);
    in.s_in = dmet(forcing_slot::solar);
    in.lw_up_meas = dmet(forcing_slot::ir_up);
    in.lw_down = dmet(forcing_slot::ir_down);
    in.swfrac = res.swfrac;
    in.cfg = res.cfg;
    in.tc = tc;
    in.qc = res.qc;
    set_ground_terms(res, ts, k_top, g.stt(n - 1), d_top, in);
    in.ice_ref = g.ice(nn);
    in.wvc_ref = g.wvc(nn);
    in.moist_ref = g.soil_moist(nn);
    in.d = res.d;
    SfluxOut out;
    sflux(g, in, out);
    res.ground_total =
        round(out.sw_abs + out.sw_refl + out.lw_abs + out.lw_out + out.sensible + out.latent + out.precip, 20);
    res.ground_latent = out.latent;
    res.dg_dts = out.d_own;
    res.dg_dtf = out.d_other;
    if (!(g.icase == 2 || g.icase == 3)) return;

    in.swfrac = 1.0;
    set_foliage_terms(g, res, ts, in);
    sflux(g, in, out);
    res.foliage_total =
        round(out.sw_abs + out.sw_refl + out.lw_abs + out.lw_out + out.sensible + out.latent + out.precip, 18);
    res.foliage_latent = out.latent;
    res.df_dtf = out.d_own;
    res.df_dts = out.d_other;
}

}  // namespace

const char* surface_phase(double es_air, double ta) { return es_air - 600.0 <= eps && ta < tfreeze ? "s" : "m"; }

void set_ground_terms(const SurfEnergyResults& res, double t, double k_below, double t_below, double d_below,
                      SfluxIn& in) {
    in.surface = 0;
    in.t = t;
    in.pcoef = res.pg;
    in.hcoef = res.sg;
    in.lcoef = res.lg;
    in.r_own = res.rg;
    in.k_nb = k_below;
    in.t_nb = t_below;
    in.d_nb = d_below;
    in.wet_own = res.hg;
    in.wet_other = res.hf;
    in.drdt_own = res.drgdt;
    in.drdt_other = res.drfdt;
}

void set_foliage_terms(const zirta_global& g, const SurfEnergyResults& res, double t_below, SfluxIn& in) {
    in.surface = 1;
    in.t = g.ftemp;
    in.pcoef = res.pf;
    in.hcoef = res.sf;
    in.lcoef = res.lf;
    in.r_own = res.rf;
    in.k_nb = k_vegetation_layer;
    in.t_nb = t_below;
    in.d_nb = g.hfol_tot;
    in.wet_own = res.hf;
    in.wet_other = res.hg;
    in.drdt_own = res.drfdt;
    in.drdt_other = res.drgdt;
}

void surfenergy(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t n, double k_top, double d_top,
                double& new_snow_density, Forcing& dmet, SurfEnergyResults& res, std::ostream* inferred) {
    const double hg_in = res.hg;
    res = SurfEnergyResults{};
    res.hg = hg_in;
    new_snow_density = 0.0;
    const double ta = dmet(forcing_slot::air_temp);

    // 1.-3. Surface temperature and wetness of the ground surface.
    ground_wetness(g, res);
    const double ts = bridge_failed_top(g, g.stt(n), dmet, inferred);

    // 4.-5. Saturated air at the ground surface, over ice under a cover; the air above at the
    // sub-step's forcing, worked out at its first evaluation and kept for the others.
    const int32 phase = g.hm > eps ? 1 : 0;
    keep_air_above(g, phase, dmet);
    const SpHumid sg =
        sp_humid(phase, dmet(forcing_slot::pressure), ts, 1.0, g.phead(g.nnodes), &g.column_memo.magnus(n),
                 MoistAirOutputs::air_without_wet_bulb);
    res.rg = sg.r;
    res.drgdt = sg.drdt;
    const double rhoa = sg.rhov + sg.rhod;

    // Air among the surfaces.
    const bool exposed = !(g.sigfl <= eps || g.icase == 4);
    const AirAmong air =
        exposed ? air_with_foliage(g, k, pass, ts, sg.es, dmet, res) : air_without_foliage(g, dmet, res);
    res.d = round(res.d, 20);
    res.cfg = round(res.cfg, 20);
    res.qc = round(res.qc, 20);

    // Latent heat: sublimation from cold, dry air, else vaporisation at the air temperature.
    g.meltfl = surface_phase(air.es, ta);
    const double lat = g.meltfl == "s" ? lsublimation : lvaporisation(ta);
    res.latent = lat;

    // 8.-9. Latent and sensible coefficients and the evaporation rate.
    // Still air exchanges heat with a surface by free convection and intermittent turbulence, which
    // the wind-driven coefficients miss: both sensible coefficients are at least the windless 2 W/(m² K),
    // bare or covered. (Held to it only under a cover, bare ground and its grass took no sensible
    // heat at all in calm air, a quarter of the example's records, and stayed 25 K above the air
    // through calm summer nights.) The same transfer, windless/(cp rhoa) m/s, carries the ground's
    // vapour: its latent coefficient is at least L windless/cp (in calm air the ground gave heat and
    // no vapour).
    constexpr double windless = 2.0;  // W/(m² K)
    const double cp = spheats(air.tc, material::air);
    double ce = 0.0, ch = 0.0;
    transfer_coefficients(g, dmet, ts, res.qa, rhoa, ce, ch);
    res.lg = round(std::max(lat * ce * g.uaf * rhoa, lat * windless / cp), 10);
    const double rhow = dense(ts, 0.0, material::water);
    limit_ground_evaporation(g, exposed, lat, rhow, res);
    res.evap = aint((res.qc - res.hg * res.rg) * res.lg / (rhow * lat) * 1e10) * 1e-10;
    res.lf = round(g.lail * air.cf * lat * air.u_leaf * air.rhof, 20);
    if (exposed) foliage_exchange(g, air, lat, dense(g.ftemp, 0.0, material::water), res);
    res.sg = round(std::max(windless, ch * cp * g.uaf * rhoa), 20);
    // The foliage gives sensible heat from both faces of its leaves and stems, as the canopy's layers
    // do. (From one face of its leaves, 1.1 lail, short grass had a sixth of that coefficient, and
    // holding the heat of its leaves it stood 19 K above the air at June middays.)
    res.sf = std::fabs(g.lail) > eps
                 ? round(std::max(windless, leaf_sensible_coefficient(g.lail, lowveg_stem_area(g), air.u_leaf,
                                                                      air.rhof, air.cf, cp)),
                         20)
                 : 0.0;

    res.pg = precipitation_coefficient(g, air.tw, dmet, new_snow_density);
    res.swfrac = absorbed_shortwave_share(g, new_snow_density);
    surface_terms(g, n, ts, air.tc, k_top, d_top, dmet, res);
}

}  // namespace zirta
