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
}  // namespace

void flow_param(zirta_global& g, std::int32_t first_node, std::int32_t nface, double infil, double supply2,
                double melt_base, const RealC& z, const RealC& d, double& drainage, double& k_top,
                double& kvpsi_top, double& kvt_top) {
    const int32 nn = g.nnodes;
    const int32 nt = g.ntot;
    assert(nface <= nt);
    // The node's flows and face conductances: 0 wherever the face loop below does not set them.
    auto no_flows = [&](int32 i) { g.flowu(i) = g.fv1(i) = g.vin(i) = g.flowl(i) = g.khl(i) = g.khu(i) = 0.0; };
    for (int32 i = first_node == 1 ? nface + 1 : 1; i <= nt; ++i) no_flows(i);
    // Per node: moisture capacity (1/m), hydraulic conductivity K (m/s), isothermal vapour
    // conductivity (m/s), thermal vapour and thermal liquid conductivities (m²/(s K)), and the
    // exclusion mark; 0 and unmarked wherever the node loop below does not set them (nodes below
    // first_node, excluded nodes, surface nodes).
    FlowParamWork& w = g.record_step.flow_work;
    auto& kh = w.kh;
    auto& kvpsi = w.kvpsi;
    auto& kvt = w.kvt;
    auto& klt = w.klt;
    auto& excluded = w.excluded;
    auto no_conductivities = [&](int32 i) {
        g.dsmdh(i) = 0.0;
        kh(i) = kvpsi(i) = kvt(i) = klt(i) = 0.0;
        excluded(i) = false;
    };
    for (int32 i = 1; i < first_node; ++i) no_conductivities(i);
    for (int32 i = std::max(first_node, nn + 1); i <= nt; ++i) no_conductivities(i);

    ColumnMemo& kept = g.column_memo;
    drainage = 0.0;
    for (int32 i = first_node; i <= nn; ++i)
        if (std::fabs(g.stt(i)) <= eps) g.stt(i) = 1.0;
    // The water's properties at each node's temperature, for the node and the face loops.
    auto& water = g.record_step.node_water;
    for (int32 i = first_node; i <= std::max(nface, nn); ++i) node_water(g, i);
    for (int32 i = first_node; i <= nn; ++i) {
        const SoilLaw& law = g.soil_law(i);
        assert(law == soil_law_of(g, i) && "the soil law of a node is set with its properties (set_soil_law)");
        if (!law.flows) {
            no_conductivities(i);
            excluded(i) = true;
            continue;
        }
        excluded(i) = false;
        const double n = law.n, m = law.m, alpha = law.alpha, clay = law.clay;
        const double t = g.stt(i);
        const double tc = t - tfreeze;
        const double theta = g.soil_moist(i), psi = g.phead(i), ice = g.ice(i);
        const double ks = g.nsoilp(i, soil_col::ksat), tr = g.nsoilp(i, soil_col::theta_r),
                     ts = g.nsoilp(i, soil_col::theta_s);
        const double rhow = water(i).rho_w;
        const double s = (theta - tr) / (ts - tr);
        const double air = std::max(0.0, g.nsoilp(i, soil_col::porosity) - theta - ice);

        // The powers of the laws below, at a water state the node has not shown since they were taken.
        WaterStatePowers& pw = w.powers(i);
        if (!pw.set || !same_bits(pw.psi, psi) || !same_bits(pw.theta, theta) || !same_bits(pw.ice, ice)) {
            pw = WaterStatePowers{true, psi, theta, ice};
            if (s > eps) {
                const double h = std::fabs(psi) <= eps ? std::fabs(head(g, i, 0.99 * ts)) : std::fabs(psi);
                const double hc = 100.0 * h;  // head in cm, as α is per cm
                pw.curve_power = std::pow(1.0 + std::pow(alpha * hc, n), -(1.0 + m));
                pw.head_power = std::pow(hc, n - 1.0);
            }
            if (s > 0.0 && s <= 0.99) pw.mualem = 1.0 - std::pow(1.0 - std::pow(s, law.inv_m), m);
            if (air > 0.0) pw.air_power = std::pow(air, 1.6666666666666667);
            if (clay > eps) {
                const double y = law.clay_factor * theta;
                const double y2 = y * y;
                pw.enhancement = std::exp(-std::min(50.0, y2 * y2));
            }
        }

        // Specific moisture capacity dθ/dψ of the van Genuchten curve (head in cm inside).
        double capacity = 0.0;
        if (s > eps) capacity = pw.curve_power * 100.0 * pw.head_power * (law.alpha_n * m * n) * (ts - tr);

        // Mualem-van Genuchten conductivity, reduced by ice and corrected for the viscosity of water.
        double k = 0.0;
        if (s > 0.0 && s <= 0.99) {
            k = std::min(0.01 * ks, std::sqrt(s) * 0.01 * ks * (pw.mualem * pw.mualem));
        } else if (s > 0.99) {
            k = 0.01 * ks;
        }
        if (ice > eps) {
            k = k * (1.7408182206817178 - std::exp(-0.3 * (1.0 - ice / ts)));
        } else if (t > tfreeze) {
            k = k * (0.53888 + 0.02096 * tc);  // 1 at 22 °C
        }
        k = std::max(0.0, k);

        // Thermal liquid conductivity from the temperature dependence of the surface tension.
        double lt = 0.0;
        if (tc > eps) {
            const double sigma = ((-0.1425 - 0.000238 * tc) * tc + 75.6) * 0.001;  // N/m
            if (std::fabs(sigma) > eps)
                lt = std::max(0.0, psi * 0.001 * law.liquid_gain * (-0.1425 - 0.000476 * tc) / sigma * k);
        }

        // Vapour diffusion through the air-filled pores.
        double vpsi = 0.0, vt = 0.0;
        if (g.wvc(i) >= 1e-15) {
            const double hs = soilhumid_kept(g, i, psi, theta, t);
            const bool over_ice = std::fabs(ice) > eps;
            const double a = over_ice ? magnus_a_ice : magnus_a_water;
            const double b = over_ice ? magnus_b_ice : magnus_b_water;
            const double tb = t - b;
            double es = 0.0;
            if (std::fabs(tb) > eps) {
                const double x = a * tc / tb;
                if (std::fabs(x) <= 50.0) es = magnus_e0 * kept_exp(kept.magnus(i), x);
            }
            const double dv =
                air > 0.0 ? std::max(0.0, pw.air_power * 2.12e-5 * ((t / tfreeze) * (t / tfreeze))) : 0.0;
            vpsi = std::max(0.0, hs * gravity * (es / (rvapour * t)) * dv / (rvapour * rhow * t));
            const double eta = clay > eps ? 9.5 + 6.0 * theta - 8.5 * pw.enhancement : 0.0;  // enhancement factor
            if (std::fabs(tb) > eps)  // else no saturation pressure, and no thermal vapour flux
                vt = std::max(0.0, hs * ((a * (1.0 - tc / tb) * es / tb - es / t) / (rvapour * t)) * dv * eta / rhow);
        }

        g.dsmdh(i) = round(capacity, 20);
        kh(i) = round(k, 20);
        kvpsi(i) = round(vpsi, 20);
        kvt(i) = round(vt, 20);
        klt(i) = round(lt, 20);
    }

    // Free drainage towards the ground-water level below the bottom node.
    const double dzb = z(1) - g.gwl;
    const double gb = std::fabs(dzb) > eps ? g.phead(1) / dzb : 0.0;
    drainage = -kh(1) * (1.0 + gb) - kvpsi(1) * gb;
    const double ql_bottom = round(-kh(1) * (1.0 + gb), 20);
    const double qv_bottom = round(-kvpsi(1) * gb, 20);

    k_top = kh(nn);
    kvpsi_top = kvpsi(nn);
    kvt_top = kvt(nn);
    if (first_node != 1) return;

    // Volumetric heat capacities of liquid water and of vapour at a node of the face loop.
    auto cw = [&](int32 i) { return water(i).heat_w; };
    auto cv = [&](int32 i) { return water(i).heat_v; };

    auto face = [&](int32 j, int32 k) {
        FlowFace f;
        const double kf = face_mean(kh(j), kh(k), d(j), d(k));
        const double kvf = face_mean(kvpsi(j), kvpsi(k), d(j), d(k));
        const double kvtf = (kvt(j) + kvt(k)) * 0.5;
        const double kltf = (klt(j) + klt(k)) * 0.5;
        const double dz = z(k) - z(j);
        const double dpsi = g.phead(k) - g.phead(j), dt = g.stt(k) - g.stt(j);
        f.conductance = round((kf + kvf) / dz, 20);
        f.ql = -(kf * (1.0 + dpsi / dz) + kltf * dt / dz);
        f.qv = -(kvf * dpsi / dz + kvtf * dt / dz);
        f.heat = round(0.5 * (cw(j) + cw(k)) * f.ql + 0.5 * (cv(j) + cv(k)) * f.qv, 20);
        return f;
    };

    // Faces inside the soil are shared by the two nodes beside them: evaluate each once.
    auto& up = w.up;  // up(i): face between soil nodes i and i+1, set for every face read below
    for (int32 i = 1; i <= std::min(nface, nn - 1); ++i) up(i) = face(i, i + 1);

    for (int32 i = 1; i <= nface; ++i) {
        if (g.node_type(i) == "AI" || g.node_type(i) == "  " || excluded(i)) {
            no_flows(i);
            continue;
        }
        if (i >= nn && g.node_type(i) == "HM") {
            // Snow or ice cover: heat carried by the snow ablated at its top and the melt at its base.
            no_flows(i);
            g.flowu(i) = round(-g.atopf * g.sphm / (g.deltat * g.step), 20);
            g.flowl(i) = round(-melt_base * g.sphm / g.deltat, 20);
            continue;
        }
        if (i >= nn && g.node_type(i) == "VG") {
            no_flows(i);
            continue;
        }

        const double rhow = water(i).rho_w;
        const double lv = lvaporisation(g.stt(i));
        double khl = 0.0, flowl = 0.0, ql_low = 0.0, qv_low = 0.0;
        if (i == 1) {
            ql_low = ql_bottom;
            qv_low = qv_bottom;
            flowl = round(cv(1) * qv_low + cw(1) * ql_low, 20);
        } else {
            const FlowFace low = i <= nn ? up(i - 1) : face(i - 1, i);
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
            // Top soil node: the surface supply enters as liquid through the upper face.
            const double supply = infil + supply2;
            vin = -supply - ql_low - qv_low;
            fv1 = -lv * rhow * qv_low;
            flowu = round(-cw(i) * supply, 20);
        }
        g.khu(i) = khu;
        g.khl(i) = khl;
        g.vin(i) = round(vin, 20);
        g.fv1(i) = round(fv1, 20);
        g.flowu(i) = flowu;
        g.flowl(i) = flowl;
    }
}

}  // namespace zirta
