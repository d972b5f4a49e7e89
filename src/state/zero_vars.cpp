#include "state/zero_vars.hpp"

#include <array>
#include <cstdint>

namespace zirta {

namespace {

// The per-record series of one real per record.
template <class G>
auto real_series(G& g) {
    return std::array{&g.tt, &g.ft, &g.surfemis, &g.surfemisf, &g.frthick, &g.twthick, &g.surfmoist,
                      &g.surfice, &g.surfmoistp, &g.surficep, &g.surfd, &g.sdown, &g.sup, &g.irdown, &g.irup,
                      &g.sheat, &g.lheat, &g.lheatf, &g.lhes, &g.pheat1, &g.cheat, &g.cheat1, &g.evap_heat,
                      &g.tmelt, &g.melt, &g.tot_moist, &g.ponding, &g.surfci, &g.surfrci, &g.surfcbr,
                      &g.surfemisc, &g.cevap, &g.sdens};
}

template <class A>
std::uint64_t bytes_of(const A& a) {
    return static_cast<std::uint64_t>(a.v.size()) * sizeof(a.v[0]);
}

}  // namespace

void allocate_records(zirta_global& g, int32 rows) {
    g.maxlines = rows;
    const int32 n = rows > 0 ? rows : 0;
    g.met.resize(n, n_met_cols);
    g.dmet1.resize(n, n_forcing);
    g.airt.resize(2, n);
    g.canopy_temp.resize(3, n);
    g.sstate.resize(n, Text<1>(" "));
    g.slushy.resize(n, 0);
    for (RecReal* a : real_series(g)) a->resize(n, 0.0);
}

void release_records(zirta_global& g) {
    g.met.clear();
    g.dmet1.clear();
    g.airt.clear();
    g.canopy_temp.clear();
    g.sstate.clear();
    g.slushy.clear();
    for (RecReal* a : real_series(g)) a->clear();
}

std::uint64_t record_bytes(const zirta_global& g) {
    std::uint64_t sum = bytes_of(g.met) + bytes_of(g.dmet1) + bytes_of(g.airt) + bytes_of(g.canopy_temp) +
                        bytes_of(g.sstate) + bytes_of(g.slushy);
    for (const RecReal* a : real_series(g)) sum += bytes_of(*a);
    return sum;
}

void zero_parameters(zirta_global& g, int32& met_found, int32& ntemps, int32& nmoist, int32& ran_flag,
                     int32& user_soil_flag, int32& water_type, double& water_param, double& water_depth,
                     Text<1>& TTEST, Text<1>& MTEST, Fixed1<Text<4>, max_layers>& SNAME) {
    met_found = 0;
    ntemps = 0;
    nmoist = 0;
    ran_flag = 0;
    user_soil_flag = 0;
    water_type = 999;
    water_param = 999.0;
    water_depth = 999.0;
    TTEST = "n";
    MTEST = "n";
    SNAME.fill(Text<4>("    "));

    // Properties not given are marked 999.
    g.soilp.fill(999.0);
    g.isoilp.fill(999.0);
    g.iswe = g.isigfl = g.iepf = g.ifola = g.ihfol = 999.0;
    for (Real3* a : {&g.ifoliage_type, &g.ilai, &g.iclump, &g.idzveg, &g.irho, &g.itau, &g.ialp, &g.ieps})
        a->fill(999.0);
    g.ftemp = 999.0;
    g.albf = 1.0;
    g.rho_fac.fill(1.0);
    g.freq_id = 1;
    for (int32 i = 1; i <= max_soil_nodes; ++i) g.node_type(i) = "  ";  // 101 and 102 keep theirs
    g.stype.fill(Text<2>("  "));
    g.isigfh = 0.0;
    g.izh = 0.0;

    // Site and layers.
    g.slope = g.aspect = g.rough = 0.0;
    g.nlayers = 0;
    g.lthick.fill(0.0);
    g.soiltype.fill(0);
    g.tm.fill(0.0);
    g.zti.fill(0.0);
    g.sm.fill(0.0);
    g.zm.fill(0.0);
    g.water_flag = 0;
    g.vitd_index = 0;
    // Run signals.
    g.error_code = g.error_type = 0;
    // Vegetation choice.
    g.vegl_type = g.vegh_type = g.veg_flagl = g.veg_flagh = 0;
    // Node grid.
    g.nnodes = 0;
    g.ntot = 0;
    g.refn = 0;
    g.stepi = 0;
    g.deltati = 0.0;
    g.deltat = 0.0;
    g.step = 0;
    for (RealN* a : {&g.nz, &g.nzi, &g.delzs, &g.pheadmin}) a->fill(0.0);
    g.ntype.fill(0);
    g.icourse.fill(0);
    g.nsoilp.fill(0.0);
    g.soil_law.fill(SoilLaw{});
    // Soil column.
    for (RealC* a : {&g.stt, &g.ice, &g.wvc, &g.phead, &g.khu, &g.khl, &g.vin, &g.flowu, &g.flowl, &g.fv1,
                     &g.source, &g.sink})
        a->fill(0.0);
    for (RealN* a : {&g.soil_moist, &g.grthcond, &g.grspheat, &g.sinkr}) a->fill(0.0);
    g.step = 0;
    g.deltat = g.albedo = g.emis = g.sgralbedo = g.sgremis = g.hpond = g.ground_rain = g.isurfoldg = g.isurfoldf = 0.0;
    g.toptemp = g.ptemp = g.km = g.sphm = g.chnf = g.hi = g.refreezei = g.snow_melt_heat = 0.0;
    // Cover and snow: the pack's statistics all, its last grain shape among them, so that a point's
    // carry-over saves its own.
    g.hm = g.newsd = g.hsaccum = g.refreeze = g.dsnow = g.atopf = g.cover_vapour = 0.0;
    g.sn_stat.fill(0.0);
    g.sn_istat.fill(0);
    // Low vegetation.
    g.sigfl = g.lail = g.epf = g.fola = g.hfol = g.hfol_tot = g.z0l = g.zd = g.sqrt_chnf = g.uaf = g.rsl = 0.0;
    g.storll = g.storls = g.trmlm = g.etl = 0.0;
    g.frl.fill(0.0);
    // The first record's leaf area and the stores the foliage holds are the point's own.
    g.ilail = g.stll = g.stls = 0.0;
    // Canopy.
    g.sigfh = g.trmhm = g.eth = 0.0;
    g.avect.fill(0.0);
    g.stor.fill(0.0);
    g.frh.fill(0.0);
    g.veg_prp.fill(0.0);
    g.rk.fill(0.0);
    // The leaf optics a record averages with the last record's: none before the point's first record.
    g.canopy.optics = LeafOptics{};
    // What the time steps keep from one record to the next, which a point's carry-over hands on: the
    // point's own, never the last point's; a point goes on from a run before it only when its own
    // carry-over says so.
    g.steps.cover_type = g.steps.cover_type_before = 0;
    g.gap_fill_albedo = 0.0;
    g.steps.memory_handed_on = g.steps.FIRST_TIME = g.steps.FIRST_SNOW = g.steps.water_FIRST_SNOW = 0;
    g.record_step = RecordStepMemory{};
    g.snowpack = SnowpackMemory{};
    g.lowveg = LowvegMemory{};
    g.icase = g.icaseo = 0;
}

void zero_mxl_params(zirta_global& g) {
    if (g.maxlines < 1) return;
    allocate_records(g, g.maxlines);
}

}  // namespace zirta
