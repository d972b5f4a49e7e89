// Roughness of the exposed canopy and the wind, temperature and humidity inside its layers.
#pragma once

#include <cstdint>

#include "vegetation/canopy_arrays.hpp"

namespace zirta {

// Displacement height ZDH and roughness length Z0H (m) of a canopy of leaf area lai and stem area
// sai (summed over the exposed layers), height htop (m), buried up to hbase (m). No exposed area
// gives ZDH 0 (the limit of the drag law); no exposed depth (htop - hbase not above eps) gives
// ZDH = Z0H = 0, for which no wind law exists.
void roughness(double lai, double sai, double htop, double hbase, double& ZDH, double& Z0H);

// Decay factors of wind, humidity and temperature with the depth of the middle of each of the
// NLAY layers below the canopy top; cover thins them (by 0.1 x cover), only the sign of solar is
// used (day: the temperature factor falls with depth, night: it rises). NLAY 0 does nothing.
void windprofile(std::int32_t NLAY, double height, double solar, double cover, const LayerReal& dz, LayerReal& WFAC,
                 LayerReal& QFAC, LayerReal& TFAC);

// Wind FUL (m/s), air temperature TAI (degC) and relative humidity RH_PROF (%, within 0.1..100)
// inside the NLAY active layers: the measured wind UREF is taken at iheight above the canopy top zh
// and brought down to the top by the logarithmic law of the exposed canopy (exposed depth
// zh - HBURY, layer areas LAI, SAI and thicknesses DZVEG1), then scaled by the layer factors of
// windprofile with solar and the cover sigfh; TA (degC) and RH (%) are the air above the canopy,
// P its pressure (hPa). The layer air carries the vapour of the air above at its own temperature,
// at most saturated: its humidity has no source of its own (the foliage's exchange with the air
// among the leaves is the canopy step's), saturation over ice where over_ice.
// Returns false, leaving the three profiles untouched, when the exposed canopy has no positive
// roughness length and so forms no wind law (nothing exposed, or a canopy of solid drag): the canopy
// step then treats it as buried.
bool canopy_air_profiles(std::int32_t NLAY, const LayerReal& LAI, const LayerReal& SAI, double zh, double HBURY,
                         double iheight, double UREF, double solar, double sigfh, const LayerReal& DZVEG1, double TA,
                         double RH, double P, bool over_ice, LayerReal& FUL, LayerReal& TAI, LayerReal& RH_PROF);

}  // namespace zirta
