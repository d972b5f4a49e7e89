#include "soil/new_profile.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "soil/albedo_emis.hpp"
#include "soil/flow_param.hpp"
#include "soil/record_end.hpp"
#include "soil/soil_moisture.hpp"
#include "soil/soil_tmp.hpp"
#include "soil/sub_divide.hpp"
#include "soil/surface_nodes.hpp"
#include "soil/surface_water.hpp"
#include "soil/surfenergy.hpp"
#include "soil/th_param.hpp"

namespace zirta {

namespace {

constexpr std::int32_t max_passes = 10;
constexpr double head_settled = 0.002;   // m: the water flow is skipped below this head change
constexpr double temp_settled = 0.02;    // K

}  // namespace

void surface_configuration(zirta_global& g) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes;
    const bool low_veg = g.veg_flagl != 0 && g.sigfl > eps;
    const bool cover = g.hm > eps;
    if (!low_veg) {
        g.icase = cover ? 1 : 0;
        m.NTEMP = cover ? n + 1 : n;
    } else if (cover) {
        g.icase = (g.hfol_tot - g.hm > eps) ? 3 : 4;
        m.NTEMP = g.icase == 3 ? n + 2 : n + 1;
    } else {
        g.icase = 2;
        m.NTEMP = n + 1;
    }
}

namespace {

// Link between the top node and the node below it, for the surface energy terms. z holds the node
// elevations (m); mixed: the cover conductivity still blends in the vegetation.
template <class Elevations>
void top_link(const zirta_global& g, std::int32_t n_top, const Elevations& z, bool mixed, double& k_top,
              double& d_top) {
    if (n_top > g.nnodes) {
        k_top = mixed ? (1.0 - g.sigfl) * g.km + k_vegetation_layer * g.sigfl : g.km;
        d_top = g.hm;
    } else if (n_top > 1) {
        k_top = (g.grthcond(n_top) + g.grthcond(n_top - 1)) * 0.5;
        d_top = z(n_top) - z(n_top - 1);
    } else {  // a column of one node has nothing below its top
        k_top = g.grthcond(n_top);
        d_top = g.delzs(n_top);
    }
}

// Copies the current node state into a snapshot (rows as in RecordStepMemory::X) for nodes
// 1..ntot; the flow rows only for nodes 1..nflow. Soil-only quantities are 0 above the soil.
void snapshot_state(const zirta_global& g, Fixed2<double, 14, 102>& snap, std::int32_t nflow) {
    const std::int32_t n = g.nnodes, nt = g.ntot;
    for (std::int32_t i = 1; i <= nt; ++i) {
        const bool soil = i <= n;
        snap(1, i) = g.stt(i);
        snap(2, i) = g.wvc(i);
        snap(3, i) = g.ice(i);
        snap(4, i) = soil ? g.soil_moist(i) : 0.0;
        snap(5, i) = g.phead(i);
        snap(6, i) = g.sink(i);
        snap(7, i) = soil ? g.sinkr(i) : 0.0;
        snap(8, i) = g.source(i);
        snap(12, i) = soil ? g.grthcond(i) : 0.0;
        snap(13, i) = soil ? g.grspheat(i) : 0.0;
        if (i <= nflow) {
            snap(9, i) = g.flowu(i);
            snap(10, i) = g.fv1(i);
            snap(11, i) = g.vin(i);
            snap(14, i) = g.flowl(i);
        }
    }
}

// Surface scalars of a snapshot: G, F, sigfl, km, sphm and the ground's saturation mixing ratio.
void snapshot_surface(const zirta_global& g, const SurfEnergyResults& res, Fixed1<double, 6>& sc) {
    sc(1) = res.ground_total;
    sc(2) = res.foliage_total;
    sc(3) = g.sigfl;
    sc(4) = g.km;
    sc(5) = g.sphm;
    sc(6) = res.rg;
}

// Undoes a pass: the state returns to the pass snapshot.
void roll_back(zirta_global& g, SurfEnergyResults& res) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        const bool soil = i <= n;
        g.stt(i) = m.X(1, i);
        g.wvc(i) = m.X(2, i);
        g.ice(i) = m.X(3, i);
        g.phead(i) = m.X(5, i);
        g.sink(i) = m.X(6, i);
        g.source(i) = m.X(8, i);
        if (soil) {
            g.soil_moist(i) = m.X(4, i);
            g.sinkr(i) = m.X(7, i);
            g.grthcond(i) = m.X(12, i);
            g.grspheat(i) = m.X(13, i);
        }
        g.flowu(i) = soil ? m.X(9, i) : 0.0;
        g.flowl(i) = soil ? m.X(14, i) : 0.0;
        g.fv1(i) = soil ? m.X(10, i) : 0.0;
        g.vin(i) = soil ? m.X(11, i) : 0.0;
    }
    res.ground_total = m.X1(1);
    res.foliage_total = m.X1(2);
    g.sigfl = m.X1(3);
    g.km = m.X1(4);
    g.sphm = m.X1(5);
    res.rg = m.X1(6);
}

// Old time level of every pass of sub-step k ≥ 2: the end state of the previous sub-step. (Taking
// the first pass's old level from the pass snapshot instead, which holds the state at the start of
// the previous sub-step's last pass, would put it one sub-step back whenever a sub-step settles in
// one pass, and cancel the fluxes of every other sub-step.)
void restore_old_level(zirta_global& g) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t nflow = std::min(g.nnodes, g.ntot);
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        m.t_o(i) = m.S(1, i);
        m.vap_o(i) = m.S(2, i);
        m.ice_o(i) = m.S(3, i);
        m.theta_o(i) = m.S(4, i);
        m.psi_o(i) = m.S(5, i);
        m.sink_c(i) = m.S(6, i);
        m.sinkr_c(i) = m.S(7, i);
        m.source_c(i) = m.S(8, i);
        m.grthcond_c(i) = m.S(12, i);
        m.grspheat_c(i) = m.S(13, i);
        if (i <= nflow) {
            m.flowu_c(i) = m.S(9, i);
            m.flowl_c(i) = m.S(14, i);
            m.fv1_c(i) = m.S(10, i);
            m.vin_c(i) = m.S(11, i);
        }
    }
    g.isurfoldg = m.Y1(1);
    g.isurfoldf = m.Y1(2);
    m.sigfl_c = m.Y1(3);
    m.km_c = m.Y1(4);
    m.sphm_c = m.Y1(5);
}

// Control-volume thickness of every node (m): soil nodes below the top keep theirs; the top soil
// node and the solved surface nodes span half the distances to their neighbours.
void node_thicknesses(zirta_global& g) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes, ntemp = m.NTEMP;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        double d;
        if (i > ntemp) {
            d = 0.0;
        } else if (i < n) {
            d = g.delzs(i);
        } else {
            // Below node 1 there is no node: its own thickness stands for the lower spacing.
            const double below = i > 1 ? m.z(i) - m.z(i - 1) : g.delzs(i);
            if (i < ntemp)
                d = (below + (m.z(i + 1) - m.z(i))) * 0.5;
            else if (i > n)
                d = below * 0.5;
            else
                d = below;
        }
        m.dz(i) = round(d, 18);
    }
}

}  // namespace

void substep_length(zirta_global& g) {
    auto rain = [&](std::int32_t r) { return aint(g.met(r, 11)) == 2.0; };
    const bool raining = rain(g.iw) || (g.iw > 1 && rain(g.iw - 1));
    // The record holds a whole number of the shorter sub-steps; the quotient is rounded so that
    // no part of the record (nor of its rain) is lost to a quotient just below the integer.
    if (g.hm > eps) {
        g.deltat = 0.25 * g.deltati;
        g.step = nint(g.timstep * 3600.0 / g.deltat);
    } else if (raining) {
        g.deltat = 0.025 * g.deltati;
        g.step = nint(g.timstep * 3600.0 / g.deltat);
    } else {
        g.deltat = g.deltati;
        g.step = g.stepi;
    }
}

void new_profile(zirta_global& g, std::int32_t& FIRST_TIME, double& new_snow_density, double prev_snow_depth,
                 double melt_in, double& snow_porosity, double& reflected_out, double& upwelling_out,
                 std::ostream* inferred) {
    RecordStepMemory& m = g.record_step;
    Forcing& dmet = g.forcing_mem.DMET;
    const std::int32_t n = g.nnodes, nt = g.ntot, iw = g.iw;

    // ---- entry ----
    reflected_out = upwelling_out = 0.0;
    g.melt(iw) = 0.0;
    m.T0.fill(0.0);
    m.Y1.fill(0.0);
    for (std::int32_t i = 1; i <= max_column_nodes; ++i) {
        g.flowu(i) = g.flowl(i) = g.fv1(i) = 0.0;
        for (std::int32_t row = 1; row <= 13; ++row) m.S(row, i) = 0.0;
        m.z(i) = m.dz(i) = m.rhov(i) = m.rhoa(i) = m.q(i) = m.q_t(i) = m.q_psi(i) = m.excess(i) = 0.0;
    }
    substep_length(g);
    const double r = g.step > 0 ? round(1.0 / static_cast<double>(g.step), 20) : 0.0;
    const double rt = round(1.0 / g.deltat, 20);
    const double a0 = g.albedo, e0 = g.emis;
    const double melt_sub = round(melt_in * r, 15);
    const double depress = 0.1 * g.rough * std::min(1.0, std::max(0.0, std::cos(g.sloper)));

    SurfEnergyResults res{};
    double cover_density = 0.0;
    double k_top = 0.0, d_top = 0.0;

    // ---- first record of a case ----
    const bool first_record = FIRST_TIME == 0;
    const bool fresh = g.infer_test != 1;
    if (first_record) {
        m.KLHTOP = g.nsoilp(n, 7) * 0.01;
        m.NTEMP = n;
        g.hpond = 0.0;
        m.INFL_CUM = m.TCUM = m.S2I = m.THETAI = m.KLHTOPI = m.TOTICE = 0.0;
        snow_porosity = 0.65;
        if (fresh) {
            m.AIRO = 0.0;
            for (std::int32_t i = 1; i <= max_column_nodes; ++i) {
                g.too(i) = g.smoo(i) = g.ioo(i) = g.woo(i) = g.phoo(i) = 0.0;
                m.vin_c(i) = m.fv1_c(i) = m.flowl_c(i) = 0.0;
            }
            if (iw == g.istart) {
                for (std::int32_t i = 1; i <= nt; ++i) {
                    const bool soil = i <= n;
                    m.ice_o(i) = g.ice(i);
                    m.vap_o(i) = g.wvc(i);
                    m.psi_o(i) = g.phead(i);
                    m.source_c(i) = g.source(i);
                    m.sink_c(i) = g.sink(i);
                    m.sinkr_c(i) = soil ? g.sinkr(i) : 0.0;
                    m.flowu_c(i) = g.flowu(i);
                    m.flowl_c(i) = g.flowl(i);
                    m.fv1_c(i) = g.fv1(i);
                    m.vin_c(i) = g.vin(i);
                    g.too(i) = m.STCALC(i) = g.stt(i);
                    g.smoo(i) = soil ? g.soil_moist(i) : 0.0;
                    g.woo(i) = g.wvc(i);
                    g.ioo(i) = g.ice(i);
                    g.phoo(i) = g.phead(i);
                }
                m.X1.fill(0.0);
                g.icaseo = g.icase = 0;
                for (std::int32_t row = 1; row <= 13; ++row)
                    for (std::int32_t i = 1; i <= max_column_nodes; ++i) m.X(row, i) = 0.0;
            }
        } else {
            // Continuation: the restored state is the old level.
            for (std::int32_t i = 1; i <= nt; ++i) {
                const bool soil = i <= n;
                m.t_o(i) = m.STCALC(i) = g.stt(i);
                m.theta_o(i) = soil ? g.soil_moist(i) : 0.0;
                m.psi_o(i) = g.phead(i);
                m.ice_o(i) = g.ice(i);
                m.vap_o(i) = g.wvc(i);
                m.source_c(i) = g.source(i);
                m.sink_c(i) = g.sink(i);
                m.sinkr_c(i) = soil ? g.sinkr(i) : 0.0;
                m.flowu_c(i) = g.flowu(i);
                m.flowl_c(i) = g.flowl(i);
                m.fv1_c(i) = g.fv1(i);
                m.vin_c(i) = g.vin(i);
                m.grthcond_c(i) = soil ? g.grthcond(i) : 0.0;
                m.grspheat_c(i) = soil ? g.grspheat(i) : 0.0;
            }
            g.icaseo = 0;
            m.AIRO = g.met(iw, 6) + tfreeze;
            surface_configuration(g);
            const std::int32_t top = (g.veg_flagl == 1 || g.icase == 0 || g.icase == 2) ? n : n + 1;
            top_link(g, top, g.nz, true, k_top, d_top);  // soil elevations: the node work array is not set yet
            for (std::int32_t s = 1; s <= 13; ++s) dmet(s) = 0.0;
            for (std::int32_t s : {1, 2, 3, 4, 5, 8, 9, 10}) dmet(s) = g.dmet1(iw, s);
            for (std::int32_t s : {6, 7}) dmet(s) = round(g.dmet1(iw, s) / (g.timstep * 3600.0) * std::cos(g.sloper), 15);
            dmet(11) = g.met(iw, 5);
            dmet(12) = g.met(iw, 28);
            dmet(13) = g.met(iw, 32);
            surfenergy(g, 0, 0, top, k_top, d_top, new_snow_density, dmet, res, inferred);
        }
    }
    if (first_record)
        for (std::int32_t i = 1; i <= max_column_nodes; ++i) m.heave_ice(i) = g.ioo(i);
    const double tcum_entry = m.TCUM;

    // ---- every record: the old-level cover and flow copies, the start-of-record forcing ----
    m.sigfl_c = g.sigfl;
    m.km_c = g.km;
    m.sphm_c = g.sphm;
    for (std::int32_t i = 1; i <= max_column_nodes; ++i) {
        m.flowu_c(i) = g.flowu(i);
        m.flowl_c(i) = g.flowl(i);
        m.fv1_c(i) = g.fv1(i);
    }
    forcing_increments(g);
    const std::int32_t j = iw > 1 ? iw - 1 : 1;
    for (std::int32_t s : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) dmet(s) = g.dmet1(j, s);
    dmet(6) = round(g.forcing_mem.DELVAR1(6) * std::cos(g.sloper), 15);
    dmet(7) = round(g.forcing_mem.DELVAR1(7) * std::cos(g.sloper), 15);

    g.stt(nt) = dmet(4);
    g.icaseo = g.icase;
    m.NTEMP = n;
    surface_configuration(g);

    std::int32_t n_top = n;
    double psi_top = 0.0;
    prepare_nodes(g, dmet, snow_porosity, r, first_record && fresh, n_top, psi_top);
    const double fallback_density = first_record ? new_snow_density : 0.0;
    if (g.hm > eps) th_param(g, 2, nt, new_snow_density, fallback_density, m.rhov, m.rhoa, cover_density);
    for (std::int32_t i = 1; i <= nt; ++i) m.z(i) = round(m.z(i), 20);
    node_thicknesses(g);

    top_link(g, n_top, m.z, true, k_top, d_top);
    if (g.hpond <= eps) {
        g.albedo = a0;
        g.emis = e0;
    } else {
        pond_albedo(g, false);
    }
    surfenergy(g, 0, 0, n_top, k_top, d_top, new_snow_density, dmet, res, inferred);
    if (iw == g.istart && g.infer_test == 0) {
        g.isurfoldg = res.ground_total;
        g.isurfoldf = res.foliage_total;
    }

    // ---- surface water ----
    double drainage = 0.0, kv_psi = 0.0, kv_t = 0.0;
    flow_param(g, n, m.NTEMP, 0.0, 0.0, melt_sub, m.z, m.dz, drainage, m.KLHTOP, kv_psi, kv_t);
    if (tcum_entry <= eps || m.INFL_CUM <= eps) {  // no infiltration event running: a new one may start
        m.THETAI = g.soil_moist(n);
        m.KLHTOPI = m.KLHTOP;
        // The event's sorptivity S2I (maxinfiltrate, some 700 powers) would only serve a limit on
        // the infiltration capacity, which the supply rule does not apply: nothing reads it, so it
        // is not worked out and stays 0.
    }
    const SurfaceWaterIn swi{melt_sub, rt, depress, dmet(6), psi_top, res.evap, kv_psi, kv_t, dmet(4)};
    const SurfaceWaterOut sw = surface_water(g, swi, a0, e0);
    flow_param(g, 1, m.NTEMP, sw.supply, sw.vapour, melt_sub, m.z, m.dz, drainage, m.KLHTOP, kv_psi, kv_t);
    FIRST_TIME = 1;

    // ---- sub-steps ----
    double melt_sg = 0.0, melt_lg = 0.0, melt_qc = 0.0, melt_rg = 0.0;
    m.last_heat_resid = m.last_water_resid = 0.0;
    for (std::int32_t k = 1; k <= g.step; ++k) {
        sub_divide(g, k, g.forcing_mem.DELVAR, g.forcing_mem.DELVAR1, dmet);
        albedo_emis(g, prev_snow_depth, dmet(1), dmet(8));
        double dpsi_max = 0.0022, dt_max = 0.022;
        m.R = m.last_heat_resid;
        m.B = m.last_water_resid;
        std::int32_t p = 0;
        for (;;) {
            // The old level holds from pass to pass: nothing in a pass writes it nor the sub-step
            // snapshot it comes from, so it is laid once, at the first pass.
            if (k >= 2 && p == 0) restore_old_level(g);
            snapshot_state(g, m.X, std::min(n, nt));  // the pass snapshot, for a roll-back
            snapshot_surface(g, res, m.X1);

            const bool water_ran = dpsi_max > head_settled;
            double b_new = m.B;
            if (water_ran) {
                SoilMoistureArgs wa{m.theta_o, m.vap_o, m.ice_o, m.source_c, m.sinkr_c, m.vin_c, m.t_o,
                                    m.q, m.q_psi, m.excess, 0.0, 0.0, 0.0, 0.0};
                soil_moisture(g, wa, m.water_work);
                dpsi_max = wa.dpsi_max;
                b_new = wa.resid_signed;
                m.last_water_resid = wa.resid_max;
            }
            SoilTmpArgs ha{.ntemp = m.NTEMP, .ice_flag = 0, .km_o = m.km_c, .sphm_o = m.sphm_c,
                           .ground_flux = res.ground_total, .foliage_flux = res.foliage_total,
                           .dground_dts = res.dg_dts, .dfoliage_dtf = res.df_dtf, .dfoliage_dts = res.df_dts,
                           .dground_dtf = res.dg_dtf, .sigfl_o = m.sigfl_c, .cover_density = cover_density,
                           .airo = m.AIRO, .forcing = dmet, .grthcond_o = m.grthcond_c,
                           .grspheat_o = m.grspheat_c, .z = m.z, .dz = m.dz, .stt_o = m.t_o, .ice_o = m.ice_o,
                           .wvc_o = m.vap_o, .flowu_o = m.flowu_c, .flowl_o = m.flowl_c, .fv1_o = m.fv1_c,
                           .sink_o = m.sink_c, .source_o = m.source_c, .phead_o = m.psi_o,
                           .soil_moist_o = m.theta_o, .qv = m.q, .dqv_dt = m.q_t, .rhov = m.rhov, .rhoa = m.rhoa,
                           .resid_max = 0.0, .dt_max = 0.0, .resid_signed = 0.0, .k = k, .pass = p};
            soil_tmp(g, ha, m.heat_work);
            dt_max = ha.dt_max;
            m.last_heat_resid = ha.resid_max;

            // Ice formed in the first pass of the case: the new state is its own old level.
            if (iw == g.istart && k == 1 && p == 0) {
                for (std::int32_t i = 1; i <= n; ++i) {
                    if (g.ice(i) > eps && m.ice_o(i) <= eps) {
                        m.ice_o(i) = g.ioo(i) = g.ice(i);
                        m.theta_o(i) = g.smoo(i) = g.soil_moist(i);
                        m.vap_o(i) = g.woo(i) = g.wvc(i);
                        m.psi_o(i) = g.phoo(i) = g.phead(i);
                    }
                }
            }

            surfenergy(g, k, p, n_top, k_top, d_top, new_snow_density, dmet, res, inferred);
            flow_param(g, 1, m.NTEMP, sw.supply, sw.vapour, melt_sub, m.z, m.dz, drainage, m.KLHTOP, kv_psi, kv_t);

            g.toptemp = g.stt(n);
            g.ftemp = dmet(4);
            const double ice_before = m.TOTICE;
            update_nodes(g, dmet, sw.vapour, psi_top);

            th_param(g, 1, nt, new_snow_density, fallback_density, m.rhov, m.rhoa, cover_density);
            if (g.hm > eps) th_param(g, 2, nt, new_snow_density, fallback_density, m.rhov, m.rhoa, cover_density);
            top_link(g, n_top, m.z, false, k_top, d_top);

            // ---- convergence ----
            ++p;
            m.R2 = m.R1;
            m.R1 = m.R;
            m.R = ha.resid_signed;
            m.B3 = m.B2;
            m.B2 = m.B1;
            m.B1 = m.B;
            m.B = b_new;
            const double R = m.R, R1 = m.R1, R2 = m.R2;
            if (p >= max_passes) break;
            if (p < 3) {
                if (dpsi_max > head_settled || dt_max > temp_settled) continue;
                break;
            }
            const bool alternating = R1 * R2 < eps && R1 * R < eps;
            if (std::fabs(R1 + R) < 1.0 || (std::fabs(R2 - R) < 5.0 && alternating) ||
                (std::fabs(R + R2) < 5.0 && alternating) || std::fabs(R1 - R) < 1.0)
                break;
            const bool ice_switched = (m.TOTICE <= 0.0 && ice_before > eps) || (m.TOTICE > 0.0 && ice_before <= eps);
            if (std::fabs(R) >= std::fabs(R1) && ice_switched) {
                roll_back(g, res);
                break;
            }
            if (std::fabs(m.B2 - m.B) < 3.0 && std::fabs(m.B3 - m.B1) < 3.0 && m.B1 * m.B2 * m.B3 * m.B > eps &&
                water_ran)
                break;
            if (dpsi_max <= head_settled && dt_max <= temp_settled) break;
        }

        if (k == g.step) {
            for (std::int32_t i = n + 1; i <= m.NTEMP; ++i) {
                if (g.node_type(i) == "HM" && g.hm > eps) {
                    melt_sg = res.sg;
                    melt_lg = res.lg;
                    melt_qc = res.qc;
                    melt_rg = res.rg;
                    g.stt(i) = std::min(g.stt(i), tfreeze);
                }
            }
            for (std::int32_t i = 1; i <= n; ++i)
                if (g.node_type(i) == "SN") g.stt(i) = std::min(g.stt(i), tfreeze);
            g.toptemp = g.stt(n_top);
            surfenergy(g, k, p, n_top, k_top, d_top, new_snow_density, dmet, res, inferred);
            g.lhes(iw) = res.latent;
            if (g.node_type(n) == "WA") g.hpond = 0.0;
            g.hpond = round(g.hpond, 20);
            th_param(g, 1, nt, new_snow_density, fallback_density, m.rhov, m.rhoa, cover_density);
            if (g.hm > eps) th_param(g, 2, nt, new_snow_density, fallback_density, m.rhov, m.rhoa, cover_density);
            top_link(g, n_top, m.z, false, k_top, d_top);
            flow_param(g, 1, m.NTEMP, sw.supply, sw.vapour, melt_sub, m.z, m.dz, drainage, m.KLHTOP, kv_psi, kv_t);
        }

        snapshot_state(g, m.S, nt);  // the end of the sub-step: the next one's old level
        snapshot_surface(g, res, m.Y1);
    }

    const RecordEndIn end{n_top, k_top, d_top, res, melt_sg, melt_lg, melt_qc, melt_rg, sw.supply, sw.rain, tcum_entry};
    close_record(g, end, reflected_out, upwelling_out);
}

}  // namespace zirta
