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



// n active layers (1..3, from the top). Starts from the stores g.storcl, g.storcs of the start of the
// record at every call. Outputs: PGROUND, PGROUND1 the liquid water and snow (m of water) reaching
// the ground in the record; EVAPC the water the foliage exchanges, kg/(m² s), negative when the
// canopy loses water; per layer the stomatal and aerodynamic resistances RL, RA (s/m), vapour flux EF
// (kg/(m² s)) and its temperature derivative DEF, sensible-heat coefficient CHF (W/(m² K)), cover
// SIGFHI, precipitation heat PHEAT (W/m²) and its derivative DPHEAT, and the stores STCL, STCS (m of
// water; held snow as its water equivalent).
// Also rewrites g.frh and g.trmhm, and the per-layer amounts of the call in g.canopy.water.
void canopy_moist(zirta_global& g, std::int32_t n, double& PGROUND, double& PGROUND1, double& EVAPC,
                  const LayerReal& LAI, LayerReal& RL, LayerReal& RA, const LayerReal& X, const LayerReal& FUL,
                  LayerReal& EF, LayerReal& DEF, LayerReal& CHF, LayerReal& SIGFHI, const LayerReal& RH_PROF,
                  const LayerReal& TAI, LayerReal& PHEAT, LayerReal& DPHEAT, LayerReal& STCL, LayerReal& STCS);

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
