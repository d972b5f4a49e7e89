#include "run/carry_over.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/calendar.hpp"
#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/input_file.hpp"
#include "run/met_file.hpp"
#include "site/node_grid.hpp"
#include "snow/snow_model.hpp"
#include "soil/soil_water.hpp"
#include "state/forcing_slots.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

// Field-by-field little-endian serialisation. The same item list (block_items) drives both
// directions, so the saved layout and the restored layout cannot drift apart.
struct ByteSink {
    std::string b;
    void u(std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xffu));
    }
    void i32(const int32& v) { u(static_cast<std::uint32_t>(v), 4); }
    void r64(const double& v) { u(std::bit_cast<std::uint64_t>(v), 8); }
    void time(const double& v) { r64(v); }
    void txt(const char* s, std::size_t n) { b.append(s, n); }
    // A mark saves that the items after it are present: 1.
    void mark(const int32&) { i32(1); }
    void version_end() {}
};

// Reads items from p; with an end, an item that would run past it is left as it is and `ended` is
// set (the items of a shorter, older hand-over keep their fallbacks). `versions` counts the hand-over's
// versions read whole; an end that falls where none ends (at_version_end false) cuts the items short.
struct ByteSource {
    const unsigned char* p;
    std::size_t pos = 0;
    std::size_t end = static_cast<std::size_t>(-1);
    bool ended = false;
    int versions = 0;
    bool at_version_end = false;
    bool fits(int bytes) {
        if (ended || pos + static_cast<std::size_t>(bytes) > end) ended = true;
        return !ended;
    }
    std::uint64_t u(int bytes) {
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) v |= static_cast<std::uint64_t>(p[pos + static_cast<std::size_t>(k)]) << (8 * k);
        pos += static_cast<std::size_t>(bytes);
        return v;
    }
    void i32(int32& v) {
        if (fits(4)) v = static_cast<int32>(static_cast<std::uint32_t>(u(4)));
    }
    void r64(double& v) {
        if (fits(8)) v = std::bit_cast<double>(u(8));
    }
    void time(double& v) { r64(v); }
    void txt(char* s, std::size_t n) {
        if (!fits(static_cast<int>(n))) return;
        for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>(p[pos + k]);
        pos += n;
    }
    // A mark reads as 1 where the block holds it; it keeps its fallback (0) where an older one ends before.
    void mark(int32& v) { i32(v); }
    void version_end() {
        if (ended) return;
        ++versions;
        at_version_end = pos == end;
    }
};

// The run a record was saved by: the header values of its meteorological file that a continuation
// keeps (the missing-value flag, the record length, the time offset) and the position of its point.
struct SavedRun {
    double mflag = 0.0, timstep = 0.0, timeoffset = 0.0, lat = 0.0, mlong = 0.0;
};
SavedRun run_of(const zirta_global& g) { return {g.mflag, g.timstep, g.timeoffset, g.lat, g.mlong}; }

// The items of one saved record, in stream order. `row` is the record whose per-record values are
// saved (mode 2) or the row they are restored into (mode 1). In the restoring direction the node
// counts are read before the node loops use them (they have been checked by then).
// A block written before the stores' cover was saved holds all but that last item; one written
// before the hand-over (below) ends with that cover.
enum class Layout { current, without_handover, without_held_cover };

template <class IO>
void block_items(IO& io, zirta_global& g, int32 row, double& initial_snow_density, double& snow_porosity,
                 Layout layout = Layout::current) {
    io.r64(g.deltati);
    io.i32(g.stepi);
    io.r64(g.deltat);
    io.i32(g.step);
    io.i32(g.nnodes);
    io.i32(g.ntot);
    io.i32(g.refn);
    for (double* v : {&g.albedo, &g.emis, &g.sgralbedo, &g.sgremis, &g.hpond, &g.gwl, &g.isurfoldg, &g.isurfoldf})
        io.r64(*v);
    for (double* v : {&g.hi, &g.hsaccum, &initial_snow_density, &g.toptemp, &g.ptemp, &g.iheightn, &g.vsmelt,
                      &g.vimelt, &g.km, &g.sphm, &g.atopf, &g.refreeze, &snow_porosity})
        io.r64(*v);
    for (int32 j = 1; j <= g.sn_stat.size(); ++j) io.r64(g.sn_stat(j));
    for (int32 j = 1; j <= g.sn_istat.size(); ++j) io.i32(g.sn_istat(j));
    for (int32* v : {&g.veg_flagl, &g.vegl_type, &g.iseason}) io.i32(*v);
    for (double* v : {&g.isigfl, &g.ihfol, &g.iepf, &g.ifola, &g.ilail, &g.ftemp, &g.storll, &g.storls, &g.hfol,
                      &g.hfol_tot, &g.lail, &g.epf, &g.sigfl, &g.albf, &g.fola})
        io.r64(*v);
    io.i32(g.veg_flagh);
    io.i32(g.vegh_type);
    io.r64(g.zh);
    io.r64(g.isigfh);
    for (int32 k = 1; k <= n_canopy_layers; ++k) {
        for (Real3* a : {&g.ifoliage_type, &g.iclump, &g.irho, &g.itau, &g.ialp, &g.ieps, &g.ilai, &g.laif, &g.dzveg})
            io.r64((*a)(k));
        io.r64(g.canopy_temp(k, row));
        for (int32 j = 1; j <= 5; ++j) io.r64(g.avect(j, k));
    }
    for (int32 j = 1; j <= 6; ++j) io.r64(g.stor(j));
    for (int32 i = 1; i <= g.nnodes; ++i) {
        io.txt(g.node_type(i).c.data(), 2);
        io.i32(g.ntype(i));
        for (RealN* a : {&g.soil_moist, &g.nzi, &g.nz, &g.delzsi, &g.delzs, &g.grthcond, &g.grspheat, &g.frl, &g.frh,
                         &g.sinkr, &g.pheadmin})
            io.r64((*a)(i));
        for (int32 j = 1; j <= n_soil_props; ++j) io.r64(g.nsoilp(i, j));
    }
    for (int32 i = 1; i <= g.ntot; ++i) {
        for (RealC* a : {&g.stt, &g.phead, &g.ice, &g.wvc, &g.vin, &g.flowu, &g.flowl, &g.fv1, &g.source, &g.sink,
                         &g.khl, &g.khu, &g.too, &g.phoo, &g.ioo, &g.woo, &g.smoo})
            io.r64((*a)(i));
    }
    for (int32 j = 1; j <= n_forcing; ++j) io.r64(g.dmet1(row, j));
    for (int32 j = 1; j <= n_met_cols; ++j) io.r64(g.met(row, j));
    if (layout != Layout::without_held_cover) io.r64(g.lowveg.held_cover);
}

// The hand-over: what a record hands to the next beyond the items above, so that a continuation
// goes on as the run it continues would. It follows the stores' cover as a byte count and the
// items; a reader takes the items the count holds, in this order (an older, shorter hand-over
// leaves the rest at their fallbacks, handover_fallbacks) and passes over any it does not know.
template <class IO>
void handover_items(IO& io, zirta_global& g, SavedRun& run) {
    io.r64(g.vsfrozen);
    io.version_end();  // the first hand-overs held the melt water's ice alone
    // What the time steps keep from one record to the next: with it a continuation's first record goes
    // on as the next record of the run it continues (StepMemory::memory_handed_on marks it).
    io.mark(g.steps.memory_handed_on);
    io.i32(g.steps.FIRST_TIME);
    io.i32(g.steps.FIRST_SNOW);
    io.i32(g.steps.water_FIRST_SNOW);
    io.i32(g.icase);   // the surface configuration, which the next record takes for its previous one
    io.i32(g.icaseo);  // and the one before, which the low vegetation's next record reads
    io.r64(g.dsnow);  // the snow's grain diameter, which the next record's shortwave extinction takes
    // The cover's height and the record's new snow, which the next record's vegetation reads before
    // they are set anew.
    io.r64(g.hm);
    io.r64(g.newsd);
    io.r64(g.uaf);    // the wind at the exchange surface, which the next record's first drag takes
    // The soil column's record step: the previous sub-step's air, the old level's flows and
    // parameters, the infiltration event, the passes' residual registers, the ice of the last heave.
    RecordStepMemory& m = g.record_step;
    io.i32(m.NTEMP);
    for (double* v : {&m.AIRO, &m.TOTICE, &m.TCUM, &m.INFL_CUM, &m.KLHTOP, &m.KLHTOPI, &m.S2I, &m.THETAI, &m.R, &m.R1,
                      &m.R2, &m.B, &m.B1, &m.B2, &m.B3, &m.evap_limit, &m.supply_at_melting, &m.thaw_sink, &m.sigfl_c,
                      &m.km_c, &m.sphm_c, &m.foliage_vapour_c, &m.deltat_c})
        io.r64(*v);
    for (int32 i = 1; i <= g.ntot; ++i)
        for (ColumnArray* a : {&m.STCALC, &m.heave_ice, &m.flowu_c, &m.flowl_c, &m.fv1_c, &m.vin_c, &m.source_c,
                               &m.sink_c, &m.sinkr_c, &m.grthcond_c, &m.grspheat_c})
            io.r64((*a)(i));
    // The snowpack as it keeps itself, its melt-water waves on their way through it (the count is
    // read before its rows, and held to the table: a count outside it is a domain fault).
    SnowpackMemory& s = g.snowpack;
    for (double* v : {&s.SD, &s.RHO, &s.SWE, &s.SDOLD, &s.MAXWET, &s.MAXWETOLD, &s.VD, &s.VW, &s.TOTTIM, &s.TEMPHIST,
                      &s.PHIE, &s.SWI, &s.RAIN2, &s.DEND, &s.SPH, &s.N, &s.D, &s.KAPPA, &s.XF, &s.WATERHELD, &s.DCOLD,
                      &s.drained_ahead})
        io.r64(*v);
    io.i32(s.TIMS);
    io.i32(s.TIMESTP);
    io.i32(s.SMWAVES);
    // (A wave's times may lie far ahead: its front or its frozen part that hardly moves arrives at
    // some 1e17 of the pack's time units.)
    for (int32 i = 1; i <= std::clamp(s.SMWAVES, 0, max_waves); ++i)
        for (int32 c = 1; c <= n_wave_cols; ++c) {
            if (c == WAVE_DEPTH || c == WAVE_VOLUME) io.r64(s.WAVE(i, c));
            else io.time(s.WAVE(i, c));
        }
    // The low vegetation's last interception, and the canopy's leaf optics, which the next record
    // averages with its own.
    LowvegMemory& l = g.lowveg;
    for (double* v : {&l.INTERCO, &l.INTERC1O, &l.air_gain, &l.ground_precip, &l.ground_precip2}) io.r64(*v);
    // The water and snow the foliage holds as the record left them: buried foliage keeps them from
    // record to record (the record's end copies them to its stores, storll and storls).
    io.r64(g.stll);
    io.r64(g.stls);
    // The stores' exchange with the air at the balance the record ended with, whose second half the
    // next record's first sub-step takes, and the store it went to (1: the held snow).
    io.r64(l.air_rate_o);
    std::int32_t air_snow = l.air_snow ? 1 : 0;
    io.i32(air_snow);
    l.air_snow = air_snow == 1;
    LeafOptics& o = g.canopy.optics;
    for (int32 k = 1; k <= n_canopy_layers; ++k)
        for (Fixed1<double, n_canopy_layers>* a : {&o.EPSC, &o.ALP, &o.RHO, &o.TAU, &o.CLUMP}) io.r64((*a)(k));
    for (int32 k = 1; k <= n_canopy_levels; ++k) io.r64(o.PSI(k));
    // The snow-cover type the main table showed for the record, which its next row may keep.
    io.i32(g.steps.cover_type);
    // The ground albedo with which the run's start filled the records its file lacked.
    io.r64(g.gap_fill_albedo);
    io.version_end();
    // The run it was saved by, which its continuation must be, and the snowpack's water ledger of the
    // record, which accounts for the melt water handed on.
    for (double* v : {&run.mflag, &run.timstep, &run.timeoffset, &run.lat, &run.mlong}) io.r64(*v);
    SnowWaterBudget& b = g.snowpack.budget;
    for (double* v : {&b.store_before, &b.store_after, &b.snowfall, &b.rain, &b.outflow, &b.frozen_out, &b.sublimation,
                      &b.erosion, &b.measured, &b.zeroing, &b.empty_outflow, &b.rounding, &b.melt})
        io.r64(*v);
    io.version_end();
}

// Versions of the hand-over: the melt water's ice alone; with the time steps' memory; with the run
// it was saved by and the snowpack's water ledger.
constexpr int handover_with_memory = 2, handover_with_run = 3;

// What the items a hand-over lacks stand at: the state of a continuation's first record as carry-over
// files without them gave it. The melt water of the previous record is liquid; without the time
// steps' memory the first record starts them afresh from the saved record.
void handover_fallbacks(zirta_global& g) {
    g.vsfrozen = 0.0;
    g.steps.memory_handed_on = 0;
    g.steps.cover_type = 0;
    g.gap_fill_albedo = g.albedo;  // the saved record's, with which such files filled the gaps
}

// Walks the items of a restored record and finds the first value outside its domain: every real
// finite and of a size a state can hold (a time of the pack's finite), counts within their arrays, and the values a reader gives
// within the domains that reader checks: temperatures within those of the measured soil
// temperatures, snow and ice within the initial cover's, albedo and emissivity fractions, soil water
// contents and properties physical, the record's meteorological values within the file's bounds.
struct DomainCheck {
    std::string fault;
    void i32(const int32&) {}
    void r64(const double& v) {
        if (fault.empty() && !(std::fabs(v) < max_state_magnitude)) fault = "a value of " + free_real(v);
    }
    void time(const double& v) {
        if (fault.empty() && !std::isfinite(v)) fault = "a time of " + free_real(v);
    }
    void txt(const char*, std::size_t) {}
    void mark(const int32&) {}
    void version_end() {}
    static constexpr double max_state_magnitude = 1e15;
};

// Temperatures of the state (K): those of the measured soil temperatures, -100 to 100 C.
constexpr double min_temperature = tfreeze - max_measured_temperature_c;
constexpr double max_temperature = tfreeze + max_measured_temperature_c;

bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// "what x is outside lo to hi unit", or "" when x lies within.
std::string outside(const std::string& what, double x, double lo, double hi, const std::string& unit) {
    if (within(x, lo, hi)) return "";
    return what + " " + message_real(x) + " is outside " + message_real(lo) + " to " + message_real(hi) + unit;
}

std::string node_fault(const zirta_global& g, int32 i) {
    const std::string node = " of node" + fmt_i(i, 4);
    if (std::string f = outside("temperature" + node, g.stt(i), min_temperature, max_temperature, " K"); !f.empty())
        return f;
    // (0: the previous record's temperature is not kept yet)
    if (g.too(i) != 0.0)
        if (std::string f = outside("previous record's temperature" + node, g.too(i), min_temperature,
                                    max_temperature, " K");
            !f.empty())
            return f;
    if (i > g.nnodes) return "";
    if (!within(g.ntype(i), 0, n_soil_types)) return "soil type" + fmt_i(g.ntype(i), 12) + node + " out of its domain";
    if (std::string f = outside("liquid water" + node, g.soil_moist(i), -0.01, 1.5, ""); !f.empty()) return f;
    if (std::string f = outside("ice" + node, g.ice(i), -0.01, 1.5, ""); !f.empty()) return f;
    // Soil properties as the property table and the user soil file give them.
    const double thr = g.nsoilp(i, soil_col::theta_r), ths = g.nsoilp(i, soil_col::theta_s);
    for (const auto& [what, x, lo, hi] :
         {std::tuple{"bulk dry density (g/cm3)", g.nsoilp(i, soil_col::density), 0.0, 3.0},
          std::tuple{"porosity", g.nsoilp(i, soil_col::porosity), 0.0, 1.0},
          std::tuple{"residual water content", thr, 0.0, 1.0},
          std::tuple{"saturated water content", ths, 0.0, 1.0}})
        if (std::string f = outside(what + node, x, lo, hi, ""); !f.empty()) return f;
    if (const double k = g.nsoilp(i, soil_col::ksat); k < 0.0)
        return "saturated hydraulic conductivity" + node + " " + message_real(k) + " cm/s is below 0";
    if (g.ntype(i) < soil_class::first_material && thr >= ths)
        return "residual water content" + node + " " + message_real(thr) + " is not below the saturated " +
               message_real(ths);
    return "";
}

// The node grid of a soil column as the set-up builds it and frost heave moves it: elevations rising
// from node 1 to the top node within the deepest column, each ice-free thickness the node's share of
// the spacing (to the 5 decimals it is kept to), a thickness never below its ice-free one (the heave
// only thickens a node, and a thawed node returns to it), and each elevation its ice-free one
// displaced by the growth of the nodes above it.
std::string grid_fault(const zirta_global& g) {
    const int32 n = g.nnodes;
    if (n < 1) return "";
    constexpr double tolerance = 1e-6;  // m
    const std::string node = " of node";
    for (int32 i = 1; i <= n; ++i) {
        const std::string at = node + fmt_i(i, 4);
        if (!(g.delzsi(i) > 0.0)) return "ice-free thickness" + at + " " + message_real(g.delzsi(i)) + " m is not above 0";
        if (!(g.delzs(i) >= g.delzsi(i) - tolerance))
            return "thickness" + at + " " + message_real(g.delzs(i)) + " m is below its ice-free thickness " +
                   message_real(g.delzsi(i)) + " m";
        if (i > 1 && !(g.nzi(i) > g.nzi(i - 1)))
            return "ice-free elevation" + at + " " + message_real(g.nzi(i)) + " m is not above that of the node below, " +
                   message_real(g.nzi(i - 1)) + " m";
    }
    if (!(g.nzi(n) - g.nzi(1) <= max_column_depth + tolerance))
        return "the column's nodes span " + message_real(g.nzi(n) - g.nzi(1)) + " m, more than the " +
               message_real(max_column_depth) + " m of the deepest column";
    for (int32 i = 1; i <= n && n >= 2; ++i) {
        const double d = i == 1 ? g.nzi(2) - g.nzi(1)
                         : i == n ? g.nzi(n) - g.nzi(n - 1)
                                  : 0.5 * (g.nzi(i + 1) - g.nzi(i - 1));
        if (!(std::fabs(g.delzsi(i) - d) <= 0.5e-5 + tolerance))
            return "ice-free thickness" + node + fmt_i(i, 4) + " " + message_real(g.delzsi(i)) +
                   " m is not its share of the node spacing, " + message_real(round(d, 5)) + " m";
    }
    double shift = 0.0;  // displacement from the ice-free elevation, carried down from the top node
    for (int32 i = n; i >= 1; --i) {
        if (i < n) shift -= 0.5 * ((g.delzs(i + 1) - g.delzsi(i + 1)) + (g.delzs(i) - g.delzsi(i)));
        if (!(std::fabs(g.nz(i) - (g.nzi(i) + shift)) <= tolerance))
            return "elevation" + node + fmt_i(i, 4) + " " + message_real(g.nz(i)) + " m is not the " +
                   message_real(g.nzi(i) + shift) + " m its thickness and those above it give";
    }
    return "";
}

// The sub-steps of a soil column: a whole number of base sub-steps fills the record (at least 300 s
// each in records of an hour or more, as the set-up chooses them), and the current sub-step is the
// base one or its share under a cover (1/4) or in rain (1/40), as many as fill the record.
std::string substep_fault(const zirta_global& g) {
    if (g.nnodes < 1) return "";  // open water steps no column
    const double record = g.timstep * 3600.0;  // s
    const auto fills = [&](int32 count, double length) {
        return std::fabs(count * length - record) <= 1e-6 * record;
    };
    const std::string base = std::to_string(g.stepi) + " base sub-steps of " + message_real(g.deltati) + " s";
    if (g.stepi < 1 || !(g.deltati > 0.0) || !fills(g.stepi, g.deltati))
        return base + " do not fill the record length of " + message_real(record) +
               " s of this run's meteorological file";
    constexpr double shortest_base = 300.0;  // s, in records of an hour or more
    if (g.timstep >= 1.0 && g.deltati < shortest_base * (1.0 - 1e-9))
        return base + ": in records of an hour or more a base sub-step is at least 300 s";
    const double share = g.deltat / g.deltati;
    const bool known = std::fabs(share - 1.0) <= 1e-9 || std::fabs(share - 0.25) <= 1e-9 || std::fabs(share - 0.025) <= 1e-9;
    if (!known || !fills(g.step, g.deltat))
        return std::to_string(g.step) + " sub-steps of " + message_real(g.deltat) + " s are not those of " + base;
    return "";
}

// The snowpack as it keeps itself (with the time steps' memory), or as its saved statistics start it
// again (without): its depth is the record's snow depth, a pack has snow of a density no denser than
// ice and water, no pack holds water or waves, and its counts lie within the pack's tables and steps.
// Depths and water in cm, densities in g/cm³, as the pack keeps them.
std::string snowpack_fault(const zirta_global& g) {
    const SnowpackMemory& s = g.snowpack;
    const bool own = g.steps.memory_handed_on == 1;
    const auto& v = g.sn_stat;
    using slot = zirta_global::sn_slot;
    const double SD = own ? s.SD : v(slot::depth), RHO = own ? s.RHO : v(slot::density);
    const double SWE = own ? s.SWE : v(slot::swe);
    const double RAIN2 = own ? s.RAIN2 : v(13), MAXWET = own ? s.MAXWET : v(4);
    const int32 TIMS = own ? s.TIMS : g.sn_istat(1), waves = own ? s.SMWAVES : g.sn_istat(2);
    // The depth the record's step left, hsaccum, is the pack's rounded to 10 decimals of a metre.
    constexpr double cm_per_m = 100.0, depth_tolerance = 1e-7;  // cm
    // (A record whose top node is water or an ice layer may clear the snow depth without the pack's step.)
    const Text<2>& top = g.node_type(std::max(g.nnodes, 1));
    const bool cleared = g.hsaccum == 0.0 && g.nnodes >= 1 && (top == "WA" || top == "AI");
    if (!(std::fabs(SD - cm_per_m * g.hsaccum) <= depth_tolerance) && !cleared)
        return "depth of the snowpack " + message_real(SD) + " cm is not the record's snow depth " +
               message_real(g.hsaccum) + " m";
    const SnowpackLimits lim = snowpack_limits(g.timstep);
    const double densest = 0.001 * ice_density, most_water = cm_per_m * max_initial_cover;  // g/cm³, cm
    for (const std::string& f :
         {outside("density of the snowpack (g/cm3)", RHO, 0.0, densest, ""),
          outside("water equivalent of the snowpack (cm)", SWE, 0.0, most_water, ""),
          outside("rain held in the snowpack (cm)", RAIN2, 0.0, most_water, ""),
          outside("wetted depth of the snowpack (cm)", MAXWET, 0.0, SD, ""),
          outside("melt-water waves of the snowpack", waves, 0, SD > 0.0 ? max_waves : 0, ""),
          // The count grows by one a step: the records of this run must not carry it past the largest
          // 32-bit integer.
          outside("freezing steps of the snowpack", TIMS, 0,
                  std::numeric_limits<int32>::max() - std::max(g.maxlines, 0), "")})
        if (!f.empty()) return f;
    if (SD > 0.0 && !(RHO > 0.0 && SWE > 0.0))
        return "snowpack of " + message_real(SD) + " cm with a density of " + message_real(RHO) +
               " g/cm3 and a water equivalent of " + message_real(SWE) + " cm: a pack holds snow";
    if (SD == 0.0 && (SWE != 0.0 || RAIN2 != 0.0 || MAXWET != 0.0))
        return "no snowpack with a water equivalent of " + message_real(SWE) + " cm, " + message_real(RAIN2) +
               " cm of rain held and a wetted depth of " + message_real(MAXWET) + " cm";
    if (!own) return "";
    for (const std::string& f :
         {outside("irreducible water saturation of the snowpack", s.SWI, 0.0, lim.most_irreducible, ""),
          outside("effective porosity of the snowpack", s.PHIE, 0.0, 1.0, ""),
          outside("dendricity of the snowpack", s.DEND, 0.0, 1.0, ""),
          outside("sphericity of the snowpack", s.SPH, 0.0, 1.0, ""),
          outside("water held in the snowpack (cm)", s.WATERHELD, 0.0, most_water, ""),
          outside("depth at the step's start of the snowpack (cm)", s.SDOLD, 0.0, cm_per_m * max_initial_cover, ""),
          outside("running time of the snowpack", s.TOTTIM, 0.0, std::numeric_limits<double>::max(), ""),
          outside("freezing front depth of the snowpack (cm)", s.XF, 0.0, std::numeric_limits<double>::max(), ""),
          // A pack that has stepped steps the record length's own steps.
          outside("time steps of the snowpack per record", s.TIMESTP,
                  g.steps.FIRST_SNOW == 1 || g.steps.water_FIRST_SNOW == 1 ? lim.steps_per_record : 0,
                  lim.steps_per_record, "")})
        if (!f.empty()) return f;
    // The saved statistics are the pack's own copy.
    const double own_stat[15] = {s.SDOLD, s.SD, s.RHO, s.MAXWET, s.MAXWETOLD, s.VD, s.VW, s.TOTTIM,
                                 s.TEMPHIST, s.PHIE, s.SWI, s.SWE, s.RAIN2, s.DEND, s.SPH};
    for (int32 k = 1; k <= 15; ++k)
        if (!same_bits(v(k), own_stat[k - 1]))
            return "saved snow statistic" + fmt_i(k, 3) + " " + message_real(v(k)) + " is not the pack's own " +
                   message_real(own_stat[k - 1]);
    if (g.sn_istat(1) != s.TIMS || g.sn_istat(2) != s.SMWAVES)
        return "saved snow counts " + std::to_string(g.sn_istat(1)) + ", " + std::to_string(g.sn_istat(2)) +
               " are not the pack's own " + std::to_string(s.TIMS) + ", " + std::to_string(s.SMWAVES);
    return "";
}

// The melt water the record hands on, against what it came from. The ground ice's is at most the ice
// the record started with (of the cover's height hm, the new snow, ice and snow at its start), as
// water. The snow's is what the snowpack's water ledger of the record let out, a ledger that closes
// (store_after = store_before + what came in - what went out), its store after the record the pack's;
// of it the ice is at most what a pack too thin to stay leaves (its snow thinner than the thinnest pack
// kept, at the density of ice): more would be water or ice no pack of the record held.
std::string melt_fault(const zirta_global& g, int versions) {
    constexpr double cm_per_m = 100.0;
    const SnowpackLimits lim = snowpack_limits(g.timstep);
    const double most_ice = std::min(g.vsmelt, lim.thin_pack_ice);
    if (std::string f = outside("ice of the melt water (m)", g.vsfrozen, 0.0, most_ice, ""); !f.empty()) return f;
    if (versions >= handover_with_memory)
        if (std::string f = outside("melt water of the ground ice (m)", g.vimelt, 0.0, g.hm * 0.001 * ice_density, "");
            !f.empty())
            return f + ", the ice the record's cover of " + message_real(g.hm) + " m can hold, as water";
    if (versions < handover_with_run || !(g.vsmelt > 0.0)) return "";
    const SnowWaterBudget& b = g.snowpack.budget;
    constexpr double tolerance = 1e-9;  // cm of water
    const auto differs = [&](double x, double y) { return !(std::fabs(x - y) <= tolerance); };
    if (differs(b.outflow, cm_per_m * g.vsmelt) || differs(b.frozen_out, cm_per_m * g.vsfrozen))
        return "melt water of the snow " + message_real(g.vsmelt) + " m (of it ice " + message_real(g.vsfrozen) +
               " m) is not what the snowpack's water ledger of the record let out, " + message_real(b.outflow) +
               " cm (of it ice " + message_real(b.frozen_out) + " cm)";
    const double store = g.steps.memory_handed_on == 1 ? g.snowpack.SWE + g.snowpack.RAIN2 : b.store_after;
    if (differs(b.store_after, store) || !(b.store_before >= 0.0) || !(b.snowfall >= 0.0) || !(b.rain >= 0.0) ||
        differs(b.residual(), 0.0))
        return "the snowpack's water ledger of the record (" + message_real(b.store_before) + " cm held, " +
               message_real(b.snowfall) + " cm of snow and " + message_real(b.rain) + " cm of rain, " +
               message_real(b.outflow) + " cm let out, " + message_real(b.store_after) +
               " cm left) does not close on the pack's " + message_real(store) + " cm";
    return "";
}

// The record's forcing row, which the next record interpolates from: each value within the bounds of
// the meteorological column it is taken from (in that column's unit) or missing; the air temperature
// is held in K and the precipitation in m per record.
std::string forcing_fault(const zirta_global& g, int32 row) {
    struct Slot {
        int32 slot, col;
        double scale, offset;  // the column's value: scale x + offset
    };
    constexpr double mm_per_m = 1000.0;
    namespace fs = forcing_slot;
    for (const Slot& s : {Slot{fs::solar, met_col::solar, 1.0, 0.0}, Slot{fs::ir_down, met_col::ir_down, 1.0, 0.0},
                          Slot{fs::wind_speed, met_col::wind_speed, 1.0, 0.0},
                          Slot{fs::air_temp, met_col::air_temp, 1.0, -tfreeze},
                          Slot{fs::rel_humidity, met_col::rel_humidity, 1.0, 0.0},
                          Slot{fs::precip, met_col::precip, mm_per_m, 0.0},
                          Slot{fs::precip2, met_col::precip2, mm_per_m, 0.0},
                          Slot{fs::reflected, met_col::reflected, 1.0, 0.0},
                          Slot{fs::solar_direct, met_col::solar_direct, 1.0, 0.0},
                          Slot{fs::solar_diffuse, met_col::solar_diffuse, 1.0, 0.0},
                          Slot{fs::pressure, met_col::pressure, 1.0, 0.0}, Slot{fs::ir_up, met_col::ir_up, 1.0, 0.0},
                          Slot{fs::surface_temp, met_col::surface_temp, 1.0, 0.0}}) {
        const double x = g.dmet1(row, s.slot);
        if (is_missing(x, g.mflag)) continue;
        if (const std::string f = met_bound_fault(s.col, s.scale * x + s.offset); !f.empty())
            return "forcing row value " + f;
    }
    return "";
}

std::string domain_fault(zirta_global& g, int32 row, double& initial_snow_density, double& snow_porosity,
                         int versions) {
    DomainCheck c;
    block_items(c, g, row, initial_snow_density, snow_porosity);
    SavedRun run = run_of(g);
    handover_items(c, g, run);
    if (std::string f = outside("cover of the low vegetation's stores", g.lowveg.held_cover, 0.0, 1.0, ""); !f.empty())
        return f;
    if (!c.fault.empty()) return c.fault + " out of its domain";
    if (!within(g.stepi, 0, 1000000) || !within(g.step, 0, 1000000)) return "sub-step counts out of their domain";
    if (!within(g.refn, 0, max_column_nodes) || g.nnodes > g.ntot) return "node counts out of their domain";
    if (std::string f = grid_fault(g); !f.empty()) return f;
    if (std::string f = substep_fault(g); !f.empty()) return f;
    if (!within(g.vegl_type, 0, n_veg_classes) || !within(g.vegh_type, 0, n_veg_classes))
        return "vegetation class out of its domain";
    for (int32 i = 1; i <= g.ntot; ++i)
        if (std::string f = node_fault(g, i); !f.empty()) return f;
    const auto missing = [&](double x) { return is_missing(x, g.mflag); };
    // Temperatures a state holds before they are first set: the missing flag (the top and canopy
    // temperatures), 999 (the foliage's) or 0 (the precipitation's and the canopy's).
    const auto temperature = [&](const std::string& what, double x, bool not_set) {
        return not_set ? std::string() : outside(what, x, min_temperature, max_temperature, " K");
    };
    const auto unset = [&](double x) { return x == 0.0 || missing(x); };
    for (const std::string& f :
         {temperature("top temperature", g.toptemp, missing(g.toptemp)),
          temperature("precipitation temperature", g.ptemp, g.ptemp == 0.0),
          temperature("low-vegetation foliage temperature", g.ftemp, g.ftemp == 999.0 || missing(g.ftemp)),
          temperature("canopy layer 1 temperature", g.canopy_temp(1, row), unset(g.canopy_temp(1, row))),
          temperature("canopy layer 2 temperature", g.canopy_temp(2, row), unset(g.canopy_temp(2, row))),
          temperature("canopy layer 3 temperature", g.canopy_temp(3, row), unset(g.canopy_temp(3, row))),
          outside("snow depth (m)", g.hsaccum, 0.0, max_initial_cover, ""),
          outside("ice thickness (m)", g.hi, 0.0, max_initial_cover, ""),
          outside("melt water of the snow (m)", g.vsmelt, 0.0, max_initial_cover, ""),
          outside("melt water of the ground ice (m)", g.vimelt, 0.0, max_initial_cover, ""),
          outside("mark of the time steps' memory", g.steps.memory_handed_on, 0, 1, ""),
          outside("first-record flag of the record step", g.steps.FIRST_TIME, 0, 1, ""),
          outside("first-record flag of the snowpack", g.steps.FIRST_SNOW, 0, 1, ""),
          outside("first-record flag of the snowpack on open water", g.steps.water_FIRST_SNOW, 0, 1, ""),
          outside("surface configuration", g.icase, 0, 4, ""),
          outside("snow-cover type of the main table", g.steps.cover_type, 0, 6, ""),
          outside("previous surface configuration", g.icaseo, 0, 4, ""),
          outside("nodes of the record step", g.record_step.NTEMP, 0, g.ntot, ""),
          outside("albedo", g.albedo, 0.0, 1.0, ""),
          outside("albedo of the filled records", g.gap_fill_albedo, 0.0, 1.0, ""), outside("emissivity", g.emis, 0.0, 1.0, ""),
          outside("new-snow density (kg/m3)", initial_snow_density, 0.0, ice_density, ""),
          outside("snow porosity", snow_porosity, 0.0, 1.0, "")})
        if (!f.empty()) return f;
    // The record's meteorological values; the upwelling longwave and the surface temperature are the
    // model's, from the temperatures checked above.
    for (int32 col = met_col::pressure; col <= n_met_cols; ++col) {
        const double x = g.met(row, col);
        if (missing(x) || col == met_col::ir_up || col == met_col::surface_temp) continue;
        const std::string f = col == met_col::ice_thickness ? outside("Ice (m)", x, 0.0, max_initial_cover, "")
                                                            : met_bound_fault(col, x);
        if (!f.empty()) return "meteorological value " + f;
    }
    for (const std::string& f : {forcing_fault(g, row), snowpack_fault(g), melt_fault(g, versions)})
        if (!f.empty()) return f;
    if (!valid_time_stamp(g.met(row, met_col::year), g.met(row, met_col::day), g.met(row, met_col::hour),
                          g.met(row, met_col::minute)))
        return "time of the record out of its domain";
    return "";
}

constexpr std::size_t marker_bytes = 4;
constexpr std::size_t held_cover_bytes = 8;  // the item before the hand-over, absent from older blocks
constexpr std::int32_t max_handover_bytes = 1 << 20;  // far more than the hand-over's items take
constexpr std::size_t block_head_bytes = 32;  // through the node counts
constexpr std::size_t times_entry_bytes = 36;

enum class Marker { loop, endr, bad };

Marker marker_at(const unsigned char* p) {
    const std::string m(reinterpret_cast<const char*>(p), marker_bytes);
    if (m == "loop") return Marker::loop;
    if (m == "endr") return Marker::endr;
    return Marker::bad;
}

std::int32_t le_i32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    return static_cast<std::int32_t>(v);
}

[[noreturn]] void damaged(const std::string& file, std::int32_t freq_id, std::int32_t entry, const std::string& why) {
    fatal({"", "!!! Carry-over file " + file + " is damaged or truncated (" + why + ", freq_id" + fmt_i(freq_id, 10) +
                   ", saved record" + fmt_i(entry, 3) + "), stopping. !!!",
           ""});
}

// Reads the next freq_id of a stream. False at the end of the stream.
bool next_section(InFile& in, std::int32_t& id) {
    unsigned char b[4];
    const std::size_t n = in.read(b, 4);
    if (n == 0) return false;
    if (n < 4) damaged(in.name(), 0, 0, "incomplete point id");
    id = le_i32(b);
    return true;
}

// Reads one soil-state block into buf (whole, its length from its own node counts and its hand-over's
// byte count) and says which layout it has: a block written before the stores' cover was saved ends
// with its marker where a later one holds that cover, and one written before the hand-over ends with
// its marker where a present one holds the hand-over's byte count (a marker read as a count would be
// some 1.9e9 bytes). handover: where the hand-over's items start in buf (0: none).
Marker next_block(InFile& in, std::vector<unsigned char>& buf, std::int32_t id, std::int32_t j, Layout& layout,
                  std::size_t& handover) {
    handover = 0;
    buf.resize(block_head_bytes);
    if (in.read(buf.data(), block_head_bytes) != block_head_bytes) damaged(in.name(), id, j, "block cut short");
    const std::int32_t nnodes = le_i32(buf.data() + 24);
    const std::int32_t ntot = le_i32(buf.data() + 28);
    if (nnodes < 0 || nnodes > max_soil_nodes || ntot < 0 || ntot > max_column_nodes)
        damaged(in.name(), id, j, "node counts " + std::to_string(nnodes) + " and " + std::to_string(ntot));
    const auto size = static_cast<std::size_t>(carry_block_bytes(nnodes, ntot));
    const std::size_t older = size - held_cover_bytes;
    buf.resize(older);
    if (in.read(buf.data() + block_head_bytes, older - block_head_bytes) != older - block_head_bytes)
        damaged(in.name(), id, j, "block cut short");
    Marker m = marker_at(buf.data() + older - marker_bytes);
    layout = Layout::without_held_cover;
    if (m == Marker::bad) {
        buf.resize(size);
        if (in.read(buf.data() + older, held_cover_bytes) != held_cover_bytes) damaged(in.name(), id, j, "block cut short");
        m = marker_at(buf.data() + size - marker_bytes);
        layout = Layout::without_handover;
    }
    if (m == Marker::bad) {
        const std::int32_t count = le_i32(buf.data() + size - marker_bytes);
        if (count < 0 || count > max_handover_bytes) damaged(in.name(), id, j, "no end marker");
        const auto n = static_cast<std::size_t>(count);
        buf.resize(size + n + marker_bytes);
        if (in.read(buf.data() + size, n + marker_bytes) != n + marker_bytes) damaged(in.name(), id, j, "block cut short");
        m = marker_at(buf.data() + buf.size() - marker_bytes);
        layout = Layout::current;
        handover = size;
    }
    if (m == Marker::bad) damaged(in.name(), id, j, "no end marker");
    return m;
}

Marker next_times_entry(InFile& in, unsigned char (&e)[times_entry_bytes], std::int32_t id, std::int32_t j) {
    if (in.read(e, times_entry_bytes) != times_entry_bytes) damaged(in.name(), id, j, "time stamp cut short");
    const Marker m = marker_at(e + 32);
    if (m == Marker::bad) damaged(in.name(), id, j, "no end marker");
    return m;
}

[[noreturn]] void no_section(const std::string& file, std::int32_t freq_id, const std::vector<std::int32_t>& ids) {
    std::string held;
    for (const std::int32_t id : ids) held += (held.empty() ? "" : ", ") + std::to_string(id);
    fatal({"", "!!! No saved state for freq_id" + fmt_i(freq_id, 10) + " in " + file + " (it holds " +
                   (held.empty() ? std::string("none") : "the saved states of freq_id " + held) + "), stopping. !!!",
           ""});
}

// Places `in` after the id of the section of point `freq_id`: the search reads on from where the
// previous one stopped (the points of a continuation mostly come in the order they were saved) and,
// when the section is not ahead, from the start of the stream up to there, so that the points may
// come in any order. skip(id) passes over the rest of another point's section. Stops when no section
// is the point's, naming the points the stream holds.
template <class Skip>
void find_section(InFile& in, std::int32_t freq_id, Skip skip) {
    const std::size_t from = in.tell();
    std::vector<std::int32_t> ids;
    std::int32_t id = 0;
    while (next_section(in, id)) {
        if (id == freq_id) return;
        ids.push_back(id);
        skip(id);
    }
    if (from > 0) {
        in.seek(0);
        std::vector<std::int32_t> before;
        while (in.tell() < from && next_section(in, id)) {
            if (id == freq_id) return;
            before.push_back(id);
            skip(id);
        }
        ids.insert(ids.begin(), before.begin(), before.end());
    }
    no_section(in.name(), freq_id, ids);
}

void save_record(zirta_global& g, RunFiles& files, int32 t, int32 t0, double& initial_snow_density,
                 double& snow_porosity) {
    if (t == t0) {
        ByteSink id;
        id.i32(g.freq_id);
        files.temp_soil.write(id.b.data(), id.b.size());
        files.temp_times.write(id.b.data(), id.b.size());
    }
    const char* marker = (t == g.iend) ? "endr" : "loop";

    ByteSink block;
    block.b.reserve(static_cast<std::size_t>(carry_block_bytes(g.nnodes, g.ntot)));
    block_items(block, g, t, initial_snow_density, snow_porosity);
    ByteSink handover;
    SavedRun run = run_of(g);
    handover_items(handover, g, run);
    block.i32(static_cast<int32>(handover.b.size()));
    block.b += handover.b;
    block.txt(marker, marker_bytes);
    files.temp_soil.write(block.b.data(), block.b.size());

    ByteSink stamp;
    for (int32 j = met_col::year; j <= met_col::minute; ++j) stamp.r64(g.met(t, j));
    stamp.txt(marker, marker_bytes);
    files.temp_times.write(stamp.b.data(), stamp.b.size());

    for (const OutFile* f : {&files.temp_soil, &files.temp_times})
        if (!f->ok()) fatal({"", "!!! Error writing carry-over file " + f->name() + ", stopping. !!!", ""});
}

std::int32_t read_times(zirta_global& g, RunFiles& files, SavedTimes& TIMEO) {
    InFile& in = files.ro_times;
    unsigned char e[times_entry_bytes];
    find_section(in, g.freq_id, [&](std::int32_t id) {  // another point's stamps
        for (std::int32_t j = 1;; ++j)
            if (next_times_entry(in, e, id, j) == Marker::endr) break;
    });
    const std::int32_t id = g.freq_id;
    for (std::int32_t k = 1;; ++k) {
        const Marker m = next_times_entry(in, e, id, k);
        ByteSource src{e};
        for (int32 j = met_col::year; j <= met_col::minute; ++j) src.r64(TIMEO(k, j));
        if (!valid_time_stamp(TIMEO(k, met_col::year), TIMEO(k, met_col::day), TIMEO(k, met_col::hour),
                              TIMEO(k, met_col::minute)))
            damaged(in.name(), id, k, "saved time out of its domain");
        if (m == Marker::endr || k == max_saved_times) return k;
    }
}

// A continuation is the run it continues: the header values of its meteorological file that the
// saved state was stepped with, and its point's position (the sun it was stepped under), are this
// run's; one that differs stops, naming both.
void check_saved_run(const zirta_global& g, const SavedRun& saved, const std::string& met_file,
                     const std::string& file, std::int32_t id, std::int32_t j) {
    const auto stop_on = [&](const std::string& what) {
        fatal({"", "!!! Carry-over file " + file + ", saved record" + fmt_i(j, 3) + " of freq_id" + fmt_i(id, 10) +
                       ": " + what + ", stopping. !!!",
               ""});
    };
    struct Header {
        const char* what;
        double saved, now;
        const char* unit;
    };
    for (const Header& h : {Header{"the missing-value flag", saved.mflag, g.mflag, ""},
                            Header{"the record length (timstep)", saved.timstep, g.timstep, " h"},
                            Header{"the time offset", saved.timeoffset, g.timeoffset, " h"}})
        if (!same_bits(h.saved, h.now))
            stop_on("the run it saved had " + std::string(h.what) + " " + message_real(h.saved) + h.unit +
                    ", this run's meteorological file " + met_file + " has " + message_real(h.now) + h.unit +
                    ": a continuation goes on with the header values of the run it continues");
    if (!same_bits(saved.lat, g.lat) || !same_bits(saved.mlong, g.mlong))
        stop_on("the run it saved lay at latitude " + message_real(saved.lat) + ", longitude " +
                message_real(saved.mlong) + ", this run's block of point id " + std::to_string(g.vitd_index) + " in " +
                met_file + " at latitude " + message_real(g.lat) + ", longitude " + message_real(g.mlong) +
                ": a continuation goes on under the sun of the run it continues");
}

void restore_record(zirta_global& g, RunFiles& files, int32 k, double& initial_snow_density, double& snow_porosity) {
    InFile& in = files.ro_soil;
    std::vector<unsigned char> buf;
    find_section(in, g.freq_id, [&](std::int32_t id) {  // another point's blocks
        Layout layout = Layout::current;
        std::size_t handover = 0;
        for (std::int32_t j = 1;; ++j)
            if (next_block(in, buf, id, j, layout, handover) == Marker::endr) break;
    });
    const std::int32_t id = g.freq_id;
    bool restored = false;
    std::int32_t j = 0;
    for (;;) {
        ++j;
        Layout layout = Layout::current;
        std::size_t handover = 0;
        const Marker m = next_block(in, buf, id, j, layout, handover);
        if (j == k) {
            ByteSource src{buf.data()};
            block_items(src, g, g.oldpos, initial_snow_density, snow_porosity, layout);
            // An older block: the stores lie over the cover of the record saved, as they do
            // whenever that record's foliage stood above the snow.
            if (layout == Layout::without_held_cover) g.lowveg.held_cover = g.sigfl;
            handover_fallbacks(g);
            SavedRun run = run_of(g);  // (a block without it: the run's own)
            int versions = 0;
            if (handover > 0) {
                ByteSource h{buf.data(), handover, buf.size() - marker_bytes};
                handover_items(h, g, run);
                // A hand-over ends where one of its versions ends, or holds all of them (and more of a
                // later program, passed over).
                if (h.ended && !h.at_version_end)
                    damaged(in.name(), id, j,
                            "hand-over of " + std::to_string(h.end - handover) + " bytes cut short inside its items");
                versions = h.versions;
            }
            g.steps.cover_type_before = g.steps.cover_type;
            check_saved_run(g, run, files.met_file, in.name(), id, j);
            const std::string fault = domain_fault(g, g.oldpos, initial_snow_density, snow_porosity, versions);
            if (!fault.empty()) damaged(in.name(), id, j, fault);
            const auto user_value_fault = [&](const std::string& where, const std::string& f) {
                if (!f.empty())
                    fatal({"", "!!! Carry-over file " + in.name() + ", saved record" + fmt_i(j, 3) + " of freq_id" +
                                   fmt_i(id, 10) + " (" + where + "): " + f + ", stopping. !!!",
                           ""});
            };
            user_value_fault("low vegetation", low_vegetation_fault(g));
            for (int32 c = 1; c <= n_canopy_layers; ++c)
                user_value_fault("canopy layer " + std::to_string(c), canopy_layer_fault(g, c));
            for (std::int32_t i = 1; i <= g.nnodes; ++i) set_soil_law(g, i);
            restored = true;
        }
        if (m == Marker::endr || j == max_saved_times) break;
    }
    if (!restored)
        fatal({"", "!!! " + in.name() + " holds" + fmt_i(j, 3) + " saved records for freq_id" + fmt_i(g.freq_id, 10) +
                       ", record" + fmt_i(k, 3) + " requested, stopping. !!!",
               ""});
}

}  // namespace

std::int64_t carry_handover_bytes(zirta_global& g) {
    ByteSink handover;
    SavedRun run = run_of(g);
    handover_items(handover, g, run);
    return 4 + static_cast<std::int64_t>(handover.b.size());
}

std::int32_t read_old_data(zirta_global& g, RunFiles& files, std::int32_t mode, std::int32_t k, std::int32_t t0,
                           double& initial_snow_density, double& snow_porosity, SavedTimes& TIMEO) {
    switch (mode) {
        case 1: restore_record(g, files, k, initial_snow_density, snow_porosity); return 0;
        case 2: save_record(g, files, k, t0, initial_snow_density, snow_porosity); return 0;
        case 3: return read_times(g, files, TIMEO);
        default: return 0;
    }
}

}  // namespace zirta
