// The shared model state of the run: plain named variables that every procedure reads and writes.
// Node 1 is the deepest soil node, node nnodes the top soil node; up to two surface nodes sit above
// it (column arrays of 102). Every array index starts at 1.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/mem_canopy.hpp"
#include "state/mem_column_memo.hpp"
#include "state/mem_forcing.hpp"
#include "state/mem_met_repair.hpp"
#include "state/mem_record_step.hpp"
#include "state/mem_snowpack.hpp"
#include "state/mem_steps.hpp"
#include "state/mem_vegetation.hpp"

namespace zirta {

inline constexpr std::int32_t max_soil_nodes = 100;    // soil nodes
inline constexpr std::int32_t max_column_nodes = 102;  // soil nodes plus two surface nodes
inline constexpr std::int32_t max_layers = 10;         // soil layers of a point
inline constexpr std::int32_t n_soil_props = 25;       // columns of soilp, isoilp, nsoilp
inline constexpr std::int32_t n_soil_types = 30;       // soil and material classes 1..30
inline constexpr std::int32_t n_canopy_layers = 3;     // 1 = top
inline constexpr std::int32_t n_veg_classes = 18;
inline constexpr std::int32_t n_veg_props = 17;
inline constexpr std::int32_t n_met_cols = 35;
inline constexpr std::int32_t n_forcing = 13;

using int32 = std::int32_t;
using RealN = Fixed1<double, max_soil_nodes>;
using RealC = Fixed1<double, max_column_nodes>;
using RealL = Fixed1<double, max_layers>;
using Real3 = Fixed1<double, n_canopy_layers>;
using RecReal = Dyn1<double>;

struct zirta_global {
    // ---- per-record arrays, allocated once per run with maxlines rows ----
    Dyn2<double> met;          // (record, 35) meteorological table
    Dyn2<double> dmet1;        // (record, 13) forcing row
    Dyn2<double> airt;         // (2, record)
    Dyn2<double> canopy_temp;  // (3, record) canopy layer temperatures (K)
    Dyn1<Text<1>> sstate;      // surface freeze/thaw state letter
    Dyn1<int32> slushy;        // slush flag of the snowpack (0 or 1)
    RecReal tt, ft, surfemis, surfemisf;
    RecReal frthick, twthick, surfmoist, surfice, surfmoistp, surficep, surfd;
    RecReal sdown, sup, irdown, irup, sheat, lheat, lheatf, lhes, pheat1, cheat, cheat1, evap_heat, tmelt, melt,
        tot_moist, ponding;     // surface fluxes (W/m²) and column water series
    RecReal surfci, surfrci, surfcbr;  // soil strength series
    RecReal surfemisc, cevap;          // canopy emissivity, canopy evaporation (kg/(m² s))
    RecReal sdens;                     // snow bulk density (kg/m³)

    // ---- A. run control ----
    int32 iw = 0, istart = 0, iend = 0, maxlines = 0;  // record indices and row capacity
    int32 infer_test = 0, single_multi_flag = 0;       // continuation run; multi-point mode
    int32 oldpos = 0, mpos = 0, dstart = 0;
    int32 freq_id = 0, vitd_index = 0;
    int32 error_code = 0, error_type = 0;  // non-fatal failure signal of the physics
    int32 water_flag = 0;                  // 0 land, 1-2 water over soil, 3 open water

    // ---- B. meteorological header and site ----
    double mflag = 0.0;       // missing-value flag
    double timstep = 0.0;     // record length (h)
    double timeoffset = 0.0;  // h
    double lat = 0.0, mlong = 0.0, elev = 0.0;  // degrees, degrees, m
    double iheight = 0.0;     // measurement height (m)
    double mgap = 0.0;
    int32 mstflag = 0, ncols = 0, met_count = 0;
    double slope = 0.0, sloper = 0.0, aspect = 0.0, rough = 0.0, gwl = 0.0;

    // ---- C. soil layers and measured profiles of the input ----
    int32 nlayers = 0;
    Fixed1<int32, max_layers> soiltype{};
    RealL lthick{};                      // layer thickness (m)
    Fixed1<Text<4>, max_layers> sclass;  // classification of the soil code: "USCS" or "USDA"
    Fixed1<Text<2>, max_layers> stype;   // two-letter class names
    RealL rho_fac{};
    RealN tm{}, zti{}, sm{}, zm{};       // measured temperatures/moistures and their depths

    // ---- D. vegetation choice and user overrides ----
    int32 vegl_type = 0, vegh_type = 0, veg_flagl = 0, veg_flagh = 0, biome_source = 0, new_vtl = 0, new_vth = 0;
    double iswe = 0.0, isigfl = 0.0, iepf = 0.0, ifola = 0.0, ihfol = 0.0, isigfh = 0.0, izh = 0.0, ilail = 0.0;
    Real3 ifoliage_type{}, ilai{}, iclump{}, idzveg{}, irho{}, itau{}, ialp{}, ieps{};

    // ---- E. soil tables and node grid ----
    Fixed2<double, max_layers, n_soil_props> soilp{}, isoilp{};  // (layer, column)
    Fixed2<double, max_soil_nodes, n_soil_props> nsoilp{};       // (node, column)
    int32 nnodes = 0, ntot = 0, refn = 0, stepi = 0;
    double deltati = 0.0, iheightn = 0.0;
    RealN nz{}, nzi{}, delzs{}, delzsi{}, pheadmin{};  // node elevations and thicknesses (m)
    Fixed1<int32, max_soil_nodes> ntype{}, icourse{};
    Fixed1<Text<2>, max_column_nodes> node_type;

    // ---- F. soil column state ----
    RealC stt{}, ice{}, wvc{}, phead{};          // temperature (K), ice, vapour, pressure head (m)
    RealN soil_moist{}, grthcond{}, grspheat{};  // liquid water, conductivity, heat capacity
    RealC too{}, smoo{}, ioo{}, woo{}, phoo{};   // previous time level
    RealC khu{}, khl{}, vin{}, flowu{}, flowl{}, fv1{}, source{}, sink{}, dsmdh{};
    RealN sinkr{}, bftm{};
    int32 step = 0, icase = 0, icaseo = 0;
    double deltat = 0.0;  // sub-step (s)
    double albedo = 0.0, emis = 0.0, sgralbedo = 0.0, sgremis = 0.0, hpond = 0.0, isurfoldg = 0.0, isurfoldf = 0.0,
           toptemp = 0.0, ptemp = 0.0, km = 0.0, sphm = 0.0, chnf = 0.0, hi = 0.0, vimelt = 0.0, refreezei = 0.0;
    Text<1> meltfl;

    // ---- G. cover bookkeeping ----
    double hm = 0.0, newsd = 0.0;

    // ---- H. snowpack ----
    double hsaccum = 0.0, vsmelt = 0.0, refreeze = 0.0, dsnow = 0.0, atopf = 0.0;
    Fixed1<double, 15> sn_stat{};
    Fixed1<int32, 2> sn_istat{};

    // ---- I. low vegetation ----
    double sigfl = 0.0, lail = 0.0, ftemp = 0.0, epf = 0.0, albf = 0.0, fola = 0.0, hfol = 0.0, hfol_tot = 0.0,
           z0l = 0.0, zd = 0.0, sqrt_chnf = 0.0, uaf = 0.0, rsl = 0.0, stll = 0.0, stls = 0.0, storll = 0.0,
           storls = 0.0, trmlm = 0.0;
    RealN frl{};

    // ---- J. canopy and vegetation tables ----
    double sigfh = 0.0, zh = 0.0, trmhm = 0.0;
    int32 iseason = 0;
    Real3 dzveg{}, laif{}, storcl{}, storcs{};
    Fixed2<double, 5, n_canopy_layers> avect{};  // (slot, canopy layer)
    Fixed1<double, 6> stor{};
    RealN frh{};
    Fixed2<double, n_veg_classes, n_veg_props> veg_prp{};  // (class, property)
    Fixed2<double, n_veg_classes, max_soil_nodes> rk{};    // (class, soil node) root fractions

    // ---- state procedures keep between calls ----
    SubDivideMemory forcing_mem;
    RecordStepMemory record_step;
    StepMemory steps;
    MetRepairMemory met_repair;
    SnowpackMemory snowpack;
    CanopyMemory canopy;
    VegTableMemory veg_tables;  // own-class records of the vegetation readers
    LowvegMemory lowveg;        // last interception of the low vegetation
    ColumnMemo column_memo;  // kept results of the node laws, for the passes
};

// Allocates the per-record arrays with `rows` rows (sets maxlines), every entry reset.
void allocate_records(zirta_global& g, int32 rows);
// Releases the per-record arrays (maxlines stays).
void release_records(zirta_global& g);

}  // namespace zirta
