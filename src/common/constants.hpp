// Physical constants of the model, each once, with its unit.
#pragma once

namespace zirta {

inline constexpr double tfreeze = 273.15;               // K, melting point of ice
inline constexpr double lfusion = 333500.0;             // J/kg, latent heat of fusion
inline constexpr double lsublimation = 2838000.0;       // J/kg, latent heat of sublimation
inline constexpr double gravity = 9.81;                 // m/s²
inline constexpr double rvapour = 461.52095475992223;   // J/(kg K), gas constant of water vapour
inline constexpr double rdryair = 287.0563458085899;    // J/(kg K), gas constant of dry air
inline constexpr double mixing_ratio_factor = 0.622;    // ratio of the two gas constants in mixing ratios

// Latent heat of vaporisation (J/kg) at temperature t (K).
inline double lvaporisation(double t) { return 2500775.6 - 2369.729 * (t - 273.15); }

}  // namespace zirta
