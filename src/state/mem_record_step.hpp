#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"
#include "state/mem_heat_start.hpp"
#include "state/mem_pass_work.hpp"
#include "state/mem_surface_air.hpp"

namespace zirta {

// Rows of the record step's node snapshot (RecordStepMemory::X), one column per node.
namespace snap {
inline constexpr std::int32_t stt = 1;         // temperature (K)
inline constexpr std::int32_t wvc = 2;         // vapour content
inline constexpr std::int32_t ice = 3;         // ice content
inline constexpr std::int32_t soil_moist = 4;  // liquid water content (soil nodes)
inline constexpr std::int32_t phead = 5;       // pressure head (m)
inline constexpr std::int32_t sink = 6;        // sink
inline constexpr std::int32_t sinkr = 7;       // root sink (soil nodes)
inline constexpr std::int32_t source = 8;      // source
inline constexpr std::int32_t flowu = 9;       // flow through the upper face
inline constexpr std::int32_t fv1 = 10;        // vapour flow
inline constexpr std::int32_t vin = 11;        // infiltration
inline constexpr std::int32_t grthcond = 12;   // thermal conductivity (soil nodes)
inline constexpr std::int32_t grspheat = 13;   // heat capacity (soil nodes)
inline constexpr std::int32_t flowl = 14;      // flow through the lower face
inline constexpr std::int32_t rows = 14;
}  // namespace snap

// A pass snapshot: (row, node), rows as snap:: names them, one column per column node.
using PassSnapshot = Fixed2<double, snap::rows, max_column_nodes>;

// Slots of the surface scalars kept with a snapshot (RecordStepMemory::X1).
namespace snap_surface {
inline constexpr std::int32_t ground_flux = 1;    // ground flux total G
inline constexpr std::int32_t foliage_flux = 2;   // foliage flux total F
inline constexpr std::int32_t sigfl = 3;          // low-vegetation cover fraction
inline constexpr std::int32_t km = 4;             // cover conductivity
inline constexpr std::int32_t sphm = 5;           // cover heat capacity
inline constexpr std::int32_t ground_mixing = 6;  // saturation mixing ratio of the ground surface
inline constexpr std::int32_t slots = 6;
}  // namespace snap_surface

// The work state the record step of the soil column keeps for the whole run: the retained values of
// the record step, and its per-node work arrays, sized once so that no record, sub-step or pass
// allocates. Node arrays run over the column nodes 1..ntot (soil and surface nodes).
struct RecordStepMemory {
    // ---- kept from one record to the next ----
    std::int32_t NTEMP = 0;        // temperature nodes solved in the record (soil plus surface)
    double AIRO = 0.0;             // air temperature of the last sub-step of the previous record (K)
    ColumnArray STCALC{};          // node temperatures at the end of the previous record, before the caps (K)
    double TOTICE = 0.0;           // total ice of the column after the latest pass
    // Infiltration event: cumulative infiltration (m) and duration (s), the sorptivity (m²/s; not
    // worked out, as nothing uses it), the top node's water content and conductivity (m/s) at its
    // start, and the latest conductivity.
    double TCUM = 0.0, INFL_CUM = 0.0, KLHTOP = 0.0, KLHTOPI = 0.0, S2I = 0.0, THETAI = 0.0;
    // Convergence shift registers of the passes: signed heat residuals of this and the two
    // previous passes, signed water residuals of this and the three previous passes (the older
    // entries carry over from the previous sub-step, and record).
    double R = 0.0, R1 = 0.0, R2 = 0.0, B = 0.0, B1 = 0.0, B2 = 0.0, B3 = 0.0;
    ColumnArray heave_ice{};       // ice of each soil node at its latest frost-heave update
    // The most the top soil node can evaporate over the record (m/s of liquid): its water above its
    // lowest content spread over the record, plus the record's rain; negative when nothing limits it
    // (a cover, a pond or no soil at the surface).
    double evap_limit = -1.0;
    // The part of the record's supply into the top soil node that is melt or pond water (m/s): it
    // enters at the melting point and brings no heat from it; the rest (rain, exchanged vapour) enters
    // at the surface's temperature. Set with the record's surface water, 0 before it.
    double supply_at_melting = 0.0;
    // Latent heat the top soil node gives over the record (W/m²) to melt the ice of a pack too thin to
    // stay, which the previous record handed to the ground with its water (vsfrozen).
    double thaw_sink = 0.0;
    // The record (iw) of the point (freq_id) whose too-cold surface the surface balance last noted in
    // "inferred.out": one line a record, however many of its passes find it (0: none yet).
    std::int32_t top_remark_record = 0, top_remark_point = 0;

    // ---- snapshots and scratch of the passes ----
    // Pass snapshot, taken at the start of a pass the acceptance test may undo and restored by a
    // roll-back (rows: snap::); one column per node up to ntot.
    PassSnapshot X{};
    // Surface scalars of the pass snapshot (slots: snap_surface::).
    Fixed1<double, snap_surface::slots> X1{};
    // Residual magnitudes of the latest heat and water evaluations (cleared at every record).
    double last_heat_resid = 0.0, last_water_resid = 0.0;

    // ---- work of the sub-step: its old time level, the start level of the Crank-Nicolson passes,
    // and the copies handed to the passes ----
    ColumnArray t_o{};      // temperature (K)
    ColumnArray theta_o{};  // liquid water content
    ColumnArray ice_o{};    // ice content
    ColumnArray vap_o{};    // vapour content
    ColumnArray psi_o{};    // pressure head (m)
    // Flow terms, sources and sinks and thermal parameters of the old level, as in zirta_global.
    ColumnArray flowu_c{}, flowl_c{}, fv1_c{}, vin_c{}, source_c{}, sink_c{}, sinkr_c{}, grthcond_c{}, grspheat_c{};
    double sigfl_c = 0.0, km_c = 0.0, sphm_c = 0.0;  // cover fraction, cover conductivity and heat capacity
    double foliage_vapour_c = 0.0;  // vapour leaving the foliage (kg/(m² s)) at the latest sub-step's end
    double deltat_c = 0.0;          // sub-step length (s) over which sinkr_c is drawn

    // ---- node work arrays of the record and its passes ----
    ColumnArray z{};        // node elevations (m)
    ColumnArray dz{};       // control-volume thicknesses (m)
    ColumnArray rhov{};     // pore-air vapour density (kg/m³)
    ColumnArray rhoa{};     // pore-air dry-air density (kg/m³)
    ColumnArray q{}, q_t{}, q_psi{};  // liquid-equivalent vapour content and its T and head derivatives
    ColumnArray rate_depth{};  // depth factor (0.1-1) of each soil node's temperature rate limit, below the top

    SoilTmpWork heat_work{};
    HeatStartMemory heat_start{};  // the heat passes' values of the sub-step's start
    SurfaceAirMemory surface_air{};  // the surface balance's values of the sub-step's air
    SoilMoistureWork water_work{};
    Fixed1<KeptHead, max_column_nodes> heads{};  // per soil node; cleared when its properties are set
    FlowParamWork flow_work{};
    Fixed1<NodeWater, max_column_nodes> node_water{};  // the water's properties at each node's temperature
};

}  // namespace zirta
