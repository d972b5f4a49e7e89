#include "soil/soil_tmp.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "soil/ice_water_split.hpp"
#include "soil/node_vapour.hpp"
#include "soil/node_water.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta {

namespace {

constexpr double rv_over_g = 47.045968884803486;     // R_v/gravity (K/m): ln h → head per kelvin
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
// walking every step. lam must be positive. Beyond 2^52 steps a double no longer counts them one by
// one (k + 1 is k): a node that far out is put at the limit, where the steps would end within lam.
constexpr double countable_steps = 0x1p52;
double step_down_to(double tp, double lam, double limit) {
    double k = std::max(1.0, std::ceil((tp - limit) / lam));
    if (!(k < countable_steps) && std::isfinite(k)) return limit;
    while (k > 1.0 && tp - (k - 1.0) * lam <= limit) k -= 1.0;
    while (tp - k * lam > limit) k += 1.0;
    return tp - k * lam;
}
double step_up_to(double tp, double lam, double limit) {
    double k = std::max(1.0, std::ceil((limit - tp) / lam));
    if (!(k < countable_steps) && std::isfinite(k)) return limit;
    while (k > 1.0 && tp + (k - 1.0) * lam >= limit) k -= 1.0;
    while (tp + k * lam < limit) k += 1.0;
    return tp + k * lam;
}

// What the rows of one pass share: the surface configuration and the cover terms of the pass.
struct HeatPass {
    const zirta_global& g;
    const SoilTmpArgs& s;
    std::int32_t nt = 0, n = 0, icase = 0;
    double sig = 0.0, sigo = 0.0;  // low-vegetation cover now and at the start
    double kc = 0.0, kco = 0.0;    // cover conductivity blended with the vegetation (W/(m K))
    double gsum = 0.0, fsum = 0.0; // ground and foliage flux totals of both levels (W/m²)
    std::int32_t flux_node = 0;    // the node that receives the ground flux
    std::int32_t cover_node = 0;   // the snow or ice cover node (0: none)
    std::int32_t veg_node = 0;     // the low-vegetation node (0: none)
    std::int32_t first_air = 0, last_air = 0;

    HeatPass(const zirta_global& g_, const SoilTmpArgs& s_) : g(g_), s(s_) {
        nt = s.ntemp;
        n = g.nnodes;
        icase = g.icase;
        sig = g.sigfl;
        sigo = s.sigfl_o;
        kc = (1.0 - sig) * g.km + k_vegetation_layer * sig;
        kco = (1.0 - sigo) * s.km_o + k_vegetation_layer * sigo;
        gsum = g.isurfoldg + s.ground_flux;
        fsum = g.isurfoldf + s.foliage_flux;
        flux_node = (icase == 1 || icase == 4) ? nt : icase == 3 ? nt - 1 : n;
        cover_node = (icase == 1 || icase == 4) ? nt : icase == 3 ? nt - 1 : 0;
        veg_node = (icase == 2 || icase == 3) ? nt : 0;
    }
    bool is_air(std::int32_t i) const { return i <= n && g.ntype(i) == soil_class::air; }
};

// The face between soil nodes i and i+1 is node i's upper face and node i+1's lower one, with the
// same expressions: its conductivities, spacing, flux and conductance are worked out at node i and
// kept for node i+1.
struct SoilFace {
    std::int32_t below = 0;  // node under the face; 0: none kept
    double k = 0.0, k_o = 0.0, dz = 0.0, flux = 0.0, conductance = 0.0;
};

// Storage terms of a node's row: heat capacity, sink and source heat, and the latent and sensible
// heat of its ice, liquid and vapour changes with their derivatives.
struct NodeStore {
    double t = 0.0, to = 0.0;          // temperature now and at the start (K)
    double rhow = 0.0, rhowo = 0.0;    // liquid water density (kg/m³)
    double heat_w = 0.0;               // volumetric heat capacity of liquid water now, c_w·ρ_w (J/(m³ K))
    double cv = 0.0;                   // specific heat of vapour now (J/(kg K))
    double cap = 0.0, hs = 0.0, hq = 0.0;
    double lat = 0.0, vap = 0.0, liq = 0.0, qi = 0.0, qvap = 0.0, qw = 0.0;
    double thi = 0.0, thv = 0.0, thw = 0.0;
    bool ice_enters = false;  // the node holds ice at either level: its ice's heat enters the balance
    bool holds_ice = false;   // and holds it now
    // A water node changes phase at the melting point alone: it can freeze while it holds liquid at or
    // below it, thaw while it holds ice at or above it (its row then takes the latent heat the way
    // the pass pushes it).
    bool pure_water = false, can_freeze = false, can_thaw = false;
};

// Head per kelvin (m/K) of pore air at relative humidity h: −(R_v/g)·ln h, 0 for dry air.
double head_per_kelvin(double h) { return is_zero(h) ? 0.0 : -rv_over_g * std::log(h); }

// Whether the start humidity of soil node i holds for the whole sub-step: a node of a material
// class reads its humidity from its current ice, so every pass works it out anew.
bool start_humidity_kept(const zirta_global& g, std::int32_t i) { return g.ntype(i) < soil_class::material_20; }

// Start humidity of soil node i and the potential term of its liquid heat (see HeatStartMemory).
void start_humidity(const zirta_global& g, const SoilTmpArgs& s, std::int32_t i, double rhowo, double& ho,
                    double& potential) {
    const double to = s.stt_o(i);
    ho = soilhumid(g, i, s.phead_o(i), s.soil_moist_o(i), to);
    potential = (s.phead_o(i) - head_per_kelvin(ho) * to) * rhowo;
}

// The values of the sub-step's start that every pass reads, once per sub-step.
void heat_start(const HeatPass& hp, HeatStartMemory& hs) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    for (std::int32_t i = 1; i <= hp.nt; ++i) {
        if (hp.is_air(i)) continue;
        const double to = s.stt_o(i);
        const NodeWater water = node_water_at(g, i, to);
        const double rhowo = water.rho_w;
        hs.rhow(i) = rhowo;
        hs.sink_heat(i) = water.heat_w * s.sink_o(i);
        hs.source_heat(i) = water.heat_w * s.source_o(i);
        hs.liquid_heat(i) = water.heat_w * std::fabs(to - tfreeze);
        hs.vapour_heat(i) = water.c_v * std::fabs(to - tfreeze);
        if (i <= hp.n && start_humidity_kept(g, i)) start_humidity(g, s, i, rhowo, hs.humidity(i), hs.potential(i));
    }
    hs.current = true;
}

// Mean heat content of ice per unit of ice fraction at the two levels (J/m³), rhoi the density of
// ice at t. Only a node holding ice at either level asks for it, which few do: the start level's is
// worked out here, not with the start values of every node.
double ice_heat(double t, double to, double rhoi) {
    return 0.5 * (rhoi * (spheats(t, material::ice) * std::fabs(t - tfreeze) + lfusion) +
                  dense(to, 0.0, material::ice) * (spheats(to, material::ice) * std::fabs(to - tfreeze) + lfusion));
}

// A soil node: ice from the freezing-point depression, liquid with its head, vapour in the pores.
// h: the relative humidity of its pore air now, a: its head per kelvin (m/K).
void soil_node_store(zirta_global& g, const SoilTmpArgs& s, const HeatStartMemory& hs, SoilTmpWork& w,
                     std::int32_t i, double rhoi, double h, double a, NodeStore& ns) {
    const auto& f = s.forcing;
    const double t = ns.t, to = ns.to, rhow = ns.rhow, rhowo = ns.rhowo;
    ns.cap = 0.5 * (g.grspheat(i) + s.grspheat_o(i));
    double ho = hs.humidity(i), potential_o = hs.potential(i);
    if (!start_humidity_kept(g, i)) start_humidity(g, s, i, rhowo, ho, potential_o);
    if (t <= tfreeze)
        ns.thi = -(rhow * lfusion / (rhoi * gravity * t)) * g.dsmdh(i);
    else
        ns.thi = -(rhow * lfusion / (rhoi * gravity_tfreeze)) * g.dsmdh(i);
    w.dthetai(i) = ns.thi;
    if (g.ice(i) + s.ice_o(i) > eps) {
        ns.lat = ice_heat(ns.t, ns.to, rhoi);
        ns.qi = (g.ice(i) - s.ice_o(i)) * ns.lat;
        ns.ice_enters = true;
        ns.holds_ice = g.ice(i) > eps;
    }
    if (g.soil_moist(i) + s.soil_moist_o(i) > eps) {
        ns.liq = round(round(0.5 * (ns.heat_w * std::fabs(t - tfreeze) + hs.liquid_heat(i)), 15) +
                           0.5 * gravity * ((g.phead(i) - a * t) * rhow + potential_o),
                       15);
        ns.thw = g.dsmdh(i) * a;
        ns.qw = (g.soil_moist(i) - s.soil_moist_o(i)) * ns.liq;
    }
    if (g.wvc(i) + s.wvc_o(i) > eps) {
        const double p = pore_air_pressure(rhow, g.elev - g.nz(i), g.phead(i), f(forcing_slot::pressure));
        const double po = pore_air_pressure(rhowo, g.elev - g.nz(i), s.phead_o(i), f(forcing_slot::pressure));
        // Both at the node's current temperature: one Magnus law.
        const MagnusAt magnus = magnus_at(t, vapour_over_ice(g, i), &g.column_memo.magnus(i));
        const double eo = vap_press_with(magnus, ho, po);
        const double e = vap_press_with(magnus, h, p);
        const double rhovo = eo / (rvapour * to);
        const double rhov = e / (rvapour * t);
        const double lv = lvaporisation(t);
        ns.vap = 0.5 * (rhov * (ns.cv * std::fabs(t - tfreeze) + lv) + rhovo * (lv + hs.vapour_heat(i)));
        ns.qvap = (g.wvc(i) - s.wvc_o(i)) * ns.vap;
        ns.thv = (g.nsoilp(i, soil_col::porosity) - g.soil_moist(i) - g.ice(i)) * s.dqv_dt(i) -
                 (a + (ns.ice_enters ? ns.thi : 0.0)) * s.qv(i) * g.dsmdh(i);
    }
}

// A water node (soil type 26): a "WA" node of the lake's water freezes and thaws at the melting
// point. While its water can change phase, the latent heat of its whole water in a record per kelvin
// holds it there and the pass's heat goes into ice or liquid; otherwise its heat capacity alone
// warms or cools it.
void water_node_store(const zirta_global& g, const SoilTmpArgs& s, const HeatStartMemory& hs, std::int32_t i,
                      double rhoi, NodeStore& ns) {
    ns.cap = 0.5 * (g.grspheat(i) + s.grspheat_o(i));
    if (!is_water_body_node(g, i)) return;
    ns.thi = (ns.rhow / rhoi) * lfusion / (-3600.0 * g.timstep);
    ns.liq = 0.5 * (ns.heat_w * std::fabs(ns.t - tfreeze) + hs.liquid_heat(i));
    ns.qw = (g.soil_moist(i) - s.soil_moist_o(i)) * ns.liq;
    if (g.ice(i) + s.ice_o(i) > eps) {
        ns.lat = ice_heat(ns.t, ns.to, rhoi);
        ns.qi = (g.ice(i) - s.ice_o(i)) * ns.lat;
    } else {
        ns.lat = rhoi * lfusion;  // ice that forms now forms at the melting point
    }
    // A node holding both phases sits at the melting point: it can go either way.
    const bool liquid = g.soil_moist(i) > eps, ice = g.ice(i) > eps;
    ns.pure_water = true;
    ns.can_freeze = liquid && (ice || ns.t <= tfreeze);
    ns.can_thaw = ice && (liquid || ns.t >= tfreeze);
}

NodeStore node_store(zirta_global& g, const HeatPass& hp, const HeatStartMemory& hs, SoilTmpWork& w,
                     std::int32_t i) {
    const SoilTmpArgs& s = hp.s;
    const bool soil = i <= hp.n && g.ntype(i) != soil_class::water;
    // A soil node's pore-air humidity and head per kelvin come first: they call the library's
    // exponential and logarithm, which costs least while little else is being held.
    const double h = soil ? soilhumid_kept(g, i, g.phead(i), g.soil_moist(i), g.stt(i)) : 0.0;
    const double a = soil ? head_per_kelvin(h) : 0.0;
    NodeStore ns;
    ns.t = g.stt(i);
    ns.to = s.stt_o(i);
    const NodeWater& water = node_water(g, i);
    ns.rhow = water.rho_w;
    ns.rhowo = hs.rhow(i);
    const double rhoi = dense(ns.t, 0.0, material::ice);
    ns.heat_w = water.heat_w;
    ns.cv = water.c_v;
    ns.hs = flush(0.5 * (ns.heat_w * g.sink(i) + hs.sink_heat(i)));
    ns.hq = flush(0.5 * (ns.heat_w * g.source(i) + hs.source_heat(i)));
    if (soil)
        soil_node_store(g, s, hs, w, i, rhoi, h, a, ns);
    else if (i <= hp.n)
        water_node_store(g, s, hs, i, rhoi, ns);
    // The snow or ice cover node stores heat alone (cover_faces): the heat of the snow it melts is what
    // holding it at the melting point takes after each sub-step, that of the vapour leaving it is its
    // latent heat flux, both as they happen. (Charging the pack's melt and sublimation of the previous
    // record to it again as an ice change, as it once was, spent that heat twice.)
    return ns;
}

// Conductivities of a node's lower (kd) and upper (ku) faces at both levels, the surface fluxes
// that enter its row (fu0 from above, fd0 from below) and their derivatives.
struct NodeFaces {
    double kd = 0.0, kdo = 0.0, ku = 0.0, kuo = 0.0;
    double fu0 = 0.0, fd0 = 0.0, d_top = 0.0, d_in = 0.0, d_c = 0.0, d_s = 0.0;
};

// Thickness-weighted mean of two conductivities over the spacings da and db.
double weighted(double ka, double da, double kb, double db) { return (ka * da + kb * db) / (da + db); }

// Faces of the top soil node: the ground flux on bare soil, or a face to the node above it.
void top_soil_faces(const HeatPass& hp, std::int32_t i, NodeFaces& nf) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    if (hp.icase == 0) {
        nf.fu0 = hp.gsum;
        nf.d_top = s.dground_dts;
    } else if (hp.icase == 2) {
        nf.ku = hp.sig * (g.grthcond(i) * s.dz(i) + k_vegetation_layer * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
        nf.kuo = hp.sigo * (k_vegetation_layer * s.dz(i + 1) + s.grthcond_o(i) * s.dz(i)) / (s.dz(i) + s.dz(i + 1));
        nf.fu0 = hp.gsum;
        nf.d_in = s.dground_dts;
        nf.d_c = s.dground_dtf;
    } else {
        // The top soil node lies at the ground surface: all of the spacing to the cover node above
        // is cover, so the face conducts as the cover does (a blend with the soil would let the
        // ground lose heat through a deep snowpack several times too fast).
        nf.ku = hp.kc;
        nf.kuo = hp.kco;
    }
}

// Faces of the cover node: to the top soil node below, the ground flux, and the vegetation above
// when it stands out of the cover. Its heat capacity is the cover's uncovered share, with the heat of
// the leaves of low vegetation buried in it, per unit of its thickness at the mean cover of the two
// levels (as the foliage node holds them); vegetation standing out of the cover holds its leaves' heat
// in its own node. (1750 (sigma rho_w + sigma_o rho_wo) J/(m3 K), the heat of 7-19 cm of water under
// short grass, held a buried sward's pack 3.6 days longer than the bare ground's.)
void cover_faces(const HeatPass& hp, std::int32_t i, NodeStore& ns, NodeFaces& nf) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    nf.kd = hp.kc;  // the spacing to the top soil node is all cover (see top_soil_faces)
    nf.kdo = hp.kco;
    ns.cap = 0.5 * ((1.0 - hp.sig) * g.sphm + (1.0 - hp.sigo) * s.sphm_o);
    if (hp.icase == 4) ns.cap += foliage_heat_capacity(g, 0.5 * (hp.sig + hp.sigo)) / s.dz(i);
    ns.hs = ns.hq = 0.0;
    nf.fu0 = hp.gsum;
    if (hp.icase == 3) {
        nf.ku = hp.sig * (hp.kc * s.dz(i) + k_vegetation_layer * s.dz(i + 1)) / (s.dz(i) + s.dz(i + 1));
        nf.kuo = hp.sigo * (k_vegetation_layer * s.dz(i + 1) + hp.kco * s.dz(i)) / (s.dz(i) + s.dz(i + 1));
        nf.d_in = s.dground_dts;
        nf.d_c = s.dground_dtf;
    } else {
        nf.d_top = s.dground_dts;
    }
}

// Faces of the low-vegetation node: to the node below (soil or cover) and the foliage flux above. The
// ground surface's flux belongs to the node below alone: counted here too it would heat the foliage
// with the sunlight the ground absorbs and create energy. It holds the heat of its leaves.
void vegetation_faces(const HeatPass& hp, std::int32_t i, NodeStore& ns, NodeFaces& nf) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    const double sig = hp.sig, sigo = hp.sigo;
    // The face below is the upper face of the node under it, with the same conductivity: the
    // covered share of the spacing-weighted mean of the two materials (weighting the vegetation's
    // side by its cover instead, as this face once did, conducted up to twice what left the node
    // below, and made or lost the difference).
    if (hp.icase == 2) {
        nf.kd = sig * (g.grthcond(i - 1) * s.dz(i - 1) + k_vegetation_layer * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
        nf.kdo = sigo * (s.grthcond_o(i - 1) * s.dz(i - 1) + k_vegetation_layer * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
    } else {
        nf.kd = sig * (hp.kc * s.dz(i - 1) + k_vegetation_layer * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
        nf.kdo = sigo * (hp.kco * s.dz(i - 1) + k_vegetation_layer * s.dz(i)) / (s.dz(i - 1) + s.dz(i));
    }
    // Per unit of the node's thickness, at the mean cover of the two levels. (The heat of 1750
    // (rho_w + rho_wo) J/(m³ K) over half the grass height, that of 12 cm of water, kept the grass
    // 9 K above the air on June nights.)
    ns.cap = foliage_heat_capacity(g, 0.5 * (sig + sigo)) / s.dz(i);
    ns.hs = ns.hq = 0.0;
    nf.fu0 = hp.fsum;
    nf.fd0 = 0.0;
    nf.d_top = s.dfoliage_dtf;
    nf.d_s = -s.dfoliage_dts;
}

NodeFaces node_faces(const HeatPass& hp, std::int32_t i, const SoilFace& face, bool face_kept, NodeStore& ns) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    const std::int32_t n = hp.n;
    NodeFaces nf;
    if (face_kept) {
        nf.kd = face.k;
        nf.kdo = face.k_o;
    } else if (i > 1 && i <= n) {
        nf.kd = weighted(g.grthcond(i - 1), s.dz(i - 1), g.grthcond(i), s.dz(i));
        nf.kdo = weighted(s.grthcond_o(i - 1), s.dz(i - 1), s.grthcond_o(i), s.dz(i));
    }
    if (i < n) {
        nf.ku = weighted(g.grthcond(i), s.dz(i), g.grthcond(i + 1), s.dz(i + 1));
        nf.kuo = weighted(s.grthcond_o(i), s.dz(i), s.grthcond_o(i + 1), s.dz(i + 1));
    } else if (i == n) {
        top_soil_faces(hp, i, nf);
    } else if (i == hp.cover_node) {
        cover_faces(hp, i, ns, nf);
    } else if (i == hp.veg_node) {
        vegetation_faces(hp, i, ns, nf);
    }
    return nf;
}

// Node i's fluxes through its two faces (W/m², both time levels summed: fu in through the upper face,
// fd out through the lower one) with the surface fluxes of its row, the face temperatures of both
// levels (K) and the spacings to the nodes beside it (m).
struct RowFluxes {
    double fu = 0.0, fd = 0.0, tu = 0.0, tuo = 0.0, td = 0.0, tdo = 0.0, dzu = 0.0, dzd = 0.0;
};

RowFluxes row_fluxes(const HeatPass& hp, std::int32_t i, const NodeStore& ns, const NodeFaces& nf,
                     const SoilFace& face, bool face_kept) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    const auto& f = s.forcing;
    const double t = ns.t, to = ns.to;
    RowFluxes x;
    if (i == hp.nt) {
        x.fu = nf.fu0;
        x.tu = 0.5 * (t + f(forcing_slot::air_temp));
        x.tuo = 0.5 * (to + s.airo);
    } else {
        x.dzu = s.z(i + 1) - s.z(i);
        x.fu = nf.fu0 + ((g.stt(i + 1) - t) * nf.ku + (s.stt_o(i + 1) - to) * nf.kuo) / x.dzu;
        x.tu = 0.5 * (t + g.stt(i + 1));
        x.tuo = 0.5 * (to + s.stt_o(i + 1));
    }
    // The water the surface gives the top soil node enters at the surface's temperature, the node's
    // own (its melt and pond water, at the melting point, carry no heat in its flux).
    if (i == hp.n) {
        x.tu = t;
        x.tuo = to;
    }
    if (i == 1) {
        x.fd = g.node_type(1) == "SN" ? 0.0 : bottom_flux;
        x.td = t;
        x.tdo = to;
    } else {
        if (face_kept) {  // fd0 is 0 inside the soil, as fu0 was below
            x.dzd = face.dz;
            x.fd = face.flux;
        } else {
            x.dzd = s.z(i) - s.z(i - 1);
            x.fd = nf.fd0 + ((t - g.stt(i - 1)) * nf.kd + (to - s.stt_o(i - 1)) * nf.kdo) / x.dzd;
        }
        x.td = 0.5 * (t + g.stt(i - 1));
        x.tdo = 0.5 * (to + s.stt_o(i - 1));
    }
    return x;
}

// Heat carried into node i (W/m², each term both levels summed) by its vapour fluxes (taken out:
// vapour), by the water its roots take or a source brings (sink), by the water through its faces
// at the new and the old level (taken out: through, through_o), all from the melting point, and the
// latent heat the top soil node gives the ice of a removed thin pack that melts on it (taken out: thaw).
struct WaterHeat {
    double vapour = 0.0, sink = 0.0, through = 0.0, through_o = 0.0, thaw = 0.0;
    double total() const { return -vapour + sink - through - through_o - thaw; }
};

WaterHeat water_heat(const HeatPass& hp, std::int32_t i, const NodeStore& ns, const RowFluxes& x) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    WaterHeat h;
    h.vapour = g.fv1(i) + s.fv1_o(i);
    h.sink = (ns.t + ns.to - 2.0 * tfreeze) * (ns.hq - ns.hs);
    h.through = g.flowu(i) * std::fabs(x.tu - tfreeze) - g.flowl(i) * std::fabs(x.td - tfreeze);
    h.through_o = s.flowu_o(i) * std::fabs(x.tuo - tfreeze) - s.flowl_o(i) * std::fabs(x.tdo - tfreeze);
    if (i == hp.n) h.thaw = 2.0 * g.record_step.thaw_sink;
    return h;
}

// Row i of the Newton system: the fluxes through both faces, the heat carried by the water
// fluxes, the storage terms. Keeps the upper face for the node above. Returns the residual.
double assemble_row(const HeatPass& hp, SoilTmpWork& w, std::int32_t i, const NodeStore& ns, const NodeFaces& nf,
                    SoilFace& face, bool face_kept) {
    const zirta_global& g = hp.g;
    const SoilTmpArgs& s = hp.s;
    const double t = ns.t, to = ns.to;
    const double thv = round(ns.thv, 20);
    const double thw = round(ns.thw, 20);
    const double hnet = ns.hq - ns.hs;
    const double e = g.deltat / (2.0 * s.dz(i));
    const bool top = i == hp.nt;
    const RowFluxes x = row_fluxes(hp, i, ns, nf, face, face_kept);
    const double fu = x.fu, fd = x.fd, dzu = x.dzu, dzd = x.dzd;

    const double a_i = i == 1 ? 0.0 : -e * nf.kd / dzd - 0.5 * e * g.flowl(i) + e * nf.d_s;
    // The surface fluxes' derivatives enter as those of the residual, negated like the conduction's: a
    // flux node's flux rises with the foliage above warming (d_c > 0), which couples the two rows.
    // The top soil node's supply enters at its own temperature: its heat follows that node alone.
    const double wu = i == hp.n ? 1.0 : 0.5;  // weight of the node's own temperature in its upper face's
    const double c_i = top ? 0.0 : -e * nf.ku / dzu - (1.0 - wu) * e * g.flowu(i) - e * nf.d_c;
    double b_i;
    if (!top) {
        const double conductance = nf.ku / dzu;
        double inner = wu * g.flowu(i) - 0.5 * g.flowl(i) + conductance;
        if (i > 1) inner = inner + (face_kept ? face.conductance : nf.kd / dzd);
        b_i = e * (inner - hnet - nf.d_in);
        if (i < hp.n) face = {i, nf.ku, nf.kuo, dzu, fu, conductance};
    } else {
        // The top node's surface flux falls as the node warms (d_top < 0): its derivative strengthens
        // the diagonal, as a flux node's below the vegetation does. (Entering with a plus sign, it
        // weakened it, and turned it negative for a thin cover of little heat capacity: the passes then
        // moved the cover away from its balance until they gave up, leaving its energy unspent.)
        b_i = e * (wu * g.flowu(i) - 0.5 * g.flowl(i) - hnet - nf.d_top);
        if (i > 1) b_i = b_i + e * nf.kd / dzd;
    }
    // The water that roots take out of the node (or a source brings in) carries its heat from the
    // melting point, as the water through its faces and the water it stores do.
    const WaterHeat wh = water_heat(hp, i, ns, x);
    const double r_i = e * (fu - fd - wh.vapour + wh.sink - wh.through - wh.through_o - wh.thaw) + ns.qi - ns.qvap -
                       ns.qw - ns.cap * (t - to);
    // A water node's row takes the latent heat when its water can change phase the way the residual
    // pushes it: ice that warms, liquid that cools (a node holding both, either way). So does a soil
    // node that held ice at the sub-step's start: while it holds ice, or, its ice all thawed, while
    // its liquid cools. (Thawed out and warming, it kept the latent heat of ice it no longer had on
    // its diagonal: its passes crept from the melting point by hundredths of a millikelvin, settled,
    // and were accepted with the rest of the sun's heat in its balance unspent, 42 W/m2 over the
    // record after a pack melted out.)
    const bool soil_latent = ns.ice_enters && (ns.holds_ice || (r_i < 0.0 && g.soil_moist(i) > eps));
    const bool latent = soil_latent || (r_i < 0.0 ? ns.can_freeze : r_i > 0.0 && ns.can_thaw);
    const double thi_in = latent ? round(ns.thi, 20) : 0.0;
    if (ns.pure_water) w.dthetai(i) = thi_in;
    w.latent_slope(i) = std::fabs(thi_in);
    b_i = b_i - ns.lat * thi_in + ns.vap * thv + ns.liq * thw + ns.cap;
    w.a(i) = round(a_i, 15);
    w.b(i) = round(b_i, 15);
    w.c(i) = round(c_i, 15);
    w.r(i) = round(r_i, 15);
    return w.r(i);
}

// Assembly over the temperature nodes: air layers are left out of the equations (their run is noted),
// every other node gets its row; the residual of largest magnitude is kept.
void assemble(zirta_global& g, HeatPass& hp, const HeatStartMemory& hs, SoilTmpArgs& s, SoilTmpWork& w) {
    s.resid_max = -std::fabs(g.mflag);
    s.resid_signed = 0.0;
    SoilFace face;
    for (std::int32_t i = 1; i <= hp.nt; ++i) {
        if (hp.is_air(i)) {
            if (hp.first_air == 0) hp.first_air = i;
            hp.last_air = i;
            continue;
        }
        NodeStore ns = node_store(g, hp, hs, w, i);
        const bool face_kept = face.below == i - 1 && i > 1;  // then i <= n too
        const NodeFaces nf = node_faces(hp, i, face, face_kept, ns);
        const double r = assemble_row(hp, w, i, ns, nf, face, face_kept);
        if (std::fabs(r) > s.resid_max) {
            s.resid_max = std::fabs(r);
            s.resid_signed = r;
        }
    }
    s.resid_max = round(s.resid_max, 10);
}

// What limits the temperature update of a pass.
struct UpdateLimits {
    double hc = 0.0;              // rate limit of the column: 40 K per metre of soil
    bool wide = false;            // the record allows the wider limit (first record, steady air)
    bool inner_air = false;       // air layers lie inside the soil, between soil nodes
    std::int32_t ref_node = 0;    // node the others are kept within node_band of
    std::int32_t water_bottom = 0;  // bottom node of a water body topping the column (0: none)
    bool measured_top = false;    // the top soil node follows a measured surface temperature
};

// The new temperature of node i from its correction x: the pass's limit on the correction, the
// measured surface, air layers, the rate limit against the record's start and the bands around the
// air and the reference node.
double limited_temperature(zirta_global& g, const HeatPass& hp, const UpdateLimits& ul, std::int32_t i, double tp,
                           double& x, bool& top_seen) {
    const SoilTmpArgs& s = hp.s;
    const auto& f = s.forcing;
    const std::int32_t n = hp.n, nt = hp.nt;
    double lim = s.pass == 0 ? 0.25 : 2.5;
    // A soil node whose ice changed moves slowly along its freezing curve. A water body's node changes
    // phase at the melting point alone: frozen out (or thawed) within the sub-step, it cools (or warms)
    // as one phase, which the narrow limit would hold off its balance past the passes' end.
    if (s.pass != 0 && i <= n && !is_water_body_node(g, i) && !is_equal(g.ice(i), s.ice_o(i))) lim = 0.1 * lim;
    if (std::fabs(x) > lim) x = round(sign(lim, x), 15);
    double t = tp + x;

    bool measured = false;
    if (i == n && ul.measured_top) {
        t = f(forcing_slot::surface_temp);
        measured = true;
    }
    const bool air = hp.is_air(i);
    if (air) {
        t = f(forcing_slot::air_temp);
        if (ul.inner_air && i > 1 && i < nt) t = 0.5 * (g.stt(hp.first_air - 1) + g.stt(hp.last_air + 1));
    }

    // Rate limit against the start of the record, tighter at depth.
    double fd;
    if (i < n)
        fd = g.record_step.rate_depth(i);
    else if (i == n && nt == n)
        fd = depth_factor(0.0);
    else
        fd = depth_factor(std::max({1.0, g.hfol, g.hm}));
    const double lam = ul.wide ? fd * std::max(ul.hc, 10.0 * g.timstep) : fd * ul.hc;
    if (std::fabs(t - g.too(i)) > lam) t = g.too(i) + sign(lam, t - g.too(i));
    if (air) return t;
    // Snow or ice warms no further than its melting point: beyond, its heat melts it.
    if (i == hp.cover_node && g.hm > eps) t = std::min(t, tfreeze);
    // The bands guard against a node running away from the air or the surface. A water body's node is
    // held by its water: at the melting point while it holds liquid, and, frozen, between its surface
    // and the water under it, whose top stays near the melting point under thin ice however cold the
    // air. Moved by a band, it would freeze with heat that no flux took from it.
    const bool lake = i <= n && is_water_body_node(g, i);

    if (!top_seen) {
        top_seen = true;
        // The surface is brought back within the band around the air temperature in steps of the
        // rate limit; a zero limit (a one-node column) takes no step. A step wider than the band (the
        // rate limit of a column deeper than 2 m) crosses it whole: the surface then stops at the edge
        // it enters by. (Stepped on from where it started, it went a whole step away from the air.)
        if (!lake && std::fabs(f(forcing_slot::air_temp) - t) > surface_band && lam > 0.0) {
            const double upper = f(forcing_slot::air_temp) + surface_band;
            const double lower = f(forcing_slot::air_temp) - surface_band;
            if (t > upper) {
                const double stepped = step_down_to(tp, lam, upper);
                t = stepped >= lower ? stepped : upper;
            } else if (t < lower) {
                const double stepped = step_up_to(tp, lam, lower);
                t = stepped <= upper ? stepped : lower;
            }
        }
        if (measured) t = f(forcing_slot::surface_temp);
        g.tmelt(g.iw) = t;
    } else {
        if (ul.ref_node > 1 && !lake) {
            // The soil under a water body is held by the water over it, not by the surface: under a
            // metre of ice at -70 °C, kept within the band of the ice's top, soil under liquid water
            // at the melting point froze through with heat no flux took from it.
            const double tm = g.stt(i < ul.water_bottom ? ul.water_bottom : ul.ref_node);
            if (std::fabs(t - tm) > node_band) t = tm + sign(node_band, t - tm);
        }
        if (measured) t = f(forcing_slot::surface_temp);
        if (hp.icase == 3 && i == hp.flux_node) g.tmelt(g.iw) = t;
    }
    return t;
}

// Temperature update from the top down, each soil node's water then split between liquid and ice.
void update_temperatures(zirta_global& g, const HeatPass& hp, SoilTmpArgs& s, SoilTmpWork& w, bool measured_top) {
    const auto& f = s.forcing;
    const std::int32_t n = hp.n;
    s.dt_max = -99999.9;
    UpdateLimits ul;
    ul.hc = 40.0 * (g.nz(n) - g.nz(1));
    const bool air_steady = !is_positive(std::fabs(f(forcing_slot::air_temp) - s.airo));
    ul.wide = g.iw == 1 || air_steady;
    ul.inner_air = hp.first_air > 0 && !hp.is_air(1) && !hp.is_air(n);
    ul.ref_node = hp.first_air > 0 ? hp.first_air - 1 : hp.flux_node;
    if (n >= 1 && is_water_body_node(g, n)) {
        ul.water_bottom = n;
        while (ul.water_bottom > 1 && is_water_body_node(g, ul.water_bottom - 1)) --ul.water_bottom;
    }
    ul.measured_top = measured_top;
    bool top_seen = false;
    for (std::int32_t i = hp.nt; i >= 1; --i) {
        const double tp = g.stt(i);
        w.x(i) = round(w.x(i), 15);
        if (i <= n) s.dt_max = std::max(s.dt_max, std::fabs(w.x(i)));
        double x = w.x(i);
        const double t = limited_temperature(g, hp, ul, i, tp, x, top_seen);

        // A cover held at the melting point sits exactly there (rounding could take it a hair off).
        g.stt(i) = i == hp.cover_node && t == tfreeze ? tfreeze : round(t, 10);
        if (i <= n && soil_class::holds_soil_water(g.ntype(i))) {
            // The latent heat the row carried (as the assembly had it).
            const IceWaterSplitIn in{s.stt_o(i), x, w.dthetai(i), g.soil_moist(i), g.ice(i), s.dz(i), g.grspheat(i),
                                     w.latent_slope(i)};
            ice_water_split(g, i, in, f, s.ice_flag);
        } else if (i <= n && is_water_body_node(g, i)) {
            // Its row set the ice derivative it carried (0 when it took no latent heat).
            const IceWaterSplitIn in{s.stt_o(i), x, w.dthetai(i), g.soil_moist(i), g.ice(i), s.dz(i), g.grspheat(i),
                                     std::fabs(w.dthetai(i))};
            water_split(g, i, in, s.ice_flag);
            // Held at the melting point, the node changes its ice, not its temperature: its phase
            // change counts as the temperature change its heat would have made, so that the passes
            // go on while it moves.
            if (g.grspheat(i) > 0.0)
                s.dt_max = std::max(s.dt_max, std::fabs(g.ice(i) - in.theta_i) *
                                                  dense(tfreeze, 0.0, material::ice) * lfusion / g.grspheat(i));
        }
    }
}

// A cover held at the melting point whose snow can take less heat than its row has (the pack melting
// out) passes the rest down: the node under it (soil, or a water body's water or ice) takes it in its
// own row, as the heat the cover conducts to it, so that the two rows together are the balance of a
// cover at the melting point over that node (the node's derivative loses its coupling to the fixed
// cover). Without it that heat melted no snow and went nowhere. Node n held at a measured surface
// temperature takes nothing.
void pass_down_beyond_snow(const HeatPass& hp, SoilTmpWork& w, bool measured_top) {
    const SoilTmpArgs& s = hp.s;
    const std::int32_t c = hp.cover_node, n = hp.n;
    if (n < 1 || hp.is_air(n) || measured_top) return;
    const double beyond = w.r(c) * s.dz(c) - s.cover_snow_heat;  // J/m²
    if (!(beyond > 0.0)) return;
    w.r(n) = round(w.r(n) + beyond / s.dz(n), 15);
    w.b(n) = round(w.b(n) + w.a(c) * s.dz(c) / s.dz(n), 15);
}

}  // namespace

CoverTerms cover_terms(zirta_global& g, const SoilTmpArgs& s) {
    const HeatPass hp(g, s);
    const std::int32_t i = hp.cover_node;
    CoverTerms c;
    if (i == 0) return c;
    RecordStepMemory& m = g.record_step;
    NodeStore ns = node_store(g, hp, m.heat_start, m.heat_work, i);
    const SoilFace face;
    const NodeFaces nf = node_faces(hp, i, face, false, ns);
    const RowFluxes x = row_fluxes(hp, i, ns, nf, face, false);
    const double half = 0.5 * g.deltat, dz = s.dz(i);
    c.surface = half * nf.fu0;
    c.from_above = half * (x.fu - nf.fu0);
    c.to_ground = half * x.fd;
    c.mass_heat = half * water_heat(hp, i, ns, x).total() + dz * (ns.qi - ns.qvap - ns.qw);
    c.capacity = ns.cap * dz;
    c.unspent = c.surface + c.from_above - c.to_ground + c.mass_heat - c.capacity * (ns.t - ns.to);
    return c;
}

bool cover_held(const zirta_global& g, std::int32_t cover_node, double residual) {
    return cover_node > 0 && g.hm > eps && g.stt(cover_node) >= tfreeze && residual > 0.0;
}

void rate_limit_depths(zirta_global& g) {
    for (std::int32_t i = 1; i < g.nnodes; ++i)
        g.record_step.rate_depth(i) = depth_factor(std::min(1.0, g.elev - g.nz(i)));
}

void soil_tmp(zirta_global& g, SoilTmpArgs& s, SoilTmpWork& w) {
    const std::int32_t n = g.nnodes;
    const auto& f = s.forcing;
    s.ice_flag = 0;
    HeatPass hp(g, s);
    HeatStartMemory& start = g.record_step.heat_start;
    if (s.pass == 0 || !start.current) heat_start(hp, start);
    // The work arrays are not cleared: the assembly sets every row the solution reads (all but the
    // air layers'), the solution sets every correction (the air layers' to 0) and the factors it
    // reads, and every node whose split reads an ice derivative has it set by its row.
    assemble(g, hp, start, s, w);

    // A measured surface temperature is a boundary value: the top soil node's row holds it, so that
    // the nodes below follow the measured surface and not the surface energy balance, which the
    // node is then taken off (its residual still counts in the measures above).
    const bool measured_top = g.mstflag == 1 && !is_missing(f(forcing_slot::surface_temp), g.mflag);
    if (measured_top && !hp.is_air(n)) {
        w.a(n) = 0.0;
        w.c(n) = 0.0;
        w.b(n) = 1.0;
        w.r(n) = f(forcing_slot::surface_temp) - g.stt(n);
    }
    // A snow or ice cover at its melting point that would warm further stays there: its row holds it,
    // and what it would have warmed by melts its snow or ice (the record step takes that from the
    // row's residual once the sub-step's passes end). The nodes below see a cover at the melting point.
    const std::int32_t c = hp.cover_node;
    if (c > 0 && cover_held(g, c, w.r(c))) {
        pass_down_beyond_snow(hp, w, measured_top);
        w.a(c) = 0.0;
        w.c(c) = 0.0;
        w.b(c) = 1.0;
        w.r(c) = 0.0;
    }
    thomas_runs(hp.nt, hp.first_air, hp.last_air, w.a, w.b, w.c, w.r, w.x, w.gam, ZeroSubdiagonal::sign_rule);
    update_temperatures(g, hp, s, w, measured_top);
}

}  // namespace zirta
