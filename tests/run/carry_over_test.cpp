#include "run/carry_over.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/fatal.hpp"
#include "state/soil_columns.hpp"
#include "state/zero_vars.hpp"

using namespace zirta;

namespace {

// Every saved item of a point, visited by name: the test's own list, independent of the code's.
// f(double&) / i(int32&) / t(Text<2>&) see them in any order; `row` is the record row.
struct Items {
    std::function<void(double&)> f;
    std::function<void(int32&)> i;
    std::function<void(Text<2>&)> t;
};

// The hand-over, after the stores' cover: what a record hands to the next beyond the items before it.
void visit_handover(zirta_global& g, const Items& v) {
    v.f(g.vsfrozen);
    // What the time steps keep from one record to the next, after its mark (1 where saved).
    for (int32* x : {&g.steps.memory_handed_on, &g.steps.FIRST_TIME, &g.steps.FIRST_SNOW, &g.steps.water_FIRST_SNOW, &g.icase, &g.icaseo}) v.i(*x);
    v.f(g.dsnow);
    v.f(g.hm);
    v.f(g.newsd);
    v.f(g.uaf);
    RecordStepMemory& m = g.record_step;
    v.i(m.NTEMP);
    for (double* x : {&m.AIRO, &m.TOTICE, &m.TCUM, &m.INFL_CUM, &m.KLHTOP, &m.KLHTOPI, &m.S2I, &m.THETAI, &m.R, &m.R1,
                      &m.R2, &m.B, &m.B1, &m.B2, &m.B3, &m.evap_limit, &m.supply_at_melting, &m.thaw_sink, &m.sigfl_c,
                      &m.km_c, &m.sphm_c, &m.foliage_vapour_c, &m.deltat_c})
        v.f(*x);
    for (int32 n = 1; n <= g.ntot; ++n)
        for (ColumnArray* a : {&m.STCALC, &m.heave_ice, &m.flowu_c, &m.flowl_c, &m.fv1_c, &m.vin_c, &m.source_c,
                               &m.sink_c, &m.sinkr_c, &m.grthcond_c, &m.grspheat_c})
            v.f((*a)(n));
    SnowpackMemory& p = g.snowpack;
    for (double* x : {&p.SD, &p.RHO, &p.SWE, &p.SDOLD, &p.MAXWET, &p.MAXWETOLD, &p.VD, &p.VW, &p.TOTTIM, &p.TEMPHIST,
                      &p.PHIE, &p.SWI, &p.RAIN2, &p.DEND, &p.SPH, &p.N, &p.D, &p.KAPPA, &p.XF, &p.WATERHELD, &p.DCOLD,
                      &p.drained_ahead})
        v.f(*x);
    for (int32* x : {&p.TIMS, &p.TIMESTP, &p.SMWAVES}) v.i(*x);
    for (int32 w = 1; w <= std::clamp(p.SMWAVES, 0, max_waves); ++w)
        for (int32 c = 1; c <= n_wave_cols; ++c) v.f(p.WAVE(w, c));
    for (double* x : {&g.lowveg.INTERCO, &g.lowveg.INTERC1O, &g.lowveg.air_gain, &g.lowveg.ground_precip,
                      &g.lowveg.ground_precip2, &g.stll, &g.stls, &g.lowveg.air_rate_o})
        v.f(*x);
    int32 air_snow = g.lowveg.air_snow ? 1 : 0;
    v.i(air_snow);
    g.lowveg.air_snow = air_snow != 0;
    LeafOptics& o = g.canopy.optics;
    for (int32 k = 1; k <= 3; ++k)
        for (auto* a : {&o.EPSC, &o.ALP, &o.RHO, &o.TAU, &o.CLUMP}) v.f((*a)(k));
    for (int32 k = 1; k <= 4; ++k) v.f(o.PSI(k));
    v.i(g.steps.cover_type);
    v.f(g.gap_fill_albedo);
    // The run it was saved by (saved from the run's values, compared with the continuation's, never
    // restored into them) and the snowpack's water ledger of the record.
    double run[] = {g.mflag, g.timstep, g.timeoffset, g.lat, g.mlong};
    for (double& x : run) v.f(x);
    SnowWaterBudget& b = g.snowpack.budget;
    for (double* x : {&b.store_before, &b.store_after, &b.snowfall, &b.rain, &b.outflow, &b.frozen_out, &b.sublimation,
                      &b.erosion, &b.measured, &b.zeroing, &b.empty_outflow, &b.rounding, &b.melt})
        v.f(*x);
}

void visit_saved(zirta_global& g, int32 row, const Items& v) {
    v.f(g.deltati); v.i(g.stepi); v.f(g.deltat); v.i(g.step); v.i(g.refn);
    for (double* x : {&g.albedo, &g.emis, &g.sgralbedo, &g.sgremis, &g.hpond, &g.gwl, &g.isurfoldg, &g.isurfoldf,
                      &g.hi, &g.hsaccum, &g.toptemp, &g.ptemp, &g.iheightn, &g.vsmelt, &g.vimelt, &g.km, &g.sphm,
                      &g.atopf, &g.refreeze, &g.isigfl, &g.ihfol, &g.iepf, &g.ifola, &g.ilail, &g.ftemp, &g.storll,
                      &g.storls, &g.hfol, &g.hfol_tot, &g.lail, &g.epf, &g.sigfl, &g.albf, &g.fola, &g.zh, &g.isigfh})
        v.f(*x);
    for (int32 j = 1; j <= 15; ++j) v.f(g.sn_stat(j));
    for (int32 j = 1; j <= 2; ++j) v.i(g.sn_istat(j));
    for (int32* x : {&g.veg_flagl, &g.vegl_type, &g.iseason, &g.veg_flagh, &g.vegh_type}) v.i(*x);
    for (int32 k = 1; k <= 3; ++k) {
        for (Real3* a : {&g.ifoliage_type, &g.iclump, &g.irho, &g.itau, &g.ialp, &g.ieps, &g.ilai, &g.laif, &g.dzveg})
            v.f((*a)(k));
        v.f(g.canopy_temp(k, row));
        for (int32 j = 1; j <= 5; ++j) v.f(g.avect(j, k));
    }
    for (int32 j = 1; j <= 6; ++j) v.f(g.stor(j));
    for (int32 n = 1; n <= g.nnodes; ++n) {
        v.t(g.node_type(n));
        v.i(g.ntype(n));
        for (RealN* a : {&g.soil_moist, &g.nzi, &g.nz, &g.delzsi, &g.delzs, &g.grthcond, &g.grspheat, &g.frl, &g.frh,
                         &g.sinkr, &g.pheadmin})
            v.f((*a)(n));
        for (int32 j = 1; j <= 25; ++j) v.f(g.nsoilp(n, j));
    }
    for (int32 n = 1; n <= g.ntot; ++n)
        for (RealC* a : {&g.stt, &g.phead, &g.ice, &g.wvc, &g.vin, &g.flowu, &g.flowl, &g.fv1, &g.source, &g.sink,
                         &g.khl, &g.khu, &g.too, &g.phoo, &g.ioo, &g.woo, &g.smoo})
            v.f((*a)(n));
    for (int32 j = 1; j <= n_forcing; ++j) v.f(g.dmet1(row, j));
    for (int32 j = 1; j <= n_met_cols; ++j) v.f(g.met(row, j));
    v.f(g.lowveg.held_cover);
    visit_handover(g, v);
}

// Bytes of a block of nnodes soil nodes and ntot column nodes without its hand-over, and of the
// hand-over of g (its byte count and its items).
std::size_t fixed_block_bytes(int32 nnodes, int32 ntot) { return 1292 + 294 * nnodes + 136 * ntot; }
std::size_t handover_bytes(zirta_global& g) {
    std::size_t n = 4;
    visit_handover(g, {[&](double&) { n += 8; }, [&](int32&) { n += 4; }, [&](Text<2>&) { n += 2; }});
    return n;
}

std::unique_ptr<zirta_global> point(int32 nnodes, int32 rows) {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, rows);
    g->nnodes = nnodes;
    g->ntot = nnodes + 2;
    g->istart = 1;
    g->iend = rows;
    g->oldpos = 1;
    g->freq_id = 7;
    g->timstep = 1.0;  // h
    // The user's low-vegetation and canopy layer values not given, as the per-point reset leaves them.
    g->isigfl = g->iepf = g->ifola = g->ihfol = 999.0;
    for (Real3* a : {&g->ifoliage_type, &g->ilai, &g->iclump, &g->idzveg, &g->irho, &g->itau, &g->ialp, &g->ieps})
        a->fill(999.0);
    return g;
}

// Distinct values in every saved item of record `row` (seeded so two fills differ).
void fill_distinct(zirta_global& g, int32 row, double seed) {
    double x = seed;
    int32 n = static_cast<int32>(seed * 1000);
    visit_saved(g, row, {[&](double& d) { d = (x += 1.25); }, [&](int32& i) { i = ++n; },
                         [&](Text<2>& t) { t = (++n % 2 == 0) ? "SN" : "CL"; }});
}

// Puts the items the restore checks within their domains, keeping them distinct where they can be.
void make_plausible(zirta_global& g, int32 row) {
    g.stepi = 4;  // base sub-steps of 900 s in the hour, the current ones a quarter of them (under a cover)
    g.deltati = 900.0;
    g.step = 16;
    g.deltat = 225.0;
    g.refn = 3;
    // A grid of uneven spacing (node 1 deepest), the ice-free thicknesses the nodes' shares of it, some
    // nodes heaved and the elevations below them displaced by it.
    const int32 n = g.nnodes;
    const auto gap = [](int32 k) { return 0.0625 + 0.0078125 * k; };  // m, from node k to node k + 1
    for (int32 i = n; i >= 1; --i) g.nzi(i) = i == n ? 0.0 : g.nzi(i + 1) - gap(i);
    for (int32 i = 1; i <= n; ++i) {
        g.delzsi(i) = n < 2 ? 0.1 : i == 1 ? gap(1) : i == n ? gap(n - 1) : 0.5 * (gap(i - 1) + gap(i));
        g.delzs(i) = g.delzsi(i) + 0.001953125 * (i % 3);
    }
    double shift = 0.0;
    for (int32 i = n; i >= 1; --i) {
        if (i < n) shift -= 0.5 * ((g.delzs(i + 1) - g.delzsi(i + 1)) + (g.delzs(i) - g.delzsi(i)));
        g.nz(i) = g.nzi(i) + shift;
    }
    g.vegl_type = 1;
    g.vegh_type = 2;
    for (int32 n = 1; n <= g.nnodes; ++n) {
        g.ntype(n) = 1 + n % 30;
        g.soil_moist(n) = 0.001 * n;
        g.ice(n) = 0.002 * n;
        g.nsoilp(n, soil_col::density) = 1.0 + 0.0078125 * n;
        g.nsoilp(n, soil_col::porosity) = 0.3 + 0.00390625 * n;
        g.nsoilp(n, soil_col::theta_r) = 0.01 + 0.0009765625 * n;
        g.nsoilp(n, soil_col::theta_s) = 0.35 + 0.00390625 * n;
    }
    for (int32 n = 1; n <= g.ntot; ++n) {
        g.stt(n) = 250.0 + 0.125 * n;
        g.too(n) = 260.0 + 0.125 * n;
    }
    g.toptemp = 270.5;  // top, precipitation, foliage and canopy temperatures (K)
    g.ptemp = 271.25;
    g.ftemp = 272.75;
    for (int32 k = 1; k <= 3; ++k) g.canopy_temp(k, row) = 265.0 + 0.5 * k;
    g.hsaccum = 0.1875;
    g.hi = 0.0625;
    g.hm = 0.25;
    g.vsmelt = 0.0078125;  // melt water handed on, of it the ice of a pack too thin to stay (m)
    g.vsfrozen = 0.0003125;
    g.vimelt = 0.00390625;
    // The pack as it keeps itself (depths cm, water cm of water, densities g/cm³) and its saved copy,
    // and the water ledger of the record that let the melt water out.
    SnowpackMemory& p = g.snowpack;
    p.SD = 18.75;
    p.RHO = 0.3125;
    p.SWE = 5.625;
    p.SDOLD = 19.5;
    p.MAXWET = 2.5;
    p.MAXWETOLD = 2.25;
    p.VD = p.VW = 0.0000625;
    p.TOTTIM = 7200.0;
    p.TEMPHIST = 1.5;
    p.PHIE = 0.625;
    p.SWI = 0.0625;
    p.RAIN2 = 0.125;
    p.DEND = 0.25;
    p.SPH = 0.75;
    p.XF = 1.5;
    p.WATERHELD = 0.15625;
    p.D = 0.05;
    p.KAPPA = 1.5;
    const double stat[15] = {p.SDOLD, p.SD, p.RHO, p.MAXWET, p.MAXWETOLD, p.VD, p.VW, p.TOTTIM,
                             p.TEMPHIST, p.PHIE, p.SWI, p.SWE, p.RAIN2, p.DEND, p.SPH};
    for (int32 k = 1; k <= 15; ++k) g.sn_stat(k) = stat[k - 1];
    SnowWaterBudget& b = p.budget;
    b = SnowWaterBudget{};
    b.store_after = p.SWE + p.RAIN2;
    b.outflow = 100.0 * g.vsmelt;
    b.frozen_out = 100.0 * g.vsfrozen;
    b.store_before = b.store_after + b.outflow;
    // The record's forcing row, each value within the bounds of its meteorological column.
    const double forcing[] = {300.25, 280.5, 2.5, 275.65, 80.5, 0.0005, 0.0, 45.5, 150.25, 150.0, 850.5, 300.5, 270.5};
    for (int32 s = 1; s <= n_forcing; ++s) g.dmet1(row, s) = forcing[s - 1];
    g.albedo = 0.3125;
    g.emis = 0.9375;
    // The record's meteorological values, each within its column's bounds.
    const double typical[] = {850.5, 5.25, 80.5, 2.5,   180.5, 0.5,   2,     0.25,  1,     0.5,   1.5,
                              6,     0.25, 3.5,  3,     0.125, 8.5,   5,     400.5, 300.5, 100.5, 80.5,
                              300.25, 350.5, 45.5, 180.25, 0.375, 275.5, 0.03125, 20.5, 0.125};
    for (int32 c = met_col::pressure; c <= n_met_cols; ++c) g.met(row, c) = typical[c - met_col::pressure];
    g.isigfl = 0.625;  // low-vegetation values
    g.iepf = 0.96875;
    g.ifola = 0.8125;
    g.ihfol = 0.375;
    for (int32 k = 1; k <= 3; ++k) {  // canopy layer values
        g.ifoliage_type(k) = k;
        g.ilai(k) = 1.0 + 0.25 * k;
        g.iclump(k) = 0.5 + 0.125 * k;
        g.irho(k) = 0.0625 * k;
        g.itau(k) = 0.03125 * k;
        g.ialp(k) = 0.75 + 0.0625 * k;
        g.ieps(k) = 0.9 + 0.03125 * k;
    }
    g.met(row, met_col::year) = 2005;
    g.met(row, met_col::day) = 100;
    g.met(row, met_col::hour) = 12;
    g.met(row, met_col::minute) = 30;
    g.lowveg.held_cover = 0.5625;
    // The time steps' memory: handed on, past the first record, under a pack with foliage above it.
    g.steps.memory_handed_on = g.steps.FIRST_TIME = g.steps.FIRST_SNOW = g.steps.water_FIRST_SNOW = 1;
    g.icase = 3;
    g.icaseo = 1;
    g.record_step.NTEMP = g.ntot;
    g.snowpack.TIMS = 5;
    g.snowpack.TIMESTP = 360;
    g.snowpack.SMWAVES = 2;
    // The newest wave's frozen part arrives at 2.1e17 of the pack's time units (the season's record
    // 2424 under the bare example's pack), far beyond the size of any other value of a state.
    g.snowpack.WAVE(2, WAVE_FROZEN) = 2.1431951907342698e17;
    g.sn_istat(1) = 5;
    g.sn_istat(2) = 2;
    g.lowveg.air_snow = true;
    g.steps.cover_type = 5;
    g.gap_fill_albedo = 0.25;
}

struct Streams {
    RunFiles files;
    Streams() {
        files.temp_soil.open_in_memory("temp_soil.dat");
        files.temp_times.open_in_memory("temp_times.dat");
    }
    // Feeds what was written back as the files a continuation reads.
    void reopen_for_reading() {
        files.ro_soil.open_in_memory(files.temp_soil.memory(), "zirta_ro_soil.dat");
        files.ro_times.open_in_memory(files.temp_times.memory(), "zirta_ro_times.dat");
    }
};

// Saves the last records of a point as the steps do: t0 = max(istart, iend - 14).
void save_point(zirta_global& g, RunFiles& files) {
    double isd = 550.0, por = 0.475;
    SavedTimes T{};
    const int32 t0 = std::max(g.istart, g.iend - 14);
    const double held_cover = g.lowveg.held_cover;  // the point's own
    for (int32 t = t0; t <= g.iend; ++t) {
        make_plausible(g, t);
        g.lowveg.held_cover = held_cover;
        g.met(t, met_col::year) = 2001.0;
        g.met(t, met_col::day) = 1.0 + t / 24;
        g.met(t, met_col::hour) = t % 24;
        g.met(t, met_col::minute) = 0.0;
        for (int32 n = 1; n <= g.nnodes; ++n) g.stt(n) = 280.0;
        g.stt(1) = 250.0 + t;  // tells the records apart
        read_old_data(g, files, 2, t, t0, isd, por, T);
    }
}

std::int32_t le32(const std::string& b, std::size_t off) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[off + k])) << (8 * k);
    return static_cast<std::int32_t>(v);
}
double le64(const std::string& b, std::size_t off) {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[off + k])) << (8 * k);
    return std::bit_cast<double>(v);
}

}  // namespace

TEST(CarryOver, SectionOfTheLastFifteenRecordsHasTheExactSize) {
    for (int32 n : {60, 1, 100}) {
        SCOPED_TRACE(n);
        auto g = point(n, 40);
        Streams s;
        save_point(*g, s.files);  // records 26..40
        const std::size_t handover = handover_bytes(*g);
        const std::size_t block = fixed_block_bytes(n, n + 2) + handover;
        const std::string& soil = s.files.temp_soil.memory();
        ASSERT_EQ(soil.size(), 4 + 15 * block);
        if (n == 60) {
            EXPECT_EQ(soil.size(), 4u + 15u * (27364u + handover));
        }
        EXPECT_EQ(le32(soil, 0), 7);
        for (int b = 0; b < 15; ++b) {
            // The hand-over's byte count before its items, and the end marker after them.
            EXPECT_EQ(static_cast<std::size_t>(le32(soil, 4 + b * block + fixed_block_bytes(n, n + 2) - 4)),
                      handover - 4);
            EXPECT_EQ(soil.substr(4 + (b + 1) * block - 4, 4), b == 14 ? "endr" : "loop");
        }
        const std::string& times = s.files.temp_times.memory();
        ASSERT_EQ(times.size(), 4u + 15u * 36u);
        EXPECT_EQ(le64(times, 4 + 2 * 36 + 16), 4.0);  // hour of record 28 (day 2, 4:00)
        EXPECT_EQ(times.substr(4 + 14 * 36 + 32, 4), "endr");
    }
    auto g = point(5, 10);  // a point of 10 records saves all of them
    Streams s;
    save_point(*g, s.files);
    EXPECT_EQ(s.files.temp_times.memory().size(), 4u + 10u * 36u);
}

TEST(CarryOver, ItemsSitAtTheirByteOffsets) {
    auto g = point(2, 1);
    g->deltati = 1.5;
    g->stepi = 11;
    g->nnodes = 2;
    g->ntot = 4;
    g->hsaccum = 0.25;
    g->sn_istat(1) = -3;
    g->veg_flagl = 1;
    g->zh = 12.5;
    g->ifoliage_type(1) = 4.0;
    g->stor(1) = 0.125;
    g->node_type(1) = "CL";
    g->ntype(1) = 9;
    g->soil_moist(1) = 0.3;
    g->stt(1) = 271.0;
    g->smoo(4) = 0.0625;
    g->dmet1(1, forcing_slot::solar) = 333.0;
    g->met(1, met_col::aerosol) = 0.75;
    g->lowveg.held_cover = 0.4375;
    double isd = 550.0, por = 0.475;
    SavedTimes T{};
    Streams s;
    read_old_data(*g, s.files, 2, 1, 1, isd, por, T);
    const std::string& b = s.files.temp_soil.memory();
    const std::size_t o = 4;  // after the point's freq_id
    ASSERT_EQ(b.size(), o + fixed_block_bytes(2, 4) + handover_bytes(*g));
    EXPECT_EQ(le64(b, o + 0), 1.5);
    EXPECT_EQ(le32(b, o + 8), 11);
    EXPECT_EQ(le32(b, o + 24), 2);
    EXPECT_EQ(le32(b, o + 28), 4);
    EXPECT_EQ(le64(b, o + 108), 0.25);   // hsaccum
    EXPECT_EQ(le64(b, o + 116), 550.0);  // initial snow density
    EXPECT_EQ(le64(b, o + 196), 0.475);  // snow porosity
    EXPECT_EQ(le32(b, o + 324), -3);
    EXPECT_EQ(le32(b, o + 332), 1);
    EXPECT_EQ(le64(b, o + 472), 12.5);
    EXPECT_EQ(le64(b, o + 488), 4.0);
    EXPECT_EQ(le64(b, o + 848), 0.125);
    EXPECT_EQ(b.substr(o + 896, 2), "CL");
    EXPECT_EQ(le32(b, o + 898), 9);
    EXPECT_EQ(le64(b, o + 902), 0.3);
    const std::size_t col = o + 896 + 294 * 2;
    EXPECT_EQ(le64(b, col), 271.0);
    EXPECT_EQ(le64(b, col + 136 * 3 + 16 * 8), 0.0625);  // smoo of node 4, the last item of the node
    EXPECT_EQ(le64(b, col + 136 * 4), 333.0);
    EXPECT_EQ(le64(b, col + 136 * 4 + 104 + 34 * 8), 0.75);
    EXPECT_EQ(le64(b, col + 136 * 4 + 104 + 280), g->lowveg.held_cover);  // the stores' cover
    EXPECT_EQ(static_cast<std::size_t>(le32(b, col + 136 * 4 + 104 + 288)), handover_bytes(*g) - 4);  // hand-over
    EXPECT_EQ(b.substr(b.size() - 4), "endr");
}

TEST(CarryOver, SaveResetRestoreGivesBackEveryItem) {
    auto saved = point(37, 5);
    fill_distinct(*saved, 5, 0.5);
    make_plausible(*saved, 5);
    saved->nnodes = 37;
    saved->ntot = 39;
    saved->freq_id = 42;
    double isd = 612.5, por = 0.33;
    SavedTimes T{};
    Streams s;
    read_old_data(*saved, s.files, 2, 5, 5, isd, por, T);  // t0 = t = iend: one block, "endr"
    s.reopen_for_reading();

    auto g = point(0, 20);  // a new run: reset state, fresh rows
    g->ntot = 0;
    g->freq_id = 42;
    double isd2 = 0, por2 = 0;
    EXPECT_EQ(read_old_data(*g, s.files, 3, 0, 15, isd2, por2, T), 1);
    EXPECT_EQ(T(1, 1), saved->met(5, met_col::year));
    EXPECT_EQ(T(1, 4), saved->met(5, met_col::minute));
    read_old_data(*g, s.files, 1, 1, 15, isd2, por2, T);
    EXPECT_EQ(isd2, 612.5);
    EXPECT_EQ(por2, 0.33);
    EXPECT_EQ(g->nnodes, 37);
    EXPECT_EQ(g->ntot, 39);
    std::vector<double> want_f, got_f;
    std::vector<int32> want_i, got_i;
    std::vector<std::string> want_t, got_t;
    visit_saved(*saved, 5, {[&](double& d) { want_f.push_back(d); }, [&](int32& i) { want_i.push_back(i); },
                            [&](Text<2>& t) { want_t.push_back(t.str()); }});
    visit_saved(*g, 1, {[&](double& d) { got_f.push_back(d); }, [&](int32& i) { got_i.push_back(i); },
                        [&](Text<2>& t) { got_t.push_back(t.str()); }});  // record values land in row oldpos
    ASSERT_EQ(got_f.size(), want_f.size());
    for (std::size_t k = 0; k < want_f.size(); ++k) EXPECT_EQ(std::bit_cast<std::uint64_t>(got_f[k]),
                                                              std::bit_cast<std::uint64_t>(want_f[k])) << k;
    EXPECT_EQ(got_i, want_i);
    EXPECT_EQ(got_t, want_t);
}

// A saved canopy layer or low-vegetation value outside its domain stops the restore as the input
// file's would, naming the file, the saved record and the layer (a low-vegetation emissivity of 11
// ran with the foliage at 11 times a black body's longwave).
TEST(CarryOver, RestoredUserValueOutsideItsDomainStops) {
    struct Case { std::function<void(zirta_global&)> spoil; std::string want; };
    const std::string record = "!!! Carry-over file zirta_ro_soil.dat, saved record  1 of freq_id         7 ";
    for (const Case& c : {
             Case{[](zirta_global& g) { g.ieps(2) = 11.0; },
                  record + "(canopy layer 2): emissivity 11 is outside 0.9 to 1 (999: the class default), "
                           "stopping. !!!"},
             Case{[](zirta_global& g) { g.iepf = 11.0; },
                  record + "(low vegetation): emissivity 11 is outside 0.9 to 1 (999: the class default), "
                           "stopping. !!!"},
             Case{[](zirta_global& g) { g.isigfl = -0.5; },
                  record + "(low vegetation): fractional cover -0.5 is outside 0 to 1 (999: the class default), "
                           "stopping. !!!"},
             Case{[](zirta_global& g) { g.ifola = 1999.0; },
                  record + "(low vegetation): foliage absorptivity 1999 is outside 0 to 1 (999: the class default), "
                           "stopping. !!!"},
             Case{[](zirta_global& g) { g.ihfol = 200.0; },
                  record + "(low vegetation): height (m) 200 is outside 0 to 116 (999: the class default), "
                           "stopping. !!!"},
         }) {
        SCOPED_TRACE(c.want);
        auto saved = point(3, 1);
        make_plausible(*saved, 1);
        c.spoil(*saved);
        double isd = 550.0, por = 0.475;
        SavedTimes T{};
        Streams s;
        read_old_data(*saved, s.files, 2, 1, 1, isd, por, T);
        s.reopen_for_reading();
        auto g = point(0, 5);
        try {
            read_old_data(*g, s.files, 1, 1, 15, isd, por, T);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& e) {
            ASSERT_EQ(e.lines.size(), 3u);
            EXPECT_EQ(e.lines[1], c.want);
        }
    }
}

TEST(CarryOver, SearchPassesOverOtherPointsAndRestoresTheChosenBlock) {
    Streams s;
    auto a = point(3, 40);
    a->freq_id = 101;
    save_point(*a, s.files);
    auto b = point(8, 12);  // fewer records: 12 blocks, other node counts
    b->freq_id = 202;
    save_point(*b, s.files);
    s.reopen_for_reading();

    auto g = point(0, 20);
    g->freq_id = 202;
    SavedTimes T{};
    double isd = 0, por = 0;
    EXPECT_EQ(read_old_data(*g, s.files, 3, 0, 15, isd, por, T), 12);
    EXPECT_EQ(T(12, 3), 12.0);
    EXPECT_EQ(T(13, 3), 0.0);  // rows beyond the entries read keep their values
    read_old_data(*g, s.files, 1, 12, 15, isd, por, T);
    EXPECT_EQ(g->nnodes, 8);
    EXPECT_EQ(g->stt(1), 262.0);  // record 12 of point B

    // Block 15 of a full section is the point's last saved record.
    Streams s2;
    save_point(*a, s2.files);
    s2.reopen_for_reading();
    auto h = point(0, 20);
    h->freq_id = 101;
    read_old_data(*h, s2.files, 1, 15, 15, isd, por, T);
    EXPECT_EQ(h->stt(1), 290.0);
    EXPECT_EQ(h->met(1, met_col::hour), 16.0);  // record 40: day 2, 16:00
}

// Blocks end with the cover over which the low vegetation's stores lie and the hand-over: a
// continuation spreads the restored stores as one run would (it took them as lying over the record's
// cover, or over none at all), and its first record takes what the record before handed on. Blocks
// written before either was saved are still read: their stores lie over the saved record's cover,
// and the items a hand-over lacks take their fallbacks (the melt water is all liquid). A hand-over
// longer than the reader knows is passed over; one that ends where none of its versions ends (the
// melt water's ice alone; with the time steps' memory; with the run it was saved by and the pack's
// water ledger) is cut short, and stops.
TEST(CarryOver, StoresCoverAndHandOverAreCarriedAndOlderBlocksAreRead) {
    auto a = point(3, 5), b = point(6, 5);
    a->freq_id = 101;
    b->freq_id = 202;
    a->sigfl = 0.5;
    b->sigfl = 0.75;
    a->lowveg.held_cover = 0.25;  // the stores still lie over the cover of an earlier record
    b->lowveg.held_cover = 0.625;
    Streams s;
    save_point(*a, s.files);
    save_point(*b, s.files);
    // Bytes of the latest version's own items: the run's header values and position, the ledger.
    constexpr std::size_t run_and_ledger = 8 * (5 + 13);
    enum class Kind { current, without_run, melt_ice_only, without_handover, without_held_cover, longer_handover,
                      empty_handover, cut_after_flags, cut_inside_run };
    // The two sections with each block's end laid out as `kind` has it.
    const auto layout = [&](Kind kind) {
        const std::string& soil = s.files.temp_soil.memory();
        std::string out;
        std::size_t pos = 0;
        for (auto* g : {a.get(), b.get()}) {
            out += soil.substr(pos, 4);
            pos += 4;
            const std::size_t fixed = fixed_block_bytes(g->nnodes, g->ntot), block = fixed + handover_bytes(*g);
            for (int k = 0; k < 5; ++k, pos += block) {
                const std::string items = soil.substr(pos, fixed - 12), cover = soil.substr(pos + fixed - 12, 8);
                const std::string handover = soil.substr(pos + fixed, block - fixed - 4);  // its items
                // The hand-over's first `kept` bytes of items, then `extra` bytes it does not know.
                const auto kept = [&](std::size_t n, std::size_t extra = 0) {
                    std::string count(4, '\0');
                    for (std::size_t k = 0, c = n + extra; k < 4; ++k, c >>= 8) count[k] = static_cast<char>(c & 0xffu);
                    return items + cover + count + handover.substr(0, n) + std::string(extra, 'x');
                };
                switch (kind) {
                    case Kind::current: out += kept(handover.size()); break;
                    case Kind::without_run: out += kept(handover.size() - run_and_ledger); break;
                    case Kind::melt_ice_only: out += kept(8); break;
                    case Kind::without_handover: out += items + cover; break;
                    case Kind::without_held_cover: out += items; break;
                    case Kind::longer_handover: out += kept(handover.size(), 16); break;
                    case Kind::empty_handover: out += kept(0); break;
                    case Kind::cut_after_flags: out += kept(28); break;
                    case Kind::cut_inside_run: out += kept(handover.size() - 8); break;
                }
                out += soil.substr(pos + block - 4, 4);
            }
        }
        EXPECT_EQ(pos, soil.size());
        return out;
    };
    struct Case {
        Kind kind;
        int32 id;
        double held, frozen;
    };
    // (The melt water handed on is 0.0078125 m, 0.0003125 m of it the ice of a pack too thin to stay.)
    for (const Case& c : {Case{Kind::current, 101, 0.25, 0.0003125}, Case{Kind::current, 202, 0.625, 0.0003125},
                          Case{Kind::longer_handover, 202, 0.625, 0.0003125},
                          Case{Kind::without_run, 101, 0.25, 0.0003125},
                          Case{Kind::melt_ice_only, 202, 0.625, 0.0003125},
                          Case{Kind::without_handover, 202, 0.625, 0.0},
                          Case{Kind::without_held_cover, 101, 0.5, 0.0},
                          Case{Kind::without_held_cover, 202, 0.75, 0.0}}) {
        SCOPED_TRACE(std::to_string(c.id) + " layout " + std::to_string(static_cast<int>(c.kind)));
        Streams r;
        r.files.ro_soil.open_in_memory(layout(c.kind), "zirta_ro_soil.dat");
        auto g = point(0, 20);
        g->freq_id = c.id;
        g->vsfrozen = 0.5;  // nonsense, which the restore replaces
        SavedTimes T{};
        double isd = 0, por = 0;
        read_old_data(*g, r.files, 1, 4, 15, isd, por, T);
        EXPECT_EQ(g->nnodes, c.id == 101 ? 3 : 6);
        EXPECT_EQ(g->stt(1), 254.0);  // record 4 of the point
        EXPECT_EQ(g->lowveg.held_cover, c.held);
        EXPECT_EQ(g->vsmelt, 0.0078125);
        EXPECT_EQ(g->vsfrozen, c.frozen);
        // The time steps' memory where the hand-over holds it; else the first record starts them afresh.
        const bool memory = c.kind == Kind::current || c.kind == Kind::longer_handover || c.kind == Kind::without_run;
        EXPECT_EQ(g->steps.memory_handed_on, memory ? 1 : 0);
        EXPECT_EQ(g->snowpack.SMWAVES, memory ? 2 : 0);
        EXPECT_EQ(g->icase, memory ? 3 : 0);
        EXPECT_EQ(g->gap_fill_albedo, memory ? 0.25 : 0.3125);  // else the saved record's albedo
        EXPECT_EQ(g->snowpack.budget.outflow, memory && c.kind != Kind::without_run ? 0.78125 : 0.0);
    }
    for (const auto& [kind, bytes] : {std::pair{Kind::empty_handover, std::string("0")},
                                      std::pair{Kind::cut_after_flags, std::string("28")},
                                      std::pair{Kind::cut_inside_run, std::to_string(handover_bytes(*a) - 12)}}) {
        SCOPED_TRACE(bytes);
        Streams r;
        r.files.ro_soil.open_in_memory(layout(kind), "zirta_ro_soil.dat");
        auto g = point(0, 20);
        g->freq_id = 101;
        SavedTimes T{};
        double isd = 0, por = 0;
        try {
            read_old_data(*g, r.files, 1, 4, 15, isd, por, T);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& stop) {
            ASSERT_EQ(stop.lines.size(), 3u);
            EXPECT_EQ(stop.lines[1], "!!! Carry-over file zirta_ro_soil.dat is damaged or truncated (hand-over of " +
                                         bytes + " bytes cut short inside its items, freq_id       101, saved record  "
                                                 "4), stopping. !!!");
        }
    }
}

TEST(CarryOver, MissingOrDamagedSavedStateStops) {
    auto saved = point(4, 3);
    Streams s;
    save_point(*saved, s.files);  // freq_id 7, records 1..3
    const std::string soil = s.files.temp_soil.memory();
    const std::string times = s.files.temp_times.memory();

    struct Case { const char* what; std::string soil, times; int32 mode, k, freq_id; const char* message; };
    std::string bad_counts = soil;
    bad_counts[4 + 24] = static_cast<char>(101);  // 101 soil nodes
    std::string bad_marker = soil;
    bad_marker[4 + fixed_block_bytes(4, 6) + handover_bytes(*saved) - 1] = 'x';
    const Case cases[] = {
        {"empty file", "", "", 3, 0, 7, "No saved state for freq_id"},
        {"no section of the point", soil, times, 3, 0, 8, "No saved state for freq_id"},
        {"no section of the point (restore)", soil, times, 1, 1, 8, "No saved state for freq_id"},
        {"times cut short", soil, times.substr(0, times.size() - 5), 3, 0, 7, "damaged or truncated"},
        {"block cut short", soil.substr(0, soil.size() - 100), times, 1, 3, 7, "damaged or truncated"},
        {"node count beyond the arrays", bad_counts, times, 1, 1, 7, "damaged or truncated"},
        {"end marker overwritten", bad_marker, times, 1, 3, 7, "damaged or truncated"},
        {"sequence ends before the block", soil, times, 1, 4, 7, "holds  3 saved records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFiles f;
        f.ro_soil.open_in_memory(c.soil, "zirta_ro_soil.dat");
        f.ro_times.open_in_memory(c.times, "zirta_ro_times.dat");
        auto g = point(0, 10);
        g->freq_id = c.freq_id;
        SavedTimes T{};
        double isd = 0, por = 0;
        try {
            read_old_data(*g, f, c.mode, c.k, 15, isd, por, T);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& stop) {
            ASSERT_EQ(stop.lines.size(), 3u);
            EXPECT_NE(stop.lines[1].find(c.message), std::string::npos) << stop.lines[1];
        }
    }
}

// Saved times, counts and values outside their domains are the damage of a file, not a state to
// go on from.
TEST(CarryOver, ValuesOutsideTheirDomainStop) {
    struct Case { const char* what; std::function<void(zirta_global&)> spoil; int32 mode; const char* message; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"year 1e308", [](zirta_global& g) { g.met(3, met_col::year) = 1e308; }, 3, "saved time out of its domain"},
        {"day 1e9", [](zirta_global& g) { g.met(3, met_col::day) = 1e9; }, 3, "saved time out of its domain"},
        {"hour 2005", [](zirta_global& g) { g.met(3, met_col::hour) = 2005; }, 3, "saved time out of its domain"},
        {"soil type", [](zirta_global& g) { g.ntype(2) = std::numeric_limits<int32>::min(); }, 1,
         "soil type -2147483648 of node   2 out of its domain"},
        {"node temperature 1e30", [](zirta_global& g) { g.stt(3) = 1e30; }, 1, "a value of"},
        {"NaN in a node value", [nan](zirta_global& g) { g.phead(1) = nan; }, 1, "a value of"},
        {"liquid water 7", [](zirta_global& g) { g.soil_moist(4) = 7.0; }, 1, "liquid water of node   4 7 is outside -0.01 to 1.5"},
        // Finite values far outside their domains, which the restore took (a previous record's node
        // temperature of 1e6 K ran the surface to 393 K): the domains the readers check.
        {"previous node temperature 1e6", [](zirta_global& g) { g.too(3) = 1e6; }, 1,
         "previous record's temperature of node   3 1000000 is outside 173.15 to 373.15 K, freq_id         7, saved "
         "record  3"},
        {"surface node at 1e6 K", [](zirta_global& g) { g.stt(5) = 1e6; }, 1,
         "temperature of node   5 1000000 is outside 173.15 to 373.15 K"},
        {"top temperature 500 K", [](zirta_global& g) { g.toptemp = 500.0; }, 1,
         "top temperature 500 is outside 173.15 to 373.15 K"},
        {"canopy at 1e6 K", [](zirta_global& g) { g.canopy_temp(2, 3) = 1e6; }, 1,
         "canopy layer 2 temperature 1000000 is outside 173.15 to 373.15 K"},
        {"snow depth 1e6 m", [](zirta_global& g) { g.hsaccum = 1e6; }, 1, "snow depth (m) 1000000 is outside 0 to 30"},
        {"melt water's ice beyond the melt water", [](zirta_global& g) { g.vsfrozen = 0.01; }, 1,
         "ice of the melt water (m) 0.01 is outside 0 to 0.0009165"},
        {"melt-water waves beyond their table", [](zirta_global& g) { g.snowpack.SMWAVES = 101; }, 1,
         "melt-water waves of the snowpack 101 is outside 0 to 100"},
        {"surface configuration 7", [](zirta_global& g) { g.icase = 7; }, 1, "surface configuration 7 is outside 0 to 4"},
        {"negative melt water", [](zirta_global& g) { g.vimelt = -0.5; }, 1,
         "melt water of the ground ice (m) -0.5 is outside 0 to 30"},
        {"albedo 3", [](zirta_global& g) { g.albedo = 3.0; }, 1, "albedo 3 is outside 0 to 1"},
        {"porosity 7", [](zirta_global& g) { g.nsoilp(2, soil_col::porosity) = 7.0; }, 1,
         "porosity of node   2 7 is outside 0 to 1"},
        {"air temperature 1e6 C", [](zirta_global& g) { g.met(3, met_col::air_temp) = 1e6; }, 1,
         "meteorological value ATemp 1000000 is outside -90 to 60 C"},
        {"sub-step count", [](zirta_global& g) { g.stepi = -5; }, 1, "sub-step counts"},
        // A node thickness or a sub-step the set-up never makes: a thickness of -273.15 m ran the deepest
        // nodes to 326.68 K, a first sub-step of 2 s a hundred times slower.
        {"node thickness -273.15 m", [](zirta_global& g) { g.delzs(2) = -273.15; }, 1,
         "thickness of node   2 -273.15 m is below its ice-free thickness 0.07421875 m"},
        {"ice-free thickness 0", [](zirta_global& g) { g.delzsi(3) = 0.0; }, 1,
         "ice-free thickness of node   3 0 m is not above 0"},
        {"node elevations out of order", [](zirta_global& g) { g.nzi(2) = g.nzi(1) - 1.0; }, 1,
         "ice-free elevation of node   2"},
        {"ice-free thickness beside the spacing", [](zirta_global& g) { g.delzsi(2) = 0.5; g.delzs(2) = 0.5; }, 1,
         "ice-free thickness of node   2 0.5 m is not its share of the node spacing, 0.07422 m"},
        {"node elevation beside its heave", [](zirta_global& g) { g.nz(1) += 0.25; }, 1, "elevation of node   1"},
        {"first sub-step of 2 s", [](zirta_global& g) { g.deltati = 2.0; g.stepi = 12; }, 1,
         "12 base sub-steps of 2 s do not fill the record length of 3600 s of this run's meteorological file"},
        {"1800 sub-steps of 2 s", [](zirta_global& g) { g.deltati = 2.0; g.stepi = 1800; }, 1,
         "1800 base sub-steps of 2 s: in records of an hour or more a base sub-step is at least 300 s"},
        {"current sub-step", [](zirta_global& g) { g.deltat = 100.0; g.step = 36; }, 1,
         "36 sub-steps of 100 s are not those of 4 base sub-steps of 900 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto saved = point(4, 3);
        Streams s;
        make_plausible(*saved, 3);
        double isd = 0, por = 0;
        SavedTimes T{};
        for (int32 t = 1; t <= 3; ++t) {
            for (int32 j = 1; j <= 4; ++j) saved->met(t, j) = saved->met(3, j) - (j == 3 ? 3 - t : 0);
            if (t == 3) c.spoil(*saved);
            read_old_data(*saved, s.files, 2, t, 1, isd, por, T);
        }
        s.reopen_for_reading();
        auto g = point(0, 10);
        g->freq_id = saved->freq_id;
        try {
            read_old_data(*g, s.files, c.mode, 3, 15, isd, por, T);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& stop) {
            ASSERT_EQ(stop.lines.size(), 3u);
            EXPECT_NE(stop.lines[1].find("is damaged or truncated ("), std::string::npos) << stop.lines[1];
            EXPECT_NE(stop.lines[1].find(c.message), std::string::npos) << stop.lines[1];
        }
    }
}

TEST(CarryOver, OtherModesDoNothing) {
    auto g = point(2, 2);
    Streams s;
    SavedTimes T{};
    double isd = 1, por = 1;
    EXPECT_EQ(read_old_data(*g, s.files, 4, 1, 1, isd, por, T), 0);
    EXPECT_TRUE(s.files.temp_soil.memory().empty());
}
