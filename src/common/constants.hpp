// Physical constants of the model, each once, with its unit.
#pragma once

namespace zirta {

inline constexpr double tfreeze = 273.15;               // K, melting point of ice
inline constexpr double lfusion = 333500.0;             // J/kg, latent heat of fusion
inline constexpr double lsublimation = 2838000.0;       // J/kg, latent heat of sublimation
inline constexpr double gravity = 9.81;                 // m/s²
inline constexpr double gravity_hpa = 0.0981;           // hPa per kg/m² of column (gravity/100): ρ·h → hPa
inline constexpr double gravity_tfreeze = 2679.6014999999998;  // m² K/s², gravity·tfreeze (freezing-soil head)
inline constexpr double ice_density = 916.5;            // kg/m³, density of ice
inline constexpr double ice_specific_heat = 2090.0;     // J/(kg K), specific heat of ice and snow
inline constexpr double k_vegetation_layer = 0.38;      // W/(m K), thermal conductivity of a layer of low vegetation
inline constexpr double rvapour = 461.52095475992223;   // J/(kg K), gas constant of water vapour
inline constexpr double rdryair = 287.0563458085899;    // J/(kg K), gas constant of dry air
inline constexpr double mixing_ratio_factor = 0.622;    // ratio of the two gas constants in mixing ratios
inline constexpr double stefan_boltzmann = 5.669e-08;   // W/(m² K⁴)
inline constexpr double solar_constant = 1369.2;        // W/m², at the mean Earth-Sun distance
inline constexpr double open_water_emissivity = 0.98;  // longwave emissivity of a calm water surface
inline constexpr double full_root_rate = 1.5e-7;        // m/s of water, the most a full root system gives

// Standard atmosphere of the troposphere (ICAO 1993, U.S. Standard Atmosphere 1976), the pressure at an
// elevation z (m): p = p0·(1 − (L/T0)·z)^(g·M/(R·L)), with L = 0.0065 K/m and T0 = 288.15 K.
inline constexpr double std_atmosphere_p0 = 1013.25;          // hPa, at sea level
inline constexpr double std_atmosphere_lapse = 2.25577e-5;    // 1/m, L/T0
inline constexpr double std_atmosphere_exponent = 5.25588;    // g·M/(R·L)

// Magnus law of the saturation vapour pressure, e_s = 610.78·exp(a·(T − 273.15)/(T − b)) Pa.
inline constexpr double magnus_e0 = 610.78;             // Pa, saturation vapour pressure at 273.15 K
inline constexpr double magnus_a_water = 17.269;        // over liquid water
inline constexpr double magnus_b_water = 35.86;         // K
inline constexpr double magnus_a_ice = 21.8745;         // over ice
inline constexpr double magnus_b_ice = 7.66;            // K

}  // namespace zirta
