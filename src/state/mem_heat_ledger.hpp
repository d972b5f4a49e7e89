#pragma once

namespace zirta {

// Energy account of a snow or ice cover node over the latest record (J/m²), as the heat passes of
// its sub-steps took it, at the state each sub-step ends with:
//   surface + from_foliage + mass_heat = change + to_ground + melt + (what the passes left unspent).
struct CoverLedger {
    double surface = 0.0;       // net surface energy it took in: radiation, sensible, latent, precipitation heat
    double latent = 0.0;        // the latent heat in it (negative: vapour left the cover)
    double vapour = 0.0;        // water it gained as vapour deposited or condensed (kg/m²; negative: lost)
    double to_ground = 0.0;     // conducted into the top soil node, and passed down to it beyond what
                                // the snow could take when the cover held at the melting point melted out
    double from_foliage = 0.0;  // conducted from low vegetation standing out of it
    double mass_heat = 0.0;     // heat of the snow and water crossing its faces and of the ice it refreezes
    double change = 0.0;        // change of its heat (its heat capacity over its control volume, times
                                // the change of its temperature from where the record found it)
    double melt = 0.0;          // heat that holding it at the melting point took, as far as its snow
                                // could take it: the melt energy
    double unsettled = 0.0;     // what its balance left over when the passes of a sub-step ended below the
                                // melting point (a held cover melts it): the passes' part of its imbalance
    double worst_unsettled = 0.0;  // the largest of a sub-step in magnitude
    bool present = false;       // a cover node was solved in the record
};

// Energy the heat passes of the latest record took in at the top of the column (J/m²), each
// sub-step's surface totals averaged over its two time levels at the state the sub-step ends with,
// as its passes weigh them: with the change of the column's heat, for checks of its energy balance.
struct HeatLedger {
    double ground = 0.0;   // net radiation, sensible, latent and precipitation heat of the ground surface
                           // (the top soil node, or the snow or ice cover on it)
    double foliage = 0.0;  // the same for the low-vegetation foliage standing above them
    double foliage_vapour = 0.0;  // vapour the foliage's latent heat term took from it (kg/m²; negative: it gained)
    double water = 0.0;    // heat the water the surface gives the top soil node brings into it, from the
                           // melting point: rain and vapour at the surface's temperature, melt and pond
                           // water none
    double thaw = 0.0;     // latent heat the top soil node gave to melt the ice of a pack too thin to stay,
                           // which came with the melt water
    CoverLedger cover;     // the snow or ice cover node's account
};

}  // namespace zirta
