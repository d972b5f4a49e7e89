#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/mem_pass_work.hpp"

namespace zirta {

// The work state the record step of the soil column keeps for the whole run: the retained values of
// the record step, and its per-node work arrays, sized once so that no record, sub-step or pass
// allocates. Node arrays run over the column nodes 1..ntot (soil and surface nodes).
struct RecordStepMemory {
    // ---- kept from one record to the next ----
    std::int32_t NTEMP = 0;        // temperature nodes solved in the record (soil plus surface)
    double AIRO = 0.0;             // air temperature of the last sub-step of the previous record (K)
    ColumnArray STCALC{};          // node temperatures at the end of the previous record, before the caps (K)
    // Pass snapshot taken at the start of every pass, restored by a roll-back. Rows: 1 stt, 2 wvc,
    // 3 ice, 4 soil_moist, 5 phead, 6 sink, 7 sinkr, 8 source, 9 flowu, 10 fv1, 11 vin,
    // 12 grthcond, 13 grspheat, 14 flowl; one column per node up to ntot.
    Fixed2<double, 14, 102> X{};
    // Surface scalars of the pass snapshot (X1) and of the end of the latest sub-step (Y1): 1 ground
    // flux total G, 2 foliage flux total F, 3 sigfl, 4 km, 5 sphm, 6 saturation mixing ratio of
    // the ground surface.
    Fixed1<double, 6> X1{}, Y1{};
    Fixed1<double, 4> T0{};        // scratch moist-air results of the node air state
    double TOTICE = 0.0;           // total ice of the column after the latest pass
    // Infiltration event: cumulative infiltration (m) and duration (s), the sorptivity (m²/s; not
    // worked out, as nothing uses it), the top node's water content and conductivity (m/s) at its
    // start, and the latest conductivity.
    double TCUM = 0.0, INFL_CUM = 0.0, KLHTOP = 0.0, KLHTOPI = 0.0, S2I = 0.0, THETAI = 0.0;
    // Convergence shift registers of the passes: signed heat residuals of this and the two
    // previous passes, signed water residuals of this and the three previous passes, and the
    // residual magnitudes of the latest heat and water evaluations.
    double R = 0.0, R1 = 0.0, R2 = 0.0, B = 0.0, B1 = 0.0, B2 = 0.0, B3 = 0.0;
    double last_heat_resid = 0.0, last_water_resid = 0.0;
    ColumnArray heave_ice{};       // ice of each soil node at its latest frost-heave update

    // ---- old time level of the sub-step and the copies handed to the passes ----
    ColumnArray t_o{}, theta_o{}, ice_o{}, vap_o{}, psi_o{};
    ColumnArray flowu_c{}, flowl_c{}, fv1_c{}, vin_c{}, source_c{}, sink_c{}, sinkr_c{}, grthcond_c{}, grspheat_c{};
    double sigfl_c = 0.0, km_c = 0.0, sphm_c = 0.0;  // cover fraction, cover conductivity and heat capacity

    // ---- node work arrays of the record ----
    ColumnArray z{};        // node elevations (m)
    ColumnArray dz{};       // control-volume thicknesses (m)
    ColumnArray rhov{};     // pore-air vapour density (kg/m³)
    ColumnArray rhoa{};     // pore-air dry-air density (kg/m³)
    ColumnArray q{}, q_t{}, q_psi{};  // liquid-equivalent vapour content and its T and head derivatives
    ColumnArray excess{};   // water pushed out above the highest content (m/s)
    Fixed2<double, 14, 102> S{};  // end-of-sub-step snapshot, rows as in X

    SoilTmpWork heat_work{};
    SoilMoistureWork water_work{};
    FlowParamWork flow_work{};
};

}  // namespace zirta
