#include "soil/soil_moisture.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/node_water.hpp"
#include "soil/soil_water.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {
constexpr double head_step_fraction = 0.025; // largest head step as a fraction of |pheadmin|
constexpr double default_change = 0.01;      // largest content change of a node without flux

// Head (m) of soil node i at liquid content theta: its kept head when that is of the same content
// (a node a pass leaves as it was), else the retention law's, kept for the next time.
double node_head(zirta_global& g, std::int32_t i, double theta) {
    KeptHead& k = g.record_step.heads(i);
    if (!k.set || !(k.theta == theta)) k = {true, theta, head(g, i, theta)};
    assert(same_bits(k.psi, head(g, i, theta)));
    return k.psi;
}
}  // namespace

namespace {

bool is_air(const zirta_global& g, std::int32_t i) { return g.ntype(i) == soil_class::air; }
bool holds_soil_water(const zirta_global& g, std::int32_t i) { return soil_class::holds_soil_water(g.ntype(i)); }

// Root uptake of the low vegetation and the canopy over the sub-step (volume fraction), none from
// air nodes; a frozen node's share passes to the nodes that can give (root_shares). Writes sinkr,
// and clears frl and frh where that vegetation is absent.
void root_sinks(zirta_global& g) {
    // Under a body of water the roots draw the water above, which the column does not hold.
    const bool under_water = soil_under_water(g);
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        if (is_air(g, i) || under_water) continue;
        if (g.veg_flagl == 0 || is_zero(g.sigfl)) g.frl(i) = 0.0;
        if (g.veg_flagh == 0) g.frh(i) = 0.0;
    }
    const RootShares shares = root_shares(g);
    for (std::int32_t i = 1; i <= g.nnodes; ++i)
        g.sinkr(i) = is_air(g, i) || under_water ? 0.0 : root_draw(g, i, shares) * g.deltat / g.delzs(i);
}

// The first and last air node of the column (0 without air nodes): the solver leaves them out.
struct AirNodes {
    std::int32_t first = 0, last = 0;
};

// The Newton rows of the node balances: each node's liquid, with what its ice and vapour take of a
// change of head, against the flows through its faces, its sources and its roots (Crank-Nicolson
// between the sub-step's start and this pass). Writes the work's rows (a, b, c, r) and the pass's
// resid_max and resid_signed.
AirNodes assemble_rows(const zirta_global& g, SoilMoistureArgs& s, SoilMoistureWork& w) {
    const double dt = g.deltat;
    AirNodes air;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        if (is_air(g, i)) {  // outside the solved runs: no row (the solver sets their corrections to 0)
            w.a(i) = w.b(i) = w.c(i) = w.r(i) = 0.0;
            if (air.first == 0) air.first = i;
            air.last = i;
            continue;
        }
        const double e = dt / (2.0 * g.delzs(i));
        const double t = g.stt(i), to = s.stt_o(i);
        double rwi = 0.0, riw = 0.0, ji = 0.0, jv = 0.0;
        if (g.ice(i) + s.ice_o(i) > eps) {
            const double rw = dense(t, 0.0, material::water), ri = dense(t, 0.0, material::ice);
            const double rwo = dense(to, 0.0, material::water), rio = dense(to, 0.0, material::ice);
            rwi = 0.5 * (rw / ri + rwo / rio);
            riw = 0.5 * (ri / rw + rio / rwo);
            ji = -rwi * g.dsmdh(i);
        }
        if (g.wvc(i) + s.wvc_o(i) > eps)
            jv = (g.nsoilp(i, soil_col::porosity) - g.soil_moist(i) - g.ice(i)) * s.dqv_dpsi(i) -
                 (1.0 - rwi) * s.qv(i) * g.dsmdh(i);
        w.a(i) = round(-g.khl(i) * e, 15);
        w.c(i) = round(-g.khu(i) * e, 15);
        w.b(i) = round(g.dsmdh(i) + ji + jv + (g.khl(i) + g.khu(i)) * e, 15);
        w.r(i) = round((g.source(i) + s.source_o(i)) * e - 0.5 * (g.sinkr(i) + s.sinkr_o(i)) - (g.vin(i) + s.vin_o(i)) * e -
                           ((g.soil_moist(i) - s.soil_moist_o(i)) + (g.wvc(i) - s.wvc_o(i)) + riw * (g.ice(i) - s.ice_o(i))),
                       15);
        if (std::fabs(w.r(i)) > s.resid_max) {
            s.resid_max = std::fabs(w.r(i));
            s.resid_signed = w.r(i);
        }
    }
    return air;
}

// The candidate content cand of node i, rounded to 10 decimals: an impermeable node (named "CO", "AS"
// or "RO") changes its liquid thw only by its net flux over the sub-step.
bool impermeable(const zirta_global& g, std::int32_t i) {
    const auto& nt = g.node_type(i);
    return nt == "CO" || nt == "AS" || nt == "RO";
}
double impermeable_content(const zirta_global& g, std::int32_t i, double cand, double thw) {
    if (impermeable(g, i)) cand = std::max(0.0, thw - g.vin(i) * g.deltat / g.delzs(i));
    return round(cand, 10);
}

// The liquid content node i would take at its new head psi (its liquid thw, the liquid of its ice
// thiw): the retention law's where it holds (no ice, unsaturated, a full step), else the content
// moved along the law's slope by the head step x, or the highest content of a saturated node during
// rain; an impermeable node takes what its flux delivers. Rounded to 10 decimals.
double candidate_content(const zirta_global& g, const SoilMoistureArgs& s, std::int32_t i, double psi, double x,
                         bool limited, double thw, double thiw) {
    if (g.ice(i) + s.ice_o(i) < eps && g.pheadmin(i) < psi && psi < 0.0 && !limited) {
        const double tr = g.nsoilp(i, soil_col::theta_r), ts = g.nsoilp(i, soil_col::theta_s);
        const double se = 1.0 / std::pow(1.0 + std::pow(g.nsoilp(i, soil_col::vg_alpha) * std::fabs(100.0 * psi),
                                                         g.nsoilp(i, soil_col::vg_n)),
                                          g.nsoilp(i, soil_col::vg_m));
        const double thvg = std::max(0.0, tr + (ts - tr) * std::max(0.0, se));
        if (thvg <= g.nsoilp(i, soil_col::theta_high)) return impermeable_content(g, i, thvg, thw);
    }
    // A saturated node takes its highest content during rain.
    const double cand = (psi >= 0.0 && anint(g.met(g.iw, met_col::precip_type)) == precip_code::rain)
                            ? g.nsoilp(i, soil_col::theta_high) - thiw
                            : std::max(0.0, thw + g.dsmdh(i) * x);
    return impermeable_content(g, i, cand, thw);
}

// The change limit of a pass, then the bounds of the liquid content (what lies beyond them the
// sub-step's closing routes out): the content node i takes from its candidate cand, with wb its water
// (liquid and ice as liquid) before the pass and theta_start its liquid at the sub-step's start. The
// lower bound is the closing's: a node the closing left below its lowest content (it may not go
// below where it started) keeps what it has. (Raised to its lowest content by every pass, such a
// node gained water its fluxes never brought, which the closing took back each sub-step: a dry
// node under grass cycled some 80 mm an hour through its pass and closing, and each time the heat
// pass priced that water with its pore-water potential term, which the closing does not give back.)
double bounded_content(const zirta_global& g, std::int32_t i, double cand, double wb, double thiw,
                       double theta_start) {
    double lth = std::fabs(g.vin(i) * g.deltat / g.delzs(i));
    if (!(lth > eps)) lth = default_change;
    const double change = (cand + thiw) - wb;
    if (std::fabs(change) > lth) cand = round(wb + sign(lth, change) - thiw, 10);
    const double lo = lowest_liquid(g, i, theta_start), hi = g.nsoilp(i, soil_col::theta_high);
    double theta;
    if (!(g.ice(i) > eps)) {
        if (cand - lo < eps) {
            theta = lo;
        } else if (cand - hi > eps) {
            theta = hi;
        } else {
            theta = cand;
        }
    } else if (cand < eps) {
        theta = 0.0;
    } else {
        theta = std::min(cand, hi);
    }
    return round(theta, 10);
}

// The liquid content (volume fraction) node i's fluxes, sources and roots leave it with over the
// sub-step, Crank-Nicolson between its start and this pass, beside what its vapour and its ice (as
// liquid) took up since the sub-step began.
double delivered_content(const zirta_global& g, const SoilMoistureArgs& s, std::int32_t i) {
    const double e = g.deltat / (2.0 * g.delzs(i));
    const double delivered =
        (g.source(i) + s.source_o(i)) * e - 0.5 * (g.sinkr(i) + s.sinkr_o(i)) - (g.vin(i) + s.vin_o(i)) * e;
    const double other = (g.wvc(i) - s.wvc_o(i)) +
                         (ice_liquid_content(g.ice(i), g.stt(i)) - ice_liquid_content(s.ice_o(i), s.stt_o(i)));
    return s.soil_moist_o(i) + delivered - other;
}

// The pass's head corrections applied from the top down, each limited to a share of the node's
// lowest head, and the contents they give; a water node keeps its water and head. Writes phead,
// soil_moist and sink of the column's nodes (soil_moist of an air node: the air's relative humidity)
// and the pass's dpsi_max.
void update_nodes_from_head(zirta_global& g, SoilMoistureArgs& s, const SoilMoistureWork& w,
                            std::int32_t first_solved) {
    const double dt = g.deltat;
    for (std::int32_t i = g.nnodes; i >= 1; --i) {
        double x = round(w.x(i), 15);
        if (is_air(g, i)) {
            g.soil_moist(i) = 0.01 * g.met(g.iw, met_col::rel_humidity);
            s.dpsi_max = std::max(s.dpsi_max, std::fabs(x));
            continue;
        }
        if (g.ntype(i) == soil_class::water || soil_under_water(g)) {
            // A water node holds the lake's water, liquid and ice, which the heat pass divides: no
            // retention law of a soil moves it or its head (its law's parameters are not given). The
            // soil under it holds its water at rest as well.
            g.sink(i) = round(g.sinkr(i) * g.delzs(i) / dt, 10);
            continue;
        }
        const double thiw = ice_liquid_content(g.ice(i), g.stt(i));
        const double thw = g.soil_moist(i);
        const double max_step = head_step_fraction * std::fabs(g.pheadmin(i));
        const bool limited = std::fabs(x) > max_step;
        if (limited) {
            // The cut step follows the node's net flux when it has one.
            const double dir = std::fabs(g.vin(i)) > eps ? -sign(1.0, g.vin(i)) : sign(1.0, x);
            x = round(max_step * dir, 15);
        }

        const double psi_before = g.phead(i);
        double theta = thw;
        if (i >= first_solved && g.ice(i) + s.ice_o(i) > eps && holds_soil_water(g, i) && !impermeable(g, i)) {
            // A node holding ice: its row counts a change of its head as water moving between its
            // liquid and its ice (its capacity less the ice's, next to nothing), a split the heat
            // pass makes. Moved along the retention slope by the correction, its liquid took water
            // no flux brought (up to its highest content in a pass, at 0 C under no supply), which
            // the faces then drew on and the sub-step's closing, taking back what was not delivered,
            // left beyond full nodes beside it. It holds what its fluxes deliver.
            theta = round(std::clamp(delivered_content(g, s, i), 0.0, highest_liquid(g, i)), 10);
        } else if (i >= first_solved) {
            const double psi = g.phead(i) + x;
            g.phead(i) = psi;
            const double cand = candidate_content(g, s, i, psi, x, limited, thw, thiw);
            theta = bounded_content(g, i, cand, thw + thiw, thiw, s.soil_moist_o(i));
        }
        g.sink(i) = round(g.sinkr(i) * g.delzs(i) / dt, 10);
        g.soil_moist(i) = theta;
        g.phead(i) = node_head(g, i, theta);
        // The pass moves the node's head by what its content's head changes, not by its correction
        // (the node takes the head of its content): a node it leaves as it was, to the bit (its
        // content held at a bound its correction pushes against), has not moved, and a node holding
        // ice, whose content follows its correction at the capacity the ice leaves it, moves its
        // head by far less than the correction. Neither keeps the water passes running.
        const bool moved = !same_bits(theta, thw) || !same_bits(g.phead(i), psi_before);
        s.dpsi_max = std::max(s.dpsi_max, moved ? std::min(std::fabs(x), std::fabs(g.phead(i) - psi_before)) : 0.0);
    }
}

}  // namespace

void soil_moisture(zirta_global& g, SoilMoistureArgs& s, SoilMoistureWork& w) {
    s.resid_max = s.dpsi_max = -std::fabs(g.mflag);
    s.resid_signed = 0.0;
    root_sinks(g);
    const AirNodes air = assemble_rows(g, s, w);
    const std::int32_t first_solved =
        thomas_runs(g.nnodes, air.first, air.last, w.a, w.b, w.c, w.r, w.x, w.gam, ZeroSubdiagonal::solve);
    update_nodes_from_head(g, s, w, first_solved);
}

RootShares root_shares(const zirta_global& g) {
    // The root-water factors of the nodes that hold soil water: all of them, and those that can give.
    double low = 0.0, high = 0.0, low_unfrozen = 0.0, high_unfrozen = 0.0;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        if (!holds_soil_water(g, i)) continue;
        low += g.frl(i);
        high += g.frh(i);
        if (g.stt(i) > tfreeze) {
            low_unfrozen += g.frl(i);
            high_unfrozen += g.frh(i);
        }
    }
    RootShares r;
    auto share = [](double all, double unfrozen, double& scale, bool& every) {
        if (unfrozen == all) return;  // every node with roots can give
        if (unfrozen > 0.0) scale = all / unfrozen;
        else every = true;
    };
    share(low, low_unfrozen, r.low, r.low_all);
    share(high, high_unfrozen, r.high, r.high_all);
    return r;
}

void root_uptake(zirta_global& g) {
    root_sinks(g);
    for (std::int32_t i = 1; i <= g.nnodes; ++i) g.sink(i) = round(g.sinkr(i) * g.delzs(i) / g.deltat, 10);
}

namespace {

// The water each node's fluxes leave it with (theta, volume fraction), and the water through the
// upper face of each node over the sub-step (face, m, upward positive; old and new level averaged),
// from the bottom up; nodes holding no soil water keep their content. Returns the water through the
// bottom face of the column (m).
double delivered_water(const zirta_global& g, const SoilMoistureArgs& s, double bottom, double bottom_o,
                       ColumnArray& theta, ColumnArray& face) {
    const double dt = g.deltat;
    const double below = 0.5 * (bottom + bottom_o) * dt;
    double f = below;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        f += 0.5 * (g.vin(i) + s.vin_o(i)) * dt;
        face(i) = f;
        theta(i) = g.soil_moist(i);
        if (!holds_soil_water(g, i)) continue;  // water, air and ice nodes hold no soil water
        theta(i) = delivered_content(g, s, i);
    }
    return below;
}

// The heat passes charged each node the heat its fluxes and roots carry, but priced its change of
// stored water at what the water passes left it: were that not what the fluxes delivered (theta),
// the difference in the water's heat (from the melting point) would be made or lost. The node takes
// its temperature as if its water had changed by what the fluxes delivered; what the closing then
// keeps in it or routes out of it moves at its temperature. (A node holding ice sits at the melting
// point, where its water carries no heat.) Writes stt.
void water_heat_at_delivery(zirta_global& g, const ColumnArray& theta) {
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double cap = g.grspheat(i);
        if (!holds_soil_water(g, i) || theta(i) == g.soil_moist(i) || g.ice(i) > 0.0 || !(cap > eps)) continue;
        const double t = g.stt(i);
        g.stt(i) = round(t + node_water(g, i).heat_w * (t - tfreeze) * (g.soil_moist(i) - theta(i)) / cap, 10);
    }
}

// A node whose liquid the fluxes took below zero while it holds ice: its ice gives the liquid it
// lacks, and the node's heat pays the latent heat of the ice melted; the ice left keeps its water (as
// liquid) through the cooling. Writes ice and stt of node i.
void ice_gives_liquid(zirta_global& g, std::int32_t i, ColumnArray& theta) {
    const double t = g.stt(i), to_liquid = ice_as_liquid(t);
    const double melt = std::min(-theta(i) / to_liquid, g.ice(i));
    if (melt < g.ice(i)) {
        g.ice(i) -= melt;
        theta(i) = 0.0;
    } else {
        theta(i) += g.ice(i) * to_liquid;
        g.ice(i) = 0.0;
    }
    const double cap = g.grspheat(i);
    if (cap > eps) {
        const double left = g.ice(i) * to_liquid;
        g.stt(i) = round(t - melt * dense(t, 0.0, material::ice) * lfusion / cap, 10);
        if (g.ice(i) > 0.0) g.ice(i) = left / ice_as_liquid(g.stt(i));
    }
}

// What the closing moves: each node's water (theta), the water through each node's upper face and
// the column's bottom face (m), and what the roots draw from each node (m).
struct ClosingFlows {
    ColumnArray& theta;
    ColumnArray& face;
    ColumnArray& drawn;
    double below;
};

// A node the fluxes would take below its lowest content (a frozen node: below no liquid, once its
// ice has given what it lacks; never above where it started) gives no more. Its roots draw less
// first; then it gives less through each face water left it by, at most what left by that face, so
// no face's flow turns round: the node beyond gets that much less, and at the top that is
// evaporation, at the bottom drainage. A node still short after all its outflows are refused had
// less delivered than its pore air took up as vapour (a dry node warming): its pore air gains that
// much less. Only what even that cannot give is missing. Writes ice, stt and wvc of the nodes it
// settles, and out's refused_roots, refused, refused_drainage and missing.
void refuse_below_lowest(zirta_global& g, const SoilMoistureArgs& s, ClosingFlows& c, ClosedBalances& out) {
    const std::int32_t n = g.nnodes;
    auto soil = [&](std::int32_t i) { return i >= 1 && i <= n && holds_soil_water(g, i); };
    for (std::int32_t sweep = 0, moved = 1; moved != 0 && sweep <= 2 * n; ++sweep) {
        moved = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (!soil(i)) continue;
            const double dz = g.delzs(i);
            if (c.theta(i) < 0.0 && g.ice(i) > eps) ice_gives_liquid(g, i, c.theta);
            const double floor = lowest_liquid(g, i, s.soil_moist_o(i));
            if (!(c.theta(i) < floor)) continue;
            double d = (floor - c.theta(i)) * dz;
            c.theta(i) = floor;
            ++moved;
            const double roots = std::min(d, c.drawn(i));
            c.drawn(i) -= roots;
            out.refused_roots += roots;
            d -= roots;
            if (d > 0.0 && c.face(i) > 0.0 && (i == n || soil(i + 1))) {  // up, out of the node
                const double x = std::min(d, c.face(i));
                c.face(i) -= x;
                d -= x;
                if (i == n)
                    out.refused += x;
                else
                    c.theta(i + 1) -= x / g.delzs(i + 1);
            }
            const double low = i > 1 ? c.face(i - 1) : c.below;
            if (d > 0.0 && low < 0.0 && (i == 1 || soil(i - 1))) {  // down, out of the node
                const double x = std::min(d, -low);
                d -= x;
                if (i == 1) {
                    out.refused_drainage += x;
                    c.below += x;
                } else {
                    c.theta(i - 1) -= x / g.delzs(i - 1);
                    c.face(i - 1) += x;
                }
            }
            if (d > 0.0) {  // its pore air gains only the vapour water delivered to it
                const double vapour = std::min(d, std::max(0.0, g.wvc(i) - s.wvc_o(i)) * dz);
                g.wvc(i) -= vapour / dz;
                out.missing += d - vapour;
            }
        }
    }
}

}  // namespace

ClosedBalances close_node_balances(zirta_global& g, const SoilMoistureArgs& s, double bottom, double bottom_o,
                                   SoilMoistureWork& w) {
    const double dt = g.deltat;
    const std::int32_t n = g.nnodes;
    ClosedBalances out;
    ClosingFlows c{w.x, w.r, w.gam, 0.0};
    c.below = delivered_water(g, s, bottom, bottom_o, c.theta, c.face);
    water_heat_at_delivery(g, c.theta);
    // The water the roots draw from each node over the sub-step (m; old and new level averaged).
    for (std::int32_t i = 1; i <= n; ++i)
        c.drawn(i) = holds_soil_water(g, i) ? 0.5 * (g.sinkr(i) + s.sinkr_o(i)) * g.delzs(i) : 0.0;
    refuse_below_lowest(g, s, c, out);
    // What the roots drew: a node that drew less keeps its sub-step's draw as its uptake, which the
    // heat of the sink and the next sub-step's old level read.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!holds_soil_water(g, i)) continue;
        out.roots += c.drawn(i);
        if (c.drawn(i) == 0.5 * (g.sinkr(i) + s.sinkr_o(i)) * g.delzs(i)) continue;
        g.sinkr(i) = c.drawn(i) / g.delzs(i);
        g.sink(i) = round(c.drawn(i) / dt, 10);
    }
    // Water beyond the highest content leaves the column.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!holds_soil_water(g, i)) continue;
        const double hi = highest_liquid(g, i);
        if (c.theta(i) > hi) {
            out.excess += (c.theta(i) - hi) * g.delzs(i);
            c.theta(i) = hi;
        }
        if (c.theta(i) == g.soil_moist(i)) continue;
        g.soil_moist(i) = c.theta(i);
        g.phead(i) = node_head(g, i, c.theta(i));
    }
    return out;
}

}  // namespace zirta
