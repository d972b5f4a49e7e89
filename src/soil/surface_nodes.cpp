#include "soil/surface_nodes.hpp"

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

namespace {

constexpr double g_rvapour = 4527.520566194838;  // gravity·R_v: the vapour term of a surface node's head
constexpr double air_node_height = 50.0;         // m above the surface

using Forcing13 = Fixed1<double, n_forcing>;

// Head of a surface node in equilibrium with the air's vapour, less what the vapour rate moves in
// a sub-step; 0 on a ponded surface.
void surface_node_head(zirta_global& g, std::int32_t i, const Forcing13& dmet, double jv) {
    const double e = vap_press(g, i, dmet(forcing_slot::rel_humidity) * 0.01, dmet(forcing_slot::pressure),
                               &g.column_memo.magnus(i));
    double x = g.deltat * jv - e / (g_rvapour * g.stt(i));
    if (g.hpond > eps) x = 0.0;
    g.phead(i) = round(std::min(0.0, x), 20);
}

// Saturated pore air of the snow or ice cover node c.
void cover_air(zirta_global& g, std::int32_t c, const Forcing13& dmet) {
    RecordStepMemory& m = g.record_step;
    const double es = vap_press(g, c, 1.0, dmet(forcing_slot::pressure), &g.column_memo.magnus(c));
    m.rhov(c) = es / (rvapour * g.stt(c));
    m.rhoa(c) = (100.0 * dmet(forcing_slot::pressure) - es) / (rdryair * g.stt(c));
    g.phead(c) = 0.0;
}

void make_air_node(zirta_global& g, std::int32_t i) {
    g.record_step.z(i) = g.elev + air_node_height;
    g.node_type(i) = "AI";
}

// A cover that was not there in the previous record starts at the air temperature, at most 0 °C,
// with no ice and the snow's porosity as its vapour.
void start_new_cover(zirta_global& g, std::int32_t c, const Forcing13& dmet, double snow_porosity) {
    RecordStepMemory& m = g.record_step;
    const double tc = std::min(dmet(forcing_slot::air_temp), tfreeze);
    g.too(c) = m.t_o(c) = g.stt(c) = g.toptemp = tc;
    m.ice_o(c) = 0.0;
    m.vap_o(c) = snow_porosity;
}

double buried_foliage_temperature(const zirta_global& g) {
    const std::int32_t n = g.nnodes;
    return round(g.stt(n) + (g.hfol_tot / g.hm) * (g.stt(n + 1) - g.stt(n)), 20);
}

}  // namespace

void node_air_state(zirta_global& g, std::int32_t i, const Forcing13& dmet) {
    RecordStepMemory& m = g.record_step;
    if (std::fabs(g.stt(i)) <= eps) g.stt(i) = 1.0;
    const double rhow = node_water(g, i).rho_w;  // liquid water (kg/m³)
    double h, p;
    if (g.node_type(i) == "WA") {
        h = 1.0;
        p = dmet(forcing_slot::pressure);
    } else if (g.node_type(i) == "AI") {
        h = dmet(forcing_slot::rel_humidity) * 0.01;
        p = dmet(forcing_slot::pressure);
    } else {
        p = dmet(forcing_slot::pressure) - rhow * gravity_hpa * g.phead(i);
        h = soilhumid_kept(g, i, g.phead(i), g.soil_moist(i), g.stt(i));
    }
    const SpHumid s = sp_humid(0, p, g.stt(i), h, g.phead(i), &g.column_memo.magnus(i), MoistAirOutputs::pore_air,
                                rhow);
    m.rhov(i) = s.rhov;
    m.rhoa(i) = s.rhod;
    m.q(i) = s.qv;
    m.q_t(i) = s.dqvdt;
    m.q_psi(i) = s.dqvdpsi;
    if (g.ntype(i) == soil_class::air) g.wvc(i) = m.rhov(i) / m.rhoa(i);
}

void prepare_nodes(zirta_global& g, const Forcing13& dmet, double snow_porosity, double r, bool first_fresh,
                   std::int32_t& n_top, double& psi_top) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes, nt = g.ntot, icase = g.icase, icaseo = g.icaseo;
    n_top = n;
    for (std::int32_t i = 1; i <= nt; ++i) {
        m.ice_o(i) = g.ioo(i);
        m.vap_o(i) = g.woo(i);
        m.psi_o(i) = g.phoo(i);
        if (g.node_type(i) == "HM" || g.node_type(i) == "SN") g.stt(i) = m.STCALC(i);
        m.t_o(i) = std::fabs(g.too(i)) <= eps ? 1.0 : g.too(i);

        if (i <= n) {
            m.theta_o(i) = g.smoo(i);
            m.grthcond_c(i) = g.grthcond(i);
            m.grspheat_c(i) = g.grspheat(i);
            m.source_c(i) = g.source(i);
            m.sink_c(i) = g.sink(i);
            m.sinkr_c(i) = g.sinkr(i);
            m.z(i) = g.nz(i);
            node_air_state(g, i, dmet);
        } else {
            m.source_c(i) = m.sink_c(i) = m.sinkr_c(i) = 0.0;
            surface_node_head(g, i, dmet, 0.0);
            switch (icase) {
            case 0:
                n_top = n;
                g.ftemp = dmet(forcing_slot::air_temp);
                g.km = 0.0;
                g.ice(i) = 0.0;
                g.wvc(i) = 0.0;
                g.stt(i) = dmet(forcing_slot::air_temp);
                make_air_node(g, i);
                break;
            case 1:
                n_top = g.record_step.NTEMP;
                g.ftemp = dmet(forcing_slot::air_temp);
                if (i == nt) {
                    make_air_node(g, i);
                } else {
                    m.z(i) = g.elev + g.hm;
                    g.node_type(i) = "HM";
                    if (icaseo == 0) {
                        start_new_cover(g, i, dmet, snow_porosity);
                        m.km_c = g.km;
                    }
                    cover_air(g, i, dmet);
                    g.wvc(i) = snow_porosity;
                    g.ice(i) = round((g.refreeze + g.refreezei) * r, 20);
                }
                break;
            case 2:
                n_top = n;
                m.km_c = 0.0;
                g.km = 0.0;
                if (i == nt) {
                    make_air_node(g, i);
                } else {  // the vegetation node, NTEMP
                    m.z(i) = g.elev + g.hfol_tot;
                    g.node_type(i) = "VG";
                    g.wvc(i) = m.vap_o(i) = g.ice(i) = m.ice_o(i) = 0.0;
                    if (icaseo == 3 || icaseo == 4 || first_fresh) g.stt(i) = m.t_o(i) = g.too(i) = g.ftemp;
                }
                break;
            case 3:
                n_top = nt - 1;
                if (i == nt) {  // vegetation standing above the cover
                    m.z(i) = g.elev + g.hfol_tot;
                    g.node_type(i) = "VG";
                    g.stt(i) = g.ftemp;
                    if (icaseo == 2 || icaseo == 4) g.too(i) = g.ftemp;
                    if (icaseo == 2) {  // it was one position lower
                        m.t_o(i) = m.t_o(nt - 1);
                        g.too(i) = g.too(nt - 1);
                    }
                    g.wvc(i) = m.vap_o(i) = g.ice(i) = m.ice_o(i) = 0.0;
                } else {
                    m.z(i) = g.elev + g.hm;
                    g.node_type(i) = "HM";
                    if (icaseo == 2) {
                        start_new_cover(g, i, dmet, snow_porosity);
                        if (m.km_c <= eps) m.km_c = g.km;
                    } else {
                        m.t_o(i) = g.too(i) = g.toptemp;
                    }
                    cover_air(g, i, dmet);
                    g.wvc(i) = snow_porosity;
                    g.ice(i) = round((g.refreeze + g.refreezei) * r, 10);
                }
                break;
            case 4:
                n_top = g.record_step.NTEMP;
                g.ftemp = buried_foliage_temperature(g);
                if (i == nt) {
                    make_air_node(g, i);
                } else {
                    m.z(i) = g.elev + g.hm;
                    g.node_type(i) = "HM";
                    if (icaseo == 0) start_new_cover(g, i, dmet, snow_porosity);
                    if (m.km_c <= eps) m.km_c = g.km;
                    cover_air(g, i, dmet);
                    g.wvc(i) = snow_porosity;
                    g.ice(i) = round((g.refreeze + g.refreezei) * r, 10);
                }
                break;
            default:
                break;
            }
        }
        g.sink(i) = 0.0;
        g.source(i) = 0.0;
        if (i <= n) g.sinkr(i) = 0.0;
    }
    psi_top = g.phead(nt);
}

void update_nodes(zirta_global& g, const Forcing13& dmet, double jv, double& psi_top) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes, nt = g.ntot, icase = g.icase;
    const std::int32_t ntemp = m.NTEMP;
    m.TOTICE = 0.0;
    for (std::int32_t i = 1; i <= nt; ++i) {
        m.TOTICE = m.TOTICE + g.ice(i);
        if (std::fabs(g.stt(i)) <= eps) g.stt(i) = 1.0;
        if (i <= n) {
            node_air_state(g, i, dmet);
            continue;
        }
        surface_node_head(g, i, dmet, jv);
        switch (icase) {
        case 0:
            g.ice(i) = 0.0;
            g.wvc(i) = 0.0;
            g.stt(i) = dmet(forcing_slot::air_temp);
            break;
        case 1:
            g.stt(nt) = dmet(forcing_slot::air_temp);
            g.toptemp = g.stt(ntemp);
            if (i == nt - 1) cover_air(g, i, dmet);
            break;
        case 2:
            g.stt(nt) = dmet(forcing_slot::air_temp);
            g.ftemp = g.stt(ntemp);
            break;
        case 3:
            g.ftemp = g.stt(nt);
            g.toptemp = g.stt(nt - 1);
            if (i == nt - 1) cover_air(g, i, dmet);
            break;
        case 4:
            g.stt(nt) = dmet(forcing_slot::air_temp);
            g.ftemp = buried_foliage_temperature(g);
            g.toptemp = g.stt(ntemp);
            if (i == nt - 1) cover_air(g, i, dmet);
            break;
        default:
            break;
        }
    }
    psi_top = g.phead(nt);
}

}  // namespace zirta
