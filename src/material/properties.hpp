// Density, specific heat and thermal conductivity of the pore and surface materials as functions of
// temperature, by material kind (material::Kind: water vapour, liquid water, ice, air, and new snow
// for the density only). Results rounded to 20 decimals; a value of no kind (cast from an integer)
// gives 0. The latent heat of vaporisation follows from the temperature, the thermal conductivity of
// snow from its density.
// The laws are inline: the passes evaluate them some thirty million times a run, nearly always
// with a constant kind, which then leaves one polynomial and its clamps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/constants.hpp"
#include "common/numeric.hpp"

namespace zirta {

// The kinds of material the laws know: the `kind` of dense, spheats, thconds and dddt.
namespace material {
enum Kind : std::int32_t { vapour = 0, water = 1, ice = 2, air = 3, new_snow = 4 };
}  // namespace material

// Latent heat of vaporisation (J/kg) at temperature tc (°C), and at temperature t (K).
inline double lvaporisation_celsius(double tc) { return 2500775.6 - 2369.729 * tc; }
inline double lvaporisation(double t) { return lvaporisation_celsius(t - tfreeze); }

namespace detail {
// max(lower, p) then min(upper, that).
inline double clamp_lo_hi(double p, double lo, double hi) { return std::min(hi, std::max(lo, p)); }
// min(upper, p) then max(lower, that).
inline double clamp_hi_lo(double p, double lo, double hi) { return std::max(lo, std::min(hi, p)); }
// Relative density of new snow from air temperature T (K) and wind w (m/s).
double new_snow_fraction(double T, double w);
}  // namespace detail

// Density (kg/m³) at temperature t (K); for new snow t is the air temperature and wind (m/s) is read.
// Specific heat (J/(kg K)) by spheats, thermal conductivity (W/(m K)) by thconds, and by dddt the
// temperature derivative of the density laws (kg/(m³ K)), without the clamps.
inline double dense(double T, double wind, material::Kind kind) {
    const double t = T - tfreeze;
    double r = 0.0;
    switch (kind) {
        case material::vapour:
            r = detail::clamp_lo_hi(
                (((4.192e-12 * T - 1.25128e-08) * T + 1.45079e-05) * T - 0.00812253) * T + 2.17634, 0.6, 1.14);
            break;
        case material::water:
            r = detail::clamp_lo_hi((((7e-05 - 3e-07 * t) * t - 0.00992) * t + 0.08666) * t + 999.81, 962.0, 1000.0);
            break;
        case material::ice:
            r = detail::clamp_lo_hi(
                ((((((0.0 - 2e-10 * t) - 7e-08) * t - 1e-05) * t - 0.0007) * t - 0.0237) * t - 0.436) * t + 916.12,
                916.2, 925.7);
            break;
        case material::air:
            r = detail::clamp_lo_hi(T > 0.0 ? 360.77819 * std::pow(T, -1.00336) : 1.0, 0.948, 2.05);
            break;
        case material::new_snow:
            r = std::max(50.0, std::min(550.0, 1000.0 * detail::new_snow_fraction(T, wind)));
            break;
        default: return 0.0;
    }
    return round(r, 20);
}

// Liquid water held per unit volume of ice at temperature T (K): ρ_i/ρ_w.
inline double ice_as_liquid(double T) { return dense(T, 0.0, material::ice) / dense(T, 0.0, material::water); }
// The liquid water an ice content holds at temperature T (K): ρ_i/ρ_w · ice, a zero content (of
// either sign) as it is, without the density laws.
inline double ice_liquid_content(double ice, double T) { return ice == 0.0 ? ice : ice_as_liquid(T) * ice; }

inline double spheats(double T, material::Kind kind) {
    const double t = T - tfreeze;
    double r = 0.0;
    switch (kind) {
        case material::vapour:
            r = detail::clamp_lo_hi((((2.3888e-08 * T - 6.5129e-05) * T + 0.066178) * T - 29.086) * T + 6625.6, 2000.0,
                                    3260.0);
            break;
        case material::water:
            r = detail::clamp_lo_hi(
                (((((4e-07 - 1e-09 * t) * t - 4e-05) * t + 0.0016) * t + 0.0045) * t - 1.8731) * t + 4210.0, 4178.0,
                4219.0);
            break;
        case material::ice: r = detail::clamp_hi_lo(7.8 * T - 13.3, 1389.0, 2050.0); break;
        case material::air:
            r = detail::clamp_lo_hi((((1.9327e-10 * T - 7.9999e-07) * T + 0.0011407) * T - 0.4489) * T + 1057.5, 1000.0,
                                    1250.0);
            break;
        default: return 0.0;
    }
    return round(r, 20);
}

inline double thconds(double T, material::Kind kind) {
    const double t = T - tfreeze;
    double r = 0.0;
    switch (kind) {
        case material::vapour: r = detail::clamp_lo_hi(8.3154e-05 * T - 0.0074556, 0.00695, 0.0236); break;
        case material::water: r = detail::clamp_lo_hi(0.0018 * T + 0.0787, 0.58, 0.75); break;
        case material::ice:
            r = detail::clamp_lo_hi(((4e-07 * t + 0.0001) * t - 0.0069) * t + 2.2174, 2.2174, 3.48);
            break;
        case material::air:
            r = detail::clamp_lo_hi(((1.5207e-11 * T - 4.8574e-08) * T + 0.00010184) * T - 0.00039333, 0.0159, 0.1);
            break;
        default: return 0.0;
    }
    return round(r, 20);
}

inline double dddt(double T, material::Kind kind) {
    const double t = T - tfreeze;
    double r = 0.0;
    switch (kind) {
        case material::vapour: r = ((4.0 * 4.192e-12 * T - 3.75384e-08) * T + 2.90158e-05) * T - 0.00812253; break;
        case material::water: r = (3.0 * 7e-05 * t - 0.01984) * t + (0.08666 - 4.0 * 3e-07 * t * t * t); break;
        case material::ice:
            r = ((((-5.0 * 7e-08 * t) - 4e-05) * t - 0.0021) * t - 0.0474) * t +
                ((-6.0 * 2e-10 * t * t * t * t * t) - 0.436);
            break;
        case material::air: r = T > 0.0 ? 360.77819 * (-1.00336) * std::pow(T, -2.00336) : -1.00336; break;
        default: return 0.0;
    }
    return round(r, 20);
}

// Thermal conductivity of snow (W/(m K)) at density rho (kg/m³): a law of light snow below 0.156
// g/cm³ and a quadratic above it, held in [0.023, 1].
double snow_conductivity(double rho);

}  // namespace zirta
