#include "soil/ice_water_split.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "soil/node_vapour.hpp"
#include "soil/node_water.hpp"
#include "soil/soil_water.hpp"
#include "state/forcing_slots.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

void ice_water_split(zirta_global& g, std::int32_t i, const IceWaterSplitIn& in,
                     const Fixed1<double, n_forcing>& forcing, std::int32_t& ice_flag) {
    const double t = g.stt(i);
    const double to = in.t_start;
    const double thw = in.theta_w;
    const double thi = in.theta_i;

    // Densities: the phase being left keeps its density at the start of the sub-step.
    const bool warm = t > tfreeze;
    const double rhow = warm ? node_water(g, i).rho_w : dense(to > tfreeze ? to : 273.16, 0.0, material::water);
    const double dt0 = round(t - tfreeze, 15);

    // A node above the melting point without ice has no phase to change: only its vapour follows.
    if (!(dt0 >= eps && thi <= 0.0)) {
        const double rhoi =
            warm ? dense(to <= tfreeze ? to : tfreeze, 0.0, material::ice) : dense(t, 0.0, material::ice);
        const double mw = rhow * thw;
        const double mi = rhoi * thi;
        // The phase change keeps the water the node holds now: a target taken earlier in the record
        // would undo what the water flow brought or took since, making or losing water.
        const double mc = std::max(0.0, mw + mi);

        // Amount of phase change (volume fraction) from the correction or the departure from 0 °C.
        const double ax = std::fabs(in.x);
        const double adt0 = std::fabs(dt0);
        double d = std::fabs(in.dthetai_dt);
        if (d <= eps && thi > eps) d = (rhow / rhoi) * lfusion / (std::fabs(in.dz) * gravity_tfreeze);
        double delta = adt0 > eps ? d * std::max(ax, adt0) : ax * d;
        // The phase change is paid for by heat: the latent heat the pass's balance held for the
        // correction, and the sensible heat of the node beyond the melting point. A node that starts
        // to freeze in a pass without a latent term must not form ice that no heat paid for.
        const bool paid = in.heat_capacity > 0.0;
        const double per_ice = rhoi * lfusion;  // J/m³ per unit of ice fraction
        const double newton_ice = in.latent_slope * std::max(0.0, dt0 < 0.0 ? -in.x : in.x);  // the pass's own
        if (paid) delta = std::min(delta, newton_ice + in.heat_capacity * adt0 / per_ice);
        if (delta < eps) delta = 0.0;
        delta = round(delta, 15);

        double mi_new = mi, mw_new = mw;
        if (dt0 >= eps) {  // thawing
            mi_new = (thi - delta) * rhoi;
            mw_new = rhow * thw + delta * rhoi;
            if (mi_new < 0.0) {
                mi_new = 0.0;
                mw_new = rhow * thw + thi * rhoi;
            }
        } else if (thw > eps) {  // freezing
            mi_new = (thi + delta) * rhoi;
            mw_new = std::max(0.0, rhow * thw - delta * rhoi);
            if (mi_new > mc) {
                mi_new = mc;
                mw_new = std::max(0.0, rhow * thw - (mc - rhoi * thi));
            }
        }
        mi_new = round(mi_new, 15);
        mw_new = round(mw_new, 15);
        g.ice(i) = round(std::max(0.0, mi_new / rhoi), 10);
        const double thw_new = round(std::max(0.0, mw_new / rhow), 10);

        if (paid) {
            // The sensible heat spent on the phase change beyond the latent heat of the pass brings
            // the node back towards the melting point; all of it puts the node there.
            const double turned = std::fabs(mi_new - mi) / rhoi;
            const double spent = std::max(0.0, turned - newton_ice) * per_ice / in.heat_capacity;
            if (spent >= adt0) g.stt(i) = tfreeze;
            else g.stt(i) = round(dt0 < 0.0 ? t + spent : t - spent, 10);
        } else {
            // A node that starts to freeze or has just thawed sits at the freezing point.
            const bool appeared = thi <= eps && g.ice(i) > eps;
            const bool vanished = thi > eps && g.ice(i) <= eps;
            if ((appeared || vanished) && !starts_afresh(g)) g.stt(i) = tfreeze;
        }

        // Every branch above keeps the node's water (liquid and ice) to round-off: no mass is left to
        // place, only the soil's bounds of the liquid content.
        const double lo = g.nsoilp(i, soil_col::theta_low);
        const double hi = g.nsoilp(i, soil_col::theta_high);
        const bool has_ice = g.ice(i) > eps;
        if (has_ice) {
            g.soil_moist(i) = thw_new;
        } else if (thw_new < lo) {
            g.soil_moist(i) = thw_new;
            g.phead(i) = head(g, i, g.soil_moist(i));
        } else if (thw_new > hi) {
            g.soil_moist(i) = hi;
            g.phead(i) = head(g, i, g.soil_moist(i));
        } else {
            g.soil_moist(i) = thw_new;
        }
        if (has_ice) ice_flag = 1;
    }

    // Vapour of the pore air at the node's (possibly new) temperature.
    const double tn = g.stt(i);
    const double h = soilhumid_kept(g, i, g.phead(i), g.soil_moist(i), tn);
    const double p = pore_air_pressure(rhow, g.elev - g.nz(i), g.phead(i), forcing(forcing_slot::pressure));
    const double e = vap_press(g, i, h, p, &g.column_memo.magnus(i));
    const double pd = 100.0 * p - e;
    const double r = pd > eps ? mixing_ratio_factor * e / pd : 0.0;
    const double rhoa = round(std::min(2.8, std::max(0.95, pd / (rdryair * tn))), 20);  // dry air (kg/m³)
    const double qv = round(std::min(1.0, std::max(0.0, r * rhoa / (rhow + r * rhoa))), 20);
    const double air = g.nsoilp(i, soil_col::porosity) - g.soil_moist(i) - g.ice(i);
    g.wvc(i) = round(std::max(0.0, std::min(air, air * qv)), 15);
}

void water_split(zirta_global& g, std::int32_t i, const IceWaterSplitIn& in, std::int32_t& ice_flag) {
    const double t = g.stt(i);
    const double c = in.heat_capacity;
    if (!(c > 0.0)) return;  // a node without water has no phase to change
    const double thw = in.theta_w, thi = in.theta_i;
    // The ice's density as in a soil node: when it thaws, its density at the start of the sub-step.
    const bool warm = t > tfreeze;
    const double to = in.t_start;
    const double rhoi = warm ? dense(to <= tfreeze ? to : tfreeze, 0.0, material::ice) : dense(t, 0.0, material::ice);
    const double per_ice = rhoi * lfusion;  // J/m³ per unit of ice fraction

    // Heat the pass put into the node beyond the melting point (J/m³): the sensible heat of its
    // departure from it and the latent heat its row held for the correction.
    const double latent = per_ice * in.latent_slope * in.x;
    const double heat = c * (t - tfreeze) + latent;
    const double mi = rhoi * thi;
    // Ice fraction it thaws (negative: forms), as far as the node holds the phase. The node stays as
    // full as it was: the ice it forms takes the place of as much liquid (the water its expansion
    // displaces goes to the water body, at the melting point), and the ice it melts leaves its place
    // to as much liquid. (Freezing the liquid's mass, the ice filled the node beyond its volume.)
    const double melt = round(std::min(thi, std::max(-thw, heat / per_ice)), 15);
    if (melt == 0.0 && latent == 0.0) {
        if (thi > eps) ice_flag = 1;
        return;
    }
    const double mi_new = round(std::max(0.0, mi - melt * rhoi), 15);
    g.ice(i) = round(mi_new / rhoi, 10);
    g.soil_moist(i) = round(std::max(0.0, thw + thi - g.ice(i)), 10);
    // What the phase change did not take warms or cools the phase that is left; a node that holds
    // both phases sits at the melting point.
    const bool both = g.ice(i) > eps && g.soil_moist(i) > eps;
    g.stt(i) = both ? tfreeze : round(tfreeze + (heat - melt * per_ice) / c, 10);
    if (g.ice(i) > eps) ice_flag = 1;
}

}  // namespace zirta
