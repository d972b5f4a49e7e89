// The shared model state of the run: plain named variables that every procedure reads and writes.
// Node 1 is the deepest soil node, node nnodes the top soil node; up to two surface nodes sit above
// it (column arrays of 102). Every array index starts at 1.
//
// Lifetimes, in the order of the members below:
// - per-record series: one row per record of the run, written by the time steps, printed at the end;
// - run and point settings (groups A to E): set by the readers and the point initialisation (the
//   record index, the failure signal and the node geometry that frost heave moves change later);
// - the point's state (groups F to J): first what a record starts from, as the previous record left
//   it, then the "record/pass work" that each record, sub-step or pass sets anew before reading it;
// - the memory structs of the procedures (mem_*.hpp), split the same way.
// At the start of every point zero_parameters and zero_mxl_params (zero_vars) reset the state.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"
#include "state/forcing_slots.hpp"
#include "state/mem_canopy.hpp"
#include "state/mem_column_memo.hpp"
#include "state/mem_forcing.hpp"
#include "state/mem_heat_ledger.hpp"
#include "state/mem_met_repair.hpp"
#include "state/mem_record_step.hpp"
#include "state/mem_snowpack.hpp"
#include "state/mem_steps.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"
#include "state/soil_law.hpp"
#include "state/mem_vegetation.hpp"
#include "state/mem_water_ledger.hpp"

namespace zirta {

using int32 = std::int32_t;
using RealN = Fixed1<double, max_soil_nodes>;
using RealC = Fixed1<double, max_column_nodes>;
using RealL = Fixed1<double, max_layers>;
using Real3 = Fixed1<double, n_canopy_layers>;
using RecReal = Dyn1<double>;

struct zirta_global {
    // ==== Per-record series: one row per record of the run (allocated once with maxlines rows). The
    // time steps write row iw; the output tables print rows istart..iend at the end of the point. ====
    Dyn2<double> met;          // (record, column) meteorological table: columns and units in met_col
    Dyn2<double> dmet1;        // (record, slot) forcing row of the record: slots and units in forcing_slot
    Dyn2<double> airt;         // (2, record) air temperature above any canopy (1) and at the ground (2), K
    Dyn2<double> canopy_temp;  // (3, record) canopy layer temperatures (K), layer 1 at the top; mflag without canopy
    Dyn1<Text<1>> sstate;      // ground surface "f" frozen, "t" thawed after a frozen record, "u" unfrozen
    Dyn1<int32> slushy;        // slush flag of the snowpack (0 or 1)
    RecReal tt;                // surface temperature after the record (K)
    RecReal ft;                // low-vegetation foliage temperature (K); mflag without low vegetation
    RecReal surfemis;          // emissivity of the ground surface
    RecReal surfemisf;         // emissivity of the low-vegetation foliage; mflag without low vegetation
    RecReal frthick;           // frozen depth: base of the frozen layer (m)
    RecReal twthick;           // thawed depth: base of the thawed layer (m)
    RecReal surfmoist;         // liquid water of the surface layer (volume fraction)
    RecReal surfice;           // ice of the surface layer as its water equivalent (volume fraction)
    RecReal surfmoistp;        // liquid water of the surface layer by mass (volume fraction over dry density in g/cm³)
    RecReal surficep;          // ice of the surface layer by mass (water equivalent, as surfmoistp)
    RecReal surfd;             // dry bulk density of the surface layer (kg/m³)
    // Energy terms of the ground surface at the record's end, W/m², positive towards the surface.
    RecReal sdown;             // absorbed shortwave
    RecReal sup;               // reflected shortwave (negative)
    RecReal irdown;            // absorbed downwelling longwave
    RecReal irup;              // emitted, reflected and exchanged longwave (negative when the surface loses)
    RecReal sheat;             // sensible heat
    RecReal lheat;             // latent heat
    RecReal lheatf;            // latent heat of the low-vegetation foliage
    RecReal lhes;              // latent heat of vaporisation or sublimation in use (J/kg)
    RecReal pheat1;            // heat brought by precipitation
    RecReal cheat;             // conduction from the node below
    RecReal cheat1;            // storage and advection in the top node
    RecReal evap_heat;         // total of the terms above (sdown .. cheat1)
    RecReal tmelt;             // temperature of the top snow or cover node before its cap at the melting point (K)
    RecReal melt;              // energy available for melting (W/m², never negative) times the sub-step count stepi
    RecReal tot_moist;         // water of the soil column, liquid plus ice and vapour as liquid (m of water)
    RecReal ponding;           // water ponded on the surface at the record's end (m)
    RecReal surfci;            // soil strength: mean strength (cone or rating cone index) of the top 6 in (0.1524 m)
    RecReal surfrci;           // soil strength: the same over the 6 to 12 in band; mflag where no node lies there
    RecReal surfcbr;           // soil strength: mean California bearing ratio of the top 6 in
    RecReal surfemisc;         // mean emissivity of the canopy layers; mflag without canopy
    RecReal cevap;             // canopy evaporation (kg/(m² s))
    RecReal sdens;             // snow bulk density after the record's snowpack step (kg/m³), 0 without snow

    // ==== Run and point settings: set by the readers and the point initialisation; while the point
    // steps only iw, the failure signal and the heaved node geometry (nz, delzs) change. ====

    // ---- A. run control ----
    int32 iw = 0;                 // current record (row of the per-record series)
    int32 istart = 0;             // first record of the point: 1, or 2 in a continuation (row 1 the restored record)
    int32 iend = 0;               // last record of the point
    int32 maxlines = 0;           // row capacity of the per-record series
    int32 infer_test = 0;         // 0 fresh start, 1 continuation of an earlier run from its carry-over files
    int32 single_multi_flag = 0;  // 0 single-point run, 1 multi-point run
    int32 oldpos = 0;             // row holding the record restored from the carry-over files (1)
    int32 mpos = 0;               // carry-over block to restore: the saved time the new records follow (1..15)
    int32 dstart = 0;             // block argument of the carry-over times read (unused by the reader)
    int32 freq_id = 0;            // point id of the case (site record id in a multi-point run)
    int32 vitd_index = 0;         // point id selecting the point's block of the meteorological file
    // Non-fatal failure signal of the physics: error_code 1 and error_type 2 canopy iteration,
    // 3 surface energy, 4 snow melt; error_type is cleared at the end of every record.
    int32 error_code = 0, error_type = 0;
    int32 water_flag = 0;         // 0 land, 1-2 water body over a soil column (2: water type 2), 3 open water

    // ---- B. meteorological header and site ----
    double mflag = 0.0;       // missing-value flag of the meteorological data
    double timstep = 0.0;     // record length (h)
    double timeoffset = 0.0;  // hours added to the clock time of the records for the solar time
    double lat = 0.0;         // latitude of the point (degrees, north positive)
    double mlong = 0.0;       // longitude of the point (degrees, east positive)
    double elev = 0.0;        // elevation of the ground surface (m)
    double iheight = 0.0;     // height of the measurements above the ground, from the file header (m)
    double mgap = 0.0;        // largest gap of the records that the repair fills (days)
    int32 mstflag = 0;        // 1 = the records carry a measured surface temperature (met column 32)
    int32 ncols = 0;          // data columns present in the meteorological file
    int32 met_count = 0;      // point blocks in the meteorological file
    double slope = 0.0;       // terrain slope (degrees)
    double sloper = 0.0;      // terrain slope (radians)
    double aspect = 0.0;      // terrain aspect (degrees)
    double rough = 0.0;       // roughness length of the ground (m)
    double gwl = 0.0;         // ground-water level: a depth as read (m, negative: none), an elevation after set-up (m)

    // ---- C. soil layers and measured profiles of the input ----
    int32 nlayers = 0;                   // soil layers of the point (at most 10)
    Fixed1<int32, max_layers> soiltype{};  // soil type number of each layer, layer 1 at the top
    RealL lthick{};                      // layer thickness (m)
    Fixed1<Text<4>, max_layers> sclass;  // classification of the soil code: "USCS" or "USDA"
    Fixed1<Text<2>, max_layers> stype;   // two-letter class name of each layer (node_type of its nodes)
    // Compaction factor of the layer (1 = as tabulated): the table's porosity, saturated conductivity
    // and van Genuchten n are divided by it and the dry density rises to match.
    RealL rho_fac{};
    RealN tm{};                          // measured initial soil temperatures (K; read in °C)
    RealN zti{};                         // their depths (m)
    RealN sm{};                          // measured initial moistures (volume fraction; saturation in table soils)
    RealN zm{};                          // their depths (m)

    // ---- D. vegetation choice and user overrides (999 = the class default) ----
    int32 vegl_type = 0;     // low-vegetation class 1..18 (row of veg_prp), 0 none
    int32 vegh_type = 0;     // canopy class 1..18, 0 none
    int32 veg_flagl = 0;     // 1 = the low vegetation is modelled
    int32 veg_flagh = 0;     // 1 = the canopy is modelled
    int32 biome_source = 0;  // vegetation class scheme of the run: 0 own classes, 1000 MODIS IGBP, 2000 UMD
    int32 new_vtl = 0;       // low-vegetation class number in that outside scheme
    int32 new_vth = 0;       // canopy class number in that outside scheme (not below 0)
    double iswe = 0.0;       // initial snow water equivalent (m)
    double isigfl = 0.0;     // low-vegetation cover fraction (at most 0.98)
    double iepf = 0.0;       // low-vegetation emissivity
    double ifola = 0.0;      // low-vegetation foliage absorptivity
    double ihfol = 0.0;      // low-vegetation height (m; the class tables compare it in cm)
    double isigfh = 0.0;     // canopy cover fraction (reset to 0, not 999)
    double izh = 0.0;        // total canopy height (m; reset to 0, not 999)
    double ilail = 0.0;      // low-vegetation leaf area index of the first record of a fresh run (m²/m²)
    // Per canopy layer (1 top .. 3 bottom): leaf-angle code, leaf area index (m²/m²), clumping index,
    // layer thickness (m), leaf reflectance, leaf transmittance, longwave absorptivity and emissivity.
    Real3 ifoliage_type{}, ilai{}, iclump{}, idzveg{}, irho{}, itau{}, ialp{}, ieps{};

    // ---- E. soil tables and node grid ----
    // Soil property rows in the 25-column layout of the soil-layer property table: of the layers
    // (soilp), the user's values of the layers (isoilp; 999 = not given) and of the soil nodes (nsoilp,
    // the row of the node's layer). Columns and units in soil_col.
    Fixed2<double, max_layers, n_soil_props> soilp{}, isoilp{};  // (layer, column)
    Fixed2<double, max_soil_nodes, n_soil_props> nsoilp{};       // (node, column)
    Fixed1<SoilLaw, max_soil_nodes> soil_law{};  // constants of each node's water laws, set with nsoilp
    int32 nnodes = 0;         // soil nodes of the column (at most 100); node nnodes is the top soil node
    int32 ntot = 0;           // column nodes: nnodes plus the two surface nodes
    int32 refn = 0;           // highest soil node between 0.1 and 0.3 m deep (drives vegetation growth), 0 none
    int32 stepi = 0;          // base sub-step count of a record
    double deltati = 0.0;     // base sub-step length (s)
    double iheightn = 0.0;    // reference height of the wind and air measurements above the ground (m)
    RealN nz{};               // node elevations (m), moved by frost heave
    RealN nzi{};              // node elevations of the ice-free column (m)
    RealN delzs{};            // node thicknesses (m), grown by frost heave
    RealN delzsi{};           // node thicknesses of the ice-free column (m)
    RealN pheadmin{};         // lowest (driest) pressure head of the node's soil (m)
    Fixed1<int32, max_soil_nodes> ntype{};    // soil type number of each node
    Fixed1<int32, max_soil_nodes> icourse{};  // grain group of the node's class: 2 coarse, 1 fine, 0 not a soil
    // Two-letter kind of each column node: the layer's class name for soil nodes, "SN" snow, "WA" water,
    // "AI" air, "HM" snow or ice cover, "VG" low vegetation ...
    Fixed1<Text<2>, max_column_nodes> node_type;

    // ==== The point's state (groups F to J). Each group first holds what a record starts from, as the
    // previous record left it (most of it also saved in the carry-over files), then its "record/pass
    // work": values set anew within every record, sub-step or pass before they are read. ====

    // ---- F. soil column state ----
    // Node state at the current time level (column nodes: soil nodes, then the two surface nodes).
    RealC stt{};         // temperature (K)
    RealC ice{};         // volumetric ice content
    RealC wvc{};         // vapour content (volume fraction, at most the node's air-filled pores)
    RealC phead{};       // pressure head (m, negative under suction)
    RealN soil_moist{};  // volumetric liquid water content
    // Old time level the next record starts from: the state at the start of the record's last sub-step.
    RealC too{};   // temperature (K)
    RealC smoo{};  // liquid water content
    RealC ioo{};   // ice content
    RealC woo{};   // vapour content
    RealC phoo{};  // pressure head (m)
    // Parameters and flows of the latest pass: the new time level, and the start level of the next
    // sub-step (also across records).
    RealN grthcond{};  // thermal conductivity (W/(m K))
    RealN grspheat{};  // volumetric heat capacity (J/(m³ K))
    RealC khu{};       // hydraulic conductance of the node's upper face (1/s)
    RealC khl{};       // hydraulic conductance of the node's lower face (1/s)
    RealC vin{};       // water flux, liquid and vapour, through the upper face minus the lower face (m/s, upward +)
    RealC flowu{};     // heat-capacity flux through the upper face (W/(m² K))
    RealC flowl{};     // heat-capacity flux through the lower face (W/(m² K))
    RealC fv1{};       // latent heat of the node's vapour flux difference (W/m²)
    RealC source{};    // water source of the node (m/s); nothing fills it, it stays 0
    RealC sink{};      // water leaving the node: root uptake and the excess above its highest content (m/s)
    RealN sinkr{};     // root uptake (volume fraction per sub-step)
    // Surface values.
    int32 icaseo = 0;         // surface configuration (icase) of the previous record
    double albedo = 0.0;      // albedo of the ground surface (soil, water, snow or ice)
    // Ground albedo the run's column started with, with which the run fills every record (the missing
    // values of its records and the records its file lacks: the shortwave model splits the day's
    // sunlight with the reflection between ground and clouds); a continuation fills its own with it, as
    // the run it continues did.
    double gap_fill_albedo = 0.0;
    double emis = 0.0;        // longwave emissivity of the ground surface
    double sgralbedo = 0.0;   // albedo of the uncovered ground
    double sgremis = 0.0;     // emissivity of the uncovered ground
    double hpond = 0.0;       // water ponded on the surface (m)
    double ground_rain = 0.0; // rain the bare ground surface took in the record: the first precipitation
                              // stream, when no cover lay at the record's start (m of water; 0 under a cover)
    double isurfoldg = 0.0;   // total of the ground surface energy terms at the old time level (W/m²)
    double isurfoldf = 0.0;   // the same for the low-vegetation foliage (W/m²)
    double toptemp = 0.0;     // temperature of the surface (top) node (K)
    double km = 0.0;          // thermal conductivity of the snow and ice cover (W/(m K))
    double sphm = 0.0;        // volumetric heat capacity of the snow and ice cover (J/(m³ K))
    double hi = 0.0;          // thickness of the ice layer on the ground (m)
    double vimelt = 0.0;      // melt water of that ice layer in the record, entering the soil in the next (m of water)
    double refreezei = 0.0;   // relative thickness change of the ice layer, taken into the next record's cover ice
    double snow_melt_heat = 0.0;  // melt energy of the record the snowpack spent melting its snow (J/m²); the ice
                                  // layer under it takes the rest
    // Record/pass work.
    int32 step = 0;           // sub-steps of the current record
    double deltat = 0.0;      // length of the current sub-step (s)
    int32 icase = 0;          // surface configuration of the record: 0 bare, 1 cover, 2 low vegetation,
                              // 3 vegetation above the cover, 4 vegetation buried in it
    RealC dsmdh{};            // specific moisture capacity dθ/dψ (1/m)
    double ptemp = 0.0;       // temperature of the precipitation: the air's wet-bulb temperature (K)
    double chnf = 0.0;        // transfer coefficient of the exposed low-vegetation foliage (0 when not exposed)
    Text<1> meltfl;           // phase letter of the surface: "m" melt and evaporation, "s" sublimation
    double cover_vapour = 0.0;  // water the snow or ice cover gained as vapour over the record, from its latent
                                // heat flux (kg/m²; negative: sublimated or evaporated from it)

    // ---- G. cover bookkeeping (record work, set by the time steps before the soil column) ----
    double hm = 0.0;     // total height of new snow, ground ice and snow on the ground: newsd + hi + hsaccum (m)
    double newsd = 0.0;  // new snow of the record: the amount of the snowing precipitation stream (m)

    // ---- H. snowpack (the pack's own state lives in snowpack below) ----
    double hsaccum = 0.0;   // snow depth on the ground (m)
    double vsmelt = 0.0;    // melt water that left the pack in the record, entering the soil in the next (m of water)
    double vsfrozen = 0.0;  // of vsmelt, the ice of a pack too thin to stay, melting as it enters (m of water)
    double refreeze = 0.0;  // water refrozen in the pack during the record (m of water)
    double dsnow = 0.0;     // snow grain diameter (m)
    double atopf = 0.0;     // snow ablated at the top of the pack in the record (m)
    // Copy of the pack's state after every record, for the carry-over files: 1 SDOLD, 2 SD, 3 RHO,
    // 4 MAXWET, 5 MAXWETOLD, 6 VD, 7 VW, 8 TOTTIM, 9 TEMPHIST, 10 PHIE, 11 SWI, 12 SWE, 13 RAIN2, 14 DEND,
    // 15 SPH (units as in SnowpackMemory); sn_istat 1 TIMS, 2 SMWAVES.
    Fixed1<double, 15> sn_stat{};
    // Slots of sn_stat read outside the pack's own copy: its depth (cm), density (g/cm³), water (cm).
    struct sn_slot { static constexpr int32 depth = 2, density = 3, swe = 12; };
    Fixed1<int32, 2> sn_istat{};

    // ---- I. low vegetation ----
    double sigfl = 0.0;     // cover fraction of the low vegetation in the current sub-step (0..1)
    double lail = 0.0;      // leaf area index of the low vegetation (m²/m²)
    double ftemp = 0.0;     // foliage temperature of the low vegetation (K)
    double epf = 0.0;       // longwave emissivity of the foliage
    double albf = 0.0;      // albedo of the foliage
    double fola = 0.0;      // shortwave absorptivity of the foliage
    double hfol = 0.0;      // height of the low vegetation standing above the snow or ice cover (m)
    double hfol_tot = 0.0;  // height of the low vegetation (m)
    double storll = 0.0;    // liquid water held on the foliage at the end of the record (m)
    double storls = 0.0;    // snow held on the foliage at the end of the record (m)
    // Root water as the latest evaluation of the low vegetation left it (the water flow reads it).
    RealN frl{};            // each soil node's share of the roots times its water above the wilting point (0..1)
    double trmlm = 0.0;     // transpiration limit: the most the roots can give, 1.5e-7 sigfl Σ frl (m/s of water)
    double etl = 0.0;       // transpiration the roots give (m/s of water per unit of ground); 0 without exposed foliage
    // Record/pass work: set by the low vegetation's properties of the record and by each of its evaluations.
    double z0l = 0.0;        // roughness length of the low vegetation (m)
    double zd = 0.0;         // displacement height of the vegetation (m)
    double sqrt_chnf = 0.0;  // square root of the foliage's neutral transfer coefficient: 0.4 over the log wind profile
    double uaf = 0.0;        // wind speed at the exchange surface (m/s)
    double rsl = 0.0;        // stomatal resistance of the foliage (s/m)
    double stll = 0.0;       // liquid water held on the foliage (m)
    double stls = 0.0;       // snow held on the foliage (m)

    // ---- J. canopy and vegetation tables ----
    double zh = 0.0;          // total canopy height (m)
    int32 iseason = 0;        // season of the first record of a fresh run (1..4; 1 the northern winter)
    Real3 dzveg{};            // canopy layer thicknesses (m), layer 1 at the top
    Real3 laif{};             // share of the canopy leaf area index in each layer
    Fixed2<double, 5, n_canopy_layers> avect{};  // (slot, layer) recent layer temperatures of the running mean (°C)
    Real3 storcl{};           // liquid water held on each canopy layer at the start of the record (m)
    Real3 storcs{};           // snow held on each canopy layer at the start of the record (m of water)
    Fixed1<double, 2 * n_canopy_layers> stor{};  // end-of-record canopy stores for the carry-over files: 1-3 storcl, 4-6 storcs (m)
    // Root water as the latest canopy evaluation left it (the water flow reads it).
    RealN frh{};              // each soil node's share of the canopy's roots times its available water (0..1), as frl
    double trmhm = 0.0;       // transpiration limit of the canopy, 1.5e-7 sigfh Σ frh (m/s of water)
    double eth = 0.0;         // the canopy's transpiration its roots give (m/s of water per unit of ground); 0 buried
    // Point tables, filled once by the vegetation property readers.
    Fixed2<double, n_veg_classes, n_veg_props> veg_prp{};  // (class, property) property row of each class in use
    Fixed2<double, n_veg_classes, max_soil_nodes> rk{};    // (class, soil node) share of the class's roots in the node
    // Record/pass work of the canopy step.
    double sigfh = 0.0;       // cover fraction of the canopy in the current record (0..1)

    // ---- memory of the procedures: what each keeps between its calls, and its work arrays ----
    SubDivideMemory forcing_mem;  // sub-step forcing and its per-record increments
    RecordStepMemory record_step;  // record step of the soil column: kept values and node work arrays
    StepMemory steps;              // first-call flags and saved time stamps of the time steps
    MetRepairMemory met_repair;    // what the meteorological repair did to the point's records
    SnowpackMemory snowpack;       // the snowpack's own state and its last step
    CanopyMemory canopy;           // leaf optics of the last record and work of the canopy step
    VegTableMemory veg_tables;  // own-class records of the vegetation readers
    LowvegMemory lowveg;        // last interception of the low vegetation
    ColumnMemo column_memo;  // kept results of the node laws, for the passes
    WaterLedger water_ledger;  // water balance of the soil column over the latest record
    HeatLedger heat_ledger;    // energy the column took in at its top over the latest record
};

// Whether record iw starts the point's sequence of records with no record of the run before it: a
// fresh point's first record, or a continuation's first when its carry-over did not hand on the time
// steps' memory.
inline bool starts_afresh(const zirta_global& g) { return g.iw == g.istart && g.steps.memory_handed_on == 0; }

// Allocates the per-record arrays with `rows` rows (sets maxlines), every entry reset.
void allocate_records(zirta_global& g, int32 rows);
// Releases the per-record arrays (maxlines stays).
void release_records(zirta_global& g);
// Bytes the per-record arrays hold as allocated.
std::uint64_t record_bytes(const zirta_global& g);

}  // namespace zirta
