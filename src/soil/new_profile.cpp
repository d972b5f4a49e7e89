#include "soil/new_profile.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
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
#include "snow/snow_model.hpp"
#include "state/soil_columns.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta {

namespace {

constexpr double water_per_m = 1000.0;  // kg/m² of water per metre of it, as the snowpack hands its water

// When the passes of a sub-step stop. The first two passes go on while the head or temperature
// still moves, or while a snow or ice cover's balance leaves more heat over the sub-step than its
// ledger may miss (judged by that heat, not by the cover's temperature change: a hundredth of a
// kelvin is little heat in a thin cover and much in a deep pack); from the third on the signed
// residuals of the heat pass (this one R, the two before R1, R2) and of the water pass (B .. B3)
// also end the sub-step when they settle or alternate.
struct PassAcceptance {
    static constexpr std::int32_t max_passes = 10;
    static constexpr std::int32_t settling_passes = 3;      // passes before this one are judged by the changes alone
    static constexpr double head_settled = 0.002;            // m: the water flow is skipped below this head change
    static constexpr double temp_settled = 0.02;             // K
    static constexpr double cover_settled = 0.5;             // W/m²: what a cover's balance may leave over a sub-step
    static constexpr double first_head_change = 0.0022;      // m: taken before a sub-step's first pass
    static constexpr double first_temp_change = 0.022;       // K
    static constexpr double heat_residuals_close = 1.0;      // |R1 + R| or |R1 − R| below this: settled
    static constexpr double heat_residuals_alternate = 5.0;  // R, R2 this close while the signs alternate
    static constexpr double water_residuals_close = 3.0;     // B2 − B, B3 − B1 this close (same signs)
    // Whether the test may undo the sub-step's pass-th pass (from 1): it judges the settling passes by
    // their changes alone and takes the last one as it is.
    static constexpr bool may_undo(std::int32_t pass) { return pass >= settling_passes && pass < max_passes; }
};

enum class PassVerdict { another_pass, accept, roll_back };

// What the stages of one record share: the record's constants, the surface energy results, the
// cover link and the surface water, kept from stage to stage.
struct RecordRun {
    Forcing& dmet;
    double& new_snow_density;
    std::ostream* inferred;
    double r = 0.0;             // 1/step
    double rt = 0.0;            // 1/deltat (1/s)
    double a0 = 0.0, e0 = 0.0;  // albedo and emissivity the record was entered with
    double melt_sub = 0.0;      // melt water entering per sub-step (m)
    double depress = 0.0;       // depression storage of the rough surface (m)
    SurfEnergyResults res{};
    double cover_density = 0.0;         // kg/m³
    double k_top = 0.0, d_top = 0.0;    // link of the top node to the node below (W/(m K), m)
    std::int32_t n_top = 0;             // node whose temperature is the surface temperature
    double psi_top = 0.0;               // head of the top node (m)
    double fallback_density = 0.0;      // new-snow density a cover falls back on (kg/m³)
    double tcum_entry = 0.0;            // duration of the infiltration event at entry (s)
    double drainage = 0.0, kv_psi = 0.0, kv_t = 0.0;
    SurfaceWaterOut sw{};
    double melt_sg = 0.0, melt_lg = 0.0, melt_qc = 0.0, melt_rg = 0.0;  // cover terms of the last sub-step
    double water_ds = 0.0;  // storage change of the sub-step's water passes (m)
    double drainage_snap = 0.0;  // bottom flow of the state in the pass snapshot (m/s, upward positive)
    // The column's stored water after the latest stage of the water ledger: the next stage starts
    // from it, since what runs between two stages (the surface energy, the node air state, the
    // thermal and transport coefficients, the acceptance test) leaves the soil nodes' water, ice, vapour, temperature and thickness as
    // they were. Unset where something else may change them.
    ColumnStore store{};
    bool store_set = false;
    double cover_t = 0.0;  // temperature at which the cover's heat was last booked (K)
    double melt_energy = 0.0;  // heat that holding the cover at the melting point took over the record (J/m²)
    double passed_down = 0.0;  // of the latest sub-step's, what its snow could not take (J/m²)
    // Latent heat the snow of the cover can still take, melting (J/m²; infinite when not known).
    double snow_heat_left = std::numeric_limits<double>::infinity();
};

// What the column stores now: the latest stage's result, else a scan of the nodes.
const ColumnStore& stored_water(const zirta_global& g, RecordRun& run) {
    if (!run.store_set) {
        run.store = column_store(g);
        run.store_set = true;
    }
    // A test build checks that nothing between the stages changed the store, to the bit.
    assert([&] {
        const ColumnStore now = column_store(g);
        return same_bits(now.liquid, run.store.liquid) && same_bits(now.ice, run.store.ice) &&
               same_bits(now.vapour, run.store.vapour);
    }());
    return run.store;
}

// Latent heat (J/m²) the snow and ice of the record's cover can take, melting: the water of the pack's
// snow as the previous record left it (not the melt water it holds beyond the densest pack of its
// depth, which leaves it; before the case's pack has started, the pack it starts with) and the snow the
// record brings it (after the low vegetation's catch, which the record's first surface balance has
// made), which the snowpack melts with the heat that holding the cover at the melting point takes, and
// the ice layer on the ground, which takes what the snow leaves. (Taken as unbounded before the pack
// had started, the first record of a pack laid by the input melted it with all the heat its cover
// took: 1 mm of water with 0.9 MJ/m2, the rest lost.)
double cover_snow_heat(const zirta_global& g) {
    const double ice = g.hi > eps ? g.hi * ice_density * lfusion : 0.0;
    // (Under a cover the bare ground takes no rain.)
    const double snowfall = record_snowfall(g, ground_row_amount(g, forcing_slot::precip),
                                            ground_row_amount(g, forcing_slot::precip2), false);
    const SnowpackMemory& s = g.snowpack;
    const double pack = g.steps.FIRST_SNOW == 0 ? starting_pack_water(g, g.hsaccum) : pack_snow_water(s.SD, s.SWE);
    return 10.0 * (pack + snowfall) * lfusion + ice;  // 10 kg/m² a cm of water
}

// Change of the column's stored water (m) over a stage of the record step, for the water ledger.
template <class Stage>
double storage_change(const zirta_global& g, RecordRun& run, Stage stage) {
    const double before = stored_water(g, run).total();
    stage();
    run.store = column_store(g);
    return run.store.total() - before;
}

}  // namespace

std::int32_t cover_node(const zirta_global& g) {
    if (g.icase == 1 || g.icase == 4) return g.record_step.NTEMP;
    return g.icase == 3 ? g.record_step.NTEMP - 1 : 0;
}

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

// Vapour leaving the foliage at the surface terms res (kg/(m² s), negative where it gains): its latent
// heat term over the latent heat in use.
double foliage_vapour(const SurfEnergyResults& res) {
    return res.latent > 0.0 ? -res.foliage_latent / res.latent : 0.0;
}

// Copies the current node state into a snapshot (rows: snap::) for nodes
// 1..ntot; the flow rows only for nodes 1..nflow. Soil-only quantities are 0 above the soil.
void snapshot_state(const zirta_global& g, Fixed2<double, snap::rows, 102>& snap, std::int32_t nflow) {
    const std::int32_t n = g.nnodes, nt = g.ntot;
    for (std::int32_t i = 1; i <= nt; ++i) {
        const bool soil = i <= n;
        snap(snap::stt, i) = g.stt(i);
        snap(snap::wvc, i) = g.wvc(i);
        snap(snap::ice, i) = g.ice(i);
        snap(snap::soil_moist, i) = soil ? g.soil_moist(i) : 0.0;
        snap(snap::phead, i) = g.phead(i);
        snap(snap::sink, i) = g.sink(i);
        snap(snap::sinkr, i) = soil ? g.sinkr(i) : 0.0;
        snap(snap::source, i) = g.source(i);
        snap(snap::grthcond, i) = soil ? g.grthcond(i) : 0.0;
        snap(snap::grspheat, i) = soil ? g.grspheat(i) : 0.0;
        if (i <= nflow) {
            snap(snap::flowu, i) = g.flowu(i);
            snap(snap::fv1, i) = g.fv1(i);
            snap(snap::vin, i) = g.vin(i);
            snap(snap::flowl, i) = g.flowl(i);
        }
    }
}

// Surface scalars of a snapshot: G, F, sigfl, km, sphm and the ground's saturation mixing ratio.
void snapshot_surface(const zirta_global& g, const SurfEnergyResults& res, Fixed1<double, snap_surface::slots>& sc) {
    sc(snap_surface::ground_flux) = res.ground_total;
    sc(snap_surface::foliage_flux) = res.foliage_total;
    sc(snap_surface::sigfl) = g.sigfl;
    sc(snap_surface::km) = g.km;
    sc(snap_surface::sphm) = g.sphm;
    sc(snap_surface::ground_mixing) = res.rg;
}

// Undoes a pass: the state returns to the snapshot the pass started from (at: its nodes, rows as
// snap::; X1: its surface scalars).
void roll_back(zirta_global& g, SurfEnergyResults& res, const Fixed2<double, snap::rows, 102>& at,
               const Fixed1<double, snap_surface::slots>& X1) {
    const std::int32_t n = g.nnodes;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        const bool soil = i <= n;
        g.stt(i) = at(snap::stt, i);
        g.wvc(i) = at(snap::wvc, i);
        g.ice(i) = at(snap::ice, i);
        g.phead(i) = at(snap::phead, i);
        g.sink(i) = at(snap::sink, i);
        g.source(i) = at(snap::source, i);
        if (soil) {
            g.soil_moist(i) = at(snap::soil_moist, i);
            g.sinkr(i) = at(snap::sinkr, i);
            g.grthcond(i) = at(snap::grthcond, i);
            g.grspheat(i) = at(snap::grspheat, i);
        }
        g.flowu(i) = soil ? at(snap::flowu, i) : 0.0;
        g.flowl(i) = soil ? at(snap::flowl, i) : 0.0;
        g.fv1(i) = soil ? at(snap::fv1, i) : 0.0;
        g.vin(i) = soil ? at(snap::vin, i) : 0.0;
    }
    res.ground_total = X1(snap_surface::ground_flux);
    res.foliage_total = X1(snap_surface::foliage_flux);
    g.sigfl = X1(snap_surface::sigfl);
    g.km = X1(snap_surface::km);
    g.sphm = X1(snap_surface::sphm);
    res.rg = X1(snap_surface::ground_mixing);
}

// Old level of node i taken from its present state: contents, head, sources and sinks, and its
// flows when asked.
void old_level_from_state(zirta_global& g, std::int32_t i, bool flows = true) {
    RecordStepMemory& m = g.record_step;
    const bool soil = i <= g.nnodes;
    m.ice_o(i) = g.ice(i);
    m.vap_o(i) = g.wvc(i);
    m.psi_o(i) = g.phead(i);
    m.source_c(i) = g.source(i);
    m.sink_c(i) = g.sink(i);
    m.sinkr_c(i) = soil ? g.sinkr(i) : 0.0;
    m.deltat_c = g.deltat;
    if (!flows) return;
    m.flowu_c(i) = g.flowu(i);
    m.flowl_c(i) = g.flowl(i);
    m.fv1_c(i) = g.fv1(i);
    m.vin_c(i) = g.vin(i);
}

// Whole old level of node i from its present state: temperature, water content and heat
// parameters (0 above the soil) besides what old_level_from_state takes.
void node_old_level(zirta_global& g, std::int32_t i, bool flows) {
    RecordStepMemory& m = g.record_step;
    const bool soil = i <= g.nnodes;
    m.t_o(i) = g.stt(i);
    m.theta_o(i) = soil ? g.soil_moist(i) : 0.0;
    m.grthcond_c(i) = soil ? g.grthcond(i) : 0.0;
    m.grspheat_c(i) = soil ? g.grspheat(i) : 0.0;
    old_level_from_state(g, i, flows);
}

// Old time level of every pass of the next sub-step, laid at the end of sub-step k < step: the
// state the sub-step ends with (soil-only terms 0 above the soil, flows of the soil nodes only),
// and its surface scalars. (Taking the first pass's old level from the pass snapshot instead,
// which holds the state at the start of the sub-step's last pass, would put it one sub-step back
// whenever a sub-step settles in one pass, and cancel the fluxes of every other sub-step.)
void lay_old_level(zirta_global& g, const SurfEnergyResults& res) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t nflow = std::min(g.nnodes, g.ntot);
    for (std::int32_t i = 1; i <= g.ntot; ++i) node_old_level(g, i, i <= nflow);
    g.isurfoldg = res.ground_total;
    g.isurfoldf = res.foliage_total;
    m.sigfl_c = g.sigfl;
    m.km_c = g.km;
    m.sphm_c = g.sphm;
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

bool rain_moves_surface_water(const zirta_global& g, std::int32_t r) {
    // The liquid streams of the record (those the ground or the pack takes as rain).
    const double code1 = g.met(r, met_col::precip_type), code2 = g.met(r, met_col::precip2_type);
    const bool liquid1 = precip_code::is_liquid(code1);
    const bool liquid2 = precip_code::is_liquid(code2) && !precip_code::is_snow(code1);
    if (!liquid1 && !liquid2) return false;
    const double p1 = g.dmet1(r, forcing_slot::precip), p2 = g.dmet1(r, forcing_slot::precip2);
    const std::int32_t n = g.nnodes;
    if ((liquid1 && is_missing(p1, g.mflag)) || (liquid2 && is_missing(p2, g.mflag)) || n < 1 || !(g.delzs(n) > 0.0))
        return true;
    const double amount = (liquid1 ? p1 : 0.0) + (liquid2 ? p2 : 0.0);  // m of water over the record
    // What one base sub-step of it adds to the top node's liquid content, against the change a head
    // change the passes count as none (head_settled) makes at the node's moisture capacity.
    const double share = g.deltati / (g.timstep * 3600.0);
    return amount * share / g.delzs(n) > g.dsmdh(n) * PassAcceptance::head_settled;
}

void substep_length(zirta_global& g) {
    auto rain = [&](std::int32_t r) { return rain_moves_surface_water(g, r); };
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

namespace {

// Entry of every record: the work arrays of the record cleared over the column's nodes (no pass
// reads beyond them), the sub-step length, the record's constants.
void enter_record(zirta_global& g, double melt_in, RecordRun& run) {
    RecordStepMemory& m = g.record_step;
    g.melt(g.iw) = 0.0;
    g.cover_vapour = 0.0;
    m.supply_at_melting = 0.0;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        g.flowu(i) = g.flowl(i) = g.fv1(i) = 0.0;
        m.z(i) = m.dz(i) = m.rhov(i) = m.rhoa(i) = m.q(i) = m.q_t(i) = m.q_psi(i) = 0.0;
    }
    substep_length(g);
    run.r = substep_share(g);
    run.rt = round(1.0 / g.deltat, 20);
    run.a0 = g.albedo;
    run.e0 = g.emis;
    run.melt_sub = round(melt_in * run.r, 15);
    // The ice of a pack too thin to stay melts on the ground as its water enters: the top soil node
    // gives its latent heat, evenly over the record (none where no soil node is solved at the top).
    const std::int32_t n = g.nnodes;
    const bool solved_top = n >= 1 && g.ntype(n) != soil_class::air;
    m.thaw_sink = solved_top ? g.vsfrozen * water_per_m * lfusion / (g.deltat * g.step) : 0.0;
    run.depress = 0.1 * g.rough * std::min(1.0, std::max(0.0, std::cos(g.sloper)));
}

// First record of a fresh case: no previous level; at the point's first record the initial
// profile is its own old level.
void fresh_first_record(zirta_global& g) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes;
    m.AIRO = 0.0;
    for (std::int32_t i = 1; i <= max_column_nodes; ++i) {
        g.too(i) = g.smoo(i) = g.ioo(i) = g.woo(i) = g.phoo(i) = 0.0;
        m.vin_c(i) = m.fv1_c(i) = m.flowl_c(i) = 0.0;
    }
    if (g.iw != g.istart) return;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        const bool soil = i <= n;
        old_level_from_state(g, i);
        g.too(i) = m.STCALC(i) = g.stt(i);
        g.smoo(i) = soil ? g.soil_moist(i) : 0.0;
        g.woo(i) = g.wvc(i);
        g.ioo(i) = g.ice(i);
        g.phoo(i) = g.phead(i);
    }
    m.X1.fill(0.0);
    g.icaseo = g.icase = 0;
    for (std::int32_t row = 1; row <= snap::grspheat; ++row)
        for (std::int32_t i = 1; i <= max_column_nodes; ++i) m.X(row, i) = 0.0;
}

// First record of a continuation: the restored state is the old level, and the surface energy
// terms are evaluated once from the record's forcing.
void continued_first_record(zirta_global& g, RecordRun& run) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes, iw = g.iw;
    for (std::int32_t i = 1; i <= g.ntot; ++i) {
        m.STCALC(i) = g.stt(i);
        node_old_level(g, i, true);
    }
    g.icaseo = 0;
    m.AIRO = g.met(iw, met_col::air_temp) + tfreeze;
    surface_configuration(g);
    const std::int32_t top = (g.veg_flagl == 1 || g.icase == 0 || g.icase == 2) ? n : n + 1;
    top_link(g, top, g.nz, true, run.k_top, run.d_top);  // soil elevations: the node work array is not set yet
    Forcing& dmet = run.dmet;
    using namespace forcing_slot;
    dmet.fill(0.0);
    for (std::int32_t s : {solar, ir_down, wind_speed, air_temp, rel_humidity, reflected, solar_direct, solar_diffuse})
        dmet(s) = g.dmet1(iw, s);
    for (std::int32_t s : {precip, precip2})
        dmet(s) = round(g.dmet1(iw, s) / (g.timstep * 3600.0) * std::cos(g.sloper), 15);
    dmet(forcing_slot::pressure) = g.met(iw, met_col::pressure);
    dmet(forcing_slot::ir_up) = g.met(iw, met_col::ir_up);
    dmet(forcing_slot::surface_temp) = g.met(iw, met_col::surface_temp);
    surfenergy(g, 0, 0, top, run.k_top, run.d_top, run.new_snow_density, dmet, run.res, run.inferred);
}

// First record of a case: the infiltration event and the pond start empty, the cover porosity
// at its first value, then the fresh or continued old level.
void first_record_setup(zirta_global& g, double& snow_porosity, RecordRun& run) {
    RecordStepMemory& m = g.record_step;
    m.KLHTOP = g.nsoilp(g.nnodes, soil_col::ksat) * 0.01;
    m.NTEMP = g.nnodes;
    g.hpond = 0.0;
    m.INFL_CUM = m.TCUM = m.S2I = m.THETAI = m.KLHTOPI = m.TOTICE = 0.0;
    snow_porosity = 0.65;
    if (g.infer_test != 1) fresh_first_record(g);
    else continued_first_record(g, run);
}

// The most a bare top soil node can evaporate over the record (m/s): the water it holds above the
// lowest content a sub-step's closing leaves it (its ice as liquid counts, as the closing melts it),
// spread over the record, plus the record's rain; -1 (no limit) under a cover or a pond.
double evaporation_limit(const zirta_global& g, const RecordRun& run) {
    const std::int32_t n = g.nnodes;
    if (g.hm > eps || g.hpond > eps || run.n_top != n || !soil_class::holds_soil_water(g.ntype(n))) return -1.0;
    const double theta = g.soil_moist(n);
    const double held =
        std::max(0.0, theta - lowest_liquid(g, n, theta) + ice_liquid_content(g.ice(n), g.stt(n))) * g.delzs(n);
    const double span = g.step * g.deltat;  // s
    if (!(span > 0.0)) return -1.0;
    return held / span +
           std::max(0.0, bare_rain(g, run.dmet(forcing_slot::precip), run.dmet(forcing_slot::precip2)));
}

// Start of every record: the old-level cover and flow copies, the forcing at the record's start,
// the surface configuration, the nodes and their parameters, the first surface energy terms.
void start_record(zirta_global& g, double& snow_porosity, bool fresh_first, RecordRun& run) {
    RecordStepMemory& m = g.record_step;
    Forcing& dmet = run.dmet;
    const std::int32_t n = g.nnodes, nt = g.ntot, iw = g.iw;
    m.sigfl_c = g.sigfl;
    m.km_c = g.km;
    m.sphm_c = g.sphm;
    for (std::int32_t i = 1; i <= nt; ++i) {
        m.flowu_c(i) = g.flowu(i);
        m.flowl_c(i) = g.flowl(i);
        m.fv1_c(i) = g.fv1(i);
    }
    forcing_increments(g);
    const std::int32_t j = iw > 1 ? iw - 1 : 1;
    using namespace forcing_slot;
    for (std::int32_t s : {solar, ir_down, wind_speed, air_temp, rel_humidity, reflected, solar_direct, solar_diffuse,
                           pressure, ir_up, surface_temp})
        dmet(s) = g.dmet1(j, s);
    for (std::int32_t s : {precip, precip2}) dmet(s) = round(g.forcing_mem.DELVAR1(s) * std::cos(g.sloper), 15);

    g.stt(nt) = dmet(forcing_slot::air_temp);
    g.icaseo = g.icase;
    m.NTEMP = n;
    surface_configuration(g);

    run.n_top = n;
    run.psi_top = 0.0;
    prepare_nodes(g, dmet, snow_porosity, run.r, fresh_first, run.n_top, run.psi_top);
    // The first sub-step starts where the previous record ended: its old level is the soil's
    // state now, not the start of the previous record's last sub-step, whose change would be undone.
    for (std::int32_t i = 1; i <= n; ++i) {
        m.t_o(i) = g.stt(i);
        m.theta_o(i) = g.soil_moist(i);
        m.ice_o(i) = g.ice(i);
        m.vap_o(i) = g.wvc(i);
        m.psi_o(i) = g.phead(i);
    }
    // The old level's root draw is a share of the sub-step it was drawn over: over a sub-step of
    // another length it draws at the same rate. (Taken as it was, a rainy record's first sub-step,
    // a fortieth of a dry record's, drew forty times the old level's rate.)
    if (m.deltat_c > 0.0 && m.deltat_c != g.deltat)
        for (std::int32_t i = 1; i <= n; ++i) m.sinkr_c(i) = m.sinkr_c(i) * (g.deltat / m.deltat_c);
    m.deltat_c = g.deltat;
    if (g.hm > eps)
        th_param(g, 2, nt, run.new_snow_density, run.fallback_density, m.rhov, m.rhoa, run.cover_density);
    for (std::int32_t i = 1; i <= nt; ++i) m.z(i) = round(m.z(i), 20);
    node_thicknesses(g);
    rate_limit_depths(g);

    top_link(g, run.n_top, m.z, true, run.k_top, run.d_top);
    m.evap_limit = evaporation_limit(g, run);
    if (g.hpond <= eps) {
        g.albedo = run.a0;
        g.emis = run.e0;
    } else {
        pond_albedo(g, false);
    }
    surfenergy(g, 0, 0, run.n_top, run.k_top, run.d_top, run.new_snow_density, dmet, run.res, run.inferred);
    if (iw == g.istart && g.infer_test == 0) {
        g.isurfoldg = run.res.ground_total;
        g.isurfoldf = run.res.foliage_total;
        m.foliage_vapour_c = foliage_vapour(run.res);
    }
}

// Surface water of the record: transport coefficients, a new infiltration event when none runs,
// the supply and pond, and the coefficients again with the supply.
void record_surface_water(zirta_global& g, RecordRun& run) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes;
    flow_param(g, n, m.NTEMP, 0.0, 0.0, run.melt_sub, m.z, m.dz, run.drainage, m.KLHTOP, run.kv_psi, run.kv_t);
    if (run.tcum_entry <= eps || m.INFL_CUM <= eps) {  // no infiltration event running: a new one may start
        m.THETAI = g.soil_moist(n);
        m.KLHTOPI = m.KLHTOP;
        // The event's sorptivity S2I (maxinfiltrate, some 700 powers) would only serve a limit on
        // the infiltration capacity, which the supply rule does not apply: nothing reads it, so it
        // is not worked out and stays 0.
    }
    const SurfaceWaterIn swi{run.melt_sub,    run.rt,       run.depress, run.dmet(forcing_slot::precip),
                             run.dmet(forcing_slot::precip2), run.psi_top, run.res.evap, run.kv_psi,
                             run.kv_t,        run.dmet(forcing_slot::air_temp)};
    run.sw = surface_water(g, swi, run.a0, run.e0);
    m.supply_at_melting = run.sw.supply_melt;
    flow_param(g, 1, m.NTEMP, run.sw.supply, run.sw.vapour, run.melt_sub, m.z, m.dz, run.drainage, m.KLHTOP,
               run.kv_psi, run.kv_t);
}

// Parameters after a change of the node state: thermal parameters of the soil and of a cover, the
// top link; the transport coefficients when asked.
void refresh_parameters(zirta_global& g, RecordRun& run, bool flow) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t nt = g.ntot;
    th_param(g, 1, nt, run.new_snow_density, run.fallback_density, m.rhov, m.rhoa, run.cover_density);
    if (g.hm > eps)
        th_param(g, 2, nt, run.new_snow_density, run.fallback_density, m.rhov, m.rhoa, run.cover_density);
    top_link(g, run.n_top, m.z, false, run.k_top, run.d_top);
    if (flow)
        flow_param(g, 1, m.NTEMP, run.sw.supply, run.sw.vapour, run.melt_sub, m.z, m.dz, run.drainage, m.KLHTOP,
                   run.kv_psi, run.kv_t);
}

// The water pass's view of the sub-step: its old level and the pore-air terms of the record step.
SoilMoistureArgs water_args(RecordStepMemory& m) {
    return {m.theta_o, m.vap_o, m.ice_o, m.source_c, m.sinkr_c, m.vin_c, m.t_o,
            m.q, m.q_psi, 0.0, 0.0, 0.0};
}

// The heat pass's view of pass p of the sub-step: its old level, the surface energy terms of the
// latest evaluation and the record step's node work arrays.
SoilTmpArgs heat_args(RecordStepMemory& m, const RecordRun& run, std::int32_t p) {
    const SurfEnergyResults& res = run.res;
    return {.ntemp = m.NTEMP, .ice_flag = 0, .km_o = m.km_c, .sphm_o = m.sphm_c,
            .ground_flux = res.ground_total, .foliage_flux = res.foliage_total,
            .dground_dts = res.dg_dts, .dfoliage_dtf = res.df_dtf, .dfoliage_dts = res.df_dts,
            .dground_dtf = res.dg_dtf, .sigfl_o = m.sigfl_c, .cover_density = run.cover_density,
            .cover_snow_heat = run.snow_heat_left,
            .airo = m.AIRO, .forcing = run.dmet, .grthcond_o = m.grthcond_c,
            .grspheat_o = m.grspheat_c, .z = m.z, .dz = m.dz, .stt_o = m.t_o, .ice_o = m.ice_o,
            .wvc_o = m.vap_o, .flowu_o = m.flowu_c, .flowl_o = m.flowl_c, .fv1_o = m.fv1_c,
            .sink_o = m.sink_c, .source_o = m.source_c, .phead_o = m.psi_o,
            .soil_moist_o = m.theta_o, .qv = m.q, .dqv_dt = m.q_t, .rhov = m.rhov,
            .resid_max = 0.0, .dt_max = 0.0, .resid_signed = 0.0, .pass = p};
}

// What one pass leaves for the acceptance test.
struct PassOutcome {
    bool water_ran = false;
    double b_new = 0.0;       // signed water residual of the pass
    double r_new = 0.0;       // signed heat residual of the pass
    double ice_before = 0.0;  // column ice before the pass's node update
    double cover_unspent = 0.0;  // what the cover's balance leaves over the sub-step at the pass's state (J/m²)
};

// One pass of sub-step k: snapshot, water flow (while the head moves), heat flow, surface energy,
// node update and parameters. dpsi_max and dt_max: the largest head and temperature changes.
PassOutcome run_pass(zirta_global& g, RecordRun& run, std::int32_t k, std::int32_t p, double& dpsi_max,
                     double& dt_max) {
    RecordStepMemory& m = g.record_step;
    const std::int32_t n = g.nnodes, nt = g.ntot;
    // The pass snapshot, for a roll-back: only a pass the acceptance test may undo takes one.
    PassOutcome out;
    if (PassAcceptance::may_undo(p + 1)) {
        snapshot_state(g, m.X, std::min(n, nt));
        snapshot_surface(g, run.res, m.X1);
        run.drainage_snap = run.drainage;
    }

    out.water_ran = dpsi_max > PassAcceptance::head_settled;
    out.b_new = m.B;
    if (out.water_ran) {
        SoilMoistureArgs wa = water_args(m);
        run.water_ds += storage_change(g, run, [&] { soil_moisture(g, wa, m.water_work); });
        dpsi_max = wa.dpsi_max;
        out.b_new = wa.resid_signed;
        m.last_water_resid = wa.resid_max;
    }
    SoilTmpArgs ha = heat_args(m, run, p);
    g.water_ledger.made_phase += storage_change(g, run, [&] { soil_tmp(g, ha, m.heat_work); });
    dt_max = ha.dt_max;
    m.last_heat_resid = ha.resid_max;
    out.r_new = ha.resid_signed;

    // Ice formed in the first pass of the case: the new state is its own old level.
    if (starts_afresh(g) && k == 1 && p == 0) {
        for (std::int32_t i = 1; i <= n; ++i) {
            if (g.ice(i) > eps && m.ice_o(i) <= eps) {
                m.ice_o(i) = g.ioo(i) = g.ice(i);
                m.theta_o(i) = g.smoo(i) = g.soil_moist(i);
                m.vap_o(i) = g.woo(i) = g.wvc(i);
                m.psi_o(i) = g.phoo(i) = g.phead(i);
                m.heat_start.current = false;  // the next pass works out the start anew
            }
        }
    }

    surfenergy(g, k, p, run.n_top, run.k_top, run.d_top, run.new_snow_density, run.dmet, run.res, run.inferred);
    flow_param(g, 1, m.NTEMP, run.sw.supply, run.sw.vapour, run.melt_sub, m.z, m.dz, run.drainage, m.KLHTOP,
               run.kv_psi, run.kv_t);

    g.toptemp = g.stt(n);
    g.ftemp = run.dmet(forcing_slot::air_temp);
    out.ice_before = m.TOTICE;
    // The soil nodes' pore air follows their water and temperature, which it leaves as they were:
    // no stage of the water ledger.
    update_nodes(g, run.dmet, run.sw.vapour, run.psi_top);
    refresh_parameters(g, run, false);
    // The cover's ledger as the sub-step would book it now: a cover held at the melting point melts
    // what its balance leaves, a colder one leaves it over.
    if (const std::int32_t c = cover_node(g); c > 0) {
        const CoverTerms terms = cover_terms(g, heat_args(m, run, p));
        if (!cover_held(g, c, terms.unspent)) out.cover_unspent = terms.unspent;
    }
    return out;
}

// Shifts the residual registers by pass p's residuals and judges whether the sub-step goes on.
PassVerdict accept_pass(RecordStepMemory& m, const PassOutcome& o, std::int32_t p, double dpsi_max, double dt_max,
                        double deltat) {
    using A = PassAcceptance;
    m.R2 = m.R1;
    m.R1 = m.R;
    m.R = o.r_new;
    m.B3 = m.B2;
    m.B2 = m.B1;
    m.B1 = m.B;
    m.B = o.b_new;
    const double R = m.R, R1 = m.R1, R2 = m.R2;
    const bool heat_moving = dt_max > A::temp_settled || std::fabs(o.cover_unspent) > A::cover_settled * deltat;
    const bool moving = dpsi_max > A::head_settled || heat_moving;
    if (p >= A::max_passes) return PassVerdict::accept;
    if (p < A::settling_passes) return moving ? PassVerdict::another_pass : PassVerdict::accept;
    const bool alternating = R1 * R2 < eps && R1 * R < eps;
    const bool heat_settled = std::fabs(R1 + R) < A::heat_residuals_close ||
                              (std::fabs(R2 - R) < A::heat_residuals_alternate && alternating) ||
                              (std::fabs(R + R2) < A::heat_residuals_alternate && alternating) ||
                              std::fabs(R1 - R) < A::heat_residuals_close;
    if (heat_settled) return PassVerdict::accept;
    const bool ice_switched =
        (m.TOTICE <= 0.0 && o.ice_before > eps) || (m.TOTICE > 0.0 && o.ice_before <= eps);
    if (std::fabs(R) >= std::fabs(R1) && ice_switched) {
        assert(A::may_undo(p));  // the pass took its snapshot
        return PassVerdict::roll_back;
    }
    // Water residuals that swing to and fro settle the water, not the heat: the pass stands only when its
    // heat has settled too, else the heat its temperatures had still to move by is lost to the record.
    if (std::fabs(m.B2 - m.B) < A::water_residuals_close && std::fabs(m.B3 - m.B1) < A::water_residuals_close &&
        m.B1 * m.B2 * m.B3 * m.B > eps && o.water_ran && !heat_moving)
        return PassVerdict::accept;
    return moving ? PassVerdict::another_pass : PassVerdict::accept;
}

// After the last sub-step's passes: cover and snow nodes capped at the melting point, the cover's
// energy terms kept for the closing, the final surface energy and parameters.
void close_last_substep(zirta_global& g, RecordRun& run, std::int32_t k, std::int32_t p) {
    const std::int32_t n = g.nnodes;
    for (std::int32_t i = n + 1; i <= g.record_step.NTEMP; ++i) {
        if (g.node_type(i) == "HM" && g.hm > eps) {
            run.melt_sg = run.res.sg;
            run.melt_lg = run.res.lg;
            run.melt_qc = run.res.qc;
            run.melt_rg = run.res.rg;
            g.stt(i) = std::min(g.stt(i), tfreeze);
        }
    }
    for (std::int32_t i = 1; i <= n; ++i)
        if (g.node_type(i) == "SN") g.stt(i) = std::min(g.stt(i), tfreeze);
    g.toptemp = g.stt(run.n_top);
    surfenergy(g, k, p, run.n_top, run.k_top, run.d_top, run.new_snow_density, run.dmet, run.res, run.inferred);
    g.lhes(g.iw) = run.res.latent;
    if (g.node_type(n) == "WA") g.hpond = 0.0;
    g.hpond = round(g.hpond, 20);
    refresh_parameters(g, run, true);
}

// The energy the sub-step's surfaces took in (J/m²): the totals of its two time levels, averaged as
// its passes weigh them, at the state it ends with; with a cover, the cover's terms and the heat
// capacity the change of its heat is weighed with (returned, J/(m² K)).
double book_surface_energy(zirta_global& g, RecordRun& run) {
    HeatLedger& h = g.heat_ledger;
    const SurfEnergyResults& res = run.res;
    run.passed_down = 0.0;
    h.ground += 0.5 * g.deltat * (g.isurfoldg + res.ground_total);
    // The heat the water through the top soil node's upper face brings (from the melting point, at the
    // node's temperature, as its row takes it at both levels).
    if (const std::int32_t n = g.nnodes; n >= 1) {
        const RecordStepMemory& mr = g.record_step;
        h.water -= 0.5 * g.deltat *
                   (g.flowu(n) * std::fabs(g.stt(n) - tfreeze) + mr.flowu_c(n) * std::fabs(mr.t_o(n) - tfreeze));
        h.thaw += g.deltat * mr.thaw_sink;
    }
    if (g.icase == 2 || g.icase == 3) h.foliage += 0.5 * g.deltat * (g.isurfoldf + res.foliage_total);
    // The vapour leaving the foliage at the balances the sub-step starts and ends with, as the roots
    // give its transpiration and its stores their evaporation (or take its dew).
    h.foliage_vapour += 0.5 * g.deltat * (g.record_step.foliage_vapour_c + foliage_vapour(res));
    g.record_step.foliage_vapour_c = foliage_vapour(res);
    if (cover_node(g) == 0) return 0.0;
    const CoverTerms c = cover_terms(g, heat_args(g.record_step, run, 0));
    // The vapour its latent heat flux carries in or out: what the snowpack sublimates.
    const double vapour = g.deltat * res.ground_latent / res.latent;
    g.cover_vapour += vapour;
    CoverLedger& l = h.cover;
    l.surface += c.surface;
    l.latent += g.deltat * res.ground_latent;
    l.vapour += vapour;
    l.to_ground += c.to_ground;
    l.from_foliage += c.from_above;
    l.mass_heat += c.mass_heat;
    // A cover the passes held at the melting point melts by what its row left unspent: the heat that
    // holding it there took, as far as its snow lasts; the passes gave the rest to the node under it.
    if (cover_held(g, cover_node(g), c.unspent)) {
        const double melt = std::min(c.unspent, run.snow_heat_left);
        run.snow_heat_left -= melt;
        run.melt_energy += melt;
        run.passed_down = c.unspent - melt;
        l.melt += melt;
        l.to_ground += c.unspent - melt;
    } else {
        l.unsettled += c.unspent;
        l.worst_unsettled = std::max(l.worst_unsettled, std::fabs(c.unspent));
    }
    return c.capacity;
}

// The change of the cover's heat since it was last booked, weighed with its heat capacity over its
// control volume (J/(m² K)).
void book_cover_heat(zirta_global& g, RecordRun& run, double capacity) {
    const std::int32_t c = cover_node(g);
    if (c == 0) return;
    g.heat_ledger.cover.change += capacity * (g.stt(c) - run.cover_t);
    run.cover_t = g.stt(c);
}

// Sub-step k: its forcing and surface radiation, passes until the acceptance test ends them, and
// the end-of-sub-step snapshot that the next sub-step starts from.
void run_substep(zirta_global& g, RecordRun& run, std::int32_t k, double prev_snow_depth) {
    RecordStepMemory& m = g.record_step;
    sub_divide(g, k, g.forcing_mem.DELVAR, g.forcing_mem.DELVAR1, run.dmet);
    albedo_emis(g, prev_snow_depth, run.dmet(forcing_slot::solar), run.dmet(forcing_slot::reflected));
    double dpsi_max = PassAcceptance::first_head_change, dt_max = PassAcceptance::first_temp_change;
    m.R = m.last_heat_resid;
    m.B = m.last_water_resid;
    WaterLedger& led = g.water_ledger;
    run.water_ds = 0.0;
    std::int32_t p = 0;
    for (;;) {
        const PassOutcome o = run_pass(g, run, k, p, dpsi_max, dt_max);
        ++p;
        const PassVerdict v = accept_pass(m, o, p, dpsi_max, dt_max, g.deltat);
        if (v == PassVerdict::roll_back) {
            led.made_roll_back += storage_change(g, run, [&] {
                roll_back(g, run.res, m.X, m.X1);
            });
            run.drainage = run.drainage_snap;
        }
        if (v != PassVerdict::another_pass) break;
    }
    // The roots give over the sub-step what the vegetation transpires at the balance it ends with (the
    // passes drew what the evaluation before each of them asked), as the surface energy is booked.
    root_uptake(g);
    // So does the low vegetation's held water or snow take from the air or give to it.
    lowveg_air_exchange(g);
    const double cover_capacity = book_surface_energy(g, run);
    if (k == g.step) led.made_record_end += storage_change(g, run, [&] { close_last_substep(g, run, k, p); });
    book_cover_heat(g, run, cover_capacity);
    // Every node's balance closed over the sub-step: water beyond the highest content of a node
    // leaves the column with the run-off; evaporation a dried top node cannot give is refused.
    ClosedBalances closed;
    run.water_ds += storage_change(g, run, [&] {
        closed = close_node_balances(g, water_args(m), run.drainage, -led.bottom_rate, m.water_work);
    });

    // The sub-step's boundary fluxes as the water passes take them, centred in time.
    const double roots = closed.roots;
    const double bottom = 0.5 * (led.bottom_rate - run.drainage) * g.deltat - closed.refused_drainage;
    led.bottom_rate = -run.drainage;
    led.root_uptake += roots;
    led.drainage += bottom;
    led.runoff += closed.excess;
    led.evaporation -= closed.refused;
    led.refused += closed.refused;
    led.refused_roots += closed.refused_roots;
    led.missing += closed.missing;
    const double made = run.water_ds - (run.sw.supply + run.sw.vapour) * g.deltat - closed.refused + bottom + roots +
                        closed.excess;
    led.made_water_pass += made;
    if (k < g.step) lay_old_level(g, run.res);  // the record's end reads the last sub-step's old level
}

}  // namespace

void new_profile(zirta_global& g, std::int32_t& FIRST_TIME, double& new_snow_density, double prev_snow_depth,
                 double melt_in, double& snow_porosity, double& reflected_out, double& upwelling_out,
                 std::ostream* inferred) {
    RecordStepMemory& m = g.record_step;
    RecordRun run{g.forcing_mem.DMET, new_snow_density, inferred};
    reflected_out = upwelling_out = 0.0;
    enter_record(g, melt_in, run);

    const bool first_record = FIRST_TIME == 0;
    if (first_record) first_record_setup(g, snow_porosity, run);
    if (first_record)
        for (std::int32_t i = 1; i <= max_column_nodes; ++i) m.heave_ice(i) = g.ioo(i);
    run.tcum_entry = m.TCUM;
    run.fallback_density = first_record ? new_snow_density : 0.0;

    // Water ledger of the record: what the column and the pond hold when it starts.
    WaterLedger& led = g.water_ledger;
    const double bottom_rate = led.bottom_rate;
    led = WaterLedger{};
    led.bottom_rate = bottom_rate;
    const ColumnStore store0 = stored_water(g, run);
    const double pond0 = g.hpond;
    g.heat_ledger = HeatLedger{};

    led.made_air_state += storage_change(g, run, [&] {
        start_record(g, snow_porosity, first_record && g.infer_test != 1, run);
    });
    if (const std::int32_t c = cover_node(g); c > 0) {
        g.heat_ledger.cover.present = true;
        run.cover_t = g.stt(c);
        run.snow_heat_left = cover_snow_heat(g);
    }
    record_surface_water(g, run);
    run.store_set = false;  // the surface water is no stage of the ledger: scan after it
    // The old level's flows of the first sub-step: the record's start state with the record's supply.
    for (std::int32_t i = 1; i <= g.nnodes; ++i) m.vin_c(i) = g.vin(i);
    // So does the heat the supply brings into the top soil node.
    if (g.nnodes >= 1) m.flowu_c(g.nnodes) = g.flowu(g.nnodes);
    led.bottom_rate = -run.drainage;
    FIRST_TIME = 1;

    m.last_heat_resid = m.last_water_resid = 0.0;
    for (std::int32_t k = 1; k <= g.step; ++k) run_substep(g, run, k, prev_snow_depth);

    const RecordEndIn end{run.n_top,   run.k_top,   run.d_top,     run.res,     run.melt_sg,
                          run.melt_lg, run.melt_qc, run.melt_rg,   run.melt_energy, run.sw.supply,
                          run.sw.rain, run.tcum_entry, run.passed_down / g.deltat};
    double squeezed = 0.0;  // water the thawing nodes pressed out, which runs off (m)
    led.made_record_end +=
        storage_change(g, run, [&] { squeezed = close_record(g, end, reflected_out, upwelling_out); });
    led.made_record_end += squeezed;
    led.runoff += squeezed;

    const double span = g.step * g.deltat;  // s
    const ColumnStore store1 = stored_water(g, run);
    led.rain = run.sw.rain * span;
    g.ground_rain = led.rain;  // the snowpack leaves it to the soil
    led.melt = melt_in;
    led.runoff += run.sw.runoff;
    led.pond_change = g.hpond - pond0;
    led.evaporation += -run.sw.vapour * span + run.sw.pond_evaporation;
    led.liquid_change = store1.liquid - store0.liquid;
    led.ice_change = store1.ice - store0.ice;
    led.vapour_change = store1.vapour - store0.vapour;
    led.made_surface =
        run.sw.supply * span + run.sw.runoff + run.sw.pond_evaporation + led.pond_change - led.rain - led.melt;
    led.made = led.runoff + led.pond_change + led.evaporation + led.root_uptake + led.drainage + led.liquid_change +
               led.ice_change + led.vapour_change - led.rain - led.melt;
}

}  // namespace zirta
