#include "soil/record_end.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/soil_moisture.hpp"
#include "soil/soil_water.hpp"
#include "state/met_columns.hpp"
#include "state/forcing_slots.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {
constexpr double phase_threshold = 1e-7;  // contents below this do not count for the phase
}  // namespace

double frost_heave(zirta_global& g) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes;
    const double rhow0 = dense(tfreeze, 0.0, material::water);
    double squeezed = 0.0;  // m of water
    for (std::int32_t i = n; i >= 1; --i) {
        const bool excluded = g.node_type(i) == "WA" || g.node_type(i) == "AI";
        if (excluded || (!(g.ice(i) > eps) && !(m.heave_ice(i) > eps))) continue;
        double t;
        if (g.ice(i) <= eps) {
            t = g.delzsi(i);  // the ice has gone
        } else {
            // The node expands by the freezing of the ice it gained since its last update.
            const double rhoi = dense(g.stt(i), 0.0, material::ice);
            const double fi = (rhow0 - rhoi) / rhoi;
            t = std::max(g.delzsi(i),
                         g.delzs(i) + fi * (g.ice(i) - m.heave_ice(i)) * g.delzs(i) / g.nsoilp(i, soil_col::porosity));
        }
        // The node keeps the water it holds: its contents spread over the new thickness.
        const double before = g.delzs(i);
        g.delzs(i) = round(t, 20);
        if (g.delzs(i) != before) {
            const double f = before / g.delzs(i);
            g.soil_moist(i) = g.soil_moist(i) * f;
            g.ice(i) = g.ice(i) * f;
            g.wvc(i) = g.wvc(i) * f;
            // A node settling as its ice thaws narrows its pores: the liquid its ice-free pores no longer
            // hold (what a heaved node took in beside its ice) is pressed out and runs off, as water
            // beyond a full node does.
            if (const double hi = highest_liquid(g, i); f > 1.0 && g.soil_moist(i) > hi) {
                squeezed += (g.soil_moist(i) - hi) * g.delzs(i);
                g.soil_moist(i) = hi;
            }
            g.phead(i) = head(g, i, g.soil_moist(i));
        }
        m.heave_ice(i) = g.ice(i);
    }

    bool ice_free = true;
    for (std::int32_t i = 1; i <= n; ++i)
        if (std::fabs(g.delzs(i) - g.delzsi(i)) > eps) ice_free = false;
    if (ice_free) {
        for (std::int32_t i = 1; i <= n; ++i) {
            g.delzs(i) = g.delzsi(i);
            g.nz(i) = g.nzi(i);
        }
        return squeezed;
    }
    // Each node keeps its ice-free spacing to the node above, widened by half the growth of each
    // of the two; the displacement from the ice-free position is carried down from the top node,
    // so unchanged thicknesses give unchanged elevations.
    double shift = g.nz(n) - g.nzi(n);
    for (std::int32_t i = n - 1; i >= 1; --i) {
        shift = shift - 0.5 * ((g.delzs(i + 1) - g.delzsi(i + 1)) + (g.delzs(i) - g.delzsi(i)));
        g.nz(i) = round(g.nzi(i) + shift, 20);
    }
    return squeezed;
}

ColumnStore column_store(const zirta_global& g) {
    ColumnStore s;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        if (!soil_class::holds_soil_water(g.ntype(i))) continue;
        const double t = g.stt(i);
        s.liquid += g.soil_moist(i) * g.delzs(i);
        s.ice += ice_liquid_content(g.ice(i), t) * g.delzs(i);
        s.vapour += g.wvc(i) * g.delzs(i);
    }
    return s;
}

namespace {

// Node i's water (liquid, and ice as the liquid it holds, volume fractions) all ice at the node's
// temperature. Writes soil_moist and ice.
void hold_as_ice(zirta_global& g, std::int32_t i, double water) {
    g.soil_moist(i) = 0.0;
    g.ice(i) = water / ice_as_liquid(g.stt(i));
}

// Whether a record's end settles the phase of node i: a soil or snow node (class below 20).
bool phase_settles(const zirta_global& g, std::int32_t i) { return g.ntype(i) < soil_class::material_20; }

// Liquid left below the melting point freezes, ice left above it thaws, as far as the node's heat
// beyond the melting point pays for: a node that cannot turn all its water sits at the melting
// point with both phases, one that can keeps the heat left over. (Turning a node's whole water at
// once would create or destroy its latent heat.)
void settle_with_heat(zirta_global& g, std::int32_t i) {
    const double t = g.stt(i), cap = g.grspheat(i);
    const bool freeze = g.soil_moist(i) > phase_threshold && t < tfreeze;
    const bool thaw = g.ice(i) > phase_threshold && t > tfreeze;
    if (!(freeze || thaw) || !(cap > eps)) return;
    const double rhow = dense(t, 0.0, material::water), rhoi = dense(t, 0.0, material::ice);
    const double per_ice = rhoi * lfusion;                                  // J/m³ per unit of ice
    const double can = cap * std::fabs(t - tfreeze) / per_ice;              // ice the heat turns
    const double all = freeze ? g.soil_moist(i) * rhow / rhoi : g.ice(i);  // ice of all the water
    const double turned = std::min(can, all);
    const double left = turned < all ? 0.0 : (can - all) * per_ice / cap;  // K beyond the melting point
    // The node keeps its water, as liquid at its temperature: the liquid left takes the change of
    // the ice's liquid equivalent with the new temperature (all of it the ice, when no liquid is left).
    const double water = g.soil_moist(i) + g.ice(i) * ice_as_liquid(t);
    if (freeze) {
        g.stt(i) = left > 0.0 ? round(tfreeze - left, 10) : tfreeze;
        if (turned < all) {
            g.ice(i) = round(g.ice(i) + turned, 10);
            g.soil_moist(i) = water - g.ice(i) * ice_as_liquid(g.stt(i));
        } else {
            hold_as_ice(g, i, water);
        }
    } else {
        g.ice(i) = turned < all ? round(g.ice(i) - turned, 10) : 0.0;
        g.stt(i) = left > 0.0 ? round(tfreeze + left, 10) : tfreeze;
        g.soil_moist(i) = water - g.ice(i) * ice_as_liquid(g.stt(i));
    }
    // The ice, rounded to 1e-10 and taken as liquid at the new temperature, may hold a trace more
    // than the node's water (a node of ice a hair above the melting point that thaws a trace): then
    // all of it is ice, as a liquid content below zero would stay while the node stays frozen.
    if (g.soil_moist(i) < 0.0) hold_as_ice(g, i, water);
    g.phead(i) = head(g, i, g.soil_moist(i));
}

}  // namespace

void start_in_settled_phase(zirta_global& g, std::int32_t i) {
    if (!phase_settles(g, i) || !(g.stt(i) < tfreeze) || !(g.soil_moist(i) > phase_threshold)) return;
    hold_as_ice(g, i, g.soil_moist(i) + ice_liquid_content(g.ice(i), g.stt(i)));
    g.ice(i) = round(g.ice(i), 10);
}

bool settle_node_phase(zirta_global& g) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes;
    bool heave = false;
    for (std::int32_t i = 1; i <= m.NTEMP; ++i) {
        m.STCALC(i) = g.stt(i);
        if ((g.node_type(i) == "HM" && g.hm > eps) || g.node_type(i) == "SN") g.stt(i) = std::min(g.stt(i), tfreeze);
        if (i > n) continue;
        if (phase_settles(g, i)) settle_with_heat(g, i);
        if (g.node_type(i) != "WA" && g.node_type(i) != "AI" && (g.ice(i) > eps || m.heave_ice(i) > eps)) heave = true;
    }
    return heave;
}

void fill_reflected_before(zirta_global& g, std::int32_t row) {
    if (is_missing(g.dmet1(row, forcing_slot::reflected), g.mflag) &&
        !is_missing(g.dmet1(row + 1, forcing_slot::reflected), g.mflag))
        g.dmet1(row, forcing_slot::reflected) = g.albedo * g.dmet1(row, forcing_slot::solar);
}

namespace {

// The old level of the record's last sub-step, kept as the previous step of the next record. Writes
// too, woo, ioo, phoo, smoo, the record step's AIRO, storll and storls.
void keep_old_level(zirta_global& g) {
    const RecordStepMemory& m = g.record_step;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        g.too(i) = m.t_o(i);
        g.woo(i) = m.vap_o(i);
        g.ioo(i) = m.ice_o(i);
        g.phoo(i) = m.psi_o(i);
        g.smoo(i) = m.theta_o(i);
    }
    g.record_step.AIRO = g.forcing_mem.DMET(forcing_slot::air_temp);
    g.storll = g.stll;
    g.storls = g.stls;
}

// What every flux evaluation of the record's end shares: the record's radiation, the air as the
// surface sees it (tav, K), the storage divisor and the top node's old level.
SfluxIn record_flux_base(const zirta_global& g, const RecordEndIn& in, double tav) {
    const std::int32_t iw = g.iw;
    SfluxIn base;
    base.divisor = g.step;
    base.n = in.n_top;
    base.refl_meas = g.dmet1(iw, forcing_slot::reflected);
    base.s_in = g.dmet1(iw, forcing_slot::solar);
    base.lw_up_meas = g.met(iw, met_col::ir_up);
    base.lw_down = g.dmet1(iw, forcing_slot::ir_down);
    base.swfrac = 1.0;
    base.cfg = in.res.cfg;
    base.tc = tav;
    base.qc = in.res.qc;
    base.d = in.res.d;
    base.ice_ref = g.ioo(in.n_top);  // the top node's old level
    base.wvc_ref = g.woo(in.n_top);
    base.moist_ref = g.smoo(in.n_top);
    return base;
}

// The ground's surface fluxes of the record (W/m²). A cover held at the melting point whose snow
// could not take the heat its balance left (the pack melting away) passed the rest down to the node
// under it (passed_down, W/m²): the record closes with that heat conducted into the ground, not kept
// by the cover. (The conduction from the warming ground into a cover of no snow then grew with the
// heat the cover gave back to it: a row of several hundred W/m² into the surface for a pack that
// took a few tens to melt.) Writes row iw of sdown, sup, irdown, irup, pheat1, sheat, lheat, cheat,
// cheat1 and evap_heat.
void ground_fluxes(zirta_global& g, const SfluxIn& ground, double passed_down) {
    const std::int32_t iw = g.iw;
    SfluxOut go;
    sflux(g, ground, go);
    if (passed_down > 0.0) {
        go.conduction = round(go.conduction - passed_down, 20);
        go.total = aint((go.total - passed_down) * 1e18) * 1e-18;
    }
    g.sdown(iw) = go.sw_abs;
    g.sup(iw) = go.sw_refl;
    g.irdown(iw) = go.lw_abs;
    g.irup(iw) = go.lw_out;
    g.pheat1(iw) = go.precip;
    g.sheat(iw) = go.sensible;
    g.lheat(iw) = go.latent;
    g.cheat(iw) = go.conduction;
    g.cheat1(iw) = go.storage;
    g.evap_heat(iw) = go.total;
}

// Energy available for melting a cover (W/m²): for a snow or ice cover, the heat that held it at the
// melting point over the record, as a mean flux (a cover that stayed below it melts nothing, what it
// received having warmed it); for a top soil node of snow, the ground's total at or below the melting
// point, else the balance of a surface held at tmelt with the coefficients the last sub-step kept.
// Writes melt(iw), the flux times the sub-step count.
void melt_energy(zirta_global& g, const RecordEndIn& in, const SfluxIn& ground) {
    const std::int32_t iw = g.iw;
    double melt = 0.0;
    const double span = g.step * g.deltat;  // s
    if (g.hm > eps) {
        melt = span > 0.0 ? in.melt_energy / span : 0.0;
    } else if (g.node_type(g.nnodes) == "SN") {
        if (g.tmelt(iw) <= tfreeze) {
            melt = std::max(0.0, g.evap_heat(iw));
        } else {
            const std::int32_t top = g.record_step.NTEMP;
            SfluxIn mt = ground;
            mt.swfrac = in.res.swfrac;
            mt.t = g.tmelt(iw);
            mt.tc = g.sigfl * (0.6 * g.ftemp + 0.1 * g.tmelt(iw)) +
                    (1.0 - 0.7 * g.sigfl) * g.dmet1(iw, forcing_slot::air_temp);
            mt.hcoef = in.melt_sg;
            mt.lcoef = in.melt_lg;
            mt.qc = in.melt_qc;
            mt.r_own = in.melt_rg;
            mt.ice_ref = g.ioo(top);
            mt.wvc_ref = g.woo(top);
            mt.moist_ref = g.smoo(top);
            SfluxOut mo;
            sflux(g, mt, mo);
            melt = std::max(0.0, mo.total);
        }
    }
    g.melt(iw) = round(g.stepi * melt, 10);
}

// The infiltration event: its running time and the water it has brought. Writes the record step's
// INFL_CUM and TCUM.
void infiltration_event(zirta_global& g, const RecordEndIn& in) {
    RecordStepMemory& m = g.record_step;
    m.INFL_CUM = m.INFL_CUM + in.supply * g.deltat;
    if ((in.rain > eps && g.hm <= eps) || (in.supply > eps && g.hm > eps)) {
        m.TCUM = in.tcum_entry + g.timstep * 3600.0;
    } else {
        m.TCUM = 0.0;
        m.INFL_CUM = 0.0;
    }
    if (m.INFL_CUM < eps) m.INFL_CUM = 0.0;
}

// Water of the column's nodes (m of liquid water). Writes tot_moist(iw).
void column_water(zirta_global& g) {
    double total = 0.0;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double rhow = dense(g.stt(i), 0.0, material::water);
        double w = g.soil_moist(i);
        if (g.ice(i) > eps) w = w + g.ice(i) * dense(g.stt(i), 0.0, material::ice) / rhow;
        if (g.wvc(i) > eps) w = w + g.wvc(i);  // the vapour content is already its liquid's volume
        total = total + w * g.delzs(i);
    }
    g.tot_moist(g.iw) = round(total, 10);
}

}  // namespace

double close_record(zirta_global& g, const RecordEndIn& in, double& reflected_out, double& upwelling_out) {
    const std::int32_t iw = g.iw;
    const SurfEnergyResults& res = in.res;

    const bool heave = settle_node_phase(g);
    const double t_top = g.stt(in.n_top);
    const double t_below = g.stt(in.n_top - 1 >= 1 ? in.n_top - 1 : in.n_top);
    g.toptemp = t_top;
    const double squeezed = heave ? frost_heave(g) : 0.0;
    keep_old_level(g);

    // The record's surface fluxes: the exposed low vegetation's, then the ground's.
    const double tav =
        g.sigfl * (0.6 * g.ftemp + 0.1 * t_top) + (1.0 - 0.7 * g.sigfl) * g.dmet1(iw, forcing_slot::air_temp);
    const SfluxIn base = record_flux_base(g, in, tav);
    if (g.veg_flagl != 0 && g.sigfl > eps && g.hfol_tot > 0.0) {
        SfluxIn f = base;
        set_foliage_terms(g, res, t_top, f);
        SfluxOut fo;
        sflux(g, f, fo);
        reflected_out = fo.sw_refl;
        upwelling_out = fo.lw_out;
        g.lheatf(iw) = fo.latent;
    }
    SfluxIn ground = base;
    set_ground_terms(res, t_top, in.k_top, t_below, in.d_top, ground);
    ground_fluxes(g, ground, in.passed_down);

    // Wherever a record follows, the last of a file too: the records of a run then step alike
    // whether its file ends at the next record or goes on (a run cut there and continued is the
    // unbroken run).
    if (iw < g.iend) fill_reflected_before(g, iw);

    melt_energy(g, in, ground);
    g.hpond = round(g.hpond, 10);
    g.ponding(iw) = g.hpond;
    infiltration_event(g, in);
    column_water(g);
    return squeezed;
}

}  // namespace zirta
