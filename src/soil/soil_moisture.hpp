// One Newton pass of the liquid-water balance of the soil nodes in pressure-head form,
// Crank-Nicolson in time (the current pass against the start of the sub-step), with root uptake,
// ice and vapour storage, a limited head step and bounded contents.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "state/mem_pass_work.hpp"
#include "state/soil_columns.hpp"
#include "soil/tridiag.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Arguments of one pass, in order; "o" marks values at the start of the sub-step.
struct SoilMoistureArgs {
    const ColumnArray& soil_moist_o;
    const ColumnArray& wvc_o;
    const ColumnArray& ice_o;
    const ColumnArray& source_o;
    const ColumnArray& sinkr_o;   // root uptake (volume fraction per sub-step)
    const ColumnArray& vin_o;     // net vertical flux (m/s)
    const ColumnArray& stt_o;     // K
    const ColumnArray& qv;        // liquid-equivalent vapour content
    const ColumnArray& dqv_dpsi;  // its head derivative (1/m)
    double resid_max;             // out: largest residual magnitude
    double dpsi_max;              // out: largest head change of a node (m): its correction, at most
                                  // the change of the head its content takes
    double resid_signed;          // out: the residual of largest magnitude
};

// One pass over the column. Writes sinkr (clearing frl and frh where that vegetation is absent), and
// phead, soil_moist and sink of the column's nodes (soil_moist of an air node: the air's relative
// humidity); the work's rows and solution.
void soil_moisture(zirta_global& g, SoilMoistureArgs& s, SoilMoistureWork& w);

// The roots' draw over the sub-step from the transpiration of the latest evaluation of the vegetation
// (root_draw with root_shares): sinkr (volume fraction per sub-step) and sink (m/s) of every soil
// node, 0 for air nodes and under a body of water; clears frl and frh where that vegetation is absent.
void root_uptake(zirta_global& g);

// Whether the low vegetation's and the canopy's roots are asked for water: their transpiration
// (etl, eth, m/s) and the limit it was set within (trmlm, trmhm) are positive.
inline bool low_roots_draw(const zirta_global& g) {
    return g.veg_flagl != 0 && !is_zero(g.sigfl) && g.trmlm > eps && g.etl > 0.0;
}
inline bool high_roots_draw(const zirta_global& g) { return g.veg_flagh != 0 && g.trmhm > eps && g.eth > 0.0; }

// How the roots of the low vegetation (low) and of the canopy (high) share their transpiration
// among the soil nodes now. A node's share is its root-water factor (frl, frh) over their sum, as the
// vegetation last set them; a node that has frozen since (at or below 273.15 K) gives nothing, and
// its share passes to the nodes that can give, in proportion to their factors (scale: 1 when every
// node with roots can give), so the roots give all the vegetation transpires: roots in unfrozen,
// moist soil take up what the others cannot (compensated uptake, Jarvis 1989, J. Hydrol. 107,
// 57-72). Where none of them can give any more (all): the nodes with roots give their shares of it
// from the liquid water they still hold, down to their lowest content.
struct RootShares {
    double low = 1.0, high = 1.0;
    bool low_all = false, high_all = false;
};
RootShares root_shares(const zirta_global& g);

// Water the roots draw from soil node i (m/s), with the shares r: each vegetation's transpiration
// (etl, eth) shared among the soil nodes by their root-water factors (frl, frh); the transpiration
// limits trmlm and trmhm are a full root system's rate times the cover and the sum of the factors.
inline double root_draw(const zirta_global& g, std::int32_t i, const RootShares& r) {
    const bool unfrozen = g.stt(i) > tfreeze;
    double draw = 0.0;
    if (low_roots_draw(g) && (unfrozen || r.low_all))
        draw += g.etl * (full_root_rate * g.sigfl * g.frl(i)) / g.trmlm * r.low;
    if (high_roots_draw(g) && (unfrozen || r.high_all))
        draw += g.eth * (full_root_rate * g.sigfh * g.frh(i)) / g.trmhm * r.high;
    return draw;
}

// Lowest liquid content a sub-step's closing leaves soil node i that started it at theta_start: none
// while it holds ice (the ice gives what the liquid lacks), else its lowest content, never above
// where it started.
inline double lowest_liquid(const zirta_global& g, std::int32_t i, double theta_start) {
    return g.ice(i) > eps ? 0.0 : std::min(g.nsoilp(i, soil_col::theta_low), std::max(0.0, theta_start));
}

// Highest liquid content of soil node i: its highest content less what its ice holds as water, so
// that liquid and ice together never hold more water than its pores take (the ice's own expansion
// on freezing is what heaves the node).
inline double highest_liquid(const zirta_global& g, std::int32_t i) {
    const double hi = g.nsoilp(i, soil_col::theta_high);
    return g.ice(i) > eps ? std::max(0.0, hi - ice_liquid_content(g.ice(i), g.stt(i))) : hi;
}

// Ends a sub-step's passes with each soil node's water balance closed: the liquid water takes
// what the node's fluxes, roots and sources delivered over the sub-step (Crank-Nicolson, with the
// flows the passes last worked out; bottom and bottom_o the flow through the bottom face at the new
// and old level, m/s upward positive) less its change of ice and vapour, whatever the passes left
// unsettled. All in m of water: excess, the water beyond the highest liquid content, which leaves
// the column; roots, the water the roots drew; refused_roots, refused and refused_drainage, the root
// uptake, evaporation and drainage that nodes at their lowest content could not give; missing, water
// no node could give from its own outflows (none where the flows are sound). Writes soil_moist and
// phead of the soil nodes whose water changes, stt of nodes whose water heat is repriced or whose ice
// melts, ice and wvc of the nodes it settles, and sinkr and sink of a node whose roots draw less; the
// work's x, r and gam hold the closing's contents, face flows and root draws.
struct ClosedBalances {
    double excess = 0.0, roots = 0.0, refused_roots = 0.0, refused = 0.0, refused_drainage = 0.0, missing = 0.0;
};
ClosedBalances close_node_balances(zirta_global& g, const SoilMoistureArgs& s, double bottom, double bottom_o,
                                   SoilMoistureWork& w);

}  // namespace zirta
