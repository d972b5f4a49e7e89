#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// Water of one call of the interception step, per canopy layer (m of water for the record), kept
// for the call that follows it in the same record and for checking the canopy's water balance.
struct CanopyWater {
    Fixed1<double, n_canopy_layers> STCL{}, STCS{};           // stores at the end of the call (snow as its water)
    double PGROUND = 0.0;   // liquid water reaching the ground below the canopy
    double PGROUND1 = 0.0;  // snow reaching it, as its water equivalent
    Fixed1<double, n_canopy_layers> PRECIP{}, PRECIP1{};      // liquid and snow arriving on the layer
    Fixed1<double, n_canopy_layers> INTERC{}, INTERC1{};      // intercepted
    Fixed1<double, n_canopy_layers> DRIP{}, DRIP1{};          // dripping and unloaded beyond the capacity
    Fixed1<double, n_canopy_layers> MELTC{};                  // held snow melted into the liquid store
    Fixed1<double, n_canopy_layers> MAX_WETL{}, MAX_WETS{};   // capacities for liquid water and snow (its water)
    double air_gain = 0.0;  // water the stores took from the air by condensation, less evaporation
    // Held snow's exchange with the air: what sublimates from it and what deposits on it (m of water).
    double snow_sublimated = 0.0, snow_deposited = 0.0;
};

// Exchange terms of the foliage of each layer at the current foliage temperatures, as one call of
// the interception and exchange step leaves them for the layer balance.
struct CanopyExchange {
    Fixed1<double, n_canopy_layers> RL{}, RA{};   // stomatal (infinite: closed) and aerodynamic resistance (s/m)
    // Water-vapour flux of the foliage (kg/(m² s), negative when it loses water) and its derivative
    // with the layer temperature.
    Fixed1<double, n_canopy_layers> EF{}, DEF{};
    Fixed1<double, n_canopy_layers> CHF{};        // sensible-heat coefficient (W/(m² K))
    Fixed1<double, n_canopy_layers> SIGFHI{};     // fractional cover of the layer
    Fixed1<double, n_canopy_layers> PHEAT{}, DPHEAT{};  // heat of the intercepted precipitation (W/m²), its derivative
    double EVAPC = 0.0;  // water the foliage exchanges, kg/(m² s), negative when the canopy loses water
};

// Energy balance of each layer at given foliage temperatures: the residual, the net gain (W/m²),
// and its Jacobian DFX(r, c) = dFX(r)/dX(c); emission per unit Stefan-Boltzmann constant (K⁴);
// sensible heat from the canopy air and latent-heat term (W/m²).
struct CanopyLayerBalance {
    Fixed1<double, n_canopy_layers> FX{}, BX{}, QX{}, RX{};
    Fixed2<double, n_canopy_layers, n_canopy_layers> DFX{};
};

// Leaf optics of the canopy layers (index 1 = top) for a record, and the reflectance of the ground
// below them.
struct LeafOptics {
    Fixed1<std::int32_t, n_canopy_layers> FOLIAGE_TYPE{};    // leaf-angle code
    // Longwave emissivity (also the leaves' longwave absorptivity in the layer balance) and the
    // foliage absorptivity of the class table, a shortwave value the balance does not use.
    Fixed1<double, n_canopy_layers> EPSC{}, ALP{};
    Fixed1<double, n_canopy_layers> RHO{}, TAU{}, CLUMP{};   // leaf reflectance, transmittance, clumping
    Fixed1<double, n_canopy_levels> PSI{};                   // scattering coefficient per layer; 4: ground reflectance
};

// The canopy's retained arrays: the leaf optics of the previous record (smoothed from record to
// record) and the per-layer arrays of the canopy step (index 1 = top layer).
struct CanopyMemory {
    // ---- kept from one record to the next: leaf optics as the last record left them ----
    LeafOptics optics;

    // ---- work of the canopy step, rebuilt from the state at every call ----
    LeafOptics previous;  // copy of the previous record's optics, taken at the entry of the optics step
    // Per-layer arrays of the canopy step.
    Fixed1<double, n_canopy_layers> X{};                      // foliage temperature (°C)
    Fixed1<double, n_canopy_layers> LAI{}, SAI{};             // leaf and stem area index
    Fixed1<double, n_canopy_layers> DZVEG1{};                 // thickness above the burying height (m)
    Fixed1<double, n_canopy_layers> A{};                      // absorbed solar (W/m²)
    Fixed1<double, n_canopy_levels> SABS{};                   // absorbed share of the sky's radiation, layers and floor
    Fixed1<double, n_canopy_layers> FUL{}, TAI{}, RH_PROF{};  // wind (m/s), air temperature (°C), humidity (%) in the layer
    CanopyExchange exchange;     // of the last interception and exchange call
    CanopyWater water;           // of the last interception call (the stores and what reaches the ground)
    CanopyLayerBalance balance;  // at the solved temperatures

    // ---- counts of the run ----
    std::int64_t solves = 0;          // temperature solves of the run
    std::int64_t solves_at_limit = 0; // of them, solves that reached the pass limit
};

}  // namespace zirta
