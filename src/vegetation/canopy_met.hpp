// The canopy step of one record: which canopy layers stand above the snow, ground ice and low
// vegetation, their leaf area and cover, the radiation they absorb, the air inside them, their foliage
// temperatures together with the interception of the record's precipitation, and the forcing below
// the canopy that everything after it in the record sees.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "vegetation/canopy_arrays.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Advances the canopy of the point by record g.iw, over the ground whose albedo and emis albedo_emis
// has set for the record. Rewrites the forcing row g.dmet1(iw, ·) up to the diffuse solar with the
// forcing below the canopy (precip the liquid water, precip2 the snow water equivalent reaching the
// ground, m), the type codes met(iw, precip_type) and met(iw, precip2_type) to match, and writes
// canopy_temp(1..3, iw), surfemisc(iw), cevap(iw), sigfh, the stores storcl, storcs, stor and the
// running means avect. A failed temperature solve sets error_code 1 and error_type 2 and leaves the
// layers at their air temperature. Writes also the canopy's arrays in g.canopy, the leaf optics
// (canopy_prop), iseason at the first record of a fresh run, and frh, trmhm and eth (canopy_moist).
void canopy_met(zirta_global& g);

// Named stages of the step, in the order it runs them.

// Upwelling longwave (W/m²) of the record for the ground below the canopy: the measured value, else
// the emission and reflection of the ground and the low vegetation at their temperatures (kept_top
// the surface temperature, K), else 0.
double canopy_upwelling_longwave(const zirta_global& g, double kept_top);

// Start values of the layer temperatures X (°C) and, at the first record of a case, of the stores and
// running means. TA is the air temperature above the canopy (°C). Writes X, and at the first record
// of a case storcl, storcs and (fresh runs) avect(1, ·).
void canopy_start_values(zirta_global& g, double TA, LayerReal& X);

// Seasonal leaf area of the whole canopy and the cover sigfh (rounded) from the growth factor gf
// (rounded); then the leaf and stem area of each layer. A cover or a layer's leaf area given in the
// input stands through the run (a continuation has them back from the carry-over); the class's
// seasonal values apply where none was given. Returns the total leaf area. Writes sigfh, LAI and SAI.
double canopy_seasonal_area(zirta_global& g, double gf, LayerReal& LAI,
                            LayerReal& SAI);

// Thickness of each layer left above the burying height HBURY (m), buried from the bottom, and the
// number of active layers counted from the top (0..3). An exposed depth zh − HBURY that is not
// positive leaves no active layer. Writes DZVEG1.
std::int32_t active_layers(const zirta_global& g, double HBURY, LayerReal& DZVEG1);

// Running mean of layer k's recent temperatures (°C) with the new value x: the last 2 values for
// records of 2 h or more, the last 3 otherwise; a fresh case starts from the first record's 0.9 TA.
// Writes avect(·, k).
double canopy_running_mean(zirta_global& g, std::int32_t k, double x);

// Water of the stores of the layers emptied at the end of the record (m): it falls to the ground.
struct FallenStores {
    double liquid = 0.0;
    double snow = 0.0;  // as its water equivalent
};

// The layers at the end of the record, after nlay active layers (TA the air above the canopy, °C).
// Layers out of the step (buried ones, and layers of no thickness in a three-layer step) drop their
// stores and take the temperature of the low vegetation or the node above the soil that buries them,
// else of the air (of their own air, for a layer of no thickness); the others keep the stores the last
// interception left (g.canopy.water). Then each layer's temperature becomes its running mean. Writes
// g.canopy.X, storcl, storcs, stor, avect and canopy_temp(·, iw). Returns what the emptied stores drop.
FallenStores canopy_layers_at_end(zirta_global& g, std::int32_t nlay, double TA);

// What reaches the floor below the canopy in the record.
struct BelowCanopy {
    double solar_above;   // incoming solar above the canopy (W/m²)
    double fground;       // the share of it reaching the floor
    double longwave;      // longwave reaching the floor (W/m²)
    double liquid, snow;  // liquid water and snow water equivalent reaching the ground (m)
    // Air of the lowest active layer, taken when a layer is active: wind (m/s), temperature (°C)
    // and relative humidity (%).
    double wind, air_temp, rel_humidity;
};

// Forcing below the canopy into row iw of dmet1 (the slots up to the diffuse solar, then the whole
// row rounded to 15 decimals) and the matching type codes, after nlay active layers.
void below_canopy_forcing(zirta_global& g, std::int32_t nlay, const BelowCanopy& b);

}  // namespace zirta
