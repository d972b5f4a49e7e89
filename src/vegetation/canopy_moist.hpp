// Water of the canopy for one pass of the canopy step: interception, storage, unloading, melt and
// drip of the record's precipitation layer by layer, then the exchange step at the current layer
// temperatures (root-water factors, resistances, vapour and heat exchange, evaporation from the
// stores, heat of the intercepted precipitation).
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "vegetation/canopy_arrays.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// The active layers as the interception and exchange step reads them (index 1 = top layer).
struct CanopyMoistInputs {
    std::int32_t n;            // active layers, 1..3 from the top
    const LayerReal& LAI;      // leaf area index of the record
    const LayerReal& SAI;      // stem area index of the layer
    const LayerReal& X;        // foliage temperature (°C)
    const LayerReal& FUL;      // wind in the layer (m/s)
    const LayerReal& RH_PROF;  // relative humidity in the layer (%)
    const LayerReal& TAI;      // air temperature in the layer (°C)
};

// One call at the foliage temperatures in.X, starting from the stores g.storcl, g.storcs of the
// start of the record at every call. Writes w: the stores STCL, STCS at the end of the call (m of
// water; held snow as its water equivalent), PGROUND, PGROUND1 the liquid water and snow (m of
// water) reaching the ground in the record, and the amounts of each layer; ex: the exchange terms of
// each layer at in.X and EVAPC; and g.frh, g.trmhm and g.eth (the transpiration its roots give).
void canopy_moist(zirta_global& g, const CanopyMoistInputs& in, CanopyExchange& ex, CanopyWater& w);

// 1 where saturation is over ice in the canopy's air: snow or ice lies on the ground, or the foliage
// held snow at the start of the record; else 0.
std::int32_t canopy_ice_flag(const zirta_global& g);

// Radiation factor of the stomatal resistance at incoming solar sol (W/m²), at most 1.
double stomatal_radiation_factor(double sol);
// Heat conductivity (W/(m K)) of snow held on the foliage, of density r (g/cm³): the light-snow law
// below 0.156 g/cm³, the dense-snow law above.
double held_snow_conductivity(double r);

// Liquid (rain and the further liquid code) and snow precipitation type codes, compared after
// truncation.
bool liquid_code(double code);
bool snow_code(double code);

}  // namespace zirta
