#pragma once

namespace zirta {

// Energy the heat passes of the latest record took in at the top of the column (J/m²), each
// sub-step's surface totals averaged over its two time levels at the state the sub-step ends with,
// as its passes weigh them: with the change of the column's heat, for checks of its energy balance.
struct HeatLedger {
    double ground = 0.0;   // net radiation, sensible, latent and precipitation heat of the ground surface
                           // (the top soil node, or the snow or ice cover on it)
    double foliage = 0.0;  // the same for the low-vegetation foliage standing above them
};

}  // namespace zirta
