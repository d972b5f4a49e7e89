#pragma once

namespace zirta {

// Water balance of the soil column over the latest record, all in metres of liquid water (volumes
// of ice as the liquid they hold). What reaches the surface, rain plus melt, goes to run-off, the
// pond, evaporation, the roots, the bottom of the column and the storage of the nodes:
//   rain + melt = runoff + pond_change + evaporation + root_uptake + drainage
//                 + liquid_change + ice_change + vapour_change + made,
// with `made` the water the record step made (negative: lost), kept by the stage that made it.
// Storage counts the soil nodes (types up to 25) over their thicknesses.
struct WaterLedger {
    // ---- the terms of the record (m) ----
    double rain = 0.0;           // rain onto the bare ground surface
    double melt = 0.0;           // melt water of the snowpack and the ice layer handed to the column
    double runoff = 0.0;         // ponded water beyond the depression storage and water beyond full nodes, run off
    double pond_change = 0.0;    // change of the ponded depth hpond
    double evaporation = 0.0;    // vapour from the pond and the top soil node to the air, less what a dried top node refused (negative: taken up)
    double root_uptake = 0.0;    // water drawn from the nodes by roots
    double drainage = 0.0;       // water through the bottom of the column, downward positive
    double liquid_change = 0.0;  // change of liquid water over the nodes
    double ice_change = 0.0;     // change of ice over the nodes, as liquid (ρ_i/ρ_w at the node temperature)
    double vapour_change = 0.0;  // change of vapour over the nodes, as liquid
    double refused = 0.0;        // evaporation the top node, dried to its lowest content, could not give
                                 // (not in the balance: the evaporation is already net of it)
    double refused_roots = 0.0;  // root uptake that nodes at their lowest content could not give (the uptake is net of it)
    double missing = 0.0;        // water a node lacked after all its outflows were refused (none where the flows are sound)

    // ---- water made (positive) or lost by each stage of the record (m) ----
    double made_surface = 0.0;     // surface water: supply, run-off and pond change against rain and melt
    double made_water_pass = 0.0;  // water passes: storage change against their boundary fluxes and roots
    double made_phase = 0.0;       // heat passes: the ice-water split and the vapour it refreshes
    double made_air_state = 0.0;   // the record's node preparation: the pore-air state and the cover nodes
    double made_roll_back = 0.0;   // passes undone
    double made_record_end = 0.0;  // end of the record: the phase settled and frost heave
    double made = 0.0;             // all of the record's stages: the imbalance of the ledger

    // ---- kept from one sub-step to the next ----
    double bottom_rate = 0.0;  // water leaving through the bottom at the end of the latest sub-step (m/s)
};

}  // namespace zirta
