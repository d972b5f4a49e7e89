#include "soil/soil_tmp.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "soil/ice_water_split.hpp"
#include "soil/moist_air.hpp"
#include "soil/properties.hpp"
#include "soil/soil_water.hpp"

namespace zirta {

namespace {

constexpr double rv_over_g = 47.045968884803486;     // R_v/gravity (K/m): ln h → head per kelvin
constexpr double c_vegetation = 1750.0;              // heat capacity of vegetation per unit of water density
constexpr double bottom_flux = 0.15;                 // constant heat flux into the column bottom (W/m²)
constexpr double surface_band = 40.0;                // K the surface may stray from the air
constexpr double node_band = 60.0;                   // K a node may stray from the reference node

// Zeroing under the threshold keeps round-off out of the sink and source heat.
double flush(double x) { return std::fabs(x) < eps ? 0.0 : x; }

// Depth factor of the rate limit: 1 at the surface, falling to 0.1 at 1 m.
double depth_factor(double d) {
    if (!(d > eps)) return 1.0;
    const double d2 = d * d;
    const double f = 4.388 * (d2 * d2) - 11.498 * (d2 * d) + 10.947 * d2 - 4.7845 * d + 0.9546;
    return std::min(1.0, std::max(0.1, f));
}

// The band loop: steps of lam from tp until the limit is reached (smallest k ≥ 1), found without
// walking every step. lam must be positive.
double step_down_to(double tp, double lam, double limit) {
    double k = std::max(1.0, std::ceil((tp - limit) / lam));
    while (k > 1.0 && tp - (k - 1.0) * lam <= limit) k -= 1.0;
    while (tp - k * lam > limit) k += 1.0;
    return tp - k * lam;
}
double step_up_to(double tp, double lam, double limit) {
    double k = std::max(1.0, std::ceil((limit - tp) / lam));
    while (k > 1.0 && tp + (k - 1.0) * lam >= limit) k -= 1.0;
    while (tp + k * lam < limit) k += 1.0;
    return tp + k * lam;
}

}  // namespace

void soil_tmp(zirta_global& g, SoilTmpArgs& s, SoilTmpWork& w) {
    const std::int32_t nt = s.ntemp;
    const std::int32_t n = g.nnodes;
    const std::int32_t icase = g.icase;
    const auto& f = s.forcing;
    for (std::int32_t i = 1; i <= nt; ++i) {
        w.a(i) = w.b(i) = w.c(i) = w.r(i) = w.x(i) = w.gam(i) = w.dthetai(i) = 0.0;
    }
    s.ice_flag = 0;

    const double l_cover = g.meltfl == "s" ? lsublimation : lfusion;
    const double sig = g.sigfl, sigo = s.sigfl_o;
    const double kc = (1.0 - sig) * g.km + k_vegetation_layer * sig;
    const double kco = (1.0 - sigo) * s.km_o + k_vegetation_layer * sigo;
    const double gsum = g.isurfoldg + s.ground_flux;
    const double fsum = g.isurfoldf + s.foliage_flux;
    // The node that receives the ground flux.
    const std::int32_t flux_node = (icase == 1 || icase == 4) ? nt : icase == 3 ? nt - 1 : n;
    const std::int32_t cover_node = (icase == 1 || icase == 4) ? nt : icase == 3 ? nt - 1 : 0;
    const std::int32_t veg_node = (icase == 2 || icase == 3) ? nt : 0;

    s.resid_max = -std::fabs(g.mflag);
    s.resid_signed = 0.0;
    std::int32_t first_air = 0, last_air = 0;
    auto is_air = [&](std::int32_t i) { return i <= n && g.ntype(i) == 27; };

    // The face between soil nodes i and i+1 is node i's upper face and node i+1's lower one, with
    // the same expressions: its conductivities, spacing, flux and conductance are worked out at
    // node i and kept for node i+1.
    struct SoilFace {
        std::int32_t below = 0;  // node under the face; 0: none kept
        double k = 0.0, k_o = 0.0, dz = 0.0, flux = 0.0, conductance = 0.0;
    } face;

    // ---- assembly ----
    for (std::int32_t i = 1; i <= nt; ++i) {
        if (is_air(i)) {
            if (first_air == 0) first_air = i;
            last_air = i;
            continue;
        }
        const double t = g.stt(i);
        const double to = s.stt_o(i);
        const double lv = lvaporisation(t);
        const double rhow = dense(t, 0.0, 1);
        const double rhowo = dense(to, 0.0, 1);
        const double rhoi = dense(t, 0.0, 2);
        const double cw = spheats(t, 1);
        const double cwo = spheats(to, 1);
        double hs = flush(0.5 * (cw * rhow * g.sink(i) + cwo * rhowo * s.sink_o(i)));
        double hq = flush(0.5 * (cw * rhow * g.source(i) + cwo * rhowo * s.source_o(i)));
        double lat = 0.0, vap = 0.0, liq = 0.0, qi = 0.0, qvap = 0.0, qw = 0.0;
        double thi = 0.0, thv = 0.0, thw = 0.0;
        bool ice_enters = false;
        double cap = 0.0;

        auto ice_heat = [&]() {
            const double rhoio = dense(to, 0.0, 2);
            return 0.5 * (rhoi * (spheats(t, 2) * std::fabs(t - tfreeze) + lfusion) +
                          rhoio * (spheats(to, 2) * std::fabs(to - tfreeze) + lfusion));
        };

        if (i <= n && g.ntype(i) != 26) {
            cap = 0.5 * (g.grspheat(i) + s.grspheat_o(i));
            // The start first: its look-up may find the state the node's slot last saw.
            const double ho = soilhumid_kept_start(g, i, s.phead_o(i), s.soil_moist_o(i), to);
            const double h = soilhumid_kept(g, i, g.phead(i), g.soil_moist(i), t);
            const double p = rhow * gravity_hpa * (g.phead(i) + g.elev - g.nz(i)) + f(11);
            const double po = rhowo * gravity_hpa * (g.elev - g.nz(i) + s.phead_o(i)) + f(11);
            const double a = is_zero(h) ? 0.0 : -rv_over_g * std::log(h);
            const double ao =
                is_zero(ho) ? 0.0 : -rv_over_g * kept_log(g.column_memo.log_humidity_start(i), ho);
            if (t <= tfreeze)
                thi = -(rhow * lfusion / (rhoi * gravity * t)) * g.dsmdh(i);
            else
                thi = -(rhow * lfusion / (rhoi * gravity_tfreeze)) * g.dsmdh(i);
            w.dthetai(i) = thi;
            if (g.ice(i) + s.ice_o(i) > eps) {
                lat = ice_heat();
                qi = (g.ice(i) - s.ice_o(i)) * lat;
                ice_enters = true;
            }
            if (g.soil_moist(i) + s.soil_moist_o(i) > eps) {
                liq = round(round(0.5 * (cw * rhow * std::fabs(t - tfreeze) + cwo * rhowo * std::fabs(to - tfreeze)), 15) +
                                0.5 * gravity * ((g.phead(i) - a * t) * rhow + (s.phead_o(i) - ao * to) * rhowo),
                            15);
                thw = g.dsmdh(i) * a;
                qw = (g.soil_moist(i) - s.soil_moist_o(i)) * liq;
            }
            if (g.wvc(i) + s.wvc_o(i) > eps) {
                // Both at the node's current temperature: one Magnus exponential.
                const double eo = vap_press(g, i, ho, po, &g.column_memo.magnus(i));
                const double e = vap_press(g, i, h, p, &g.column_memo.magnus(i));
                const double rhovo = eo / (rvapour * to);
                const double rhov = e / (rvapour * t);
                vap = 0.5 * (rhov * (spheats(t, 0) * std::fabs(t - tfreeze) + lv) +
                             rhovo * (lv + spheats(to, 0) * std::fabs(to - tfreeze)));
                qvap = (g.wvc(i) - s.wvc_o(i)) * vap;
                thv = (g.nsoilp(i, 2) - g.soil_moist(i) - g.ice(i)) * s.dqv_dt(i) -
                      (a + (ice_enters ? thi : 0.0)) * s.qv(i) * g.dsmdh(i);
            }
        } else if (i <= n) {  // type 26: water
            cap = 0.5 * (g.grspheat(i) + s.grspheat_o(i));
            if (g.node_type(i) == "WA") {
                thi = (rhow / rhoi) * lfusion / (-3600.0 * g.timstep);
                w.dthetai(i) = thi;
                liq = 0.5 * (cw * rhow * std::fabs(t - tfreeze) + cwo * rhowo * std::fabs(to - tfreeze));
                qw = (g.soil_moist(i) - s.soil_moist_o(i)) * liq;
                if (g.ice(i) + s.ice_o(i) > eps) {
                    lat = ice_heat();
                    qi = (g.ice(i) - s.ice_o(i)) * lat;
                    ice_enters = true;
                }
            }
        } else if (i == cover_node) {
            // Snow or ice cover: refreezing in the pack as its ice change per sub-step.
            lat = s.cover_density * lfusion + std::fabs(t - tfreeze) * g.sphm;
            const double depth = g.met(g.iw, 31) > eps ? g.met(g.iw, 31) : g.hm;
            const double refr = g.refreeze / (-depth);
            thi = refr * l_cover / (depth * gravity_tfreeze) / g.step;
            qi = lat * refr / g.step;
            ice_enters = true;
            if (g.wvc(i) > eps || s.wvc_o(i) > eps) {
                vap = std::fabs(t - tfreeze) * g.sphm + lv * s.cover_density;
                thv = -(s.rhov(i) / rhow) * thi;
            }
        }
        const double thi_in = ice_enters ? round(thi, 20) : 0.0;
        thv = round(thv, 20);
        thw = round(thw, 20);

        // Face conductivities, thickness-weighted, at the new level and at the start.
        double kd = 0.0, kdo = 0.0, ku = 0.0, kuo = 0.0;
        double fu0 = 0.0, fd0 = 0.0, d_top = 0.0, d_in = 0.0, d_c = 0.0, d_s = 0.0;
        const bool face_kept = face.below == i - 1 && i > 1;  // then i <= n too
        if (face_kept) {
            kd = face.k;
            kdo = face.k_o;
        } else if (i > 1 && i <= n) {
            kd = (g.grthcond(i - 1) * s.dz(i - 1) + g.grthcond(i) * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
            kdo = (s.grthcond_o(i - 1) * s.dz(i - 1) + s.grthcond_o(i) * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
        }
        if (i < n) {
            ku = (g.grthcond(i) * s.dz(i) + g.grthcond(i + 1) * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
            kuo = (s.grthcond_o(i) * s.dz(i) + s.grthcond_o(i + 1) * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
        } else if (i == n) {
            if (icase == 0) {
                fu0 = gsum;
                d_top = s.dground_dts;
            } else if (icase == 2) {
                ku = sig * (g.grthcond(i) * s.dz(i) + k_vegetation_layer * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
                kuo = sigo * (k_vegetation_layer * s.dz(i + 1) + s.grthcond_o(i) * s.dz(i)) / (s.dz(i) + s.dz(i + 1));
                fu0 = gsum;
                d_in = s.dground_dts;
                d_c = s.dground_dtf;
            } else {
                ku = (g.grthcond(i) * s.dz(i) + kc * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
                kuo = (s.grthcond_o(i) * s.dz(i) + kco * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
            }
        } else if (i == cover_node) {
            kd = (g.grthcond(i - 1) * s.dz(i - 1) + kc * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
            kdo = (s.grthcond_o(i - 1) * s.dz(i - 1) + kco * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
            cap = 0.5 * ((1.0 - sig) * g.sphm + (1.0 - sigo) * s.sphm_o) + c_vegetation * (sig * rhow + sigo * rhowo);
            hs = hq = 0.0;
            fu0 = gsum;
            if (icase == 3) {
                ku = sig * (kc * s.dz(i) + k_vegetation_layer * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
                kuo = sigo * (k_vegetation_layer * s.dz(i + 1) + kco * s.dz(i)) / (s.dz(i) + s.dz(i + 1));
                d_in = s.dground_dts;
                d_c = s.dground_dtf;
            } else {
                d_top = s.dground_dts;
            }
        } else if (i == veg_node) {
            if (icase == 2) {
                kd = (g.grthcond(i - 1) * s.dz(i - 1) + k_vegetation_layer * sig * s.dz(i)) / (sig * s.dz(i) + s.dz(i - 1));
                kdo = (s.grthcond_o(i - 1) * s.dz(i - 1) + k_vegetation_layer * sigo * s.dz(i)) / (s.dz(i - 1) + sigo * s.dz(i));
            } else {
                kd = (kc * s.dz(i - 1) + k_vegetation_layer * sig * s.dz(i)) / (sig * s.dz(i) + s.dz(i - 1));
                kdo = (kco * s.dz(i - 1) + k_vegetation_layer * sigo * s.dz(i)) / (s.dz(i - 1) + sigo * s.dz(i));
            }
            cap = c_vegetation * (rhow + rhowo);
            hs = hq = 0.0;
            fu0 = fsum;
            fd0 = -gsum;
            d_top = s.dfoliage_dtf + s.dground_dtf;
            d_s = -s.dground_dts - s.dfoliage_dts;
        }

        const double hnet = hq - hs;
        const double e = g.deltat / (2.0 * s.dz(i));
        const bool top = i == nt;
        double fu, fd, tu, tuo, td, tdo, dzu = 0.0, dzd = 0.0;
        if (top) {
            fu = fu0;
            tu = 0.5 * (t + f(4));
            tuo = 0.5 * (to + s.airo);
        } else {
            dzu = s.z(i + 1) - s.z(i);
            fu = fu0 + ((g.stt(i + 1) - t) * ku + (s.stt_o(i + 1) - to) * kuo) / dzu;
            tu = 0.5 * (t + g.stt(i + 1));
            tuo = 0.5 * (to + s.stt_o(i + 1));
        }
        if (i == 1) {
            fd = g.node_type(1) == "SN" ? 0.0 : bottom_flux;
            td = t;
            tdo = to;
        } else {
            if (face_kept) {  // fd0 is 0 inside the soil, as fu0 was below
                dzd = face.dz;
                fd = face.flux;
            } else {
                dzd = s.z(i) - s.z(i - 1);
                fd = fd0 + ((t - g.stt(i - 1)) * kd + (to - s.stt_o(i - 1)) * kdo) / dzd;
            }
            td = 0.5 * (t + g.stt(i - 1));
            tdo = 0.5 * (to + s.stt_o(i - 1));
        }

        const double a_i = i == 1 ? 0.0 : -e * kd / dzd - 0.5 * e * g.flowl(i) + e * d_s;
        const double c_i = top ? 0.0 : -e * ku / dzu - 0.5 * e * g.flowu(i) + e * d_c;
        double b_i;
        if (!top) {
            const double conductance = ku / dzu;
            double inner = 0.5 * (g.flowu(i) - g.flowl(i)) + conductance;
            if (i > 1) inner = inner + (face_kept ? face.conductance : kd / dzd);
            b_i = e * (inner - hnet - d_in);
            if (i < n) face = {i, ku, kuo, dzu, fu, conductance};
        } else {
            b_i = e * (0.5 * (g.flowu(i) - g.flowl(i)) - hnet + d_top);
            if (i > 1) b_i = b_i + e * kd / dzd;
        }
        b_i = b_i - lat * thi_in + vap * thv + liq * thw + cap;
        const double r_i =
            e * (fu - fd - (g.fv1(i) + s.fv1_o(i)) + (t + to) * hnet -
                 (g.flowu(i) * std::fabs(tu - tfreeze) - g.flowl(i) * std::fabs(td - tfreeze)) -
                 (s.flowu_o(i) * std::fabs(tuo - tfreeze) - s.flowl_o(i) * std::fabs(tdo - tfreeze))) +
            qi - qvap - qw - cap * (t - to);
        w.a(i) = round(a_i, 15);
        w.b(i) = round(b_i, 15);
        w.c(i) = round(c_i, 15);
        w.r(i) = round(r_i, 15);
        if (std::fabs(w.r(i)) > s.resid_max) {
            s.resid_max = std::fabs(w.r(i));
            s.resid_signed = w.r(i);
        }
    }
    s.resid_max = round(s.resid_max, 10);

    // ---- solution ----
    // A measured surface temperature is a boundary value: the top soil node's row holds it, so that
    // the nodes below follow the measured surface and not the surface energy balance, which the
    // node is then taken off (its residual still counts in the measures above).
    const bool measured_top = g.mstflag == 1 && !is_missing(f(13), g.mflag);
    if (measured_top && !is_air(n)) {
        w.a(n) = 0.0;
        w.c(n) = 0.0;
        w.b(n) = 1.0;
        w.r(n) = f(13) - g.stt(n);
    }
    thomas_runs(nt, first_air, last_air, w.a, w.b, w.c, w.r, w.x, w.gam, ZeroSubdiagonal::sign_rule);

    // ---- temperature update, from the top down ----
    s.dt_max = -99999.9;
    const double hc = 40.0 * (g.nz(n) - g.nz(1));
    const bool air_steady = !is_positive(std::fabs(f(4) - s.airo));
    const bool wide = g.iw == 1 || air_steady;
    const bool inner_air = first_air > 0 && !is_air(1) && !is_air(n);
    const std::int32_t ref_node = first_air > 0 ? first_air - 1 : flux_node;
    bool top_seen = false;
    for (std::int32_t i = nt; i >= 1; --i) {
        const double tp = g.stt(i);
        w.t_prev(i) = tp;
        w.ice_prev(i) = g.ice(i);
        w.wvc_prev(i) = g.wvc(i);
        w.moist_prev(i) = i <= n ? g.soil_moist(i) : 0.0;
        w.phead_prev(i) = g.phead(i);
        w.x(i) = round(w.x(i), 15);
        if (i <= n) s.dt_max = std::max(s.dt_max, std::fabs(w.x(i)));

        double lim = s.pass == 0 ? 0.25 : 2.5;
        if (s.pass != 0 && i <= n && !is_equal(g.ice(i), s.ice_o(i))) lim = 0.1 * lim;
        double x = w.x(i);
        if (std::fabs(x) > lim) x = round(sign(lim, x), 15);
        double t = tp + x;

        bool measured = false;
        if (i == n && measured_top) {
            t = f(13);
            measured = true;
        }
        const bool air = is_air(i);
        if (air) {
            t = f(4);
            if (inner_air && i > 1 && i < nt) t = 0.5 * (g.stt(first_air - 1) + g.stt(last_air + 1));
        }

        // Rate limit against the start of the record, tighter at depth.
        double d;
        if (i < n)
            d = std::min(1.0, g.elev - g.nz(i));
        else if (i == n && nt == n)
            d = 0.0;
        else
            d = std::max({1.0, g.hfol, g.hm});
        const double fd = depth_factor(d);
        const double lam = wide ? fd * std::max(hc, 10.0 * g.timstep) : fd * hc;
        if (std::fabs(t - g.too(i)) > lam) t = g.too(i) + sign(lam, t - g.too(i));

        if (!air) {
            if (!top_seen) {
                top_seen = true;
                // The surface is brought back within the band around the air temperature in
                // steps of the rate limit; a zero limit (a one-node column) takes no step.
                if (std::fabs(f(4) - t) > surface_band && lam > 0.0) {
                    if (t > f(4) + surface_band) t = step_down_to(tp, lam, f(4) + surface_band);
                    if (t < f(4) - surface_band) t = step_up_to(tp, lam, f(4) - surface_band);
                }
                if (measured) t = f(13);
                g.tmelt(g.iw) = t;
            } else {
                if (ref_node > 1) {
                    const double tm = g.stt(ref_node);
                    if (std::fabs(t - tm) > node_band) t = tm + sign(node_band, t - tm);
                }
                if (measured) t = f(13);
                if (icase == 3 && i == flux_node) g.tmelt(g.iw) = t;
            }
        }

        g.stt(i) = round(t, 10);
        if (i <= n && g.ntype(i) <= 25) {
            // The row carried latent heat when the node held ice at either level (as the assembly had it).
            const double slope = w.ice_prev(i) + s.ice_o(i) > eps ? std::fabs(w.dthetai(i)) : 0.0;
            const IceWaterSplitIn in{s.stt_o(i), x,      w.dthetai(i),  w.moist_prev(i), w.ice_prev(i), s.dz(i),
                                     s.k,        s.pass, g.grspheat(i), slope};
            ice_water_split(g, i, in, f, s.rhov(i), s.rhoa(i), s.ice_flag);
        }
    }
}

}  // namespace zirta
