#include "soil/flow_param.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/node_water.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {
// Harmonic mean of two conductivities weighted by the node thicknesses; 0 across a blocked face.
double face_mean(double kj, double kk, double dj, double dk) {
    const double den = kj * dk + kk * dj;
    return den == 0.0 ? 0.0 : kj * kk * (dj + dk) / den;
}

// Node i's flows and face conductances at 0: flowu, fv1, vin, flowl, khl, khu.
void no_flows(zirta_global& g, int32 i) { g.flowu(i) = g.fv1(i) = g.vin(i) = g.flowl(i) = g.khl(i) = g.khu(i) = 0.0; }

// Node i's moisture capacity (dsmdh) and transport coefficients (the work's kh, kvpsi, kvt, klt) at
// 0, and the node not marked as passed over.
void no_conductivities(zirta_global& g, FlowParamWork& w, int32 i) {
    g.dsmdh(i) = 0.0;
    w.kh(i) = w.kvpsi(i) = w.kvt(i) = w.klt(i) = 0.0;
    w.excluded(i) = false;
}

// What the node and face stages leave unset is 0: the flows of the nodes above the face loop (of
// every node when only the top node is refreshed), and the coefficients of the nodes below
// first_node and above the soil. Writes flowu, fv1, vin, flowl, khl, khu and dsmdh of those nodes.
void clear_unset(zirta_global& g, FlowParamWork& w, int32 first_node, int32 nface) {
    const int32 nn = g.nnodes, nt = g.ntot;
    for (int32 i = first_node == 1 ? nface + 1 : 1; i <= nt; ++i) no_flows(g, i);
    for (int32 i = 1; i < first_node; ++i) no_conductivities(g, w, i);
    for (int32 i = std::max(first_node, nn + 1); i <= nt; ++i) no_conductivities(g, w, i);
}

// The state of soil node i that its coefficients read.
struct NodeState {
    double t, tc;             // temperature (K, °C)
    double theta, psi, ice;   // liquid water, head (m), ice
    double ks, tr, ts;        // saturated conductivity (cm/s), residual and saturated contents
    double s;                 // effective saturation
    double air;               // air-filled porosity
};

NodeState node_state(const zirta_global& g, int32 i) {
    NodeState n;
    n.t = g.stt(i);
    n.tc = n.t - tfreeze;
    n.theta = g.soil_moist(i);
    n.psi = g.phead(i);
    n.ice = g.ice(i);
    n.ks = g.nsoilp(i, soil_col::ksat);
    n.tr = g.nsoilp(i, soil_col::theta_r);
    n.ts = g.nsoilp(i, soil_col::theta_s);
    n.s = (n.theta - n.tr) / (n.ts - n.tr);
    n.air = std::max(0.0, g.nsoilp(i, soil_col::porosity) - n.theta - n.ice);
    return n;
}

// The powers of node i's water laws at its water state, worked out anew only when the node's head,
// liquid water or ice differ from the state they were taken at. Writes the work's powers(i).
const WaterStatePowers& water_state_powers(const zirta_global& g, FlowParamWork& w, int32 i, const SoilLaw& law,
                                           const NodeState& n) {
    WaterStatePowers& pw = w.powers(i);
    if (pw.set && same_bits(pw.psi, n.psi) && same_bits(pw.theta, n.theta) && same_bits(pw.ice, n.ice)) return pw;
    pw = WaterStatePowers{true, n.psi, n.theta, n.ice};
    if (n.s > eps) {
        const double h = std::fabs(n.psi) <= eps ? std::fabs(head(g, i, 0.99 * n.ts)) : std::fabs(n.psi);
        const double hc = 100.0 * h;  // head in cm, as α is per cm
        // (α h)^n = α^n h^(n-1) h: the curve's inner power from the capacity's power of the same head.
        pw.head_power = std::pow(hc, law.n - 1.0);
        pw.curve_power = std::pow(1.0 + law.alpha_n * pw.head_power * hc, -(1.0 + law.m));
    }
    if (n.s > 0.0 && n.s <= 0.99) pw.mualem = 1.0 - std::pow(1.0 - std::pow(n.s, law.inv_m), law.m);
    if (n.air > 0.0) pw.air_power = std::pow(n.air, 1.6666666666666667);
    if (law.clay > eps) {
        const double y = law.clay_factor * n.theta;
        const double y2 = y * y;
        pw.enhancement = std::exp(-std::min(50.0, y2 * y2));
    }
    return pw;
}

// Mualem-van Genuchten conductivity (m/s), reduced by ice and corrected for the viscosity of water.
double hydraulic_conductivity(const WaterStatePowers& pw, const NodeState& n) {
    double k = 0.0;
    if (n.s > 0.0 && n.s <= 0.99) {
        k = std::min(0.01 * n.ks, std::sqrt(n.s) * 0.01 * n.ks * (pw.mualem * pw.mualem));
    } else if (n.s > 0.99) {
        k = 0.01 * n.ks;
    }
    if (n.ice > eps) {
        k = k * (1.7408182206817178 - std::exp(-0.3 * (1.0 - n.ice / n.ts)));
    } else if (n.t > tfreeze) {
        k = k * (0.53888 + 0.02096 * n.tc);  // 1 at 22 °C
    }
    return std::max(0.0, k);
}

// Thermal liquid conductivity (m²/(s K)) from the temperature dependence of the surface tension, for
// hydraulic conductivity k.
double thermal_liquid_conductivity(const SoilLaw& law, const NodeState& n, double k) {
    if (!(n.tc > eps)) return 0.0;
    const double sigma = ((-0.1425 - 0.000238 * n.tc) * n.tc + 75.6) * 0.001;  // N/m
    if (!(std::fabs(sigma) > eps)) return 0.0;
    return std::max(0.0, n.psi * 0.001 * law.liquid_gain * (-0.1425 - 0.000476 * n.tc) / sigma * k);
}

// Isothermal (m/s) and thermal (m²/(s K)) vapour conductivities of node i: vapour diffusion through
// the air-filled pores, at the water's density rhow (kg/m³). Reads the node's kept pore-air humidity
// and Magnus exponential (column_memo), which it may refresh.
struct VapourConductivities {
    double vpsi = 0.0, vt = 0.0;
};
VapourConductivities vapour_conductivities(zirta_global& g, int32 i, const SoilLaw& law, const NodeState& n,
                                           const WaterStatePowers& pw, double rhow) {
    VapourConductivities v;
    if (!(g.wvc(i) >= 1e-15)) return v;
    const double hs = soilhumid_kept(g, i, n.psi, n.theta, n.t);
    const bool over_ice = std::fabs(n.ice) > eps;
    const double a = over_ice ? magnus_a_ice : magnus_a_water;
    const double b = over_ice ? magnus_b_ice : magnus_b_water;
    const double tb = n.t - b;
    double es = 0.0;
    if (std::fabs(tb) > eps) {
        const double x = a * n.tc / tb;
        if (std::fabs(x) <= 50.0) es = magnus_e0 * kept_exp(g.column_memo.magnus(i), x);
    }
    const double dv =
        n.air > 0.0 ? std::max(0.0, pw.air_power * 2.12e-5 * ((n.t / tfreeze) * (n.t / tfreeze))) : 0.0;
    v.vpsi = std::max(0.0, hs * gravity * (es / (rvapour * n.t)) * dv / (rvapour * rhow * n.t));
    const double eta = law.clay > eps ? 9.5 + 6.0 * n.theta - 8.5 * pw.enhancement : 0.0;  // enhancement factor
    if (std::fabs(tb) > eps)  // else no saturation pressure, and no thermal vapour flux
        v.vt = std::max(0.0, hs * ((a * (1.0 - n.tc / tb) * es / tb - es / n.t) / (rvapour * n.t)) * dv * eta / rhow);
    return v;
}

// The coefficients of soil node i from its temperature, water, ice and vapour and its soil law; a
// node whose law lets no water through is passed over. Writes dsmdh(i) and the work's kh, kvpsi,
// kvt, klt, excluded and powers of node i.
void node_coefficients(zirta_global& g, FlowParamWork& w, int32 i) {
    const SoilLaw& law = g.soil_law(i);
    assert(law == soil_law_of(g, i) && "the soil law of a node is set with its properties (set_soil_law)");
    if (!law.flows || soil_under_water(g)) {
        no_conductivities(g, w, i);
        w.excluded(i) = true;
        return;
    }
    w.excluded(i) = false;
    const NodeState n = node_state(g, i);
    const WaterStatePowers& pw = water_state_powers(g, w, i, law, n);

    // Specific moisture capacity dθ/dψ of the van Genuchten curve (head in cm inside).
    double capacity = 0.0;
    if (n.s > eps) capacity = pw.curve_power * 100.0 * pw.head_power * (law.alpha_n * law.m * law.n) * (n.ts - n.tr);
    const double k = hydraulic_conductivity(pw, n);
    const double lt = thermal_liquid_conductivity(law, n, k);
    const VapourConductivities v = vapour_conductivities(g, i, law, n, pw, g.record_step.node_water(i).rho_w);

    g.dsmdh(i) = round(capacity, 20);
    w.kh(i) = round(k, 20);
    w.kvpsi(i) = round(v.vpsi, 20);
    w.kvt(i) = round(v.vt, 20);
    w.klt(i) = round(lt, 20);
}

// Liquid and vapour flux (m/s, upward positive) out of the bottom node towards the ground-water
// level below it, each rounded, and the drainage they make (not rounded).
struct BottomFlow {
    double drainage = 0.0, ql = 0.0, qv = 0.0;
};
BottomFlow bottom_flow(const zirta_global& g, const FlowParamWork& w, const RealC& z) {
    const double dzb = z(1) - g.gwl;
    const double gb = std::fabs(dzb) > eps ? g.phead(1) / dzb : 0.0;
    BottomFlow b;
    b.drainage = -w.kh(1) * (1.0 + gb) - w.kvpsi(1) * gb;
    b.ql = round(-w.kh(1) * (1.0 + gb), 20);
    b.qv = round(-w.kvpsi(1) * gb, 20);
    return b;
}

// A soil node that water may enter at the conductivity of the node it comes from: one without ice,
// or one holding ice at or above the melting point whose ice has not grown since the sub-step began
// (a thawing node, as a dry node frozen in autumn stays under a melting snowpack). A node whose ice
// grows is a freezing front: fed upstream, it drew the wet soil's water into ice beyond its pores.
bool takes_upstream(const zirta_global& g, const FlowParamWork& w, int32 i) {
    if (w.excluded(i)) return false;
    if (!(g.ice(i) > eps)) return true;
    return g.stt(i) >= tfreeze && g.ice(i) <= g.record_step.ice_o(i);
}

// Hydraulic conductivity (m/s) of the face between nodes j and k (k above j, dz and dpsi the
// differences of elevation and head, k less j): the conductivity of the upstream node where water
// moves from the better-conducting node into a node that takes it so, else the harmonic mean of
// the two. (The harmonic mean vanishes beside a node dried to its lowest content: rain and melt
// could not enter a dried soil, or a dry node frozen in autumn, and ran off.) Either way the face
// carries within the sub-step at most the water the upstream node holds above its lowest content
// and the room the receiving node's water and ice leave below its highest content, so that no
// face drains a node past what it can give or fills one past its pores.
double liquid_face(const zirta_global& g, const FlowParamWork& w, int32 j, int32 k, double dz, double dpsi,
                   const RealC& d) {
    const bool down = dpsi + dz > 0.0;  // total head higher at k: the water moves down
    const int32 from = down ? k : j, to = down ? j : k;
    double kf = face_mean(w.kh(j), w.kh(k), d(j), d(k));
    if (w.kh(from) > w.kh(to) && takes_upstream(g, w, to)) kf = w.kh(from);
    const double held = std::max(0.0, g.soil_moist(from) - g.nsoilp(from, soil_col::theta_low)) * g.delzs(from);
    const double room =
        std::max(0.0, g.nsoilp(to, soil_col::theta_high) - g.soil_moist(to) - g.ice(to)) * g.delzs(to);
    const double most = std::min(held, room);            // m of water over the sub-step
    const double gradient = std::fabs(1.0 + dpsi / dz);  // of the total head
    if (kf * gradient * g.deltat > most) kf = most / (gradient * g.deltat);
    return kf;
}

// The face between nodes j and k (k above j): its conductance, liquid and vapour fluxes and the
// heat-capacity flux they carry.
FlowFace face_between(const zirta_global& g, const FlowParamWork& w, int32 j, int32 k, const RealC& z,
                      const RealC& d) {
    const auto& water = g.record_step.node_water;
    FlowFace f;
    // A node the passes leave out (no retention curve: a material such as snow) takes no water or
    // vapour from its neighbour, nor gives any: its balance has no flows. (Its neighbour's thermal
    // vapour and liquid fluxes, means over the face, flowed into nothing.)
    if (w.excluded(j) || w.excluded(k)) return f;
    const double dz = z(k) - z(j);
    const double dpsi = g.phead(k) - g.phead(j), dt = g.stt(k) - g.stt(j);
    const double kf = liquid_face(g, w, j, k, dz, dpsi, d);
    const double kvf = face_mean(w.kvpsi(j), w.kvpsi(k), d(j), d(k));
    const double kvtf = (w.kvt(j) + w.kvt(k)) * 0.5;
    const double kltf = (w.klt(j) + w.klt(k)) * 0.5;
    f.conductance = round((kf + kvf) / dz, 20);
    f.ql = -(kf * (1.0 + dpsi / dz) + kltf * dt / dz);
    f.qv = -(kvf * dpsi / dz + kvtf * dt / dz);
    f.heat = round(0.5 * (water(j).heat_w + water(k).heat_w) * f.ql + 0.5 * (water(j).heat_v + water(k).heat_v) * f.qv,
                   20);
    return f;
}

// The faces of nodes 1..nface: the conductances of each node's faces, its net water flux, the latent
// heat of its vapour flux and the heat-capacity fluxes through its faces; the surface supply
// (infil + supply2, m/s) enters the top soil node, melt_base (m) leaves a cover at its base. Writes
// khl, khu, vin, fv1, flowu, flowl of nodes 1..nface, and the work's up.
void face_flows(zirta_global& g, FlowParamWork& w, int32 nface, double infil, double supply2, double melt_base,
                const RealC& z, const RealC& d, const BottomFlow& bottom) {
    const int32 nn = g.nnodes;
    const auto& water = g.record_step.node_water;

    // Faces inside the soil are shared by the two nodes beside them: evaluate each once.
    auto& up = w.up;  // up(i): face between soil nodes i and i+1, set for every face read below
    for (int32 i = 1; i <= std::min(nface, nn - 1); ++i) up(i) = face_between(g, w, i, i + 1, z, d);

    for (int32 i = 1; i <= nface; ++i) {
        if (g.node_type(i) == "AI" || g.node_type(i) == "  " || w.excluded(i)) {
            no_flows(g, i);
            continue;
        }
        if (i >= nn && g.node_type(i) == "HM") {
            // Snow or ice cover: heat carried by the snow ablated at its top and the melt at its base.
            no_flows(g, i);
            g.flowu(i) = round(-g.atopf * g.sphm / (g.deltat * g.step), 20);
            g.flowl(i) = round(-melt_base * g.sphm / g.deltat, 20);
            continue;
        }
        if (i >= nn && g.node_type(i) == "VG") {
            no_flows(g, i);
            continue;
        }

        const double rhow = water(i).rho_w;
        const double lv = lvaporisation(g.stt(i));
        double khl = 0.0, flowl = 0.0, ql_low = 0.0, qv_low = 0.0;
        if (i == 1) {
            ql_low = bottom.ql;
            qv_low = bottom.qv;
            flowl = round(water(1).heat_v * qv_low + water(1).heat_w * ql_low, 20);
        } else {
            const FlowFace low = i <= nn ? up(i - 1) : face_between(g, w, i - 1, i, z, d);
            khl = low.conductance;
            flowl = low.heat;
            ql_low = low.ql;
            qv_low = low.qv;
        }
        double khu = 0.0, flowu = 0.0, vin = 0.0, fv1 = 0.0;
        if (i < nn) {
            const FlowFace& hi = up(i);
            khu = hi.conductance;
            flowu = hi.heat;
            vin = hi.ql + hi.qv - ql_low - qv_low;
            fv1 = lv * rhow * (hi.qv - qv_low);
        } else {
            // Top soil node: the surface supply enters as liquid through the upper face. Melt and
            // pond water enter at the melting point and carry no heat from it: the heat-capacity
            // flux is that of the rain and vapour, which enter at the surface's temperature.
            const double supply = infil + supply2;
            vin = -supply - ql_low - qv_low;
            fv1 = -lv * rhow * qv_low;
            flowu = round(-water(i).heat_w * (supply - g.record_step.supply_at_melting), 20);
        }
        g.khu(i) = khu;
        g.khl(i) = khl;
        g.vin(i) = round(vin, 20);
        g.fv1(i) = round(fv1, 20);
        g.flowu(i) = flowu;
        g.flowl(i) = flowl;
    }
}
}  // namespace

void flow_param(zirta_global& g, std::int32_t first_node, std::int32_t nface, double infil, double supply2,
                double melt_base, const RealC& z, const RealC& d, double& drainage, double& k_top,
                double& kvpsi_top, double& kvt_top) {
    const int32 nn = g.nnodes;
    assert(nface <= g.ntot);
    FlowParamWork& w = g.record_step.flow_work;
    clear_unset(g, w, first_node, nface);

    // A soil node at 0 K would divide by its temperature: it is taken at 1 K.
    for (int32 i = first_node; i <= nn; ++i)
        if (std::fabs(g.stt(i)) <= eps) g.stt(i) = 1.0;
    // The water's properties at each node's temperature, for the node and the face stages.
    for (int32 i = first_node; i <= std::max(nface, nn); ++i) node_water(g, i);
    for (int32 i = first_node; i <= nn; ++i) node_coefficients(g, w, i);

    const BottomFlow bottom = bottom_flow(g, w, z);
    drainage = bottom.drainage;
    k_top = w.kh(nn);
    kvpsi_top = w.kvpsi(nn);
    kvt_top = w.kvt(nn);
    if (first_node == 1) face_flows(g, w, nface, infil, supply2, melt_base, z, d, bottom);
}

}  // namespace zirta
