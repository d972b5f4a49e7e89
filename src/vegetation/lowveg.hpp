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

// The class's stem-area index (m²/m²; 0 for a class outside the table).
double lowveg_stem_area(const zirta_global& g);

// Heat the foliage holds per kelvin (J/(m² K) of ground) at cover sigma: that of its leaves, the leaf
// area lail over the covered share, at a leaf's heat capacity per unit area.
double foliage_heat_capacity(const zirta_global& g, double sigma);

// What one evaluation of the low-vegetation layer hands back to the surface energy balance.
struct LowvegMet {
    double tw = 0.0;     // wet-bulb temperature of the air, the precipitation temperature (K)
    double rhof = 0.0;   // density of the air among the foliage (kg/m³)
    double cf = 0.0;     // cover times the leaf transfer coefficient
    double u_leaf = 0.0; // wind the leaves exchange in (m/s): the wind among them, at least a near calm's
    double pf = 0.0;     // heat of the intercepted precipitation per kelvin (W/(m² K))
    double hf = 0.0;     // share of a wet leaf's vapour flux the foliage exchanges, 0..1: while it evaporates,
                         // its wet part and the stomatal share of its dry part; all of it while it gains
    double qa = 0.0;     // specific humidity of the air
    double rf = 0.0;     // saturation specific humidity at ftemp
    double drfdt = 0.0;  // its temperature derivative (1/K)
    double stomatal = 0.0;  // stomatal share r'' of a dry leaf's vapour flux, 0..1 (0: closed)
    double wet = 0.0;    // wetness δ: the share of the foliage its held water or snow covers
    bool snow_store = false;  // the exchange with the air draws from or adds to the held snow (else water)
    double held = 0.0;   // what that store holds (m of water per unit of covered ground)
    double room = 0.0;   // what it can still take before its capacity (the same unit)
};

// One evaluation of the low vegetation at the foliage temperature ftemp. k and pass are the caller's
// sub-step and pass numbers: the call with both 0 is the record's interception pass. It starts from the
// stores storll and storls the previous record left, catches the record's precipitation of code_a (or
// of code_b when it is snow), melts, drips and unloads over the record, and changes the precipitation
// reaching the ground in slots 6 and 7 of the forcing vector v (rates, m/s) by what the foliage caught
// and let fall; the record's later calls hold the stores it leaves in stll and stls, which the land
// column's balances change by what they exchange with the air (lowveg_exchange, lowveg_air_exchange).
// With keeps_record (the land column) the record's type codes name a stream the foliage starts, and
// g.lowveg keeps the change for the record's dmet1 row (lowveg_ground_row); without (a point of open
// water, where the foliage has no balance of its own) the stores also exchange the record's flux with
// the air at the interception pass. qg and wetness describe
// the ground surface below, tc is the air temperature among the foliage (K). Writes uaf, rsl, frl and
// trmlm; on the interception pass also stll, stls, g.lowveg, slots 6 and 7 of v and (keeps_record)
// the record's type codes in met.
LowvegMet lowveg_met(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t code_a, std::int32_t code_b,
                     double qg, double wetness, double tc, Forcing& v, bool keeps_record);

// The foliage's exchange with the air at one balance of the surface over the sub-step of length
// deltat: wet_leaf is the vapour a wet leaf would lose at that balance (kg/(m² s) per unit of ground,
// negative when it gains), rhow the density of water (kg/m³), lv the evaluation of the foliage at it.
// Dew and hoar frost settle on all of the foliage, as far as its store has room; a loss is taken by the
// held water or snow (its wet part δ, as far as the store holds it) and by the roots (the stomatal share
// of the dry part, as far as they give it, trmlm). The store, like the roots, gives over the sub-step
// the mean of what its two balances exchange, as the heat passes take the latent heat: the rate is
// capped so that the store keeps what the next sub-step's first half takes (lowveg.air_rate_o).
// Returns the share of the wet leaf's flux the foliage exchanges (lv.hf where nothing caps it). Writes
// etl (the transpiration, m/s of water per unit of ground) and the rate at which the store takes water
// from the air (lowveg.air_rate, lowveg.air_snow).
double lowveg_exchange(zirta_global& g, const LowvegMet& lv, double wet_leaf, double rhow);

// The store takes from the air over the sub-step the mean of the rates of the balances it starts and
// ends with (lowveg.air_rate_o, lowveg.air_rate, over deltat), as the roots give theirs, and keeps the
// end's for the next. Writes stll or stls, and lowveg.air_gain, air_rate and air_rate_o.
void lowveg_air_exchange(zirta_global& g);

// Adds to the record's precipitation in dmet1 (slots 6 and 7) what the record's interception pass of
// the land column changed of it, once, and forgets the change. Writes dmet1(iw, 6..7) and g.lowveg.
void lowveg_ground_row(zirta_global& g);
// The record's precipitation in dmet1 slot `slot` (forcing_slot::precip or precip2, m of water) as
// lowveg_ground_row leaves it.
double ground_row_amount(const zirta_global& g, std::int32_t slot);

}  // namespace zirta
