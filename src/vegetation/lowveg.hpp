// The low-vegetation layer: its properties for a record (low_veg_prop) and its exchange terms and
// interception at one evaluation of the surface energy balance (lowveg_met).
#pragma once

#include <cstdint>

#include "state/mem_forcing.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Properties of the low vegetation for record iw: season, cover sigfl, leaf area index lail, heights
// hfol and hfol_tot, roughness z0l, displacement zd, sqrt_chnf, emissivity epf, absorptivity fola and
// albedo albf; on the first record of a fresh start also iseason, ilail, ftemp and uaf. air_temperature
// is the record's air temperature (K).
void low_veg_prop(zirta_global& g, double air_temperature);

// What one evaluation of the low-vegetation layer hands back to the surface energy balance.
struct LowvegMet {
    double tw = 0.0;     // wet-bulb temperature of the air, the precipitation temperature (K)
    double rhof = 0.0;   // density of the air among the foliage (kg/m³)
    double cf = 0.0;     // cover times the leaf transfer coefficient
    double pf = 0.0;     // heat of the intercepted precipitation per kelvin (W/(m² K))
    double hf = 0.0;     // share of the potential evaporation the foliage delivers, 0..1
    double qa = 0.0;     // specific humidity of the air
    double rf = 0.0;     // saturation specific humidity at ftemp
    double drfdt = 0.0;  // its temperature derivative (1/K)
};

// One evaluation of the low vegetation at the foliage temperature ftemp. k and pass are the caller's
// sub-step and pass numbers: the call with both 0 is the interception pass, which catches the
// precipitation of code_a (or of code_b when it is snow), melts, drips and unloads, and adds what
// reaches the ground to slots 6 and 7 of the forcing vector v. qg and wetness describe the ground
// surface below, tc is the air temperature among the foliage (K). Also sets uaf, rsl, stll, stls, frl
// and trmlm.
LowvegMet lowveg_met(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t code_a, std::int32_t code_b,
                     double qg, double wetness, double tc, Forcing& v);

}  // namespace zirta
