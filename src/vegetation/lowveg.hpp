// The low-vegetation layer: its properties for a record (low_veg_prop) and its exchange terms and
// interception at one evaluation of the surface energy balance (lowveg_met).
#pragma once

#include <cstdint>

#include "state/mem_forcing.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Properties of the low vegetation for record iw, from its class row of veg_prp, the values the input
// gives (each holds through the run), the growth temperature and the cover hm, moving halfway from the
// previous record's: cover sigfl,
// leaf area index lail, heights hfol and hfol_tot, roughness z0l, displacement zd, sqrt_chnf,
// emissivity epf, absorptivity fola and albedo albf. air_temperature is the record's air temperature
// (K). Writes those, and on the first record of a fresh start also iseason, ilail, ftemp and uaf.
void low_veg_prop(zirta_global& g, double air_temperature);

// What one evaluation of the low-vegetation layer hands back to the surface energy balance.
struct LowvegMet {
    double tw = 0.0;     // wet-bulb temperature of the air, the precipitation temperature (K)
    double rhof = 0.0;   // density of the air among the foliage (kg/m³)
    double cf = 0.0;     // cover times the leaf transfer coefficient
    double u_leaf = 0.0; // wind the leaves exchange in (m/s): the wind among them, at least a near calm's
    double pf = 0.0;     // heat of the intercepted precipitation per kelvin (W/(m² K))
    double hf = 0.0;     // share of the potential evaporation the foliage delivers, 0..1
    double qa = 0.0;     // specific humidity of the air
    double rf = 0.0;     // saturation specific humidity at ftemp
    double drfdt = 0.0;  // its temperature derivative (1/K)
    double wet = 0.0;    // wetness δ: the share of the foliage's vapour flux its held water or snow exchanges
    bool wilted = true;  // the root zone stands at its wilting point: the roots give nothing
};

// One evaluation of the low vegetation at the foliage temperature ftemp. k and pass are the caller's
// sub-step and pass numbers: the call with both 0 is the record's interception pass. It starts from the
// stores storll and storls the previous record left, catches the record's precipitation of code_a (or
// of code_b when it is snow), melts, drips, unloads and evaporates over the record, and changes the
// precipitation reaching the ground in slots 6 and 7 of the forcing vector v (rates, m/s) by what the
// foliage caught and let fall; the record's later calls hold the stores it leaves in stll and stls.
// With keeps_record (the land column) the record's type codes name a stream the foliage starts, and
// g.lowveg keeps the change for the record's dmet1 row (lowveg_ground_row). qg and wetness describe
// the ground surface below, tc is the air temperature among the foliage (K). Writes uaf, rsl, frl and
// trmlm; on the interception pass also stll, stls, g.lowveg, slots 6 and 7 of v and (keeps_record)
// the record's type codes in met.
LowvegMet lowveg_met(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t code_a, std::int32_t code_b,
                     double qg, double wetness, double tc, Forcing& v, bool keeps_record);

// Adds to the record's precipitation in dmet1 (slots 6 and 7) what the record's interception pass of
// the land column changed of it, once, and forgets the change. Writes dmet1(iw, 6..7) and g.lowveg.
void lowveg_ground_row(zirta_global& g);
// The record's precipitation in dmet1 slot `slot` (forcing_slot::precip or precip2, m of water) as
// lowveg_ground_row leaves it.
double ground_row_amount(const zirta_global& g, std::int32_t slot);

}  // namespace zirta
